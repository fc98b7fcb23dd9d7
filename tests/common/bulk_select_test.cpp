// bulkSelect on every database here: the same values as a plain QSqlQuery on the same connection
// (type and value, every class of value each database stores), the caller's stop after any row,
// an empty result, the caller's own SQL, a throwing row function, the observer's one event.

#include "database_context.h"
#include "local_time_zone.h"

#include <QtSql/QSqlError>
#include <QtSql/QSqlRecord>

#include <cmath>
#include <stdexcept>

using namespace vexa_dbms;
using common_tests::DatabaseContext;
using common_tests::Server;

namespace {

using Rows = QList<QVariantList>;

// Columns, and rows as SQL literals, that cover what the database stores: NULL, the integer
// extremes, doubles with their non-finite values where stored, numerics past a double's digits,
// texts of several scripts, bytes, dates, times and date-times with fractions and zones, bools.
struct ValueTable {
    // Read with QString::fromLatin1, so it has to stay plain ASCII, while the rows go through
    // fromUtf8 and may hold any script. The first column has to be id, because the test sorts by
    // it.
    const char *columns;
    QList<const char *> rows;
};

// SQLite has no literal for infinity: 9e999 and -9e999 are too large for a double and are stored
// as plus and minus infinity. X'' is an empty blob, which must stay apart from the NULL of row 1.
const ValueTable kSqliteValues{
    "id integer, i integer, d real, n numeric, t text, b blob, dt text, bo boolean",
    {"(1, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
     "(2, -9223372036854775808, 1.5, 12345678901234567890.123, 'plain', X'00FF10', '2024-03-05T07:08:09.500', 1)",
     "(3, 9223372036854775807, 9e999, '0.1', '汉字 Ελληνικά 😀 ''q'' \\', X'', '2024-03-05', 0)",
     "(4, 0, -9e999, 3.141592653589793, '', zeroblob(3), '2024-03-05T07:08:09.123+01:00', 1)"}};

// The unsigned maximum 18446744073709551615 does not fit a signed 64-bit integer, and
// -838:59:59.999 is no time of day, so both show how a column's type is chosen. The timestamp
// column says NULL outright, since a timestamp column without it may turn an inserted NULL into
// the current time.
const ValueTable kMysqlValues{
    "id int, i int, big bigint, ub bigint unsigned, d double, f float, n decimal(38,15), "
    "t varchar(100) CHARACTER SET utf8mb4, l varchar(20) CHARACTER SET latin1, b varbinary(20), "
    "bl blob, dt date, tm time(3), ts datetime(6), tz timestamp(3) NULL, bo boolean, bi bit(8), "
    "y year, e enum('a','b')",
    {"(1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
     "(2, -2147483648, -9223372036854775808, 18446744073709551615, 1.7976931348623157e308, 3.4e38, "
     "12345678901234567890.123456789012345, '汉字 Ελληνικά 😀 ''q'' \\\\', 'caf\\xe9', X'00FF10', X'', "
     "'2024-03-05', '-838:59:59.999', '2024-03-05 07:08:09.123456', '2024-03-05 07:08:09.123', 1, b'10101010', "
     "2024, 'b')",
     "(3, 2147483647, 9223372036854775807, 0, -0.1, 0.5, -0.000000000000001, '', '', X'', X'0001', "
     "'1000-01-01', '00:00:00', '9999-12-31 23:59:59.999999', '2038-01-19 03:14:07.999', 0, b'0', 1901, 'a')"}};

// The bytes 00 ff 10 5c 27 include a zero byte, a backslash and a quote, which a text form has to
// escape. The oid 4294967295 is past a signed 32-bit integer, and numeric(40,15) leaves room for
// 25 digits before the point.
const ValueTable kPgValues{
    "id int, s smallint, i int, big bigint, d double precision, r real, n numeric(40,15), nn numeric, "
    "t text, vc varchar(20), c char(5), b bytea, dt date, tm time(3), ttz timetz, ts timestamp(6), "
    "tstz timestamptz(3), bo boolean, u uuid, iv interval, j json, o oid",
    {"(1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
     "NULL, NULL, NULL, NULL)",
     "(2, -32768, -2147483648, -9223372036854775808, 1.7976931348623157e308, 3.4e38, "
     "12345678901234567890.123456789012345, 'NaN', '汉字 Ελληνικά 😀 ''q''', 'x', 'ab', '\\x00ff105c27'::bytea, "
     "'2024-03-05', '07:08:09.123', '07:08:09.5+05:30', '2024-03-05 07:08:09.123456', "
     "'2024-03-05 07:08:09.123+01', true, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '1 day 02:03:04', "
     "'{\"k\": [1, 2]}', 4294967295)",
     "(3, 32767, 2147483647, 9223372036854775807, 'NaN', 'Infinity', -0.000000000000001, "
     "123456789012345678901234567890.5, '', '', '', ''::bytea, '0001-01-01', '00:00:00', '23:59:59-12', "
     "'1970-01-01 00:00:00', '2038-01-19 03:14:07.999Z', false, '00000000-0000-0000-0000-000000000000', "
     "'-1 mon', 'null', 0)",
     "(4, 0, 0, 0, '-Infinity', '-Infinity', 0, 0, 'a\\b', 'b', 'c', '\\x'::bytea, '2000-02-29', '12:00:00', "
     "'12:00:00+00', '2000-02-29 12:00:00', '2000-02-29 12:00:00+00', true, "
     "'ffffffff-ffff-ffff-ffff-ffffffffffff', '0', '[]', 1)"}};

// Used in failure messages. The type name comes first because two values of different types can
// print the same text.
QString describe(const QVariant &value)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(value.typeName()), value.toString());
}

