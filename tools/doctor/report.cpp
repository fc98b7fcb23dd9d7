/*
 * Turns the finished steps into the bytes that main() writes to stdout, either as aligned text or
 * as one JSON object. Both forms take their status words from one function, and the JSON "ok" uses
 * the same test as the exit status. A refused command line has no steps and gets a JSON object of
 * its own with the same two keys, "ok" and "steps".
 */
#include "report.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>

namespace vexa_dbms {
namespace doctor {

namespace {

// The text form writes Fail and Warn in capitals so that they stand out; the JSON words are all
// lower case. Skip leaves the switch and takes the return at the end.
QString statusWord(Status status, bool forJson)
{
    switch (status) {
    case Status::Ok: return QStringLiteral("ok");
    case Status::Fail: return forJson ? QStringLiteral("fail") : QStringLiteral("FAIL");
    case Status::Warn: return forJson ? QStringLiteral("warn") : QStringLiteral("WARN");
    case Status::Skip: break;
    }
    return QStringLiteral("skip");
}

} // namespace

// Warnings do not count as failures either, and an empty list passes.
bool allPassed(const QVector<Step> &steps)
{
    return std::none_of(steps.begin(), steps.end(),
                        [](const Step &step) { return step.status == Status::Fail; });
}

QByteArray textReport(const QVector<Step> &steps)
{
    int nameWidth = 0;
    int failures = 0;
    int skips = 0;
    int warnings = 0;
    for (const Step &step : steps) {
        nameWidth = std::max(nameWidth, int(step.name.size()));
        // The comparison adds 1 when true and 0 when false.
        failures += step.status == Status::Fail;
        skips += step.status == Status::Skip;
        warnings += step.status == Status::Warn;
    }
    const int statusWidth = 6; // "FAIL" and two blanks
    // Puts a hint under the detail of its step: with a longest name of 12 characters both start
    // after 12 + 2 + 6 = 20 columns.
    const QString hintIndent(nameWidth + 2 + statusWidth, QLatin1Char(' '));
    QString out;
    for (const Step &step : steps) {
        out += step.name.leftJustified(nameWidth + 2) + statusWord(step.status, false).leftJustified(statusWidth) +
            step.detail + QLatin1Char('\n');
        if (!step.hint.isEmpty())
            out += hintIndent + QStringLiteral("hint: ") + step.hint + QLatin1Char('\n');
    }
    // Two failures, one warning and three skips give "2 steps failed, 1 warning, 3 skipped". "all
    // steps passed" needs zero warnings as well, though skips may follow it.
    if (failures > 0)
        out += QStringLiteral("%1 step%2 failed").arg(failures).arg(failures == 1 ? "" : "s");
    else
        out += warnings == 0 ? QStringLiteral("all steps passed") : QStringLiteral("no step failed");
    if (warnings > 0)
        out += QStringLiteral(", %1 warning%2").arg(warnings).arg(warnings == 1 ? "" : "s");
    if (skips > 0)
        out += QStringLiteral(", %1 skipped").arg(skips);
    out += QLatin1Char('\n');
    return out.toUtf8();
}

QByteArray jsonReport(const Options &options, const QVector<Step> &steps)
{
    QJsonArray array;
    for (const Step &step : steps) {
        QJsonObject object{{QStringLiteral("name"), step.name},
                           {QStringLiteral("status"), statusWord(step.status, true)},
                           {QStringLiteral("detail"), step.detail}};
        // The key is left out when there is no hint, so a reader must test for it.
        if (!step.hint.isEmpty())
            object.insert(QStringLiteral("hint"), step.hint);
        array.append(object);
    }
    QJsonObject report{{QStringLiteral("ok"), allPassed(steps)},
                       {QStringLiteral("type"), options.typeName},
                       {QStringLiteral("database"), options.database},
                       {QStringLiteral("steps"), array}};
    // Written only for the types where the user name can stand in for the database. QJsonObject
    // sorts its keys, so the order of these inserts does not show in the output.
    if (options.type != DB_SQLITE && options.type != DB_ORACLE)
        report.insert(QStringLiteral("database_from_user"), options.databaseFromUser);
    if (options.type != DB_SQLITE) {
        report.insert(QStringLiteral("host"), options.host);
        report.insert(QStringLiteral("port"), options.port);
        report.insert(QStringLiteral("user"), options.user);
    }
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

// "usage_error" is what tells this object from a report with a failed step; "steps" is an empty
// array, so a reader can loop over it all the same.
QByteArray jsonUsageError(const QString &message)
{
    const QJsonObject report{{QStringLiteral("ok"), false},
                             {QStringLiteral("usage_error"), message},
                             {QStringLiteral("hint"), QStringLiteral("dbapi-doctor --help lists the options")},
                             {QStringLiteral("steps"), QJsonArray()}};
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

} // namespace doctor
} // namespace vexa_dbms
