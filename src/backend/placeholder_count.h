#ifndef DBAPI_PLACEHOLDER_COUNT_H
#define DBAPI_PLACEHOLDER_COUNT_H

#include <QtCore/QString>

namespace vexa_dbms {

// What a statement's text may hold around its placeholders, as the connection reads it.
struct PlaceholderSyntax {
    // A backslash inside '...' takes the next character with it (MySQL's default,
    // PostgreSQL with standard_conforming_strings off). E'...' always reads it so.
    bool backslashEscapes = false;
    // MySQL: "#" starts a comment to the end of the line, "--" is one only before a blank or a
    // control character, "..." is a string like '...', and /*! ... */ (/*M! ... */) is SQL.
    bool mysqlForms = false;
    // SQLite: [...] is a name.
    bool sqliteForms = false;
    // PostgreSQL: $$...$$ and $tag$...$tag$ are string literals.
    bool dollarQuotes = false;
};

// The number of '?' that a driver binds: those outside quoted literals ('...', E'...'),
// quoted identifiers ("...", `...`) and comments (-- and /* */). Doubled quotes stay inside.
int countPlaceholders(const QString &sql, const PlaceholderSyntax &syntax);

} // namespace vexa_dbms

#endif // DBAPI_PLACEHOLDER_COUNT_H
