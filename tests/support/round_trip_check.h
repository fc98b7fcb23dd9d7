#ifndef DBAPI_TESTS_ROUND_TRIP_CHECK_H
#define DBAPI_TESTS_ROUND_TRIP_CHECK_H

// Every writer of values against a bound-parameter query on a connection of the test's own:
// the text a server holds after insert (both forms) and update, and the rows that select,
// update and deleteRow reach with a condition on each value. A value that leaves its literal,
// or an escape that the server reads otherwise, shows as another text or another set of rows.

#include "hostile_values.h"
#include "qstring_printer.h"
#include "test_values.h"

#include <db_base_api.h>

#include <gtest/gtest.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include <string>

namespace round_trip {

using hostile_values::ValueCase;

// A table with the columns id (integer key), v and w (text, compared byte for byte).
struct Target {
    vexa_dbms::CDbBaseApi *api;
    QSqlDatabase bound;  // for the bound-parameter queries; its string mode never matters
    QString table;       // as the facade is given it
    QString boundTable;  // as the bound connection reaches it
};

inline QList<QVariant> boundColumn(const Target &t, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery query(t.bound);
    EXPECT_TRUE(query.prepare(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
    for (const QVariant &bind : binds)
        query.addBindValue(bind);
    EXPECT_TRUE(query.exec()) << sql.toStdString() << ": " << query.lastError().text().toStdString();
    QList<QVariant> values;
    while (query.next())
        values << query.value(0);
    return values;
}

inline QList<int> ints(const QList<QVariant> &values)
{
    QList<int> numbers;
    for (const QVariant &value : values)
        numbers << value.toInt();
    return numbers;
}

// The ids whose column holds exactly text, as a bound parameter finds them.
inline QList<int> boundIdsWhere(const Target &t, const char *column, const QString &text)
{
    return ints(boundColumn(t, QStringLiteral("SELECT id FROM %1 WHERE %2 = ? ORDER BY id")
                                   .arg(t.boundTable, QLatin1String(column)),
                            {text}));
}

inline int boundCount(const Target &t)
{
    const QList<QVariant> count = boundColumn(t, QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.boundTable));
    return count.isEmpty() ? -1 : count.first().toInt();
}

inline QString boundText(const Target &t, const char *column, int id)
{
    const QList<QVariant> text = boundColumn(
        t, QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(QLatin1String(column), t.boundTable), {id});
    return text.size() == 1 ? text.first().toString() : QStringLiteral("<%1 rows>").arg(text.size());
}

inline std::string traceOf(const ValueCase &c)
{
    return std::string(c.label) + " [" + c.given.toStdString() + "]";
}

inline std::string apiError(const Target &t)
{
    return t.api->getLastErrorString().toStdString();
}

// Empties the table first. Rows id and 1000 + id hold each value: the two insert forms write
// them, then bound parameters write them again for the conditions.
inline void checkEveryWriter(const Target &t, const QList<ValueCase> &cases)
{
    using test_values::equals;
    const QString id = QStringLiteral("id"), v = QStringLiteral("v"), w = QStringLiteral("w");
    boundColumn(t, QStringLiteral("DELETE FROM %1").arg(t.boundTable));
    const int n = cases.size();

    QList<QList<QVariant>> rows;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(traceOf(cases.at(i)));
        EXPECT_TRUE(t.api->insert(t.table, {id, v, w}, QList<QVariant>{i, cases.at(i).given, QStringLiteral("-")}))
            << apiError(t);
        rows << QList<QVariant>{1000 + i, cases.at(i).given, QStringLiteral("-")};
    }
    EXPECT_TRUE(t.api->insert(t.table, {id, v, w}, rows, 7)) << apiError(t);
    EXPECT_EQ(boundCount(t), 2 * n) << "no insert may add or lose rows";
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(traceOf(cases.at(i)));
        EXPECT_EQ(boundText(t, "v", i), cases.at(i).stored);
        EXPECT_EQ(boundText(t, "v", 1000 + i), cases.at(i).stored);
    }

