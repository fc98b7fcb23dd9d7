// Values cannot leave their literal when the session reads backslashes as plain characters.

#include "mysql_fixture.h"

using vexa_dbms::CDbBaseApi;
using vexa_dbms::CDbCondition;

namespace {

struct CraftedValue {
    const char *label;
    QString text;
};

// Each one ends a literal that escapes apostrophes with a backslash.
const QList<CraftedValue> craftedValues = {
    {"or_true_comment", QStringLiteral("x\\' OR 1=1 -- ")},
    {"or_quoted_true", QStringLiteral("\\' OR '1'='1")},
    {"two_backslashes_hash", QStringLiteral("\\\\' OR 1=1 #")},
    {"or_id_comparison", QStringLiteral("\\' OR id > '0")},
    {"lone_backslash", QStringLiteral("\\")},
    {"plain_apostrophe_or", QStringLiteral("' OR ''='")},
};

CDbCondition equals(const QString &column, const QVariant &value)
{
    CDbCondition c;
    c.m_colName = column;
    c.m_value = value;
    c.m_compareType = CDbCondition::CMP_EQUAL;
    c.m_logicType = CDbCondition::LOGIC_AND;
    return c;
}

QString backslashesDoubled(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
}

} // namespace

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
    for (int i = 0; i < craftedValues.size(); ++i) {
        const CraftedValue &crafted = craftedValues.at(i);
        SCOPED_TRACE(crafted.label);
        const int rowId = 100 + i;
        ASSERT_TRUE(m_api->insert(table, {id, v}, QList<QVariant>{rowId, crafted.text}))
            << m_api->getLastErrorString().toStdString();
        // The cost of escaping for either mode: backslashes arrive doubled.
        EXPECT_EQ(probeValue(QStringLiteral("SELECT v FROM `%1` WHERE id = %2").arg(table).arg(rowId)).toString(),
                  backslashesDoubled(crafted.text));

        QSqlQuery query;
        ASSERT_TRUE(m_api->select(table, {id}, equals(v, crafted.text), query))
            << m_api->getLastErrorString().toStdString();
        EXPECT_EQ(firstColumn(rowsOf(query)), QStringList{QString::number(rowId)});

        ASSERT_TRUE(m_api->select(table, {id}, equals(v, crafted.text + QStringLiteral("~")), query));
        EXPECT_EQ(firstColumn(rowsOf(query)), QStringList());

        ASSERT_TRUE(m_api->deleteRow(table, equals(v, crafted.text + QStringLiteral("~"))));
        ASSERT_TRUE(m_api->deleteRow(table, equals(v, crafted.text)));
        EXPECT_EQ(firstColumn(probeRows(QStringLiteral("SELECT id FROM `%1` ORDER BY id").arg(table))),
                  (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    }
}
