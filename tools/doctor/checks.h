#ifndef DBAPI_DOCTOR_CHECKS_H
#define DBAPI_DOCTOR_CHECKS_H

#include "options.h"

#include <QtCore/QString>
#include <QtCore/QVector>

namespace vexa_dbms {
namespace doctor {

// Warn: the connection works, but something the library relies on will not be there.
enum class Status { Ok, Fail, Skip, Warn };

struct Step
{
    QString name;
    Status status;
    QString detail; // what was found; for a skip, why the step could not run
    QString hint;   // how to fix it; only on a failure or a warning
};

// Runs every step for the connection the options describe. Needs a QCoreApplication.
QVector<Step> runChecks(const Options &options, const Password &password);

} // namespace doctor
} // namespace vexa_dbms

#endif // DBAPI_DOCTOR_CHECKS_H
