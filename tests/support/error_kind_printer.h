#ifndef DBAPI_TESTS_ERROR_KIND_PRINTER_H
#define DBAPI_TESTS_ERROR_KIND_PRINTER_H

#include <db_base_api.h>

#include <ostream>

namespace vexa_dbms {

// Failure messages name the kind; found by argument-dependent lookup.
inline void PrintTo(EDbErrorKind kind, std::ostream *os)
{
    *os << errorKindName(kind) << " (" << static_cast<int>(kind) << ')';
}

} // namespace vexa_dbms

#endif // DBAPI_TESTS_ERROR_KIND_PRINTER_H
