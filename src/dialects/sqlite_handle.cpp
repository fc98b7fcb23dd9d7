/*
 * Gives the bulk paths the driver's own SQLite connection once both sides are shown to run the
 * same SQLite source, and turns that connection's last error into a QSqlError.
 */
#include "dialects/sqlite_handle.h"

#include "dialects/native_client.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QVariant>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>

#include <sqlite3.h>

namespace vexa_dbms {
namespace dialect {

sqlite3 *linkedSqliteHandle(const QSqlDatabase &db)
{
    sqlite3 *const connection = static_cast<sqlite3 *>(nativeHandle(db, "sqlite3*"));
    if (!connection)
        return nullptr;
    // The query is answered by the driver's SQLite and sqlite3_sourceid() by the linked one, so
    // equal texts mean equal source.
    QSqlQuery probe(QStringLiteral("select sqlite_source_id()"), db);
    if (!probe.next() || probe.value(0).toString() != QLatin1String(sqlite3_sourceid()))
        return nullptr;
    // Returns at once when this SQLite is already initialized.
    sqlite3_initialize();
    return connection;
}

QSqlError sqliteError(sqlite3 *connection)
{
    // The primary code also where the driver turned extended codes on (Qt 6).
    const int code = sqlite3_extended_errcode(connection) & 0xff;
    return QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                     QString::fromUtf8(sqlite3_errmsg(connection)), QSqlError::ConnectionError,
                     QString::number(code));
}

} // namespace dialect
} // namespace vexa_dbms
