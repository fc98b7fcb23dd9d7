// A session whose client_encoding is not UTF-8: every value is refused or stored and found
// exactly, and no value changes the statement it stands in. And the values of a statement never
// reach stderr through the server's warnings.

#include "charset_cases.h"
#include "pg_dialect_fixture.h"
#include "qt_messages.h"

#include <QtCore/QMap>
#include <QtCore/QTemporaryFile>
#include <QtCore/QUuid>
#include <QtSql/QSqlDatabase>

#include <cstdio>
#include <iterator>
#include <unistd.h>

using namespace vexa_dbms;
using charset_cases::Rule;
using hostile_values::ValueCase;
using pgtest::kKingbase;
using pgtest::kOpenGauss;
using test_values::equals;

namespace {

// One row of the encoding table: the name goes into SET client_encoding and must turn up in the
// refusal message, and the rule tells charset_cases::refused which values the library has to turn
// down under it.
struct EncodingCase {
    const char *encoding;
    Rule rule;
};

// Two sessions work side by side: db runs the library's writers under the encoding being tried,
// and the probe seeds the table and reads the results. A mistake in the facade's encoding
// therefore cannot hide itself in the check.
class PgSessionCharset : public pgtest::PgDialectTest
{
protected:
    void TearDown() override
    {
        // The name stays empty in tests that never asked for a probe. The handle that closes it is
        // a temporary, gone before removeDatabase(), since Qt warns when a connection is removed
        // while a handle still uses it.
        if (!m_probeName.isEmpty()) {
            QSqlDatabase::database(m_probeName, false).close();
            QSqlDatabase::removeDatabase(m_probeName);
        }
        PgDialectTest::TearDown();
    }

    // A UTF-8 connection of the test's own, which reads what the facade's session cannot.
    QSqlDatabase probe(const QString &database = QString())
    {
        // The connection is made on the first call and shared afterwards, so the database argument
        // counts only then. The name is stored before open(), so TearDown() removes the connection
        // even when opening failed.
        if (m_probeName.isEmpty()) {
            m_probeName = QStringLiteral("pg_charset_probe_") + QUuid::createUuid().toString();
            QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_probeName);
            probe.setHostName(settings.host);
            probe.setPort(settings.port);
            probe.setDatabaseName(database.isEmpty() ? settings.database : database);
            probe.setUserName(settings.user);
            probe.setPassword(settings.password);
            EXPECT_TRUE(probe.open()) << probe.lastError().text().toStdString();
        }
        return QSqlDatabase::database(m_probeName, false);
    }

    // Reads the whole table as id to value, so that comparing two maps shows a changed, missing or
    // extra row whatever order the server returns. The schema is spelled out because this
    // connection sets no search path.
    QMap<int, QString> contents(const QString &table)
    {
        QMap<int, QString> rows;
        QSqlQuery query(probe());
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT id, v FROM kelmoran.%1").arg(table))) << query.lastError().text().toStdString();
        while (query.next())
            rows.insert(query.value(0).toInt(), query.value(1).toString());
        return rows;
    }

    // The failure is recorded here with its SQL, and the result is returned so that the caller can
    // stop the test with ASSERT_TRUE.
    bool probeExec(const QString &sql)
    {
        QSqlQuery query(probe());
        const bool ok = query.exec(sql);
        EXPECT_TRUE(ok) << sql.toStdString() << ": " << query.lastError().text().toStdString();
        return ok;
    }

    // Tells the library's own refusal from a server error: no SQL is recorded as last run and the
    // number is -1. A success can also leave -1, so the text must name the encoding and the
    // statement that gets out of it.
    void expectRefusal(const char *encoding)
    {
        EXPECT_EQ(db.getLastErrorNumber(), -1);
        EXPECT_EQ(db.getLastSqlString(), QString());
        const QString text = db.getLastErrorString();
        EXPECT_TRUE(text.contains(QLatin1String(encoding))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("SET client_encoding TO 'UTF8'"))) << text.toStdString();
    }

    QString m_probeName;
};

