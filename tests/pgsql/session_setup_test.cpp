// What every opening of an openGauss or Kingbase connection sets up: the schema search path
// and the connect options.

#include "pg_dialect_fixture.h"

#include <QtCore/QCoreApplication>

using namespace vexa_dbms;
using pgtest::kKingbase;
using pgtest::kOpenGauss;

namespace {

// Drives open() against the server under both dialects and compares what it leaves behind with
// fixed expected texts. The SearchPath cases look at it from two sides, the last statement the
// facade recorded and what SHOW reports, while the option cases read the string held by the Qt
// database handle. Cases that expect a fresh set-up call close() first, because open() on an open
// connection changes nothing. The Kingbase suite inherits the helpers of ConnectOptions and
// tampers with the handle between attempts.
const QString kSearchPath = QStringLiteral("SET search_path TO kelmoran;");

class SearchPath : public pgtest::PgDialectTest
{
protected:
    // Joining the rows makes an empty or multi-row answer differ from the one expected path
    // instead of being cut to its first row.
    QString shownSearchPath() { return texts(QStringLiteral("SHOW search_path")).join(QLatin1Char('|')); }
};

TEST_P(SearchPath, IsSetAfterEverySuccessfulOpen)
{
    // A refused attempt first: the later success must still set the path.
    CDbPara wrong = para();
    wrong.setPassword(wrong.getPassword() + QStringLiteral("-wrong"));
    db.setDbPara(wrong);
    ASSERT_FALSE(db.open());

    ASSERT_NO_FATAL_FAILURE(openDb());
    EXPECT_EQ(db.getLastSqlString(), kSearchPath);
    EXPECT_EQ(shownSearchPath(), QStringLiteral("kelmoran"));

    // A new session starts with the server's default path, so only the library can have set it.
    ASSERT_TRUE(db.execute(QStringLiteral("SELECT 1")));
    db.close();
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    // SELECT 1 had replaced the SET as the last statement, so finding the SET here means this
    // open() ran it again.
    EXPECT_EQ(db.getLastSqlString(), kSearchPath);
    EXPECT_EQ(shownSearchPath(), QStringLiteral("kelmoran"));

    const QString table = uniqueTableName(QStringLiteral("path_probe"));
    // The name carries no schema, so the server creates the table in the first schema of the path;
    // the query below finds out which one that was.
    ASSERT_NO_FATAL_FAILURE(createTable(table, QStringLiteral("id int")));
    EXPECT_EQ(texts(QStringLiteral("SELECT table_schema FROM information_schema.tables "
                                   "WHERE table_name = '%1'").arg(table)),
              QStringList{QStringLiteral("kelmoran")});
}

TEST_P(SearchPath, OpenOnAnOpenConnectionLeavesTheSessionAlone)
{
    ASSERT_NO_FATAL_FAILURE(openDb());
    // Without the closing semicolon this text also differs from what the library writes, so the
    // two cannot be confused below.
    const QString publicPath = QStringLiteral("SET search_path TO public");
    ASSERT_TRUE(db.execute(publicPath));

    EXPECT_TRUE(db.open());
    EXPECT_EQ(db.getLastSqlString(), publicPath);
    EXPECT_EQ(shownSearchPath(), QStringLiteral("public"));
}

// The program's schema replaces kelmoran, a name that needs quotes included, and a conninfo key
// passed through reaches the server.
TEST_P(SearchPath, FollowsTheSchemaOptionAndPassesConninfoKeysThrough)
{
    ASSERT_NO_FATAL_FAILURE(openDb());
    // The capital and the space force quoting: unquoted, the name would not parse as a single
    // identifier.
    const QString schema = QStringLiteral("Plant %1").arg(uniqueTableName(QStringLiteral("s")));
    const QString quoted = QLatin1Char('"') + schema + QLatin1Char('"');
    ASSERT_TRUE(db.execute(QStringLiteral("CREATE SCHEMA ") + quoted)) << db.getLastErrorString().toStdString();
    // The session still has the kelmoran path here, so the table has to be qualified to land in
    // the new schema.
    ASSERT_TRUE(db.execute(QStringLiteral("CREATE TABLE %1.probe (id int)").arg(quoted)));
    db.close();

    // A semicolon separates options and a comma separates schemas within one value. The name goes
    // in without quotes: for schema=Plant x, public the library has to write SET search_path TO
    // "Plant x", public; and leave the plain name bare.
    db.setConnectOptions(QStringLiteral("schema=%1, public;application_name=dbapi probe").arg(schema));
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    EXPECT_EQ(db.getLastSqlString(), QStringLiteral("SET search_path TO %1, public;").arg(quoted));
    EXPECT_EQ(shownSearchPath(), quoted + QStringLiteral(", public"));
    EXPECT_EQ(texts(QStringLiteral("SHOW application_name")), QStringList{QStringLiteral("dbapi probe")});
    // The bare name is resolved through the path, so this shows the quoted schema is really
    // searched and not just displayed.
    EXPECT_TRUE(db.execute(QStringLiteral("SELECT id FROM probe"))) << db.getLastErrorString().toStdString();

    // CASCADE is needed because the schema still holds probe.
    EXPECT_TRUE(db.execute(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(quoted)));
}

INSTANTIATE_TEST_SUITE_P(Dialects, SearchPath, ::testing::Values(kOpenGauss, kKingbase),
                         pgtest::dialectName);

// Changes the process-wide application name for one scope. The destructor puts the old name back
// even when a failed ASSERT returns early from the test.
class ApplicationName
{
public:
    // The initialiser reads the old name before the body overwrites it.
    explicit ApplicationName(const QString &name) : m_saved(QCoreApplication::applicationName())
    {
        QCoreApplication::setApplicationName(name);
    }
    ~ApplicationName() { QCoreApplication::setApplicationName(m_saved); }
    // A copy would restore the saved name a second time, at the end of its own scope.
    ApplicationName(const ApplicationName &) = delete;
    ApplicationName &operator=(const ApplicationName &) = delete;

private:
    QString m_saved;
};

class ConnectOptions : public pgtest::PgDialectTest
{
protected:
    QString expectedOptions() const
    {
        // Compared as one exact string, so order and separators count too. An idle dead peer is
        // noticed after about 30 + 3 × 10 = 60 seconds; tcp_user_timeout is in milliseconds, so
        // 60000 is the same minute.
        return QStringLiteral("connect_timeout=10;keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3;tcp_user_timeout=60000");
    }
    // Dereferences the handle, so call it only after an attempt to open has created one.
    QString options() const { return db.getDatabase()->connectOptions(); }
};

TEST_P(ConnectOptions, SameOnEveryOpenAttemptWhateverTheApplication)
{
    const QString names[] = {QStringLiteral("dbapi_tests"), QStringLiteral("station_monitor"),
                             QStringLiteral("监控程序")};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        ApplicationName application(name);
        // A new facade for each name, so options left on an earlier handle cannot satisfy the
        // checks.
        CDbBaseApi facade;

        CDbPara wrong = para();
        wrong.setPassword(wrong.getPassword() + QStringLiteral("-wrong"));
        facade.setDbPara(wrong);
        EXPECT_FALSE(facade.open());
        // A refused open must still leave a handle, and the next line dereferences it.
        ASSERT_NE(facade.getDatabase(), nullptr);
        EXPECT_EQ(facade.getDatabase()->connectOptions(), expectedOptions());

        facade.setDbPara(para());
        ASSERT_TRUE(facade.open()) << facade.getLastErrorString().toStdString();
        EXPECT_EQ(facade.getDatabase()->connectOptions(), expectedOptions());

        facade.close();
        ASSERT_TRUE(facade.open()) << facade.getLastErrorString().toStdString();
        EXPECT_EQ(facade.getDatabase()->connectOptions(), expectedOptions());
    }
}

