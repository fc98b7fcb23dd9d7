#ifndef DBAPI_DOCTOR_REPORT_H
#define DBAPI_DOCTOR_REPORT_H

#include "checks.h"
#include "options.h"

#include <QtCore/QByteArray>
#include <QtCore/QVector>

namespace vexa_dbms {
namespace doctor {

// True when no step failed; skipped steps are allowed.
bool allPassed(const QVector<Step> &steps);

QByteArray textReport(const QVector<Step> &steps);
QByteArray jsonReport(const Options &options, const QVector<Step> &steps);
// The report of a refused command line: "ok" false, the refusal, a hint and no steps.
QByteArray jsonUsageError(const QString &message);

} // namespace doctor
} // namespace vexa_dbms

#endif // DBAPI_DOCTOR_REPORT_H
