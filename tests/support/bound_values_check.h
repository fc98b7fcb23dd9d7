#ifndef DBAPI_TESTS_BOUND_VALUES_CHECK_H
#define DBAPI_TESTS_BOUND_VALUES_CHECK_H

// execute() with bound values on one server, judged by the server itself: every value is
// written by a bound INSERT, its stored bytes (texts, binary) or its value read back must be
// what was given, and a bound condition on the value must find exactly the rows holding it.
// The same cases run on SQLite, MariaDB and PostgreSQL under both of its dialects.

#include "hostile_values.h"
#include "qstring_printer.h"
#include "qt_compat.h"

#include <db_base_api.h>

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtSql/QSqlQuery>

#include <cfloat>
#include <cstdint>
#include <limits>
#include <string>

namespace bound_values {

// A table with the columns id (integer key), t (text), b (binary), i (64-bit integer),
// d (double), dd (date) and ts (date and time with milliseconds).
struct Server {
    vexa_dbms::CDbBaseApi *db;
    QString table;
    // The server's expressions for the bytes of a text column and of a binary column %1 in
    // hexadecimal: drivers may read a NUL as the end of a text.
    QString textHex;
    QString binaryHex;
    // PostgreSQL's text cannot hold NUL.
    bool textHoldsNul;
};

struct BoundCase {
    std::string label;
    QVariant given;
    QVariant stored;
};

inline QString tableColumns(const char *text, const char *binary, const char *integer, const char *real,
                            const char *date, const char *dateTime)
{
    return QStringLiteral("id INTEGER PRIMARY KEY, t %1, b %2, i %3, d %4, dd %5, ts %6")
        .arg(QLatin1String(text), QLatin1String(binary), QLatin1String(integer), QLatin1String(real),
             QLatin1String(date), QLatin1String(dateTime));
}

inline QList<BoundCase> textCases(const QList<hostile_values::ValueCase> &values)
{
    QList<BoundCase> cases;
    for (const hostile_values::ValueCase &c : values)
        cases << BoundCase{c.label, c.given, c.stored};
    return cases;
}

inline QByteArray everyByte()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

inline QList<BoundCase> binaryCases()
{
    const QByteArray all = everyByte();
    QByteArray reversed;
    for (int b = 255; b >= 0; --b)
        reversed += static_cast<char>(b);
    return {{"every_byte", all, all},
            {"every_byte_reversed", reversed, reversed},
            {"nul_only", QByteArray(1, '\0'), QByteArray(1, '\0')},
            {"apostrophe_backslash_nul", QByteArray("'\\\0'", 4), QByteArray("'\\\0'", 4)}};
}

inline QList<BoundCase> integerCases()
{
    const qlonglong lowest = std::numeric_limits<qint64>::min();
    const qlonglong highest = std::numeric_limits<qint64>::max();
    return {{"int64_min", lowest, lowest},
            {"int64_max", highest, highest},
            {"int32_min_minus_1", qlonglong(INT32_MIN) - 1, qlonglong(INT32_MIN) - 1},
            {"uint32_max_plus_1", qlonglong(UINT32_MAX) + 1, qlonglong(UINT32_MAX) + 1},
            {"zero", qlonglong(0), qlonglong(0)}};
}

inline QList<BoundCase> doubleCases()
{
    return {{"max", DBL_MAX, DBL_MAX},
            {"lowest", -DBL_MAX, -DBL_MAX},
            {"smallest_normal", DBL_MIN, DBL_MIN},
            {"point_one", 0.1, 0.1},
            {"seventeen_digits", 1234567.8901234567, 1234567.8901234567},
            {"negative_tiny", -1e-300, -1e-300}};
}

inline QList<BoundCase> dateCases()
{
    const QDate first(1000, 1, 1), last(9999, 12, 31), leap(2000, 2, 29);
    return {{"year_1000", first, first}, {"year_9999", last, last}, {"leap_day", leap, leap}};
}

inline QList<BoundCase> dateTimeCases()
{
    const QDateTime first(QDate(1000, 1, 1), QTime(0, 0, 0, 1));
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999));
    const QDateTime millis(QDate(2024, 3, 5), QTime(7, 8, 9, 123));
    return {{"year_1000", first, first}, {"year_9999", last, last}, {"milliseconds", millis, millis}};
}

inline std::string errorOf(const Server &s)
{
    return s.db->getLastErrorString().toStdString();
}

inline QList<QVariant> column(const Server &s, const QString &sql, const QVariantList &params)
{
    QSqlQuery query;
    EXPECT_TRUE(s.db->execute(sql, params, query)) << sql.toStdString() << ": " << errorOf(s);
    QList<QVariant> values;
    while (query.next())
        values << query.value(0);
    return values;
}

inline QList<int> ids(const QList<QVariant> &values)
{
    QList<int> numbers;
    for (const QVariant &value : values)
        numbers << value.toInt();
    return numbers;
}

