#ifndef DBAPI_NATIVE_CLIENT_H
#define DBAPI_NATIVE_CLIENT_H

class QSqlDatabase;

namespace vexa_dbms {
namespace dialect {

// The driver's native connection when QSqlDriver::handle() holds one of typeName ("MYSQL*",
// "PGconn*", "sqlite3*"), otherwise null: another driver registered under the same name.
void *nativeHandle(const QSqlDatabase &db, const char *typeName);

// The client library that Qt's plugin has loaded, found among the loaded ones only
// (RTLD_NOLOAD) and kept for the process, or null: nothing here links a client library.
void *loadedMysqlClient(); // MariaDB Connector/C or MySQL's client
void *loadedPqClient();    // libpq

// A function of such a library, or null.
void *clientSymbol(void *library, const char *name);

template <typename Function>
Function clientFunction(void *library, const char *name)
{
    return reinterpret_cast<Function>(clientSymbol(library, name));
}

} // namespace dialect
} // namespace vexa_dbms

#endif // DBAPI_NATIVE_CLIENT_H
