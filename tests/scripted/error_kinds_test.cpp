// The kinds of native codes that no server here produces: Oracle's, and the MySQL and
// PostgreSQL codes of clusters, serialization failures and failing commits.

#include "error_kind_printer.h"
#include "scripted_cases.h"

using namespace vexa_dbms;
using scripted::Failure;

namespace scripted_tests {
namespace {

struct KindCase {
    EDbType type;
    const char *code;
    const char *text;
    EDbErrorKind kind;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of KindCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const KindCase &c, std::ostream *os)
{
    *os << c.type << '/' << c.code << " \"" << c.text << '"';
}

// The code alone does not always decide. MySQL 1047 is ERR_CONNECTION with the WSREP text but
// ERR_OTHER with "Unknown command", and 1180 is ERR_RETRY only when the text names the primary
// component. In the SQLSTATE rows 23505 and 23503 share class 23 yet differ in kind, so the exact
// code has to win over the class.
const KindCase kStatementCases[] = {
    // Qt's Oracle driver gives the ORA number without its prefix and leading zeros.
    {DB_ORACLE, "1", "ORA-00001: unique constraint (APP.PK_T) violated", ERR_DUPLICATE_KEY},
    {DB_ORACLE, "1400", "ORA-01400: cannot insert NULL into (\"APP\".\"T\".\"V\")", ERR_CONSTRAINT},
    {DB_ORACLE, "2291", "ORA-02291: integrity constraint (APP.FK_T) violated - parent key not found", ERR_CONSTRAINT},
    {DB_ORACLE, "2290", "ORA-02290: check constraint (APP.CK_T) violated", ERR_CONSTRAINT},
    {DB_ORACLE, "942", "ORA-00942: table or view does not exist", ERR_MISSING_OBJECT},
    {DB_ORACLE, "904", "ORA-00904: \"NOPE\": invalid identifier", ERR_MISSING_OBJECT},
    {DB_ORACLE, "1031", "ORA-01031: insufficient privileges", ERR_PERMISSION},
    {DB_ORACLE, "933", "ORA-00933: SQL command not properly ended", ERR_SYNTAX},
    {DB_ORACLE, "936", "ORA-00936: missing expression", ERR_SYNTAX},
    {DB_ORACLE, "60", "ORA-00060: deadlock detected while waiting for resource", ERR_RETRY},
    {DB_ORACLE, "8177", "ORA-08177: can't serialize access for this transaction", ERR_RETRY},
    {DB_ORACLE, "1013", "ORA-01013: user requested cancel of current operation", ERR_TIMEOUT},
    {DB_ORACLE, "3113", "ORA-03113: end-of-file on communication channel", ERR_CONNECTION},
    {DB_ORACLE, "3135", "ORA-03135: connection lost contact", ERR_CONNECTION},
    {DB_ORACLE, "1722", "ORA-01722: invalid number", ERR_OTHER},
    // A Galera node outside the primary component refuses every statement.
    {DB_MYSQL, "1047", "WSREP has not yet prepared node for application use", ERR_CONNECTION},
    {DB_MYSQL, "1047", "Unknown command", ERR_OTHER},
    // A commit on a node that lost the primary component while the cluster re-forms.
    {DB_MYSQL, "1180", "Got error 6 \"No such device or address\" during COMMIT: Not connected to Primary Component",
     ERR_RETRY},
    {DB_MYSQL, "1180", "Got error 1 \"Operation not permitted\" during COMMIT", ERR_OTHER},
    {DB_MYSQL, "1213", "Deadlock found when trying to get lock; try restarting transaction", ERR_RETRY},
    {DB_MYSQL, "1205", "Lock wait timeout exceeded; try restarting transaction", ERR_RETRY},
    {DB_MYSQL, "1452", "Cannot add or update a child row: a foreign key constraint fails", ERR_CONSTRAINT},
    {DB_MYSQL, "2006", "MySQL server has gone away", ERR_CONNECTION},
    // SQLSTATE classes: the exact code first, then its class.
    {DB_OPENGAUSS, "40001", "could not serialize access due to concurrent update", ERR_RETRY},
    {DB_OPENGAUSS, "55P03", "canceling statement due to lock timeout", ERR_RETRY},
    {DB_KINGBASE, "55P03", "could not obtain lock on row in relation", ERR_RETRY},
    {DB_OPENGAUSS, "23503", "insert or update violates foreign key constraint", ERR_CONSTRAINT},
    {DB_KINGBASE, "23505", "duplicate key value violates unique constraint", ERR_DUPLICATE_KEY},
    {DB_KINGBASE, "08006", "connection failure", ERR_CONNECTION},
    {DB_KINGBASE, "57P03", "the database system is starting up", ERR_CONNECTION},
    {DB_KINGBASE, "28P01", "password authentication failed", ERR_PERMISSION},
    {DB_KINGBASE, "22P02", "invalid input syntax for type integer", ERR_OTHER},
};

class ScriptedErrorKinds : public ScriptedTestWithParam<KindCase> {
};

TEST_P(ScriptedErrorKinds, StatementFailureHasTheKindOfItsCode)
{
    const KindCase &c = GetParam();
    CDbBaseApi api(standInPara(c.type));
    ASSERT_TRUE(api.open());
    // Scripted only after open() has succeeded, and matched by statement text, so this text and
    // the one given to execute() must stay identical.
    script().failStatement(QStringLiteral("select x"), Failure(QString::fromUtf8(c.text), QLatin1String(c.code)));
    EXPECT_FALSE(api.execute(QStringLiteral("select x")));
    EXPECT_EQ(api.getLastErrorCode(), QLatin1String(c.code));
    EXPECT_EQ(api.getLastErrorKind(), c.kind);
    // The two say the same: a lost connection is what needReconnect() asks for.
    EXPECT_EQ(api.needReconnect(), c.kind == ERR_CONNECTION);
}

// No name generator is passed, so gtest numbers the cases by their position in the table;
// inserting a row in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Codes, ScriptedErrorKinds, ::testing::ValuesIn(kStatementCases));

TEST_F(ScriptedTest, OracleOpeningFailuresHaveTheKindOfTheirCode)
{
    const KindCase cases[] = {
        {DB_ORACLE, "1017", "ORA-01017: invalid username/password; logon denied", ERR_PERMISSION},
        {DB_ORACLE, "12541", "ORA-12541: TNS:no listener", ERR_CONNECTION},
        {DB_ORACLE, "12170", "ORA-12170: TNS:Connect timeout occurred", ERR_CONNECTION},
        {DB_ORACLE, "12345", "ORA-12345: something unforeseen", ERR_OTHER},
    };
    for (const KindCase &c : cases) {
        // SetUp runs once for the whole test, not per round, so the previous round's scripted
        // failure has to be cleared here.
        script().reset();
        // Each failure carries Qt's ConnectionError type, yet 1017 must give ERR_PERMISSION and
        // 12345 ERR_OTHER: the kind follows the native code, not the type Qt reports.
        script().failOpen(Failure(QString::fromUtf8(c.text), QLatin1String(c.code), QSqlError::ConnectionError));
        CDbBaseApi api(standInPara(c.type));
        EXPECT_FALSE(api.open()) << c.code;
        EXPECT_EQ(api.getLastErrorKind(), c.kind) << c.code;
        EXPECT_EQ(api.needReconnect(), c.kind == ERR_CONNECTION) << c.code;
    }
}

// PostgreSQL checks a serializable transaction at its end: the commit is what fails.
TEST_F(ScriptedTest, FailingCommitHasTheKindOfItsCode)
{
    CDbBaseApi api(standInPara(DB_OPENGAUSS));
    ASSERT_TRUE(api.open());
    script().failCommit(Failure(QStringLiteral("could not serialize access due to read/write dependencies"),
                                QStringLiteral("40001"), QSqlError::TransactionError));
    ASSERT_TRUE(api.transaction());
    EXPECT_FALSE(api.commit());
    EXPECT_EQ(api.getLastErrorKind(), ERR_RETRY);
    // ERR_RETRY means the transaction may be run again on the same connection, so a failed commit
    // of this kind must not ask for a new one.
    EXPECT_FALSE(api.needReconnect());
}

} // namespace
} // namespace scripted_tests
