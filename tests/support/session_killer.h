#ifndef DBAPI_TESTS_SESSION_KILLER_H
#define DBAPI_TESTS_SESSION_KILLER_H

// Ends another session of the server from a thread of its own while the test's thread is blocked
// in a call of the library. Qt ties a connection to the thread that opened it, so the killer
// opens one of its own there. It waits until `readySql` counts the victim ready (for example
// asleep in a trigger), runs `killSql`, then waits until `goneSql` no longer counts the victim.

#include "server_env.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtCore/QThread>
#include <QtCore/QUuid>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include <thread>

class SessionKiller
{
public:
    SessionKiller(const QString &driver, const ServerSettings &settings, const QString &readySql,
                  const QString &killSql, const QString &goneSql)
        : m_thread([this, driver, settings, readySql, killSql, goneSql] {
              run(driver, settings, readySql, killSql, goneSql);
          })
    {
    }
    ~SessionKiller() { join(); }
    SessionKiller(const SessionKiller &) = delete;
    SessionKiller &operator=(const SessionKiller &) = delete;

    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Valid after join(): empty when the victim was killed and is gone.
    QString failure() const { return m_failure; }

private:
    static int count(QSqlDatabase &db, const QString &sql, QString &failure)
    {
        QSqlQuery query(db);
        if (!query.exec(sql) || !query.next()) {
            failure = sql + QStringLiteral(": ") + query.lastError().text();
            return -1;
        }
        return query.value(0).toInt();
    }

    // Polls until the count is (or is not) zero; false with a failure text after 20 s.
    static bool waitFor(QSqlDatabase &db, const QString &sql, bool wantZero, QString &failure)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            const int n = count(db, sql, failure);
            if (n < 0)
                return false;
            if ((n == 0) == wantZero)
                return true;
            if (timer.elapsed() > 20000) {
                failure = QStringLiteral("timed out waiting for: ") + sql;
                return false;
            }
            QThread::msleep(5);
        }
    }

    void run(const QString &driver, const ServerSettings &settings, const QString &readySql,
             const QString &killSql, const QString &goneSql)
    {
        const QString name = QStringLiteral("killer_") + QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
            db.setHostName(settings.host);
            db.setPort(settings.port);
            db.setDatabaseName(settings.database);
            db.setUserName(settings.user);
            db.setPassword(settings.password);
            if (!db.open()) {
                m_failure = QStringLiteral("killer's connection: ") + db.lastError().text();
            } else if (waitFor(db, readySql, false, m_failure)) {
                QSqlQuery kill(db);
                if (!kill.exec(killSql))
                    m_failure = killSql + QStringLiteral(": ") + kill.lastError().text();
                else
                    waitFor(db, goneSql, true, m_failure);
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    QString m_failure;
    std::thread m_thread;
};

#endif // DBAPI_TESTS_SESSION_KILLER_H
