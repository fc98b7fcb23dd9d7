#include "dialects/error_kinds.h"

#include "dialects/code_kinds.h"

namespace vexa_dbms {
namespace dialect {

namespace {

// Oracle Database Error Messages: ORA-nnnnn; Qt's driver gives the number without the prefix.
const CodeKind kOciKinds[] = {
    {1, ERR_DUPLICATE_KEY},     // ORA-00001 unique constraint violated
    {1400, ERR_CONSTRAINT},     // cannot insert NULL
    {1407, ERR_CONSTRAINT},     // cannot update to NULL
    {2290, ERR_CONSTRAINT},     // check constraint violated
    {2291, ERR_CONSTRAINT},     // integrity constraint violated: parent key not found
    {2292, ERR_CONSTRAINT},     // integrity constraint violated: child record found
    {942, ERR_MISSING_OBJECT},  // table or view does not exist
    {904, ERR_MISSING_OBJECT},  // invalid identifier: no such column
    {4043, ERR_MISSING_OBJECT}, // object does not exist
    {2289, ERR_MISSING_OBJECT}, // sequence does not exist
    {1031, ERR_PERMISSION},     // insufficient privileges
    {1017, ERR_PERMISSION},     // invalid username/password; logon denied
    {1045, ERR_PERMISSION},     // user lacks CREATE SESSION privilege
    {28000, ERR_PERMISSION},    // the account is locked
    {900, ERR_SYNTAX},          // invalid SQL statement
    {933, ERR_SYNTAX},          // SQL command not properly ended
    {936, ERR_SYNTAX},          // missing expression
    {906, ERR_SYNTAX},          // missing left parenthesis
    {907, ERR_SYNTAX},          // missing right parenthesis
    {923, ERR_SYNTAX},          // FROM keyword not found where expected
    {60, ERR_RETRY},            // deadlock detected while waiting for resource
    {8177, ERR_RETRY},          // can't serialize access for this transaction
    {54, ERR_RETRY},            // resource busy and acquire with NOWAIT specified
    {30006, ERR_RETRY},         // resource busy; acquire with WAIT timeout expired
    {1013, ERR_TIMEOUT},        // user requested cancel of current operation: a break on a limit
    {3156, ERR_TIMEOUT},        // OCI call timed out: the client's call time-out
    {3113, ERR_CONNECTION},     // end-of-file on communication channel
    {3114, ERR_CONNECTION},     // not connected to ORACLE
    {3135, ERR_CONNECTION},     // connection lost contact
    {28, ERR_CONNECTION},       // your session has been killed
    {1012, ERR_CONNECTION},     // not logged on
    {1033, ERR_CONNECTION},     // initialization or shutdown in progress
    {1034, ERR_CONNECTION},     // ORACLE not available
    {1089, ERR_CONNECTION},     // immediate shutdown in progress
    {1092, ERR_CONNECTION},     // instance terminated, disconnection forced
    {2396, ERR_CONNECTION},     // exceeded maximum idle time
    {12152, ERR_CONNECTION},    // TNS: unable to send break message
    {12170, ERR_CONNECTION},    // TNS: connect timeout occurred
    {12505, ERR_CONNECTION},    // TNS: listener does not know of the SID
    {12514, ERR_CONNECTION},    // TNS: listener does not know of the service
    {12537, ERR_CONNECTION},    // TNS: connection closed
    {12541, ERR_CONNECTION},    // TNS: no listener
    {12543, ERR_CONNECTION},    // TNS: destination host unreachable
    {12547, ERR_CONNECTION},    // TNS: lost contact
    {12570, ERR_CONNECTION},    // TNS: packet reader failure
    {12571, ERR_CONNECTION},    // TNS: packet writer failure
};

} // namespace

EDbErrorKind ociErrorKind(const QSqlError &error)
{
    const std::optional<int> code = numericCode(error);
    if (!code)
        return ERR_OTHER;
    return kindOfCode(kOciKinds, *code);
}

} // namespace dialect
} // namespace vexa_dbms
