/*
 * Turns an error kind into its enumerator's spelling followed by its numeric value, so a failed
 * GoogleTest comparison can be read without looking up the enum.
 */
#ifndef DBAPI_TESTS_ERROR_KIND_PRINTER_H
#define DBAPI_TESTS_ERROR_KIND_PRINTER_H

#include <db_base_api.h>

#include <ostream>

namespace vexa_dbms {

inline const char *errorKindName(EDbErrorKind kind)
{
    // Without a default label, compilers that check enum switches can warn when a new kind has no
    // case here.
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
    }
    // Reached by a value matching no case, such as a cast integer; PrintTo still appends its
    // number.
    return "(not a kind)";
}

// Failure messages name the kind; found by argument-dependent lookup.
inline void PrintTo(EDbErrorKind kind, std::ostream *os)
{
    *os << errorKindName(kind) << " (" << static_cast<int>(kind) << ')';
}

} // namespace vexa_dbms

#endif // DBAPI_TESTS_ERROR_KIND_PRINTER_H
