// Uses the installed headers and library only: creates a table in a temporary SQLite file,
// writes a row and reads it back.

#include <db_base_api.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlQuery>

#include <cstdio>

namespace {

bool fail(const char *step, const vexa_dbms::CDbBaseApi &api)
{
    std::fprintf(stderr, "consumer: %s failed: %s\n", step,
                 qPrintable(api.getLastErrorString()));
    return false;
}

bool run(const QString &databasePath)
{
    const vexa_dbms::CDbPara para(vexa_dbms::DB_SQLITE, QStringLiteral("localhost"), databasePath,
                                  QStringLiteral("u"), QStringLiteral("p"), 1);
    vexa_dbms::CDbBaseApi api(para);
    if (!api.open())
        return fail("open", api);
    if (!api.execute(QStringLiteral("create table t(a int)")))
        return fail("create table", api);
    if (!api.execute(QStringLiteral("insert into t(a) values (42)")))
        return fail("insert", api);
    {
        QSqlQuery query;
        if (!api.execute(QStringLiteral("select a from t"), query))
            return fail("select", api);
        if (!query.next() || query.value(0).toInt() != 42) {
            std::fprintf(stderr, "consumer: select did not return the row written\n");
            return false;
        }
    }
    api.close();
    return !api.isOpen() || fail("close", api);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "consumer: no temporary folder\n");
        return 1;
    }
    if (!run(dir.filePath(QStringLiteral("consumer.db"))))
        return 1;
    // The version of the headers it was built with, for the checks of the installed packages.
    std::printf("consumer ok, db_base_api %s\n", DB_BASE_API_VERSION_STR);
    return 0;
}
