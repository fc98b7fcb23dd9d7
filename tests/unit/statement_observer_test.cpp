// The statement observer on a real SQLite file: it sees each statement that reaches the driver,
// with the text the library recorded as its last SQL text, and nothing for a refusal.

#include "sqlite_file_fixture.h"

#include <climits>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace vexa_dbms;
using namespace unit_support;
using test_values::equals;

namespace {

// The observer appends a copy of each event to m_events. A test clears that list after its set-up
// statements, makes its calls and then compares the list with what the facade recorded.
class StatementObserver : public SqliteFileTest
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp() returns from that function alone; this wrapper ends
        // the present one as well, so nothing goes on without a valid folder.
        ASSERT_NO_FATAL_FAILURE(SqliteFileTest::SetUp());
        m_db.setDbPara(sqlitePara(filePath(QStringLiteral("observed.db"))));
        // Set before open(), so a statement sent while connecting would also land in the list.
        m_db.setStatementObserver([this](const CDbStatementEvent &event) { m_events.push_back(event); });
        ASSERT_TRUE(m_db.open()) << m_db.getLastErrorString().toStdString();
    }

    // The texts in the order they were sent, used to explain a wrong event count and to compare a
    // whole sequence at once.
    QStringList texts() const
    {
        QStringList sql;
        for (const CDbStatementEvent &event : m_events)
            sql << event.m_sql;
        return sql;
    }

    CDbBaseApi m_db;
    std::vector<CDbStatementEvent> m_events;
};

// Each call below sends exactly one statement, which must be the event's text.
TEST_F(StatementObserver, SeesEveryStatementUnderTheTextTheLibraryRecorded)
{
    const QString t = QStringLiteral("t"), id = QStringLiteral("id"), v = QStringLiteral("v");
    // SQLite's count after DDL is that of the statement before: not checked.
    const int any = INT_MIN;
    // The marker for an unchecked count is INT_MIN because -1 is itself an expected value, for
    // statements such as a select or a commit that report no count.
    struct Step {
        const char *what;
        std::function<bool()> call;
        int rowsAffected;
    };
    // Lives outside the steps because the select step leaves it open on the table. SQLite will not
    // drop a table that a statement is still reading, so the drop step first assigns an empty
    // query.
    QSqlQuery query;
    // The order matters. The two inserts leave rows 1 and 2, so the update without a condition
    // reports 2 rows and the delete of id 2 reports 1. The second transaction can start because
    // the first was committed.
    const std::vector<Step> steps = {
        {"execute", [&] { return m_db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)")); }, any},
        {"transaction", [&] { return m_db.transaction(); }, -1},
        {"insert", [&] { return m_db.insert(t, {id, v}, QList<QVariant>{1, QStringLiteral("it's")}); }, 1},
        {"bound execute", [&] { return m_db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), {2, QStringLiteral("b")}); }, 1},
        {"update", [&] { return m_db.update(t, {v}, {QStringLiteral("x")}); }, 2},
        {"commit", [&] { return m_db.commit(); }, -1},
        {"select", [&] { return m_db.select(t, equals(id, 1), query); }, -1},
        {"max", [&] { return m_db.getMaxValueByCol(t, id).isValid(); }, -1},
        {"delete", [&] { return m_db.deleteRow(t, equals(id, 2)); }, 1},
        {"transaction again", [&] { return m_db.transaction(); }, -1},
        {"rollback", [&] { return m_db.rollback(); }, -1},
        {"drop", [&] { query = QSqlQuery(); return m_db.drop(t); }, any},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // Cleared for each step, so the count of one below belongs to this call alone.
        m_events.clear();
        ASSERT_TRUE(step.call()) << m_db.getLastErrorString().toStdString();
        ASSERT_EQ(m_events.size(), 1u) << texts().join(QLatin1Char('\n')).toStdString();
        const CDbStatementEvent &event = m_events.front();
        EXPECT_EQ(event.m_sql, m_db.getLastSqlString());
        EXPECT_TRUE(event.m_success);
        if (step.rowsAffected != any) {
            EXPECT_EQ(event.m_rowsAffected, step.rowsAffected);
        }
        EXPECT_GE(event.m_elapsedMicroseconds, 0);
        // A success carries neutral error fields of its own: no kind, number -1 and an empty code.
        EXPECT_EQ(event.m_errorKind, ERR_NONE);
        EXPECT_EQ(event.m_errorNumber, -1);
        EXPECT_EQ(event.m_errorCode, QString());
    }
}

