// execute() with bound values on a real SQLite file: every kind of value stored exactly and found
// by a bound condition, the placeholder count that is checked before anything is sent, and the
// error state, which never holds a value.

#include "bound_values_check.h"
#include "sqlite_file_fixture.h"

using namespace vexa_dbms;
using namespace unit_support;

namespace {

const QString kSecret = QStringLiteral("s3cr3t-value");

class SqliteBound : public SqliteFileTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SqliteFileTest::SetUp());
        m_db.setDbPara(sqlitePara(filePath(QStringLiteral("bound.db"))));
        ASSERT_TRUE(m_db.open()) << m_db.getLastErrorString().toStdString();
        ASSERT_TRUE(m_db.execute(QStringLiteral("CREATE TABLE vals (%1)")
                                     .arg(bound_values::tableColumns("TEXT", "BLOB", "INTEGER", "REAL", "TEXT", "TEXT"))));
    }

    bound_values::Server server()
    {
        return {&m_db, QStringLiteral("vals"), QStringLiteral("hex(%1)"), QStringLiteral("hex(%1)"), true};
    }

    int rowCount()
    {
        QSqlQuery query;
        EXPECT_TRUE(m_db.execute(QStringLiteral("SELECT COUNT(*) FROM vals"), query));
        return query.next() ? query.value(0).toInt() : -1;
    }

    CDbBaseApi m_db;
};

TEST_F(SqliteBound, EveryKindOfValueIsStoredExactlyAndFoundByABoundCondition)
{
    bound_values::checkEveryKindOfValue(server());
}

TEST_F(SqliteBound, NulInsideATextIsStoredAndFound)
{
    bound_values::checkNulInText(server());
}

