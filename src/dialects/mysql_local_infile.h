#ifndef DBAPI_MYSQL_LOCAL_INFILE_H
#define DBAPI_MYSQL_LOCAL_INFILE_H

#include "backend/bulk_outcome.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>

class QSqlDatabase;

namespace vexa_dbms {
namespace dialect {

// Runs statement, a LOAD DATA LOCAL INFILE in the line format of bulk_encoding.h, on the driver's
// own MYSQL connection, with a local-infile handler that streams the rows from memory. The
// handler is installed for this call only and serves this call's rows once, whatever file the
// server names; the client's default handler is put back before returning.
// Unavailable when the client library or its handler functions are out of reach, or when the
// server or client refuses local infile before any data was asked for. Failed also where
// insert() of the same rows would fail: the server took fewer rows than were sent (LOCAL turns
// a duplicate key into a warning and skips the row), or warned of a changed value in a strict
// sql_mode; the first such warning is the error then. A failed load leaves none of its rows
// where the server can say whether a transaction is open (@@in_transaction): outside one it
// runs in its own, inside one under a savepoint; tables that cannot roll back keep what arrived.
// progress is called each time the client has sent a chunk.
BulkOutcome mysqlLoadDataLocal(const QSqlDatabase &db, const QString &statement,
                               const QList<QList<QVariant>> &rows, int columnCount,
                               const std::function<void()> &progress);

} // namespace dialect
} // namespace vexa_dbms

#endif // DBAPI_MYSQL_LOCAL_INFILE_H
