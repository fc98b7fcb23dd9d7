// dbapi_bench [--rows=N] [--batches=B1,B2,...] [--pool-statements=N] [--read-rows=N]
//             [Google Benchmark options]
//
// Always runs on an SQLite file in a temporary folder; adds MariaDB (DB_MYSQL) and PostgreSQL
// (DB_KINGBASE, the dialect that writes only apostrophes, as a default PostgreSQL expects)
// when DBAPI_MYSQL_* / DBAPI_PG_* (HOST, PORT, DATABASE, USER, PASSWORD) are all set.

#include "bench_registry.h"
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlQuery>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

using namespace dbapi_bench;
using namespace vexa_dbms;

namespace {

struct Options {
    int rows = 100000;
    std::vector<int> batches{100, 1000};
    int poolStatements = 10000;
    // 0: 2,000,000 on SQLite and 1,000,000 on the servers.
    int readRows = 0;
};

bool parsePositiveList(const char *text, std::vector<int> &out)
{
    out.clear();
    for (const QString &part : QString::fromLatin1(text).split(QLatin1Char(','))) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 1)
            return false;
        out.push_back(value);
    }
    return !out.empty();
}

// Takes our own options out of argv, so Google Benchmark sees only its own.
bool takeOptions(int &argc, char **argv, Options &options)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        std::vector<int> values;
        if (std::strncmp(arg, "--rows=", 7) == 0) {
            if (!parsePositiveList(arg + 7, values) || values.size() != 1) {
                std::fprintf(stderr, "dbapi_bench: --rows wants one positive number\n");
                return false;
            }
            options.rows = values.front();
        } else if (std::strncmp(arg, "--read-rows=", 12) == 0) {
            if (!parsePositiveList(arg + 12, values) || values.size() != 1) {
                std::fprintf(stderr, "dbapi_bench: --read-rows wants one positive number\n");
                return false;
            }
            options.readRows = values.front();
        } else if (std::strncmp(arg, "--batches=", 10) == 0) {
            if (!parsePositiveList(arg + 10, values)) {
                std::fprintf(stderr, "dbapi_bench: --batches wants positive numbers separated by commas\n");
                return false;
            }
            options.batches = values;
        } else if (std::strncmp(arg, "--pool-statements=", 18) == 0) {
            if (!parsePositiveList(arg + 18, values) || values.size() != 1) {
                std::fprintf(stderr, "dbapi_bench: --pool-statements wants one positive number\n");
                return false;
            }
            options.poolStatements = values.front();
        } else {
            if (std::strcmp(arg, "--help") == 0)
                std::printf("dbapi_bench options: --rows=N (default 100000) --batches=B1,B2 (default 100,1000)\n"
                            "  --pool-statements=N (each of 64 threads on a pool of 16, default 10000)\n"
                            "  --read-rows=N (default 2000000 on SQLite, 1000000 on the servers)\n"
                            "servers: DBAPI_MYSQL_* and DBAPI_PG_* HOST, PORT, DATABASE, USER, PASSWORD\n\n");
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

// The server's version for the report's context; the password is never part of it.
std::string describeServer(const Target &target)
{
    Session session(target);
    const std::string where = toStd(QStringLiteral("%1:%2/%3")
                                        .arg(target.para.getHostName())
                                        .arg(target.para.getPort())
                                        .arg(target.para.getDatabaseName()));
    if (!session.isOpen())
        return where + ", open failed: " + session.error();
    QSqlQuery query(session.database());
    if (query.exec(QStringLiteral("SELECT VERSION()")) && query.next())
        return where + ", " + toStd(query.value(0).toString());
    return where;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt gets only the program name: the options below are not meant for it. It must exist
    // before the first driver plugin loads.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dbapi_bench"));

    Options options;
    if (!takeOptions(argc, argv, options))
        return 2;
    // libpq prints the server's notices (DROP TABLE IF EXISTS of a missing table) otherwise.
    if (qEnvironmentVariableIsEmpty("PGOPTIONS"))
        qputenv("PGOPTIONS", "-c client_min_messages=error");

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "dbapi_bench: no temporary folder: %s\n", toStd(folder.errorString()).c_str());
        return 1;
    }
    const SampleRows sample = makeSampleRows(options.rows);

    // Registered benchmarks keep references: a deque never moves what it holds.
    std::deque<Target> targets;
    targets.push_back(sqliteTarget(QDir(folder.path()).filePath(QStringLiteral("bench.db"))));
    benchmark::AddCustomContext("sqlite", sqlite3_libversion());
    benchmark::AddCustomContext("Qt", qVersion());
    if (const auto para = serverPara("DBAPI_MYSQL_", DB_MYSQL)) {
        targets.push_back(mariadbTarget(*para));
        benchmark::AddCustomContext("mariadb", describeServer(targets.back()));
    } else {
        benchmark::AddCustomContext("mariadb", "skipped: DBAPI_MYSQL_* not set");
    }
    if (const auto para = serverPara("DBAPI_PG_", DB_KINGBASE)) {
        targets.push_back(postgresTarget(*para));
        benchmark::AddCustomContext("postgres", describeServer(targets.back()));
    } else {
        benchmark::AddCustomContext("postgres", "skipped: DBAPI_PG_* not set");
    }

    for (const Target &target : targets)
        registerInsertBenchmarks(target, sample, options.batches);
    registerSelectBenchmarks(targets.front());
    registerWholeCallBenchmarks();
    registerPoolBenchmarks(targets, options.poolStatements);
    for (const Target &target : targets)
        registerReadBenchmarks(target, options.readRows > 0 ? options.readRows : target.isSqlite ? 2000000 : 1000000);
    registerCharsetBenchmarks(targets);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