// Stricter than QVariant's own ==, which may convert between types and so could let an int 1 pass
// for a double 1.0. Type and null state are therefore compared first.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.userType() != b.userType() || a.isNull() != b.isNull())
        return false;
    // NaN is unequal to itself, so == would reject two correct NaN results. Both sides being NaN
    // counts as the same value.
    if (a.userType() == QMetaType::Double && std::isnan(a.toDouble()))
        return std::isnan(b.toDouble());
    // QDateTime compares instants, so 07:00 UTC equals 08:00 at +01:00. The kind of time has to
    // match as well.
    if (a.userType() == QMetaType::QDateTime && a.toDateTime().timeSpec() != b.toDateTime().timeSpec())
        return false;
    // The text catches what == lets through, such as one instant given with two different offsets.
    return a == b && a.toString() == b.toString();
}

// The helpers read the same SQL twice over one connection, first with QSqlQuery and then with
// bulkSelect, so session settings and the precision policy act on both reads alike.
class BulkSelect : public common_tests::DatabaseTest
{
protected:
    // Picks the table by server family, not by product: whatever is neither None nor MariaDB gets
    // the PostgreSQL values.
    const ValueTable &values() const
    {
        switch (context().server) {
        case Server::None: return kSqliteValues;
        case Server::MariaDB: return kMysqlValues;
        case Server::PostgreSQL: break;
        }
        return kPgValues;
    }

    // The rows as a plain QSqlQuery on the facade's own connection reads them.
    Rows queryRows(const QString &sql)
    {
        Rows rows;
        // Bound to the facade's connection; a query on another one would miss the SET statements
        // and the precision policy under test.
        QSqlQuery query(*db->getDatabase());
        // EXPECT rather than ASSERT, since a fatal assertion needs a void function and this one
        // returns the rows. After a failure the result is simply empty.
        EXPECT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
        while (query.next()) {
            QVariantList row;
            for (int c = 0; c < query.record().count(); ++c)
                row << query.value(c);
            rows << row;
        }
        return rows;
    }

    Rows bulkRows(const QString &sql)
    {
        Rows rows;
        // Returning true asks for the next row, so a true result here means that the whole result
        // was read.
        EXPECT_TRUE(db->bulkSelect(sql, [&rows](const QVariantList &row) {
            rows << row;
            return true;
        })) << db->getLastErrorString().toStdString();
        // The recorded statement must be the caller's text unchanged, also where the rows came
        // through COPY.
        EXPECT_EQ(db->getLastSqlString(), sql);
        return rows;
    }

