/*
 * Pins down what a SQLite facade records about failures: the last SQL text, the failed SQL text,
 * the error text and the error number. A refusal by the facade itself leaves the failed SQL empty
 * and the number at -1, while a driver failure carries the driver's own text. Success does not
 * reset an earlier failure, so several tests provoke one first and compare the state afterwards.
 * Most tests run over a table of cases, each of which gives the test its name.
 */
#include "sqlite_file_fixture.h"

#include <QtCore/QFileInfo>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include <functional>
#include <string>
#include <tuple>

using namespace vexa_dbms;
using namespace unit_support;

namespace {

// These texts are compared in full. The first is expected while no open() has been called, the
// second once a handle exists but is not open, the third when open() rejects the parameters.
const QString kNoHandle = QStringLiteral("QSqlDatabase 对象未初始化");
const QString kNotOpen = QStringLiteral("数据库未打开");
const QString kInvalidParameters = QStringLiteral("数据库参数不合法");

class SqliteErrorState : public SqliteFileTest {
protected:
    QString mainFile() const { return filePath(QStringLiteral("main.db")); }
};

TEST_F(SqliteErrorState, NewBackendIsCleanAndHasNoHandle)
{
    CDbBaseApi db(sqlitePara(mainFile()));
    // The order is last SQL, failed SQL, error text, number; -1 stands for no driver code.
    EXPECT_EQ(errorStateOf(db), (ErrorState{QString(), QString(), QString(), -1}));
    EXPECT_EQ(db.getDatabase(), nullptr);
}

// --- isOpen refusals ----------------------------------------------------------------------

struct RefusalCase {
    const char *name;
    // Runs on a facade with usable parameters that was never opened. The folder is the fixture's
    // own directory, from which a case can build other paths. The function returns nothing because
    // the ASSERT macros used in it need a void function.
    std::function<void(CDbBaseApi &db, const QString &folder)> bringIntoState;
    QString expectedText;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class IsOpenRefusal : public SqliteFileTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(IsOpenRefusal, RecordsAnOwnFailureAndKeepsTheLastSql)
{
    CDbBaseApi db(sqlitePara(filePath(QStringLiteral("main.db"))));
    GetParam().bringIntoState(db, m_dir.path());
    // Taken before isOpen() so that the comparison shows the refusal left it alone. After
    // "AfterClose" it is "selec 1"; in the other cases no statement has run and it is empty.
    const QString lastSql = db.getLastSqlString();

    EXPECT_FALSE(db.isOpen());

    EXPECT_EQ(errorStateOf(db), (ErrorState{lastSql, QString(), GetParam().expectedText, -1}));
}

// Only "BeforeOpen" leaves the facade without a handle. The other cases have called open(), and
// even a refused or failed open() leaves a closed handle behind, which changes the expected text
// to kNotOpen.
const RefusalCase kRefusalCases[] = {
    {"BeforeOpen", [](CDbBaseApi &, const QString &) {}, kNoHandle},
    {"AfterRefusedOpen",
     [](CDbBaseApi &db, const QString &folder) {
         // The file name is usable, but host, user and password are empty and the port is 0, so
         // open() refuses before the driver sees the path.
         db.setDbPara(CDbPara(DB_SQLITE, QString(), folder + QStringLiteral("/a.db"), QString(),
                              QString(), 0));
         ASSERT_FALSE(db.open());
     },
     kNotOpen},
    {"AfterFailedOpen",
     [](CDbBaseApi &db, const QString &folder) {
         db.setDbPara(sqlitePara(folder + QStringLiteral("/missing/a.db")));
         ASSERT_FALSE(db.open());
         // 14 is SQLite's "cannot open" code: it creates a missing file but not a missing folder.
         // The later isOpen() has to replace this number with -1.
         ASSERT_EQ(db.getLastErrorNumber(), 14);
     },
     kNotOpen},
    {"AfterClose",
     [](CDbBaseApi &db, const QString &) {
         ASSERT_TRUE(db.open());
         // A driver failure first, so that the refusal has to reset the failed SQL text.
         ASSERT_FALSE(db.execute(QStringLiteral("selec 1")));
         db.close();
     },
     kNotOpen},
};

// The returned name becomes the last part of the test name, as in
// States/IsOpenRefusal.RecordsAnOwnFailureAndKeepsTheLastSql/AfterClose. GoogleTest accepts only
// letters, digits and underscores there and needs each name to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(States, IsOpenRefusal, ::testing::ValuesIn(kRefusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) {
                             return std::string(info.param.name);
                         });

