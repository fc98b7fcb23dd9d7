#ifndef DBAPI_PLACEHOLDER_COUNT_H
#define DBAPI_PLACEHOLDER_COUNT_H

#include <QtCore/QString>

namespace vexa_dbms {

// What a statement's text may hold around its placeholders, as the connection reads it.
struct PlaceholderSyntax {
    // A backslash inside '...' takes the next character with it (MySQL's default,
    // PostgreSQL with standard_conforming_strings off). E'...' always reads it so.
    bool backslashEscapes;
    // "#" starts a comment to the end of the line, and "--" is one only before a blank or
    // a control character (MySQL).
    bool hashComments;
};

// The number of '?' that a driver binds: those outside quoted literals ('...', E'...'),
// quoted identifiers ("...", `...`) and comments (-- and /* */). Doubled quotes stay inside.
int countPlaceholders(const QString &sql, PlaceholderSyntax syntax);

} // namespace vexa_dbms

#endif // DBAPI_PLACEHOLDER_COUNT_H
