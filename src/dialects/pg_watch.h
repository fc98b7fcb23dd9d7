#ifndef DBAPI_PG_WATCH_H
#define DBAPI_PG_WATCH_H

#include "backend/statement_watchdog.h"

#include <memory>

class QSqlDatabase;

namespace vexa_dbms {
namespace dialect {

// The watchdog's hold on an open libpq connection: its socket, and the backend's cancel key.
// Null when the handle or libpq is out of reach; statements then run without a read limit.
std::unique_ptr<WatchTarget> pgWatchTarget(const QSqlDatabase &db);

} // namespace dialect
} // namespace vexa_dbms

#endif // DBAPI_PG_WATCH_H
