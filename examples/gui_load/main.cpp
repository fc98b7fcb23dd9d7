// A window that loads and reads a large table through CDbPool on a worker thread, with a
// progress bar and a Cancel button that stops even a long statement on the server; the window
// stays responsive all the while.
//
//   gui_load [--server mysql|opengauss|kingbase] [--sqlite FILE] [--rows N] [--slow-sql SQL]
//            [--cancel-after MS] [--screenshot FILE --screenshot-after MS] [--quit]
//
// Without --server it uses SQLite (FILE, default gui_load.db in a temporary folder); with it,
// the DBAPI_MYSQL_* or DBAPI_PG_* variables (HOST, PORT, DATABASE, USER, PASSWORD) of
// scripts/servers/start. The other options drive it without a person: --cancel-after presses
// Cancel that long after the start, --screenshot saves the window as the program draws it
// (QWidget::grab), --quit starts at once, ends when the work has, and prints what happened.

#include "load_window.h"

#include <db_pool.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>

#include <cstdio>

using namespace vexa_dbms;

namespace {

bool serverPara(const QString &server, CDbPara &para)
{
    const bool mysql = server == QLatin1String("mysql");
    const EDbType type = mysql ? DB_MYSQL : server == QLatin1String("opengauss") ? DB_OPENGAUSS : DB_KINGBASE;
    const QByteArray prefix = mysql ? "DBAPI_MYSQL_" : "DBAPI_PG_";
    const auto env = [&prefix](const char *name) { return qEnvironmentVariable(prefix + name); };
    para = CDbPara(type, env("HOST"), env("DATABASE"), env("USER"), env("PASSWORD"), env("PORT").toInt());
    return para.isValid();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption serverOption(QStringLiteral("server"), QStringLiteral("mysql, opengauss or kingbase"), QStringLiteral("name"));
    const QCommandLineOption sqliteOption(QStringLiteral("sqlite"), QStringLiteral("SQLite database file"), QStringLiteral("file"));
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("rows of the table"), QStringLiteral("n"), QStringLiteral("200000"));
    const QCommandLineOption slowOption(QStringLiteral("slow-sql"), QStringLiteral("a long statement run before the reading"), QStringLiteral("sql"));
    const QCommandLineOption cancelOption(QStringLiteral("cancel-after"), QStringLiteral("press Cancel after this long"), QStringLiteral("ms"));
    const QCommandLineOption shotOption(QStringLiteral("screenshot"), QStringLiteral("save the window as a PNG"), QStringLiteral("file"));
    const QCommandLineOption shotAfterOption(QStringLiteral("screenshot-after"), QStringLiteral("when to take it"), QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption quitOption(QStringLiteral("quit"), QStringLiteral("start at once, quit when done, print the outcome"));
    parser.addOptions({serverOption, sqliteOption, rowsOption, slowOption, cancelOption, shotOption, shotAfterOption, quitOption});
    parser.process(app);

    QTemporaryDir folder;
    CDbPara para;
    if (parser.isSet(serverOption)) {
        if (!serverPara(parser.value(serverOption), para)) {
            std::fprintf(stderr, "gui_load: the DBAPI_* variables of that server are not set\n");
            return 2;
        }
    } else {
        const QString file = parser.isSet(sqliteOption) ? parser.value(sqliteOption)
                                                         : QDir(folder.path()).filePath(QStringLiteral("gui_load.db"));
        para = CDbPara(DB_SQLITE, QStringLiteral("localhost"), file, QStringLiteral("user"), QStringLiteral("unused"), 1);
    }

    CDbPoolOptions options;
    options.m_maxConnections = 2;
    CDbPool pool(para, options);
    LoadSpec spec;
    spec.rows = parser.value(rowsOption).toInt();
    spec.slowSql = parser.value(slowOption);

    LoadWindow window(pool, spec);
    window.show();
    const bool quit = parser.isSet(quitOption);
    if (quit) {
        window.onFinished([&app, &window] {
            const LoadResult result = window.result();
            const char *const outcome = result.outcome == LoadResult::Done        ? "done"
                                        : result.outcome == LoadResult::Cancelled ? "cancelled"
                                                                                  : "failed";
            std::printf("outcome: %s\nrows read: %lld\nlongest stall: %lld ms\ncancel to end: %lld ms\n", outcome,
                        static_cast<long long>(result.rowsRead), static_cast<long long>(window.longestStallMs()),
                        static_cast<long long>(window.cancelToEndMs()));
            if (!result.text.isEmpty())
                std::printf("text: %s\n", qPrintable(result.text.section(QLatin1Char('\n'), 0, 0)));
            std::fflush(stdout);
            // The last frames are painted first, so a screenshot taken late still shows them.
            QTimer::singleShot(50, &app, &QCoreApplication::quit);
        });
        QTimer::singleShot(0, &window, [&window] { window.start(); });
    }
    if (parser.isSet(cancelOption))
        QTimer::singleShot(parser.value(cancelOption).toInt(), &window, [&window] { window.cancel(); });
    if (parser.isSet(shotOption)) {
        const QString file = parser.value(shotOption);
        QTimer::singleShot(parser.value(shotAfterOption).toInt(), &window, [&window, file] {
            if (!window.grab().save(file))
                std::fprintf(stderr, "gui_load: could not save %s\n", qPrintable(file));
        });
    }
    return app.exec();
}
