// Values on a real SQLite file, judged by bound-parameter queries on a second connection: lone
// surrogates that would end their literal, NUL, doubles at the edge of six digits, NaN and
// infinity, and booleans written by one writer and found by another; date-times, times and bytes.

#include "round_trip_check.h"
#include "value_types_check.h"
#include "sqlite_round_trip_fixture.h"

#include <QtCore/QLocale>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace vexa_dbms;
using namespace unit_support;
using hostile_values::ValueCase;
using test_values::cond;
using test_values::equals;

namespace {

const int LT = CDbCondition::CMP_LESS;
const int LE = CDbCondition::CMP_LESS_EQUAL;
const int GT = CDbCondition::CMP_GREATER;
const int EQ = CDbCondition::CMP_EQUAL;

class SqliteValues : public SqliteRoundTripTest
{
protected:
    SqliteValues() : SqliteRoundTripTest(QStringLiteral("values.db")) {}
};

// SQLite ends a statement at a NUL, which is always inside a literal: such a statement fails and
// changes nothing.
TEST_F(SqliteValues, NoValueLeavesItsLiteralAndEachIsStoredAsValidText)
{
    const round_trip::Target t = target();
    ASSERT_NO_FATAL_FAILURE(round_trip::checkEveryWriter(t, hostile_values::everyTextCase()));
    ASSERT_NO_FATAL_FAILURE(round_trip::checkEveryWriterRefuses(t, hostile_values::withNul()));
}

TEST_F(SqliteValues, LoneSurrogatesAreWrittenAsTheReplacementCharacter)
{
    const round_trip::Target t = target();
    const QString high(QChar(0xD800));
    const QString pair = QStringLiteral("😀");
    EXPECT_EQ(m_db.convertQuoteMarks(high + QStringLiteral("'")), QStringLiteral("\uFFFD''"));
    EXPECT_EQ(m_db.convertQuoteMarks(pair + QStringLiteral("'")), pair + QStringLiteral("''"));
    QSqlQuery query;
    ASSERT_TRUE(m_db.select(t.table, {cond("v", high, EQ, CDbCondition::LOGIC_OR), cond("v", QChar(0xDC00))}, query));
    EXPECT_EQ(m_db.getLastSqlString(), QStringLiteral("SELECT * FROM \"t\" WHERE \"v\"='\uFFFD' OR \"v\"='\uFFFD' "));
    ASSERT_TRUE(m_db.insert(t.table, {QStringLiteral("v")}, QList<QVariant>{pair + high}));
    EXPECT_EQ(m_db.getLastSqlString(), QStringLiteral("INSERT INTO \"t\" (\"v\") VALUES ('") + pair + QStringLiteral("\uFFFD')"));
}

// Doubles close to the condition's value sit on either side of it: six significant digits
// would move 1234567.5 to 1234570 and reach the rows in between.
TEST_F(SqliteValues, DoubleConditionsMeanTheNumberGiven)
{
    const round_trip::Target t = target(QStringLiteral("id INTEGER PRIMARY KEY, d REAL"));
    const QList<double> stored = {1234567.0, 1234567.4, 1234567.5, 1234567.6, 1234568.0, 1234569.9,
                                  1234570.0, 3.14159265, 0.1 + 0.2, 1e-300, -2.5e-7, 123456789.123456789,
                                  1.7976931348623157e308, 4.9406564584124654e-324};
    QList<QList<QVariant>> rows;
    for (int i = 0; i < stored.size(); ++i)
        rows << QList<QVariant>{i, stored.at(i)};
    ASSERT_TRUE(m_db.insert(t.table, {QStringLiteral("id"), QStringLiteral("d")}, rows, 100));

    const auto boundIds = [&](const char *op, double value) {
        return round_trip::ints(round_trip::boundColumn(
            t, QStringLiteral("SELECT id FROM t WHERE d %1 ? ORDER BY id").arg(QLatin1String(op)), {value}));
    };
    const auto selected = [&](int compare, double value) {
        QSqlQuery query;
        EXPECT_TRUE(m_db.select(t.table, {QStringLiteral("id")}, cond("d", value, compare),
                                {CDbOrder(QStringLiteral("id"), CDbOrder::ORDER_ASC)}, query));
        QList<int> ids;
        while (query.next())
            ids << query.value(0).toInt();
        return ids;
    };

    for (const double value : stored) {
        SCOPED_TRACE(QString::number(value, 'g', 17).toStdString());
        EXPECT_EQ(selected(EQ, value), boundIds("=", value));
        EXPECT_EQ(selected(EQ, value).size(), 1);
        EXPECT_EQ(selected(LT, value), boundIds("<", value));
        EXPECT_EQ(selected(GT, value), boundIds(">", value));
    }

    ASSERT_TRUE(m_db.update(t.table, {QStringLiteral("d")}, {0.0}, cond("d", 1234567.5, LE)));
    EXPECT_EQ(m_db.getLastSqlString(), QStringLiteral("UPDATE \"t\" SET d='0' WHERE \"d\"<='1234567.5'"));
    EXPECT_EQ(boundIds("=", 1234567.6), QList<int>{3});
    ASSERT_TRUE(m_db.deleteRow(t.table, cond("d", 1234569.9, LT)));
    EXPECT_EQ(boundIds("<", 1234569.9), QList<int>{});
    EXPECT_EQ(boundIds(">=", 1234569.9), (QList<int>{5, 6, 11, 12}));
}

// Qt 5's text of a double (QVariant::toString()): the shortest digits, in exponent form where
// that is shorter. Qt 6 picks the exponent form by another rule ("1e-04", "1e+05"); the library
// writes Qt 5's text on both, so on Qt 6 it is rebuilt from Qt 6's shortest digits.
QString qt5DoubleText(double value)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    return QVariant(value).toString();
#else
    const QString e = QString::number(std::fabs(value), 'e', QLocale::FloatingPointShortest);
    const int at = e.indexOf(QLatin1Char('e'));
    const QString digits = e.left(at).remove(QLatin1Char('.'));
    const int decpt = e.mid(at + 1).toInt() + 1; // digits before the decimal point
    int cutoff = 6;
    if (decpt > 0) {
        cutoff = digits.size() + 4 + (decpt <= 10 ? 1 : decpt > 100 ? 2 : 1);
        if (digits.size() > decpt)
            ++cutoff;
    }
    QString text = value < 0 ? QStringLiteral("-") : QString();
    if (decpt - 1 < -4 || decpt - 1 >= cutoff) {
        text += digits.left(1);
        if (digits.size() > 1)
            text += QLatin1Char('.') + digits.mid(1);
        const int exponent = decpt - 1;
        text += QStringLiteral("e%1%2").arg(exponent < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                    .arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    } else if (decpt <= 0) {
        text += QStringLiteral("0.") + QString(-decpt, QLatin1Char('0')) + digits;
    } else if (decpt >= digits.size()) {
        text += digits + QString(decpt - digits.size(), QLatin1Char('0'));
    } else {
        text += digits.left(decpt) + QLatin1Char('.') + digits.mid(decpt);
    }
    return text;
#endif
}

// A double's text is the one Qt 5's QVariant::toString() gives it (the library writes it without
// Qt's slow conversion) for powers of ten at the switch between plain digits and exponent,
// integers around 2^53, subnormals and random bit patterns; the chosen values read back exact.
TEST_F(SqliteValues, DoubleTextsAreQtsShortestTextsAndReadBackExactly)
{
    const round_trip::Target t = target(QStringLiteral("id INTEGER PRIMARY KEY, d REAL"));
    QList<double> values = {0.1, 0.0001, 0.00012345, 1e-5, 100000.0, 1e6, 123456.0, 1234567.5,
                            9007199254740992.0, 9007199254740993.0, 1e21, 1e22, 1e100, 1e101,
                            123456789012345678.0, 5e-324, 2.2250738585072014e-308,
                            1.7976931348623157e308, -1.5, -0.000123};
    for (int e = -12; e <= 25; ++e)
        values << std::pow(10.0, e) << 7 * std::pow(10.0, e) << 1.25 * std::pow(10.0, e);
    const int curated = values.size();
    quint64 bits = 0x9E3779B97F4A7C15ull;
    while (values.size() < 20000) {
        bits ^= bits << 13; bits ^= bits >> 7; bits ^= bits << 17;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value) && value != 0)
            values << value;
    }
    QList<QList<QVariant>> rows;
    QString expected = QStringLiteral("INSERT INTO \"t\" (\"id\",\"d\") VALUES ");
    for (int i = 0; i < values.size(); ++i) {
        rows << QList<QVariant>{i, values.at(i)};
        expected += QStringLiteral("('%1','%2'),").arg(i).arg(qt5DoubleText(values.at(i)));
    }
    expected.chop(1);
    ASSERT_TRUE(m_db.insert(t.table, {QStringLiteral("id"), QStringLiteral("d")}, rows, values.size()))
        << m_db.getLastErrorString().toStdString();
    EXPECT_EQ(m_db.getLastSqlString(), expected);

    QSqlQuery query(QStringLiteral("SELECT id, d FROM t ORDER BY id"), QSqlDatabase::database(m_boundName, false));
    int mismatches = 0;
    while (query.next()) {
        // SQLite's own text reader is not correctly rounded: for a few random bit patterns in
        // ten thousand it reads the last bit wrong, whatever the text. The chosen values hold.
        const int id = query.value(0).toInt();
        if (id < curated)
            mismatches += query.value(1).toDouble() != values.at(id);
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(SqliteValues, NanAndInfinityWriteNoCondition)
{
    const round_trip::Target t = target(QStringLiteral("id INTEGER PRIMARY KEY, d REAL"));
    ASSERT_TRUE(m_db.insert(t.table, {QStringLiteral("id"), QStringLiteral("d")},
                            QList<QList<QVariant>>{{1, 1.5}, {2, -7.0}, {3, 1e300}}, 10));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double value : {nan, inf, -inf}) {
        SCOPED_TRACE(QString::number(value).toStdString());
        for (const int compare : {LT, GT, EQ, LE}) {
            EXPECT_FALSE(m_db.deleteRow(t.table, cond("d", value, compare)));
            EXPECT_EQ(m_db.getLastErrorString(), QStringLiteral("delete语句中存在无法转换为SQL的条件"));
            EXPECT_FALSE(m_db.update(t.table, {QStringLiteral("d")}, {0.0}, cond("d", value, compare)));
            EXPECT_EQ(m_db.getLastErrorString(), QStringLiteral("update语句中存在无法转换为SQL的条件"));
            EXPECT_EQ(m_db.getLastErrorNumber(), -1);
        }
        EXPECT_EQ(round_trip::boundCount(t), 3);
        EXPECT_EQ(round_trip::ints(round_trip::boundColumn(t, QStringLiteral("SELECT id FROM t WHERE d = 0"))), QList<int>());

        // select refuses it too: left out, it would return every row.
        QSqlQuery query;
        EXPECT_FALSE(m_db.select(t.table, cond("d", value, LT), query));
        EXPECT_EQ(m_db.getLastErrorString(), QStringLiteral("select语句中存在无法转换为SQL的条件"));
        EXPECT_EQ(m_db.getLastSqlString(), QString());
    }
}