TEST_F(StatementObserver, EveryBatchOfTheRowsFormIsOneEvent)
{
    ASSERT_TRUE(m_db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)")));
    m_events.clear();
    QList<QList<QVariant>> rows;
    for (int i = 1; i <= 5; ++i)
        rows << QList<QVariant>{i};
    // Five rows in batches of two make statements of 2, 2 and 1 rows, hence three events. The
    // facade's last SQL text is then that of the one-row batch.
    ASSERT_TRUE(m_db.insert(QStringLiteral("t"), {QStringLiteral("id")}, rows, 2));
    ASSERT_EQ(m_events.size(), 3u);
    EXPECT_EQ(m_events.at(0).m_rowsAffected, 2);
    EXPECT_EQ(m_events.at(2).m_rowsAffected, 1);
    EXPECT_EQ(m_events.at(2).m_sql, m_db.getLastSqlString());
}

// SQLite's own bulk path is one event under the statement it records, with the rows it loaded.
TEST_F(StatementObserver, BulkInsertIsOneEvent)
{
    ASSERT_TRUE(m_db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)")));
    QList<QList<QVariant>> rows;
    for (int i = 1; i <= 50; ++i)
        rows << QList<QVariant>{i};
    m_events.clear();
    ASSERT_TRUE(m_db.bulkInsert(QStringLiteral("t"), {QStringLiteral("id")}, rows)) << m_db.getLastErrorString().toStdString();
    ASSERT_EQ(m_events.size(), 1u) << texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(m_events.front().m_sql, m_db.getLastSqlString());
    EXPECT_TRUE(m_events.front().m_success);
    EXPECT_EQ(m_events.front().m_rowsAffected, 50);

    m_events.clear();
    // Id 1 is already in the table, so the second row breaks the primary key. The failed load must
    // still be a single event, and its error fields must agree with what the facade recorded.
    EXPECT_FALSE(m_db.bulkInsert(QStringLiteral("t"), {QStringLiteral("id")}, QList<QList<QVariant>>{{51}, {1}}));
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_FALSE(m_events.front().m_success);
    EXPECT_EQ(m_events.front().m_errorKind, ERR_DUPLICATE_KEY);
    EXPECT_EQ(m_events.front().m_errorKind, m_db.getLastErrorKind());
    EXPECT_EQ(m_events.front().m_errorCode, m_db.getLastErrorCode());
}

