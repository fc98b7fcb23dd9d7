#include "dialects/error_kinds.h"

#include "dialects/code_kinds.h"

namespace vexa_dbms {
namespace dialect {

namespace {

// SQLite's result codes (sqlite.org/rescode.html): extended codes first, then primary ones.
const CodeKind kSqliteExtendedKinds[] = {
    {1555, ERR_DUPLICATE_KEY}, // SQLITE_CONSTRAINT_PRIMARYKEY
    {2067, ERR_DUPLICATE_KEY}, // SQLITE_CONSTRAINT_UNIQUE
    {2579, ERR_DUPLICATE_KEY}, // SQLITE_CONSTRAINT_ROWID
};

const CodeKind kSqlitePrimaryKinds[] = {
    {19, ERR_CONSTRAINT}, // SQLITE_CONSTRAINT: not null, check, foreign key, ...
    {5, ERR_RETRY},       // SQLITE_BUSY: another connection holds the lock
    {6, ERR_RETRY},       // SQLITE_LOCKED: a conflict within the same connection
    {3, ERR_PERMISSION},  // SQLITE_PERM
    {8, ERR_PERMISSION},  // SQLITE_READONLY: read-only file or PRAGMA query_only
    {23, ERR_PERMISSION}, // SQLITE_AUTH
};

constexpr int kSqliteError = 1;      // SQLITE_ERROR: no extended code tells its causes apart
constexpr int kSqliteConstraint = 19;

// SQLite's messages are not translated, so where its codes say nothing more they are safe to
// read.
EDbErrorKind kindOfPlainError(const QString &message)
{
    if (message.startsWith(QLatin1String("no such ")))
        return ERR_MISSING_OBJECT; // table, column, function, index, view, collation ...
    if (message.contains(QLatin1String("syntax error")) || message == QLatin1String("incomplete input")
        || message.startsWith(QLatin1String("unrecognized token")))
        return ERR_SYNTAX;
    return ERR_OTHER;
}

} // namespace

EDbErrorKind sqliteErrorKind(const QSqlError &error, int extendedCode)
{
    std::optional<int> code = numericCode(error);
    if (!code)
        return ERR_OTHER;
    if (*code > 0xff) { // the driver's own extended code outranks the connection's
        extendedCode = *code;
        *code &= 0xff;
    }
    if (*code == kSqliteError)
        return kindOfPlainError(error.databaseText());
    if (*code == kSqliteConstraint) {
        if (extendedCode >= 0 && (extendedCode & 0xff) == *code)
            return kindOfCode(kSqliteExtendedKinds, extendedCode, ERR_CONSTRAINT);
        // Without the extended code only the message tells a unique key from the others.
        const QString message = error.databaseText();
        if (message.startsWith(QLatin1String("UNIQUE constraint failed"))
            || message.startsWith(QLatin1String("PRIMARY KEY constraint failed")))
            return ERR_DUPLICATE_KEY;
        return ERR_CONSTRAINT;
    }
    return kindOfCode(kSqlitePrimaryKinds, *code);
}

} // namespace dialect
} // namespace vexa_dbms
