// The escaping follows the session's NO_BACKSLASH_ESCAPES as the caller switches it: every
// writer round-trips the hard strings, four-byte characters, lone surrogates and NUL in either
// mode, judged by bound-parameter queries on the probe.

#include "mysql_fixture.h"
#include "round_trip_check.h"

namespace {

const QString kBackslash = QStringLiteral("\\");

} // namespace

class MysqlStringMode : public MysqlRoundTripTest
{
protected:
    QString sessionMode() { return apiValue(*m_api, QStringLiteral("SELECT @@SESSION.sql_mode")).toString(); }

    round_trip::Target target()
    {
        return MysqlRoundTripTest::target(QStringLiteral("modes"),
                                          QStringLiteral("id INT PRIMARY KEY, v VARCHAR(255), w VARCHAR(255)"));
    }
};

TEST_F(MysqlStringMode, EveryWriterRoundTripsInEitherModeSwitchedMidSession)
{
    const round_trip::Target t = target();
    const QList<hostile_values::ValueCase> cases = hostile_values::everyTextCase() + hostile_values::withNul();
    const QString defaultMode = sessionMode();
    ASSERT_FALSE(defaultMode.contains(QStringLiteral("NO_BACKSLASH_ESCAPES")));

    struct Phase {
        const char *label;
        QString statement;
        bool noBackslashEscapes;
    };
    const Phase phases[] = {
        {"server default", QString(), false},
        {"NO_BACKSLASH_ESCAPES", QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"), true},
        {"default again", QStringLiteral("SET SESSION sql_mode = '%1'").arg(defaultMode), false},
        {"only NO_BACKSLASH_ESCAPES", QStringLiteral("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'"), true},
    };
    for (const Phase &phase : phases) {
        SCOPED_TRACE(phase.label);
        if (!phase.statement.isEmpty()) {
            ASSERT_TRUE(m_api->execute(phase.statement)) << m_api->getLastErrorString().toStdString();
        }
        ASSERT_EQ(sessionMode().contains(QStringLiteral("NO_BACKSLASH_ESCAPES")), phase.noBackslashEscapes);
        // The default mode keeps today's texts byte for byte.
        EXPECT_EQ(m_api->convertQuoteMarks(kBackslash + QStringLiteral("'")),
                  phase.noBackslashEscapes ? QStringLiteral("\\''") : QStringLiteral("\\\\''"));
        ASSERT_NO_FATAL_FAILURE(round_trip::checkEveryWriter(t, cases));
    }
}

// Without an open connection the dialect's fixed rule holds; a new session is in the server's
// default mode again.
TEST_F(MysqlStringMode, ClosedConnectionsEscapeByTheFixedRule)
{
    ASSERT_TRUE(m_api->execute(QStringLiteral("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'")));
    EXPECT_EQ(m_api->convertQuoteMarks(kBackslash), kBackslash);
    m_api->close();
    EXPECT_EQ(m_api->convertQuoteMarks(kBackslash), QStringLiteral("\\\\"));
    ASSERT_TRUE(m_api->open());
    EXPECT_EQ(m_api->convertQuoteMarks(kBackslash), QStringLiteral("\\\\"));
    EXPECT_FALSE(sessionMode().contains(QStringLiteral("NO_BACKSLASH_ESCAPES")));
}

// "set names 'utf8mb4'": characters outside the Basic Multilingual Plane reach a utf8mb4 column
// in either mode, where utf8mb3 refused them (strict) or stored '?' (not strict).
TEST_F(MysqlStringMode, FourByteCharactersAreStored)
{
    const QString table = createTable(QStringLiteral("emoji"), QStringLiteral("id INT PRIMARY KEY, v VARCHAR(64)"));
    const QString text = QStringLiteral("😀 𠀀 🇨🇳");
    ASSERT_TRUE(m_api->insert(table, {QStringLiteral("id"), QStringLiteral("v")}, QList<QVariant>{1, text}))
        << m_api->getLastErrorString().toStdString();
    ASSERT_TRUE(m_api->execute(QStringLiteral("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'")));
    ASSERT_TRUE(m_api->insert(table, {QStringLiteral("id"), QStringLiteral("v")}, QList<QVariant>{2, text}))
        << m_api->getLastErrorString().toStdString();
    EXPECT_EQ(firstColumn(probeRows(QStringLiteral("SELECT v FROM `%1` ORDER BY id").arg(table))),
              (QStringList{text, text}));
    EXPECT_EQ(apiValue(*m_api, QStringLiteral("SELECT @@session.character_set_client")).toString(),
              QStringLiteral("utf8mb4"));
}

// MariaDB's strict mode refuses the text 'true' for a BOOLEAN (TINYINT) column, and a server
// that is not strict stores 0: bools are written as the '1' and '0' their conditions use.
TEST_F(MysqlStringMode, BoolsAreStoredAsTheirConditionsFindThem)
{
    const QString table = createTable(QStringLiteral("bools"), QStringLiteral("id INT PRIMARY KEY, flag BOOLEAN"));
    const QString id = QStringLiteral("id"), flag = QStringLiteral("flag");
    ASSERT_TRUE(m_api->insert(table, {id, flag}, QList<QVariant>{1, true})) << m_api->getLastErrorString().toStdString();
    ASSERT_TRUE(m_api->insert(table, {id, flag}, QList<QList<QVariant>>{{2, false}, {3, true}}, 10))
        << m_api->getLastErrorString().toStdString();
    ASSERT_TRUE(m_api->update(table, {flag}, {true}, test_values::equals(id, 2)))
        << m_api->getLastErrorString().toStdString();
    ASSERT_TRUE(m_api->insert(table, {id, flag}, QList<QVariant>{4, false}));

    EXPECT_EQ(firstColumn(probeRows(QStringLiteral("SELECT flag FROM `%1` ORDER BY id").arg(table))),
              (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0")}));
    QSqlQuery query;
    ASSERT_TRUE(m_api->select(table, {id}, test_values::equals(flag, true), {vexa_dbms::CDbOrder(id, vexa_dbms::CDbOrder::ORDER_ASC)}, query));
    EXPECT_EQ(firstColumn(rowsOf(query)), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
}
