#ifndef DBAPI_TESTS_BULK_ROUND_TRIP_H
#define DBAPI_TESTS_BULK_ROUND_TRIP_H

// bulkInsert against bound-parameter queries on a connection of the test's own: every text case
// must be stored byte for byte as its expected text, and every typed value exactly as a bound
// parameter of the same value stores it. A value that left its field or line shows as another
// text, a shifted column or another number of rows.

#include "hostile_values.h"
#include "qstring_printer.h"
#include "qt_compat.h"
#include "round_trip_check.h"

#include <db_base_api.h>

#include <gtest/gtest.h>

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace bulk_round_trip {

using hostile_values::ValueCase;
using round_trip::Target;

// Rows (id, v, w) of every case, w a separator-laden neighbour that must stay in its own field.
inline QList<QVariantList> textRows(const QList<ValueCase> &cases, int firstId = 1)
{
    QList<QVariantList> rows;
    for (int i = 0; i < cases.size(); ++i)
        rows << QVariantList{firstId + i, cases.at(i).given, QStringLiteral("\t|\n|\\N|\r\n")};
    return rows;
}

// Empties t's table (id, v, w), loads every case and checks each stored text. Also a null row.
inline void checkTexts(const Target &t, const QList<ValueCase> &cases)
{
    round_trip::boundColumn(t, QStringLiteral("DELETE FROM %1").arg(t.boundTable));
    QList<QVariantList> rows = textRows(cases);
    rows << QVariantList{0, QVariant(), vexa_dbms::qt_compat::nullOf(QMetaType::QString)};
    ASSERT_TRUE(t.api->bulkInsert(t.table, {QStringLiteral("id"), QStringLiteral("v"), QStringLiteral("w")}, rows))
        << round_trip::apiError(t) << "\n" << t.api->getLastErrorSqlString().toStdString();
    EXPECT_EQ(round_trip::boundCount(t), rows.size()) << "a value added or swallowed a row";
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(round_trip::traceOf(cases.at(i)));
        EXPECT_EQ(round_trip::storedBytes(t, "v", i + 1), round_trip::bytesOf(cases.at(i).stored))
            << "[" << round_trip::boundText(t, "v", i + 1).toStdString() << "]";
        EXPECT_EQ(round_trip::storedBytes(t, "w", i + 1), round_trip::bytesOf(QStringLiteral("\t|\n|\\N|\r\n")));
    }
    EXPECT_EQ(round_trip::ints(round_trip::boundColumn(
                  t, QStringLiteral("SELECT id FROM %1 WHERE v IS NULL AND w IS NULL").arg(t.boundTable))),
              QList<int>{0});
}

// Values that this server cannot store (NUL on PostgreSQL and SQLite): the call fails and the
// table keeps what it held.
inline void checkRefused(const Target &t, const QList<ValueCase> &cases)
{
    round_trip::boundColumn(t, QStringLiteral("DELETE FROM %1").arg(t.boundTable));
    round_trip::boundColumn(t, QStringLiteral("INSERT INTO %1 (id, v, w) VALUES (1, 'a', 'b')").arg(t.boundTable));
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(round_trip::traceOf(c));
        const QList<QVariantList> rows{{2, QStringLiteral("before")}, {3, c.given}, {4, QStringLiteral("after")}};
        EXPECT_FALSE(t.api->bulkInsert(t.table, {QStringLiteral("id"), QStringLiteral("v")}, rows));
        EXPECT_FALSE(t.api->getLastErrorString().isEmpty());
        EXPECT_EQ(round_trip::boundCount(t), 1);
    }
}

// Values that bulkInsert must store as insert() does, for columns (id, at, stamp, d, n, v):
// a date-time, a date-time with zone, a double, a decimal of scale 2, a text.
inline QList<QString> agreementColumns()
{
    return {QStringLiteral("id"), QStringLiteral("at"), QStringLiteral("stamp"),
            QStringLiteral("d"), QStringLiteral("n"), QStringLiteral("v")};
}

inline QList<QVariantList> agreementValues()
{
    const QDateTime utc(QDate(2024, 3, 5), QTime(7, 8, 9, 500), Qt::UTC);
    const QDateTime offset(QDate(2024, 3, 5), QTime(7, 8, 9, 500), Qt::OffsetFromUTC, 5 * 3600 + 1800);
    const QDateTime local(QDate(2024, 3, 5), QTime(7, 8, 9));
    return {{utc, utc, -0.0, 1.005, QStringLiteral("中文")},
            {offset, offset, 2.5, 12.345, QStringLiteral("é'\\")},
            {local, local, 1e-5, -1.005, QStringLiteral("plain")}};
}

