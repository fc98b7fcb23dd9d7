// bulkInsert as COPY FROM STDIN on the driver's own connection, for both dialects and both
// settings of standard_conforming_strings (which COPY data does not depend on, and the statement
// holds no literal): values judged by bound-parameter queries on a connection of the test's own,
// a failed copy leaves none of its rows, and a session terminated mid-copy inside a transaction
// leaves no row at all.

#include "bulk_round_trip.h"
#include "pg_dialect_fixture.h"
#include "session_killer.h"

#include <QtCore/QElapsedTimer>
#include <QtSql/QSqlDatabase>

#include <cmath>

using namespace vexa_dbms;
using pgtest::kKingbase;
using pgtest::kOpenGauss;

namespace {

const QList<QString> kIdV{QStringLiteral("id"), QStringLiteral("v")};

class PgBulkInsert : public pgtest::PgRoundTripTest
{
protected:
    void TearDown() override
    {
        PgRoundTripTest::TearDown();
        if (!m_function.isEmpty() && db.open())
            db.execute(QStringLiteral("DROP FUNCTION IF EXISTS %1()").arg(m_function));
    }

    // The facade opened on database, a table of columns, and a bound connection to it.
    round_trip::Target openOn(const QString &database, const QString &columns)
    {
        if (!db.getDatabase() || !db.getDatabase()->isOpen() || db.getDbPara().getDatabaseName() != database) {
            db.close();
            db.setDbPara(para(database));
            EXPECT_TRUE(db.open()) << db.getLastErrorString().toStdString();
        }
        const QString table = uniqueTableName(QStringLiteral("bulk"));
        tables << table;
        EXPECT_TRUE(db.execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns)))
            << db.getLastErrorString().toStdString();

        return boundTarget(database, table);
    }

    int backendPid()
    {
        const QStringList pid = texts(QStringLiteral("SELECT pg_backend_pid()"));
        return pid.isEmpty() ? 0 : pid.first().toInt();
    }

    QString m_function;
};

