/*
 * Checks what happens to a facade's connection when its parameters change or when it is destroyed,
 * copied, assigned or moved. The handle, its registered name and the error state belong together:
 * new parameters of the same type keep them, another type drops them, a copy starts without them
 * and a move hands them over. A facade without a backend answers with fixed values and records
 * nothing. Qt's list of connection names, shared by the whole process, serves as proof that a
 * dropped connection has really gone.
 */
#include "sqlite_file_fixture.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtSql/QSqlQuery>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace vexa_dbms;
using namespace unit_support;

namespace {

// The state before anything was recorded, and also what a facade without a backend reports after
// refused calls.
const ErrorState kFreshState{QString(), QString(), QString(), -1};

// Takes a plain int so that tests can pass values outside the enum, such as 5 or -1. The other
// parameters are filled in, which leaves the type as the only thing out of the ordinary.
CDbPara paraOfType(int type, const QString &database)
{
    return CDbPara(static_cast<EDbType>(type), QStringLiteral("localhost"), database,
                   QStringLiteral("user"), QStringLiteral("secret"), 1);
}

class FacadeLifecycle : public SqliteFileTest {};

// --- A facade without a backend ---------------------------------------------------------

struct NoBackendCase {
    const char *name;
    // `path` is the file the facade's parameters name, if any; it must stay untouched.
    std::function<std::unique_ptr<CDbBaseApi>(const QString &path)> make;
};

void PrintTo(const NoBackendCase &c, std::ostream *os) { *os << c.name; }

class FacadeWithoutBackend : public SqliteFileTest,
                             public ::testing::WithParamInterface<NoBackendCase> {};

TEST_P(FacadeWithoutBackend, GivesFixedResultsAndRecordsNothing)
{
    const QString path = filePath(QStringLiteral("untouched.db"));
    const std::unique_ptr<CDbBaseApi> db = GetParam().make(path);

    // The caller's query holds a result of another connection; no call may replace it.
    CDbBaseApi holder(sqlitePara(filePath(QStringLiteral("holder.db"))));
    ASSERT_TRUE(holder.open());
    QSqlQuery query;
    ASSERT_TRUE(holder.execute(QStringLiteral("select 42"), query));
    // Taken after the holder was opened, so its name is part of the list and any further name
    // would come from the facade under test.
    const QStringList namesBefore = QSqlDatabase::connectionNames();

    const QString t = QStringLiteral("t");
    const QList<QString> cols{QStringLiteral("a")};
    const QList<QVariant> values{QVariant(1)};
    const CDbCondition condition;
    const QList<CDbCondition> conditions{condition};
    const QList<CDbOrder> orders{CDbOrder(QStringLiteral("a"), CDbOrder::ORDER_DESC)};

    // open() comes first, so the calls after it also show that a failed open() leaves nothing
    // behind that would change their answers.
    EXPECT_FALSE(db->open());
    EXPECT_FALSE(db->isOpen());
    db->close();
    EXPECT_FALSE(db->transaction());
    EXPECT_FALSE(db->commit());
    EXPECT_FALSE(db->rollback());
    EXPECT_FALSE(db->execute(QStringLiteral("select 1")));
    EXPECT_FALSE(db->execute(QStringLiteral("select 1"), query));
    EXPECT_FALSE(db->select(t, query));
    EXPECT_FALSE(db->select(t, cols, query));
    EXPECT_FALSE(db->select(t, condition, query));
    EXPECT_FALSE(db->select(t, cols, condition, query));
    EXPECT_FALSE(db->select(t, conditions, query));
    EXPECT_FALSE(db->select(t, cols, conditions, query));
    EXPECT_FALSE(db->select(t, orders, query));
    EXPECT_FALSE(db->select(t, cols, orders, query));
    EXPECT_FALSE(db->select(t, condition, orders, query));
    EXPECT_FALSE(db->select(t, cols, condition, orders, query));
    EXPECT_FALSE(db->select(t, conditions, orders, query));
    EXPECT_FALSE(db->select(t, cols, conditions, orders, query));
    EXPECT_FALSE(db->insert(t, cols, values));
    EXPECT_FALSE(db->insert(t, cols, QList<QList<QVariant>>{values}, 10));
    EXPECT_FALSE(db->update(t, cols, values));
    EXPECT_FALSE(db->update(t, cols, values, condition));
    EXPECT_FALSE(db->update(t, cols, values, conditions));
    EXPECT_FALSE(db->deleteRow(t));
    EXPECT_FALSE(db->deleteRow(t, condition));
    EXPECT_FALSE(db->deleteRow(t, conditions));
    EXPECT_FALSE(db->drop(t));
    // There is no value to report, so the result is an invalid QVariant, which is different from 0
    // or an empty text.
    EXPECT_FALSE(db->getMaxValueByCol(t, QStringLiteral("a")).isValid());
    EXPECT_FALSE(db->needReconnect());
    EXPECT_FALSE(db->lockTable(t));
    EXPECT_FALSE(db->unlockTable());
    EXPECT_TRUE(db->addQuoteMarks(t).isEmpty());
    EXPECT_TRUE(db->convertQuoteMarks(QStringLiteral("a'b")).isEmpty());
    EXPECT_TRUE(db->convertToSqlString(QDateTime::currentDateTime()).isEmpty());
    EXPECT_TRUE(db->getHostName().isEmpty());

    // With a backend, a refused execute() would have left its SQL and an error text. Here all the
    // calls above leave the state untouched, so a caller learns of the failure from the return
    // values only.
    EXPECT_EQ(errorStateOf(*db), kFreshState);
    EXPECT_EQ(db->getDatabase(), nullptr);
    // Parameters given with an unknown type are not kept either: "TypeFive" passes a host, a path
    // and port 1, and still reads back the defaults.
    expectSamePara(db->getDbPara(), CDbPara()); // the defaults: DB_MYSQL, empty texts, port 0

    EXPECT_TRUE(QSqlDatabase::connectionNames() == namesBefore);
    EXPECT_FALSE(QFileInfo::exists(path));
    // Many of the calls above were given this query. It must still hold the holder's unread row
    // with 42.
    EXPECT_TRUE(query.isActive());
    EXPECT_EQ(query.lastQuery(), QStringLiteral("select 42"));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 42);
}

