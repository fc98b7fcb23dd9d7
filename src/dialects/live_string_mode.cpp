#include "dialects/live_string_mode.h"

#include "dialects/native_client.h"

#include <QtSql/QSqlDatabase>

namespace vexa_dbms {
namespace dialect {

namespace {

struct MysqlClient {
    using EscapeQuote = unsigned long (*)(void *, char *, const char *, unsigned long, char);
    using Escape = unsigned long (*)(void *, char *, const char *, unsigned long);
    using CharsetName = const char *(*)(void *);
    using GetInfo = int (*)(void *, int, void *, ...);

    MysqlClient()
        : escapeQuote(clientFunction<EscapeQuote>(loadedMysqlClient(), "mysql_real_escape_string_quote")),
          escape(clientFunction<Escape>(loadedMysqlClient(), "mysql_real_escape_string")),
          charsetName(clientFunction<CharsetName>(loadedMysqlClient(), "mysql_character_set_name")),
          getInfo(clientFunction<GetInfo>(loadedMysqlClient(), "mariadb_get_infov")),
          // MariaDB's client follows the server's session-state reports of
          // character_set_client, so a SET NAMES of the program's own is seen; MySQL's keeps
          // the set it connected with.
          tracksCharset(clientSymbol(loadedMysqlClient(), "mariadb_get_infov") != nullptr)
    {
    }

    EscapeQuote escapeQuote; // MySQL's client: works in both modes
    Escape escape;           // MariaDB's; MySQL's refuses it (-1) under NO_BACKSLASH_ESCAPES
    CharsetName charsetName;
    GetInfo getInfo;
    bool tracksCharset;
};

const MysqlClient &mysqlClient()
{
    static const MysqlClient client;
    return client;
}

struct PqClient {
    using ParameterStatus = const char *(*)(const void *, const char *);

    PqClient() : parameterStatus(clientFunction<ParameterStatus>(loadedPqClient(), "PQparameterStatus")) {}

    ParameterStatus parameterStatus;
};

const PqClient &pqClient()
{
    static const PqClient client;
    return client;
}

// What the server last reported for the parameter; null when it or libpq is out of reach.
const char *pgParameter(const QSqlDatabase &db, const char *name)
{
    void *const connection = nativeHandle(db, "PGconn*");
    if (!connection)
        return nullptr;
    const PqClient &client = pqClient();
    if (!client.parameterStatus)
        return nullptr;
    return client.parameterStatus(connection, name);
}

} // namespace

std::optional<StringMode> mysqlStringMode(const QSqlDatabase &db)
{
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
    return std::nullopt;
}

std::optional<StringMode> pgStringMode(const QSqlDatabase &db)
{
    const char *const setting = pgParameter(db, "standard_conforming_strings");
    if (qstrcmp(setting, "on") == 0)
        return StringMode::BackslashIsText;
    if (qstrcmp(setting, "off") == 0)
        return StringMode::BackslashEscapes;
    return std::nullopt;
}

std::optional<QByteArray> mysqlCharsetName(const QSqlDatabase &db)
{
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
    return std::nullopt;
}

std::optional<bool> mysqlInTransaction(const QSqlDatabase &db)
{
    // MARIADB_CONNECTION_SERVER_STATUS and SERVER_STATUS_IN_TRANS, fixed in Connector/C's ABI.
    const int serverStatus = 30;
    const unsigned int inTransaction = 1;
    void *const connection = nativeHandle(db, "MYSQL*");
    const MysqlClient &client = mysqlClient();
    if (!connection || !client.getInfo)
        return std::nullopt;
    unsigned int status = 0;
    if (client.getInfo(connection, serverStatus, &status) != 0)
        return std::nullopt;
    return (status & inTransaction) != 0;
}

std::optional<QByteArray> pgClientEncoding(const QSqlDatabase &db)
{
    if (const char *const encoding = pgParameter(db, "client_encoding"))
        return QByteArray(encoding);
    return std::nullopt;
}

std::optional<QByteArray> pgTimeZone(const QSqlDatabase &db)
{
    if (const char *const zone = pgParameter(db, "TimeZone"))
        return QByteArray(zone);
    return std::nullopt;
}

} // namespace dialect
} // namespace vexa_dbms
