// A session that changed its character set: every value is refused or stored and found
// exactly, and no value changes the statement it stands in.

#include "charset_cases.h"
#include "mysql_fixture.h"
#include "test_values.h"

#include <QtCore/QMap>

using charset_cases::Rule;
using hostile_values::ValueCase;
using test_values::equals;

namespace {

struct CharsetCase {
    const char *label;
    const char *statement; // the program's own, through execute()
    const char *reported;  // the name in the refusal
    Rule rule;
    const char *setUp = nullptr; // through execute() before
};

void PrintTo(const CharsetCase &c, std::ostream *os) { *os << c.statement; }

} // namespace

class MysqlSessionCharset : public MysqlTest, public ::testing::WithParamInterface<CharsetCase>
{
protected:
    // id -> the UTF-8 bytes of v in hex, read past the library: Qt's driver ends a text
    // read back at a NUL.
    QMap<int, QString> contents(const QString &table)
    {
        QMap<int, QString> rows;
        for (const QVariantList &row : probeRows(QStringLiteral("SELECT id, HEX(v) FROM `%1`").arg(table)))
            rows.insert(row.at(0).toInt(), row.at(1).toString());
        return rows;
    }
    // The rows where the table and the expectation differ, as id: table / expected.
    static QStringList differences(const QMap<int, QString> &actual, const QMap<int, QString> &expected)
    {
        QStringList out;
        QList<int> ids = actual.keys() + expected.keys();
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (const int id : ids) {
            if (actual.value(id, QStringLiteral("-")) != expected.value(id, QStringLiteral("-")))
                out << QStringLiteral("%1: %2 / %3").arg(id).arg(actual.value(id, QStringLiteral("-")), expected.value(id, QStringLiteral("-")));
        }
        return out;
    }
    static QString hex(const QString &text) { return QString::fromLatin1(text.toUtf8().toHex().toUpper()); }

    void probeInsert(const QString &table, int id, const QString &text)
    {
        QSqlQuery query(probe());
        ASSERT_TRUE(query.prepare(QStringLiteral("INSERT INTO `%1` (id, v) VALUES (?, ?)").arg(table)));
        query.addBindValue(id);
        query.addBindValue(text);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }

    void expectCharsetRefusal()
    {
        EXPECT_EQ(m_api->getLastErrorNumber(), -1);
        EXPECT_EQ(m_api->getLastSqlString(), QString());
        const QString text = m_api->getLastErrorString();
        EXPECT_TRUE(text.contains(QLatin1String(GetParam().reported))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("SET NAMES utf8mb4"))) << text.toStdString();
    }
};

