// dbapi-doctor: checks one db_base_api connection step by step and says for each step whether
// it is in order, and if not, how to fix it. Exit status 0 when every step passed, 1 when one
// failed, 2 for wrong usage.

#include "checks.h"
#include "options.h"
#include "report.h"

#include <QtCore/QCoreApplication>

#include <cstdio>

using namespace vexa_dbms::doctor;

int main(int argc, char *argv[])
{
    // Qt loads its SQL driver plugins through the application object.
    QCoreApplication app(argc, argv);

    Options options;
    QString message;
    switch (parseArguments(QCoreApplication::arguments(), options, message)) {
    case Parsed::Help: std::fputs(message.toLocal8Bit().constData(), stdout); return 0;
    case Parsed::WrongUsage:
        // A script that asked for JSON reads stdout only: it gets the refusal there as well.
        if (wantsJson(QCoreApplication::arguments())) {
            const QByteArray report = jsonUsageError(message);
            std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
        }
        std::fprintf(stderr, "dbapi-doctor: %s\nTry dbapi-doctor --help.\n",
                     message.toLocal8Bit().constData());
        return 2;
    case Parsed::Run: break;
    }

    const Password password = options.type == vexa_dbms::DB_SQLITE ? Password() : readPassword(options);
    const QVector<Step> steps = runChecks(options, password);
    const QByteArray report = options.json ? jsonReport(options, steps) : textReport(steps);
    std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
    return allPassed(steps) ? 0 : 1;
}