    // The conditions are judged on rows that bound parameters wrote, whatever the inserts did.
    boundColumn(t, QStringLiteral("DELETE FROM %1").arg(t.boundTable));
    for (int i = 0; i < n; ++i) {
        for (const int rowId : {i, 1000 + i})
            boundColumn(t, QStringLiteral("INSERT INTO %1 (id, v, w) VALUES (?, ?, '-')").arg(t.boundTable),
                        {rowId, cases.at(i).stored});
    }
    ASSERT_EQ(boundCount(t), 2 * n);

    for (const ValueCase &c : cases) {
        SCOPED_TRACE(traceOf(c));
        QSqlQuery query;
        if (!t.api->select(t.table, {id}, equals(v, c.given),
                           {vexa_dbms::CDbOrder(id, vexa_dbms::CDbOrder::ORDER_ASC)}, query)) {
            ADD_FAILURE() << "select: " << apiError(t);
            continue;
        }
        QList<int> found;
        while (query.next())
            found << query.value(0).toInt();
        EXPECT_EQ(found, boundIdsWhere(t, "v", c.stored));
    }

    for (const ValueCase &c : cases) {
        SCOPED_TRACE(traceOf(c));
        EXPECT_TRUE(t.api->update(t.table, {w}, {c.given}, equals(v, c.given))) << apiError(t);
        EXPECT_EQ(boundIdsWhere(t, "w", c.stored), boundIdsWhere(t, "v", c.stored));
    }
    EXPECT_EQ(ints(boundColumn(t, QStringLiteral("SELECT id FROM %1 WHERE w <> v").arg(t.boundTable))),
              QList<int>());

    for (const ValueCase &c : cases) {
        SCOPED_TRACE(traceOf(c));
        const int before = boundCount(t);
        const int matching = boundIdsWhere(t, "v", c.stored).size();
        EXPECT_TRUE(t.api->deleteRow(t.table, equals(v, c.given))) << apiError(t);
        EXPECT_EQ(boundCount(t), before - matching);
        EXPECT_EQ(boundIdsWhere(t, "v", c.stored), QList<int>());
    }
    EXPECT_EQ(boundCount(t), 0);
}

// Values that no statement text can carry to this server (NUL on PostgreSQL and SQLite): every
// writer fails with the driver's error and the table stays as it was.
inline void checkEveryWriterRefuses(const Target &t, const QList<ValueCase> &cases)
{
    using test_values::equals;
    const QString id = QStringLiteral("id"), v = QStringLiteral("v"), w = QStringLiteral("w");
    boundColumn(t, QStringLiteral("DELETE FROM %1").arg(t.boundTable));
    ASSERT_TRUE(t.api->insert(t.table, {id, v, w}, QList<QVariant>{1, QStringLiteral("a"), QStringLiteral("b")}))
        << apiError(t);
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(traceOf(c));
        QSqlQuery query;
        EXPECT_FALSE(t.api->insert(t.table, {id, v, w}, QList<QVariant>{2, c.given, QStringLiteral("-")}));
        EXPECT_FALSE(t.api->getLastErrorSqlString().isEmpty());
        EXPECT_FALSE(t.api->insert(t.table, {id, v, w}, QList<QList<QVariant>>{{3, c.given, QStringLiteral("-")}}, 5));
        EXPECT_FALSE(t.api->update(t.table, {w}, {c.given}));
        EXPECT_FALSE(t.api->update(t.table, {w}, {QStringLiteral("x")}, equals(v, c.given)));
        EXPECT_FALSE(t.api->deleteRow(t.table, equals(v, c.given)));
        EXPECT_FALSE(t.api->select(t.table, equals(v, c.given), query));
        EXPECT_NE(t.api->getLastErrorNumber(), -1);
        EXPECT_EQ(boundCount(t), 1);
        EXPECT_EQ(boundText(t, "v", 1), QStringLiteral("a"));
        EXPECT_EQ(boundText(t, "w", 1), QStringLiteral("b"));
    }
}

} // namespace round_trip

#endif // DBAPI_TESTS_ROUND_TRIP_CHECK_H
