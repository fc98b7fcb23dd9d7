// Loads 1,000,000 rows into an SQLite database in one transaction, drawing a progress bar in
// the terminal after each batch. With a stop percentage, the progress function answers false
// once that much is in: the insert stops before the next batch and the transaction rolls back.
//
//   load_progress [database-file] [stop-percent]
//   (default: load.db in a temporary folder, no stop)

#include <db_base_api.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlQuery>

#include <cstdio>

using namespace vexa_dbms;

namespace {

const int kRows = 1000000;
const int kRowsPerStatement = 1000;

// Redrawn when the percentage changes, not after every batch.
void drawBar(int done, int total)
{
    static int shown = -1;
    const int percent = static_cast<int>(static_cast<qint64>(done) * 100 / total);
    if (percent == shown)
        return;
    shown = percent;
    const int width = 40;
    const int filled = static_cast<int>(static_cast<qint64>(done) * width / total);
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%  %7d/%d rows", filled,
                 "########################################", width - filled, "",
                 percent, done, total);
    std::fflush(stderr);
}

int fail(const char *step, const CDbBaseApi &db)
{
    std::fprintf(stderr, "\n%s failed (%d): %s\n", step, db.getLastErrorNumber(),
                 qPrintable(db.getLastErrorString()));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv); // must exist before Qt loads a driver plugin
    const QStringList args = app.arguments();
    QTemporaryDir tempDir;
    const bool ownFile = args.size() > 1;
    const QString path = ownFile ? args.at(1) : QDir(tempDir.path()).filePath(QStringLiteral("load.db"));
    const int stopPercent = args.size() > 2 ? args.at(2).toInt() : 101;

    // SQLite takes the file as the database; the other four texts and the port must be filled.
    CDbBaseApi db(CDbPara(DB_SQLITE, QStringLiteral("localhost"), path, QStringLiteral("user"),
                          QStringLiteral("unused"), 1));
    if (!db.open())
        return fail("open", db);
    if (!db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS reading (id INTEGER PRIMARY KEY, "
                                   "sensor TEXT, value REAL)")))
        return fail("create table", db);

    QList<QList<QVariant>> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        rows << QList<QVariant>{i, QStringLiteral("sensor-%1").arg(i % 64), i * 0.25};

    QElapsedTimer timer;
    timer.start();
    CDbTransaction tx(db);
    if (!tx.isActive())
        return fail("begin", db);
    const bool loaded = db.insert(QStringLiteral("reading"), {QStringLiteral("id"), QStringLiteral("sensor"), QStringLiteral("value")},
                                  rows, kRowsPerStatement, [stopPercent](int done, int total) {
                                      drawBar(done, total);
                                      return static_cast<qint64>(done) * 100 < static_cast<qint64>(total) * stopPercent;
                                  });
    if (!loaded) {
        fail("insert", db);
        tx.rollback();
        std::fprintf(stderr, "rolled back, nothing of this load stays\n");
        return 2;
    }
    if (!tx.commit())
        return fail("commit", db);
    // The temporary folder goes with tempDir when main returns: its file is named as gone.
    std::fprintf(stderr, "\n%d rows in %.1f s into %s\n", kRows, timer.elapsed() / 1000.0,
                 ownFile ? qPrintable(path) : "a temporary file, removed again on exit");
    return 0;
}
