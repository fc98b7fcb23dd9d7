// The text of each statement form on each of the five dialects, as the stand-in driver
// receives it. openGauss's ON DUPLICATE KEY UPDATE and Oracle's forms are no PostgreSQL syntax,
// so no server here can run them: their texts are checked here against the grammar in those
// databases' manuals. The forms that servers here can run are also checked on them
// (tests/common).

#include "scripted_cases.h"

#include <QtSql/QSqlQuery>

#include <functional>
#include <limits>

using namespace vexa_dbms;

namespace scripted_tests {
namespace {

CDbCondition cmp(const char *column, const QVariant &value, CDbCondition::ECompareType type = CDbCondition::CMP_EQUAL,
                 CDbCondition::ELogicType logic = CDbCondition::LOGIC_AND)
{
    CDbCondition condition;
    condition.m_colName = QString::fromLatin1(column);
    condition.m_value = value;
    condition.m_compareType = type;
    condition.m_logicType = logic;
    return condition;
}

class StatementForms : public ::testing::Test {
protected:
    // The script is one instance shared by the whole program, so statements and failures left by
    // an earlier test would otherwise leak into this one.
    void SetUp() override { script().reset(); }

    static scripted::Script &script() { return scripted::Script::instance(); }

    // The WHERE clause select writes for the conditions on the dialect, or the failure.
    static QString where(EDbType type, const QList<CDbCondition> &conditions, const QString &options = QString())
    {
        CDbBaseApi api(standInPara(type));
        // Has to come before open(), because that is where the options are checked: a bad
        // server_version makes the opening itself fail.
        api.setConnectOptions(options);
        if (!api.open())
            return QStringLiteral("open failed: ") + api.getLastErrorString();
        QSqlQuery query;
        if (!api.select(QStringLiteral("t"), conditions, query))
            return QStringLiteral("refused: ") + api.getLastErrorString();
        // Taken from the facade rather than from the script, whose log also holds the session
        // statements sent by open().
        QString sql = api.getLastSqlString();
        // The table name is quoted by the facade itself, so one prefix fits `t`, "t", "T" and
        // plain t.
        const QString head = QStringLiteral("SELECT * FROM ") + api.addQuoteMarks(QStringLiteral("t")) + QStringLiteral(" WHERE ");
        // A statement with another beginning is returned whole, so the failing comparison shows
        // what was really written instead of a cut-off piece.
        if (!sql.startsWith(head))
            return sql;
        return sql.mid(head.size()).trimmed();
    }
};

TEST_F(StatementForms, EachComparisonHasOneTextPerDialect)
{
    // The position in this array is the form's number, and each dialect's texts below follow the
    // same order. A condition's logic type joins it to the one after it, so b with LOGIC_OR
    // followed by c gives b OR c, and the type of the last condition is not used. The value 1
    // given with CMP_IS_NOT_NULL must not appear in the text.
    const QList<CDbCondition> forms[] = {
        {cmp("a", QVariant(), CDbCondition::CMP_IS_NULL)},
        {cmp("a", 1, CDbCondition::CMP_IS_NOT_NULL)},
        {cmp("a", QVariantList{1, QVariant(), QStringLiteral("it's")}, CDbCondition::CMP_IN)},
        {cmp("a", QVariantList{1, 2}, CDbCondition::CMP_NOT_IN)},
        {cmp("a", QVariantList(), CDbCondition::CMP_IN)},
        {cmp("a", QVariantList(), CDbCondition::CMP_NOT_IN)},
        {cmp("a", QVariantList{1, 9}, CDbCondition::CMP_BETWEEN)},
        {cmp("a", QStringLiteral("Pump%"), CDbCondition::CMP_LIKE)},
        {cmp("a", QStringLiteral("a\\_b"), CDbCondition::CMP_NOT_LIKE)},
        {cmp("a", QStringLiteral("50%_!\\'"), CDbCondition::CMP_CONTAINS)},
        {cmp("a", QStringLiteral("x_"), CDbCondition::CMP_STARTS_WITH)},
        {cmp("a", QStringLiteral("x_"), CDbCondition::CMP_ENDS_WITH)},
        {cmp("a", 1), CDbCondition::group({cmp("b", 2, CDbCondition::CMP_EQUAL, CDbCondition::LOGIC_OR), cmp("c", 3, CDbCondition::CMP_EQUAL)})},
        {CDbCondition::group({cmp("b", 2, CDbCondition::CMP_EQUAL, CDbCondition::LOGIC_OR), cmp("c", 3, CDbCondition::CMP_EQUAL)}, CDbCondition::LOGIC_OR, true), cmp("a", 1)},
    };
    // Empty lists become the constants 1=0 and 1=1, as IN () is not standard SQL. LIKE takes its
    // pattern as given, while CONTAINS, STARTS_WITH and ENDS_WITH escape the wildcards: 50%_!\'
    // becomes %50!%!_!!\''%, with %, _ and ! prefixed by ! and the quote doubled. MySQL also
    // doubles the backslash, which its string literals would otherwise consume.
    const struct {
        EDbType type;
        QStringList texts;
    } dialects[] = {
        {DB_MYSQL,
         {"`a` IS NULL", "`a` IS NOT NULL", "`a` IN ('1',NULL,'it''s')", "`a` NOT IN ('1','2')", "1=0", "1=1",
          "`a` BETWEEN '1' AND '9'", "`a` LIKE 'Pump%' ESCAPE '!'", "`a` NOT LIKE 'a\\\\_b' ESCAPE '!'",
          "`a` LIKE '%50!%!_!!\\\\''%' ESCAPE '!'", "`a` LIKE 'x!_%' ESCAPE '!'", "`a` LIKE '%x!_' ESCAPE '!'",
          "`a`='1' AND (`b`='2' OR `c`='3')", "NOT (`b`='2' OR `c`='3') OR `a`='1'"}},
        {DB_SQLITE,
         {"\"a\" IS NULL", "\"a\" IS NOT NULL", "\"a\" IN ('1',NULL,'it''s')", "\"a\" NOT IN ('1','2')", "1=0", "1=1",
          "\"a\" BETWEEN '1' AND '9'", "\"a\" LIKE 'Pump%' ESCAPE '!'", "\"a\" NOT LIKE 'a\\_b' ESCAPE '!'",
          "\"a\" LIKE '%50!%!_!!\\''%' ESCAPE '!'", "\"a\" LIKE 'x!_%' ESCAPE '!'", "\"a\" LIKE '%x!_' ESCAPE '!'",
          "\"a\"='1' AND (\"b\"='2' OR \"c\"='3')", "NOT (\"b\"='2' OR \"c\"='3') OR \"a\"='1'"}},
        {DB_KINGBASE,
         {"a IS NULL", "a IS NOT NULL", "a IN ('1',NULL,'it''s')", "a NOT IN ('1','2')", "1=0", "1=1",
          "a BETWEEN '1' AND '9'", "a LIKE 'Pump%' ESCAPE '!'", "a NOT LIKE 'a\\_b' ESCAPE '!'",
          "a LIKE '%50!%!_!!\\''%' ESCAPE '!'", "a LIKE 'x!_%' ESCAPE '!'", "a LIKE '%x!_' ESCAPE '!'",
          "a='1' AND (b='2' OR c='3')", "NOT (b='2' OR c='3') OR a='1'"}},
        {DB_ORACLE,
         {"\"A\" IS NULL", "\"A\" IS NOT NULL", "\"A\" IN ('1',NULL,'it''s')", "\"A\" NOT IN ('1','2')", "1=0", "1=1",
          "\"A\" BETWEEN '1' AND '9'", "\"A\" LIKE 'Pump%' ESCAPE '!'", "\"A\" NOT LIKE 'a\\_b' ESCAPE '!'",
          "\"A\" LIKE '%50!%!_!!\\''%' ESCAPE '!'", "\"A\" LIKE 'x!_%' ESCAPE '!'", "\"A\" LIKE '%x!_' ESCAPE '!'",
          "\"A\"='1' AND (\"B\"='2' OR \"C\"='3')", "NOT (\"B\"='2' OR \"C\"='3') OR \"A\"='1'"}},
    };
    for (const auto &d : dialects) {
        // The loop below runs over the texts: with one too few, a form would go unchecked without
        // notice, and with one too many, the index would run past the end of forms.
        ASSERT_EQ(d.texts.size(), static_cast<int>(std::size(forms)));
        for (int i = 0; i < d.texts.size(); ++i)
            EXPECT_EQ(where(d.type, forms[i]), d.texts.at(i)) << "dialect " << d.type << ", form " << i;
    }
}

// ORA-01795 allows 1000 expressions in a list.
TEST_F(StatementForms, OracleSplitsInListsAtAThousand)
{
    // Both sides of the limit: 1000 items stay one list, 1001 become lists of 1000 and 1, and 2500
    // become 1000, 1000 and 500.
    for (const int size : {1000, 1001, 2500}) {
        SCOPED_TRACE(size);
        QVariantList items;
        QStringList literals;
        for (int i = 0; i < size; ++i) {
            items << i;
            literals << QStringLiteral("'%1'").arg(i);
        }
        QStringList in, notIn;
        for (int begin = 0; begin < size; begin += 1000) {
            // mid() stops at the end of the list, so the last part simply holds what remains.
            const QString list = literals.mid(begin, 1000).join(QLatin1Char(','));
            in << QStringLiteral("\"A\" IN (%1)").arg(list);
            notIn << QStringLiteral("\"A\" NOT IN (%1)").arg(list);
        }
        const bool split = size > 1000;
        // Split lists need parentheses, or an AND beside the condition would bind tighter than the
        // OR between the parts. A single list is expected without them.
        const auto wrap = [split](const QString &text) { return split ? QLatin1Char('(') + text + QLatin1Char(')') : text; };
        EXPECT_EQ(where(DB_ORACLE, {cmp("a", items, CDbCondition::CMP_IN)}), wrap(in.join(QStringLiteral(" OR "))));
        // The parts of NOT IN are joined with AND, since a value must be missing from all of them;
        // OR would let nearly every value through.
        EXPECT_EQ(where(DB_ORACLE, {cmp("a", items, CDbCondition::CMP_NOT_IN)}), wrap(notIn.join(QStringLiteral(" AND "))));
        // The other databases take any length.
        EXPECT_EQ(where(DB_SQLITE, {cmp("a", items, CDbCondition::CMP_IN)}),
                  QStringLiteral("\"a\" IN (%1)").arg(literals.join(QLatin1Char(','))));
    }
}

// What the facade sent for one call on the dialect, or the refusal.
QStringList sent(EDbType type, const QString &options, const std::function<bool(CDbBaseApi &)> &call)
{
    CDbBaseApi api(standInPara(type));
    api.setConnectOptions(options);
    if (!api.open())
        return {QStringLiteral("open failed: ") + api.getLastErrorString()};
    // Drops what open() sent, such as MySQL's "use plant", so that the result holds the statements
    // of the call alone.
    scripted::Script::instance().reset();
    if (!call(api))
        return {QStringLiteral("refused: ") + api.getLastErrorString()};
    // An empty list means that the call succeeded without sending anything, which differs from a
    // refusal.
    return scripted::Script::instance().executed();
}

// Joins the statements with line breaks, so an unexpected second statement would show up as a
// mismatch instead of being overlooked.
QString pageText(EDbType type, const CDbPage &page, const QString &options = QString())
{
    return sent(type, options, [&](CDbBaseApi &api) {
               QSqlQuery query;
               return api.select(QStringLiteral("t"), QList<QString>{QStringLiteral("a")},
                                 {cmp("a", 1, CDbCondition::CMP_GREATER)},
                                 {CDbOrder(QStringLiteral("a"), CDbOrder::ORDER_ASC)}, page, query);
           }).join(QLatin1Char('\n'));
}

TEST_F(StatementForms, PagesInEachDialectsForm)
{
    // In order: limit and offset, limit alone, offset alone, and neither. A limit of -1 stands for
    // no limit.
    const CDbPage pages[] = {CDbPage(10, 20), CDbPage(10), CDbPage(-1, 20), CDbPage()};
    // MySQL and SQLite accept OFFSET only after a LIMIT, so an offset alone gets the largest
    // unsigned 64-bit number or -1. In the ROWNUM form limit 10 and offset 20 give ROWNUM <= 30
    // and rn__ > 20, which are rows 21 to 30. The ordering sits in the innermost query because
    // Oracle assigns ROWNUM before it sorts at the same level.
    const struct {
        EDbType type;
        const char *options;
        QStringList texts;
    } dialects[] = {
        {DB_MYSQL, "", {"SELECT `a` FROM `t` WHERE `a`>'1' ORDER BY a LIMIT 10 OFFSET 20",
                        "SELECT `a` FROM `t` WHERE `a`>'1' ORDER BY a LIMIT 10",
                        "SELECT `a` FROM `t` WHERE `a`>'1' ORDER BY a LIMIT 18446744073709551615 OFFSET 20",
                        "SELECT `a` FROM `t` WHERE `a`>'1' ORDER BY a "}},
        {DB_SQLITE, "", {"SELECT \"a\" FROM \"t\" WHERE \"a\">'1' ORDER BY a LIMIT 10 OFFSET 20",
                         "SELECT \"a\" FROM \"t\" WHERE \"a\">'1' ORDER BY a LIMIT 10",
                         "SELECT \"a\" FROM \"t\" WHERE \"a\">'1' ORDER BY a LIMIT -1 OFFSET 20",
                         "SELECT \"a\" FROM \"t\" WHERE \"a\">'1' ORDER BY a "}},
        {DB_OPENGAUSS, "", {"SELECT a FROM t WHERE a>'1' ORDER BY a LIMIT 10 OFFSET 20",
                            "SELECT a FROM t WHERE a>'1' ORDER BY a LIMIT 10",
                            "SELECT a FROM t WHERE a>'1' ORDER BY a OFFSET 20",
                            "SELECT a FROM t WHERE a>'1' ORDER BY a "}},
        {DB_ORACLE, "server_version=12",
         {"SELECT \"A\" FROM \"T\" WHERE \"A\">'1' ORDER BY a OFFSET 20 ROWS FETCH NEXT 10 ROWS ONLY",
          "SELECT \"A\" FROM \"T\" WHERE \"A\">'1' ORDER BY a FETCH NEXT 10 ROWS ONLY",
          "SELECT \"A\" FROM \"T\" WHERE \"A\">'1' ORDER BY a OFFSET 20 ROWS",
          "SELECT \"A\" FROM \"T\" WHERE \"A\">'1' ORDER BY a "}},
        // Older, or not said: ROWNUM, numbered outside the ordered rows.
        {DB_ORACLE, "server_version=11",
         {"SELECT * FROM (SELECT t.*, ROWNUM rn__ FROM (SELECT \"A\" FROM \"T\" WHERE \"A\">'1' ORDER BY a) t WHERE ROWNUM <= 30) WHERE rn__ > 20",
          "SELECT * FROM (SELECT t.*, ROWNUM rn__ FROM (SELECT \"A\" FROM \"T\" WHERE \"A\">'1' ORDER BY a) t WHERE ROWNUM <= 10) WHERE rn__ > 0",
          "SELECT * FROM (SELECT t.*, ROWNUM rn__ FROM (SELECT \"A\" FROM \"T\" WHERE \"A\">'1' ORDER BY a) t) WHERE rn__ > 20",
          "SELECT \"A\" FROM \"T\" WHERE \"A\">'1' ORDER BY a "}},
    };
    for (const auto &d : dialects) {
        for (int i = 0; i < d.texts.size(); ++i)
            EXPECT_EQ(pageText(d.type, pages[i], QString::fromLatin1(d.options)), d.texts.at(i)) << d.options << " page " << i;
    }
    EXPECT_EQ(pageText(DB_ORACLE, CDbPage(10, 20)), pageText(DB_ORACLE, CDbPage(10, 20), QStringLiteral("server_version=11")));
    // Offset plus limit would overflow qint64 here, so the upper bound is left out and only the
    // offset filters.
    EXPECT_EQ(pageText(DB_ORACLE, CDbPage(std::numeric_limits<qint64>::max(), 5), QStringLiteral("server_version=9")),
              QStringLiteral("SELECT * FROM (SELECT t.*, ROWNUM rn__ FROM (SELECT \"A\" FROM \"T\" WHERE \"A\">'1' ORDER BY a) t) WHERE rn__ > 5"));
    // Only -1 means no limit: -2 is refused, and so is an offset of -1.
    for (const CDbPage &bad : {CDbPage(-2), CDbPage(5, -1)}) {
        EXPECT_EQ(pageText(DB_SQLITE, bad), QStringLiteral("refused: 分页参数不合法 [limit=%1,offset=%2]").arg(bad.m_limit).arg(bad.m_offset));
    }
    // The call would succeed, so the failure can only come from open() rejecting the option.
    EXPECT_EQ(sent(DB_ORACLE, QStringLiteral("server_version=x"), [](CDbBaseApi &) { return true; }),
              QStringList{QStringLiteral("open failed: 连接选项取值不合法 [键=server_version]")});
}

TEST_F(StatementForms, CountUsesTheWhereWriter)
{
    // Starts at -1 so that the 0 checked below proves that count() wrote the result.
    qint64 rows = -1;
    EXPECT_EQ(sent(DB_MYSQL, QString(), [&](CDbBaseApi &api) {
                  return api.count(QStringLiteral("t"), {cmp("a", QVariantList{1, 2}, CDbCondition::CMP_IN)}, rows);
              }),
              QStringList{QStringLiteral("SELECT COUNT(*) FROM `t` WHERE `a` IN ('1','2')")});
    EXPECT_EQ(rows, 0); // the stand-in gives no row
    EXPECT_EQ(sent(DB_ORACLE, QString(), [&](CDbBaseApi &api) { return api.count(QStringLiteral("t"), {}, rows); }),
              QStringList{QStringLiteral("SELECT COUNT(*) FROM \"T\" ")});
    // BETWEEN needs two values. With one, count() refuses before any statement is sent, using the
    // same message as select.
    EXPECT_EQ(sent(DB_SQLITE, QString(), [&](CDbBaseApi &api) {
                  return api.count(QStringLiteral("t"), {cmp("a", QVariantList{1}, CDbCondition::CMP_BETWEEN)}, rows);
              }),
              QStringList{QStringLiteral("refused: select语句中存在无法转换为SQL的条件")});
}

// Below 23ai Oracle refuses several VALUES lists (ORA-00933); INSERT ALL would count every
// row's columns against its limit of 999, so the rows are SELECTs FROM DUAL.
TEST_F(StatementForms, OracleRowsFormFollowsTheVersion)
{
    // The batch size of 10 exceeds the two rows, so one statement is expected. The empty QVariant
    // must come out as an unquoted NULL.
    const QList<QList<QVariant>> rows{{1, QStringLiteral("it's")}, {2, QVariant()}};
    const auto insert = [&](CDbBaseApi &api) {
        return api.insert(QStringLiteral("t"), {QStringLiteral("a"), QStringLiteral("b")}, rows, 10);
    };
    const QString selects = QStringLiteral("INSERT INTO \"T\" (\"A\",\"B\") SELECT '1','it''s' FROM DUAL UNION ALL SELECT '2',NULL FROM DUAL");
    EXPECT_EQ(sent(DB_ORACLE, QString(), insert), QStringList{selects});
    EXPECT_EQ(sent(DB_ORACLE, QStringLiteral("server_version=19"), insert), QStringList{selects});
    EXPECT_EQ(sent(DB_ORACLE, QStringLiteral("server_version=23"), insert),
              QStringList{QStringLiteral("INSERT INTO \"T\" (\"A\",\"B\") VALUES ('1','it''s'),('2',NULL)")});
}

TEST_F(StatementForms, UpsertInEachDialectsForm)
{
    const QList<QList<QVariant>> rows{{1, QStringLiteral("it's"), 5}, {2, QVariant(), 6}};
    const QList<QString> columns{QStringLiteral("k"), QStringLiteral("b"), QStringLiteral("c")};
    // Captures by value, so the returned callable owns its columns, rows and keys and does not
    // depend on the arguments of this call.
    const auto upsert = [&](const QList<QString> &cols, const QList<QList<QVariant>> &values, const QList<QString> &keys) {
        return [=](CDbBaseApi &api) { return api.upsert(QStringLiteral("t"), cols, values, keys, 10); };
    };
    // In keysOnly every column is a key and nothing is left to update: MySQL assigns the key to
    // itself, openGauss and the ON CONFLICT dialects say NOTHING, and Oracle's MERGE loses its
    // WHEN MATCHED branch. MySQL and openGauss never name the key in the conflict clause, so there
    // the key list only decides which columns are left out of the update. Oracle names the columns
    // in the first SELECT alone, as UNION ALL takes its names from there.
    const struct {
        EDbType type;
        const char *text;
        const char *keysOnly;
    } dialects[] = {
        {DB_MYSQL, "INSERT INTO `t` (`k`,`b`,`c`) VALUES ('1','it''s','5'),('2',NULL,'6') ON DUPLICATE KEY UPDATE `b`=VALUES(`b`),`c`=VALUES(`c`)",
         "INSERT INTO `t` (`k`) VALUES ('1'),('2') ON DUPLICATE KEY UPDATE `k`=`k`"},
        {DB_OPENGAUSS, "INSERT INTO t (k,b,c) VALUES ('1','it''s','5'),('2',NULL,'6') ON DUPLICATE KEY UPDATE b=EXCLUDED.b,c=EXCLUDED.c",
         "INSERT INTO t (k) VALUES ('1'),('2') ON DUPLICATE KEY UPDATE NOTHING"},
        {DB_KINGBASE, "INSERT INTO t (k,b,c) VALUES ('1','it''s','5'),('2',NULL,'6') ON CONFLICT (k) DO UPDATE SET b=EXCLUDED.b,c=EXCLUDED.c",
         "INSERT INTO t (k) VALUES ('1'),('2') ON CONFLICT (k) DO NOTHING"},
        {DB_SQLITE, "INSERT INTO \"t\" (\"k\",\"b\",\"c\") VALUES ('1','it''s','5'),('2',NULL,'6') ON CONFLICT (\"k\") DO UPDATE SET \"b\"=EXCLUDED.\"b\",\"c\"=EXCLUDED.\"c\"",
         "INSERT INTO \"t\" (\"k\") VALUES ('1'),('2') ON CONFLICT (\"k\") DO NOTHING"},
        {DB_ORACLE, "MERGE INTO \"T\" t USING (SELECT '1' AS \"K\",'it''s' AS \"B\",'5' AS \"C\" FROM DUAL UNION ALL SELECT '2',NULL,'6' FROM DUAL) s "
                    "ON (t.\"K\"=s.\"K\") WHEN MATCHED THEN UPDATE SET t.\"B\"=s.\"B\",t.\"C\"=s.\"C\" "
                    "WHEN NOT MATCHED THEN INSERT (\"K\",\"B\",\"C\") VALUES (s.\"K\",s.\"B\",s.\"C\")",
         "MERGE INTO \"T\" t USING (SELECT '1' AS \"K\" FROM DUAL UNION ALL SELECT '2' FROM DUAL) s "
         "ON (t.\"K\"=s.\"K\") WHEN NOT MATCHED THEN INSERT (\"K\") VALUES (s.\"K\")"},
    };
    for (const auto &d : dialects) {
        EXPECT_EQ(sent(d.type, QString(), upsert(columns, rows, {QStringLiteral("k")})), QStringList{QString::fromUtf8(d.text)});
        EXPECT_EQ(sent(d.type, QString(), upsert({QStringLiteral("k")}, {{1}, {2}}, {QStringLiteral("k")})),
                  QStringList{QString::fromUtf8(d.keysOnly)});
    }
    // Two keys, in batches of one.
    EXPECT_EQ(sent(DB_KINGBASE, QString(), [&](CDbBaseApi &api) {
                  // The keys are passed as c, k, but the conflict target reads (k,c): it follows
                  // the order of the columns. With both of them keys, only b is updated.
                  return api.upsert(QStringLiteral("t"), columns, rows, {QStringLiteral("c"), QStringLiteral("k")}, 1);
              }),
              QStringList({QStringLiteral("INSERT INTO t (k,b,c) VALUES ('1','it''s','5') ON CONFLICT (k,c) DO UPDATE SET b=EXCLUDED.b"),
                           QStringLiteral("INSERT INTO t (k,b,c) VALUES ('2',NULL,'6') ON CONFLICT (k,c) DO UPDATE SET b=EXCLUDED.b")}));
    EXPECT_EQ(sent(DB_MYSQL, QString(), upsert(columns, rows, {QStringLiteral("id")})),
              QStringList{QStringLiteral("refused: upsert的键列必须在列名中 [键列=id]")});
    // An empty key list is refused with the same message as an unknown key, its name left blank.
    EXPECT_EQ(sent(DB_MYSQL, QString(), upsert(columns, rows, {})),
              QStringList{QStringLiteral("refused: upsert的键列必须在列名中 [键列=]")});
    EXPECT_EQ(sent(DB_MYSQL, QString(), upsert(columns, {{1, 2}}, {QStringLiteral("k")})),
              QStringList{QStringLiteral("refused: insert语句中列名个数与值个数不相等 [列名个数=3,值个数=2]")});
    EXPECT_EQ(sent(DB_MYSQL, QString(), [&](CDbBaseApi &api) {
                  return api.upsert(QStringLiteral("t"), columns, rows, {QStringLiteral("k")}, 0);
              }),
              QStringList{QStringLiteral("refused: insert语句每批行数必须大于0 [每批行数=0]")});
    // No rows is a success that sends nothing, not a refusal.
    EXPECT_EQ(sent(DB_MYSQL, QString(), upsert(columns, {}, {QStringLiteral("k")})), QStringList());
}

} // namespace
} // namespace scripted_tests
