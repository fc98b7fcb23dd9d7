#ifndef DBAPI_MYSQL_WATCH_H
#define DBAPI_MYSQL_WATCH_H

#include "backend/statement_watchdog.h"

#include <memory>

class QSqlDatabase;

namespace vexa_dbms {
namespace dialect {

// What stops a statement of an open MySQL connection: "KILL QUERY" with the connection's
// thread id, sent on a short side connection to the same server as the same user. Null when
// the handle or the client library is out of reach.
std::unique_ptr<WatchTarget> mysqlWatchTarget(const QSqlDatabase &db);

} // namespace dialect
} // namespace vexa_dbms

#endif // DBAPI_MYSQL_WATCH_H
