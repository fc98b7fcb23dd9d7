// What every opening of an openGauss or Kingbase connection sets up: the schema search path
// and the connect options.

#include "pg_dialect_fixture.h"

#include <QtCore/QCoreApplication>

using namespace vexa_dbms;
using pgtest::kKingbase;
using pgtest::kOpenGauss;

namespace {

const QString kSearchPath = QStringLiteral("SET search_path TO kelmoran;");

class SearchPath : public pgtest::PgDialectTest
{
protected:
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
    EXPECT_EQ(db.getLastSqlString(), kSearchPath);
    EXPECT_EQ(shownSearchPath(), QStringLiteral("kelmoran"));

    const QString table = uniqueTableName(QStringLiteral("path_probe"));
    ASSERT_NO_FATAL_FAILURE(createTable(table, QStringLiteral("id int")));
    EXPECT_EQ(texts(QStringLiteral("SELECT table_schema FROM information_schema.tables "
                                   "WHERE table_name = '%1'").arg(table)),
              QStringList{QStringLiteral("kelmoran")});
}

TEST_P(SearchPath, OpenOnAnOpenConnectionLeavesTheSessionAlone)
{
    ASSERT_NO_FATAL_FAILURE(openDb());
    const QString publicPath = QStringLiteral("SET search_path TO public");
    ASSERT_TRUE(db.execute(publicPath));

    EXPECT_TRUE(db.open());
    EXPECT_EQ(db.getLastSqlString(), publicPath);
    EXPECT_EQ(shownSearchPath(), QStringLiteral("public"));
}

INSTANTIATE_TEST_SUITE_P(Dialects, SearchPath, ::testing::Values(kOpenGauss, kKingbase),
                         pgtest::dialectName);

class ApplicationName
{
public:
    explicit ApplicationName(const QString &name) : m_saved(QCoreApplication::applicationName())
    {
        QCoreApplication::setApplicationName(name);
    }
    ~ApplicationName() { QCoreApplication::setApplicationName(m_saved); }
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
        return GetParam().type == DB_KINGBASE ? QStringLiteral("connect_timeout=10") : QString();
    }
    QString options() const { return db.getDatabase()->connectOptions(); }
};

TEST_P(ConnectOptions, SameOnEveryOpenAttemptWhateverTheApplication)
{
    const QString names[] = {QStringLiteral("dbapi_tests"), QStringLiteral("station_monitor"),
                             QStringLiteral("监控程序")};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        ApplicationName application(name);
        CDbBaseApi facade;

        CDbPara wrong = para();
        wrong.setPassword(wrong.getPassword() + QStringLiteral("-wrong"));
        facade.setDbPara(wrong);
        EXPECT_FALSE(facade.open());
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

    db.getDatabase()->setConnectOptions(QString());
    ASSERT_NO_FATAL_FAILURE(openDb());
    EXPECT_EQ(options(), expectedOptions());

    db.close();
    db.getDatabase()->setConnectOptions(QStringLiteral("connect_timeout=3"));
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    EXPECT_EQ(options(), expectedOptions());
}

INSTANTIATE_TEST_SUITE_P(Kingbase, KingbaseConnectOptions, ::testing::Values(kKingbase),
                         pgtest::dialectName);

} // namespace