// A facade can lack a backend from the start, through an unknown type or a copied default, or lose
// a working one through setDbPara() or assignment. The two cases that open SQLite first cover the
// loss.
const NoBackendCase kNoBackendCases[] = {
    {"DefaultConstructed", [](const QString &) { return std::make_unique<CDbBaseApi>(); }},
    {"TypeFive",
     [](const QString &path) { return std::make_unique<CDbBaseApi>(paraOfType(5, path)); }},
    {"TypeMinusOne",
     [](const QString &path) { return std::make_unique<CDbBaseApi>(paraOfType(-1, path)); }},
    {"OpenSqliteGivenTypeFive",
     [](const QString &path) {
         // The first connection uses a file with ".old" appended, since the test expects the given
         // path itself never to come into being.
         auto db = std::make_unique<CDbBaseApi>(sqlitePara(path + QStringLiteral(".old")));
         // EXPECT instead of ASSERT, because the ASSERT macros return without a value and cannot
         // be used in a function that returns a pointer.
         EXPECT_TRUE(db->open());
         db->setDbPara(paraOfType(5, path));
         return db;
     }},
    {"CopyOfDefault",
     [](const QString &) {
         const CDbBaseApi source;
         return std::make_unique<CDbBaseApi>(source);
     }},
    {"OpenSqliteAssignedDefault",
     [](const QString &path) {
         auto db = std::make_unique<CDbBaseApi>(sqlitePara(path + QStringLiteral(".old")));
         EXPECT_TRUE(db->open());
         *db = CDbBaseApi();
         return db;
     }},
};

INSTANTIATE_TEST_SUITE_P(Ways, FacadeWithoutBackend, ::testing::ValuesIn(kNoBackendCases),
                         [](const ::testing::TestParamInfo<NoBackendCase> &info) {
                             return std::string(info.param.name);
                         });