TEST_P(PgSessionCharset, EveryWriterRefusesOrWritesExactlyInEveryEncoding)
{
    ASSERT_NO_FATAL_FAILURE(openDb());
    const QString table = uniqueTableName(QStringLiteral("cs"));
    ASSERT_NO_FATAL_FAILURE(createTable(table, QStringLiteral("id int PRIMARY KEY, v text")));
    // Ids are kept apart by range: seeds count from 0, the scratch row is 100000, single inserts
    // start at 200000 and batched ones at 300000. This holds while there are fewer than 100000
    // cases.
    const int scratch = 100000;
    const QList<ValueCase> cases = charset_cases::injections() + hostile_values::everyTextCase();
    const EncodingCase encodings[] = {
        {"GBK", Rule::NoText}, {"BIG5", Rule::NoText}, {"SJIS", Rule::NoText}, {"SHIFT_JIS_2004", Rule::NoText},
        {"UHC", Rule::NoText},
        {"GB18030", Rule::NoText}, {"JOHAB", Rule::NoText}, {"LATIN1", Rule::AsciiOnly}, {"UTF8", Rule::Exact},
    };
    const QString id = QStringLiteral("id"), v = QStringLiteral("v");
    for (const EncodingCase &encoding : encodings) {
        SCOPED_TRACE(encoding.encoding);
        // Rows left by the previous encoding would collide with the seed ids on the primary key.
        ASSERT_TRUE(probeExec(QStringLiteral("DELETE FROM kelmoran.%1").arg(table)));
        for (int i = 0; i < cases.size(); ++i) {
            // Seeds are bound parameters on the probe, so they do not depend on the quoting under
            // test.
            QSqlQuery insert(probe());
            ASSERT_TRUE(insert.prepare(QStringLiteral("INSERT INTO kelmoran.%1 VALUES (?, ?)").arg(table)));
            insert.addBindValue(i);
            insert.addBindValue(cases.at(i).stored);
            ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
        }
        ASSERT_TRUE(db.execute(QStringLiteral("SET client_encoding TO '%1'").arg(QLatin1String(encoding.encoding))));

        // From here on expected is a model of the table: it changes only where a write should have
        // succeeded, and a refused write must leave it as it was.
        QMap<int, QString> expected = contents(table);
        for (int i = 0; i < cases.size(); ++i) {
            const ValueCase &c = cases.at(i);
            SCOPED_TRACE(c.label);
            const bool refuse = charset_cases::refused(encoding.rule, c.given);
            // An upsert, because the previous case either deleted the scratch row along with its
            // value or was refused and left it in place.
            ASSERT_TRUE(probeExec(QStringLiteral("INSERT INTO kelmoran.%1 VALUES (%2, 'scratch') ON CONFLICT (id) DO UPDATE SET v = 'scratch'")
                                      .arg(table).arg(scratch)));
            expected[scratch] = QStringLiteral("scratch");

            QSqlQuery query;
            const bool selected = db.select(table, {id}, equals(v, c.given), query);
            EXPECT_EQ(selected, !refuse) << db.getLastErrorString().toStdString();
            if (selected) {
                QList<int> ids, same;
                while (query.next())
                    ids << query.value(0).toInt();
                // Several cases may share a stored value. If cases 2 and 5 do, case 2 finds both
                // ids and its delete removes both, so case 5 must find none. Map keys come in
                // ascending order, so only the query's ids need sorting.
                for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                    if (it.value() == c.stored)
                        same << it.key();
                }
                std::sort(ids.begin(), ids.end());
                EXPECT_EQ(ids, same);
            } else {
                expectRefusal(encoding.encoding);
            }

            // The condition is a number, so the new value alone decides whether the update is
            // refused.
            const bool updated = db.update(table, {v}, {c.given}, equals(id, scratch));
            EXPECT_EQ(updated, !refuse) << db.getLastErrorString().toStdString();
            if (updated)
                expected[scratch] = c.stored;
            else
                expectRefusal(encoding.encoding);
            const bool inserted = db.insert(table, {id, v}, QList<QVariant>{200000 + i, c.given});
            EXPECT_EQ(inserted, !refuse) << db.getLastErrorString().toStdString();
            if (inserted)
                expected[200000 + i] = c.stored;
            else
                expectRefusal(encoding.encoding);
            // The same value again through the overload for many rows, with a batch size of 1.
            const bool insertedRows = db.insert(table, {id, v}, QList<QList<QVariant>>{{300000 + i, c.given}}, 1);
            EXPECT_EQ(insertedRows, !refuse) << db.getLastErrorString().toStdString();
            if (insertedRows)
                expected[300000 + i] = c.stored;
            else
                expectRefusal(encoding.encoding);
            // Compared before the delete, which would remove the rows just written. A mismatch
            // ends the test, since all later expectations build on this map.
            ASSERT_EQ(contents(table), expected);

            // For a value no other case shares, this removes four rows: the seed, the scratch row
            // and the two inserts. A value that broke out of its literal, say with OR 1=1, would
            // take others too, and the next comparison would show it.
            const bool deleted = db.deleteRow(table, equals(v, c.given));
            EXPECT_EQ(deleted, !refuse) << db.getLastErrorString().toStdString();
            if (deleted) {
                // erase() returns the next position, so the iterator must not be advanced again
                // after it.
                for (auto it = expected.begin(); it != expected.end();)
                    it = it.value() == c.stored ? expected.erase(it) : std::next(it);
            } else {
                expectRefusal(encoding.encoding);
            }
            ASSERT_EQ(contents(table), expected);
        }
        // Numbers carry no text.
        ASSERT_TRUE(db.deleteRow(table, equals(id, scratch))) << db.getLastErrorString().toStdString();
        ASSERT_TRUE(db.execute(QStringLiteral("SET client_encoding TO 'UTF8'")));
    }
}