INSTANTIATE_TEST_SUITE_P(Dialects, ConnectOptions, ::testing::Values(kOpenGauss, kKingbase),
                         pgtest::dialectName);

// A type of its own lets the case below run for Kingbase alone while sharing the helpers.
class KingbaseConnectOptions : public ConnectOptions
{
};

// The time-out is written before each attempt, not once: an option changed on the handle in
// between does not survive the next open.
TEST_P(KingbaseConnectOptions, RewrittenBeforeEachAttempt)
{
    CDbPara wrong = para();
    wrong.setPassword(wrong.getPassword() + QStringLiteral("-wrong"));
    db.setDbPara(wrong);
    EXPECT_FALSE(db.open());
    db.getDatabase()->setConnectOptions(QStringLiteral("connect_timeout=3"));
    EXPECT_FALSE(db.open());
    EXPECT_EQ(options(), expectedOptions());

    // With the options cleared, the full string seen after openDb() cannot be left over from the
    // refused attempts.
    db.getDatabase()->setConnectOptions(QString());
    ASSERT_NO_FATAL_FAILURE(openDb());
    EXPECT_EQ(options(), expectedOptions());

    db.close();
    // Changed between close() and open(), so the reopening of a once successful connection is
    // covered as well.
    db.getDatabase()->setConnectOptions(QStringLiteral("connect_timeout=3"));
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    EXPECT_EQ(options(), expectedOptions());
}

INSTANTIATE_TEST_SUITE_P(Kingbase, KingbaseConnectOptions, ::testing::Values(kKingbase),
                         pgtest::dialectName);

} // namespace