// --- setDbPara ----------------------------------------------------------------------------

TEST_F(FacadeLifecycle, SameTypeKeepsBackendHandleErrorStateAndOpenConnection)
{
    const QString first = filePath(QStringLiteral("first.db"));
    const QString second = filePath(QStringLiteral("second.db"));
    CDbBaseApi db(sqlitePara(first));
    ASSERT_TRUE(db.open());
    ASSERT_FALSE(db.execute(QStringLiteral("selec 1")));
    // Taken before the parameters change; the failure has to survive setDbPara() unaltered.
    const ErrorState failure = errorStateOf(db);
    QSqlDatabase *const handle = db.getDatabase();
    const QString name = handle->connectionName();

    db.setDbPara(sqlitePara(second));

    EXPECT_EQ(db.getDatabase(), handle);
    EXPECT_EQ(connectionNameOf(db), name);
    // From here on the facade and its handle disagree: getDbPara() names the second file while the
    // handle is still connected to the first.
    EXPECT_EQ(db.getDbPara().getDatabaseName(), second);
    EXPECT_EQ(errorStateOf(db), failure);
    EXPECT_TRUE(db.isOpen());
    // The new file waits for an open() of a closed connection.
    EXPECT_TRUE(db.open());
    // open() on an open connection succeeds without passing on the new file name, so the table
    // created below goes into the first file and the second is never created.
    EXPECT_EQ(handle->databaseName(), first);
    EXPECT_TRUE(db.execute(QStringLiteral("create table still_first(x)")));
    EXPECT_FALSE(QFileInfo::exists(second));
}

TEST_F(FacadeLifecycle, NewParametersAfterCloseOpenTheNewFileUnderTheOldName)
{
    const QString first = filePath(QStringLiteral("first.db"));
    const QString second = filePath(QStringLiteral("second.db"));
    CDbBaseApi db(sqlitePara(first));
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.execute(QStringLiteral("create table only_in_first(x)")));
    QSqlDatabase *const handle = db.getDatabase();
    const QString name = handle->connectionName();

    // The order matters: with the connection closed first, the following open() hands the new
    // parameters to the handle. Without close(), it would stay on the first file, as the test
    // above shows.
    db.close();
    db.setDbPara(sqlitePara(second));
    ASSERT_TRUE(db.open());

    // The handle object and its registered name are reused; only the database behind them changes.
    EXPECT_EQ(db.getDatabase(), handle);
    EXPECT_EQ(connectionNameOf(db), name);
    EXPECT_EQ(QSqlDatabase::connectionNames().count(name), 1);
    EXPECT_EQ(handle->databaseName(), second);
    EXPECT_TRUE(QFileInfo::exists(second));
    // The table exists in the first file only, so this failure proves that statements now reach
    // the second one.
    EXPECT_FALSE(db.execute(QStringLiteral("select * from only_in_first")));
    EXPECT_TRUE(db.execute(QStringLiteral("create table only_in_second(x)")));
}

struct TypeChangeCase {
    const char *name;
    // An int because one case uses 5, which is not a database type.
    int type;
    // What getDbPara() reports afterwards. For type 5 the facade has no backend and falls back to
    // the default, DB_MYSQL, so this can differ from the type passed in.
    EDbType reportedType;
    bool keepsGivenParameters;
};

void PrintTo(const TypeChangeCase &c, std::ostream *os) { *os << c.name; }

class FacadeTypeChange : public SqliteFileTest,
                         public ::testing::WithParamInterface<TypeChangeCase> {};

