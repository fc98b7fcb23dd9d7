// Where no bulk path is in reach (Oracle; any driver whose handle is not the client library's
// connection, as the stand-in's is not) bulkInsert sends the rows form with 1000 rows per
// statement: its checks first, then the statements, and the last one in the error state.

#include "scripted_cases.h"

using namespace vexa_dbms;
using scripted::Failure;

namespace scripted_tests {
namespace {

class BulkInsertFallbackTest : public ScriptedTestWithParam<DialectCase> {
};

TEST_P(BulkInsertFallbackTest, RowsFormInThousandsWithTheLastStatementRecorded)
{
    CDbBaseApi api(standInPara(GetParam().type));
    ASSERT_TRUE(api.open());
    const QList<QString> columns{QStringLiteral("id"), QStringLiteral("name")};
    QList<QVariantList> rows;
    for (int id = 1; id <= 2001; ++id)
        rows << QVariantList{id, id == 2001 ? QVariant() : QVariant(QStringLiteral("n'%1").arg(id))};

    script().reset();
    EXPECT_FALSE(api.bulkInsert(QStringLiteral("bulk_t"), columns, {{1, QStringLiteral("a")}, {2}}));
    EXPECT_EQ(api.getLastErrorString(), QStringLiteral("insert语句中列名个数与值个数不相等 [列名个数=2,值个数=1]"));
    EXPECT_TRUE(script().executed().isEmpty());

    ASSERT_TRUE(api.bulkInsert(QStringLiteral("bulk_t"), columns, rows)) << api.getLastErrorString().toStdString();
    const QStringList sent = script().executed();
    ASSERT_EQ(sent.size(), 3);
    const QString head = QStringLiteral("INSERT INTO ") + api.addQuoteMarks(QStringLiteral("bulk_t")) + QStringLiteral(" (")
                         + api.addQuoteMarks(QStringLiteral("id")) + QLatin1Char(',')
                         + api.addQuoteMarks(QStringLiteral("name")) + QStringLiteral(") ");
    if (GetParam().type == DB_ORACLE) {
        // Of unknown version: SELECTs joined by UNION ALL, which every version reads.
        EXPECT_TRUE(sent.at(0).startsWith(head + QStringLiteral("SELECT '1','n''1' FROM DUAL UNION ALL SELECT '2','n''2' FROM DUAL")));
        EXPECT_TRUE(sent.at(1).startsWith(head + QStringLiteral("SELECT '1001','n''1001' FROM DUAL UNION ALL ")));
        EXPECT_EQ(sent.at(1).count(QStringLiteral(" UNION ALL ")), 999);
    } else {
        EXPECT_TRUE(sent.at(0).startsWith(head + QStringLiteral("VALUES ('1','n''1'),('2','n''2'),")));
        EXPECT_TRUE(sent.at(1).startsWith(head + QStringLiteral("VALUES ('1001','n''1001'),")));
        EXPECT_EQ(sent.at(1).count(QStringLiteral("),(")), 999);
    }
    EXPECT_EQ(sent.at(2), head + QStringLiteral("VALUES ('2001',NULL)"));
    EXPECT_EQ(api.getLastSqlString(), sent.at(2));

    script().reset();
    script().failExecNumber(2, Failure(QStringLiteral("unique constraint violated"), QStringLiteral("1")));
    EXPECT_FALSE(api.bulkInsert(QStringLiteral("bulk_t"), columns, rows));
    EXPECT_EQ(script().executed().size(), 2);
    EXPECT_EQ(api.getLastErrorSqlString(), script().executed().at(1));
    EXPECT_EQ(api.getLastErrorString(), QStringLiteral("unique constraint violated"));
}

INSTANTIATE_TEST_SUITE_P(AllTypes, BulkInsertFallbackTest, ::testing::ValuesIn(allDialects()), dialectLabel);

} // namespace
} // namespace scripted_tests