inline QString hexOf(const QVariant &stored)
{
    const QByteArray bytes = stored.userType() == QMetaType::QByteArray ? stored.toByteArray()
                                                                       : stored.toString().toUtf8();
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// Stored values are compared as what they are: texts and binary byte for byte by the server,
// the others read back by the driver as the type given.
inline void expectStored(const Server &s, const char *col, int id, const QVariant &stored)
{
    const int type = stored.userType();
    if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        const QString hexTemplate = type == QMetaType::QString ? s.textHex : s.binaryHex;
        const QList<QVariant> hex = column(
            s, QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(hexTemplate.arg(QLatin1String(col)), s.table), {id});
        ASSERT_EQ(hex.size(), 1);
        EXPECT_EQ(hex.first().toString().toUpper(), hexOf(stored));
        return;
    }
    const QList<QVariant> read =
        column(s, QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(QLatin1String(col), s.table), {id});
    ASSERT_EQ(read.size(), 1);
    QVariant value = read.first();
    ASSERT_TRUE(vexa_dbms::qt_compat::convert(value, type)) << value.toString().toStdString();
    if (type == QMetaType::Double) // bit for bit
        EXPECT_EQ(value.toDouble(), stored.toDouble());
    else
        EXPECT_EQ(value, stored) << value.toString().toStdString();
}

// Rows id 0.. hold the cases, one more holds a NULL of the column's type.
inline void checkColumn(const Server &s, const char *col, const QList<BoundCase> &cases)
{
    const QString colName = QLatin1String(col);
    ASSERT_TRUE(s.db->execute(QStringLiteral("DELETE FROM %1").arg(s.table), {})) << errorOf(s);
    const QString insert = QStringLiteral("INSERT INTO %1 (id, %2) VALUES (?, ?)").arg(s.table, colName);
    for (int k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases.at(k).label);
        ASSERT_TRUE(s.db->execute(insert, {k, cases.at(k).given})) << errorOf(s);
        EXPECT_EQ(s.db->getLastSqlString(), insert) << "the last SQL text keeps its placeholders";
    }
    const int nullId = cases.size();
    ASSERT_TRUE(s.db->execute(insert, {nullId, vexa_dbms::qt_compat::nullOf(cases.first().stored.userType())})) << errorOf(s);

    for (int k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases.at(k).label);
        expectStored(s, col, k, cases.at(k).stored);
        QList<int> expected;
        for (int j = 0; j < cases.size(); ++j) {
            if (cases.at(j).stored == cases.at(k).stored)
                expected << j;
        }
        EXPECT_EQ(ids(column(s, QStringLiteral("SELECT id FROM %1 WHERE %2 = ? ORDER BY id").arg(s.table, colName),
                             {cases.at(k).given})),
                  expected);
    }
    EXPECT_EQ(ids(column(s, QStringLiteral("SELECT id FROM %1 WHERE %2 IS NULL").arg(s.table, colName), {})),
              QList<int>{nullId});
}

inline void checkEveryKindOfValue(const Server &s)
{
    {
        SCOPED_TRACE("texts");
        checkColumn(s, "t", textCases(hostile_values::everyTextCase()));
    }
    {
        SCOPED_TRACE("binary");
        checkColumn(s, "b", binaryCases());
    }
    {
        SCOPED_TRACE("integers");
        checkColumn(s, "i", integerCases());
    }
    {
        SCOPED_TRACE("doubles");
        checkColumn(s, "d", doubleCases());
    }
    {
        SCOPED_TRACE("dates");
        checkColumn(s, "dd", dateCases());
    }
    {
        SCOPED_TRACE("date-times");
        checkColumn(s, "ts", dateTimeCases());
    }
}

// NUL in a text: stored and found where the server's text holds it; elsewhere the driver's
// failure, with nothing stored and no value in the error state.
inline void checkNulInText(const Server &s)
{
    const QList<BoundCase> cases = textCases(hostile_values::withNul());
    if (s.textHoldsNul) {
        checkColumn(s, "t", cases);
        return;
    }
    ASSERT_TRUE(s.db->execute(QStringLiteral("DELETE FROM %1").arg(s.table), {})) << errorOf(s);
    const QString insert = QStringLiteral("INSERT INTO %1 (id, t) VALUES (?, ?)").arg(s.table);
    for (const BoundCase &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(s.db->execute(insert, {1, c.given}));
        EXPECT_EQ(s.db->getLastErrorSqlString(), insert);
        EXPECT_FALSE(s.db->getLastErrorString().contains(QStringLiteral("OR 1=1")));
        EXPECT_EQ(column(s, QStringLiteral("SELECT COUNT(*) FROM %1").arg(s.table), {}), QList<QVariant>{0});
    }
}

} // namespace bound_values

#endif // DBAPI_TESTS_BOUND_VALUES_CHECK_H
