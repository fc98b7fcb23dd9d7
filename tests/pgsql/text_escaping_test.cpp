// Values written by the library come back from the server exactly as given, on the
// standard_conforming_strings each dialect assumes without a connection: on for Kingbase, off
// for openGauss. string_mode_test covers the other setting and switching it.

#include "pg_dialect_fixture.h"
#include "test_values.h"

using namespace vexa_dbms;
using pgtest::kKingbase;
using pgtest::kOpenGauss;
using test_values::equals;

namespace {

// Sends hard texts through the library's insert, update and select, which write values into the
// SQL as literals, and compares what comes back. SetUp() first puts each dialect on a database
// with the escaping setting it assumes. One case follows single rows through all three statements;
// the other pushes thousands through batched insert and reads them with a plain query. In both,
// the row id determines the text expected, so a mixed-up row shows as well as a damaged one.
const QStringList kHardTexts = test_values::hardTexts();

class TextEscaping : public pgtest::PgDialectTest
{
protected:
    void SetUp() override
    {
        PgDialectTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const bool backslashEscapes = GetParam().type == DB_OPENGAUSS;
        if (backslashEscapes) {
            // Without this database openGauss could not be tested with the setting off, so its
            // absence fails the test instead of weakening it.
            ASSERT_FALSE(settings.nonStdDatabase.isEmpty()) << "DBAPI_PG_NONSTD_DATABASE is not set";
        }
        ASSERT_NO_FATAL_FAILURE(openDb(backslashEscapes ? settings.nonStdDatabase : QString()));
        // Asks the server itself, since the round trips prove nothing about the intended setting
        // if the database starts with the other one.
        ASSERT_EQ(texts(QStringLiteral("SHOW standard_conforming_strings")),
                  QStringList{backslashEscapes ? QStringLiteral("off") : QStringLiteral("on")});
    }
};

TEST_P(TextEscaping, HardTextsSurviveInsertUpdateAndConditions)
{
    const QString table = uniqueTableName(QStringLiteral("escaping"));
    ASSERT_NO_FATAL_FAILURE(
        createTable(table, QStringLiteral("id int PRIMARY KEY, inserted text, updated text")));
    const QStringList columns{QStringLiteral("id"), QStringLiteral("inserted"), QStringLiteral("updated")};

    for (int i = 0; i < kHardTexts.size(); ++i) {
        // The same placeholder goes into each row, so a row the update misses still shows it.
        ASSERT_TRUE(db.insert(table, columns, QVariantList{i, kHardTexts.at(i), QStringLiteral("-")}))
            << i << ": " << db.getLastErrorString().toStdString();
    }
    // The condition picks the row by the inserted text, so a mismatch leaves a row untouched.
    for (int i = 0; i < kHardTexts.size(); ++i) {
        // The text is escaped twice in one statement, once as the new value and once in the
        // condition.
        ASSERT_TRUE(db.update(table, {QStringLiteral("updated")}, QVariantList{kHardTexts.at(i)},
                              equals(QStringLiteral("inserted"), kHardTexts.at(i))))
            << i << ": " << db.getLastErrorString().toStdString();
    }

    for (int i = 0; i < kHardTexts.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "text " << i << ", " << test_values::hardStrings().at(i).label);
        QSqlQuery query;
        // Searches by the updated column, so a missed or damaged update finds no row and fails at
        // next().
        ASSERT_TRUE(db.select(table, columns, equals(QStringLiteral("updated"), kHardTexts.at(i)), query))
            << db.getLastErrorString().toStdString();
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), i);
        EXPECT_EQ(query.value(1).toString(), kHardTexts.at(i));
        EXPECT_EQ(query.value(2).toString(), kHardTexts.at(i));
        // Two hard texts that the server took as equal would bring a second row.
        EXPECT_FALSE(query.next()) << "more than its own row";
    }
}

TEST_P(TextEscaping, ThousandsOfRowsArriveWholeThroughBatchedInsert)
{
    const QString table = uniqueTableName(QStringLiteral("escaping_rows"));
    ASSERT_NO_FATAL_FAILURE(createTable(table, QStringLiteral("id int PRIMARY KEY, v text")));

    // 3001 rows in batches of 250: twelve full statements and a last one of a single row.
    const int rowCount = 3001;
    const auto expected = [](int i) {
        // Rows 0, 97, 194 and so on are NULL; the others start with their own number, which keeps
        // them distinct although the hard texts repeat. Row 3000 is not NULL, since 3000 % 97 is
        // 90.
        return i % 97 == 0 ? QVariant() : QVariant(QString::number(i) + kHardTexts.at(i % kHardTexts.size()));
    };
    QList<QVariantList> rows;
    rows.reserve(rowCount);
    for (int i = 0; i < rowCount; ++i)
        rows << QVariantList{i, expected(i)};

    ASSERT_TRUE(db.insert(table, {QStringLiteral("id"), QStringLiteral("v")}, rows, 250))
        << db.getLastErrorString().toStdString();
    // Only the last batch is recorded, here the single row 3000. The integer id is written in
    // quotes as well. Both arguments go to one arg() call, so a percent sign in the text is not
    // taken for a placeholder.
    EXPECT_EQ(db.getLastSqlString(),
              QStringLiteral("INSERT INTO %1 (id,v) VALUES ('3000','%2')")
                  .arg(table, db.convertQuoteMarks(expected(3000).toString())));

    QSqlQuery query(*db.getDatabase());
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT id, v FROM %1 ORDER BY id").arg(table)));
    // Counts the rows and, thanks to ORDER BY, is also the id due next: a missing row 5 would make
    // id 6 arrive when 5 is expected.
    int read = 0;
    int wrong = 0;
    while (query.next()) {
        const int id = query.value(0).toInt();
        const QVariant value = query.value(1);
        const QVariant want = expected(id);
        // isNull() is compared separately because a NULL and an empty text both give an empty
        // string.
        const bool same = id == read && value.isNull() == want.isNull()
                          && value.toString() == want.toString();
        // The counter rises for each bad row, but only the first five are printed, so a general
        // failure does not flood the log.
        if (!same && ++wrong <= 5)
            ADD_FAILURE() << "row " << read << ": id " << id << ", value \""
                          << value.toString().toStdString() << "\"";
        ++read;
    }
    // The loop cannot notice rows missing from the end; this count does.
    EXPECT_EQ(read, rowCount);
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Dialects, TextEscaping, ::testing::Values(kOpenGauss, kKingbase),
                         pgtest::dialectName);

} // namespace