// Only the '?' that the driver binds count: quoted literals, quoted names and comments may hold
// question marks of their own. Each text runs with exactly its count of values, and is refused
// with one more.
TEST_F(SqliteBound, QuestionMarksInLiteralsNamesAndCommentsAreNoPlaceholders)
{
    struct Case {
        const char *sql;
        int placeholders;
    };
    const Case cases[] = {
        {"SELECT ?", 1},
        {"SELECT '?'", 0},
        {"SELECT 'it''s ?', ?", 1},
        {"SELECT '?''?', ?, '?'", 1},
        {"SELECT 1 AS \"a?\", ?", 1},
        {"SELECT 1 AS \"a\"\"?\", ?", 1},
        {"SELECT 1 AS `b?`, ?", 1},
        {"SELECT ? -- ?\n, ?", 2},
        {"SELECT ? /* ? ' */, ?", 2},
        {"SELECT ?, ? /* unterminated ?", 2},
        {"SELECT '\\', ?", 1}, // a backslash is plain text for SQLite
        {"SELECT ?1", 1},
        {"SELECT ?||?||'?'", 2},
        // SQLite's own forms: a bracketed name, numbered placeholders (each its own to Qt's
        // driver, which renames them), "--" without a blank.
        {"SELECT 1 AS [a?], ?", 1},
        {"SELECT ?1, ?1", 2},
        {"SELECT ?2, ?1 + ?", 3},
        {"SELECT ? --?\n, ?", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromUtf8(c.sql);
        QVariantList values;
        for (int i = 0; i < c.placeholders; ++i)
            values << i;
        QSqlQuery query;
        EXPECT_TRUE(m_db.execute(sql, values, query)) << m_db.getLastErrorString().toStdString();
        EXPECT_TRUE(query.isActive());

        values << kSecret;
        const QString refusal = QStringLiteral("绑定参数个数与占位符个数不相等 [占位符个数=%1,参数个数=%2]")
                                    .arg(c.placeholders)
                                    .arg(c.placeholders + 1);
        EXPECT_FALSE(m_db.execute(sql, values));
        EXPECT_EQ(errorStateOf(m_db), ErrorState(sql, QString(), refusal, -1));
    }
}

TEST_F(SqliteBound, TooFewOrTooManyValuesAreRefusedBeforeAnythingIsSent)
{
    const QString insert = QStringLiteral("INSERT INTO vals (id, t) VALUES (?, ?)");
    for (const QVariantList &values : {QVariantList{}, QVariantList{1}, QVariantList{1, kSecret, kSecret}}) {
        SCOPED_TRACE(values.size());
        QSqlQuery query(QStringLiteral("SELECT 42"), *m_db.getDatabase());
        ASSERT_TRUE(query.next());
        EXPECT_FALSE(m_db.execute(insert, values, query));
        EXPECT_EQ(m_db.getLastErrorString(),
                  QStringLiteral("绑定参数个数与占位符个数不相等 [占位符个数=2,参数个数=%1]").arg(values.size()));
        EXPECT_EQ(m_db.getLastSqlString(), insert);
        EXPECT_EQ(m_db.getLastErrorSqlString(), QString());
        EXPECT_EQ(query.value(0).toInt(), 42) << "the caller's query is left as it was";
        EXPECT_EQ(rowCount(), 0);
    }
}

// The driver reports the failure; the SQL texts hold the placeholders and no text holds the value.
TEST_F(SqliteBound, DriverFailuresKeepTheStatementWithItsPlaceholders)
{
    ASSERT_TRUE(m_db.execute(QStringLiteral("INSERT INTO vals (id, t) VALUES (?, ?)"), {1, kSecret}));
    const QString cases[] = {
        QStringLiteral("SELEC ?, ?"),                            // refused by prepare
        QStringLiteral("INSERT INTO vals (id, t) VALUES (?, ?)"), // refused by the run: duplicate key
        QStringLiteral("INSERT INTO missing (id, t) VALUES (?, ?)"),
    };
    for (const QString &sql : cases) {
        SCOPED_TRACE(sql.toStdString());
        QSqlQuery query;
        EXPECT_FALSE(m_db.execute(sql, {1, kSecret}, query));
        EXPECT_EQ(m_db.getLastSqlString(), sql);
        EXPECT_EQ(m_db.getLastErrorSqlString(), sql);
        EXPECT_NE(m_db.getLastErrorNumber(), -1);
        EXPECT_FALSE(m_db.getLastErrorString().isEmpty());
        EXPECT_FALSE(m_db.getLastErrorString().contains(kSecret));
        EXPECT_FALSE(query.isActive());
    }
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(SqliteBound, ClosedConnectionAndMissingBackendSendNothing)
{
    m_db.close();
    const QString sql = QStringLiteral("SELECT ?");
    QSqlQuery query;
    EXPECT_FALSE(m_db.execute(sql, {kSecret}, query));
    EXPECT_EQ(errorStateOf(m_db), ErrorState(sql, QString(), QStringLiteral("数据库未打开"), -1));
    EXPECT_FALSE(query.isActive());

    CDbBaseApi none;
    EXPECT_FALSE(none.execute(sql, {kSecret}));
    EXPECT_FALSE(none.execute(sql, {kSecret}, query));
    EXPECT_EQ(none.getLastSqlString(), QString());
}

// Results come back in the caller's query, as with execute() of text alone.
TEST_F(SqliteBound, ResultRowsArriveInTheCallersQuery)
{
    for (int id = 1; id <= 5; ++id)
        ASSERT_TRUE(m_db.execute(QStringLiteral("INSERT INTO vals (id, i) VALUES (?, ?)"), {id, id * 10}));
    QSqlQuery query;
    ASSERT_TRUE(m_db.execute(QStringLiteral("SELECT id FROM vals WHERE i > ? AND i < ? ORDER BY id"), {15, 45}, query));
    QList<int> found;
    while (query.next())
        found << query.value(0).toInt();
    EXPECT_EQ(found, (QList<int>{2, 3, 4}));
    EXPECT_EQ(m_db.getLastSqlString(), QStringLiteral("SELECT id FROM vals WHERE i > ? AND i < ? ORDER BY id"));
}

} // namespace
