// The program's connection options: what each driver receives for them, how the session set-up
// follows the schema, the refusals, and that the facade keeps them. The stand-in shows the text
// exactly as the driver gets it.

#include "scripted_cases.h"

#include <QtCore/QCoreApplication>

using namespace vexa_dbms;
using scripted::Failure;

namespace scripted_tests {
namespace {

// Stands for a MySQL connection whose program set nothing. The cases compare the driver's text
// whole, so the order connect, read, write and the separators count as much as the numbers.
const QString kMysqlDefaults =
    QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=60;MYSQL_OPT_WRITE_TIMEOUT=60");
// Spliced between connect_timeout and tcp_user_timeout in the expected texts, so it carries no
// semicolon at either end. To libpq these mean a first probe after 30 idle seconds, then up to 3
// probes 10 seconds apart: a silent peer is given up after about 60 seconds.
const QString kPgKeepalives =
    QStringLiteral("keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3");

// One row of the table below: options is what the program passes, received the exact text the
// driver must get. An empty sessionSearch skips the check of the set-up statements, as for MySQL,
// Oracle and SQLite.
struct OptionsCase {
    const char *label;
    EDbType type;
    QString options;
    QString received;      // by the driver at open
    QString sessionSearch; // openGauss and Kingbase: the set-up statement
};

// GoogleTest finds this overload through the parameter's namespace and prints the label; without
// it a failure would show the struct as raw bytes.
void PrintTo(const OptionsCase &c, std::ostream *os)
{
    *os << c.label;
}

class ReceivedOptions : public ScriptedTestWithParam<OptionsCase> {
};

TEST_P(ReceivedOptions, DriverGetsTheTranslatedKeysAndTheRestUnchanged)
{
    const OptionsCase &c = GetParam();
    CDbBaseApi api(standInPara(c.type));
    api.setConnectOptions(c.options);
    ASSERT_TRUE(api.open()) << api.getLastErrorString().toStdString();
    // The getter returns the program's own text, not the translation: spaces, letter case and a
    // trailing semicolon come back as they were given.
    EXPECT_EQ(api.connectOptions(), c.options);

    // Applied at every opening, not once.
    api.close();
    ASSERT_TRUE(api.open());
    // The script is not reset between the two openings, so both events are here, and the loop
    // holds each to the same text.
    const QList<scripted::Event> opens = eventsOfKind(QStringLiteral("open"));
    ASSERT_EQ(opens.size(), 2);
    for (const scripted::Event &open : opens)
        EXPECT_EQ(open.connectOptions, c.received);
    if (!c.sessionSearch.isEmpty()) {
        // After the statement that keeps values out of the server's warnings.
        ASSERT_GE(script().executed().size(), 2);
        // Positions 0 and 1 are the set-up of the first opening. The size check above asks for at
        // least two statements because the list also covers the second opening.
        EXPECT_EQ(script().executed().at(0), QStringLiteral("SET escape_string_warning = off"));
        EXPECT_EQ(script().executed().at(1), c.sessionSearch);
    }
}

// The write limit reaches the PostgreSQL dialects as tcp_user_timeout in milliseconds:
// write_timeout=2 gives 2000, the default 60 gives 60000, and 0 stays 0. Their read_timeout adds
// no key to the received text. A schema list of plain names is passed on as written, while a name
// with capitals, spaces or quotes is quoted with its inner quotes doubled. Each label becomes part
// of a test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Dialects, ReceivedOptions,
    ::testing::Values(
        OptionsCase{"MySqlNothingSet", DB_MYSQL, QString(), kMysqlDefaults, QString()},
        OptionsCase{"MySqlLimitsAndPassThrough", DB_MYSQL,
                    QStringLiteral(" connect_timeout = 3 ;read_timeout=0;UNIX_SOCKET=/run/db.sock;CLIENT_COMPRESS;"),
                    QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=3;MYSQL_OPT_READ_TIMEOUT=0;MYSQL_OPT_WRITE_TIMEOUT=60;"
                                   "UNIX_SOCKET=/run/db.sock;CLIENT_COMPRESS"),
                    QString()},
        // MySQL's keys in any case reach the driver in the case it compares; leading zeros
        // are the same number of seconds.
        OptionsCase{"MySqlKeysAnyCase", DB_MYSQL,
                    QStringLiteral("READ_TIMEOUT=00000005;Write_Timeout=1;unix_socket=/run/db.sock;client_found_rows=TRUE"),
                    QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=5;MYSQL_OPT_WRITE_TIMEOUT=1;"
                                   "UNIX_SOCKET=/run/db.sock;CLIENT_FOUND_ROWS"),
                    QString()},
        // The driver's own name for a limit replaces the translated one in place.
        OptionsCase{"MySqlDriverNameWins", DB_MYSQL,
                    QStringLiteral("write_timeout=5;MYSQL_OPT_WRITE_TIMEOUT=7"),
                    QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=60;MYSQL_OPT_WRITE_TIMEOUT=7"),
                    QString()},
        OptionsCase{"OpenGaussLimitsAndConninfoKeys", DB_OPENGAUSS,
                    QStringLiteral("read_timeout=5;write_timeout=2;sslmode=require;application_name=plant monitor"),
                    QStringLiteral("connect_timeout=10;") + kPgKeepalives
                        + QStringLiteral(";tcp_user_timeout=2000;sslmode=require;application_name='plant monitor'"),
                    QStringLiteral("SET search_path TO kelmoran;")},
        // A value that would start a conninfo key of its own stays one quoted value.
        OptionsCase{"OpenGaussValueCannotAddAKey", DB_OPENGAUSS,
                    QStringLiteral("application_name=x host=evil' \\"),
                    QStringLiteral("connect_timeout=10;") + kPgKeepalives
                        + QStringLiteral(";tcp_user_timeout=60000;application_name='x host=evil\\' \\\\'"),
                    QStringLiteral("SET search_path TO kelmoran;")},
        OptionsCase{"KingbaseNoLimitsSchemaList", DB_KINGBASE,
                    QStringLiteral("connect_timeout=0;write_timeout=0;schema=plant, public"),
                    QStringLiteral("connect_timeout=0;") + kPgKeepalives + QStringLiteral(";tcp_user_timeout=0"),
                    QStringLiteral("SET search_path TO plant, public;")},
        OptionsCase{"KingbaseSchemaQuoted", DB_KINGBASE, QStringLiteral("schema=Plant \"A\""),
                    QStringLiteral("connect_timeout=10;") + kPgKeepalives + QStringLiteral(";tcp_user_timeout=60000"),
                    QStringLiteral("SET search_path TO \"Plant \"\"A\"\"\";")},
        OptionsCase{"OraclePassThrough", DB_ORACLE, QStringLiteral("OCI_ATTR_PREFETCH_ROWS=200"),
                    QStringLiteral("OCI_ATTR_PREFETCH_ROWS=200"), QString()},
        // A local file has no connect or read limit: accepted, nothing to hand over.
        OptionsCase{"SqliteLimitsIgnored", DB_SQLITE, QStringLiteral("QSQLITE_BUSY_TIMEOUT=500;read_timeout=5"),
                    QStringLiteral("QSQLITE_BUSY_TIMEOUT=500"), QString()}),
    [](const ::testing::TestParamInfo<OptionsCase> &info) { return std::string(info.param.label); });

