// Reads dbapi-doctor's --json output on stdin, checks its shape and prints one line per step,
// "name status", after a first line "ok true|false", for scripts/checks/doctor to grep; for a
// refused command line, "ok false" and "usage_error TEXT".
// Exit 1 when the input is not the report the doctor promises.

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTextStream>

namespace {

// Turns a JSON report from stdin into plain lines on stdout, or into one complaint on stderr and
// exit code 1. The summary is written only after the last check has passed, so a refused report
// leaves stdout empty. Each check that fails returns through one helper, which prints the reason
// and yields false for the caller to pass on.
bool wrong(const QString &why)
{
    QTextStream(stderr) << "doctor_json_summary: " << why << '\n';
    return false;
}

bool summarise(const QByteArray &input, QTextStream &out)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(input, &error);
    if (error.error != QJsonParseError::NoError)
        return wrong(QStringLiteral("not JSON: ") + error.errorString());
    // A top-level array gives an empty object here, and its missing keys then fail the next check.
    const QJsonObject report = document.object();
    if (!report.value(QStringLiteral("ok")).isBool() || !report.value(QStringLiteral("steps")).isArray())
        return wrong(QStringLiteral("no boolean \"ok\" and array \"steps\""));
    // This case must come before the steps are judged: "ok" is false with no failed step, which
    // the last check would refuse.
    if (report.contains(QStringLiteral("usage_error"))) {
        if (report.value(QStringLiteral("ok")).toBool() || !report.value(QStringLiteral("steps")).toArray().isEmpty() ||
            report.value(QStringLiteral("usage_error")).toString().isEmpty() ||
            report.value(QStringLiteral("hint")).toString().isEmpty())
            return wrong(QStringLiteral("a usage error has \"ok\" false, its text, a hint and no steps"));
        out << "ok false\nusage_error " << report.value(QStringLiteral("usage_error")).toString() << '\n';
        return true;
    }
    bool anyFailed = false;
    QStringList lines;
    for (const QJsonValue &value : report.value(QStringLiteral("steps")).toArray()) {
        // An entry that is no object becomes an empty one and is refused for its missing name.
        const QJsonObject step = value.toObject();
        const QString name = step.value(QStringLiteral("name")).toString();
        const QString status = step.value(QStringLiteral("status")).toString();
        if (name.isEmpty() || !step.value(QStringLiteral("detail")).isString())
            return wrong(QStringLiteral("a step without name or detail"));
        if (status != QLatin1String("ok") && status != QLatin1String("fail") && status != QLatin1String("skip") &&
            status != QLatin1String("warn"))
            return wrong(QStringLiteral("step %1 has status '%2'").arg(name, status));
        const bool failed = status == QLatin1String("fail");
        // Both sides must agree: fail or warn without a hint is refused, and so is ok or skip with
        // one.
        if ((failed || status == QLatin1String("warn")) != step.contains(QStringLiteral("hint")))
            return wrong(QStringLiteral("step %1: a hint belongs to a failure or a warning, and only there").arg(name));
        anyFailed = anyFailed || failed;
        lines << name + QLatin1Char(' ') + status;
    }
    const bool ok = report.value(QStringLiteral("ok")).toBool();
    // The two must be opposites: "ok" true with one failed step is true == true and is refused.
    // Warnings and skipped steps leave "ok" true.
    if (ok == anyFailed)
        return wrong(QStringLiteral("\"ok\" disagrees with the steps"));
    out << "ok " << (ok ? "true" : "false") << '\n' << lines.join(QLatin1Char('\n')) << '\n';
    return true;
}

} // namespace

int main()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 1;
    QTextStream out(stdout);
    return summarise(in.readAll(), out) ? 0 : 1;
}
