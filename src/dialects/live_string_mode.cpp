#include "dialects/live_string_mode.h"

#include <QtCore/QByteArray>
#include <QtCore/QVariant>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlDriver>

#include <initializer_list>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

// Nothing here links the client libraries: an SQLite-only application needs neither. A library
// is only ever found among those already loaded (RTLD_NOLOAD), and the handle kept, so that the
// function pointers cached for the process stay valid.

namespace vexa_dbms {
namespace dialect {

namespace {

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

template <typename Function>
Function symbol(void *library, const char *name)
{
    return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

// The sonames Qt's QMYSQL plugin is built against: MariaDB Connector/C, MySQL's client.
struct MysqlClient {
    using EscapeQuote = unsigned long (*)(void *, char *, const char *, unsigned long, char);
    using Escape = unsigned long (*)(void *, char *, const char *, unsigned long);
    using CharsetName = const char *(*)(void *);

    MysqlClient()
    {
        void *library = soleLoadedLibrary({"libmariadb.so.3", "libmariadb.so.2",
                                           "libmysqlclient.so.24", "libmysqlclient.so.23",
                                           "libmysqlclient.so.22", "libmysqlclient.so.21",
                                           "libmysqlclient.so.20", "libmysqlclient.so.18"});
        escapeQuote = symbol<EscapeQuote>(library, "mysql_real_escape_string_quote");
        escape = symbol<Escape>(library, "mysql_real_escape_string");
        charsetName = symbol<CharsetName>(library, "mysql_character_set_name");
        // MariaDB's client follows the server's session-state reports of character_set_client,
        // so a SET NAMES of the program's own is seen; MySQL's keeps the set it connected with.
        tracksCharset = library && dlsym(library, "mariadb_get_infov");
    }

    EscapeQuote escapeQuote = nullptr; // MySQL's client: works in both modes
    Escape escape = nullptr;           // MariaDB's; MySQL's refuses it (-1) under NO_BACKSLASH_ESCAPES
    CharsetName charsetName = nullptr;
    bool tracksCharset = false;
};

const MysqlClient &mysqlClient()
{
    static const MysqlClient client;
    return client;
}

struct PqClient {
    using ParameterStatus = const char *(*)(const void *, const char *);

    PqClient() : parameterStatus(symbol<ParameterStatus>(soleLoadedLibrary({"libpq.so.5"}), "PQparameterStatus")) {}

    ParameterStatus parameterStatus;
};

const PqClient &pqClient()
{
    static const PqClient client;
    return client;
}

#endif

} // namespace

std::optional<StringMode> mysqlStringMode(const QSqlDatabase &db)
{
#ifdef Q_OS_UNIX
    void *const connection = nativeHandle(db, "MYSQL*");
    if (!connection)
        return std::nullopt;
    const MysqlClient &client = mysqlClient();
    // The client escapes by the server status of the last reply: one backslash comes back
    // doubled exactly when backslashes are escapes.
    char escaped[4];
    unsigned long length;
    if (client.escapeQuote)
        length = client.escapeQuote(connection, escaped, "\\", 1, '\'');
    else if (client.escape)
        length = client.escape(connection, escaped, "\\", 1);
    else
        return std::nullopt;
    if (length == 2)
        return StringMode::BackslashEscapes;
    if (length == 1 || (length == static_cast<unsigned long>(-1) && !client.escapeQuote))
        return StringMode::BackslashIsText;
#else
    Q_UNUSED(db);
#endif
    return std::nullopt;
}

std::optional<StringMode> pgStringMode(const QSqlDatabase &db)
{
#ifdef Q_OS_UNIX
    void *const connection = nativeHandle(db, "PGconn*");
    if (!connection)
        return std::nullopt;
    const PqClient &client = pqClient();
    if (!client.parameterStatus)
        return std::nullopt;
    const char *const setting = client.parameterStatus(connection, "standard_conforming_strings");
    if (qstrcmp(setting, "on") == 0)
        return StringMode::BackslashIsText;
    if (qstrcmp(setting, "off") == 0)
        return StringMode::BackslashEscapes;
#else
    Q_UNUSED(db);
#endif
    return std::nullopt;
}

std::optional<QByteArray> mysqlCharsetName(const QSqlDatabase &db)
{
#ifdef Q_OS_UNIX
    void *const connection = nativeHandle(db, "MYSQL*");
    if (!connection)
        return std::nullopt;
    const MysqlClient &client = mysqlClient();
    if (!client.charsetName)
        return std::nullopt;
    if (!client.tracksCharset)
        return QByteArray();
    if (const char *const name = client.charsetName(connection))
        return QByteArray(name);
#else
    Q_UNUSED(db);
#endif
    return std::nullopt;
}

std::optional<QByteArray> pgClientEncoding(const QSqlDatabase &db)
{
#ifdef Q_OS_UNIX
    void *const connection = nativeHandle(db, "PGconn*");
    if (!connection)
        return std::nullopt;
    const PqClient &client = pqClient();
    if (!client.parameterStatus)
        return std::nullopt;
    if (const char *const encoding = client.parameterStatus(connection, "client_encoding"))
        return QByteArray(encoding);
#else
    Q_UNUSED(db);
#endif
    return std::nullopt;
}

} // namespace dialect
} // namespace vexa_dbms