// One refused option text. The whole error text is compared, so a changed wording fails here too;
// secret is the part of options that must not leak into it, or empty where the case has none.
struct RefusalCase {
    const char *label;
    EDbType type;
    QString options;
    QString text;
    QString secret; // must not show in the text
};

// Prints the label alone, which keeps the option text and its secret out of GoogleTest's
// description of the parameter.
void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.label;
}

class RefusedOptions : public ScriptedTestWithParam<RefusalCase> {
};

// Runs each refusal twice on one object, first closed and then open, because open() must leave
// either state as it found it.
TEST_P(RefusedOptions, OpenRefusesNamingTheKeyNeverTheValueAndChangesNothing)
{
    const RefusalCase &c = GetParam();
    CDbBaseApi api(standInPara(c.type));
    api.setConnectOptions(c.options);
    EXPECT_FALSE(api.open());
    EXPECT_EQ(api.getLastErrorString(), c.text);
    // The number -1 with no statement marks a refusal by the library itself; a driver failure
    // would bring its own code.
    EXPECT_EQ(api.getLastErrorNumber(), -1);
    EXPECT_EQ(api.getLastErrorSqlString(), QString());
    // The guard is needed because every string contains the empty string, so a case without a
    // secret would fail the check.
    if (!c.secret.isEmpty()) {
        EXPECT_FALSE(api.getLastErrorString().contains(c.secret));
    }
    // No open event means the options were checked before the driver was called at all.
    EXPECT_TRUE(eventsOfKind(QStringLiteral("open")).isEmpty());
    // Comes after the error checks on purpose: isOpen() on a closed connection records its own
    // refusal and would replace the text compared above.
    EXPECT_FALSE(api.isOpen());

    // On an open connection the refusal leaves it open and sends nothing.
    api.setConnectOptions(QString());
    // With the options cleared the same object opens, so an earlier refusal does not stick to it.
    ASSERT_TRUE(api.open());
    // Drops the events of the successful opening, so that whatever is recorded from here on
    // belongs to the refused one.
    script().reset();
    api.setConnectOptions(c.options);
    EXPECT_FALSE(api.open());
    EXPECT_EQ(api.getLastErrorString(), c.text);
    EXPECT_TRUE(api.isOpen());
    // Looks at events of every kind, not just statements, so a second opening would show up here
    // as well.
    EXPECT_TRUE(script().events().isEmpty());
}

