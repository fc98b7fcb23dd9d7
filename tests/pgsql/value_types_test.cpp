// Date-times, times, bytes and numbers that are no number on PostgreSQL as openGauss and as
// Kingbase, judged by bound parameters on a connection of the test's own. Qt's driver binds a
// date-time as the instant it names; a local one through the process's time zone, which the
// tests set to the session's.

#include "pg_dialect_fixture.h"
#include "value_types_check.h"

#include <QtSql/QSqlDatabase>

#include <functional>
#include <limits>

using namespace vexa_dbms;
using pgtest::kKingbase;
using pgtest::kOpenGauss;

namespace {

class PgValueTypes : public pgtest::PgRoundTripTest
{
protected:
    round_trip::Target openWith(const QString &columns, const QString &database = QString())
    {
        const QString name = database.isEmpty() ? settings.database : database;
        db.close();
        db.setDbPara(para(name));
        EXPECT_TRUE(db.open()) << db.getLastErrorString().toStdString();
        const QString table = uniqueTableName(QStringLiteral("vtypes"));
        tables << table;
        EXPECT_TRUE(db.execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns)))
            << db.getLastErrorString().toStdString();

        return boundTarget(name, table);
    }
};

TEST_P(PgValueTypes, DateTimeConditionsReachTheRowsABoundValueReachesInEitherSessionZone)
{
    const round_trip::Target t = openWith(
        QStringLiteral("id int PRIMARY KEY, d timestamp(3), dz timestamptz(3), tm time(3), w text"));
    ASSERT_FALSE(HasFailure());
    for (const char *zone : {"America/New_York", "Asia/Shanghai"}) {
        SCOPED_TRACE(zone);
        const value_types::LocalTimeZone local(zone);
        const QString set = QStringLiteral("SET TIME ZONE '%1'").arg(QLatin1String(zone));
        ASSERT_TRUE(db.execute(set)) << db.getLastErrorString().toStdString();
        ASSERT_TRUE(QSqlQuery(t.bound).exec(set));
        ASSERT_NO_FATAL_FAILURE(value_types::checkDateTimeConditions(
            t, {QStringLiteral("d"), QStringLiteral("dz")}, QStringLiteral("tm"), false));
        ASSERT_NO_FATAL_FAILURE(value_types::checkStoredDateTimes(t, {QStringLiteral("d"), QStringLiteral("dz")}));
    }
    // A whole second in local time is written as it always was; a zone makes it an instant.
    QSqlQuery query;
    ASSERT_TRUE(db.select(t.table, test_values::equals(QStringLiteral("d"), QDateTime(value_types::kDay, QTime(7, 8, 9))), query));
    EXPECT_EQ(db.getLastSqlString(), QStringLiteral("SELECT * FROM %1 WHERE d='2024-03-05 07:08:09' ").arg(t.table));
    ASSERT_TRUE(db.select(t.table, test_values::equals(QStringLiteral("d"), QDateTime(value_types::kDay, QTime(2, 0), Qt::UTC)), query));
    EXPECT_EQ(db.getLastSqlString(),
              QStringLiteral("SELECT * FROM %1 WHERE d=TIMESTAMP WITH TIME ZONE '2024-03-05 02:00:00+00:00' ").arg(t.table));
}

// decode() reads the same on either standard_conforming_strings; UTF-8 text given as bytes is
// escaped as text for the session's setting.
TEST_P(PgValueTypes, BytesAreStoredByteForByteAndUtf8TextStaysTextOnEitherStringSetting)
{
    ASSERT_FALSE(settings.nonStdDatabase.isEmpty()) << "DBAPI_PG_NONSTD_DATABASE is not set";
    for (const QString &database : {settings.database, settings.nonStdDatabase}) {
        SCOPED_TRACE(database.toStdString());
        const round_trip::Target t = openWith(QStringLiteral("id int PRIMARY KEY, b bytea, v text"), database);
        ASSERT_FALSE(HasFailure());
        ASSERT_NO_FATAL_FAILURE(value_types::checkBytes(t, QStringLiteral("encode(%1, 'hex')"),
                                                        value_types::binaryCases(), value_types::utf8TextCases()));
        // Bytes that are no text never match a text column in silence: the server has no
        // text = bytea.
        EXPECT_FALSE(db.deleteRow(t.table, test_values::equals(QStringLiteral("v"), QByteArray("\xff"))));
        EXPECT_EQ(db.getLastErrorCode(), QStringLiteral("42883"));
    }
}

// The float types hold NaN and both infinities; the writers store them as the server spells
// them, and -0 with its sign.
TEST_P(PgValueTypes, NanInfinityAndMinusZeroAreStoredExactly)
{
    const round_trip::Target t = openWith(QStringLiteral("id int PRIMARY KEY, d float8, r real"));
    ASSERT_FALSE(HasFailure());
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<QVariant, const char *> cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "NaN"}, {inf, "Infinity"}, {-inf, "-Infinity"},
        {-0.0, "-0"}, {QVariant(-std::numeric_limits<float>::infinity()), "-Infinity"},
    };
    const QString id = QStringLiteral("id"), d = QStringLiteral("d"), r = QStringLiteral("r");
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.second);
        const int first = ++row, second = ++row, third = ++row;
        ASSERT_TRUE(db.insert(t.table, {id, d, r}, QList<QVariant>{first, c.first, c.first})) << db.getLastErrorString().toStdString();
        ASSERT_TRUE(db.insert(t.table, {id, d, r}, QList<QList<QVariant>>{{second, c.first, c.first}}, 1))
            << db.getLastErrorString().toStdString();
        ASSERT_TRUE(db.insert(t.table, {id}, QList<QVariant>{third}));
        ASSERT_TRUE(db.update(t.table, {d, r}, {c.first, c.first}, test_values::equals(id, third)))
            << db.getLastErrorString().toStdString();
        for (const int written : {first, second, third}) {
            EXPECT_EQ(round_trip::boundColumn(t, QStringLiteral("SELECT d::text || ' ' || r::text FROM %1 WHERE id = ?").arg(t.boundTable), {written}),
                      QList<QVariant>{QStringLiteral("%1 %1").arg(QLatin1String(c.second))});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dialects, PgValueTypes, ::testing::Values(kOpenGauss, kKingbase), pgtest::dialectName);

} // namespace
