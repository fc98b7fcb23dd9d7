#ifndef DBAPI_DOCTOR_CHECKS_IMPL_H
#define DBAPI_DOCTOR_CHECKS_IMPL_H

#include "checks.h"

#include <db_base_api.h>

#include <QtCore/QVariantList>
#include <QtNetwork/QHostAddress>

#include <functional>

namespace vexa_dbms {
namespace doctor {

struct Outcome
{
    Status status;
    QString detail;
    QString hint;
};

inline Outcome passed(const QString &detail)
{
    return {Status::Ok, detail, QString()};
}
inline Outcome failed(const QString &detail, const QString &hint)
{
    return {Status::Fail, detail, hint};
}
inline Outcome warned(const QString &detail, const QString &hint)
{
    return {Status::Warn, detail, hint};
}

struct Driver
{
    QString name;
    QString pluginFile;
    QString debianPackage; // empty: Debian has none
};

Driver driverOf(EDbType type);
QString dialectName(EDbType type);
inline bool isPostgresFamily(EDbType type)
{
    return type == DB_OPENGAUSS || type == DB_KINGBASE;
}
// Where the writes of a program that reached a standby go instead.
inline QString toThePrimary()
{
    return QStringLiteral("Point --host at the primary, or list the nodes (--host primary,standby): with a host "
                          "list the library asks for a writable primary");
}

// The steps, in the order run() gives them. checks.cpp: the order and what a failure skips;
// environment_checks.cpp: before connecting; connection_checks.cpp: open() and the session;
// server_checks.cpp: what the dialect assumes of the server; write_checks.cpp: --write.
class Checks
{
public:
    Checks(const Options &options, const Password &password);

    QVector<Step> run();

private:
    // Runs the check unless there is a reason to skip it; true when it passed.
    bool step(const QString &name, const QString &skipReason, const std::function<Outcome()> &check);

    Outcome qtEnvironment() const;
    Outcome driverAvailable() const;
    Outcome passwordGiven() const;
    Outcome hostResolves();
    Outcome portAccepts();
    Outcome databaseFolder() const;

    Outcome openThroughLibrary();
    Outcome driverOptions() const;
    // The --option entries, and the key's passphrase from the environment.
    QStringList libraryOptions() const;
    // tls_checks.cpp: the session's protocol and cipher, and what was verified.
    Outcome tlsSession();
    // For a failure over TLS settings, empty text for any other.
    QString tlsHint() const;
    // For a MySQL login refused with 1045: whether it is taken over TLS, and why it needs it.
    QString encryptedOnlyLoginHint() const;
    Outcome sessionStatement(const QString &sql);
    Outcome setNames();
    Outcome strictModeOff();
    Outcome localInfile();
    Outcome nodeRoles();
    // One node's role, through a connection of its own; healthy is false for a node the
    // program should know about (down, not synced, a standby as the only node).
    QString nodeRole(const QString &node, bool &healthy);

    Outcome serverVersion();
    Outcome characterSet();
    Outcome stringMode();
    Outcome kelmoranSchema();
    QString firstSchema() const;
    Outcome hostNameFunction();
    Outcome hostNameFile();
    Outcome hostNameAnswer();

    Outcome createTable();
    Outcome roundTrip();
    Outcome dropTable();

    QString pluginPath() const;
    bool driverLoads() const;
    QString closedPortHint() const;
    QString givenKeys() const;
    // How to write a connection key that the library or the driver did not take.
    QString keyAdvice() const;
    // For a failure that is no limit: why the write failed, as a GRANT or the server's role.
    QString writeRefusedHint();
    // What to do about the library's last error; used for every failure the driver reports.
    QString openHint() const;
    // The database as the report names it, saying where the user name stood in for it.
    QString databaseNamed() const;
    // The library's error state in one line, the password masked.
    QString lastError() const;
    // The first row of a query run through the library; on false, error says why.
    bool fetch(const QString &sql, QVariantList &row, QString &error);

    const Options &m_options;
    const Password &m_password;
    const Driver m_driver;
    CDbBaseApi m_db;
    QVector<Step> m_steps;
    struct Node
    {
        QString name;
        QList<QHostAddress> addresses; // empty: it does not resolve
        bool accepts = false;          // its port accepts TCP connections
    };
    // The hosts of --host, a list of cluster nodes separated by commas or one host.
    QVector<Node> m_nodes;
    QList<QHostAddress> m_addresses; // of every node
    QString m_tableName;
    QStringList m_droppedOptions; // keys that the driver said it dropped in open()
    bool m_opened = false;
    // Set when a limit ran out after open(): the library closed the connection.
    QString m_connectionLost;
    // The search-path statement open() ran (it follows --option schema=...).
    QString m_searchPathSql = QStringLiteral("SET search_path TO kelmoran;");
};

} // namespace doctor
} // namespace vexa_dbms

#endif // DBAPI_DOCTOR_CHECKS_IMPL_H
