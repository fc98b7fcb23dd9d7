#ifndef DBAPI_SQL_TEMPLATE_H
#define DBAPI_SQL_TEMPLATE_H

#include <QtCore/QString>

#include <initializer_list>

namespace vexa_dbms {

// Fills "%1".."%9" of a statement template in one pass: text put in for one placeholder is
// never searched again, so a name or value holding "%1" reaches the statement unchanged.
// A '%' not followed by a digit naming a given argument is copied as it stands.
inline QString fillTemplate(const QString &tmpl, std::initializer_list<QString> args)
{
    const QString *const argv = args.begin();
    const int argc = static_cast<int>(args.size());

    int length = tmpl.size();
    for (const QString &arg : args)
        length += arg.size();

    QString out;
    out.reserve(length);
    const QChar *p = tmpl.constData();
    const QChar *const end = p + tmpl.size();
    const QChar *copyFrom = p;
    while (p < end) {
        if (*p == QLatin1Char('%') && p + 1 < end) {
            const int index = p[1].digitValue();
            if (index >= 1 && index <= argc) {
                out.append(copyFrom, static_cast<int>(p - copyFrom));
                out.append(argv[index - 1]);
                p += 2;
                copyFrom = p;
                continue;
            }
        }
        ++p;
    }
    out.append(copyFrom, static_cast<int>(end - copyFrom));
    return out;
}

} // namespace vexa_dbms

#endif // DBAPI_SQL_TEMPLATE_H
