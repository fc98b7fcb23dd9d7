// The comparisons beyond the six operators, and groups, on every database here and in each
// string mode its server has: the rows each condition selects are the rows of the same
// comparison written by hand with bound values on the same connection.

#include "database_context.h"
#include "qt_compat.h"
#include "test_values.h"

#include <QtCore/QSet>
#include <QtSql/QSqlError>

using namespace vexa_dbms;
using common_tests::DatabaseContext;
using common_tests::Server;
using test_values::cond;

namespace {

const int AND = CDbCondition::LOGIC_AND;
const int OR = CDbCondition::LOGIC_OR;

// The string modes a server can be in; the statements that put a session into each.
QStringList modeStatements(Server server)
{
    switch (server) {
    case Server::MariaDB:
        return {QStringLiteral("SET SESSION sql_mode = DEFAULT"),
                QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')")};
    case Server::PostgreSQL:
        return {QStringLiteral("SET standard_conforming_strings = on"),
                QStringLiteral("SET standard_conforming_strings = off")};
    case Server::None:
        break;
    }
    return {QString()};
}

// Texts with every character a pattern treats specially, next to the shared hard strings.
QStringList patternTexts()
{
    QStringList texts = test_values::hardTexts();
    texts << QStringLiteral("%") << QStringLiteral("_") << QStringLiteral("!") << QStringLiteral("\\")
          << QStringLiteral("50%") << QStringLiteral("50x") << QStringLiteral("a_b") << QStringLiteral("axb")
          << QStringLiteral("x!y") << QStringLiteral("x!!y") << QStringLiteral("!%") << QStringLiteral("\\%")
          << QStringLiteral("\\_'") << QStringLiteral("it's 100% \\! _done_") << QStringLiteral("");
    texts.removeDuplicates();
    return texts;
}

class ConditionForms : public common_tests::DatabaseTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(common_tests::DatabaseTest::SetUp());
        table = createTable(QStringLiteral("forms"), QStringLiteral("id INT PRIMARY KEY, s VARCHAR(255), n INT"));
        texts = patternTexts();
        QList<QList<QVariant>> rows;
        for (int i = 0; i < texts.size(); ++i)
            rows << QList<QVariant>{i, texts.at(i), i % 3 == 0 ? QVariant() : QVariant(i)};
        ASSERT_TRUE(db->insert(table, {QStringLiteral("id"), QStringLiteral("s"), QStringLiteral("n")}, rows, 100))
            << db->getLastErrorString().toStdString();
    }

    QSet<int> idsOf(QSqlQuery &query)
    {
        QSet<int> ids;
        while (query.next())
            ids << query.value(0).toInt();
        return ids;
    }

    QSet<int> selected(const QList<CDbCondition> &conditions)
    {
        QSqlQuery query;
        EXPECT_TRUE(db->select(table, QList<QString>{QStringLiteral("id")}, conditions, query))
            << db->getLastErrorString().toStdString();
        return idsOf(query);
    }

    // The oracle: where is the hand-written condition, each ? a bound value.
    QSet<int> bound(const QString &where, const QVariantList &values)
    {
        QSqlQuery query;
        const QString sql = QStringLiteral("SELECT id FROM %1 WHERE %2").arg(table, where);
        EXPECT_TRUE(db->execute(sql, values, query)) << sql.toStdString() << ": "
                                                     << db->getLastErrorString().toStdString();
        return idsOf(query);
    }

    // LIKE's pattern for a literal text, spelled out here once more rather than by the library.
    static QString literalPattern(const QString &text)
    {
        QString pattern;
        for (const QChar c : text) {
            if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('!'))
                pattern += QLatin1Char('!');
            pattern += c;
        }
        return pattern;
    }

    QString table;
    QStringList texts;
};