TEST_P(MysqlSessionCharset, EveryWriterRefusesOrWritesExactly)
{
    const CharsetCase &charset = GetParam();
    const QString table = createTable(QStringLiteral("cs"), QStringLiteral("id INT PRIMARY KEY, v VARCHAR(255)"));
    const QList<ValueCase> cases = charset_cases::injections() + hostile_values::everyTextCase() +
                                   hostile_values::withNul();
    // Qt opens in the three-byte utf8.
    ASSERT_TRUE(probeExec(QStringLiteral("SET NAMES utf8mb4")));
    // Row i holds case i; a guard row and a row to update stand beside them.
    const int guard = 100000, scratch = 100001;
    for (int i = 0; i < cases.size(); ++i)
        ASSERT_NO_FATAL_FAILURE(probeInsert(table, i, cases.at(i).stored));
    ASSERT_NO_FATAL_FAILURE(probeInsert(table, guard, QStringLiteral("guard")));
    ASSERT_NO_FATAL_FAILURE(probeInsert(table, scratch, QStringLiteral("scratch")));

    if (charset.setUp) {
        ASSERT_TRUE(m_api->execute(QLatin1String(charset.setUp))) << m_api->getLastErrorString().toStdString();
    }
    ASSERT_TRUE(m_api->execute(QLatin1String(charset.statement))) << m_api->getLastErrorString().toStdString();
    // The set a literal is read in, or the one it is converted into.
    EXPECT_TRUE(apiValue(*m_api, QStringLiteral("SELECT @@character_set_client")).toString() == QLatin1String(charset.reported) ||
                apiValue(*m_api, QStringLiteral("SELECT @@character_set_connection")).toString() == QLatin1String(charset.reported));

    const QString id = QStringLiteral("id"), v = QStringLiteral("v");
    QMap<int, QString> expected = contents(table);
    for (int i = 0; i < cases.size(); ++i) {
        const ValueCase &c = cases.at(i);
        SCOPED_TRACE(c.label);
        const bool refuse = charset_cases::refused(charset.rule, c.given);
        // The last delete may have reached the scratch row.
        ASSERT_TRUE(probeExec(QStringLiteral("REPLACE INTO `%1` VALUES (%2, 'scratch')").arg(table).arg(scratch)));
        expected[scratch] = hex(QStringLiteral("scratch"));
        QList<int> sameText; // rows a condition on this text must reach
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (it.value() == hex(c.stored))
                sameText << it.key();
        }

        QSqlQuery query;
        const bool selected = m_api->select(table, {id}, equals(v, c.given), query);
        EXPECT_EQ(selected, !refuse) << m_api->getLastErrorString().toStdString();
        if (selected) {
            QList<int> ids;
            for (const QString &found : firstColumn(rowsOf(query)))
                ids << found.toInt();
            std::sort(ids.begin(), ids.end());
            EXPECT_EQ(ids, sameText);
        } else {
            expectCharsetRefusal();
        }

        // Stored values: the scratch row by update, new rows by both insert forms.
        const bool updated = m_api->update(table, {v}, {c.given}, equals(id, scratch));
        EXPECT_EQ(updated, !refuse) << m_api->getLastErrorString().toStdString();
        if (updated)
            expected[scratch] = hex(c.stored);
        else
            expectCharsetRefusal();
        const int one = 200000 + i, many = 300000 + i;
        const bool inserted = m_api->insert(table, {id, v}, QList<QVariant>{one, c.given});
        EXPECT_EQ(inserted, !refuse) << m_api->getLastErrorString().toStdString();
        if (inserted)
            expected[one] = hex(c.stored);
        else
            expectCharsetRefusal();
        const bool insertedRows = m_api->insert(table, {id, v}, QList<QList<QVariant>>{{many, c.given}, {many + 50000, c.given}}, 1);
        EXPECT_EQ(insertedRows, !refuse) << m_api->getLastErrorString().toStdString();
        if (insertedRows) {
            expected[many] = hex(c.stored);
            expected[many + 50000] = hex(c.stored);
        } else {
            expectCharsetRefusal();
        }
        // LOAD DATA reads its rows as utf8mb4, exact in every set; the rows form it falls back
        // to refuses as above.
        const bool loaded = m_api->bulkInsert(table, {id, v}, {{many + 70000, c.given}});
        if (loaded)
            expected[many + 70000] = hex(c.stored);
        else
            expectCharsetRefusal();
        ASSERT_EQ(differences(contents(table), expected), QStringList());

        // Delete reaches only the rows holding the text, the ones just written included.
        const bool deleted = m_api->deleteRow(table, equals(v, c.given));
        EXPECT_EQ(deleted, !refuse) << m_api->getLastErrorString().toStdString();
        if (deleted) {
            for (auto it = expected.begin(); it != expected.end();) {
                if (it.value() == hex(c.stored) && it.key() != guard)
                    it = expected.erase(it);
                else
                    ++it;
            }
        } else {
            expectCharsetRefusal();
        }
        ASSERT_EQ(differences(contents(table), expected), QStringList());
        ASSERT_TRUE(expected.contains(guard));
    }

    // Numbers carry no text: they keep working in any character set.
    ASSERT_TRUE(m_api->update(table, {id}, {guard + 10}, equals(id, guard)));
    ASSERT_TRUE(m_api->deleteRow(table, equals(id, guard + 10))) << m_api->getLastErrorString().toStdString();
    EXPECT_FALSE(contents(table).contains(guard + 10));
}

// Every way a session's set can change: MariaDB's client sees only some of them.
INSTANTIATE_TEST_SUITE_P(
    Sets, MysqlSessionCharset,
    ::testing::Values(CharsetCase{"gbk", "SET NAMES gbk", "gbk", Rule::NoText},
                      CharsetCase{"big5", "SET NAMES big5", "big5", Rule::NoText},
                      CharsetCase{"sjis", "SET NAMES sjis", "sjis", Rule::NoText},
                      CharsetCase{"cp932", "SET NAMES cp932", "cp932", Rule::NoText},
                      CharsetCase{"latin1", "SET NAMES latin1", "latin1", Rule::AsciiOnly},
                      CharsetCase{"utf8mb4", "SET NAMES utf8mb4", "utf8mb4", Rule::Exact},
                      CharsetCase{"characterSet", "SET CHARACTER SET gbk", "gbk", Rule::NoText},
                      CharsetCase{"session", "SET SESSION character_set_client = gbk", "gbk", Rule::NoText},
                      CharsetCase{"at", "SET @@character_set_client = gbk", "gbk", Rule::NoText},
                      CharsetCase{"atAssign", "SET @@character_set_client := big5", "big5", Rule::NoText},
                      CharsetCase{"atSession", "SET @@session.character_set_client = sjis", "sjis", Rule::NoText},
                      CharsetCase{"amongOthers", "SET @x = 1, character_set_client = gbk", "gbk", Rule::NoText},
                      CharsetCase{"connection", "SET @@session.character_set_connection := gbk", "gbk", Rule::NoText},
                      CharsetCase{"connectionLatin1", "SET SESSION character_set_connection = latin1", "latin1", Rule::AsciiOnly},
                      CharsetCase{"prepared", "EXECUTE set_gbk", "gbk", Rule::NoText,
                                  "PREPARE set_gbk FROM 'SET @@character_set_client = gbk'"},
                      // The server puts back the caller's set when a routine returns.
                      CharsetCase{"procedure", "CALL set_charset_gbk()", "utf8mb4", Rule::Exact,
                                  "CREATE PROCEDURE IF NOT EXISTS set_charset_gbk() SET @@character_set_client = gbk"}),
    [](const ::testing::TestParamInfo<CharsetCase> &info) { return std::string(info.param.label); });

