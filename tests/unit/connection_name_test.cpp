/*
 * Checks the name under which a facade's connection is registered with Qt: how it is built, that
 * it is unique, when it first appears and that it outlives close(). The tests open facades on
 * in-memory databases and read the name through connectionNameOf. Qt keeps connection names in one
 * list for the whole process, so the tests look up their own names or compare with a list taken
 * beforehand.
 */
#include "sqlite_file_fixture.h"

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

using namespace vexa_dbms;
using namespace unit_support;

namespace {

// Connection-name tests need no file: SQLite opens an in-memory database by this name.
CDbPara memoryPara()
{
    return sqlitePara(QStringLiteral(":memory:"));
}

TEST(ConnectionName, IsTheConstructionTimeAndThirtyTwoHexDigits)
{
    const QDateTime before = QDateTime::currentDateTime();
    CDbBaseApi db(memoryPara());
    const QDateTime after = QDateTime::currentDateTime();
    ASSERT_TRUE(db.open());
    const QString name = connectionNameOf(db);

    // 23 characters of time stamp, one underscore and 32 hex digits: 23 + 1 + 32 = 56.
    EXPECT_EQ(name.size(), 56);
    const QRegularExpression format(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}_\\d{2}:\\d{2}:\\d{2}\\.\\d{3}_[0-9a-f]{32}$"));
    EXPECT_TRUE(format.match(name).hasMatch()) << name.toStdString();
    const QDateTime stamp =
        QDateTime::fromString(name.left(23), QStringLiteral("yyyy-MM-dd_hh:mm:ss.zzz"));
    ASSERT_TRUE(stamp.isValid()) << name.toStdString();
    // open() runs only after the second time was taken, so a stamp made there could fall outside
    // the bounds; the name must date from construction.
    EXPECT_TRUE(before <= stamp && stamp <= after)
        << name.toStdString() << " made between "
        << before.toString(Qt::ISODateWithMs).toStdString() << " and "
        << after.toString(Qt::ISODateWithMs).toStdString();
}

TEST(ConnectionName, FacadesMadeBackToBackGetDistinctNames)
{
    constexpr int count = 64;
    std::vector<std::unique_ptr<CDbBaseApi>> facades;
    // Facades built this quickly can share a millisecond, so the hex digits have to tell them
    // apart. The vector keeps them alive, as the last loop expects their names to be registered
    // still.
    for (int i = 0; i < count; ++i)
        facades.push_back(std::make_unique<CDbBaseApi>(memoryPara()));

    QSet<QString> names;
    for (const auto &db : facades) {
        ASSERT_TRUE(db->open());
        names.insert(connectionNameOf(*db));
    }
    EXPECT_EQ(names.size(), count);
    for (const QString &name : names)
        EXPECT_TRUE(isRegistered(name));
}

TEST(ConnectionName, IsRegisteredFromTheFirstOpenOnly)
{
    const QStringList namesBefore = QSqlDatabase::connectionNames();
    CDbBaseApi db(memoryPara());
    // Nothing that runs before open() may make the handle.
    db.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(db.execute(QStringLiteral("select 1")));
    EXPECT_FALSE(db.transaction());
    db.setDbPara(memoryPara());
    EXPECT_TRUE(QSqlDatabase::connectionNames() == namesBefore);
    EXPECT_EQ(db.getDatabase(), nullptr);

    ASSERT_TRUE(db.open());

    const QString name = connectionNameOf(db);
    QStringList expected = namesBefore;
    expected.append(name);
    // Qt promises no order for this list, so both sides are sorted before they are compared.
    QStringList actual = QSqlDatabase::connectionNames();
    expected.sort();
    actual.sort();
    EXPECT_TRUE(actual == expected) << actual.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(db.getDatabase()->driverName(), QStringLiteral("QSQLITE"));
}

TEST(ConnectionName, StaysAcrossCloseAndOpen)
{
    CDbBaseApi db(memoryPara());
    ASSERT_TRUE(db.open());
    const QString name = connectionNameOf(db);
    for (int round = 0; round < 2; ++round) {
        db.close();
        EXPECT_EQ(connectionNameOf(db), name);
        ASSERT_TRUE(db.open());
        EXPECT_EQ(connectionNameOf(db), name);
    }
    EXPECT_EQ(QSqlDatabase::connectionNames().count(name), 1);
}

} // namespace
