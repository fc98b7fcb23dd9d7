#ifndef DBAPI_CODE_KINDS_H
#define DBAPI_CODE_KINDS_H

// What the tables of numeric native codes share: the entry, the look-up and the reading of the
// driver's code.

#include "db_base_api.h"

#include <QtSql/QSqlError>

#include <cstddef>
#include <optional>

namespace vexa_dbms {
namespace dialect {

struct CodeKind {
    int code;
    EDbErrorKind kind;
};

template <std::size_t N>
EDbErrorKind kindOfCode(const CodeKind (&table)[N], int code, EDbErrorKind otherwise = ERR_OTHER)
{
    for (const CodeKind &entry : table) {
        if (entry.code == code)
            return entry.kind;
    }
    return otherwise;
}

// The driver's native code when it is a number.
inline std::optional<int> numericCode(const QSqlError &error)
{
    bool isNumber = false;
    const int code = error.nativeErrorCode().toInt(&isNumber);
    if (!isNumber)
        return std::nullopt;
    return code;
}

} // namespace dialect
} // namespace vexa_dbms

#endif // DBAPI_CODE_KINDS_H