// Insert, update and conditions write a bool alike, so each finds the rows the others wrote.
TEST_F(SqliteValues, BoolsWrittenByAnyWriterAreFoundByTheirOwnCondition)
{
    const round_trip::Target t = target(QStringLiteral("id INTEGER PRIMARY KEY, flag BOOLEAN"));
    const QString id = QStringLiteral("id"), flag = QStringLiteral("flag");
    ASSERT_TRUE(m_db.insert(t.table, {id, flag}, QList<QVariant>{1, true}));
    ASSERT_TRUE(m_db.insert(t.table, {id, flag}, QList<QVariant>{2, false}));
    ASSERT_TRUE(m_db.insert(t.table, {id, flag}, QList<QList<QVariant>>{{3, true}, {4, false}}, 10));
    ASSERT_TRUE(m_db.insert(t.table, {id, flag}, QList<QVariant>{5, false}));
    ASSERT_TRUE(m_db.update(t.table, {flag}, {true}, cond(id, 5)));

    const auto idsWith = [&](bool value) {
        QSqlQuery query;
        EXPECT_TRUE(m_db.select(t.table, {id}, equals(flag, value), {CDbOrder(id, CDbOrder::ORDER_ASC)}, query));
        QList<int> ids;
        while (query.next())
            ids << query.value(0).toInt();
        return ids;
    };
    EXPECT_EQ(idsWith(true), (QList<int>{1, 3, 5}));
    EXPECT_EQ(idsWith(false), (QList<int>{2, 4}));
    // Stored as the integers a bound bool gives.
    EXPECT_EQ(round_trip::ints(round_trip::boundColumn(t, QStringLiteral("SELECT id FROM t WHERE flag = ? ORDER BY id"), {true})),
              (QList<int>{1, 3, 5}));
    EXPECT_EQ(round_trip::boundColumn(t, QStringLiteral("SELECT DISTINCT typeof(flag) FROM t")),
              QList<QVariant>{QStringLiteral("integer")});

    ASSERT_TRUE(m_db.deleteRow(t.table, equals(flag, false)));
    EXPECT_EQ(round_trip::boundCount(t), 3);
}