// A malformed entry is named by its position counted from 1, since it may have no usable key;
// other refusals repeat the key in the program's spelling, such as PassWord. The upper bound on
// limits fits a 32-bit count of milliseconds: 2147484 seconds would be 2147484000, above
// 2147483647. Leading zeros do not get round it, and SQLite, which ignores limits, still refuses a
// malformed one.
INSTANTIATE_TEST_SUITE_P(
    Dialects, RefusedOptions,
    ::testing::Values(
        RefusalCase{"EntryWithoutValue", DB_OPENGAUSS, QStringLiteral("sslmode=require;s3cret"),
                    QStringLiteral("连接选项格式不合法 [第2项]"), QStringLiteral("s3cret")},
        RefusalCase{"EmptyKey", DB_MYSQL, QStringLiteral("=s3cret"), QStringLiteral("连接选项格式不合法 [第1项]"),
                    QStringLiteral("s3cret")},
        RefusalCase{"KeyNotAName", DB_KINGBASE, QStringLiteral("read timeout=5"),
                    QStringLiteral("连接选项格式不合法 [第1项]"), QString()},
        RefusalCase{"LimitNotANumber", DB_MYSQL, QStringLiteral("read_timeout=s3cret"),
                    QStringLiteral("连接选项取值不合法 [键=read_timeout]"), QStringLiteral("s3cret")},
        RefusalCase{"LimitNegative", DB_OPENGAUSS, QStringLiteral("connect_timeout=-1"),
                    QStringLiteral("连接选项取值不合法 [键=connect_timeout]"), QString()},
        RefusalCase{"LimitTooLarge", DB_KINGBASE, QStringLiteral("write_timeout=2147484"),
                    QStringLiteral("连接选项取值不合法 [键=write_timeout]"), QString()},
        RefusalCase{"LimitFraction", DB_SQLITE, QStringLiteral("read_timeout=1.5"),
                    QStringLiteral("连接选项取值不合法 [键=read_timeout]"), QString()},
        RefusalCase{"EmptySchemaName", DB_KINGBASE, QStringLiteral("schema=plant,,public"),
                    QStringLiteral("连接选项取值不合法 [键=schema]"), QString()},
        RefusalCase{"PasswordLibpq", DB_OPENGAUSS, QStringLiteral("password=s3cret"),
                    QStringLiteral("连接选项不能含密码 [键=password]"), QStringLiteral("s3cret")},
        RefusalCase{"PasswordAnyCase", DB_MYSQL, QStringLiteral("PassWord=s3cret"),
                    QStringLiteral("连接选项不能含密码 [键=PassWord]"), QStringLiteral("s3cret")},
        // Qt's driver would drop these with a warning that prints the value.
        RefusalCase{"MySqlUnknownKey", DB_MYSQL, QStringLiteral("connect_timeout=3;SSL_CAFILE=s3cret"),
                    QStringLiteral("未知的连接选项 [键=SSL_CAFILE]"), QStringLiteral("s3cret")},
        RefusalCase{"MySqlFlagWithValue", DB_MYSQL, QStringLiteral("CLIENT_COMPRESS=s3cret"),
                    QStringLiteral("连接选项取值不合法 [键=CLIENT_COMPRESS]"), QStringLiteral("s3cret")},
        RefusalCase{"MySqlSchema", DB_MYSQL, QStringLiteral("Schema=plant"),
                    QStringLiteral("该数据库不支持此连接选项 [键=Schema]"), QString()},
        RefusalCase{"MySqlHostVerification", DB_MYSQL, QStringLiteral("SSL_CA=/ca.pem;ssl_verify_server_cert=1"),
                    QStringLiteral("QMYSQL驱动无法校验服务器证书中的主机名 [键=ssl_verify_server_cert]"), QString()},
        RefusalCase{"MySqlLimitLeadingZerosTooLarge", DB_MYSQL, QStringLiteral("read_timeout=0002147484"),
                    QStringLiteral("连接选项取值不合法 [键=read_timeout]"), QString()},
        RefusalCase{"PgSslModeMistyped", DB_OPENGAUSS, QStringLiteral("sslmode=verify_full"),
                    QStringLiteral("连接选项取值不合法 [键=sslmode]"), QString()},
        RefusalCase{"LimitOnOracle", DB_ORACLE, QStringLiteral("read_timeout=5"),
                    QStringLiteral("该数据库不支持此连接选项 [键=read_timeout]"), QString()}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.label); });