TEST_P(ConditionForms, EachFormSelectsTheRowsOfItsBoundOracleInEveryStringMode)
{
    struct Case {
        Case(QList<CDbCondition> c, const char *w, QVariantList v, int own = -1)
            : conditions(std::move(c)), where(QString::fromLatin1(w)), values(std::move(v)), ownRow(own)
        {
        }
        QList<CDbCondition> conditions;
        QString where; // the oracle, each ? a bound value
        QVariantList values;
        int ownRow; // a row the condition must select
        QSet<int> rows;
    };
    const QString n = QStringLiteral("n");
    const QString s = QStringLiteral("s");
    QList<Case> cases{
        {{cond(n, QVariant(), CDbCondition::CMP_IS_NULL)}, "n IS NULL", {}},
        {{cond(n, 5, CDbCondition::CMP_IS_NOT_NULL)}, "n IS NOT NULL", {}},
        {{cond(n, QVariantList{4, 11}, CDbCondition::CMP_BETWEEN)}, "n BETWEEN ? AND ?", {4, 11}},
        {{cond(n, QVariantList{1, 2, 4}, CDbCondition::CMP_IN)}, "n IN (?, ?, ?)", {1, 2, 4}},
        {{cond(n, QVariantList{1, QVariant(), 4}, CDbCondition::CMP_IN)}, "n IN (?, ?)", {1, 4}},
        // SQL's rule: NOT IN a list holding NULL matches no row.
        {{cond(n, QVariantList{1, QVariant()}, CDbCondition::CMP_NOT_IN)}, "1 = 0", {}},
        {{cond(n, QVariantList{1, 2}, CDbCondition::CMP_NOT_IN)}, "n NOT IN (?, ?)", {1, 2}},
        {{cond(n, QVariantList(), CDbCondition::CMP_IN)}, "1 = 0", {}},
        {{cond(n, QVariantList(), CDbCondition::CMP_NOT_IN)}, "1 = 1", {}},
        {{cond(s, QVariant(texts), CDbCondition::CMP_IN)}, "s IS NOT NULL", {}},
    };
    for (int own = 0; own < texts.size(); ++own) {
        const QString &text = texts.at(own);
        const QVariantList one{text};
        cases << Case{{cond(s, one, CDbCondition::CMP_IN)}, "s IN (?)", one, own}
              << Case{{cond(s, one, CDbCondition::CMP_NOT_IN)}, "s NOT IN (?)", one}
              << Case{{cond(s, QVariantList{text, text}, CDbCondition::CMP_BETWEEN)}, "s BETWEEN ? AND ?", {text, text}, own};
        // A pattern ending in a lone escape character is malformed.
        if (!text.endsWith(QLatin1Char('!'))) {
            cases << Case{{cond(s, text, CDbCondition::CMP_LIKE)}, "s LIKE ? ESCAPE '!'", one}
                  << Case{{cond(s, text, CDbCondition::CMP_NOT_LIKE)}, "s NOT LIKE ? ESCAPE '!'", one};
        }
        const QString literal = literalPattern(text);
        // A text always finds its own row, its wildcards and escapes being literal.
        cases << Case{{cond(s, text, CDbCondition::CMP_CONTAINS)}, "s LIKE ? ESCAPE '!'",
                      {QLatin1Char('%') + literal + QLatin1Char('%')}, own}
              << Case{{cond(s, text, CDbCondition::CMP_STARTS_WITH)}, "s LIKE ? ESCAPE '!'",
                      {literal + QLatin1Char('%')}, own}
              << Case{{cond(s, text, CDbCondition::CMP_ENDS_WITH)}, "s LIKE ? ESCAPE '!'",
                      {QLatin1Char('%') + literal}, own};
    }

    const QStringList modes = modeStatements(context().server);
    // Bound values are the oracle in the first mode only: Qt's PostgreSQL driver writes them
    // into its EXECUTE as standard strings, which the other mode misreads. The rows do not
    // depend on the mode.
    if (!modes.first().isEmpty()) {
        ASSERT_NO_FATAL_FAILURE(run(*db, modes.first()));
    }
    for (Case &c : cases) {
        c.rows = bound(c.where, c.values);
        if (c.ownRow >= 0) {
            EXPECT_TRUE(c.rows.contains(c.ownRow)) << c.where.toStdString() << " " << texts.at(c.ownRow).toStdString();
        }
    }
    for (const QString &mode : modes) {
        SCOPED_TRACE(mode.toStdString());
        if (!mode.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(run(*db, mode));
        }
        for (const Case &c : cases) {
            EXPECT_EQ(selected(c.conditions), c.rows)
                << c.where.toStdString() << " " << c.values.value(0).toString().toStdString() << "\n"
                << db->getLastSqlString().toStdString();
        }
    }
}