    // The plain query runs first and bulkSelect second. Callers that ask the server for its last
    // statement depend on this order.
    void expectSameRows(const QString &sql, const std::string &where)
    {
        const Rows expected = queryRows(sql);
        const Rows got = bulkRows(sql);
        // Fatal, because the loops below index both lists by the expected size. It leaves this
        // function alone; a caller that must stop too wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(got.size(), expected.size()) << where;
        for (int r = 0; r < expected.size(); ++r) {
            ASSERT_EQ(got.at(r).size(), expected.at(r).size()) << where;
            for (int c = 0; c < expected.at(r).size(); ++c) {
                // Not fatal, so one run reports all differing columns, with rows and columns
                // counted from 1.
                EXPECT_TRUE(sameValue(expected.at(r).at(c), got.at(r).at(c)))
                    << where << " row " << r + 1 << " column " << c + 1 << ": QSqlQuery "
                    << describe(expected.at(r).at(c)).toStdString() << ", bulkSelect "
                    << describe(got.at(r).at(c)).toStdString();
            }
        }
    }

    // id 1..count, a text and a double per row.
    QString createNumbered(int count)
    {
        const QString table = createTable(QStringLiteral("numbered"), QStringLiteral("id int, name varchar(40), level double precision"));
        Rows rows;
        // Row 3, for example, is 3, "sensor 3", 1.5. Halves are exact in binary, so the doubles
        // survive storage without rounding.
        for (int id = 1; id <= count; ++id)
            rows << QVariantList{id, QStringLiteral("sensor %1").arg(id), id * 0.5};
        EXPECT_TRUE(db->bulkInsert(table, {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("level")}, rows))
            << db->getLastErrorString().toStdString();
        return table;
    }
};

TEST_P(BulkSelect, GivesTheValuesOfAPlainQueryForEveryClassOfValue)
{
    const QString table = createTable(QStringLiteral("classes"), QString::fromLatin1(values().columns));
    // The rows go in once, before any session setting below is applied, so the settings change how
    // stored values are read and not what is stored.
    for (const char *row : values().rows)
        ASSERT_NO_FATAL_FAILURE(run(*db, QStringLiteral("INSERT INTO %1 VALUES %2").arg(table, QString::fromUtf8(row))));
    // Without the order the two reads could give the same rows in different sequences and fail the
    // comparison by position.
    const QString sql = QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table);

    struct Setting {
        const char *name;
        // May hold several statements separated by semicolons; the loop below runs them one at a
        // time.
        const char *sql; // for the session, empty where there is none to set
        const char *zone; // the program's own time zone
    };
    QList<Setting> settings{{"UTC", "", "UTC"}, {"Asia/Shanghai", "", "Asia/Shanghai"}};
    if (context().server == Server::MariaDB) {
        // In the second setting session and program zones differ, so a conversion that uses one in
        // place of the other gives a different date-time.
        settings = {{"session +00:00", "SET time_zone = '+00:00'", "UTC"},
                    {"session +08:00, program New York", "SET time_zone = '+08:00'", "America/New_York"}};
    } else if (context().server == Server::PostgreSQL) {
        // standard_conforming_strings decides whether a backslash in an ordinary literal is itself
        // or starts an escape. Both states are paired with differing zones, as a session may be in
        // either.
        settings = {{"standard strings, UTC", "SET standard_conforming_strings = on; SET TIME ZONE 'UTC'", "UTC"},
                    {"standard strings, Shanghai", "SET standard_conforming_strings = on; SET TIME ZONE 'Asia/Shanghai'",
                     "Europe/Berlin"},
                    {"backslash escapes, UTC", "SET standard_conforming_strings = off; SET TIME ZONE 'UTC'", "UTC"},
                    {"backslash escapes, New York",
                     "SET standard_conforming_strings = off; SET TIME ZONE 'America/New_York'", "Asia/Shanghai"}};
    }
    for (const Setting &setting : settings) {
        // Lives for one pass of the loop, so both reads of a comparison run under the same program
        // zone.
        const test_zone::LocalTimeZone zone(setting.zone);
        // An empty text yields no statement at all; "SET a; SET b" yields two, the second trimmed
        // of its leading space.
        for (const QString &statement : QString::fromLatin1(setting.sql).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            ASSERT_NO_FATAL_FAILURE(run(*db, statement.trimmed()));
        expectSameRows(sql, setting.name);
        // The connection's precision policy holds for both.
        db->getDatabase()->setNumericalPrecisionPolicy(QSql::HighPrecision);
        expectSameRows(sql, std::string(setting.name) + ", high precision");
        db->getDatabase()->setNumericalPrecisionPolicy(QSql::LowPrecisionInt64);
        expectSameRows(sql, std::string(setting.name) + ", 64-bit integers");
        // Puts doubles back, so that the next setting's first comparison does not run with the
        // 64-bit integer policy.
        db->getDatabase()->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    }
}

