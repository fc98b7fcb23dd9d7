// execute() with bound values through Qt's MySQL driver (server-side prepared statements), and
// the placeholder count under MySQL's own comments and backslash rule.

#include "bound_values_check.h"
#include "mysql_fixture.h"

namespace {

class MysqlBound : public MysqlTest
{
protected:
    bound_values::Server server(const QString &table)
    {
        // HEX() spells the bytes of a text or blob in ASCII, so a NUL or a changed byte shows up
        // in a comparison.
        return {m_api.get(), table, QStringLiteral("HEX(%1)"), QStringLiteral("HEX(%1)"), true};
    }

    QString valuesTable()
    {
        // DATETIME(3) keeps milliseconds, which a plain DATETIME would drop.
        return createTable(QStringLiteral("bound"),
                           bound_values::tableColumns("LONGTEXT", "LONGBLOB", "BIGINT", "DOUBLE", "DATE", "DATETIME(3)"));
    }
};

TEST_F(MysqlBound, EveryKindOfValueIsStoredExactlyAndFoundByABoundCondition)
{
    bound_values::checkEveryKindOfValue(server(valuesTable()));
}

TEST_F(MysqlBound, NulInsideATextIsStoredAndFound)
{
    bound_values::checkNulInText(server(valuesTable()));
}

// A backslash escapes the next character inside quotes until the session turns
// NO_BACKSLASH_ESCAPES on; "#" and "-- " start comments, "--" before anything else does not.
TEST_F(MysqlBound, PlaceholdersAreCountedAsTheSessionReadsTheText)
{
    struct Case {
        const char *sql;
        int placeholders;
    };
    const Case backslashEscapes[] = {
        {"SELECT 'a\\'?', ?", 1},
        {"SELECT ? # ?\n, ?", 2},
        {"SELECT ? -- ?\n, ?", 2},
        {"SELECT 1--?", 1},
        {"SELECT `a?`.x, ? FROM (SELECT 1 AS x) AS `a?`", 1},
        // What the server runs of a comment, and a string in double quotes.
        {"SELECT ? /*! , ? */", 2},
        {"SELECT ? /*!100000 , ? */", 2},
        {"SELECT ? /*M! , ? */", 2},
        {"SELECT \"\\\"?\", ?", 1},
    };
    const Case plainBackslash[] = {
        {"SELECT 'a\\', ?", 1},
        {"SELECT 'a\\', ?, ?", 2},
    };
    const auto check = [this](const Case &c) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromUtf8(c.sql);
        QVariantList values;
        for (int i = 0; i < c.placeholders; ++i)
            values << i;
        EXPECT_TRUE(m_api->execute(sql, values)) << m_api->getLastErrorString().toStdString();
        values << 99;
        EXPECT_FALSE(m_api->execute(sql, values));
        EXPECT_EQ(m_api->getLastErrorNumber(), -1);
    };
    for (const Case &c : backslashEscapes)
        check(c);
    ASSERT_TRUE(m_api->execute(QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')")));
    for (const Case &c : plainBackslash)
        check(c);
}

TEST_F(MysqlBound, DuplicateKeyKeepsThePlaceholdersAndTheDuplicateKeyPrefix)
{
    const QString table = valuesTable();
    const QString insert = QStringLiteral("INSERT INTO `%1` (id, i) VALUES (?, ?)").arg(table);
    ASSERT_TRUE(m_api->execute(insert, {1, 2})) << m_api->getLastErrorString().toStdString();
    // The same id again breaks the primary key, error 1062. The reported statement must equal the
    // text passed in, with both ? in place of the values 1 and 2.
    EXPECT_FALSE(m_api->execute(insert, {1, 2}));
    EXPECT_EQ(m_api->getLastErrorNumber(), 1062);
    EXPECT_TRUE(m_api->getLastErrorString().startsWith(QStringLiteral("主键冲突\n")));
    EXPECT_EQ(m_api->getLastErrorSqlString(), insert);
}

} // namespace