// --- open ---------------------------------------------------------------------------------

struct IncompleteParaCase {
    const char *name;
    const char *host;
    const char *user;
    const char *password;
    int port;
};

void PrintTo(const IncompleteParaCase &c, std::ostream *os) { *os << c.name; }

class OpenRefusal : public SqliteFileTest,
                    public ::testing::WithParamInterface<IncompleteParaCase> {};

TEST_P(OpenRefusal, LeavesLastSqlAndFileAloneButMakesTheHandle)
{
    const IncompleteParaCase &c = GetParam();
    const QString file = filePath(QStringLiteral("never.db"));
    CDbBaseApi db(CDbPara(DB_SQLITE, QString::fromUtf8(c.host), file, QString::fromUtf8(c.user),
                          QString::fromUtf8(c.password), c.port));
    // Refused as well, since nothing is open, but its text stays as the last SQL. That gives
    // open() a value that is not empty to preserve.
    ASSERT_FALSE(db.execute(QStringLiteral("select 1")));

    EXPECT_FALSE(db.open());

    EXPECT_EQ(errorStateOf(db),
              (ErrorState{QStringLiteral("select 1"), QString(), kInvalidParameters, -1}));
    // A refused open() still makes and registers the handle, though it stays closed. This is why
    // isOpen() answers with kNotOpen and not kNoHandle afterwards.
    ASSERT_NE(db.getDatabase(), nullptr);
    EXPECT_TRUE(isRegistered(db.getDatabase()->connectionName()));
    EXPECT_FALSE(db.getDatabase()->isOpen());
    // SQLite would have created the file on opening, so its absence shows that the path never got
    // that far.
    EXPECT_FALSE(QFileInfo::exists(file));
}

// The first row leaves out everything but the file name; each later row spoils a single parameter,
// so no check in open() can hide behind another. Both 0 and -1 are refused as ports, while the
// test below opens with port 7.
const IncompleteParaCase kIncompleteParaCases[] = {
    {"FileNameOnly", "", "", "", 0},
    {"EmptyHost", "", "user", "secret", 1},
    {"EmptyUser", "localhost", "", "secret", 1},
    {"EmptyPassword", "localhost", "user", "", 1},
    {"PortZero", "localhost", "user", "secret", 0},
    {"PortMinusOne", "localhost", "user", "secret", -1},
};

