/*
 * Checks the plain value types that callers fill in before using the database: connection
 * parameters, conditions and sort orders. The static assertions pin enumerator numbers at compile
 * time, so renumbering one stops the build before a test runs. The tests then cover defaults,
 * stored values, copying and self-assignment, and a table-driven suite runs isValid() over one row
 * per case. No connection is opened here, so the hosts, ports and file paths are only data.
 */
#include "sqlite_file_fixture.h"

#include <climits>
#include <string>

using namespace vexa_dbms;
using unit_support::expectSamePara;

// Stored in callers' configurations as plain numbers.
static_assert(DB_ORACLE == 0 && DB_MYSQL == 1 && DB_SQLITE == 2 && DB_OPENGAUSS == 3
                  && DB_KINGBASE == 4,
              "database type numbers");
// Each enumerator is pinned separately, so inserting a new one in the middle fails here, while
// appending one at the end passes.
static_assert(CDbCondition::CMP_GREATER == 0 && CDbCondition::CMP_LESS == 1
                  && CDbCondition::CMP_EQUAL == 2 && CDbCondition::CMP_GREATER_EQUAL == 3
                  && CDbCondition::CMP_LESS_EQUAL == 4 && CDbCondition::CMP_NOT_EQUAL == 5,
              "comparison numbers");
static_assert(CDbCondition::LOGIC_OR == 0 && CDbCondition::LOGIC_AND == 1, "logic numbers");
static_assert(CDbOrder::ORDER_ASC == 0 && CDbOrder::ORDER_DESC == 1, "order numbers");

