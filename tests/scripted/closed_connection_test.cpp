// Every operation on a connection that is not open, on every database type: nothing reaches
// the driver, Qt prints nothing, the statement operations record their refusal and the dialect
// services (host name, locks) leave the error state as it was.

#include "qt_messages.h"
#include "scripted_cases.h"
#include "test_values.h"

#include <QtSql/QSqlQuery>

#include <functional>

using namespace vexa_dbms;
using scripted::Failure;
using test_values::ErrorState;
using test_values::errorStateOf;

namespace scripted_tests {
namespace {

struct Operation {
    const char *name;
    std::function<void(CDbBaseApi &)> call;
    // Statement operations refuse through isOpen(); the dialect services record nothing.
    bool recordsRefusal;
};

// The services come first, so that they meet an error state no refusal has written.
const Operation kOperations[] = {
    {"getHostName", [](CDbBaseApi &db) { EXPECT_EQ(db.getHostName(), QString()); }, false},
    // openGauss and Kingbase succeed: their unlock has nothing to run.
    {"lockTable", [](CDbBaseApi &db) { EXPECT_FALSE(db.lockTable(QStringLiteral("t"))); }, false},
    {"unlockTable", [](CDbBaseApi &db) { db.unlockTable(); }, false},
    {"isOpen", [](CDbBaseApi &db) { EXPECT_FALSE(db.isOpen()); }, true},
    {"transaction", [](CDbBaseApi &db) { EXPECT_FALSE(db.transaction()); }, true},
    {"commit", [](CDbBaseApi &db) { EXPECT_FALSE(db.commit()); }, true},
    {"rollback", [](CDbBaseApi &db) { EXPECT_FALSE(db.rollback()); }, true},
    {"execute", [](CDbBaseApi &db) { EXPECT_FALSE(db.execute(QStringLiteral("select 1"))); }, true},
    {"select",
     [](CDbBaseApi &db) {
         QSqlQuery query;
         EXPECT_FALSE(db.select(QStringLiteral("t"), query));
     },
     true},
    {"insert",
     [](CDbBaseApi &db) {
         EXPECT_FALSE(db.insert(QStringLiteral("t"), {QStringLiteral("a")}, QList<QVariant>{1}));
     },
     true},
    {"insert rows",
     [](CDbBaseApi &db) {
         EXPECT_FALSE(db.insert(QStringLiteral("t"), {QStringLiteral("a")},
                                QList<QList<QVariant>>{{1}, {2}}, 10));
     },
     true},
    {"update",
     [](CDbBaseApi &db) {
         EXPECT_FALSE(db.update(QStringLiteral("t"), {QStringLiteral("a")}, QList<QVariant>{1}));
     },
     true},
    {"deleteRow", [](CDbBaseApi &db) { EXPECT_FALSE(db.deleteRow(QStringLiteral("t"))); }, true},
    {"drop", [](CDbBaseApi &db) { EXPECT_FALSE(db.drop(QStringLiteral("t"))); }, true},
    {"getMaxValueByCol",
     [](CDbBaseApi &db) {
         EXPECT_FALSE(db.getMaxValueByCol(QStringLiteral("t"), QStringLiteral("a")).isValid());
     },
     true},
};

class ClosedConnection : public ScriptedTestWithParam<DialectCase> {
protected:
    void expectQuietCalls(CDbBaseApi &db, const QString &refusal)
    {
        for (const Operation &op : kOperations) {
            SCOPED_TRACE(op.name);
            const ErrorState before = errorStateOf(db);
            {
                const QtMessageCapture qt;
                op.call(db);
                EXPECT_EQ(qt.messages(), QStringList());
            }
            const ErrorState after = errorStateOf(db);
            if (op.recordsRefusal) {
                EXPECT_EQ(after.errorText, refusal);
                EXPECT_EQ(after.errorNumber, -1);
                EXPECT_EQ(after.errorCode, QString());
                EXPECT_EQ(after.errorSql, QString());
            } else {
                EXPECT_EQ(after, before);
            }
        }
        EXPECT_EQ(script().executed(), QStringList());
    }
};

TEST_P(ClosedConnection, BeforeTheFirstOpen)
{
    CDbBaseApi db(standInPara(GetParam().type));
    expectQuietCalls(db, QStringLiteral("QSqlDatabase 对象未初始化"));
}

TEST_P(ClosedConnection, AfterClose)
{
    CDbBaseApi db(standInPara(GetParam().type));
    ASSERT_TRUE(db.open());
    // A driver failure to keep: the services must not overwrite it.
    script().failStatement(QStringLiteral("select broken"),
                           Failure(QStringLiteral("refused"), QStringLiteral("1064")));
    ASSERT_FALSE(db.execute(QStringLiteral("select broken")));
    db.close();
    script().reset();
    expectQuietCalls(db, QStringLiteral("数据库未打开"));
}

INSTANTIATE_TEST_SUITE_P(Dialects, ClosedConnection, ::testing::ValuesIn(allDialects()),
                         dialectLabel);

} // namespace
} // namespace scripted_tests
