// MySQL error numbers as the library reports them: duplicate keys and lost connections.

#include "mysql_fixture.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

using vexa_dbms::CDbBaseApi;

namespace {

// The library puts this line in front of the driver's text; the newline makes the driver's own
// message start on the second line.
const QString duplicateKeyPrefix = QStringLiteral("主键冲突\n");

struct DuplicateKeyCase {
    const char *label;
    // One signature for all ways of writing: execute() uses only sql, the insert() overloads use
    // only table. The lambdas must stay without captures to convert to a plain function pointer.
    bool (*write)(CDbBaseApi &api, const QString &table, const QString &sql);
};

void PrintTo(const DuplicateKeyCase &c, std::ostream *os)
{
    *os << c.label;
}

} // namespace

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base next to the one MysqlTest already has.
class MysqlDuplicateKey : public MysqlTest, public ::testing::WithParamInterface<DuplicateKeyCase>
{
};

// The probe fails with the same statement first, and its driver text becomes the yardstick. The
// library must report that text behind its prefix, whichever way the row was written.
TEST_P(MysqlDuplicateKey, ReportsNumber1062WithTheDecoratedDriverText)
{
    const QString table = createTable(QStringLiteral("dupkey"), QStringLiteral("id INT PRIMARY KEY, v VARCHAR(20)"));
    ASSERT_TRUE(probeExec(QStringLiteral("INSERT INTO `%1` VALUES (1, 'a')").arg(table)));
    // Every way below sends exactly this text.
    const QString sql = QStringLiteral("INSERT INTO `%1` (`id`,`v`) VALUES ('1','b')").arg(table);
    QString driverText;
    {
        QSqlQuery query(probe());
        ASSERT_FALSE(query.exec(sql));
        driverText = query.lastError().text();
    }
    // Makes sure the probe failed on the key and not on something else, before its text is used as
    // the expected value.
    ASSERT_TRUE(driverText.startsWith(QStringLiteral("Duplicate entry '1' for key 'PRIMARY'")))
        << driverText.toStdString();

    EXPECT_FALSE(GetParam().write(*m_api, table, sql));
    EXPECT_EQ(m_api->getLastErrorNumber(), 1062);
    EXPECT_EQ(m_api->getLastErrorCode(), QStringLiteral("1062"));
    EXPECT_EQ(m_api->getLastErrorString(), duplicateKeyPrefix + driverText);
    EXPECT_EQ(m_api->getLastErrorSqlString(), sql);
    EXPECT_EQ(m_api->getLastSqlString(), sql);
    // A duplicate key says nothing about the connection, so it must not advise a reconnect.
    EXPECT_FALSE(m_api->needReconnect());
    EXPECT_EQ(probeValue(QStringLiteral("SELECT v FROM `%1` WHERE id = 1").arg(table)).toString(),
              QStringLiteral("a"));
}

INSTANTIATE_TEST_SUITE_P(
    Writers, MysqlDuplicateKey,
    ::testing::Values(
        DuplicateKeyCase{"execute",
                         [](CDbBaseApi &api, const QString &, const QString &sql) {
                             return api.execute(sql);
                         }},
        DuplicateKeyCase{"insert_one_row",
                         [](CDbBaseApi &api, const QString &table, const QString &) {
                             // The values go in as variants, yet the recorded SQL must show them
                             // written out and quoted, the number included: VALUES ('1','b').
                             return api.insert(table, {QStringLiteral("id"), QStringLiteral("v")},
                                               QList<QVariant>{1, QStringLiteral("b")});
                         }},
        DuplicateKeyCase{"insert_rows",
                         [](CDbBaseApi &api, const QString &table, const QString &) {
                             return api.insert(table, {QStringLiteral("id"), QStringLiteral("v")},
                                               QList<QList<QVariant>>{{1, QStringLiteral("b")}}, 10);
                         }}),
    [](const ::testing::TestParamInfo<DuplicateKeyCase> &info) { return std::string(info.param.label); });

class MysqlLostConnection : public MysqlTest
{
protected:
    // KILL returns before the session is gone; wait until the server has dropped it.
    void killConnection(qlonglong id)
    {
        // Sent by the probe's session, so the facade gets no hint before its next statement.
        ASSERT_TRUE(probeExec(QStringLiteral("KILL %1").arg(id)));
        const QString stillThere =
            QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(id);
        QElapsedTimer timer;
        timer.start();
        while (probeValue(stillThere).toInt() != 0) {
            // Bounds the polling to ten seconds. A fatal failure leaves only this helper, so
            // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
            ASSERT_LT(timer.elapsed(), 10000) << "connection " << id << " survived KILL";
            QThread::msleep(20);
        }
    }