INSTANTIATE_TEST_SUITE_P(Parameters, OpenRefusal, ::testing::ValuesIn(kIncompleteParaCases),
                         [](const ::testing::TestParamInfo<IncompleteParaCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(SqliteErrorState, CompleteParametersReachTheHandleAndCreateTheFile)
{
    const QString file = mainFile();
    CDbBaseApi db(CDbPara(DB_SQLITE, QStringLiteral("somehost"), file, QStringLiteral("someone"),
                          QStringLiteral("secret"), 7));
    ASSERT_TRUE(db.open());
    // SQLite needs only the file name, yet the other parameters are passed on too. Reading them
    // back from the handle shows that each arrived in its own place.
    const QSqlDatabase *handle = db.getDatabase();
    EXPECT_EQ(handle->hostName(), QStringLiteral("somehost"));
    EXPECT_EQ(handle->databaseName(), file);
    EXPECT_EQ(handle->userName(), QStringLiteral("someone"));
    // EXPECT_EQ would print both values on a mismatch; this form never prints the password the
    // handle holds.
    EXPECT_TRUE(handle->password() == QStringLiteral("secret")) << "password not handed over";
    EXPECT_EQ(handle->port(), 7);
    EXPECT_TRUE(handle->connectOptions().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(file));
    // A successful open() leaves no trace in the error state, not even a last SQL text.
    EXPECT_EQ(errorStateOf(db), (ErrorState{QString(), QString(), QString(), -1}));
}

TEST_F(SqliteErrorState, InvalidParametersOnAnOpenBackendKeepTheConnectionOpen)
{
    CDbBaseApi db(sqlitePara(mainFile()));
    ASSERT_TRUE(db.open());
    // Leaves a failed SQL text and a driver number behind, so the refusal below has something to
    // reset: the failed SQL becomes empty and the number -1, while the last SQL stays "selec 1".
    ASSERT_FALSE(db.execute(QStringLiteral("selec 1")));
    CDbPara noPassword = sqlitePara(mainFile());
    noPassword.setPassword(QString());
    db.setDbPara(noPassword);

    // Parameters are checked even when the connection is already open. False therefore does not
    // mean closed here; only isOpen() tells that.
    EXPECT_FALSE(db.open());

    EXPECT_EQ(errorStateOf(db),
              (ErrorState{QStringLiteral("selec 1"), QString(), kInvalidParameters, -1}));
    EXPECT_TRUE(db.isOpen());
    EXPECT_TRUE(db.execute(QStringLiteral("create table still_usable(x)")));
}

TEST_F(SqliteErrorState, OpenInAMissingFolderIsADriverFailureWithoutSql)
{
    const QString file = filePath(QStringLiteral("missing/main.db"));
    CDbBaseApi db(sqlitePara(file));
    ASSERT_FALSE(db.execute(QStringLiteral("select 1")));

    EXPECT_FALSE(db.open());

    EXPECT_EQ(db.getLastErrorNumber(), 14);
    EXPECT_EQ(db.getLastSqlString(), QStringLiteral("select 1"));
    // No statement was involved, so the failed SQL is empty although the driver failed. An empty
    // text here does not by itself mark a refusal by the facade; the number 14 makes the
    // difference.
    EXPECT_TRUE(db.getLastErrorSqlString().isEmpty());
    EXPECT_FALSE(db.getLastErrorString().isEmpty());
    EXPECT_EQ(db.getLastErrorString(), db.getDatabase()->lastError().text());
    EXPECT_FALSE(QFileInfo::exists(filePath(QStringLiteral("missing"))));
}

// --- Statement failures from the driver ---------------------------------------------------

struct DriverFailureCase {
    const char *name;
    // Statements that must succeed before the failing one, such as creating the table and
    // inserting the first key.
    QStringList setup;
    QString failing;
    // The SQLite result code expected from the driver.
    int number;
};

void PrintTo(const DriverFailureCase &c, std::ostream *os) { *os << c.name; }

class DriverFailure : public SqliteFileTest,
                      public ::testing::WithParamInterface<DriverFailureCase> {};

TEST_P(DriverFailure, RecordsTheStatementAndTheDriversOwnTextAndNumber)
{
    const DriverFailureCase &c = GetParam();
    CDbBaseApi db(sqlitePara(filePath(QStringLiteral("main.db"))));
    ASSERT_TRUE(db.open());
    for (const QString &sql : c.setup)
        ASSERT_TRUE(db.execute(sql)) << sql.toStdString();

    QSqlQuery query;
    // The overload with a query is used so that the driver's error can be read from the same query
    // object and compared with what the facade recorded.
    EXPECT_FALSE(db.execute(c.failing, query));

    EXPECT_EQ(db.getLastSqlString(), c.failing);
    EXPECT_EQ(db.getLastErrorSqlString(), c.failing);
    EXPECT_EQ(db.getLastErrorNumber(), c.number);
    // Never decorated on SQLite, a duplicate key included.
    EXPECT_FALSE(query.lastError().text().isEmpty());
    EXPECT_EQ(db.getLastErrorString(), query.lastError().text());
    EXPECT_FALSE(db.getLastErrorString().startsWith(QStringLiteral("主键冲突")));
    // None of these failures means a lost connection, so no reconnect may be asked for.
    EXPECT_FALSE(db.needReconnect());
}

// SQLite reports both a syntax error and a missing table as 1, and any broken constraint as 19. A
// duplicate key and a null in a "not null" column thus share a number, and only the text tells
// them apart.
const DriverFailureCase kDriverFailureCases[] = {
    {"Syntax", {}, QStringLiteral("selec 1"), 1},
    {"MissingTable", {}, QStringLiteral("select * from no_such_table"), 1},
    {"DuplicateKey",
     {QStringLiteral("create table dup(id integer primary key)"),
      QStringLiteral("insert into dup values (1)")},
     QStringLiteral("insert into dup values (1)"),
     19},
    {"NotNull",
     {QStringLiteral("create table nn(a text not null)")},
     QStringLiteral("insert into nn values (null)"),
     19},
};

INSTANTIATE_TEST_SUITE_P(Kinds, DriverFailure, ::testing::ValuesIn(kDriverFailureCases),
                         [](const ::testing::TestParamInfo<DriverFailureCase> &info) {
                             return std::string(info.param.name);
                         });

// --- Success clears nothing ---------------------------------------------------------------

struct SuccessCase {
    const char *name;
    // Returns the result of the one call under test, which has to succeed.
    std::function<bool(CDbBaseApi &db)> run;
    // Null: the last SQL text of the failure stays.
    QString lastSql;
};

void PrintTo(const SuccessCase &c, std::ostream *os) { *os << c.name; }

class SuccessAfterFailure : public SqliteFileTest,
                            public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(SuccessAfterFailure, ChangesOnlyTheLastSql)
{
    const SuccessCase &c = GetParam();
    CDbBaseApi db(sqlitePara(filePath(QStringLiteral("main.db"))));
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.execute(QStringLiteral("create table station(x)")));
    ASSERT_FALSE(db.execute(QStringLiteral("insert into nowhere values (1)")));
    // The whole state after the failure is the expectation; at most the last SQL is exchanged. If
    // "Execute" cleared the failure of "insert into nowhere", the comparison would fail on the
    // remaining three fields.
    ErrorState expected = errorStateOf(db);
    // The test is for null, not for empty: the cases "OpenWhileOpen" and "IsOpen" pass a null
    // string because these calls record no SQL.
    if (!c.lastSql.isNull())
        expected.lastSql = c.lastSql;

    EXPECT_TRUE(c.run(db));

    EXPECT_EQ(errorStateOf(db), expected);
}

const SuccessCase kSuccessCases[] = {
    {"Execute", [](CDbBaseApi &db) { return db.execute(QStringLiteral("select 1")); },
     QStringLiteral("select 1")},
    {"ExecuteWithQuery",
     [](CDbBaseApi &db) {
         QSqlQuery query;
         return db.execute(QStringLiteral("select * from station"), query);
     },
     QStringLiteral("select * from station")},
    {"Transaction", [](CDbBaseApi &db) { return db.transaction(); },
     QStringLiteral("start transaction;")},
    {"Drop", [](CDbBaseApi &db) { return db.drop(QStringLiteral("station")); },
     QStringLiteral("drop table \"station\"")},
    {"OpenWhileOpen", [](CDbBaseApi &db) { return db.open(); }, QString()},
    {"IsOpen", [](CDbBaseApi &db) { return db.isOpen(); }, QString()},
};

INSTANTIATE_TEST_SUITE_P(Operations, SuccessAfterFailure, ::testing::ValuesIn(kSuccessCases),
                         [](const ::testing::TestParamInfo<SuccessCase> &info) {
                             return std::string(info.param.name);
                         });

// --- Transaction calls --------------------------------------------------------------------

struct TransactionCall {
    const char *name;
    // A member pointer lets one test body drive all the calls in the table.
    bool (CDbBaseApi::*call)();
    const char *label;
};

void PrintTo(const TransactionCall &c, std::ostream *os) { *os << c.name; }

// The labels are what the facade records as last SQL, not what SQLite executes: SQLite has no
// "start transaction" statement, yet transaction() succeeds on it.
const TransactionCall kTransactionCalls[] = {
    {"Transaction", &CDbBaseApi::transaction, "start transaction;"},
    {"Commit", &CDbBaseApi::commit, "commit;"},
    {"Rollback", &CDbBaseApi::rollback, "rollback;"},
};

// Not open: before any open() and after close() (the latter after a driver failure).
class TransactionNotOpen
    : public SqliteFileTest,
      public ::testing::WithParamInterface<std::tuple<TransactionCall, bool>> {};

TEST_P(TransactionNotOpen, KeepsTheLabelAsLastSqlAndRefuses)
{
    const TransactionCall &call = std::get<0>(GetParam());
    // Decides whether a handle exists when the call is made, and with it which of the two refusal
    // texts is expected.
    const bool closedAfterUse = std::get<1>(GetParam());
    CDbBaseApi db(sqlitePara(filePath(QStringLiteral("main.db"))));
    if (closedAfterUse) {
        ASSERT_TRUE(db.open());
        ASSERT_FALSE(db.execute(QStringLiteral("selec 1")));
        db.close();
    }

    // The inner parentheses are needed because a function call binds more tightly than the .*
    // operator.
    EXPECT_FALSE((db.*call.call)());

    // The label is recorded even though the call is refused. After "selec 1" and close(), a
    // refused commit() leaves "commit;" as last SQL, an empty failed SQL and -1.
    EXPECT_EQ(errorStateOf(db), (ErrorState{QString::fromUtf8(call.label), QString(),
                                            closedAfterUse ? kNotOpen : kNoHandle, -1}));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, TransactionNotOpen,
    ::testing::Combine(::testing::ValuesIn(kTransactionCalls), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<TransactionCall, bool>> &info) {
        // Three calls with two states give six tests, named for example CommitAfterClose. Both
        // parts are needed to keep the names unique.
        return std::string(std::get<0>(info.param).name)
               + (std::get<1>(info.param) ? "AfterClose" : "BeforeOpen");
    });

struct TransactionEnd {
    const char *name;
    bool (CDbBaseApi::*call)();
    const char *label;
    // The row count a second connection reads once the transaction has ended.
    int rowsSeenAfterwards;
};

void PrintTo(const TransactionEnd &c, std::ostream *os) { *os << c.name; }

class TransactionSuccess : public SqliteFileTest,
                           public ::testing::WithParamInterface<TransactionEnd> {};

TEST_P(TransactionSuccess, RecordsLabelsAndReachesTheDatabase)
{
    const TransactionEnd &end = GetParam();
    const QString file = filePath(QStringLiteral("main.db"));
    CDbBaseApi db(sqlitePara(file));
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.execute(QStringLiteral("create table ledger(x)")));
    ASSERT_FALSE(db.execute(QStringLiteral("selec 1")));
    // Only the failed SQL, error text and number are compared with this later; the last SQL moves
    // on with each call.
    const ErrorState failure = errorStateOf(db);

    ASSERT_TRUE(db.transaction());
    EXPECT_EQ(db.getLastSqlString(), QStringLiteral("start transaction;"));
    ASSERT_TRUE(db.execute(QStringLiteral("insert into ledger values (1)")));
    EXPECT_TRUE((db.*end.call)());
    EXPECT_EQ(db.getLastSqlString(), QString::fromUtf8(end.label));
    EXPECT_EQ(db.getLastErrorSqlString(), failure.errorSql);
    EXPECT_EQ(db.getLastErrorString(), failure.errorText);
    EXPECT_EQ(db.getLastErrorNumber(), failure.errorNumber);

    // The facade that made the insert would count its own row even without a commit. A second
    // connection to the file sees committed data only, so 1 or 0 proves that the call reached the
    // database and did not merely record its label.
    CDbBaseApi other(sqlitePara(file));
    ASSERT_TRUE(other.open());
    QSqlQuery query;
    ASSERT_TRUE(other.execute(QStringLiteral("select count(*) from ledger"), query));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), end.rowsSeenAfterwards);
}