TEST_F(StatementObserver, FailuresCarryTheErrorAndRefusalsSendNothing)
{
    m_events.clear();
    // The misspelt keyword passes the library and is rejected by SQLite, so the statement counts
    // as sent and gives an event with the error in it.
    EXPECT_FALSE(m_db.execute(QStringLiteral("SELEC 1")));
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_FALSE(m_events.front().m_success);
    EXPECT_EQ(m_events.front().m_sql, QStringLiteral("SELEC 1"));
    EXPECT_EQ(m_events.front().m_rowsAffected, -1);
    EXPECT_EQ(m_events.front().m_errorKind, m_db.getLastErrorKind());
    EXPECT_NE(m_events.front().m_errorKind, ERR_NONE);
    EXPECT_EQ(m_events.front().m_errorNumber, m_db.getLastErrorNumber());
    EXPECT_EQ(m_events.front().m_errorCode, m_db.getLastErrorCode());
    EXPECT_NE(m_events.front().m_errorNumber, -1);

    // The list is not cleared again until the end, so one check at the bottom covers the refusals
    // for wrong counts and those after close().
    m_events.clear();
    EXPECT_FALSE(m_db.execute(QStringLiteral("SELECT ?"), {}));                       // count refused
    EXPECT_FALSE(m_db.insert(QStringLiteral("t"), {QStringLiteral("id")}, QList<QVariant>{})); // count refused
    m_db.close();
    EXPECT_FALSE(m_db.execute(QStringLiteral("SELECT 1")));                           // not open
    EXPECT_FALSE(m_db.transaction());
    EXPECT_TRUE(m_events.empty()) << texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(StatementObserver, CanBeRemovedReplacedFromInsideAndMayThrow)
{
    // An empty function takes the observer away; statements go on working without one.
    m_db.setStatementObserver({});
    EXPECT_TRUE(m_db.execute(QStringLiteral("SELECT 1")));
    EXPECT_TRUE(m_events.empty());

    int seenByFirst = 0, seenBySecond = 0;
    // The first observer replaces itself while it is being called. It sees SELECT 1, the new one
    // sees SELECT 2, and the new one is not called for the event during which it was set, so both
    // counters end at 1.
    m_db.setStatementObserver([&](const CDbStatementEvent &) {
        ++seenByFirst;
        m_db.setStatementObserver([&seenBySecond](const CDbStatementEvent &) { ++seenBySecond; });
    });
    EXPECT_TRUE(m_db.execute(QStringLiteral("SELECT 1")));
    EXPECT_TRUE(m_db.execute(QStringLiteral("SELECT 2")));
    EXPECT_EQ(seenByFirst, 1);
    EXPECT_EQ(seenBySecond, 1);

    // An exception from the observer must neither reach the caller nor alter the outcome: the good
    // statement still returns true, and the bad one still returns false with its own text
    // recorded. This observer captures nothing, so no reference to the counters outlives the test
    // body.
    m_db.setStatementObserver([](const CDbStatementEvent &) { throw std::runtime_error("observer failed"); });
    EXPECT_TRUE(m_db.execute(QStringLiteral("SELECT 3")));
    EXPECT_FALSE(m_db.execute(QStringLiteral("SELEC 4")));
    EXPECT_EQ(m_db.getLastErrorSqlString(), QStringLiteral("SELEC 4"));
}

// A copy has a connection of its own and starts without an observer; another type keeps it.
TEST_F(StatementObserver, StaysAcrossSetDbParaButNotIntoACopy)
{
    CDbBaseApi copy(m_db);
    ASSERT_TRUE(copy.open());
    // Cleared after the copy has been opened, so the check looks at the copy's SELECT alone.
    m_events.clear();
    EXPECT_TRUE(copy.execute(QStringLiteral("SELECT 1")));
    EXPECT_TRUE(m_events.empty());

    const CDbPara sqlite = m_db.getDbPara();
    // Changing to another database type and back must not lose the observer. The connection has to
    // be opened again afterwards, and the exact list below shows that the changes and the opening
    // produced no event.
    m_db.setDbPara(CDbPara(DB_ORACLE, QStringLiteral("h"), QStringLiteral("d"), QStringLiteral("u"), QStringLiteral("p"), 1));
    m_db.setDbPara(sqlite);
    ASSERT_TRUE(m_db.open());
    EXPECT_TRUE(m_db.execute(QStringLiteral("SELECT 1")));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("SELECT 1")});

    // Set while there is no backend yet, and moved with the facade.
    int seen = 0;
    // The observer is given before any parameters, then travels with the move, and has to take
    // effect once the target gets its type and is opened.
    CDbBaseApi fresh;
    fresh.setStatementObserver([&seen](const CDbStatementEvent &) { ++seen; });
    CDbBaseApi moved(std::move(fresh));
    moved.setDbPara(sqlite);
    ASSERT_TRUE(moved.open());
    EXPECT_TRUE(moved.execute(QStringLiteral("SELECT 1")));
    EXPECT_EQ(seen, 1);
}

} // namespace