TEST_P(FacadeTypeChange, ClosesAndUnregistersTheOpenConnection)
{
    const TypeChangeCase &c = GetParam();
    const QString file = filePath(QStringLiteral("a.db"));
    CDbBaseApi db(sqlitePara(file));
    ASSERT_TRUE(db.open());
    ASSERT_FALSE(db.execute(QStringLiteral("selec 1")));
    const QString name = connectionNameOf(db);
    ASSERT_TRUE(isRegistered(name));

    // Called on an open connection without close(); the facade has to close and unregister it by
    // itself.
    db.setDbPara(paraOfType(c.type, QStringLiteral("otherdb")));

    EXPECT_FALSE(isRegistered(name));
    // The new backend makes no handle before open(), so the cases for other databases need neither
    // a driver nor a server.
    EXPECT_EQ(db.getDatabase(), nullptr);
    EXPECT_EQ(errorStateOf(db), kFreshState);
    EXPECT_EQ(db.getDbPara().getDbType(), c.reportedType);
    EXPECT_EQ(db.getDbPara().getDatabaseName(),
              c.keepsGivenParameters ? QStringLiteral("otherdb") : QString());

    // Back on SQLite: a backend of its own with a new name.
    db.setDbPara(sqlitePara(file));
    ASSERT_TRUE(db.open());
    // Returning to SQLite does not revive the old connection. The new backend gets a name of its
    // own and the old one stays unregistered, even though the file is the same.
    EXPECT_NE(connectionNameOf(db), name);
    EXPECT_FALSE(isRegistered(name));
}

const TypeChangeCase kTypeChangeCases[] = {
    {"Oracle", DB_ORACLE, DB_ORACLE, true},
    {"Mysql", DB_MYSQL, DB_MYSQL, true},
    {"OpenGauss", DB_OPENGAUSS, DB_OPENGAUSS, true},
    {"Kingbase", DB_KINGBASE, DB_KINGBASE, true},
    {"TypeFive", 5, DB_MYSQL, false},
};