// The PostgreSQL family streams a result of these types through COPY; any other type sends the
// whole statement to Qt's driver. Another session sees which of the two ran.
TEST_P(BulkSelect, CopyServesTheTypesItConvertsAndAnyOtherTypeFallsBack)
{
    if (context().server != Server::PostgreSQL)
        GTEST_SKIP() << "COPY is the PostgreSQL family's";
    // The numeric column n is there for the fallback query; the COPY query leaves it out.
    const QString table = createTable(QStringLiteral("copied"),
                                      QStringLiteral("id int, s smallint, i int, big bigint, d double precision, "
                                                     "r real, t text, vc varchar(20), c char(5), bo boolean, "
                                                     "n numeric"));
    // Tab, newline, carriage return and backslash are what COPY's text format escapes. The stored
    // text \N is also its default mark for NULL, so it must come back as two characters while row
    // 1 gives real NULLs.
    for (const char *row :
         {"(1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1)",
          "(2, -32768, -2147483648, -9223372036854775808, 1.7976931348623157e308, 3.4e38, "
          "E'tab\\there\\nnew line\\\\ back\\rcr', '\\N', 'ab', true, 2)",
          "(3, 32767, 2147483647, 9223372036854775807, 'NaN', 'Infinity', '汉字 Ελληνικά 😀 ''q''', '', '', false, 3)",
          "(4, 0, 0, 1, '-Infinity', '-Infinity', E'\\b\\f\\v\\\\N', 'x\\y', 'c', true, 4)",
          "(5, 1, 1, 1, 0.1, 0.1, '', ' ', ' ', false, 5)"})
        ASSERT_NO_FATAL_FAILURE(run(*db, QStringLiteral("INSERT INTO %1 VALUES %2").arg(table, QString::fromUtf8(row))));
    // The trailing -- comment is deliberate: if the statement were wrapped as COPY (...) on one
    // line, the comment would swallow the closing parenthesis.
    const QString copied =
        QStringLiteral("SELECT id, s, i, big, d, r, t, vc, c, bo, t::name AS nm FROM %1 ORDER BY id -- ends here").arg(table);
    const QString fallback = QStringLiteral("SELECT id, n FROM %1 ORDER BY id").arg(table);

    // A second session is needed because a session that queries pg_stat_activity about itself
    // finds that very query.
    auto other = newFacade();
    ASSERT_TRUE(other->open()) << other->getLastErrorString().toStdString();
    const QString pid = value(*db, QStringLiteral("SELECT pg_backend_pid()")).toString();
    // For an idle session the view keeps the last statement it ran. Asking through the other
    // connection leaves that entry undisturbed.
    const auto lastStatement = [&]() {
        return value(*other, QStringLiteral("SELECT query FROM pg_stat_activity WHERE pid = %1").arg(pid)).toString();
    };

    for (const char *strings : {"on", "off"}) {
        ASSERT_NO_FATAL_FAILURE(run(*db, QStringLiteral("SET standard_conforming_strings = %1").arg(QLatin1String(strings))));
        // Two string modes times four policies make eight rounds, each checking both routes.
        for (const QSql::NumericalPrecisionPolicy policy :
             {QSql::LowPrecisionDouble, QSql::HighPrecision, QSql::LowPrecisionInt32, QSql::LowPrecisionInt64}) {
            db->getDatabase()->setNumericalPrecisionPolicy(policy);
            const std::string where = std::string("standard_conforming_strings ") + strings + ", policy " +
                                      std::to_string(static_cast<int>(policy));
            expectSameRows(copied, where);
            // bulkSelect was the last to run inside expectSameRows, so this is its statement and
            // not the plain query's.
            EXPECT_TRUE(lastStatement().startsWith(QStringLiteral("COPY ("))) << where;
            expectSameRows(fallback, where + ", numeric");
            // The server saw the caller's text with no COPY around it.
            EXPECT_EQ(lastStatement(), fallback) << where;
        }
    }
    db->getDatabase()->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);

    // Inside a transaction a failed describe would abort it: Qt's driver serves.
    ASSERT_TRUE(db->transaction()) << db->getLastErrorString().toStdString();
    expectSameRows(copied, "in a transaction");
    // The same query went through COPY above, so the open transaction alone makes the difference.
    EXPECT_EQ(lastStatement(), copied);
    EXPECT_TRUE(db->commit());
    // A statement COPY does not take, and one that fails, give Qt's own result.
    expectSameRows(copied + QStringLiteral("\n;"), "trailing semicolon");
    EXPECT_FALSE(db->bulkSelect(QStringLiteral("SELECT nosuchcolumn FROM %1").arg(table),
                                [](const QVariantList &) { return true; }));
    // A column that does not exist must be reported by its kind, just as on the route without
    // COPY.
    EXPECT_EQ(db->getLastErrorKind(), ERR_MISSING_OBJECT);
}

