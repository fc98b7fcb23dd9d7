#ifndef DBAPI_LIVE_STRING_MODE_H
#define DBAPI_LIVE_STRING_MODE_H

#include "backend/value_writer.h"

#include <QtCore/QByteArray>

#include <optional>

class QSqlDatabase;

namespace vexa_dbms {
namespace dialect {

// The string mode an open connection is in now, read without a round trip from the driver's
// native handle through the client library that Qt's plugin has already loaded. Empty when
// the handle is not the expected one (another driver under the same name) or the library and
// its function are out of reach; the dialect's fixed rule holds then.
std::optional<StringMode> mysqlStringMode(const QSqlDatabase &db); // MYSQL*: NO_BACKSLASH_ESCAPES
std::optional<StringMode> pgStringMode(const QSqlDatabase &db);    // PGconn*: standard_conforming_strings

// The session's character set as the client library knows it now, in the same way. For MySQL
// an empty name: a real connection whose client does not follow the program's SET NAMES, so
// only the server can tell.
std::optional<QByteArray> mysqlCharsetName(const QSqlDatabase &db); // character_set_client
// Whether the server's status of the last successful reply says a transaction is open
// (MariaDB's client; MySQL's keeps it out of reach).
std::optional<bool> mysqlInTransaction(const QSqlDatabase &db);
std::optional<QByteArray> pgClientEncoding(const QSqlDatabase &db); // client_encoding
std::optional<QByteArray> pgTimeZone(const QSqlDatabase &db);       // TimeZone

} // namespace dialect
} // namespace vexa_dbms

#endif // DBAPI_LIVE_STRING_MODE_H
