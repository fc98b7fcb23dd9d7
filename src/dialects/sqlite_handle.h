#ifndef DBAPI_SQLITE_HANDLE_H
#define DBAPI_SQLITE_HANDLE_H

struct sqlite3;
class QSqlDatabase;

namespace vexa_dbms {
namespace dialect {

// The driver's sqlite3 connection, or null unless the driver runs the very SQLite this library
// links: a handle of another copy of SQLite must not be given to this one's functions.
sqlite3 *linkedSqliteHandle(const QSqlDatabase &db);

} // namespace dialect
} // namespace vexa_dbms

#endif // DBAPI_SQLITE_HANDLE_H
