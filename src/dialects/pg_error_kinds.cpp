#include "dialects/error_kinds.h"

#include <QtSql/QSqlError>

namespace vexa_dbms {
namespace dialect {

namespace {

struct StateKind {
    const char *sqlState; // five characters, or two for a whole class
    EDbErrorKind kind;
};

// PostgreSQL's SQLSTATE codes (Appendix A of its manual); openGauss and Kingbase keep them.
// An exact code wins over its class.
const StateKind kPgKinds[] = {
    {"23505", ERR_DUPLICATE_KEY},  // unique_violation
    {"23", ERR_CONSTRAINT},        // integrity constraint violation: not null, foreign key, check
    {"42P01", ERR_MISSING_OBJECT}, // undefined_table
    {"42703", ERR_MISSING_OBJECT}, // undefined_column
    {"42883", ERR_MISSING_OBJECT}, // undefined_function
    {"42704", ERR_MISSING_OBJECT}, // undefined_object
    {"3F000", ERR_MISSING_OBJECT}, // invalid_schema_name
    {"3D000", ERR_MISSING_OBJECT}, // invalid_catalog_name: no such database
    {"42501", ERR_PERMISSION},     // insufficient_privilege
    {"28", ERR_PERMISSION},        // class 28: the login itself was refused
    {"42601", ERR_SYNTAX},         // syntax_error
    {"40001", ERR_RETRY},          // serialization_failure
    {"40P01", ERR_RETRY},          // deadlock_detected
    {"55P03", ERR_RETRY},          // lock_not_available: lock_timeout, NOWAIT
    {"57014", ERR_TIMEOUT},        // query_canceled: statement_timeout, a cancel request
    {"08", ERR_CONNECTION},        // connection exception
    {"57P01", ERR_CONNECTION},     // admin_shutdown: pg_terminate_backend, server stopping
    {"57P02", ERR_CONNECTION},     // crash_shutdown
    {"57P03", ERR_CONNECTION},     // cannot_connect_now: starting up, shutting down
    {"57P05", ERR_CONNECTION},     // idle_session_timeout: the server closed the session
    {"25P03", ERR_CONNECTION},     // idle_in_transaction_session_timeout: closed as well
};

} // namespace

EDbErrorKind pgErrorKind(const QSqlError &error)
{
    // libpq gives no SQLSTATE when the connection cannot be made or breaks; the base tells
    // those apart by the connection the driver closed.
    const QByteArray state = error.nativeErrorCode().toLatin1();
    if (state.size() != 5)
        return ERR_OTHER;
    for (const StateKind &entry : kPgKinds) {
        if (qstrlen(entry.sqlState) == 5 && state == entry.sqlState)
            return entry.kind;
    }
    for (const StateKind &entry : kPgKinds) {
        if (qstrlen(entry.sqlState) == 2 && state.startsWith(entry.sqlState))
            return entry.kind;
    }
    return ERR_OTHER;
}

} // namespace dialect
} // namespace vexa_dbms
