#ifndef DBAPI_ERROR_KINDS_H
#define DBAPI_ERROR_KINDS_H

// Each dialect's table of native error codes and the kinds they stand for. Codes a table does
// not hold are ERR_OTHER. doc/errors.md shows the same tables.

#include "db_base_api.h"

class QSqlError;

namespace vexa_dbms {
namespace dialect {

// MySQL and MariaDB error numbers, client (2xxx) and server.
EDbErrorKind mysqlErrorKind(const QSqlError &error);
// PostgreSQL's SQLSTATE, for openGauss and Kingbase alike: exact codes first, then classes.
EDbErrorKind pgErrorKind(const QSqlError &error);
// SQLite's result code. extendedCode is sqlite3_extended_errcode() of the connection where it
// could be read, else -1; it is used only when its primary part is the driver's code.
EDbErrorKind sqliteErrorKind(const QSqlError &error, int extendedCode);
// Oracle's ORA numbers.
EDbErrorKind ociErrorKind(const QSqlError &error);

} // namespace dialect
} // namespace vexa_dbms

#endif // DBAPI_ERROR_KINDS_H
