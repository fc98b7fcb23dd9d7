/*
 * Checks what a connection needs before the library is asked to open one: Qt and its driver
 * plugin, the password, and then either the host and port or the folder of a database file.
 * hostResolves() fills m_nodes and m_addresses, and portAccepts() goes through those nodes and
 * marks the ones that answer, so it depends on the other having run. The addresses are used again
 * later, when openHint() explains a limit that ran out.
 */
#include "checks_impl.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtNetwork/QHostInfo>
#include <QtNetwork/QTcpSocket>
#include <QtSql/QSqlDatabase>

namespace vexa_dbms {
namespace doctor {

Outcome Checks::qtEnvironment() const
{
    const QStringList paths = QCoreApplication::libraryPaths();
    return passed(QStringLiteral("Qt %1; plugin paths: %2")
                      .arg(QString::fromLatin1(qVersion()),
                           paths.isEmpty() ? QStringLiteral("none") : paths.join(QStringLiteral(", "))));
}

QString Checks::pluginPath() const
{
    for (const QString &folder : QCoreApplication::libraryPaths()) {
        // The first match in Qt's search order wins. Only the file's existence is tested; whether
        // it loads is the business of driverLoads().
        const QFileInfo plugin(folder + QStringLiteral("/sqldrivers/") + m_driver.pluginFile);
        if (plugin.exists())
            return plugin.absoluteFilePath();
    }
    return QString();
}

bool Checks::driverLoads() const
{
    // Qt lists a plugin by its metadata; only loading it shows that its client library is there.
    const QString probeName = QStringLiteral("dbapi-doctor-driver-probe");
    bool loads = false;
    {
        // The probe has a connection name of its own, so the default connection is left alone. It
        // must be destroyed before removeDatabase(), which otherwise warns that the connection is
        // still in use; the inner block sees to that.
        const QSqlDatabase probe = QSqlDatabase::addDatabase(m_driver.name, probeName);
        loads = probe.isValid();
    }
    QSqlDatabase::removeDatabase(probeName);
    return loads;
}

Outcome Checks::driverAvailable() const
{
    const QString plugin = pluginPath();
    // The cheap lookup comes first, so a driver Qt does not know is never probed. A driver can
    // load without a plugin file being found, when it is registered in the program itself, and
    // that passes too.
    if (QSqlDatabase::isDriverAvailable(m_driver.name) && driverLoads())
        return passed(m_driver.name + QStringLiteral(" from ") +
                      (plugin.isEmpty() ? QStringLiteral("a registered driver") : plugin));

    const QStringList drivers = QSqlDatabase::drivers();
    const QString detail =
        QStringLiteral("%1 is not available; Qt has %2")
            .arg(m_driver.name,
                 drivers.isEmpty() ? QStringLiteral("no SQL drivers") : drivers.join(QStringLiteral(", ")));
    // A file that is present but does not load needs other advice than a missing one: installing
    // the package again would not help when a library it depends on is absent. Here arg() applies
    // only to the added text, so the detail is not searched for placeholders.
    if (!plugin.isEmpty())
        return failed(
            detail + QStringLiteral("; %1 is there but does not load").arg(plugin),
            QStringLiteral("run with QT_DEBUG_PLUGINS=1 to see why; mostly a client library it needs is "
                           "missing (ldd %1)")
                .arg(plugin));
    const QString orPath =
        QStringLiteral("or set QT_PLUGIN_PATH to a folder whose sqldrivers/ holds ") + m_driver.pluginFile;
    // The text names QOCI outright, so another driver without a Debian package would need a text
    // of its own here.
    if (m_driver.debianPackage.isEmpty())
        return failed(
            detail,
            QStringLiteral("QOCI is not in Debian: build Qt's OCI plugin against the Oracle client "
                           "(Instant Client with its SDK) and install it into Qt's plugins/sqldrivers, ") +
                orPath);
    return failed(
        detail,
        QStringLiteral("install the Debian package %1 (apt-get install %1), ").arg(m_driver.debianPackage) +
            orPath);
}

// An empty problem text means the password is usable. A problem with a known source means one was
// supplied but cannot be used; without a source none was found, so the hint says how to supply it.
Outcome Checks::passwordGiven() const
{
    if (m_password.problem.isEmpty())
        return passed(QStringLiteral("from ") + m_password.source);
    if (!m_password.source.isEmpty())
        return failed(m_password.problem,
                      QStringLiteral("give the login a password; CDbPara::isValid() refuses an empty one"));
    return failed(m_password.problem,
                  QStringLiteral("export DBAPI_PASSWORD, or run the doctor in a terminal to type it "
                                 "(never on the command line)"));
}

Outcome Checks::hostResolves()
{
    QStringList described; // every node, in the order of --host
    QStringList unresolved;
    QString hint;
    // A single host gives a list of one, so one host and a cluster take the same path. Blanks
    // around the commas are trimmed: "primary, standby" gives two clean names.
    for (const QString &name : m_options.host.split(QLatin1Char(','))) {
        Node node;
        node.name = name.trimmed();
        const QHostInfo info = QHostInfo::fromName(node.name);
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            unresolved << node.name;
            described << QStringLiteral("%1 does not resolve: %2").arg(node.name, info.errorString());
            // An address in brackets, as in a URL: the drivers take the bare address.
            const QString &host = node.name;
            // "[::1]" gives the hint to write ::1. More than two characters are required, so a
            // bare "[]" does not lead to an empty suggestion, and only the first bracketed node
            // supplies the hint.
            if (hint.isEmpty() && host.size() > 2 && host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
                hint = QStringLiteral("write the address without its brackets: --host %1").arg(host.mid(1, host.size() - 2));
        } else {
            node.addresses = info.addresses();
            m_addresses += node.addresses;
            QStringList addresses;
            for (const QHostAddress &address : node.addresses)
                addresses << address.toString();
            described << node.name + QStringLiteral(" is ") + addresses.join(QStringLiteral(", "));
        }
        // A node that does not resolve is stored too, with no addresses, so that the comparison
        // below counts every node.
        m_nodes.append(node);
    }
    if (hint.isEmpty())
        hint = QStringLiteral("check --host: %1 neither in DNS nor in /etc/hosts")
                   .arg(unresolved.size() == 1 ? QStringLiteral("the name is") : QStringLiteral("the names are"));
    const QString detail = described.join(QStringLiteral("; "));
    // Fails only when no node resolves. With two nodes and one unknown name the result is a
    // warning, because the other can still serve the connection.
    if (unresolved.size() == m_nodes.size())
        return failed(detail, hint);
    if (!unresolved.isEmpty())
        return warned(detail, hint + QStringLiteral("; open() passes over a node it cannot resolve"));
    return passed(detail);
}

QString Checks::closedPortHint() const
{
    return QStringLiteral(
               "nothing accepts connections at %1 port %2: the server is not running, listens on another "
               "port (--port) or address, or a firewall drops the connection")
        .arg(m_options.host)
        .arg(m_options.port);
}

Outcome Checks::portAccepts()
{
    QStringList accepting;
    QStringList closed;
    // Taken by reference, since the accepts flag has to stay in m_nodes.
    for (Node &node : m_nodes) {
        QString error;
        for (const QHostAddress &address : node.addresses) {
            QTcpSocket socket;
            socket.connectToHost(address, quint16(m_options.port));
            // Waits up to three seconds for each address, so a node with two addresses that drop
            // packets takes about six.
            if (socket.waitForConnected(3000)) {
                socket.abort();
                node.accepts = true;
                accepting << QStringLiteral("%1 port %2 accepts TCP connections").arg(address.toString()).arg(m_options.port);
                // One reachable address is enough for a node; the remaining ones are not tried.
                break;
            }
            // Overwritten on each attempt, so the report quotes the last address tried.
            error = socket.errorString();
        }
        // Nodes without addresses are left out here, as hostResolves() has already reported them.
        if (!node.accepts && !node.addresses.isEmpty())
            closed << QStringLiteral("port %1 on %2: %3").arg(m_options.port).arg(node.name, error);
    }
    // As with the names, only a complete lack of reachable nodes is a failure; some closed ones
    // lead to the warning below.
    if (accepting.isEmpty())
        return failed(closed.join(QStringLiteral("; ")), closedPortHint());
    QString detail = (accepting + closed).join(QStringLiteral("; "));
    if (m_options.type == DB_MYSQL && m_options.host == QLatin1String("localhost"))
        detail += QStringLiteral(" (but the MySQL client takes localhost for its socket file)");
    if (!closed.isEmpty())
        return warned(detail, QStringLiteral("a node of the list takes no connections: open() passes over it; "
                                             "start it, or take it out of --host"));
    return passed(detail);
}

Outcome Checks::databaseFolder() const
{
    const QFileInfo file(m_options.database);
    // A relative name counts from the working directory: data/app.db run in /srv checks /srv/data.
    // The folder comes before the file, because a database that does not exist yet is normal.
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return failed(
            folder.filePath() + QStringLiteral(" does not exist"),
            QStringLiteral(
                "create the folder or correct --database: SQLite creates the file, not its folder"));
    if (!folder.isWritable())
        return failed(folder.filePath() + QStringLiteral(" is not writable for this user"),
                      QStringLiteral("make the folder writable for the application's user: SQLite writes "
                                     "its journal beside the file"));
    // Must precede the next test, since a missing file is not writable either and would be
    // reported as a failure.
    if (!file.exists())
        return passed(folder.filePath() +
                      QStringLiteral(" is writable; the file does not exist yet, open() creates it"));
    if (file.isDir() || !file.isWritable())
        return failed(
            file.absoluteFilePath() + QStringLiteral(" is a folder or not writable"),
            QStringLiteral(
                "--database names the database file, which must be writable for the application's user"));
    return passed(
        QStringLiteral("%1 is writable; the file holds %2 bytes").arg(folder.filePath()).arg(file.size()));
}

} // namespace doctor
} // namespace vexa_dbms