const TransactionEnd kTransactionEnds[] = {
    {"Commit", &CDbBaseApi::commit, "commit;", 1},
    {"Rollback", &CDbBaseApi::rollback, "rollback;", 0},
};

INSTANTIATE_TEST_SUITE_P(Ends, TransactionSuccess, ::testing::ValuesIn(kTransactionEnds),
                         [](const ::testing::TestParamInfo<TransactionEnd> &info) {
                             return std::string(info.param.name);
                         });

// SQLite refuses COMMIT and ROLLBACK outside a transaction: a real failing transaction call.
class TransactionEndWithoutBegin : public SqliteFileTest,
                                   public ::testing::WithParamInterface<TransactionEnd> {};

TEST_P(TransactionEndWithoutBegin, IsADriverFailureOfTheLabel)
{
    const TransactionEnd &end = GetParam();
    CDbBaseApi db(sqlitePara(filePath(QStringLiteral("main.db"))));
    ASSERT_TRUE(db.open());

    // No transaction() comes first, so there is nothing to end and the driver itself has to report
    // the failure.
    EXPECT_FALSE((db.*end.call)());

    const QString label = QString::fromUtf8(end.label);
    EXPECT_EQ(db.getLastSqlString(), label);
    EXPECT_EQ(db.getLastErrorSqlString(), label);
    EXPECT_FALSE(db.getLastErrorString().isEmpty());
    // Transaction calls run without a query object, so the driver's text is found on the handle.
    // The failed SQL above is the label, which a refusal by the facade would have left empty.
    EXPECT_EQ(db.getLastErrorString(), db.getDatabase()->lastError().text());
    // Qt's SQLite driver drops the native code here: -1 alone does not mean an own refusal.
    EXPECT_EQ(db.getLastErrorNumber(), -1);
    // A failed commit() or rollback() does not cost the connection.
    EXPECT_TRUE(db.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Ends, TransactionEndWithoutBegin, ::testing::ValuesIn(kTransactionEnds),
                         [](const ::testing::TestParamInfo<TransactionEnd> &info) {
                             return std::string(info.param.name);
                         });

// --- execute ------------------------------------------------------------------------------

class ExecuteNotOpen : public SqliteFileTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ExecuteNotOpen, LeavesTheCallersQueryAlone)
{
    const bool closedAfterUse = GetParam();
    CDbBaseApi holder(sqlitePara(filePath(QStringLiteral("holder.db"))));
    ASSERT_TRUE(holder.open());
    QSqlQuery query;
    // The query now holds an unread result that belongs to another facade, so any change made by
    // the refused call below would show.
    ASSERT_TRUE(holder.execute(QStringLiteral("select 42"), query));
    CDbBaseApi db(sqlitePara(filePath(QStringLiteral("main.db"))));
    if (closedAfterUse) {
        ASSERT_TRUE(db.open());
        db.close();
    }

