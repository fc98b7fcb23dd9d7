// A progress function that answers false stops the rows form of insert on every database type:
// the statements before the answer reached the driver, none after it.

#include "scripted_cases.h"

using namespace vexa_dbms;

namespace scripted_tests {
namespace {

class InsertProgressTest : public ScriptedTestWithParam<DialectCase> {
};

TEST_P(InsertProgressTest, FalseSendsNoFurtherBatch)
{
    CDbBaseApi api(standInPara(GetParam().type));
    ASSERT_TRUE(api.open());
    QList<QList<QVariant>> rows;
    for (int id = 1; id <= 7; ++id)
        rows << QList<QVariant>{id};
    for (int stopAfter = 1; stopAfter <= 4; ++stopAfter) {
        SCOPED_TRACE(stopAfter);
        script().reset();
        int calls = 0;
        const bool done = api.insert(QStringLiteral("t"), {QStringLiteral("id")}, rows, 2,
                                     [&calls, stopAfter](int, int) { return ++calls < stopAfter; });
        // Four batches: a false answer after the fourth comes when every row is in.
        EXPECT_EQ(done, stopAfter == 4);
        EXPECT_EQ(calls, stopAfter);
        EXPECT_EQ(script().executed().size(), stopAfter);
        if (!done) {
            EXPECT_EQ(api.getLastErrorString(), QStringLiteral("insert已被调用方取消"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, InsertProgressTest, ::testing::ValuesIn(allDialects()), dialectLabel);

} // namespace
} // namespace scripted_tests
