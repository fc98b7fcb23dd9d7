// Date-times, times, bytes and numbers that are no number on MariaDB, judged by bound
// parameters on the probe: Qt's driver binds a date-time's own fields without its zone, and
// the session's time zone reads them, so the conditions do the same.

#include "mysql_fixture.h"
#include "value_types_check.h"

#include <functional>
#include <limits>

class MysqlValueTypes : public MysqlRoundTripTest
{
};

TEST_F(MysqlValueTypes, DateTimeConditionsReachTheRowsABoundValueReachesInEitherSessionZone)
{
    const round_trip::Target t = target(QStringLiteral("moments"),
                                        QStringLiteral("id INT PRIMARY KEY, d DATETIME(3), dz TIMESTAMP(3) NULL, "
                                                       "tm TIME(3), w VARCHAR(10)"));
    for (const char *zone : {"+00:00", "-05:00"}) {
        SCOPED_TRACE(zone);
        const QString set = QStringLiteral("SET time_zone = '%1'").arg(QLatin1String(zone));
        ASSERT_TRUE(m_api->execute(set)) << m_api->getLastErrorString().toStdString();
        ASSERT_TRUE(probeExec(set));
        ASSERT_NO_FATAL_FAILURE(value_types::checkDateTimeConditions(
            t, {QStringLiteral("d"), QStringLiteral("dz")}, QStringLiteral("tm"), false));
        ASSERT_NO_FATAL_FAILURE(value_types::checkStoredDateTimes(t, {QStringLiteral("d"), QStringLiteral("dz")}));
    }
    // A whole second in local time is written as it always was.
    QSqlQuery query;
    ASSERT_TRUE(m_api->select(t.table, test_values::equals(QStringLiteral("d"), QDateTime(value_types::kDay, QTime(7, 8, 9))), query));
    EXPECT_EQ(m_api->getLastSqlString(),
              QStringLiteral("SELECT * FROM `%1` WHERE `d`='2024-03-05 07:08:09' ").arg(t.table));
}

// A binary column keeps every byte; a text column keeps UTF-8 text given as bytes. Bytes that
// are no UTF-8 text are refused by a utf8mb4 text column rather than changed.
TEST_F(MysqlValueTypes, BytesAreStoredByteForByteAndUtf8TextStaysText)
{
    const round_trip::Target t = target(QStringLiteral("bytes"), QStringLiteral("id INT PRIMARY KEY, b LONGBLOB, v VARCHAR(255)"));
    ASSERT_NO_FATAL_FAILURE(value_types::checkBytes(t, QStringLiteral("HEX(%1)"), value_types::binaryCases(),
                                                    value_types::utf8TextCases()));
    EXPECT_FALSE(m_api->insert(t.table, {QStringLiteral("id"), QStringLiteral("v")}, QList<QVariant>{9, QByteArray("a\xff")}));
    EXPECT_EQ(m_api->getLastErrorNumber(), 1366);
}

TEST_F(MysqlValueTypes, NanAndInfinityAreRefusedBeforeAnythingIsSentAndMinusZeroIsWritten)
{
    const round_trip::Target t = target(QStringLiteral("numbers"), QStringLiteral("id INT PRIMARY KEY, d DOUBLE, x VARCHAR(10)"));
    const QString id = QStringLiteral("id"), d = QStringLiteral("d");
    ASSERT_TRUE(m_api->insert(t.table, {id, d}, QList<QVariant>{1, 1.5}));
    const double inf = std::numeric_limits<double>::infinity();
    for (const double value : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
        SCOPED_TRACE(value);
        const std::function<bool()> calls[] = {
            [&] { return m_api->insert(t.table, {id, d}, QList<QVariant>{2, value}); },
            [&] { return m_api->insert(t.table, {id, d}, QList<QList<QVariant>>{{3, 2.0}, {4, value}}, 1); },
            [&] { return m_api->update(t.table, {d}, {value}); },
        };
        for (const auto &call : calls) {
            EXPECT_FALSE(call());
            EXPECT_EQ(m_api->getLastErrorString(), QStringLiteral("该数据库无法保存NaN或无穷大的数值"));
            EXPECT_EQ(m_api->getLastErrorNumber(), -1);
            EXPECT_EQ(m_api->getLastSqlString(), QString());
        }
        EXPECT_EQ(firstColumn(probeRows(QStringLiteral("SELECT CONCAT(id, ':', d) FROM `%1`").arg(t.table))),
                  QStringList{QStringLiteral("1:1.5")});
    }
    ASSERT_TRUE(m_api->update(t.table, {QStringLiteral("x")}, {-0.0}));
    EXPECT_EQ(probeValue(QStringLiteral("SELECT x FROM `%1`").arg(t.table)).toString(), QStringLiteral("-0"));
}
