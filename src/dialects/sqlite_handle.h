#ifndef DBAPI_SQLITE_HANDLE_H
#define DBAPI_SQLITE_HANDLE_H

#include <QtSql/QSqlError>

struct sqlite3;
class QSqlDatabase;

namespace vexa_dbms {
namespace dialect {

// The driver's sqlite3 connection, or null unless the driver runs the very SQLite this library
// links: a handle of another copy of SQLite must not be given to this one's functions.
sqlite3 *linkedSqliteHandle(const QSqlDatabase &db);

// The connection's last failure as Qt's driver reports a failed step: SQLite's message, its
// basic code as the native code.
QSqlError sqliteError(sqlite3 *connection);

} // namespace dialect
} // namespace vexa_dbms

#endif // DBAPI_SQLITE_HANDLE_H
