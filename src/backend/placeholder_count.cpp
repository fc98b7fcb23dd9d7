/*
 * Counts the question marks in an SQL text that stand for bound values. One pass moves an index
 * forward and jumps over quoted text and comments, where a question mark is plain text. The syntax
 * argument decides whether backslashes escape in strings and whether # starts a comment.
 */
#include "backend/placeholder_count.h"

namespace vexa_dbms {

namespace {

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// From just after an opening quote to just after its closing one (or the end).
int skipQuoted(const QString &sql, int i, QChar quote, bool backslashEscapes)
{
    const int n = sql.size();
    while (i < n) {
        const QChar c = sql.at(i);
        if (backslashEscapes && c == QLatin1Char('\\')) {
            // Skips the escaped character too, so an escaped quote does not close the text. The
            // index may pass the end; the loop then stops and n is returned.
            i += 2;
            continue;
        }
        ++i;
        if (c == quote) {
            // A doubled quote stands for itself and the text goes on.
            if (i < n && sql.at(i) == quote) {
                ++i;
                continue;
            }
            return i;
        }
    }
    return n;
}

int skipToLineEnd(const QString &sql, int i)
{
    const int next = sql.indexOf(QLatin1Char('\n'), i);
    return next < 0 ? sql.size() : next + 1;
}

} // namespace

int countPlaceholders(const QString &sql, PlaceholderSyntax syntax)
{
    const int n = sql.size();
    int count = 0;
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c == QLatin1Char('?')) {
            ++count;
            ++i;
        } else if (c == QLatin1Char('\'')) {
            // E'...' takes backslash escapes whatever the syntax says, but only if the E stands
            // alone: in nameE'...' it is the end of a word.
            const bool escapeString = i > 0 && (sql.at(i - 1) == QLatin1Char('E') || sql.at(i - 1) == QLatin1Char('e'))
                                      && (i < 2 || !isWordCharacter(sql.at(i - 2)));
            i = skipQuoted(sql, i + 1, c, syntax.backslashEscapes || escapeString);
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`')) {
            i = skipQuoted(sql, i + 1, c, false);
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')
                   && (!syntax.hashComments || i + 2 >= n || sql.at(i + 2).isSpace()
                       || sql.at(i + 2).category() == QChar::Other_Control)) {
            // With hashComments on, two dashes need a space, a control character or the end after
            // them. So a--? still counts one placeholder there, but none without hashComments.
            i = skipToLineEnd(sql, i + 2);
        } else if (c == QLatin1Char('#') && syntax.hashComments) {
            i = skipToLineEnd(sql, i + 1);
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const int close = sql.indexOf(QLatin1String("*/"), i + 2);
            i = close < 0 ? n : close + 2;
        } else {
            ++i;
        }
    }
    return count;
}

} // namespace vexa_dbms