namespace {

// The four texts all differ, so two swapped constructor arguments show up in the getters. The type
// is not the default one, and the spaces around the host reveal any trimming.
CDbPara distinctPara()
{
    return CDbPara(DB_KINGBASE, QStringLiteral(" host "), QStringLiteral("db"),
                   QStringLiteral("user"), QStringLiteral("pw"), 54321);
}

TEST(DbPara, DefaultIsMysqlWithEmptyTextsPortZeroAndInvalid)
{
    CDbPara para;
    EXPECT_EQ(para.getDbType(), DB_MYSQL);
    EXPECT_TRUE(para.getHostName().isEmpty());
    EXPECT_TRUE(para.getDatabaseName().isEmpty());
    EXPECT_TRUE(para.getUserName().isEmpty());
    EXPECT_TRUE(para.getPassword().isEmpty());
    EXPECT_EQ(para.getPort(), 0);
    EXPECT_FALSE(para.isValid());
}

TEST(DbPara, ConstructorKeepsArgumentOrderAndSettersStoreUnchecked)
{
    const CDbPara para = distinctPara();
    EXPECT_EQ(para.getDbType(), DB_KINGBASE);
    EXPECT_EQ(para.getHostName(), QStringLiteral(" host "));
    EXPECT_EQ(para.getDatabaseName(), QStringLiteral("db"));
    EXPECT_EQ(para.getUserName(), QStringLiteral("user"));
    // EXPECT_TRUE on a comparison reports only the expression when it fails, whereas EXPECT_EQ
    // would print both password values.
    EXPECT_TRUE(para.getPassword() == QStringLiteral("pw"));
    EXPECT_EQ(para.getPort(), 54321);

    CDbPara set;
    // Type 9 matches none of the pinned database types and port -7 is negative; both must come
    // back unchanged, because range checks belong to isValid() and not to the setters.
    set.setDbType(static_cast<EDbType>(9));
    set.setHostName(QStringLiteral("h"));
    set.setDatabaseName(QStringLiteral("/tmp/x.db"));
    set.setUserName(QStringLiteral("u"));
    set.setPassword(QStringLiteral("p"));
    set.setPort(-7);
    expectSamePara(set, CDbPara(static_cast<EDbType>(9), QStringLiteral("h"),
                                QStringLiteral("/tmp/x.db"), QStringLiteral("u"),
                                QStringLiteral("p"), -7));
}

TEST(DbPara, CopiesAreIndependentAndSelfAssignmentKeepsValues)
{
    const CDbPara original = distinctPara();
    CDbPara copy(original);
    expectSamePara(copy, original);

    CDbPara assigned;
    assigned = original;
    expectSamePara(assigned, original);

    assigned.setHostName(QStringLiteral("other"));
    assigned.setPort(1);
    EXPECT_EQ(original.getHostName(), QStringLiteral(" host "));
    EXPECT_EQ(original.getPort(), 54321);

    // Going through a reference makes source and target the same object without writing copy =
    // copy, which some compilers warn about.
    const CDbPara &alias = copy;
    copy = alias;
    expectSamePara(copy, original);
}

// The type is held as an int so that rows can carry numbers outside the enumeration, such as 9 and
// -1. The name becomes part of the test name, so it must be unique in the table and use only
// letters, digits or underscores.
struct ValidityCase {
    const char *name;
    int type;
    const char *host;
    const char *database;
    const char *user;
    const char *password;
    int port;
    bool valid;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ValidityCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ValidityCase &c, std::ostream *os) { *os << c.name; }

class DbParaValidity : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(DbParaValidity, DependsOnTextsAndPortOnly)
{
    const ValidityCase &c = GetParam();
    CDbPara para(static_cast<EDbType>(c.type), QString::fromUtf8(c.host),
                 QString::fromUtf8(c.database), QString::fromUtf8(c.user),
                 QString::fromUtf8(c.password), c.port);
    EXPECT_EQ(para.isValid(), c.valid);
}

// A row is valid when all four texts are non-empty and the port is above zero; a single space
// counts as text, and INT_MAX shows there is no upper port limit. SQLite gets no exemption:
// SqliteFileNameOnly has just a path and port 0, so it is invalid.
const ValidityCase kValidityCases[] = {
    {"SqliteComplete", DB_SQLITE, "localhost", "/tmp/a.db", "u", "p", 1, true},
    {"OracleComplete", DB_ORACLE, "h", "d", "u", "p", 1521, true},
    {"KingbaseComplete", DB_KINGBASE, "h", "d", "u", "p", 54321, true},
    {"TypeNine", 9, "h", "d", "u", "p", 1, true},
    {"TypeMinusOne", -1, "h", "d", "u", "p", 1, true},
    {"BlankTextsCount", DB_MYSQL, " ", " ", " ", " ", 1, true},
    {"PortMax", DB_MYSQL, "h", "d", "u", "p", INT_MAX, true},
    {"SqliteFileNameOnly", DB_SQLITE, "", "/tmp/a.db", "", "", 0, false},
    {"SqliteEmptyHost", DB_SQLITE, "", "/tmp/a.db", "u", "p", 1, false},
    {"SqliteEmptyDatabase", DB_SQLITE, "h", "", "u", "p", 1, false},
    {"SqliteEmptyUser", DB_SQLITE, "h", "/tmp/a.db", "", "p", 1, false},
    {"SqliteEmptyPassword", DB_SQLITE, "h", "/tmp/a.db", "u", "", 1, false},
    {"SqlitePortZero", DB_SQLITE, "h", "/tmp/a.db", "u", "p", 0, false},
    {"SqlitePortMinusOne", DB_SQLITE, "h", "/tmp/a.db", "u", "p", -1, false},
    {"MysqlEmptyHost", DB_MYSQL, "", "d", "u", "p", 3306, false},
    {"MysqlEmptyDatabase", DB_MYSQL, "h", "", "u", "p", 3306, false},
    {"MysqlEmptyUser", DB_MYSQL, "h", "d", "", "p", 3306, false},
    {"MysqlEmptyPassword", DB_MYSQL, "h", "d", "u", "", 3306, false},
    {"MysqlPortZero", DB_MYSQL, "h", "d", "u", "p", 0, false},
    {"MysqlPortMinusOne", DB_MYSQL, "h", "d", "u", "p", -1, false},
    {"TypeNinePortMin", 9, "h", "d", "u", "p", INT_MIN, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, DbParaValidity, ::testing::ValuesIn(kValidityCases),
                         [](const ::testing::TestParamInfo<ValidityCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(DbPara, NullTextCountsAsEmpty)
{
    CDbPara para(DB_SQLITE, QStringLiteral("h"), QStringLiteral("d"), QStringLiteral("u"),
                 QStringLiteral("p"), 1);
    // Proves the object valid first, so the later false can come only from the password.
    ASSERT_TRUE(para.isValid());
    para.setPassword(QString());
    EXPECT_FALSE(para.isValid());
}

TEST(Descriptors, DefaultConditionIsAnEqualityJoinedByAndWithoutValue)
{
    const CDbCondition condition;
    EXPECT_TRUE(condition.m_colName.isEmpty());
    // An invalid QVariant means no value was set, which differs from holding an empty string.
    EXPECT_FALSE(condition.m_value.isValid());
    EXPECT_EQ(condition.m_compareType, CDbCondition::CMP_EQUAL);
    EXPECT_EQ(condition.m_logicType, CDbCondition::LOGIC_AND);
}

TEST(Descriptors, ConditionCopiesAllFourFields)
{
    // All four fields are moved off their defaults, so a copy that missed one would still show the
    // default and fail.
    CDbCondition original;
    original.m_colName = QStringLiteral("station");
    original.m_value = QVariant(QStringLiteral("O'Brien"));
    original.m_compareType = CDbCondition::CMP_NOT_EQUAL;
    original.m_logicType = CDbCondition::LOGIC_OR;

    const auto expectLikeOriginal = [&original](const CDbCondition &c) {
        EXPECT_EQ(c.m_colName, original.m_colName);
        EXPECT_EQ(c.m_value, original.m_value);
        EXPECT_EQ(c.m_compareType, original.m_compareType);
        EXPECT_EQ(c.m_logicType, original.m_logicType);
    };
    CDbCondition copy(original);
    expectLikeOriginal(copy);
    CDbCondition assigned;
    assigned = original;
    expectLikeOriginal(assigned);
    const CDbCondition &alias = assigned;
    assigned = alias;
    expectLikeOriginal(assigned);
}

TEST(Descriptors, OrderDefaultsToAscendingAndCopiesBothFields)
{
    const CDbOrder byDefault;
    EXPECT_TRUE(byDefault.m_colName.isEmpty());
    EXPECT_EQ(byDefault.m_orderType, CDbOrder::ORDER_ASC);

    // Descending is the non-default direction, so a copy that lost it would read as ascending.
    const CDbOrder original(QStringLiteral("ts"), CDbOrder::ORDER_DESC);
    EXPECT_EQ(original.m_colName, QStringLiteral("ts"));
    EXPECT_EQ(original.m_orderType, CDbOrder::ORDER_DESC);

    CDbOrder copy(original);
    EXPECT_EQ(copy.m_colName, QStringLiteral("ts"));
    EXPECT_EQ(copy.m_orderType, CDbOrder::ORDER_DESC);
    CDbOrder assigned;
    assigned = original;
    const CDbOrder &alias = assigned;
    assigned = alias;
    EXPECT_EQ(assigned.m_colName, QStringLiteral("ts"));
    EXPECT_EQ(assigned.m_orderType, CDbOrder::ORDER_DESC);
}

} // namespace
