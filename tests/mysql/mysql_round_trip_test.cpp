// Values written by the library come back from MariaDB exactly as given.

#include "mysql_fixture.h"
#include "test_values.h"

using vexa_dbms::CDbBaseApi;
using vexa_dbms::CDbOrder;
using test_values::equals;
using test_values::HardString;

namespace {

// The four-byte characters are in mysql_string_mode_test.
const QList<HardString> &hardStrings = test_values::hardStrings();

const QString id = QStringLiteral("id");
const QString v = QStringLiteral("v");

} // namespace

// Both helpers read through the probe connection, not through m_api, so what the library wrote is
// judged without the library's own reading code.
class MysqlRoundTrip : public MysqlTest
{
protected:
    // Finds the row by its number, so no hard string has to be escaped for the check itself.
    QString storedText(const QString &table, int rowId)
    {
        return probeValue(QStringLiteral("SELECT v FROM `%1` WHERE id = %2").arg(table).arg(rowId))
            .toString();
    }

    // The condition goes into the SQL as it stands. Filling both places in one arg() call keeps a
    // percent sign in it from being taken for a placeholder, and the fixed order makes the list
    // comparable.
    QStringList idsWhere(const QString &table, const QString &where)
    {
        return firstColumn(probeRows(
            QStringLiteral("SELECT id FROM `%1` WHERE %2 ORDER BY id").arg(table, where)));
    }
};