    // Leaves the facade reconnected after a loss, its error number still that of the loss, its
    // reconnect advice cleared by the successful open().
    void loseAndReopen()
    {
        const qlonglong id = connectionId(*m_api);
        // connectionId() yields 0 when its query fails, and 0 must not reach KILL.
        ASSERT_GT(id, 0);
        ASSERT_NO_FATAL_FAILURE(killConnection(id));
        ASSERT_FALSE(m_api->execute(QStringLiteral("SELECT 1")));
        ASSERT_EQ(m_api->getLastErrorNumber(), 2013);
        ASSERT_TRUE(m_api->needReconnect());
        // The facade still reports itself open after the loss, so it has to be closed before it
        // can be opened anew.
        m_api->close();
        ASSERT_TRUE(m_api->open()) << m_api->getLastErrorString().toStdString();
        ASSERT_FALSE(m_api->needReconnect());
        // A different id proves a new server session and not a survivor of the old one.
        ASSERT_NE(connectionId(*m_api), id);
    }
};

TEST_F(MysqlLostConnection, KilledConnectionNeedsReconnectAndCloseOpenRecovers)
{
    const qlonglong id = connectionId(*m_api);
    ASSERT_GT(id, 0);
    ASSERT_NO_FATAL_FAILURE(killConnection(id));

    EXPECT_FALSE(m_api->execute(QStringLiteral("SELECT 1")));
    EXPECT_EQ(m_api->getLastErrorNumber(), 2013);
    EXPECT_EQ(m_api->getLastErrorSqlString(), QStringLiteral("SELECT 1"));
    EXPECT_TRUE(m_api->needReconnect());
    // The driver does not notice the loss, so the facade cannot either.
    EXPECT_TRUE(m_api->isOpen());

    // The first statement after the kill reports 2013, lost during the query; later ones find the
    // connection already gone and report 2006. Both have to advise a reconnect.
    EXPECT_FALSE(m_api->execute(QStringLiteral("SELECT 2")));
    EXPECT_EQ(m_api->getLastErrorNumber(), 2006);
    EXPECT_EQ(m_api->getLastErrorSqlString(), QStringLiteral("SELECT 2"));
    EXPECT_TRUE(m_api->needReconnect());

    m_api->close();
    ASSERT_TRUE(m_api->open()) << m_api->getLastErrorString().toStdString();
    const qlonglong newId = connectionId(*m_api);
    EXPECT_GT(newId, 0);
    EXPECT_NE(newId, id);
    // A successful execute() does not reset the error number, which is why 2006 is still there
    // below. The reconnect advice therefore cannot be read from the number alone.
    EXPECT_EQ(apiValue(*m_api, QStringLiteral("SELECT 40 + 2")).toInt(), 42);
    // The reopened connection needs no reconnect, though the number is still that of the loss.
    EXPECT_EQ(m_api->getLastErrorNumber(), 2006);
    EXPECT_FALSE(m_api->needReconnect());

    // Any later failure replaces it.
    const QString table = createTable(QStringLiteral("lostdup"), QStringLiteral("id INT PRIMARY KEY"));
    // The first 7 goes in and the second collides with it, which gives a failure unrelated to the
    // connection.
    ASSERT_TRUE(m_api->insert(table, {QStringLiteral("id")}, QList<QVariant>{7}));
    EXPECT_FALSE(m_api->insert(table, {QStringLiteral("id")}, QList<QVariant>{7}));
    EXPECT_EQ(m_api->getLastErrorNumber(), 1062);
    EXPECT_FALSE(m_api->needReconnect());
}

namespace {

// Dialect services that write the error number also after success.
struct OverwritingCase {
    const char *label;
    // Returns whether the service succeeded. getHostName() has no such result, so its case counts
    // a non-empty name as success.
    bool (*run)(CDbBaseApi &api, const QString &table);
};

void PrintTo(const OverwritingCase &c, std::ostream *os)
{
    *os << c.label;
}

} // namespace

class MysqlReconnectCleared : public MysqlLostConnection,
                              public ::testing::WithParamInterface<OverwritingCase>
{
};

// Starts with the number 2013 and the advice already cleared by open(). The service must reset the
// number to -1 and empty the text without bringing the advice back.
TEST_P(MysqlReconnectCleared, BySuccessfulDialectServiceAfterReopen)
{
    // Created through the probe, so the loss of the facade's connection does not touch it.
    const QString table = createTable(QStringLiteral("cleared"), QStringLiteral("id INT PRIMARY KEY"));
    ASSERT_NO_FATAL_FAILURE(loseAndReopen());

    EXPECT_TRUE(GetParam().run(*m_api, table));
    EXPECT_FALSE(m_api->needReconnect());
    EXPECT_EQ(m_api->getLastErrorNumber(), -1);
    EXPECT_EQ(m_api->getLastErrorString(), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Services, MysqlReconnectCleared,
    ::testing::Values(
        OverwritingCase{"getHostName",
                        [](CDbBaseApi &api, const QString &) { return !api.getHostName().isEmpty(); }},
        OverwritingCase{"lockTable",
                        [](CDbBaseApi &api, const QString &table) { return api.lockTable(table); }},
        OverwritingCase{"unlockTable",
                        [](CDbBaseApi &api, const QString &) { return api.unlockTable(); }},
        OverwritingCase{"drop_missing_table",
                        [](CDbBaseApi &api, const QString &table) {
                            // The suffixed name was never created, and dropping it still counts as
                            // success; the real table is left to TearDown().
                            return api.drop(table + QStringLiteral("_missing"));
                        }}),
    [](const ::testing::TestParamInfo<OverwritingCase> &info) { return std::string(info.param.label); });