// SQLite compares date-times as text: a condition writes the text the insert writers store and
// the driver binds (Qt's ISO text with milliseconds and zone), whatever the value's kind of time.
TEST_F(SqliteValues, DateTimeConditionsFindTheRowsTheInsertWritersStored)
{
    const round_trip::Target t = target(QStringLiteral("id INTEGER PRIMARY KEY, d TEXT, tm TEXT, w TEXT"));
    ASSERT_NO_FATAL_FAILURE(value_types::checkDateTimeConditions(t, {QStringLiteral("d")}, QStringLiteral("tm"), true));
    ASSERT_NO_FATAL_FAILURE(value_types::checkStoredDateTimes(t, {QStringLiteral("d")}));
}

TEST_F(SqliteValues, BytesAreStoredAsBlobsByteForByteAndUtf8TextStaysText)
{
    const round_trip::Target t = target(QStringLiteral("id INTEGER PRIMARY KEY, b BLOB, v TEXT"));
    ASSERT_NO_FATAL_FAILURE(value_types::checkBytes(t, QStringLiteral("hex(%1)"), value_types::binaryCases(),
                                                    value_types::utf8TextCases()));
    EXPECT_EQ(round_trip::boundColumn(t, QStringLiteral("SELECT DISTINCT typeof(v) FROM t")),
              QList<QVariant>{QStringLiteral("text")});
    ASSERT_TRUE(m_db.insert(t.table, {QStringLiteral("id"), QStringLiteral("b")}, QList<QVariant>{1, QByteArray("\xff")}));
    EXPECT_EQ(round_trip::boundColumn(t, QStringLiteral("SELECT typeof(b) FROM t WHERE id = 1")),
              QList<QVariant>{QStringLiteral("blob")});
}