// Stores each string twice, as row i by the single-row insert and as row 1000 + i by the batched
// one, so both ways of writing are tested. The two id ranges stay apart only while there are at
// most 1000 strings.
TEST_F(MysqlRoundTrip, InsertedHardStringsComeBackAndSelectAndDeleteOnlyTheirRows)
{
    const QString table = createTable(QStringLiteral("rtins"), QStringLiteral("id INT PRIMARY KEY, v VARCHAR(255)"));
    QList<QList<QVariant>> rows;
    for (int i = 0; i < hardStrings.size(); ++i) {
        SCOPED_TRACE(hardStrings.at(i).label);
        EXPECT_TRUE(m_api->insert(table, {id, v}, QList<QVariant>{i, hardStrings.at(i).text}))
            << m_api->getLastErrorString().toStdString();
        rows << QList<QVariant>{1000 + i, hardStrings.at(i).text};
    }
    // With a batch size of 4, ten rows would go out as statements of 4, 4 and 2 rows.
    ASSERT_TRUE(m_api->insert(table, {id, v}, rows, 4)) << m_api->getLastErrorString().toStdString();

    for (int i = 0; i < hardStrings.size(); ++i) {
        const HardString &hard = hardStrings.at(i);
        SCOPED_TRACE(hard.label);
        EXPECT_EQ(storedText(table, i), hard.text);
        EXPECT_EQ(storedText(table, 1000 + i), hard.text);

        QSqlQuery query;
        // Ascending ids put the single-insert row first and the batched row second, which the
        // indexed checks below rely on.
        ASSERT_TRUE(m_api->select(table, {id, v}, equals(v, hard.text), {CDbOrder(id, CDbOrder::ORDER_ASC)},
                                  query))
            << m_api->getLastErrorString().toStdString();
        const Rows found = rowsOf(query);
        // Has to stop the test on a mismatch, since at(0) and at(1) are read next. A third row
        // would mean the condition also matched another string.
        ASSERT_EQ(found.size(), 2);
        EXPECT_EQ(found.at(0).at(0).toInt(), i);
        EXPECT_EQ(found.at(1).at(0).toInt(), 1000 + i);
        EXPECT_EQ(found.at(0).at(1).toString(), hard.text);
        EXPECT_EQ(found.at(1).at(1).toString(), hard.text);
    }

    // Deleting waits until every select has run, so each select had all the other strings present
    // to match wrongly.
    for (int i = 0; i < hardStrings.size(); ++i) {
        SCOPED_TRACE(hardStrings.at(i).label);
        ASSERT_TRUE(m_api->deleteRow(table, equals(v, hardStrings.at(i).text)));
        EXPECT_EQ(idsWhere(table, QStringLiteral("id IN (%1, %2)").arg(i).arg(1000 + i)), QStringList());
        // The total catches a delete that reached too far: with 5 strings, 8 rows remain after i =
        // 0 and none after i = 4.
        EXPECT_EQ(probeValue(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt(),
                  2 * (hardStrings.size() - i - 1));
    }
}

// Uses each string first as the new value of an update and then as its condition. The mark column
// shows which rows a condition reached.
TEST_F(MysqlRoundTrip, UpdatedHardStringsComeBackAndUpdateOnlyTheirRows)
{
    const QString table = createTable(QStringLiteral("rtupd"),
                                      QStringLiteral("id INT PRIMARY KEY, v VARCHAR(255), mark VARCHAR(8)"));
    // arg() replaces both uses of %2, so row 3 starts as 'before 3'. mark isn't named and
    // therefore starts as NULL.
    for (int i = 0; i < hardStrings.size(); ++i)
        ASSERT_TRUE(probeExec(QStringLiteral("INSERT INTO `%1` (id, v) VALUES (%2, 'before %2')").arg(table).arg(i)));

    for (int i = 0; i < hardStrings.size(); ++i) {
        SCOPED_TRACE(hardStrings.at(i).label);
        EXPECT_TRUE(m_api->update(table, {v}, {hardStrings.at(i).text}, equals(id, i)))
            << m_api->getLastErrorString().toStdString();
        EXPECT_EQ(storedText(table, i), hardStrings.at(i).text);
    }

    // Runs after the first loop so that all strings are stored when each condition is tried.
    for (int i = 0; i < hardStrings.size(); ++i) {
        SCOPED_TRACE(hardStrings.at(i).label);
        ASSERT_TRUE(m_api->update(table, {QStringLiteral("mark")}, {QStringLiteral("hit")},
                                  equals(v, hardStrings.at(i).text)));
        EXPECT_EQ(idsWhere(table, QStringLiteral("mark = 'hit'")), QStringList{QString::number(i)});
        // Without this reset the pass for i = 1 would find rows 0 and 1 marked.
        ASSERT_TRUE(probeExec(QStringLiteral("UPDATE `%1` SET mark = NULL").arg(table)));
    }
    // The marking updates must have left v untouched.
    for (int i = 0; i < hardStrings.size(); ++i)
        EXPECT_EQ(storedText(table, i), hardStrings.at(i).text) << hardStrings.at(i).label;
}

TEST_F(MysqlRoundTrip, ThousandsOfRowsInBatchesArriveWhole)
{
    const QString table = createTable(QStringLiteral("rtbatch"),
                                      QStringLiteral("id INT PRIMARY KEY, v VARCHAR(255) NULL, n INT NULL"));
    // 12 full batches of 250 make 3000 rows, so one row is left over for a short last statement.
    const int rowCount = 3001;
    const int batch = 250;
    QList<QList<QVariant>> rows;
    rows.reserve(rowCount);
    for (int i = 1; i <= rowCount; ++i) {
        // Every 11th text and every 7th number is NULL, and row 77 has both. 3001 is divisible by
        // neither, so the last row carries a text and the number 9003. The leading row number
        // keeps texts distinct when the hard strings repeat.
        const QVariant text = i % 11 == 0 ? QVariant() : QVariant(QString::number(i) + hardStrings.at(i % hardStrings.size()).text);
        const QVariant number = i % 7 == 0 ? QVariant() : QVariant(i * 3);
        rows << QList<QVariant>{i, text, number};
    }

    ASSERT_TRUE(m_api->insert(table, {id, v, QStringLiteral("n")}, rows, batch))
        << m_api->getLastErrorString().toStdString();
    // 3001 rows in batches of 250 leave row 3001 alone in the last statement.
    EXPECT_EQ(m_api->getLastSqlString(),
              QStringLiteral("INSERT INTO `%1` (`id`,`v`,`n`) VALUES ('3001','3001%2','9003')")
                  .arg(table, m_api->convertQuoteMarks(hardStrings.at(3001 % hardStrings.size()).text)));

    QSqlQuery query;
    // The order by id lines the result up with rows: index 0 on both sides is id 1.
    ASSERT_TRUE(m_api->select(table, {CDbOrder(id, CDbOrder::ORDER_ASC)}, query));
    const Rows back = rowsOf(query);
    ASSERT_EQ(back.size(), rowCount);
    int mismatches = 0;
    // Stops after five differing rows, so a general failure doesn't flood the output with
    // thousands of messages.
    for (int r = 0; r < rowCount && mismatches < 5; ++r) {
        const QList<QVariant> &sent = rows.at(r);
        const QVariantList &got = back.at(r);
        // The size test comes first because at() needs the column to exist. NULL is compared
        // separately, since a null QVariant also converts to an empty string and to 0 and would
        // otherwise pass for those values.
        const bool same = got.size() == 3 && got.at(0).toInt() == sent.at(0).toInt()
                          && got.at(1).isNull() == sent.at(1).isNull()
                          && got.at(1).toString() == sent.at(1).toString()
                          && got.at(2).isNull() == sent.at(2).isNull()
                          && got.at(2).toInt() == sent.at(2).toInt();
        if (!same) {
            ++mismatches;
            ADD_FAILURE() << "row " << sent.at(0).toInt() << " differs";
        }
    }
}
