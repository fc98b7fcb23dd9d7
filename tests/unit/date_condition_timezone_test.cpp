// A date condition means the day at midnight, also where local midnight does not exist.

#include "local_time_zone.h"
#include "sqlite_file_fixture.h"

#include <QtCore/QByteArray>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlQuery>

#include <gtest/gtest.h>

namespace {

using vexa_dbms::CDbBaseApi;
using vexa_dbms::CDbCondition;

using test_zone::LocalTimeZone;

TEST(DateCondition, DayWhoseLocalMidnightIsSkippedStillWritesMidnight)
{
    // Brazil moved its clocks from 00:00 to 01:00 on 2018-11-04.
    const LocalTimeZone zone("America/Sao_Paulo");
    ASSERT_FALSE(QDateTime(QDate(2018, 11, 4), QTime(0, 0)).isValid())
        << "the time zone database does not know the gap; install tzdata";

    QTemporaryDir dir;
    CDbBaseApi db(unit_support::sqlitePara(dir.filePath(QStringLiteral("tz.db"))));
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.execute(QStringLiteral("CREATE TABLE t (d TEXT)")));
    ASSERT_TRUE(db.insert(QStringLiteral("t"), {QStringLiteral("d")}, QList<QVariant>{QDate(2018, 11, 4)}));
    ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO t VALUES ('other')")));

    CDbCondition day;
    day.m_colName = QStringLiteral("d");
    day.m_value = QDate(2018, 11, 4);

    QSqlQuery query;
    ASSERT_TRUE(db.select(QStringLiteral("t"), day, query));
    EXPECT_EQ(db.getLastSqlString(), QStringLiteral("SELECT * FROM \"t\" WHERE \"d\"='2018-11-04' "));

    // Deleting by that day removes that row only, never the rows an empty literal would match.
    ASSERT_TRUE(db.deleteRow(QStringLiteral("t"), day));
    ASSERT_TRUE(db.execute(QStringLiteral("SELECT d FROM t"), query));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("other"));
    EXPECT_FALSE(query.next());
}

} // namespace
