// A batch of the rows form of insert that the database rejects ends the call: the batches
// before it were sent, the ones after it never are.

#include "scripted_cases.h"

using namespace vexa_dbms;
using scripted::Failure;

namespace scripted_tests {
namespace {

class BatchInsertFailureTest : public ScriptedTestWithParam<DialectCase> {
};

TEST_P(BatchInsertFailureTest, FailingBatchStopsTheCall)
{
    CDbBaseApi api(standInPara(GetParam().type));
    ASSERT_TRUE(api.open());

    const QList<QList<QVariant>> rows = {
        {1, QStringLiteral("a")}, {2, QStringLiteral("b")}, {3, QStringLiteral("c")},
        {4, QVariant()},          {5, QStringLiteral("e")},
    };
    const QString head = QStringLiteral("INSERT INTO ") + api.addQuoteMarks(QStringLiteral("batch_t")) + QStringLiteral(" (")
                         + api.addQuoteMarks(QStringLiteral("id")) + QLatin1Char(',')
                         + api.addQuoteMarks(QStringLiteral("name")) + QStringLiteral(") ");
    // Oracle of unknown version: several rows as SELECTs, which every version reads.
    const QStringList statements = GetParam().type == DB_ORACLE
        ? QStringList{head + QStringLiteral("SELECT '1','a' FROM DUAL UNION ALL SELECT '2','b' FROM DUAL"),
                      head + QStringLiteral("SELECT '3','c' FROM DUAL UNION ALL SELECT '4',NULL FROM DUAL"),
                      head + QStringLiteral("VALUES ('5','e')")}
        : QStringList{head + QStringLiteral("VALUES ('1','a'),('2','b')"),
                      head + QStringLiteral("VALUES ('3','c'),('4',NULL)"),
                      head + QStringLiteral("VALUES ('5','e')")};

    // 0: nothing fails; n: the n-th statement of the call fails.
    for (int failing = 0; failing <= statements.size(); ++failing) {
        SCOPED_TRACE(failing);
        script().reset();
        if (failing > 0)
            script().failExecNumber(failing, Failure(QStringLiteral("deadlock"), QStringLiteral("1213")));

        EXPECT_EQ(api.insert(QStringLiteral("batch_t"), {QStringLiteral("id"), QStringLiteral("name")}, rows, 2),
                  failing == 0);
        const int sent = failing == 0 ? statements.size() : failing;
        EXPECT_EQ(script().executed(), statements.mid(0, sent));
        EXPECT_EQ(api.getLastSqlString(), statements.at(sent - 1));
        if (failing > 0) {
            EXPECT_EQ(api.getLastErrorSqlString(), statements.at(failing - 1));
            EXPECT_EQ(api.getLastErrorString(), QStringLiteral("deadlock"));
            EXPECT_EQ(api.getLastErrorNumber(), 1213);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, BatchInsertFailureTest, ::testing::ValuesIn(allDialects()), dialectLabel);

} // namespace
} // namespace scripted_tests
