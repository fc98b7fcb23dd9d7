#include "dialects/native_client.h"

#include "qt_compat.h"

#include <QtCore/QByteArray>
#include <QtCore/QVariant>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlDriver>

#include <initializer_list>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

// An SQLite-only application needs no client library, so none is linked. A library is only
// ever found among those already loaded, and the handle kept, so that function pointers cached
// for the process stay valid.

namespace vexa_dbms {
namespace dialect {

namespace {

#ifdef Q_OS_UNIX
// The one library of the list that the process has loaded. With two different ones loaded it is
// unknown which the plugin uses, and a MYSQL* of one given to the other would be read wrongly.
void *soleLoadedLibrary(std::initializer_list<const char *> sonames)
{
    void *found = nullptr;
    for (const char *soname : sonames) {
        void *library = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
        if (!library)
            continue;
        if (!found || library == found) {
            if (found)
                dlclose(library);
            found = library;
            continue;
        }
        dlclose(library);
        dlclose(found);
        return nullptr;
    }
    return found;
}
#endif

} // namespace

void *nativeHandle(const QSqlDatabase &db, const char *typeName)
{
    const QSqlDriver *driver = db.driver();
    if (!driver)
        return nullptr;
    const QVariant handle = driver->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), qt_compat::handleTypeName(typeName)) != 0)
        return nullptr;
    return *static_cast<void *const *>(handle.constData());
}

// Asked only once a connection of the kind is open, so the plugin has loaded its library.
void *loadedMysqlClient()
{
#ifdef Q_OS_UNIX
    // The sonames Qt's QMYSQL plugin is built against: MariaDB Connector/C, MySQL's client.
    static void *const library = soleLoadedLibrary({"libmariadb.so.3", "libmariadb.so.2",
                                                    "libmysqlclient.so.24", "libmysqlclient.so.23",
                                                    "libmysqlclient.so.22", "libmysqlclient.so.21",
                                                    "libmysqlclient.so.20", "libmysqlclient.so.18"});
    return library;
#else
    return nullptr;
#endif
}

void *loadedPqClient()
{
#ifdef Q_OS_UNIX
    static void *const library = soleLoadedLibrary({"libpq.so.5"});
    return library;
#else
    return nullptr;
#endif
}

void *clientSymbol(void *library, const char *name)
{
#ifdef Q_OS_UNIX
    return library ? dlsym(library, name) : nullptr;
#else
    Q_UNUSED(library);
    Q_UNUSED(name);
    return nullptr;
#endif
}

} // namespace dialect
} // namespace vexa_dbms
