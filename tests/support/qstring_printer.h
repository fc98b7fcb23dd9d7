#ifndef DBAPI_TESTS_QSTRING_PRINTER_H
#define DBAPI_TESTS_QSTRING_PRINTER_H

#include <QtCore/QString>

#include <ostream>

// Failure messages show QString values as text rather than as bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

#endif // DBAPI_TESTS_QSTRING_PRINTER_H
