#include "dialects/error_kinds.h"

#include "dialects/code_kinds.h"

namespace vexa_dbms {
namespace dialect {

namespace {

// MariaDB Connector/C and server error numbers. A Galera certification conflict is reported as
// 1213, the deadlock number, so it is a retry like any deadlock.
const CodeKind kMysqlKinds[] = {
    {1062, ERR_DUPLICATE_KEY},  // ER_DUP_ENTRY
    {1586, ERR_DUPLICATE_KEY},  // ER_DUP_ENTRY_WITH_KEY_NAME
    {1022, ERR_DUPLICATE_KEY},  // ER_DUP_KEY
    {1048, ERR_CONSTRAINT},     // ER_BAD_NULL_ERROR: column cannot be null
    {1364, ERR_CONSTRAINT},     // ER_NO_DEFAULT_FOR_FIELD
    {1451, ERR_CONSTRAINT},     // ER_ROW_IS_REFERENCED_2: foreign key, child rows exist
    {1452, ERR_CONSTRAINT},     // ER_NO_REFERENCED_ROW_2: foreign key, no parent row
    {1216, ERR_CONSTRAINT},     // ER_NO_REFERENCED_ROW (older servers)
    {1217, ERR_CONSTRAINT},     // ER_ROW_IS_REFERENCED (older servers)
    {3819, ERR_CONSTRAINT},     // ER_CHECK_CONSTRAINT_VIOLATED (MySQL)
    {4025, ERR_CONSTRAINT},     // ER_CONSTRAINT_FAILED: CHECK (MariaDB)
    {1146, ERR_MISSING_OBJECT}, // ER_NO_SUCH_TABLE
    {1054, ERR_MISSING_OBJECT}, // ER_BAD_FIELD_ERROR: unknown column
    {1049, ERR_MISSING_OBJECT}, // ER_BAD_DB_ERROR: unknown database
    {1051, ERR_MISSING_OBJECT}, // ER_BAD_TABLE_ERROR: unknown table (DROP)
    {1305, ERR_MISSING_OBJECT}, // ER_SP_DOES_NOT_EXIST: procedure or function
    {1044, ERR_PERMISSION},     // ER_DBACCESS_DENIED_ERROR
    {1045, ERR_PERMISSION},     // ER_ACCESS_DENIED_ERROR: login refused
    {1142, ERR_PERMISSION},     // ER_TABLEACCESS_DENIED_ERROR
    {1143, ERR_PERMISSION},     // ER_COLUMNACCESS_DENIED_ERROR
    {1227, ERR_PERMISSION},     // ER_SPECIFIC_ACCESS_DENIED_ERROR
    {1370, ERR_PERMISSION},     // ER_PROCACCESS_DENIED_ERROR
    {1064, ERR_SYNTAX},         // ER_PARSE_ERROR
    {1149, ERR_SYNTAX},         // ER_SYNTAX_ERROR
    {1213, ERR_RETRY},          // ER_LOCK_DEADLOCK, also Galera's certification conflict
    {1205, ERR_RETRY},          // ER_LOCK_WAIT_TIMEOUT
    {1969, ERR_TIMEOUT},        // ER_STATEMENT_TIMEOUT: max_statement_time (MariaDB)
    {3024, ERR_TIMEOUT},        // ER_QUERY_TIMEOUT: max_execution_time (MySQL)
    {2002, ERR_CONNECTION},     // CR_CONNECTION_ERROR: socket or port refused
    {2003, ERR_CONNECTION},     // CR_CONN_HOST_ERROR
    {2005, ERR_CONNECTION},     // CR_UNKNOWN_HOST
    {2006, ERR_CONNECTION},     // CR_SERVER_GONE_ERROR
    {2013, ERR_CONNECTION},     // CR_SERVER_LOST
    {2055, ERR_CONNECTION},     // CR_SERVER_LOST_EXTENDED
    {1053, ERR_CONNECTION},     // ER_SERVER_SHUTDOWN
    {1927, ERR_CONNECTION},     // ER_CONNECTION_KILLED (MariaDB)
    {1040, ERR_CONNECTION},     // ER_CON_COUNT_ERROR: too many connections
    {2026, ERR_SECURITY},       // CR_SSL_CONNECTION_ERROR: certificate, key or TLS refused
};

// ER_UNKNOWN_COM_ERROR, which a Galera node sends while it is not part of the primary
// component ("WSREP has not yet prepared node for application use"): this node cannot serve.
constexpr int kUnknownCommand = 1047;
// ER_ERROR_DURING_COMMIT. From a Galera node that lost the primary component while the cluster
// reconfigures, its text naming the "Primary Component": the transaction was not applied, and
// runs once the cluster has re-formed.
constexpr int kErrorDuringCommit = 1180;

} // namespace

EDbErrorKind mysqlErrorKind(const QSqlError &error)
{
    const std::optional<int> code = numericCode(error);
    if (!code)
        return ERR_OTHER;
    if (*code == kUnknownCommand && error.databaseText().contains(QLatin1String("WSREP")))
        return ERR_CONNECTION;
    if (*code == kErrorDuringCommit && error.databaseText().contains(QLatin1String("Primary Component"), Qt::CaseInsensitive))
        return ERR_RETRY;
    return kindOfCode(kMysqlKinds, *code);
}

} // namespace dialect
} // namespace vexa_dbms