class KeptOptions : public ScriptedTest {
};

// Set before the parameters, across a type change, and in copies: the facade keeps them.
TEST_F(KeptOptions, SurviveParametersTypeChangesAndCopies)
{
    const QString options = QStringLiteral("connect_timeout=4");
    // Has no parameters yet, so the options must be held by the facade itself until a database
    // type is chosen.
    CDbBaseApi api;
    api.setConnectOptions(options);
    EXPECT_EQ(api.connectOptions(), options);

    api.setDbPara(standInPara(DB_KINGBASE));
    EXPECT_EQ(api.connectOptions(), options);
    // Changes the type a second time without opening in between; the opening below then shows the
    // options translated for MySQL, not for Kingbase.
    api.setDbPara(standInPara(DB_MYSQL));
    EXPECT_EQ(api.connectOptions(), options);
    ASSERT_TRUE(api.open());
    // The semicolon in the prefix ends the number, so 40 would not pass for 4. The default read
    // and write limits follow it and are not compared here.
    EXPECT_TRUE(eventsOfKind(QStringLiteral("open")).first().connectOptions.startsWith(
        QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=4;")));

    // Copied from an open connection, then moved on. After the move only the target is looked at.
    CDbBaseApi copy(api);
    EXPECT_EQ(copy.connectOptions(), options);
    CDbBaseApi moved(std::move(copy));
    EXPECT_EQ(moved.connectOptions(), options);

    // Repeats the check for both assignment operators, with objects that never had parameters. The
    // copy assignment has to come first because the move gives up the source.
    CDbBaseApi withoutBackend;
    withoutBackend.setConnectOptions(QStringLiteral("read_timeout=9"));
    CDbBaseApi assigned;
    assigned = withoutBackend;
    EXPECT_EQ(assigned.connectOptions(), QStringLiteral("read_timeout=9"));
    CDbBaseApi movedInto;
    movedInto = std::move(withoutBackend);
    EXPECT_EQ(movedInto.connectOptions(), QStringLiteral("read_timeout=9"));
    // Choosing a type after the move must not drop the options that arrived with it.
    movedInto.setDbPara(standInPara(DB_OPENGAUSS));
    EXPECT_EQ(movedInto.connectOptions(), QStringLiteral("read_timeout=9"));
}

// The two applications that manage their own MySQL time-outs get no defaults, but what they
// set themselves still reaches the driver.
TEST_F(KeptOptions, OwnTimeOutApplicationsGetOnlyTheirOwnOptions)
{
    // The application name is global to the process, so it is saved here and put back once both
    // openings are done; later tests would otherwise lose the MySQL defaults.
    const QString saved = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Zantor_Works"));
    CDbBaseApi api(standInPara(DB_MYSQL));
    ASSERT_TRUE(api.open());
    api.close();
    api.setConnectOptions(QStringLiteral("read_timeout=30;UNIX_SOCKET=/run/db.sock"));
    ASSERT_TRUE(api.open());
    QCoreApplication::setApplicationName(saved);

    const QList<scripted::Event> opens = eventsOfKind(QStringLiteral("open"));
    ASSERT_EQ(opens.size(), 2);
    // The first opening had no options, so the driver gets an empty text instead of the three
    // default limits.
    EXPECT_EQ(opens.at(0).connectOptions, QString());
    // The program's read limit is still translated to the driver's key, but no connect or write
    // limit is added beside it.
    EXPECT_EQ(opens.at(1).connectOptions, QStringLiteral("MYSQL_OPT_READ_TIMEOUT=30;UNIX_SOCKET=/run/db.sock"));
}

// A native error code as the driver reports it, and whether it means that the session is gone.
struct LostCase {
    const char *code;
    bool lost;
};

// Oracle reports a lost session only by its codes; the stand-in gives them.
TEST_F(KeptOptions, OracleLostConnectionCodesAskForReconnectUntilOpen)
{
    // The same loss is recognised as a bare number and with the ORA- prefix and leading zero.
    // Codes 942 (no such table) and 1 (duplicate key) fail the statement but leave the session
    // usable, and an empty code gives no ground for a reconnect.
    const LostCase cases[] = {{"3113", true},  {"3114", true},  {"3135", true}, {"12570", true},
                              {"12571", true}, {"ORA-03113", true}, {"28", true}, {"942", false},
                              {"1", false},    {"", false}};
    CDbBaseApi api(standInPara(DB_ORACLE));
    for (const LostCase &c : cases) {
        SCOPED_TRACE(c.code);
        api.close();
        ASSERT_TRUE(api.open());
        // One object serves all the cases, so this also proves that reopening cleared the advice
        // left by the case before.
        EXPECT_FALSE(api.needReconnect());
        script().failStatement(QStringLiteral("select 1 from dual"), Failure(QStringLiteral("failed"), QLatin1String(c.code)));
        EXPECT_FALSE(api.execute(QStringLiteral("select 1 from dual")));
        EXPECT_EQ(api.needReconnect(), c.lost);
        // Removes the scripted failure before the next round sets its own.
        script().reset();
    }
    api.close();
    ASSERT_TRUE(api.open());
    EXPECT_FALSE(api.needReconnect());
}

} // namespace
} // namespace scripted_tests

