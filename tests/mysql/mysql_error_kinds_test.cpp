// Error kinds that only MySQL's opening and dialect services show; the statement failures of
// every database are in tests/common.

#include "error_kind_printer.h"
#include "mysql_fixture.h"

using namespace vexa_dbms;

TEST_F(MysqlTest, FailedOpeningsHaveTheKindOfTheirCause)
{
    // Each case spoils one setting of an otherwise working configuration, so the number has a
    // single cause. 1045 and 1044 are sent by the server; 2002 comes from the client library,
    // which reached no server.
    const struct {
        const char *label;
        void (*change)(CDbPara &para);
        int number;
        EDbErrorKind kind;
    } cases[] = {
        {"wrong password", [](CDbPara &p) { p.setPassword(p.getPassword() + QStringLiteral("x")); }, 1045, ERR_PERMISSION},
        {"a database the user has no rights on", [](CDbPara &p) { p.setDatabaseName(QStringLiteral("dbapi_no_such_db")); }, 1044, ERR_PERMISSION},
        {"nothing listens", [](CDbPara &p) { p.setPort(1); }, 2002, ERR_CONNECTION},
    };
    for (const auto &c : cases) {
        // A fresh copy each round keeps one case's change from leaking into the next.
        CDbPara p = para();
        c.change(p);
        CDbBaseApi api(p);
        EXPECT_FALSE(api.open()) << c.label;
        EXPECT_EQ(api.getLastErrorNumber(), c.number) << c.label;
        EXPECT_EQ(api.getLastErrorKind(), c.kind) << c.label;
    }
}

TEST_F(MysqlTest, DialectServicesCopyTheKindOfTheirOwnRun)
{
    const QString table = createTable(QStringLiteral("lock_kind"), QStringLiteral("id INT"));
    // The failure comes first so that ERR_NONE after the next call shows the kind being
    // overwritten, not merely left at its initial value.
    EXPECT_FALSE(m_api->lockTable(QStringLiteral("no_such_table_here")));
    EXPECT_EQ(m_api->getLastErrorKind(), ERR_MISSING_OBJECT);
    EXPECT_TRUE(m_api->lockTable(table));
    EXPECT_EQ(m_api->getLastErrorKind(), ERR_NONE);
    EXPECT_TRUE(m_api->unlockTable());
    EXPECT_EQ(m_api->getLastErrorKind(), ERR_NONE);
}
