// Logs every statement the library sends to a file, with its time in microseconds, its outcome
// and the rows it changed, while a small SQLite session runs.
//
//   statement_log [log-file] [database-file]
//   (default: statements.log and log.db in a temporary folder; the log is printed at the end)
//
// The statement texts hold the values the library wrote into them. Which statements are logged,
// where the log goes and who may read it is the program's decision: this one logs everything.

#include <db_base_api.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>

#include <cstdio>

using namespace vexa_dbms;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv); // must exist before Qt loads a driver plugin
    const QStringList args = app.arguments();
    QTemporaryDir tempDir;
    const QString logPath = args.size() > 1 ? args.at(1) : QDir(tempDir.path()).filePath(QStringLiteral("statements.log"));
    const QString dbPath = args.size() > 2 ? args.at(2) : QDir(tempDir.path()).filePath(QStringLiteral("log.db"));

    QFile logFile(logPath);
    if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(logPath));
        return 1;
    }
    QTextStream log(&logFile);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    log.setCodec("UTF-8"); // Qt 6 streams write UTF-8 already
#endif

    CDbBaseApi db(CDbPara(DB_SQLITE, QStringLiteral("localhost"), dbPath, QStringLiteral("user"),
                          QStringLiteral("unused"), 1));
    db.setStatementObserver([&log](const CDbStatementEvent &e) {
        log << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) << ' '
            << qSetFieldWidth(8) << e.m_elapsedMicroseconds << qSetFieldWidth(0) << " us "
            << (e.m_success ? "ok   " : "FAIL ");
        if (e.m_rowsAffected >= 0)
            log << "rows=" << e.m_rowsAffected << ' ';
        if (!e.m_success)
            log << "kind=" << errorKindName(e.m_errorKind) << " error=" << e.m_errorNumber << '/' << e.m_errorCode << ' ';
        log << e.m_sql.simplified() << '\n';
        log.flush();
    });

    if (!db.open())
        return 1;
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS pump (id INTEGER PRIMARY KEY, name TEXT, flow REAL)"));
    {
        CDbTransaction tx(db);
        QList<QList<QVariant>> rows;
        for (int id = 1; id <= 250; ++id)
            rows << QList<QVariant>{id, QStringLiteral("pump %1").arg(id), id * 1.5};
        db.insert(QStringLiteral("pump"), {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("flow")}, rows, 100);
        tx.commit();
    }
    db.execute(QStringLiteral("UPDATE pump SET flow = flow * ? WHERE id <= ?"), {2, 10});
    db.execute(QStringLiteral("SELECT nothing FROM pump")); // fails: logged with its error
    db.close();
    logFile.close();

    if (args.size() <= 1 && logFile.open(QIODevice::ReadOnly | QIODevice::Text))
        std::fputs(logFile.readAll().constData(), stdout);
    return 0;
}
