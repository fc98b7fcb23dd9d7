#ifndef DBAPI_NATIVE_CLIENT_H
#define DBAPI_NATIVE_CLIENT_H

#include <initializer_list>

class QSqlDatabase;

namespace vexa_dbms {
namespace dialect {

// The driver's native connection handle (PGconn*, MYSQL*) when its type name matches, else null.
void *nativeHandle(const QSqlDatabase &db, const char *typeName);

// Nothing here links the client libraries: an SQLite-only application needs neither. A library
// is only ever found among those already loaded (RTLD_NOLOAD), and the handle kept, so that
// function pointers cached for the process stay valid. The one library of the list that the
// process has loaded; null with none or with two different ones, since it is then unknown
// which the plugin uses.
void *soleLoadedLibrary(std::initializer_list<const char *> sonames);

// A function of a library soleLoadedLibrary() found; null when either is missing.
void *librarySymbol(void *library, const char *name);

template <typename Function>
Function symbol(void *library, const char *name)
{
    return reinterpret_cast<Function>(librarySymbol(library, name));
}

} // namespace dialect
} // namespace vexa_dbms

#endif // DBAPI_NATIVE_CLIENT_H