TEST_P(ConditionForms, InListsOfEverySizeAreExact)
{
    for (const int size : {0, 1, 1000, 1001, 5000}) {
        SCOPED_TRACE(size);
        QVariantList items;
        for (int i = 0; i < size; ++i)
            items << (i * 7) % 50;
        QSet<int> expected;
        for (const QVariant &item : items) {
            if (item.toInt() < texts.size())
                expected << item.toInt();
        }
        EXPECT_EQ(selected({cond(QStringLiteral("id"), items, CDbCondition::CMP_IN)}), expected);
        QSet<int> others;
        for (int i = 0; i < texts.size(); ++i) {
            if (!expected.contains(i))
                others << i;
        }
        EXPECT_EQ(selected({cond(QStringLiteral("id"), items, CDbCondition::CMP_NOT_IN)}), others);
    }
}

TEST_P(ConditionForms, GroupsMixAndWithOrAsWritten)
{
    const QString id = QStringLiteral("id");
    const QString n = QStringLiteral("n");
    // id > 2 AND (n = 4 OR n = 5 OR n IS NULL)
    const QList<CDbCondition> mixed{
        cond(id, 2, CDbCondition::CMP_GREATER),
        CDbCondition::group({cond(n, 4, CDbCondition::CMP_EQUAL, OR), cond(n, 5, CDbCondition::CMP_EQUAL, OR),
                             cond(n, QVariant(), CDbCondition::CMP_IS_NULL)})};
    EXPECT_EQ(selected(mixed), bound("id > ? AND (n = ? OR n = ? OR n IS NULL)", {2, 4, 5}));
    // NOT (id < 10 OR id > 20) OR id = 1
    const QList<CDbCondition> negated{
        CDbCondition::group({cond(id, 10, CDbCondition::CMP_LESS, OR), cond(id, 20, CDbCondition::CMP_GREATER)},
                            CDbCondition::LOGIC_OR, true),
        cond(id, 1)};
    EXPECT_EQ(selected(negated), bound("NOT (id < ? OR id > ?) OR id = ?", {10, 20, 1}));

    // Fifty levels: (id = 0 OR (id = 1 OR (... (id = 49)))). SQLite's parser overflows its
    // stack near thirty, on the hand-written text as well.
    const int depth = isServer() ? 50 : 25;
    CDbCondition nested = cond(id, depth - 1);
    QString hand = QStringLiteral("id = %1").arg(depth - 1);
    for (int level = depth - 2; level >= 0; --level) {
        nested = CDbCondition::group({cond(id, level, CDbCondition::CMP_EQUAL, OR), nested});
        hand = QStringLiteral("(id = %1 OR %2)").arg(level).arg(hand);
    }
    EXPECT_EQ(selected({nested, cond(n, QVariant(), CDbCondition::CMP_IS_NOT_NULL)}),
              bound(hand + QStringLiteral(" AND n IS NOT NULL"), {}));
}

