/*
 * Runs the library's insert, update, select and deleteRow on dates, times and bytes and compares
 * the outcome with bound statements on the same table. The list functions supply values, and the
 * three check functions empty the table, fill it, and compare ids or stored texts. Row ids carry
 * the link between a value and its row, so each check gives every writer an id range of its own.
 * The checks expect a Target whose table already has the columns they name, and they delete
 * whatever rows it held.
 */
#ifndef DBAPI_TESTS_VALUE_TYPES_CHECK_H
#define DBAPI_TESTS_VALUE_TYPES_CHECK_H

// Date-times and bytes through every writer, judged on the server: a date-time condition must
// reach exactly the rows that a bound parameter with the same value reaches, and bytes must be
// stored as given, read back in hexadecimal, and found again by a condition on them.

#include "local_time_zone.h"
#include "qt_compat.h"
#include "round_trip_check.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QSet>

#include <algorithm>

namespace value_types {

using round_trip::Target;

using test_zone::LocalTimeZone;

const QDate kDay(2024, 3, 5);

// Local moments a few milliseconds and a few hours apart, so that a dropped fraction or a
// dropped zone reaches other rows.
inline QList<QDateTime> storedMoments()
{
    // The position in this list becomes the row's id in checkDateTimeConditions(): 07:08:09.500 is
    // id 3 and the next day's midnight is id 8. No time spec is given, so Qt takes them as local
    // time.
    return {QDateTime(kDay, QTime(2, 0)),         QDateTime(kDay, QTime(7, 8, 9)),
            QDateTime(kDay, QTime(7, 8, 9, 200)), QDateTime(kDay, QTime(7, 8, 9, 500)),
            QDateTime(kDay, QTime(7, 8, 9, 800)), QDateTime(kDay, QTime(7, 8, 10)),
            QDateTime(kDay, QTime(12, 8, 9, 500)), QDateTime(kDay, QTime(20, 0)),
            QDateTime(kDay.addDays(1), QTime(0, 0))};
}

// Which stored rows these reach depends on the local zone. Five hours behind UTC, 12:08:09.500 UTC
// is the local 07:08:09.500 of id 3, and 13:08:09.200 at +01:00 is the 07:08:09.200 of id 2. The
// entry at +08:00 is the same instant as 12:08:09.500 UTC, so both must select the same rows. The
// last two are plain dates, which checkStoredDateTimes() filters out.
inline QList<QVariant> momentConditions()
{
    const auto offset = [](const QTime &time, int hours) {
        return QDateTime(kDay, time, Qt::OffsetFromUTC, hours * 3600);
    };
    return {QDateTime(kDay, QTime(7, 8, 9)),
            QDateTime(kDay, QTime(7, 8, 9, 500)),
            QDateTime(kDay, QTime(7, 8, 9, 500), Qt::UTC),
            QDateTime(kDay, QTime(12, 8, 9, 500), Qt::UTC),
            QDateTime(kDay, QTime(2, 0), Qt::UTC),
            offset(QTime(13, 8, 9, 200), 1),
            offset(QTime(9, 8, 9, 800), -3),
            offset(QTime(20, 8, 9, 500), 8),
            kDay,
            kDay.addDays(1)};
}

inline QList<QVariant> timeConditions()
{
    // 12:00 equals no stored time but splits the rows for the ordering operators; 00:00 is the
    // time of the last stored moment.
    return {QTime(7, 8, 9), QTime(7, 8, 9, 500), QTime(12, 0), QTime(0, 0)};
}

inline std::string describe(const QVariant &value)
{
    if (vexa_dbms::qt_compat::typeId(value) == QMetaType::QDateTime) {
        const QDateTime dateTime = value.toDateTime();
        // The ISO text of a UTC value ends in Z and that of an offset value in its offset, while
        // local time has no suffix. The added word keeps the trace unambiguous.
        return dateTime.toString(Qt::ISODateWithMs).toStdString()
               + (dateTime.timeSpec() == Qt::LocalTime ? " local" : "");
    }
    return value.toString().toStdString() + " (" + value.typeName() + ")";
}

inline QList<int> apiIds(const Target &t, const QString &sql)
{
    // Reads through t.api, the object that opened the transaction, so changes not yet committed
    // are visible. A failed statement is reported and then yields an empty list, as the
    // expectation does not stop the test.
    QSqlQuery query;
    EXPECT_TRUE(t.api->execute(sql, query)) << round_trip::apiError(t);
    QList<int> ids;
    while (query.next())
        ids << query.value(0).toInt();
    return ids;
}

inline QList<int> apiSelectIds(const Target &t, const vexa_dbms::CDbCondition &condition)
{
    QSqlQuery query;
    const QString id = QStringLiteral("id");
    // The order matters: callers compare the result as a list with ids the bound query sorted
    // ascending.
    EXPECT_TRUE(t.api->select(t.table, {id}, condition, {vexa_dbms::CDbOrder(id, vexa_dbms::CDbOrder::ORDER_ASC)}, query))
        << round_trip::apiError(t);
    QList<int> ids;
    while (query.next())
        ids << query.value(0).toInt();
    return ids;
}

// The table holds id, the moment columns, the time column (if any) and w (text). Rows come from
// the insert writers (rowsFromLibrary, so that conditions are judged against the texts they
// store) or from bound parameters. Every condition runs through select, update and deleteRow;
// the last two inside a transaction that is rolled back.
inline void checkDateTimeConditions(const Target &t, const QStringList &momentColumns,
                                    const QString &timeColumn, bool rowsFromLibrary)
{
    const QString id = QStringLiteral("id"), w = QStringLiteral("w");
    round_trip::boundColumn(t, QStringLiteral("DELETE FROM %1").arg(t.boundTable));
    const QList<QDateTime> moments = storedMoments();
    // Rows below are built in this same order: id, one value for each moment column, the time if
    // there is one, then w. With two moment columns and a time column, row 3 is 3, moment, moment,
    // 07:08:09.500 and "-".
    QStringList columns{id};
    columns << momentColumns;
    if (!timeColumn.isEmpty())
        columns << timeColumn;
    columns << w;

    QList<QList<QVariant>> rows;
    for (int i = 0; i < moments.size(); ++i) {
        QList<QVariant> row{i};
        for (int c = 0; c < momentColumns.size(); ++c)
            row << moments.at(i);
        if (!timeColumn.isEmpty())
            row << moments.at(i).time();
        row << QStringLiteral("-");
        rows << row;
    }
    if (rowsFromLibrary) {
        ASSERT_TRUE(t.api->insert(t.table, columns, rows, 4)) << round_trip::apiError(t);
    } else {
        // Four columns give "?,?,?,?," and dropping the last character leaves one mark for each
        // column.
        const QString marks = QStringLiteral("?,").repeated(columns.size()).chopped(1);
        for (const QList<QVariant> &row : rows)
            round_trip::boundColumn(t, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                           .arg(t.boundTable, columns.join(QLatin1Char(',')), marks), row);
    }
    // On an empty table every comparison below would hold with empty lists on both sides, so a
    // short fill has to stop the check here.
    ASSERT_EQ(round_trip::boundCount(t), moments.size());
    const QList<int> allIds = apiIds(t, QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(t.boundTable));

    QList<std::pair<QString, QList<QVariant>>> checks;
    // Each moment column gets all ten conditions. With six operators that is 60 rounds a column,
    // and the time column adds 24.
    for (const QString &column : momentColumns)
        checks.append({column, momentConditions()});
    if (!timeColumn.isEmpty())
        checks.append({timeColumn, timeConditions()});
    // Each pair must name the same comparison twice: the number goes to the library's condition,
    // the text into the bound query that sets the expectation.
    const std::pair<int, const char *> operators[] = {
        {vexa_dbms::CDbCondition::CMP_GREATER, ">"},    {vexa_dbms::CDbCondition::CMP_LESS, "<"},
        {vexa_dbms::CDbCondition::CMP_EQUAL, "="},      {vexa_dbms::CDbCondition::CMP_GREATER_EQUAL, ">="},
        {vexa_dbms::CDbCondition::CMP_LESS_EQUAL, "<="}, {vexa_dbms::CDbCondition::CMP_NOT_EQUAL, "<>"},
    };
    for (const auto &check : checks) {
        for (const QVariant &value : check.second) {
            for (const auto &op : operators) {
                SCOPED_TRACE(check.first.toStdString() + " " + op.second + " " + describe(value));
                // The server decides what is right, so no zone or rounding rule is repeated here.
                // In a column that keeps milliseconds, > with the local 07:08:09.500 gives ids 4
                // to 8.
                const QList<int> expected = round_trip::ints(round_trip::boundColumn(
                    t, QStringLiteral("SELECT id FROM %1 WHERE %2 %3 ? ORDER BY id")
                           .arg(t.boundTable, check.first, QLatin1String(op.second)),
                    {value}));
                const vexa_dbms::CDbCondition condition = test_values::cond(check.first, value, op.first);
                EXPECT_EQ(apiSelectIds(t, condition), expected) << t.api->getLastSqlString().toStdString();

                // The rollback puts w back to "-", so "hit" marks the rows of this condition
                // alone. Both calls are asserted because a change that stayed would spoil every
                // later round.
                ASSERT_TRUE(t.api->transaction()) << round_trip::apiError(t);
                EXPECT_TRUE(t.api->update(t.table, {w}, {QStringLiteral("hit")}, condition)) << round_trip::apiError(t);
                EXPECT_EQ(apiIds(t, QStringLiteral("SELECT id FROM %1 WHERE w = 'hit' ORDER BY id").arg(t.boundTable)),
                          expected);
                ASSERT_TRUE(t.api->rollback()) << round_trip::apiError(t);

                ASSERT_TRUE(t.api->transaction()) << round_trip::apiError(t);
                EXPECT_TRUE(t.api->deleteRow(t.table, condition)) << round_trip::apiError(t);
                // What must survive is all ids less the expected ones, in unchanged order: 0 to 8
                // without 4 to 8 leaves 0 to 3.
                QList<int> kept = allIds;
                for (const int gone : expected)
                    kept.removeOne(gone);
                EXPECT_EQ(apiIds(t, QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(t.boundTable)), kept);
                ASSERT_TRUE(t.api->rollback()) << round_trip::apiError(t);
            }
        }
    }
}

// Date-times stored by insert (both forms) and update hold what a bound insert of the same
// value holds, local, UTC and offset alike. The table holds id and the moment columns.
inline void checkStoredDateTimes(const Target &t, const QStringList &momentColumns)
{
    const QString id = QStringLiteral("id");
    round_trip::boundColumn(t, QStringLiteral("DELETE FROM %1").arg(t.boundTable));
    QList<QDateTime> moments;
    for (const QVariant &value : momentConditions()) {
        if (vexa_dbms::qt_compat::typeId(value) == QMetaType::QDateTime)
            moments << value.toDateTime();
    }
    const QString marks = QStringLiteral("?,").repeated(momentColumns.size() + 1).chopped(1);
    // Each moment is stored four times: 100 + i by the single-row insert, 200 + i by the rows
    // form, 300 + i by update and 400 + i by bound parameters as the reference. The eight moments
    // keep the ranges apart.
    for (int i = 0; i < moments.size(); ++i) {
        SCOPED_TRACE(describe(moments.at(i)));
        QList<QVariant> same;
        for (int c = 0; c < momentColumns.size(); ++c)
            same << moments.at(i);
        EXPECT_TRUE(t.api->insert(t.table, QStringList{id} + momentColumns, QList<QVariant>{100 + i} + same))
            << round_trip::apiError(t);
        EXPECT_TRUE(t.api->insert(t.table, QStringList{id} + momentColumns,
                                  QList<QList<QVariant>>{QList<QVariant>{200 + i} + same}, 2))
            << round_trip::apiError(t);
        // The row starts with its id alone, so the moment columns must allow being left out, and
        // what they hold afterwards comes from the update.
        EXPECT_TRUE(t.api->insert(t.table, {id}, QList<QVariant>{300 + i})) << round_trip::apiError(t);
        EXPECT_TRUE(t.api->update(t.table, momentColumns, same, test_values::equals(id, 300 + i)))
            << round_trip::apiError(t);
        round_trip::boundColumn(t, QStringLiteral("INSERT INTO %1 (id,%2) VALUES (%3)")
                                       .arg(t.boundTable, momentColumns.join(QLatin1Char(',')), marks),
                                QList<QVariant>{400 + i} + same);
        for (const QString &column : momentColumns) {
            // Held in a variable because the pointer from constData() is used through the rest of
            // the loop body.
            const QByteArray name = column.toLatin1();
            const QString bound = round_trip::boundText(t, name.constData(), 400 + i);
            // Four empty readings would agree with each other, so the reference has to hold
            // something first.
            EXPECT_FALSE(bound.isEmpty()) << column.toStdString();
            for (const int row : {100 + i, 200 + i, 300 + i})
                EXPECT_EQ(round_trip::boundText(t, name.constData(), row), bound) << column.toStdString() << " row " << row;
        }
    }
}

struct BytesCase {
    const char *label;
    QByteArray bytes;
};

// Bytes that are no UTF-8 text, so they take the binary literal.
inline QList<BytesCase> binaryCases()
{
    QByteArray everyByte;
    // The counter is an int because an eight-bit one would wrap after 255 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b)
        everyByte.append(static_cast<char>(b));
    QByteArray megabyte(1 << 20, Qt::Uninitialized);
    // The fixed start value makes the megabyte the same in every run. The arithmetic wraps at 32
    // bits, and the top byte is taken because the low bits of such a generator repeat after short
    // periods.
    quint32 state = 0x9E3779B9u;
    for (char &byte : megabyte) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    QByteArray backwards = everyByte;
    std::reverse(backwards.begin(), backwards.end());
    // The contents must all differ, since checkBytes() expects three rows for each. The length 5
    // is needed because a constructor given the pointer alone stops at the first NUL, and the
    // literal is split so that \x01 does not take the hex digits a, b and c with it.
    return {
        {"every byte value", everyByte},
        {"every byte value backwards", backwards},
        {"NUL-led", QByteArray("\0\x01" "abc", 5)},
        {"NUL only", QByteArray(1, '\0')},
        {"one 0xFF", QByteArray("\xff")},
        {"0xFF run", QByteArray(4096, '\xff')},
        {"quote, backslash and 0xFF", QByteArray("'\\\xff'\\")},
        {"encoded surrogate", QByteArray("\xed\xa0\x80")},
        {"overlong slash", QByteArray("\xc0\xaf")},
        {"cut-short sequence", QByteArray("caf\xc3")},
        {"1 MB", megabyte},
    };
}

// UTF-8 text held in a QByteArray: text columns store it as the text, as before.
inline QList<BytesCase> utf8TextCases()
{
    // The texts cover characters of one to four bytes in UTF-8, so the text column's character set
    // must hold four-byte ones.
    return {
        {"plain", QByteArray("station")},
        {"apostrophe and backslash", QByteArray("C:\\pump's valve\\")},
        {"accents and CJK", QByteArray("caf\xc3\xa9 \xe4\xb8\xad")},
        {"four-byte character", QByteArray("\xf0\x9f\x98\x80")},
        {"empty", QByteArray("")},
    };
}

inline QString hexOf(const QByteArray &bytes)
{
    // Two digits a byte with leading zeros kept: the bytes 00 01 FF give 0001FF.
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// The table holds id (integer key), b (the database's binary type) and v (text); binaryHexOf
// is the server's hexadecimal of a binary column %1, t.hexOf that of a text column's UTF-8.
inline void checkBytes(const Target &t, const QString &binaryHexOf, const QList<BytesCase> &binary,
                       const QList<BytesCase> &text)
{
    const QString id = QStringLiteral("id"), b = QStringLiteral("b"), v = QStringLiteral("v");
    round_trip::boundColumn(t, QStringLiteral("DELETE FROM %1").arg(t.boundTable));
    // The same target with the hexadecimal expression of the binary column, so that storedBytes()
    // can read b; t itself stays in use for v.
    const Target binaryTarget{t.api, t.bound, t.table, t.boundTable, binaryHexOf};

    // Three writers store each case: i by the single-row insert, 1000 + i by the rows form, 2000 +
    // i by update over empty bytes. A list of more than 1000 cases would make the ids collide.
    for (int i = 0; i < binary.size(); ++i) {
        const BytesCase &c = binary.at(i);
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(t.api->insert(t.table, {id, b}, QList<QVariant>{i, c.bytes})) << round_trip::apiError(t);
        EXPECT_TRUE(t.api->insert(t.table, {id, b}, QList<QList<QVariant>>{{1000 + i, c.bytes}}, 3))
            << round_trip::apiError(t);
        EXPECT_TRUE(t.api->insert(t.table, {id, b}, QList<QVariant>{2000 + i, QByteArray("")})) << round_trip::apiError(t);
        EXPECT_TRUE(t.api->update(t.table, {b}, {c.bytes}, test_values::equals(id, 2000 + i))) << round_trip::apiError(t);
        for (const int row : {i, 1000 + i, 2000 + i})
            EXPECT_EQ(round_trip::storedBytes(binaryTarget, "b", row), hexOf(c.bytes)) << "row " << row;
    }
    // A second pass, so that each condition has to pick its three rows while those of the later
    // cases are still there. Each round deletes its own rows, which also checks that deleteRow
    // takes no others.
    for (int i = 0; i < binary.size(); ++i) {
        const BytesCase &c = binary.at(i);
        SCOPED_TRACE(c.label);
        EXPECT_EQ(apiSelectIds(t, test_values::equals(b, c.bytes)), (QList<int>{i, 1000 + i, 2000 + i}));
        const int before = round_trip::boundCount(t);
        EXPECT_TRUE(t.api->deleteRow(t.table, test_values::equals(b, c.bytes))) << round_trip::apiError(t);
        EXPECT_EQ(round_trip::boundCount(t), before - 3);
    }

    for (int i = 0; i < text.size(); ++i) {
        const BytesCase &c = text.at(i);
        SCOPED_TRACE(c.label);
        const int row = 3000 + i;
        EXPECT_TRUE(t.api->insert(t.table, {id, v}, QList<QVariant>{row, c.bytes})) << round_trip::apiError(t);
        EXPECT_EQ(round_trip::storedBytes(t, "v", row), hexOf(c.bytes));
        EXPECT_EQ(round_trip::boundText(t, "v", row), QString::fromUtf8(c.bytes));
        // Found by the bytes and by the text they hold, as bound text finds it.
        const QList<int> expected = round_trip::boundIdsWhere(t, "v", QString::fromUtf8(c.bytes));
        // Checks the reference itself: a lookup that also matched another row would make the next
        // comparison meaningless. Earlier cases no longer interfere, as their texts got a "!" at
        // the end.
        EXPECT_EQ(expected, QList<int>{row});
        EXPECT_EQ(apiSelectIds(t, test_values::equals(v, c.bytes)), expected);
        // The bytes serve as new value and as condition in one statement: "station" is looked up
        // and becomes "station!", and the empty text becomes "!".
        EXPECT_TRUE(t.api->update(t.table, {v}, {c.bytes + QByteArray("!")}, test_values::equals(v, c.bytes)))
            << round_trip::apiError(t);
        EXPECT_EQ(round_trip::boundText(t, "v", row), QString::fromUtf8(c.bytes) + QLatin1Char('!'));
    }
}

} // namespace value_types

#endif // DBAPI_TESTS_VALUE_TYPES_CHECK_H
