#ifndef DBAPI_PG_FAMILY_H
#define DBAPI_PG_FAMILY_H

#include "backend/connect_options.h"

#include <QtCore/QString>

class QSqlDatabase;

namespace vexa_dbms {
namespace dialect {

// What openGauss and Kingbase share on Qt's QPSQL driver over libpq.

// The libpq conninfo keys for the settings on top of the family's defaults (10 s to connect,
// 60 s to read, 60 s to write, TCP keepalives); sets limits to what is then in force.
QString pgDriverOptions(const ConnectSettings &settings, ConnectLimits &limits,
                        const QString &hostName);

// The connection is gone: Qt has closed it, or libpq reports it bad.
bool pgConnectionLost(const QSqlDatabase &db);

} // namespace dialect
} // namespace vexa_dbms

#endif // DBAPI_PG_FAMILY_H
