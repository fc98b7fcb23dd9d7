#ifndef DBAPI_DOCTOR_LIMIT_HINTS_H
#define DBAPI_DOCTOR_LIMIT_HINTS_H

#include "options.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtNetwork/QHostAddress>

namespace vexa_dbms {
namespace doctor {

// The limit that the library's error text says ran out ("连接超时 [connect_timeout=2秒,已等待2.0秒]"),
// or an empty key when the failure was no limit.
struct RanOutLimit
{
    QString key; // connect_timeout, read_timeout or write_timeout
    QString seconds;
    QString waited;
};
RanOutLimit ranOutLimit(const QString &errorText);

// What to do about a limit that ran out in open(): a listener that never answers, or a frozen
// server (told apart, for a server on this machine, by the state of the process that listens on
// the port at one of the host's addresses).
QString limitHint(const RanOutLimit &limit, const Options &options, const QList<QHostAddress> &addresses);

// What to do about a limit that ran out after open(), while the server ran the statement.
QString statementLimitHint(const RanOutLimit &limit, const QString &statement, const Options &options);

} // namespace doctor
} // namespace vexa_dbms

#endif // DBAPI_DOCTOR_LIMIT_HINTS_H