// COPY reads its data in the session's encoding too.
TEST_P(PgSessionCharset, BulkInsertRefusesOrStoresExactlyInEveryEncoding)
{
    ASSERT_NO_FATAL_FAILURE(openDb());
    const QString table = uniqueTableName(QStringLiteral("csb"));
    ASSERT_NO_FATAL_FAILURE(createTable(table, QStringLiteral("id int PRIMARY KEY, v text")));
    const QList<ValueCase> cases = charset_cases::injections() + hostile_values::everyTextCase();
    int id = 0;
    for (const char *encoding : {"GBK", "BIG5", "SJIS", "LATIN1", "UTF8"}) {
        SCOPED_TRACE(encoding);
        ASSERT_TRUE(db.execute(QStringLiteral("SET client_encoding TO '%1'").arg(QLatin1String(encoding))));
        for (const ValueCase &c : cases) {
            SCOPED_TRACE(c.label);
            const QMap<int, QString> before = contents(table);
            // The id grows even when the load is refused, so it stays unique across all encodings
            // although this test never empties the table. Either outcome is accepted here: the
            // exact row added, or a refusal that changes nothing.
            const bool loaded = db.bulkInsert(table, {QStringLiteral("id"), QStringLiteral("v")}, {{++id, c.given}});
            QMap<int, QString> expected = before;
            if (loaded)
                expected.insert(id, c.stored);
            else
                EXPECT_EQ(db.getLastErrorNumber(), -1) << db.getLastErrorString().toStdString();
            ASSERT_EQ(contents(table), expected);
        }
    }
}

// The server guards itself here too: under backslash_quote = safe_encoding it refuses \' in a
// client-only encoding, with the backslash read as an escape.
TEST_P(PgSessionCharset, ThePostgreSqlServerRefusesBackslashApostropheInAClientOnlyEncoding)
{
    ASSERT_NO_FATAL_FAILURE(openDb(settings.nonStdDatabase));
    ASSERT_TRUE(db.execute(QStringLiteral("SET client_encoding TO 'GBK'")));
    EXPECT_FALSE(db.execute(QStringLiteral("SELECT 'x\\' OR 1=1 -- '")));
    EXPECT_TRUE(db.getLastErrorString().contains(QLatin1String("unsafe use of \\'"))) << db.getLastErrorString().toStdString();
    // And the library's own writers refuse the value before the server sees it.
    QSqlQuery query;
    EXPECT_FALSE(db.select(QStringLiteral("pg_class"), equals(QStringLiteral("relname"), QStringLiteral("x\\' OR 1=1 -- ")), query));
    EXPECT_EQ(db.getLastErrorNumber(), -1);
}

// With standard_conforming_strings off the server warns of every backslash in a literal, and
// libpq prints the warning with the statement on stderr: the session turns that warning off.
TEST_P(PgSessionCharset, NoValueReachesStderrThroughTheServersWarnings)
{
    ASSERT_NO_FATAL_FAILURE(openDb(settings.nonStdDatabase));
    EXPECT_EQ(texts(QStringLiteral("SHOW escape_string_warning")), QStringList{QStringLiteral("off")});
    const QString table = uniqueTableName(QStringLiteral("quiet"));
    ASSERT_NO_FATAL_FAILURE(createTable(table, QStringLiteral("id int, v text")));
    // The tests' PGOPTIONS silence warnings; a program's session shows them.
    ASSERT_TRUE(db.execute(QStringLiteral("SET client_min_messages TO warning")));

    // The backslash is what would set off the warning.
    const QString secret = QStringLiteral("secret\\value");
    QTemporaryFile capture;
    ASSERT_TRUE(capture.open());
    // libpq writes to the C stream, so the descriptor itself is redirected. Flushing first keeps
    // earlier output out of the capture. Until the descriptor is restored no fatal assertion may
    // run, because its return would leave stderr pointing at the file; the insert's result is
    // therefore only stored.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_GE(dup2(capture.handle(), STDERR_FILENO), 0);
    bool inserted = false;
    {
        QtMessageCapture messages;
        inserted = db.insert(table, {QStringLiteral("id"), QStringLiteral("v")}, QList<QVariant>{1, secret});
        QSqlQuery query;
        db.select(table, equals(QStringLiteral("v"), secret), query);
        EXPECT_EQ(messages.messages(), QStringList());
    }
    // Anything still buffered must reach the file before the old descriptor comes back.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_TRUE(inserted) << db.getLastErrorString().toStdString();
    // The duplicated descriptor shares its offset with the file, so writes would have left it at
    // the end.
    capture.seek(0);
    EXPECT_EQ(QString::fromUtf8(capture.readAll()), QString());
    EXPECT_EQ(texts(QStringLiteral("SELECT v FROM %1").arg(table)), QStringList{secret});
    ASSERT_TRUE(db.execute(QStringLiteral("RESET client_min_messages")));
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Dialects, PgSessionCharset, ::testing::Values(kOpenGauss, kKingbase), pgtest::dialectName);
