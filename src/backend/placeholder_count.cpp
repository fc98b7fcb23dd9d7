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

// The tag of a dollar quote opening at i ("$$", "$tag$"), or empty text.
QString dollarTag(const QString &sql, int i)
{
    if (i > 0 && isWordCharacter(sql.at(i - 1)))
        return QString(); // part of a name or of $1
    int end = i + 1;
    while (end < sql.size() && (sql.at(end).isLetter() || sql.at(end) == QLatin1Char('_')
                                || (end > i + 1 && sql.at(end).isDigit())))
        ++end;
    if (end >= sql.size() || sql.at(end) != QLatin1Char('$'))
        return QString();
    return sql.mid(i, end - i + 1);
}

} // namespace

int countPlaceholders(const QString &sql, const PlaceholderSyntax &syntax)
{
    const int n = sql.size();
    int count = 0;
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c == QLatin1Char('?')) {
            // Qt's SQLite driver renames every '?' to a name of its own before SQLite reads the
            // text, so ?1 is one placeholder each time, its digits part of the name.
            ++count;
            ++i;
        } else if (c == QLatin1Char('\'')) {
            const bool escapeString = i > 0 && (sql.at(i - 1) == QLatin1Char('E') || sql.at(i - 1) == QLatin1Char('e'))
                                      && (i < 2 || !isWordCharacter(sql.at(i - 2)));
            i = skipQuoted(sql, i + 1, c, syntax.backslashEscapes || escapeString);
        } else if (c == QLatin1Char('"')) {
            i = skipQuoted(sql, i + 1, c, syntax.mysqlForms && syntax.backslashEscapes);
        } else if (c == QLatin1Char('`')) {
            i = skipQuoted(sql, i + 1, c, false);
        } else if (c == QLatin1Char('[') && syntax.sqliteForms) {
            const int close = sql.indexOf(QLatin1Char(']'), i + 1);
            i = close < 0 ? n : close + 1;
        } else if (c == QLatin1Char('$') && syntax.dollarQuotes && !dollarTag(sql, i).isEmpty()) {
            const QString tag = dollarTag(sql, i);
            const int close = sql.indexOf(tag, i + tag.size());
            i = close < 0 ? n : close + tag.size();
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')
                   && (!syntax.mysqlForms || i + 2 >= n || sql.at(i + 2).isSpace()
                       || sql.at(i + 2).category() == QChar::Other_Control)) {
            i = skipToLineEnd(sql, i + 2);
        } else if (c == QLatin1Char('#') && syntax.mysqlForms) {
            i = skipToLineEnd(sql, i + 1);
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            // MySQL runs what stands in /*! ... */ and /*M! ... */; its closing */ is skipped as text.
            if (syntax.mysqlForms && i + 2 < n
                && (sql.at(i + 2) == QLatin1Char('!')
                    || (sql.at(i + 2) == QLatin1Char('M') && i + 3 < n && sql.at(i + 3) == QLatin1Char('!')))) {
                i += sql.at(i + 2) == QLatin1Char('!') ? 3 : 4;
                continue;
            }
            const int close = sql.indexOf(QLatin1String("*/"), i + 2);
            i = close < 0 ? n : close + 2;
        } else {
            ++i;
        }
    }
    return count;
}

} // namespace vexa_dbms
