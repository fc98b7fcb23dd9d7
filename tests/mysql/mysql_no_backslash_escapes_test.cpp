// Values cannot leave their literal when the session reads backslashes as plain characters.

#include "mysql_fixture.h"
#include "test_values.h"

using vexa_dbms::CDbBaseApi;
using test_values::equals;
using test_values::HardString;

class MysqlNoBackslashEscapes : public MysqlTest
{
};

TEST_F(MysqlNoBackslashEscapes, CraftedValuesChangeNeitherSelectNorDelete)
{
    const QString table = createTable(QStringLiteral("nbe"), QStringLiteral("id INT PRIMARY KEY, v VARCHAR(255)"));
    ASSERT_TRUE(probeExec(QStringLiteral("INSERT INTO `%1` VALUES (1, 'alpha'), (2, 'beta'), (3, 'gamma')")
                              .arg(table)));
    ASSERT_TRUE(m_api->execute(QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')")));
    ASSERT_TRUE(apiValue(*m_api, QStringLiteral("SELECT @@SESSION.sql_mode"))
                    .toString()
                    .contains(QStringLiteral("NO_BACKSLASH_ESCAPES")));

    // The threat is real here: escaping the apostrophe with a backslash lets the first value
    // out of its literal and selects every row.
    const QString backslashStyle = QStringLiteral("SELECT id FROM `%1` WHERE `v`='x\\\\\\' OR 1=1 -- '").arg(table);
    ASSERT_EQ(apiRows(*m_api, backslashStyle).size(), 3);

    const QString id = QStringLiteral("id");
    const QString v = QStringLiteral("v");
    // Every hard string, among them those made to leave a literal escaped with a backslash.
    const QList<HardString> &hardStrings = test_values::hardStrings();
    for (int i = 0; i < hardStrings.size(); ++i) {
        const HardString &hard = hardStrings.at(i);
        SCOPED_TRACE(hard.label);
        const int rowId = 100 + i;
        ASSERT_TRUE(m_api->insert(table, {id, v}, QList<QVariant>{rowId, hard.text}))
            << m_api->getLastErrorString().toStdString();
        // The escaping follows the mode: backslashes arrive single.
        EXPECT_EQ(probeValue(QStringLiteral("SELECT v FROM `%1` WHERE id = %2").arg(table).arg(rowId)).toString(),
                  hard.text);

        QSqlQuery query;
        ASSERT_TRUE(m_api->select(table, {id}, equals(v, hard.text), query))
            << m_api->getLastErrorString().toStdString();
        EXPECT_EQ(firstColumn(rowsOf(query)), QStringList{QString::number(rowId)});

        ASSERT_TRUE(m_api->select(table, {id}, equals(v, hard.text + QStringLiteral("~")), query));
        EXPECT_EQ(firstColumn(rowsOf(query)), QStringList());

        ASSERT_TRUE(m_api->deleteRow(table, equals(v, hard.text + QStringLiteral("~"))));
        ASSERT_TRUE(m_api->deleteRow(table, equals(v, hard.text)));
        EXPECT_EQ(firstColumn(probeRows(QStringLiteral("SELECT id FROM `%1` ORDER BY id").arg(table))),
                  (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    }
}
