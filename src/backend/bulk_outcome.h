#ifndef DBAPI_BULK_OUTCOME_H
#define DBAPI_BULK_OUTCOME_H

#include <QtSql/QSqlError>

namespace vexa_dbms {

// What a database's own bulk path did. Unavailable: nothing was sent, and bulkInsert falls back
// to the rows form of insert.
enum class BulkLoad { Done, Failed, Unavailable };

// A bulk path run outside the backend: its result, and for Failed the error as Qt's driver
// would report it.
struct BulkOutcome {
    BulkLoad result;
    QSqlError error;
};

} // namespace vexa_dbms

#endif // DBAPI_BULK_OUTCOME_H