// The check reads the live session: a later SET NAMES, or a change of character_set_client
// alone, is seen by the next statement.
TEST_F(MysqlTest, TheCharacterSetIsReadForEveryStatement)
{
    const QString table = createTable(QStringLiteral("csl"), QStringLiteral("id INT PRIMARY KEY, v VARCHAR(255)"));
    const QString id = QStringLiteral("id"), v = QStringLiteral("v");
    const QString attack = QStringLiteral("中\\' OR 1=1 -- ");
    ASSERT_TRUE(m_api->insert(table, {id, v}, QList<QVariant>{1, QStringLiteral("keep")}));
    ASSERT_TRUE(m_api->insert(table, {id, v}, QList<QVariant>{2, attack}));

    ASSERT_TRUE(m_api->execute(QStringLiteral("SET character_set_client = gbk")));
    EXPECT_FALSE(m_api->deleteRow(table, equals(v, attack)));
    EXPECT_EQ(m_api->getLastErrorString(),
              QStringLiteral("会话字符集 gbk 下文本值无法安全写入SQL语句，请先执行 SET NAMES utf8mb4"));
    EXPECT_EQ(probeValue(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt(), 2);
    // Bytes holding the same text are text too, as a condition and as a stored value.
    const QByteArray attackBytes = attack.toUtf8();
    EXPECT_FALSE(m_api->deleteRow(table, equals(v, attackBytes)));
    EXPECT_EQ(m_api->getLastErrorNumber(), -1);
    EXPECT_FALSE(m_api->update(table, {v}, {attackBytes}, equals(id, 1)));
    EXPECT_EQ(m_api->getLastErrorNumber(), -1);
    EXPECT_FALSE(m_api->insert(table, {id, v}, QList<QList<QVariant>>{{5, attackBytes}}, 1));
    EXPECT_EQ(m_api->getLastErrorNumber(), -1);
    // Qt 6's driver reads a column of a binary collation as bytes: the text is read as text.
    EXPECT_EQ(probeRows(QStringLiteral("SELECT id, CONVERT(v USING utf8mb4) FROM `%1` ORDER BY id").arg(table)),
              (Rows{{1, QStringLiteral("keep")}, {2, attack}}));
    // Bytes that are no UTF-8 text are a binary literal, the same in every set.
    const QString blobs = createTable(QStringLiteral("csb"), QStringLiteral("id INT PRIMARY KEY, b VARBINARY(16)"));
    const QByteArray binary("\xff\x00'\\\xad\x5c", 6);
    ASSERT_TRUE(m_api->insert(blobs, {id, QStringLiteral("b")}, QList<QVariant>{1, binary}))
        << m_api->getLastErrorString().toStdString();
    QSqlQuery found;
    ASSERT_TRUE(m_api->select(blobs, {id}, equals(QStringLiteral("b"), binary), found))
        << m_api->getLastErrorString().toStdString();
    EXPECT_EQ(firstColumn(rowsOf(found)), QStringList{QStringLiteral("1")});
    EXPECT_EQ(probeValue(QStringLiteral("SELECT HEX(b) FROM `%1`").arg(blobs)).toString(), QStringLiteral("FF00275CAD5C"));

    ASSERT_TRUE(m_api->execute(QStringLiteral("SET NAMES utf8mb4")));
    ASSERT_TRUE(m_api->deleteRow(table, equals(v, attack))) << m_api->getLastErrorString().toStdString();
    EXPECT_EQ(firstColumn(probeRows(QStringLiteral("SELECT v FROM `%1`").arg(table))), QStringList{QStringLiteral("keep")});

    ASSERT_TRUE(m_api->execute(QStringLiteral("SET NAMES latin1")));
    EXPECT_FALSE(m_api->insert(table, {id, v}, QList<QVariant>{3, QStringLiteral("é")}));
    EXPECT_EQ(m_api->getLastErrorString(),
              QStringLiteral("会话字符集 latin1 下非ASCII文本值无法按原样保存，请先执行 SET NAMES utf8mb4"));
    ASSERT_TRUE(m_api->insert(table, {id, v}, QList<QVariant>{3, QStringLiteral("plain 'ascii' \\")}));
    EXPECT_EQ(probeValue(QStringLiteral("SELECT v FROM `%1` WHERE id = 3").arg(table)).toString(),
              QStringLiteral("plain 'ascii' \\"));

    // A new opening sets the session up again.
    m_api->close();
    ASSERT_TRUE(m_api->open());
    ASSERT_TRUE(m_api->insert(table, {id, v}, QList<QVariant>{4, QStringLiteral("é中")}));
    EXPECT_EQ(probeValue(QStringLiteral("SELECT v FROM `%1` WHERE id = 4").arg(table)).toString(), QStringLiteral("é中"));
}
