// bulkInsert on a real SQLite file: one prepared INSERT stepped per row through the driver's
// handle, judged by bound-parameter queries on a second connection; a failed load leaves none of
// its rows, inside the caller's transaction or outside one.

#include "bulk_round_trip.h"
#include "sqlite_round_trip_fixture.h"

#include <cmath>

using namespace vexa_dbms;
using namespace unit_support;

namespace {

const QList<QString> kIdV{QStringLiteral("id"), QStringLiteral("v")};

class SqliteBulkInsert : public SqliteRoundTripTest
{
protected:
    SqliteBulkInsert() : SqliteRoundTripTest(QStringLiteral("bulk.db")) {}
};

TEST_F(SqliteBulkInsert, StoresEveryValueAsBoundParametersDo)
{
    {
        const round_trip::Target t = target();
        // SQLite reads a bound UTF-16 text that starts with U+FEFF or U+FFFE as a byte order
        // mark (dropped, or the rest byte-swapped): bulkInsert binds UTF-8, which keeps them.
        const QString feff(QChar(0xFEFF)), fffe(QChar(0xFFFE));
        const QList<hostile_values::ValueCase> marks{{"leading_feff", feff + QStringLiteral("x"), feff + QStringLiteral("x")},
                                                     {"leading_fffe", fffe + QStringLiteral("ab"), fffe + QStringLiteral("ab")}};
        ASSERT_NO_FATAL_FAILURE(bulk_round_trip::checkTexts(t, hostile_values::everyTextCase() + marks));
        EXPECT_EQ(m_db.getLastSqlString(), QStringLiteral("INSERT INTO \"t\" (\"id\",\"v\",\"w\") VALUES (?,?,?)"));
        // A NUL cannot reach SQLite through the statements either.
        ASSERT_NO_FATAL_FAILURE(bulk_round_trip::checkRefused(t, hostile_values::withNul()));
        EXPECT_EQ(m_db.getLastErrorString(), QStringLiteral("bulkInsert的值中含有NUL字符 [行=2,列=2]"));
        EXPECT_EQ(m_db.getLastErrorNumber(), -1);
    }
    ASSERT_TRUE(m_db.execute(QStringLiteral("DROP TABLE t")));
    const round_trip::Target typed = target(QStringLiteral(
        "id INTEGER PRIMARY KEY, d REAL, n INTEGER, b INTEGER, day TEXT, at TEXT, bin BLOB"));
    // quote() tells the storage classes apart: 1 and '1', X'31' and '1'.
    QStringList renders;
    for (int c = 0; c < bulk_round_trip::typedColumns().size(); ++c)
        renders << QStringLiteral("quote(%1)");
    ASSERT_NO_FATAL_FAILURE(bulk_round_trip::checkTypedAgainstBound(typed, renders));
}

TEST_F(SqliteBulkInsert, RefusesRowsOfAnotherLengthBeforeSendingAny)
{
    const round_trip::Target t = target();
    struct Case {
        const char *label;
        QList<QVariantList> rows;
        int values;
    };
    const Case cases[] = {
        {"first row short", {{1}, {2, QStringLiteral("b")}}, 1},
        {"later row short", {{1, QStringLiteral("a")}, {2}}, 1},
        {"later row long", {{1, QStringLiteral("a")}, {2, QStringLiteral("b"), QStringLiteral("extra")}}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(m_db.bulkInsert(QStringLiteral("t"), kIdV, c.rows));
        EXPECT_EQ(m_db.getLastErrorString(),
                  QStringLiteral("insert语句中列名个数与值个数不相等 [列名个数=2,值个数=%1]").arg(c.values));
        EXPECT_EQ(m_db.getLastErrorNumber(), -1);
        EXPECT_EQ(m_db.getLastSqlString(), QString());
        EXPECT_EQ(m_db.getLastErrorSqlString(), QString());
        EXPECT_EQ(round_trip::boundCount(t), 0);
    }
    // As the rows form: a NaN or infinity in any row is refused before the first row is sent.
    for (const double number : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        EXPECT_FALSE(m_db.bulkInsert(QStringLiteral("t"), kIdV, {{1, 2.5}, {2, number}}));
        EXPECT_EQ(m_db.getLastErrorString(), QStringLiteral("该数据库无法保存NaN或无穷大的数值"));
        EXPECT_EQ(m_db.getLastSqlString(), QString());
        EXPECT_EQ(round_trip::boundCount(t), 0);
    }
    const QString lastSql = m_db.getLastSqlString();
    EXPECT_TRUE(m_db.bulkInsert(QStringLiteral("t"), kIdV, {}));
    EXPECT_EQ(m_db.getLastSqlString(), lastSql) << "an empty load sends nothing";
}

// Row 3 repeats row 1's key: the load stops there with SQLite's error and none of its rows stay.
// Inside the caller's transaction, the caller's own rows stay for it to commit.
TEST_F(SqliteBulkInsert, DuplicateKeyLeavesNoRowOfTheLoad)
{
    const round_trip::Target t = target();
    const QList<QVariantList> rows{{1, QStringLiteral("a")}, {2, QStringLiteral("b")}, {1, QStringLiteral("c")}};
    const QString statement = QStringLiteral("INSERT INTO \"t\" (\"id\",\"v\") VALUES (?,?)");

    EXPECT_FALSE(m_db.bulkInsert(QStringLiteral("t"), kIdV, rows));
    EXPECT_EQ(m_db.getLastErrorNumber(), 19);
    EXPECT_TRUE(m_db.getLastErrorString().contains(QStringLiteral("UNIQUE constraint failed"))) << m_db.getLastErrorString().toStdString();
    EXPECT_EQ(m_db.getLastErrorSqlString(), statement);
    EXPECT_EQ(round_trip::boundCount(t), 0);

    ASSERT_TRUE(m_db.transaction());
    ASSERT_TRUE(m_db.insert(QStringLiteral("t"), kIdV, QList<QVariant>{7, QStringLiteral("caller's")}));
    EXPECT_FALSE(m_db.bulkInsert(QStringLiteral("t"), kIdV, rows));
    EXPECT_TRUE(m_db.bulkInsert(QStringLiteral("t"), kIdV, {{8, QStringLiteral("later")}})) << m_db.getLastErrorString().toStdString();
    ASSERT_TRUE(m_db.commit()) << m_db.getLastErrorString().toStdString();
    EXPECT_EQ(round_trip::ints(round_trip::boundColumn(t, QStringLiteral("SELECT id FROM t ORDER BY id"))),
              (QList<int>{7, 8}));

    // A rolled-back transaction takes a successful load with it.
    ASSERT_TRUE(m_db.transaction());
    EXPECT_TRUE(m_db.bulkInsert(QStringLiteral("t"), kIdV, {{9, QStringLiteral("undone")}}));
    ASSERT_TRUE(m_db.rollback());
    EXPECT_EQ(round_trip::boundCount(t), 2);
}

TEST_F(SqliteBulkInsert, MissingTableIsTheDriversFailure)
{
    EXPECT_FALSE(m_db.bulkInsert(QStringLiteral("nowhere"), kIdV, {{1, QStringLiteral("a")}}));
    EXPECT_EQ(m_db.getLastErrorNumber(), 1);
    EXPECT_TRUE(m_db.getLastErrorString().contains(QStringLiteral("no such table"))) << m_db.getLastErrorString().toStdString();
    EXPECT_EQ(m_db.getLastErrorSqlString(), QStringLiteral("INSERT INTO \"nowhere\" (\"id\",\"v\") VALUES (?,?)"));

    m_db.close();
    EXPECT_FALSE(m_db.bulkInsert(QStringLiteral("t"), kIdV, {{1, QStringLiteral("a")}}));
    EXPECT_EQ(m_db.getLastErrorString(), QStringLiteral("数据库未打开"));
    CDbBaseApi none;
    EXPECT_FALSE(none.bulkInsert(QStringLiteral("t"), kIdV, {{1, QStringLiteral("a")}}));
}

} // namespace
