// Opening a MySQL connection: session statements, client time-outs, refused logins.

#include "mysql_fixture.h"

#include <QtCore/QCoreApplication>

using vexa_dbms::CDbBaseApi;

namespace {

// A fresh open leaves this as the last SQL string, so the tests use it to tell whether the session
// statements have run.
const QString strictModeOff = QStringLiteral("SET SESSION innodb_strict_mode = 'OFF'");

// The -1 defaults match none of the expected values, so a state that couldn't be read fails the
// checks instead of looking like strict mode off.
struct SessionState {
    QString database;
    QString clientCharset;
    int strictMode = -1;
    int useStatements = -1;
};

} // namespace

class MysqlSession : public MysqlTest
{
protected:
    // Com_change_db counts the session's database selections. The driver makes one of its own
    // when it connects; the probe, opened by the driver alone, shows how many.
    int databaseSelections(QSqlQuery &&query)
    {
        // The status row holds the name in column 0 and the count in column 1. The counter belongs
        // to one session, so the caller must pass a query built on the connection it wants
        // measured. A failed read gives -1.
        if (!query.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_change_db'")) || !query.next())
            return -1;
        return query.value(1).toInt();
    }

    void SetUp() override
    {
        // A fatal failure in the base SetUp() returns only from that function, so it has to be
        // passed on here. A skip likewise needs its own test before the probe is used.
        ASSERT_NO_FATAL_FAILURE(MysqlTest::SetUp());
        if (IsSkipped())
            return;
        // The baseline that sessionState() subtracts.
        m_driverSelections = databaseSelections(QSqlQuery(probe()));
        ASSERT_GE(m_driverSelections, 0);
    }

    // Read on the facade's own session.
    SessionState sessionState(CDbBaseApi &api)
    {
        SessionState state;
        const Rows rows = apiRows(api, QStringLiteral(
            "SELECT DATABASE(), @@session.character_set_client, @@session.innodb_strict_mode"));
        // Any other shape leaves the defaults in place, so the caller's comparisons fail without
        // an out-of-range access.
        if (rows.size() == 1 && rows.first().size() == 3) {
            state.database = rows.first().at(0).toString();
            state.clientCharset = rows.first().at(1).toString();
            state.strictMode = rows.first().at(2).toInt();
        }
        // If the probe counted 1 and this session counts 2, the facade made 1 selection itself. A
        // failed read gives a negative result, never a plausible count.
        state.useStatements = databaseSelections(QSqlQuery(*api.getDatabase())) - m_driverSelections;
        return state;
    }

    int m_driverSelections = -1;
};

// Follows one facade through a first open, a repeated open and a reopen after close(). The last
// SQL string is checked before sessionState() sends queries of its own on that session.
TEST_F(MysqlSession, EveryFreshOpenRunsTheThreeStatementsAndAnOpenConnectionRunsNone)
{
    // The fixture's open() is a first open.
    EXPECT_EQ(m_api->getLastSqlString(), strictModeOff);
    SessionState state = sessionState(*m_api);
    EXPECT_EQ(state.database, m_settings.database);
    EXPECT_EQ(state.useStatements, 1);
    // "set names 'utf8mb4'": characters outside the Basic Multilingual Plane pass.
    EXPECT_EQ(state.clientCharset, QStringLiteral("utf8mb4"));
    EXPECT_EQ(state.strictMode, 0);

    const qlonglong firstId = connectionId(*m_api);
    const QString strictOn = QStringLiteral("SET SESSION innodb_strict_mode = 'ON'");
    // Marks the session: had the next open() repeated its statements, strict mode would be 0 again
    // and the last SQL string would differ.
    ASSERT_TRUE(m_api->execute(strictOn));

    ASSERT_TRUE(m_api->open());
    EXPECT_EQ(m_api->getLastSqlString(), strictOn);
    EXPECT_EQ(connectionId(*m_api), firstId);
    state = sessionState(*m_api);
    // Still 1, because the counter runs on in the same session and a second selection would have
    // made it 2.
    EXPECT_EQ(state.useStatements, 1);
    EXPECT_EQ(state.strictMode, 1);

    // Closing ends the server session, so the next open gets another connection id, loses the ON
    // setting and starts counting selections afresh.
    m_api->close();
    ASSERT_FALSE(m_api->getDatabase()->isOpen());
    ASSERT_TRUE(m_api->open()) << m_api->getLastErrorString().toStdString();
    EXPECT_EQ(m_api->getLastSqlString(), strictModeOff);
    EXPECT_NE(connectionId(*m_api), firstId);
    state = sessionState(*m_api);
    EXPECT_EQ(state.database, m_settings.database);
    EXPECT_EQ(state.useStatements, 1);
    EXPECT_EQ(state.clientCharset, QStringLiteral("utf8mb4"));
    EXPECT_EQ(state.strictMode, 0);
}

// Uses a facade of its own, leaving the fixture's connection alone.
TEST_F(MysqlSession, WrongPasswordFailsWithTheServersNumberAndNoStatement)
{
    vexa_dbms::CDbPara wrong = para();
    // Appending to the real password guarantees that the two differ.
    wrong.setPassword(m_settings.password + QStringLiteral("-wrong"));
    CDbBaseApi api(wrong);

    EXPECT_FALSE(api.open());
    // 1045 is the server's access-denied error. The login fails before any SQL is sent, so both
    // SQL strings stay empty.
    EXPECT_EQ(api.getLastErrorNumber(), 1045);
    EXPECT_EQ(api.getLastErrorSqlString(), QString());
    EXPECT_EQ(api.getLastSqlString(), QString());
    EXPECT_FALSE(api.isOpen());

    // New parameters reach the server at the next open of the closed connection.
    api.setDbPara(para());
    // The same object must recover from the refused login, running the full session setup.
    ASSERT_TRUE(api.open()) << api.getLastErrorString().toStdString();
    EXPECT_EQ(api.getLastSqlString(), strictModeOff);
}

// Qt opens such a database itself; the session's own selection must name it as one identifier.
TEST_F(MysqlSession, ADatabaseWhoseNameNeedsQuotingOpens)
{
    ASSERT_FALSE(m_settings.quotedDatabase.isEmpty()) << "DBAPI_MYSQL_QUOTED_DATABASE not set";
    vexa_dbms::CDbPara quoted = para();
    quoted.setDatabaseName(m_settings.quotedDatabase);
    CDbBaseApi api(quoted);
    ASSERT_TRUE(api.open()) << api.getLastErrorString().toStdString();
    QSqlQuery query;
    ASSERT_TRUE(api.execute(QStringLiteral("SELECT DATABASE()"), query));
    ASSERT_TRUE(query.next());
    // DATABASE() returns the bare name, so it is compared with the setting without quote marks.
    EXPECT_EQ(query.value(0).toString(), m_settings.quotedDatabase);
    EXPECT_EQ(api.getLastErrorSqlString(), QString());
}

namespace {

// label becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct AppNameCase {
    const char *label;
    QString applicationName;
    bool exempt;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the struct.
void PrintTo(const AppNameCase &c, std::ostream *os)
{
    *os << c.label;
}

// Compared as one whole string, so the order of the options counts as well as their values, which
// are in seconds.
const QString timeOuts = QStringLiteral(
    "MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=60;MYSQL_OPT_WRITE_TIMEOUT=60");

// The application name is shared by the whole process, so it is reset even when an ASSERT leaves
// the test early. The destructor sets a fixed name and doesn't restore the one found before.
class ApplicationNameGuard
{
public:
    explicit ApplicationNameGuard(const QString &name) { QCoreApplication::setApplicationName(name); }
    ~ApplicationNameGuard() { QCoreApplication::setApplicationName(QStringLiteral("dbapi_tests")); }
    ApplicationNameGuard(const ApplicationNameGuard &) = delete;
    ApplicationNameGuard &operator=(const ApplicationNameGuard &) = delete;
};

} // namespace

class MysqlConnectOptions : public MysqlTest, public ::testing::WithParamInterface<AppNameCase>
{
};

TEST_P(MysqlConnectOptions, TimeOutsUnlessTheApplicationIsExempt)
{
    const AppNameCase &c = GetParam();
    // Declared before the facade so that the name is in place when it is built and opened.
    // Destruction runs in reverse, so the facade goes before the name is reset.
    const ApplicationNameGuard guard(c.applicationName);
    CDbBaseApi api(para());

    ASSERT_TRUE(api.open()) << api.getLastErrorString().toStdString();
    // Guards the pointer used on the next line.
    ASSERT_NE(api.getDatabase(), nullptr);
    EXPECT_EQ(api.getDatabase()->connectOptions(), c.exempt ? QString() : timeOuts);

    // Set again before every attempt: a second opening keeps the same options.
    api.close();
    ASSERT_TRUE(api.open());
    EXPECT_EQ(api.getDatabase()->connectOptions(), c.exempt ? QString() : timeOuts);
}

// The exempt names match as a whole and in any letter case: "ZANTOR_WORKS" is exempt, while an
// added "2", a leading blank or the bare "pelvorn" keeps the time-outs.
INSTANTIATE_TEST_SUITE_P(
    ApplicationNames, MysqlConnectOptions,
    ::testing::Values(
        AppNameCase{"tests_default", QStringLiteral("dbapi_tests"), false},
        // Qt then reports the program's file name, which is just as ordinary.
        AppNameCase{"empty", QString(), false},
        AppNameCase{"ordinary", QStringLiteral("station_monitor"), false},
        AppNameCase{"chinese", QStringLiteral("监控"), false},
        AppNameCase{"zantor_lower", QStringLiteral("zantor_works"), true},
        AppNameCase{"zantor_upper", QStringLiteral("ZANTOR_WORKS"), true},
        AppNameCase{"zantor_mixed", QStringLiteral("Zantor_Works"), true},
        AppNameCase{"pelvorn_lower", QStringLiteral("pelvorn_ui"), true},
        AppNameCase{"pelvorn_upper", QStringLiteral("PELVORN_UI"), true},
        AppNameCase{"pelvorn_mixed", QStringLiteral("pElVoRn_Ui"), true},
        AppNameCase{"zantor_with_suffix", QStringLiteral("zantor_works2"), false},
        AppNameCase{"zantor_with_blank", QStringLiteral(" zantor_works"), false},
        AppNameCase{"pelvorn_prefix_only", QStringLiteral("pelvorn"), false},
        AppNameCase{"pelvorn_with_dash", QStringLiteral("pelvorn-ui"), false}),
    [](const ::testing::TestParamInfo<AppNameCase> &info) { return std::string(info.param.label); });