TEST_P(PgBulkInsert, StoresEveryValueAsBoundParametersDoOnEitherSetting)
{
    ASSERT_FALSE(settings.nonStdDatabase.isEmpty()) << "DBAPI_PG_NONSTD_DATABASE is not set";
    struct Start {
        QString database;
        const char *set; // the session's own change, or none
    };
    const Start starts[] = {{settings.database, nullptr},
                            {settings.nonStdDatabase, nullptr},
                            {settings.database, "SET standard_conforming_strings = off"},
                            {settings.nonStdDatabase, "SET standard_conforming_strings = on"}};
    for (const Start &start : starts) {
        SCOPED_TRACE(start.database.toStdString() + (start.set ? std::string(", ") + start.set : std::string()));
        const round_trip::Target t = openOn(start.database, QStringLiteral("id int PRIMARY KEY, v text, w text"));
        ASSERT_FALSE(HasFailure());
        if (start.set) {
            ASSERT_TRUE(db.execute(QString::fromLatin1(start.set))) << db.getLastErrorString().toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(bulk_round_trip::checkTexts(t, hostile_values::everyTextCase()));
        EXPECT_EQ(db.getLastSqlString(), QStringLiteral("COPY %1 (id,v,w) FROM STDIN WITH (ENCODING 'UTF8')").arg(t.table));
        // PostgreSQL's text refuses NUL, in COPY as in statements.
        ASSERT_NO_FATAL_FAILURE(bulk_round_trip::checkRefused(t, hostile_values::withNul()));
        EXPECT_EQ(db.getLastErrorCode(), QStringLiteral("22021")) << db.getLastErrorString().toStdString();

        const round_trip::Target typed = openOn(start.database, QStringLiteral(
            "id int PRIMARY KEY, d double precision, n bigint, b boolean, day date, at timestamp(3), bin bytea"));
        ASSERT_FALSE(HasFailure());
        QStringList renders;
        for (int c = 0; c < bulk_round_trip::typedColumns().size(); ++c)
            renders << QStringLiteral("%1::text");
        ASSERT_NO_FATAL_FAILURE(bulk_round_trip::checkTypedAgainstBound(typed, renders));
    }
}

// PostgreSQL has NaN and infinities, which the other databases refuse; a float keeps its own
// shortest digits, and -0.0 its sign. Each stored as insert() stores it.
TEST_P(PgBulkInsert, NoNumbersAndFloatsAsInsertStoresThem)
{
    const round_trip::Target t = openOn(settings.database, QStringLiteral("id int PRIMARY KEY, d double precision, f real"));
    ASSERT_FALSE(HasFailure());
    const QList<QString> names{QStringLiteral("id"), QStringLiteral("d"), QStringLiteral("f")};
    const QList<QVariantList> values{{std::nan(""), QVariant(1.1f)}, {HUGE_VAL, QVariant(-0.0f)}, {-HUGE_VAL, QVariant(3e38f)},
                                     {-0.0, QVariant(0.0f)}};
    QList<QVariantList> rows;
    for (int i = 0; i < values.size(); ++i) {
        rows << (QVariantList{i + 1} + values.at(i));
        ASSERT_TRUE(db.insert(t.table, names, QVariantList{1001 + i} + values.at(i))) << db.getLastErrorString().toStdString();
    }
    ASSERT_TRUE(db.bulkInsert(t.table, names, rows)) << db.getLastErrorString().toStdString();
    const QString sql = QStringLiteral("SELECT d::text || ' ' || f::text FROM %1 WHERE id = ?").arg(t.boundTable);
    for (int i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(round_trip::boundColumn(t, sql, {i + 1}).value(0).toString(),
                  round_trip::boundColumn(t, sql, {1001 + i}).value(0).toString());
    }
    EXPECT_EQ(round_trip::boundColumn(t, sql, {4}).value(0).toString(), QStringLiteral("-0 0"));
}

// For every value bulkInsert stores what insert() of the same row stores: zoned date-times in
// two session zones (a timestamp column takes the session's wall time, not the value's own
// fields), -0.0, decimals the server rounds, and texts in a GBK session, where COPY still reads
// UTF-8 and insert() would refuse them (its rows go in a UTF-8 session then).
TEST_P(PgBulkInsert, StoresWhatInsertStores)
{
    const QString columns = QStringLiteral("id int PRIMARY KEY, at timestamp(3), stamp timestamptz(3), d double precision, "
                                           "n numeric(6,2), v text");
    const QList<QString> names = bulk_round_trip::agreementColumns();
    const QList<QVariantList> values = bulk_round_trip::agreementValues();
    using bulk_round_trip::Session;
    for (const Session &session : {Session{"SET TimeZone = 'America/New_York'", nullptr},
                                   Session{"SET TimeZone = 'Asia/Kolkata'", nullptr},
                                   Session{"SET TimeZone = 'America/New_York'", "SET client_encoding TO 'GBK'"}}) {
        SCOPED_TRACE(std::string(session.both) + (session.bulkOnly ? std::string(", ") + session.bulkOnly : std::string()));
        const round_trip::Target inserted = openOn(settings.database, columns);
        const round_trip::Target loaded = openOn(settings.database, columns);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(db.execute(QLatin1String(session.both)));
        QList<QVariantList> rows;
        for (int i = 0; i < values.size(); ++i) {
            rows << (QVariantList{i + 1} + values.at(i));
            ASSERT_TRUE(db.insert(inserted.table, names, rows.last())) << db.getLastErrorString().toStdString();
        }
        if (session.bulkOnly) {
            ASSERT_TRUE(db.execute(QLatin1String(session.bulkOnly)));
        }
        ASSERT_TRUE(db.bulkInsert(loaded.table, names, rows)) << db.getLastErrorString().toStdString();
        ASSERT_TRUE(db.execute(QStringLiteral("SET client_encoding TO 'UTF8'")));
        const QString read = QStringLiteral("SELECT concat_ws(' | ', id, at, stamp, d, n, "
                                            "encode(convert_to(v, 'UTF8'), 'hex')) FROM %1 ORDER BY id");
        EXPECT_EQ(texts(read.arg(loaded.table)), texts(read.arg(inserted.table)));
        EXPECT_EQ(texts(read.arg(loaded.table)).size(), values.size());
    }
}

// The read limit holds for the time the server takes no data: a load that runs several times
// the limit succeeds as long as the server keeps reading.
TEST_P(PgBulkInsert, ALoadLongerThanTheReadLimitSucceeds)
{
    db.setConnectOptions(QStringLiteral("read_timeout=1"));
    db.close();
    const round_trip::Target t = openOn(settings.database, QStringLiteral("id int PRIMARY KEY, v text"));
    ASSERT_FALSE(HasFailure());
    const QList<QVariantList> rows = bulk_round_trip::longLoadRows(4000);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(db.bulkInsert(t.table, kIdV, rows)) << db.getLastErrorString().toStdString();
    EXPECT_GT(timer.elapsed(), 1000) << "the load must outlast the limit to show anything";
    EXPECT_EQ(round_trip::boundCount(t), rows.size());
}

// Row 3 repeats row 1's key: the server's error, the COPY as failed SQL, none of its rows; inside
// a transaction PostgreSQL aborts the transaction, and the caller's rollback ends it.
TEST_P(PgBulkInsert, DuplicateKeyFailsTheWholeCopy)
{
    const round_trip::Target t = openOn(settings.database, QStringLiteral("id int PRIMARY KEY, v text"));
    ASSERT_FALSE(HasFailure());
    const QList<QVariantList> rows{{1, QStringLiteral("a")}, {2, QStringLiteral("b")}, {1, QStringLiteral("c")}};
    const QString statement = QStringLiteral("COPY %1 (id,v) FROM STDIN WITH (ENCODING 'UTF8')").arg(t.table);

    EXPECT_FALSE(db.bulkInsert(t.table, kIdV, rows));
    EXPECT_EQ(db.getLastErrorNumber(), 23505);
    EXPECT_EQ(db.getLastErrorCode(), QStringLiteral("23505"));
    EXPECT_TRUE(db.getLastErrorString().contains(QStringLiteral("duplicate key"))) << db.getLastErrorString().toStdString();
    EXPECT_EQ(db.getLastErrorSqlString(), statement);
    EXPECT_EQ(db.getLastSqlString(), statement);
    EXPECT_EQ(round_trip::boundCount(t), 0);

    ASSERT_TRUE(db.transaction());
    ASSERT_TRUE(db.insert(t.table, kIdV, QList<QVariant>{7, QStringLiteral("caller's")}));
    EXPECT_FALSE(db.bulkInsert(t.table, kIdV, rows));
    EXPECT_FALSE(db.insert(t.table, kIdV, QList<QVariant>{8, QStringLiteral("aborted")}));
    EXPECT_EQ(db.getLastErrorCode(), QStringLiteral("25P02"));
    ASSERT_TRUE(db.rollback());
    EXPECT_EQ(round_trip::boundCount(t), 0);

    // The connection copies again afterwards, and a missing table is the server's error.
    EXPECT_TRUE(db.bulkInsert(t.table, kIdV, {{3, QStringLiteral("c")}})) << db.getLastErrorString().toStdString();
    EXPECT_EQ(round_trip::boundCount(t), 1);
    EXPECT_FALSE(db.bulkInsert(QStringLiteral("no_such_table"), kIdV, {{1, QStringLiteral("a")}}));
    EXPECT_EQ(db.getLastErrorCode(), QStringLiteral("42P01"));
    EXPECT_EQ(db.getLastErrorSqlString(), QStringLiteral("COPY no_such_table (id,v) FROM STDIN WITH (ENCODING 'UTF8')"));
}

// A load larger than one chunk, cut off by pg_terminate_backend while the server sleeps in a
// trigger on a late row.
TEST_P(PgBulkInsert, SessionTerminatedMidCopyInTransactionLeavesNoRow)
{
    const int rowCount = 50000;
    const int sleepingRow = 40000;
    const round_trip::Target t = openOn(settings.database, QStringLiteral("id int PRIMARY KEY, v text"));
    ASSERT_FALSE(HasFailure());
    m_function = t.table + QStringLiteral("_sleep");
    ASSERT_TRUE(db.execute(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                          "BEGIN IF NEW.id = %2 THEN PERFORM pg_sleep(30); END IF; RETURN NEW; END $$")
                               .arg(m_function)
                               .arg(sleepingRow)))
        << db.getLastErrorString().toStdString();
    ASSERT_TRUE(db.execute(QStringLiteral("CREATE TRIGGER sleep_in_copy BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION %2()")
                               .arg(t.table, m_function)))
        << db.getLastErrorString().toStdString();
    QList<QVariantList> rows;
    for (int id = 1; id <= rowCount; ++id)
        rows << QVariantList{id, QStringLiteral("row %1 with some text to fill the chunks").arg(id)};
    const int pid = backendPid();
    ASSERT_GT(pid, 0);

    ASSERT_TRUE(db.transaction());
    ASSERT_TRUE(db.insert(t.table, kIdV, QList<QVariant>{0, QStringLiteral("caller's")}));
    const QString inActivity = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid);
    bool ok;
    QString killerFailure;
    {
        SessionKiller killer(QStringLiteral("QPSQL"), settings, inActivity + QStringLiteral(" AND wait_event = 'PgSleep'"),
                             QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid), inActivity);
        ok = db.bulkInsert(t.table, kIdV, rows);
        killer.join();
        killerFailure = killer.failure();
    }
    ASSERT_TRUE(killerFailure.isEmpty()) << killerFailure.toStdString();
    EXPECT_FALSE(ok);
    EXPECT_EQ(db.getLastErrorSqlString(), QStringLiteral("COPY %1 (id,v) FROM STDIN WITH (ENCODING 'UTF8')").arg(t.table));
    EXPECT_TRUE(db.getLastErrorString().contains(QStringLiteral("terminating connection"))
                || db.getLastErrorString().contains(QStringLiteral("server closed the connection")))
        << db.getLastErrorString().toStdString();

    db.close();
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    EXPECT_EQ(round_trip::boundCount(t), 0);
}

INSTANTIATE_TEST_SUITE_P(Dialects, PgBulkInsert, ::testing::Values(kOpenGauss, kKingbase), pgtest::dialectName);

} // namespace