INSTANTIATE_TEST_SUITE_P(Types, FacadeTypeChange, ::testing::ValuesIn(kTypeChangeCases),
                         [](const ::testing::TestParamInfo<TypeChangeCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(FacadeLifecycle, CloseOnFreshBackendMakesNoHandle)
{
    const QStringList namesBefore = QSqlDatabase::connectionNames();
    const QString file = filePath(QStringLiteral("a.db"));
    CDbBaseApi db(sqlitePara(file));
    // There is nothing to close yet, and close() must not create a handle just to close it.
    db.close();
    EXPECT_EQ(db.getDatabase(), nullptr);
    EXPECT_TRUE(QSqlDatabase::connectionNames() == namesBefore);
    EXPECT_FALSE(db.isOpen());
    // The text for a missing handle, not the one for a closed connection, confirms that close()
    // made none.
    EXPECT_EQ(db.getLastErrorString(), QStringLiteral("QSqlDatabase 对象未初始化"));
    EXPECT_FALSE(QFileInfo::exists(file));
}

// --- Destruction --------------------------------------------------------------------------

struct DestructionCase {
    const char *name;
    // Each case must leave a handle behind, open or not, because the test reads its registered
    // name before destroying the facade.
    std::function<void(CDbBaseApi &db, const QString &folder)> bringIntoState;
};

void PrintTo(const DestructionCase &c, std::ostream *os) { *os << c.name; }

class FacadeDestruction : public SqliteFileTest,
                          public ::testing::WithParamInterface<DestructionCase> {};

TEST_P(FacadeDestruction, RemovesTheConnectionName)
{
    auto db = std::make_unique<CDbBaseApi>(sqlitePara(filePath(QStringLiteral("a.db"))));
    GetParam().bringIntoState(*db, m_dir.path());
    const QString name = connectionNameOf(*db);
    // Without this check the test could pass for the wrong reason: an empty name would not be
    // found in the list after destruction either.
    ASSERT_FALSE(name.isEmpty());
    ASSERT_TRUE(isRegistered(name));

    db.reset();

    EXPECT_FALSE(isRegistered(name));
}

const DestructionCase kDestructionCases[] = {
    {"Open",
     [](CDbBaseApi &db, const QString &) {
         ASSERT_TRUE(db.open());
         // Leaves a transaction with a pending table, so destruction meets unfinished work and not
         // just an idle connection.
         ASSERT_TRUE(db.transaction());
         ASSERT_TRUE(db.execute(QStringLiteral("create table pending(x)")));
     }},
    {"Closed",
     [](CDbBaseApi &db, const QString &) {
         ASSERT_TRUE(db.open());
         db.close();
     }},
    {"OpenRefused",
     [](CDbBaseApi &db, const QString &folder) {
         // The parameters are incomplete and open() is refused, yet a registered handle remains
         // that the destructor has to remove.
         db.setDbPara(CDbPara(DB_SQLITE, QString(), folder + QStringLiteral("/a.db"), QString(),
                              QString(), 0));
         ASSERT_FALSE(db.open());
     }},
    {"OpenFailed",
     [](CDbBaseApi &db, const QString &folder) {
         db.setDbPara(sqlitePara(folder + QStringLiteral("/missing/a.db")));
         ASSERT_FALSE(db.open());
     }},
};

INSTANTIATE_TEST_SUITE_P(States, FacadeDestruction, ::testing::ValuesIn(kDestructionCases),
                         [](const ::testing::TestParamInfo<DestructionCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(FacadeLifecycle, DestroyingAnOpenFacadeEndsItsTransaction)
{
    const QString file = filePath(QStringLiteral("a.db"));
    CDbBaseApi other(sqlitePara(file));
    ASSERT_TRUE(other.open());
    ASSERT_TRUE(other.execute(QStringLiteral("create table ledger(x)")));
    {
        // The inner block destroys this facade while its insert is neither committed nor rolled
        // back.
        CDbBaseApi db(sqlitePara(file));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.transaction());
        ASSERT_TRUE(db.execute(QStringLiteral("insert into ledger values (1)")));
    }
    // A connection left open would still hold the write lock and the uncommitted row.
    EXPECT_TRUE(other.execute(QStringLiteral("insert into ledger values (2)")));
    QSqlQuery query;
    // Joins all rows into one text. "2" alone means the pending row was rolled back; had it been
    // committed, both values would appear.
    ASSERT_TRUE(other.execute(QStringLiteral("select group_concat(x) from ledger"), query));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("2"));
}

// --- Copies -------------------------------------------------------------------------------

TEST_F(FacadeLifecycle, CopyGetsAnUnconnectedBackendOfItsOwn)
{
    // Held by pointer so that the source can be destroyed midway while the copy lives on.
    auto source = std::make_unique<CDbBaseApi>(sqlitePara(filePath(QStringLiteral("a.db"))));
    ASSERT_TRUE(source->open());
    ASSERT_TRUE(source->execute(QStringLiteral("create table shared(x)")));
    ASSERT_FALSE(source->execute(QStringLiteral("selec 1")));
    const ErrorState sourceFailure = errorStateOf(*source);

    // Copied while the source is open and has a failure on record. Only the parameters are taken
    // over: the copy has no handle and a fresh error state, and the source stays open.
    CDbBaseApi copy(*source);

    EXPECT_EQ(copy.getDatabase(), nullptr);
    expectSamePara(copy.getDbPara(), source->getDbPara());
    EXPECT_EQ(errorStateOf(copy), kFreshState);
    EXPECT_TRUE(source->isOpen());

    // The copy connects to the same file under a name of its own, so it finds the table the source
    // created.
    ASSERT_TRUE(copy.open());
    EXPECT_NE(copy.getDatabase(), source->getDatabase());
    EXPECT_NE(connectionNameOf(copy), connectionNameOf(*source));
    EXPECT_TRUE(copy.execute(QStringLiteral("insert into shared values (1)")));

    // Closing the copy must not close the source, which a shared handle would do.
    copy.close();
    EXPECT_TRUE(source->isOpen());
    EXPECT_TRUE(source->execute(QStringLiteral("insert into shared values (2)")));
    EXPECT_EQ(source->getLastErrorSqlString(), sourceFailure.errorSql);
    EXPECT_EQ(source->getLastErrorNumber(), sourceFailure.errorNumber);

    const QString sourceName = connectionNameOf(*source);
    // The reverse check: the end of the source removes only the source's name, and the copy can
    // open again.
    source.reset();
    EXPECT_FALSE(isRegistered(sourceName));
    ASSERT_TRUE(copy.open());
    QSqlQuery query;
    ASSERT_TRUE(copy.execute(QStringLiteral("select count(*) from shared"), query));
    ASSERT_TRUE(query.next());
    // One row came from the copy and one from the source, so the count of 2 shows that both wrote
    // to the same file.
    EXPECT_EQ(query.value(0).toInt(), 2);
}

struct AssignmentCase {
    const char *name;
    // Builds the facade to assign from. Only the SQLite case uses the path.
    std::function<std::unique_ptr<CDbBaseApi>(const QString &path)> makeSource;
};

void PrintTo(const AssignmentCase &c, std::ostream *os) { *os << c.name; }

class FacadeAssignment : public SqliteFileTest,
                         public ::testing::WithParamInterface<AssignmentCase> {};

TEST_P(FacadeAssignment, ReplacesTheTargetBackendWithAnUnconnectedOne)
{
    const QString sourceFile = filePath(QStringLiteral("source.db"));
    const std::unique_ptr<CDbBaseApi> source = GetParam().makeSource(sourceFile);
    const QString sourceName = connectionNameOf(*source);
    CDbBaseApi target(sqlitePara(filePath(QStringLiteral("target.db"))));
    ASSERT_TRUE(target.open());
    // Gives the target a failure of its own, so the fresh state expected after the assignment has
    // something to replace.
    ASSERT_FALSE(target.execute(QStringLiteral("selec 1")));
    const QString targetName = connectionNameOf(target);

    // The target is open at this point. Its old connection has to be closed and unregistered,
    // while the source keeps its own.
    target = *source;

    EXPECT_FALSE(isRegistered(targetName));
    EXPECT_EQ(target.getDatabase(), nullptr);
    EXPECT_EQ(errorStateOf(target), kFreshState);
    expectSamePara(target.getDbPara(), source->getDbPara());
    EXPECT_EQ(connectionNameOf(*source), sourceName);
    // Only the SQLite source can be opened here without a server. The source without a backend
    // skips this part as well, since it reports the default type DB_MYSQL.
    if (source->getDbPara().getDbType() == DB_SQLITE) {
        EXPECT_TRUE(source->isOpen());
        ASSERT_TRUE(target.open());
        EXPECT_EQ(target.getDatabase()->databaseName(), sourceFile);
        EXPECT_NE(connectionNameOf(target), sourceName);
        target.close();
        EXPECT_TRUE(source->isOpen());
    }
}

const AssignmentCase kAssignmentCases[] = {
    {"OpenSqlite",
     [](const QString &path) {
         auto db = std::make_unique<CDbBaseApi>(sqlitePara(path));
         EXPECT_TRUE(db->open());
         // "selec 2" differs from the target's "selec 1", and neither failure may be left in the
         // target after the assignment.
         EXPECT_FALSE(db->execute(QStringLiteral("selec 2")));
         return db;
     }},
    {"MysqlNeverOpened",
     [](const QString &) {
         return std::make_unique<CDbBaseApi>(paraOfType(DB_MYSQL, QStringLiteral("app")));
     }},
    {"NoBackend", [](const QString &) { return std::make_unique<CDbBaseApi>(); }},
};

INSTANTIATE_TEST_SUITE_P(Sources, FacadeAssignment, ::testing::ValuesIn(kAssignmentCases),
                         [](const ::testing::TestParamInfo<AssignmentCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(FacadeLifecycle, SelfAssignmentChangesNothing)
{
    CDbBaseApi db(sqlitePara(filePath(QStringLiteral("a.db"))));
    ASSERT_TRUE(db.open());
    ASSERT_FALSE(db.execute(QStringLiteral("selec 1")));
    QSqlDatabase *const handle = db.getDatabase();
    const ErrorState failure = errorStateOf(db);

    // The reference hides from the compiler that source and target are the same object, which it
    // might otherwise warn about. An assignment that dropped the old backend before looking at the
    // source would lose the handle, the open connection and the recorded failure checked below.
    const CDbBaseApi &alias = db;
    db = alias;

    EXPECT_EQ(db.getDatabase(), handle);
    EXPECT_TRUE(db.isOpen());
    EXPECT_EQ(errorStateOf(db), failure);
    EXPECT_TRUE(isRegistered(connectionNameOf(db)));
}

// --- Moves --------------------------------------------------------------------------------

TEST_F(FacadeLifecycle, OpenFacadesStayOpenInAGrowingVector)
{
    // No space is reserved, so the vector reallocates several times while it grows and moves the
    // facades already in it, open connections included.
    std::vector<CDbBaseApi> facades;
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        facades.emplace_back(sqlitePara(filePath(QStringLiteral("f%1.db").arg(i))));
        ASSERT_TRUE(facades.back().open());
        // Each facade fails with its own number in the text, such as "selec 7", so an error state
        // that ended up with the wrong element would show.
        ASSERT_FALSE(facades.back().execute(QStringLiteral("selec %1").arg(i)));
        names << connectionNameOf(facades.back());
    }
    // Checked in a second loop, after the last reallocation, so that the early facades have been
    // moved repeatedly.
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        CDbBaseApi &db = facades[static_cast<size_t>(i)];
        EXPECT_EQ(connectionNameOf(db), names.at(i));
        EXPECT_EQ(db.getLastErrorSqlString(), QStringLiteral("selec %1").arg(i));
        EXPECT_TRUE(db.isOpen());
        EXPECT_TRUE(db.execute(QStringLiteral("create table t(x)")));
    }
}

TEST_F(FacadeLifecycle, MoveHandsOverConnectionAndErrorStateAndLeavesNoBackend)
{
    // std::vector moves its elements on growth only if the move cannot throw; otherwise it copies
    // a type that can be copied. A copied facade starts unconnected, so dropping noexcept would
    // quietly close connections in the test above.
    static_assert(std::is_nothrow_move_constructible<CDbBaseApi>::value, "");
    static_assert(std::is_nothrow_move_assignable<CDbBaseApi>::value, "");
    static_assert(std::is_nothrow_move_constructible<CDbPara>::value, "");
    static_assert(std::is_nothrow_move_constructible<CDbCondition>::value, "");
    static_assert(std::is_nothrow_move_constructible<CDbOrder>::value, "");

    CDbBaseApi source(sqlitePara(filePath(QStringLiteral("a.db"))));
    ASSERT_TRUE(source.open());
    ASSERT_FALSE(source.execute(QStringLiteral("selec 1")));
    QSqlDatabase *const handle = source.getDatabase();
    const QString name = connectionNameOf(source);
    const ErrorState failure = errorStateOf(source);

    CDbBaseApi moved(std::move(source));
    // The pointer itself is the same, so the handle was handed over and not made again.
    EXPECT_EQ(moved.getDatabase(), handle);
    EXPECT_EQ(errorStateOf(moved), failure);
    EXPECT_TRUE(moved.isOpen());
    // A facade that was moved from may still be used: it behaves like one without a backend, with
    // no handle, a fresh error state and isOpen() false.
    EXPECT_EQ(source.getDatabase(), nullptr); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(errorStateOf(source), kFreshState);
    EXPECT_FALSE(source.isOpen());

    // Assignment closes and unregisters the target's own connection.
    CDbBaseApi target(sqlitePara(filePath(QStringLiteral("b.db"))));
    ASSERT_TRUE(target.open());
    const QString targetName = connectionNameOf(target);
    // The connection travels a second time, from the first file's original facade through "moved"
    // to the target, and keeps its name all the way.
    target = std::move(moved);
    EXPECT_FALSE(isRegistered(targetName));
    EXPECT_EQ(connectionNameOf(target), name);
    EXPECT_TRUE(target.isOpen());
    EXPECT_EQ(moved.getDatabase(), nullptr); // NOLINT(bugprone-use-after-move)

    // Moving a facade onto itself must leave it as it was. A plain move that emptied the source
    // last would leave the target without a backend and its name unregistered.
    CDbBaseApi &alias = target;
    target = std::move(alias);
    EXPECT_TRUE(target.isOpen());
    EXPECT_TRUE(isRegistered(name));
}

} // namespace
