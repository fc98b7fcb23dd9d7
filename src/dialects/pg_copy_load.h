#ifndef DBAPI_PG_COPY_LOAD_H
#define DBAPI_PG_COPY_LOAD_H

#include "backend/bulk_outcome.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTimeZone>
#include <QtCore/QVariant>

#include <functional>

class QSqlDatabase;

namespace vexa_dbms {
namespace dialect {

// Runs statement, a COPY ... FROM STDIN in text format, on the driver's own PGconn and streams
// the rows to it in chunks. Unavailable when the handle is no PGconn or libpq's copy functions
// are out of reach. The server's error of a failed copy (a duplicate key, a broken connection)
// comes back as QPSQL reports errors: SQLSTATE as the native code. sessionZone: the session's
// TimeZone, in which zoned date-times are written.
// progress is called each time libpq has taken a chunk: the server reads as fast as it stores.
BulkOutcome pgCopyIn(const QSqlDatabase &db, const QString &statement,
                     const QList<QList<QVariant>> &rows, int columnCount, const QTimeZone &sessionZone,
                     const std::function<void()> &progress);

} // namespace dialect
} // namespace vexa_dbms

#endif // DBAPI_PG_COPY_LOAD_H