TEST_P(BulkSelect, StopsWhenTheCallerSaysSoAfterAnyRow)
{
    const int total = 2500;
    const QString table = createNumbered(total);
    const QString sql = QStringLiteral("SELECT id, name, level FROM %1 ORDER BY id").arg(table);
    // The first row, one in the middle and the very last. Stopping at the last row still counts as
    // a stop, though nothing is left to read.
    for (const int stopAt : {1, 1000, total}) {
        SCOPED_TRACE(stopAt);
        int seen = 0;
        bool inOrder = true;
        EXPECT_FALSE(db->bulkSelect(sql, [&](const QVariantList &row) {
            // The ids run from 1 without gaps, so a skipped, repeated or reordered row breaks the
            // match with the running count.
            inOrder = inOrder && row.at(0).toInt() == seen + 1;
            // Counts the current row before deciding: with stopAt 1 the first call compares 1 < 1
            // and stops.
            return ++seen < stopAt;
        }));
        EXPECT_EQ(seen, stopAt);
        EXPECT_TRUE(inOrder);
        EXPECT_EQ(db->getLastErrorString(), QStringLiteral("bulkSelect已被调用方停止 [已读行数=%1]").arg(stopAt));
        EXPECT_EQ(db->getLastErrorKind(), ERR_CANCELLED);
        EXPECT_EQ(db->getLastErrorNumber(), -1);
        EXPECT_EQ(db->getLastSqlString(), sql);
        EXPECT_FALSE(db->needReconnect());
        // The connection is free for the next statement at once.
        EXPECT_EQ(value(*db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), total);
    }

    int seen = 0;
    // The same 2500 rows as in the last stop case, but here the function returns true for the last
    // one too, and the call succeeds.
    EXPECT_TRUE(db->bulkSelect(sql, [&](const QVariantList &) { return ++seen > 0; }))
        << db->getLastErrorString().toStdString();
    EXPECT_EQ(seen, total);
}

