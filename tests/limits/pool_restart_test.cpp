// A pool never hands out a connection whose server restarted while it was idle: the check
// before the lease finds it and opens a new one. On the program's own PostgreSQL, which it may
// restart.

#include "own_servers.h"

#include <db_pool.h>

#include <gtest/gtest.h>

#include <QtCore/QThread>
#include <QtSql/QSqlQuery>

using namespace vexa_dbms;
using limits::ownServers;

namespace {

QString backendPid(CDbBaseApi &db)
{
    QSqlQuery query;
    if (!db.execute(QStringLiteral("SELECT pg_backend_pid()"), query) || !query.next())
        return QString();
    return query.value(0).toString();
}

TEST(PoolRestart, NoLeaseIsDeadAfterTheServerRestarted)
{
    if (!ownServers().started)
        GTEST_SKIP() << ownServers().failure.toStdString();
    for (EDbType type : {DB_OPENGAUSS, DB_KINGBASE}) {
        SCOPED_TRACE(type == DB_OPENGAUSS ? "openGauss" : "Kingbase");
        CDbPoolOptions options;
        options.m_maxConnections = 2;
        options.m_validateAfterIdleMs = 100;
        CDbPool pool(serverDbPara(ownServers().pg, type), options);
        QString before;
        {
            CDbPoolLease lease = pool.acquire(5000);
            ASSERT_TRUE(lease.isValid()) << lease.errorString().toStdString();
            before = backendPid(lease.db());
            ASSERT_FALSE(before.isEmpty());
        }
        ASSERT_TRUE(limits::restartPostgres());
        QThread::msleep(150);
        CDbPoolLease lease = pool.acquire(5000);
        ASSERT_TRUE(lease.isValid()) << lease.errorString().toStdString();
        const QString after = backendPid(lease.db());
        EXPECT_FALSE(after.isEmpty()) << lease.db().getLastErrorString().toStdString();
        EXPECT_NE(after, before);
        EXPECT_EQ(pool.stats().m_closedDead, 1);
    }
}

} // namespace
