/*
 * Maps each error kind to the spelling of its enumerator, as static text that callers may keep and
 * need not free.
 */
#include "db_base_api.h"

namespace vexa_dbms {

const char *errorKindName(EDbErrorKind kind)
{
    switch (kind) {
    case ERR_NONE: return "ERR_NONE";
    case ERR_REFUSED: return "ERR_REFUSED";
    case ERR_CONNECTION: return "ERR_CONNECTION";
    case ERR_TIMEOUT: return "ERR_TIMEOUT";
    case ERR_RETRY: return "ERR_RETRY";
    case ERR_DUPLICATE_KEY: return "ERR_DUPLICATE_KEY";
    case ERR_CONSTRAINT: return "ERR_CONSTRAINT";
    case ERR_MISSING_OBJECT: return "ERR_MISSING_OBJECT";
    case ERR_PERMISSION: return "ERR_PERMISSION";
    case ERR_SYNTAX: return "ERR_SYNTAX";
    case ERR_OTHER: return "ERR_OTHER";
    case ERR_OUTCOME_UNKNOWN: return "ERR_OUTCOME_UNKNOWN";
    case ERR_SECURITY: return "ERR_SECURITY";
    case ERR_CANCELLED: return "ERR_CANCELLED";
    }
    // Without a default label a compiler can warn about an unnamed kind; a value outside the enum
    // ends here.
    return "ERR_UNKNOWN_KIND";
}

} // namespace vexa_dbms