    EXPECT_FALSE(db.execute(QStringLiteral("select 7"), query));

    EXPECT_EQ(errorStateOf(db), (ErrorState{QStringLiteral("select 7"), QString(),
                                            closedAfterUse ? kNotOpen : kNoHandle, -1}));
    // The query must still be active, with its old text and its row unread: next() moves to the
    // first row and finds 42. Had the facade cleared or reused the query before checking its own
    // state, these lines would fail.
    EXPECT_TRUE(query.isActive());
    EXPECT_EQ(query.lastQuery(), QStringLiteral("select 42"));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 42);
}

INSTANTIATE_TEST_SUITE_P(States, ExecuteNotOpen, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "AfterClose" : "BeforeOpen");
                         });

struct VerbatimCase {
    const char *name;
    QString sql;
    // First column of the first row, to show that the database received the text intact and not
    // only that the facade recorded it.
    QString firstValue;
};

void PrintTo(const VerbatimCase &c, std::ostream *os) { *os << c.name; }

class ExecuteVerbatim : public SqliteFileTest,
                        public ::testing::WithParamInterface<VerbatimCase> {};

TEST_P(ExecuteVerbatim, SendsTheCallersTextUnchanged)
{
    const VerbatimCase &c = GetParam();
    CDbBaseApi db(sqlitePara(filePath(QStringLiteral("main.db"))));
    ASSERT_TRUE(db.open());
    QSqlQuery query;

    ASSERT_TRUE(db.execute(c.sql, query));

    EXPECT_EQ(db.getLastSqlString(), c.sql);
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), c.firstValue);
}

// Each text breaks under a different kind of handling: QString::arg() would replace %1, %2 or %L1,
// trimming would drop the blanks and the newline, and a narrow encoding would damage the Chinese
// characters. The first case selects the literal '%1 %2' and must read back exactly that.
const VerbatimCase kVerbatimCases[] = {
    {"Placeholders", QStringLiteral("select '%1 %2', '%1' as \"%2\""), QStringLiteral("%1 %2")},
    {"SurroundingBlanks", QStringLiteral("  select 'a'  \n"), QStringLiteral("a")},
    {"Chinese", QStringLiteral("select '站点' -- %L1"), QStringLiteral("站点")},
};

INSTANTIATE_TEST_SUITE_P(Texts, ExecuteVerbatim, ::testing::ValuesIn(kVerbatimCases),
                         [](const ::testing::TestParamInfo<VerbatimCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
