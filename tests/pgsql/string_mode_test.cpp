// Both dialects escape for the session's standard_conforming_strings, on a database where it
// starts on and on one where it starts off, and after the caller's own SET: every writer
// round-trips the hard strings, four-byte characters and lone surrogates, judged by
// bound-parameter queries on a connection of the test's own. NUL never reaches the server.

#include "pg_dialect_fixture.h"
#include "round_trip_check.h"

#include <QtSql/QSqlDatabase>

using namespace vexa_dbms;
using pgtest::kKingbase;
using pgtest::kOpenGauss;

namespace {

const QString kBackslash = QStringLiteral("\\");

class StringMode : public pgtest::PgRoundTripTest
{
protected:
    // The facade opened on database, a table in kelmoran, and a bound connection to it.
    round_trip::Target openOn(const QString &database)
    {
        db.close();
        db.setDbPara(para(database));
        EXPECT_TRUE(db.open()) << db.getLastErrorString().toStdString();
        const QString table = uniqueTableName(QStringLiteral("modes"));
        tables << table;
        EXPECT_TRUE(db.execute(QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, v text, w text)").arg(table)))
            << db.getLastErrorString().toStdString();

        return boundTarget(database, table);
    }

    QString setting() { return texts(QStringLiteral("SHOW standard_conforming_strings")).join(QLatin1Char('|')); }

    void dropTables()
    {
        for (const QString &table : tables)
            db.execute(QStringLiteral("DROP TABLE IF EXISTS ") + table);
        tables.clear();
    }
};

TEST_P(StringMode, EveryWriterRoundTripsOnEitherSettingSwitchedMidSession)
{
    ASSERT_FALSE(settings.nonStdDatabase.isEmpty()) << "DBAPI_PG_NONSTD_DATABASE is not set";
    struct Start {
        QString database;
        QString initially;
    };
    const Start starts[] = {{settings.database, QStringLiteral("on")}, {settings.nonStdDatabase, QStringLiteral("off")}};
    for (const Start &start : starts) {
        SCOPED_TRACE(start.database.toStdString());
        const round_trip::Target t = openOn(start.database);
        ASSERT_FALSE(HasFailure());
        const QString other = start.initially == QLatin1String("on") ? QStringLiteral("off") : QStringLiteral("on");
        for (const QString &value : {start.initially, other, start.initially}) {
            SCOPED_TRACE("standard_conforming_strings " + value.toStdString());
            ASSERT_TRUE(db.execute(QStringLiteral("SET standard_conforming_strings = ") + value));
            ASSERT_EQ(setting(), value);
            EXPECT_EQ(db.convertQuoteMarks(kBackslash + QStringLiteral("'")),
                      value == QLatin1String("on") ? QStringLiteral("\\''") : QStringLiteral("\\\\''"));
            ASSERT_NO_FATAL_FAILURE(round_trip::checkEveryWriter(t, hostile_values::everyTextCase()));
            // The statement ends at the NUL inside its literal, so the server refuses it whole.
            ASSERT_NO_FATAL_FAILURE(round_trip::checkEveryWriterRefuses(t, hostile_values::withNul()));
        }
        dropTables();
    }
}

// Without an open connection each dialect keeps the rule it always had: openGauss doubles
// backslashes (standard_conforming_strings off), Kingbase leaves them (on). Those are also the
// texts on the setting each assumes, unchanged.
TEST_P(StringMode, ClosedConnectionsEscapeByTheDialectsFixedRule)
{
    const QString fixed = GetParam().type == DB_OPENGAUSS ? QStringLiteral("a\\\\''b") : QStringLiteral("a\\''b");
    const QString text = QStringLiteral("a\\'b");
    EXPECT_EQ(CDbBaseApi(para()).convertQuoteMarks(text), fixed);
    openOn(settings.database);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(db.convertQuoteMarks(text), QStringLiteral("a\\''b"));
    db.close();
    EXPECT_EQ(db.convertQuoteMarks(text), fixed);
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.execute(QStringLiteral("SET standard_conforming_strings = off")));
    EXPECT_EQ(db.convertQuoteMarks(text), QStringLiteral("a\\\\''b"));
}

INSTANTIATE_TEST_SUITE_P(Dialects, StringMode, ::testing::Values(kOpenGauss, kKingbase), pgtest::dialectName);

} // namespace
