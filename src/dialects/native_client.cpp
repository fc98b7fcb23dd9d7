#include "dialects/native_client.h"

#include <QtCore/QByteArray>
#include <QtCore/QVariant>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlDriver>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

namespace vexa_dbms {
namespace dialect {

void *nativeHandle(const QSqlDatabase &db, const char *typeName)
{
    const QSqlDriver *driver = db.driver();
    if (!driver)
        return nullptr;
    const QVariant handle = driver->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), typeName) != 0)
        return nullptr;
    return *static_cast<void *const *>(handle.constData());
}

void *soleLoadedLibrary(std::initializer_list<const char *> sonames)
{
#ifdef Q_OS_UNIX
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
#else
    Q_UNUSED(sonames);
    return nullptr;
#endif
}

void *librarySymbol(void *library, const char *name)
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