// Rows (id, v) of one shared text of about 100 KB: count / 10 MB go to the server, which takes a
// while to store them, and the test holds only one text.
inline QList<QVariantList> longLoadRows(int count)
{
    const QString text = QStringLiteral("a row of some length ").repeated(5000);
    QList<QVariantList> rows;
    for (int id = 1; id <= count; ++id)
        rows << QVariantList{id, text};
    return rows;
}

// A session statement for both writers, and one more for bulkInsert alone.
struct Session {
    const char *both;
    const char *bulkOnly;
};

// Typed columns: d double, n 64-bit integer, b bool, day date, at date-time, bin binary.
inline const QStringList &typedColumns()
{
    static const QStringList columns{QStringLiteral("d"), QStringLiteral("n"), QStringLiteral("b"),
                                     QStringLiteral("day"), QStringLiteral("at"), QStringLiteral("bin")};
    return columns;
}

inline QList<QVariantList> typedValues()
{
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char>(b);
    const QDateTime at(QDate(2024, 3, 5), QTime(7, 8, 9, 123));
    return {
        {0.1, QVariant(qlonglong(9007199254740993LL)), true, QDate(2024, 3, 5), at, everyByte},
        {-2.5e300, QVariant(qlonglong(-9223372036854775807LL - 1)), false, QDate(1999, 12, 31),
         QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)), QByteArray("\t\n\\\r\0N", 6)},
        {1234567.5, 0, QVariant(), vexa_dbms::qt_compat::nullOf(QMetaType::QDate), QVariant(), QByteArray("\\N")},
        {5e-324, 42, true, QDate(2000, 2, 29), at.addSecs(3600), QByteArray("")},
        {vexa_dbms::qt_compat::nullOf(QMetaType::Double), QVariant(qlonglong(9223372036854775807LL)), false, QDate(1970, 1, 1),
         QDateTime(QDate(1970, 1, 2), QTime(0, 0)), vexa_dbms::qt_compat::nullOf(QMetaType::QByteArray)},
    };
}

// renders: per typed column the server's exact text of column %1 (its bytes, its number).
// table: (id, d, n, b, day, at, bin). Row id i from bulkInsert is compared with row 1000 + i
// written by bound parameters.
inline void checkTypedAgainstBound(const Target &t, const QStringList &renders)
{
    round_trip::boundColumn(t, QStringLiteral("DELETE FROM %1").arg(t.boundTable));
    const QList<QVariantList> values = typedValues();
    QList<QVariantList> rows;
    for (int i = 0; i < values.size(); ++i)
        rows << (QVariantList{i + 1} + values.at(i));
    ASSERT_TRUE(t.api->bulkInsert(t.table, QStringList{QStringLiteral("id")} + typedColumns(), rows))
        << round_trip::apiError(t) << "\n" << t.api->getLastErrorSqlString().toStdString();
    for (int i = 0; i < values.size(); ++i) {
        round_trip::boundColumn(t, QStringLiteral("INSERT INTO %1 (id, %2) VALUES (?, ?, ?, ?, ?, ?, ?)")
                                       .arg(t.boundTable, typedColumns().join(QLatin1String(", "))),
                                QVariantList{1001 + i} + values.at(i));
    }
    ASSERT_EQ(round_trip::boundCount(t), 2 * values.size());
    for (int c = 0; c < typedColumns().size(); ++c) {
        const QString render = renders.at(c).arg(typedColumns().at(c));
        for (int i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(QStringLiteral("column %1, row %2").arg(typedColumns().at(c)).arg(i + 1).toStdString());
            const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(render, t.boundTable);
            const QList<QVariant> bulk = round_trip::boundColumn(t, sql, {i + 1});
            const QList<QVariant> bound = round_trip::boundColumn(t, sql, {1001 + i});
            ASSERT_EQ(bulk.size(), 1);
            ASSERT_EQ(bound.size(), 1);
            EXPECT_EQ(bulk.first().isNull(), bound.first().isNull());
            EXPECT_EQ(bulk.first().toString(), bound.first().toString());
        }
    }
}

} // namespace bulk_round_trip

#endif // DBAPI_TESTS_BULK_ROUND_TRIP_H