namespace scripted_tests {
namespace {

// A host list is a cluster: libpq is to pick its writable primary unless the program says
// otherwise. A single host keeps libpq's own default (any).
TEST_F(ScriptedTest, PgHostListAsksForAWritableNodeUnlessTheProgramSaysOtherwise)
{
    // The text for a single host with nothing set, where 60000 is the default write limit in
    // milliseconds. The constant from the earlier unnamed namespace is visible because both blocks
    // are the same namespace within one source file.
    const QString defaults = QStringLiteral("connect_timeout=10;") + kPgKeepalives
                             + QStringLiteral(";tcp_user_timeout=60000");
    // Empty options mean that the program says nothing. In the second row its own
    // target_session_attrs takes the place of read-write, so the key appears once.
    const struct {
        const char *host;
        const char *options;
        QString received;
    } cases[] = {
        {"10.0.0.1,10.0.0.2", "", defaults + QStringLiteral(";target_session_attrs=read-write")},
        {"10.0.0.1,10.0.0.2", "target_session_attrs=any", defaults + QStringLiteral(";target_session_attrs=any")},
        {"10.0.0.1", "", defaults},
    };
    for (const EDbType type : {DB_OPENGAUSS, DB_KINGBASE}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.host);
            // Each round must see only its own opening, or the count of one below would fail from
            // the second round on.
            script().reset();
            CDbPara para = standInPara(type);
            para.setHostName(QLatin1String(c.host));
            CDbBaseApi api(para);
            api.setConnectOptions(QLatin1String(c.options));
            ASSERT_TRUE(api.open()) << api.getLastErrorString().toStdString();
            const QList<scripted::Event> opens = eventsOfKind(QStringLiteral("open"));
            ASSERT_EQ(opens.size(), 1);
            EXPECT_EQ(opens.first().connectOptions, c.received);
            // The driver gets the host list whole, commas included: choosing a node is left to
            // libpq.
            EXPECT_EQ(opens.first().host, QLatin1String(c.host));
        }
    }
}

} // namespace
} // namespace scripted_tests