TEST_P(BulkSelect, TableFormWritesTheSelectOfSelectAndAnEmptyResultCallsNothing)
{
    const QString table = createNumbered(30);
    // Condition id > 25 on ids 1 to 30, sorted downwards, leaves 30 to 26.
    CDbCondition above;
    above.m_colName = QStringLiteral("id");
    above.m_value = 25;
    above.m_compareType = CDbCondition::CMP_GREATER;
    above.m_logicType = CDbCondition::LOGIC_AND;
    const QList<QString> columns{QStringLiteral("id"), QStringLiteral("name")};
    const QList<CDbOrder> down{CDbOrder(QStringLiteral("id"), CDbOrder::ORDER_DESC)};

    QSqlQuery query;
    // select() runs first so that its SQL text can be kept as the expected text for bulkSelect.
    ASSERT_TRUE(db->select(table, columns, QList<CDbCondition>{above}, down, query));
    const QString written = db->getLastSqlString();
    QList<int> ids;
    ASSERT_TRUE(db->bulkSelect(table, columns, {above}, down, [&ids](const QVariantList &row) {
        ids << row.at(0).toInt();
        // A row with any other number of columns stops the read and so fails the assertion.
        return row.size() == 2;
    })) << db->getLastErrorString().toStdString();
    EXPECT_EQ(db->getLastSqlString(), written);
    EXPECT_EQ(ids, (QList<int>{30, 29, 28, 27, 26}));

    above.m_value = 1000;
    int calls = 0;
    // No id exceeds 1000. An empty result is a success, and the function is not called.
    EXPECT_TRUE(db->bulkSelect(table, columns, {above}, down, [&calls](const QVariantList &) { return ++calls > 0; }));
    EXPECT_EQ(calls, 0);

    // Refused as select() refuses it: nothing is read.
    CDbCondition unwritable = above;
    // A list has no form as a single SQL value, so the condition cannot be written.
    unwritable.m_value = QVariant::fromValue(QList<int>{1});
    EXPECT_FALSE(db->bulkSelect(table, columns, {unwritable}, down, [&calls](const QVariantList &) { return ++calls > 0; }));
    EXPECT_EQ(db->getLastErrorKind(), ERR_REFUSED);
    // The counter carries on from the empty result above, so zero covers both calls.
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(db->bulkSelect(QString(), columns, {}, {}, [&calls](const QVariantList &) { return ++calls > 0; }));
    EXPECT_EQ(db->getLastErrorString(), QStringLiteral("表名不能为空"));
}

TEST_P(BulkSelect, OwnSqlWithJoinsAndExpressionsAndItsFailures)
{
    const QString table = createNumbered(50);
    // Ten rows, as each a.id up to 10 has a partner. The first has mixed = 1 * 2 + 2 = 4, level
    // 0.5 / 4 = 0.125, n = 10 and a NULL size; sizes turn to 'big' from id 6. Computed columns
    // have no table column to take their type from.
    ASSERT_NO_FATAL_FAILURE(expectSameRows(
        QStringLiteral("SELECT a.id, a.id * 2 + b.id AS mixed, b.name, a.level / 4, COUNT(*) OVER () AS n, "
                       "CASE WHEN a.id > 5 THEN 'big' ELSE NULL END AS size "
                       "FROM %1 a JOIN %1 b ON b.id = a.id + 1 WHERE a.id <= 10 ORDER BY a.id").arg(table),
        "join"));
    // One row: 50, 1275, "sensor 1" and 25.
    ASSERT_NO_FATAL_FAILURE(expectSameRows(
        QStringLiteral("SELECT COUNT(*), SUM(id), MIN(name), MAX(level) FROM %1").arg(table), "aggregate"));

    int calls = 0;
    const QString bad = QStringLiteral("SELECT no_such_column FROM %1").arg(table);
    EXPECT_FALSE(db->bulkSelect(bad, [&calls](const QVariantList &) { return ++calls > 0; }));
    EXPECT_EQ(db->getLastErrorKind(), ERR_MISSING_OBJECT) << db->getLastErrorString().toStdString();
    EXPECT_EQ(db->getLastErrorSqlString(), bad);
    EXPECT_EQ(calls, 0);
    // A failed statement must leave the connection open.
    EXPECT_TRUE(db->isOpen());
}