// SQLite has no NaN or infinity: it would keep the text 'nan' in a REAL column, so no writer
// sends one. -0 keeps its sign in the text.
TEST_F(SqliteValues, NanAndInfinityAreRefusedAsValuesBeforeAnythingIsSent)
{
    const round_trip::Target t = target(QStringLiteral("id INTEGER PRIMARY KEY, d REAL, x"));
    const QString id = QStringLiteral("id"), d = QStringLiteral("d");
    const QString refusal = QStringLiteral("该数据库无法保存NaN或无穷大的数值");
    ASSERT_TRUE(m_db.insert(t.table, {id, d}, QList<QVariant>{1, 1.5}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const QVariant &value : {QVariant(nan), QVariant(inf), QVariant(-inf), QVariant(std::numeric_limits<float>::quiet_NaN())}) {
        SCOPED_TRACE(value.toString().toStdString());
        const std::pair<const char *, std::function<bool()>> calls[] = {
            {"insert", [&] { return m_db.insert(t.table, {id, d}, QList<QVariant>{2, value}); }},
            {"insert rows", [&] { return m_db.insert(t.table, {id, d}, QList<QList<QVariant>>{{3, 2.0}, {4, value}}, 1); }},
            {"update", [&] { return m_db.update(t.table, {d}, {value}, equals(id, 1)); }},
        };
        for (const auto &call : calls) {
            SCOPED_TRACE(call.first);
            EXPECT_FALSE(call.second());
            EXPECT_EQ(m_db.getLastErrorString(), refusal);
            EXPECT_EQ(m_db.getLastErrorNumber(), -1);
            EXPECT_EQ(m_db.getLastSqlString(), QString());
            EXPECT_EQ(m_db.getLastErrorSqlString(), QString());
        }
        EXPECT_EQ(round_trip::ints(round_trip::boundColumn(t, QStringLiteral("SELECT id FROM t"))), QList<int>{1});
        EXPECT_EQ(round_trip::boundColumn(t, QStringLiteral("SELECT d FROM t")), QList<QVariant>{1.5});
    }
    ASSERT_TRUE(m_db.update(t.table, {QStringLiteral("x")}, {-0.0}, equals(id, 1)));
    EXPECT_EQ(m_db.getLastSqlString(), QStringLiteral("UPDATE \"t\" SET x='-0' WHERE \"id\"='1'"));
    EXPECT_EQ(round_trip::boundColumn(t, QStringLiteral("SELECT x FROM t")), QList<QVariant>{QStringLiteral("-0")});
}

} // namespace