TEST_P(ConditionForms, ConditionsWithoutSqlFormAreRefusedBeforeAnythingIsSent)
{
    const QString n = QStringLiteral("n");
    const QList<CDbCondition> bad[] = {
        {cond(n, 1, CDbCondition::CMP_IN)},
        {cond(n, QVariantList{1, 2, 3}, CDbCondition::CMP_BETWEEN)},
        {cond(n, QVariantList{1}, CDbCondition::CMP_BETWEEN)},
        {cond(n, QVariantList{1, QVariant()}, CDbCondition::CMP_BETWEEN)},
        {cond(n, QVariantList{1, QVariant(1.5f)}, CDbCondition::CMP_IN)},
        {cond(n, 5, CDbCondition::CMP_LIKE)},
        {cond(n, QVariant(), CDbCondition::CMP_CONTAINS)},
        {CDbCondition::group({})},
        {cond(n, 1), CDbCondition::group({cond(n, 1), CDbCondition::group({cond(n, QVariant())})})},
    };
    for (const QList<CDbCondition> &conditions : bad) {
        SCOPED_TRACE(&conditions - bad);
        QSqlQuery query;
        EXPECT_FALSE(db->select(table, conditions, query)) << db->getLastSqlString().toStdString();
        EXPECT_EQ(db->getLastErrorKind(), ERR_REFUSED);
        EXPECT_EQ(db->getLastSqlString(), QString());
        EXPECT_FALSE(db->deleteRow(table, conditions));
        EXPECT_FALSE(db->update(table, {n}, {777}, conditions)) << db->getLastSqlString().toStdString();
    }
    EXPECT_EQ(value(*db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE n = 777").arg(table)).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Every, ConditionForms,
                         ::testing::Values(&common_tests::kSqlite, &common_tests::kMysql,
                                           &common_tests::kOpenGauss, &common_tests::kKingbase),
                         common_tests::contextName);

} // namespace

namespace {

// Paging, counting, upsert and NULL values on every database here.
class StatementForms : public common_tests::DatabaseTest
{
protected:
    static QList<QString> cols(std::initializer_list<const char *> names)
    {
        QList<QString> list;
        for (const char *name : names)
            list << QString::fromLatin1(name);
        return list;
    }

    // Every row ordered by id, as "id|v|w" with NULL spelled out.
    QStringList dump(const QString &table)
    {
        QSqlQuery query;
        EXPECT_TRUE(db->execute(QStringLiteral("SELECT id, v, w FROM %1 ORDER BY id").arg(table), query));
        QStringList rows;
        while (query.next()) {
            QStringList fields;
            for (int i = 0; i < 3; ++i)
                fields << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
            rows << fields.join(QLatin1Char('|'));
        }
        return rows;
    }
};

TEST_P(StatementForms, PagesCollectEveryRowExactlyOnce)
{
    const QString table = createTable(QStringLiteral("pages"), QStringLiteral("id INT PRIMARY KEY, v INT"));
    const int total = 10001;
    QList<QList<QVariant>> rows;
    for (int i = 0; i < total; ++i)
        rows << QList<QVariant>{i, (i * 7919) % total};
    ASSERT_TRUE(db->insert(table, cols({"id", "v"}), rows, 1000)) << db->getLastErrorString().toStdString();

    qint64 counted = -1;
    ASSERT_TRUE(db->count(table, {}, counted));
    EXPECT_EQ(counted, total);
    ASSERT_TRUE(db->count(table, {cond(QStringLiteral("v"), QVariantList{0, 99}, CDbCondition::CMP_BETWEEN)}, counted));
    EXPECT_EQ(counted, 100);

    // Ordered by a column that is no key: v is unique here, and the pages follow it.
    QList<int> seen;
    const int size = 999;
    for (qint64 offset = 0;; offset += size) {
        QSqlQuery query;
        ASSERT_TRUE(db->select(table, cols({"v", "id"}), {}, {CDbOrder(QStringLiteral("v"), CDbOrder::ORDER_DESC)},
                               CDbPage(size, offset), query))
            << db->getLastErrorString().toStdString();
        int got = 0;
        while (query.next()) {
            seen << query.value(0).toInt();
            ++got;
        }
        ASSERT_LE(got, size);
        if (got < size)
            break;
    }
    ASSERT_EQ(seen.size(), total);
    for (int i = 0; i < total; ++i)
        ASSERT_EQ(seen.at(i), total - 1 - i);

    // No limit after an offset, a limit of nothing, and the refusals.
    QSqlQuery query;
    ASSERT_TRUE(db->select(table, cols({"id"}), {}, {CDbOrder(QStringLiteral("id"), CDbOrder::ORDER_ASC)}, CDbPage(-1, total - 2), query));
    QList<int> tail;
    while (query.next())
        tail << query.value(0).toInt();
    EXPECT_EQ(tail, (QList<int>{total - 2, total - 1}));
    ASSERT_TRUE(db->select(table, cols({"id"}), {}, {}, CDbPage(0), query));
    EXPECT_FALSE(query.next());
    EXPECT_FALSE(db->select(table, cols({"id"}), {}, {}, CDbPage(1, -1), query));
    EXPECT_EQ(db->getLastErrorKind(), ERR_REFUSED);
}

TEST_P(StatementForms, UpsertMatchesAReferenceTable)
{
    if (context().type == DB_OPENGAUSS)
        GTEST_SKIP() << "ON DUPLICATE KEY UPDATE is openGauss syntax, not PostgreSQL's: its text is checked by the scripted tests";
    const QString table = createTable(QStringLiteral("upsert"), QStringLiteral("id INT PRIMARY KEY, v VARCHAR(255), w INT"));
    const QString reference = createTable(QStringLiteral("reference"), QStringLiteral("id INT PRIMARY KEY, v VARCHAR(255), w INT"));
    const QStringList hostile = test_values::hardTexts();
    const int total = 10000;
    // The even half exists before the call with other values.
    QList<QList<QVariant>> before, upserted;
    for (int i = 0; i < total; i += 2)
        before << QList<QVariant>{i, QStringLiteral("old"), -i};
    for (int i = 0; i < total; ++i)
        upserted << QList<QVariant>{i, hostile.at(i % hostile.size()), i % 5 == 0 ? QVariant() : QVariant(i)};
    ASSERT_TRUE(db->insert(table, cols({"id", "v", "w"}), before, 1000));
    // The reference through the database's own bulk path; the upsert in the string mode other
    // than the server's default, where backslashes in the values matter most.
    ASSERT_TRUE(db->bulkInsert(reference, cols({"id", "v", "w"}), upserted)) << db->getLastErrorString().toStdString();
    const QStringList modes = modeStatements(context().server);
    if (!modes.last().isEmpty()) {
        ASSERT_NO_FATAL_FAILURE(run(*db, modes.last()));
    }
    ASSERT_TRUE(db->upsert(table, cols({"id", "v", "w"}), upserted, cols({"id"}), 700))
        << db->getLastErrorString().toStdString();
    EXPECT_EQ(dump(table), dump(reference));

    // Rows of the key alone insert what is missing and change nothing else.
    ASSERT_TRUE(db->upsert(table, cols({"id"}), {{1}, {total}}, cols({"id"}), 10)) << db->getLastErrorString().toStdString();
    ASSERT_TRUE(db->insert(reference, cols({"id"}), {QList<QVariant>{total}}, 10));
    EXPECT_EQ(dump(table), dump(reference));

    // A key column not among the columns: nothing is sent.
    EXPECT_FALSE(db->upsert(table, cols({"v", "w"}), {{QStringLiteral("x"), 1}}, cols({"id"}), 10));
    EXPECT_EQ(db->getLastErrorKind(), ERR_REFUSED);
    EXPECT_EQ(dump(table), dump(reference));
}

TEST_P(StatementForms, NullFromTheOneRowInsertAndUpdateIsNull)
{
    const QString table = createTable(QStringLiteral("nulls"), QStringLiteral("id INT PRIMARY KEY, v VARCHAR(20), w INT"));
    ASSERT_TRUE(db->insert(table, cols({"id", "v", "w"}), {1, QVariant(), qt_compat::nullOf(QMetaType::Int)}))
        << db->getLastErrorString().toStdString();
    ASSERT_TRUE(db->insert(table, cols({"id", "v", "w"}), {2, QStringLiteral("x"), 3}));
    ASSERT_TRUE(db->update(table, cols({"v", "w"}), {qt_compat::nullOf(QMetaType::QString), QVariant()},
                           cond(QStringLiteral("id"), 2)))
        << db->getLastErrorString().toStdString();
    EXPECT_EQ(dump(table), (QStringList{QStringLiteral("1|NULL|NULL"), QStringLiteral("2|NULL|NULL")}));
    qint64 nulls = 0;
    ASSERT_TRUE(db->count(table, {cond(QStringLiteral("v"), QVariant(), CDbCondition::CMP_IS_NULL)}, nulls));
    EXPECT_EQ(nulls, 2);
}

INSTANTIATE_TEST_SUITE_P(Every, StatementForms,
                         ::testing::Values(&common_tests::kSqlite, &common_tests::kMysql,
                                           &common_tests::kOpenGauss, &common_tests::kKingbase),
                         common_tests::contextName);

} // namespace