TEST_P(BulkSelect, AThrowingRowFunctionStopsTheReadAndTheObserverSeesOneEventPerCall)
{
    const QString table = createNumbered(100);
    const QString sql = QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(table);
    QList<CDbStatementEvent> events;
    // Set after the table is filled, so those statements add no events. The lambda writes to a
    // local list by reference and has to be removed before that list goes away.
    db->setStatementObserver([&events](const CDbStatementEvent &event) { events << event; });

    int seen = 0;
    EXPECT_FALSE(db->bulkSelect(sql, [&seen](const QVariantList &) -> bool {
        // The third call throws, and the count of 3 in the message and the event includes that
        // row.
        if (++seen == 3)
            throw std::runtime_error("row function fails");
        return true;
    }));
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(db->getLastErrorString(), QStringLiteral("bulkSelect的行回调抛出异常，读取已停止 [已读行数=3]"));
    EXPECT_EQ(db->getLastErrorKind(), ERR_OTHER);
    // Fatal, since at(0) on an empty list would be out of range.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0).m_sql, sql);
    EXPECT_FALSE(events.at(0).m_success);
    // For a read this field carries the number of rows handed to the function, also when the read
    // was broken off.
    EXPECT_EQ(events.at(0).m_rowsAffected, 3);
    EXPECT_EQ(events.at(0).m_errorKind, ERR_OTHER);

    events.clear();
    EXPECT_TRUE(db->bulkSelect(sql, [](const QVariantList &) { return true; }));
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events.at(0).m_success);
    EXPECT_EQ(events.at(0).m_rowsAffected, 100);
    EXPECT_EQ(events.at(0).m_errorKind, ERR_NONE);
    EXPECT_GE(events.at(0).m_elapsedMicroseconds, 0);

    events.clear();
    // Refusing the first row still counts it as read, and the event says cancelled where the
    // exception above gave ERR_OTHER.
    EXPECT_FALSE(db->bulkSelect(sql, [](const QVariantList &) { return false; }));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0).m_rowsAffected, 1);
    EXPECT_EQ(events.at(0).m_errorKind, ERR_CANCELLED);
    // An empty function detaches the observer while the list it refers to still exists.
    db->setStatementObserver({});
}

// The caller's stop ends the statement on the server, which then does not send the rest: the
// session's own byte count stays far below the result's 500 MB.
TEST_P(BulkSelect, AStopSparesTheServerSendingTheRestOfAHugeResult)
{
    if (context().server != Server::MariaDB)
        GTEST_SKIP() << "the session's sent bytes are MariaDB's own counter";
    const QString bytesSent = QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                                             "WHERE VARIABLE_NAME = 'BYTES_SENT'");
    // The counter belongs to the session and grows with other replies too, so the test compares
    // the difference between two readings.
    const qint64 before = value(*db, bytesSent).toLongLong();
    int rows = 0;
    // The sequence table makes its five million rows on the fly, so nothing is stored; at 100
    // characters each that is the 500 MB. The function stops at once, as 1 < 1 is false.
    EXPECT_FALSE(db->bulkSelect(QStringLiteral("SELECT seq, REPEAT('x', 100) FROM seq_1_to_5000000"),
                                [&rows](const QVariantList &) { return ++rows < 1; }));
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(db->getLastErrorKind(), ERR_CANCELLED);
    // The second reading needs the same session, because a new one would start its own count.
    EXPECT_FALSE(db->needReconnect());
    // The limit of 52,428,800 bytes is about a tenth of the result, which leaves room for rows
    // already on their way when the stop arrives.
    EXPECT_LT(value(*db, bytesSent).toLongLong() - before, 50LL * 1024 * 1024);
}

// Each test runs once per database context, four times in all; those that need one server family
// skip themselves on the others.
INSTANTIATE_TEST_SUITE_P(Databases, BulkSelect,
                         ::testing::Values(&common_tests::kSqlite, &common_tests::kMysql,
                                           &common_tests::kOpenGauss, &common_tests::kKingbase),
                         common_tests::contextName);

} // namespace
