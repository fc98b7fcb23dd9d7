// bulkInsert as LOAD DATA LOCAL INFILE served from memory, in the server's default mode and under
// NO_BACKSLASH_ESCAPES, judged by bound-parameter queries on the probe; rows the server skipped
// or changed (a duplicate key is only a warning with LOCAL) fail the call; a server that refuses
// local infile gets the rows form; the program's own LOAD DATA LOCAL still reads its file
// afterwards; a connection killed mid-load inside a transaction leaves no row.

#include "bulk_round_trip.h"
#include "mysql_fixture.h"
#include "qt_compat.h"
#include "session_killer.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlDriver>

#include <cmath>
#include <dlfcn.h>

using namespace vexa_dbms;

namespace {

const QList<QString> kIdV{QStringLiteral("id"), QStringLiteral("v")};

class MysqlBulkInsert : public MysqlRoundTripTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MysqlRoundTripTest::SetUp());
        if (IsSkipped())
            return;
        // local_infile is global: the test that switches it off holds this lock meanwhile, and
        // every test here that loads takes it, so that none falls back by accident when tests
        // run side by side. The probe's close releases it.
        ASSERT_EQ(probeValue(QStringLiteral("SELECT GET_LOCK('dbapi_bulk_local_infile', 60)")).toInt(), 1);
    }

    round_trip::Target target(const QString &columns)
    {
        return MysqlRoundTripTest::target(QStringLiteral("bulk"), columns);
    }

    QString loadStatement(const QString &table, const QString &columns) const
    {
        return QStringLiteral("LOAD DATA LOCAL INFILE 'bulkInsert' INTO TABLE `%1` CHARACTER SET utf8mb4 "
                              "FIELDS TERMINATED BY X'09' ESCAPED BY X'5C' LINES TERMINATED BY X'0A' (%2)")
            .arg(table, columns);
    }
};

TEST_F(MysqlBulkInsert, StoresEveryValueAsBoundParametersDoInEitherMode)
{
    const round_trip::Target t = target(QStringLiteral("id INT PRIMARY KEY, v VARCHAR(255), w VARCHAR(255)"));
    const round_trip::Target typed = target(QStringLiteral(
        "id INT PRIMARY KEY, d DOUBLE, n BIGINT, b TINYINT(1), day DATE, at DATETIME(3), bin BLOB"));
    QStringList renders;
    for (int c = 0; c < bulk_round_trip::typedColumns().size(); ++c)
        renders << QStringLiteral("HEX(CAST(%1 AS BINARY))");
    for (const char *mode : {"", "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')",
                             "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'"}) {
        SCOPED_TRACE(mode);
        if (*mode) {
            ASSERT_TRUE(m_api->execute(QString::fromLatin1(mode))) << m_api->getLastErrorString().toStdString();
        }
        // MariaDB stores NUL, through LOAD DATA as through the statements.
        ASSERT_NO_FATAL_FAILURE(bulk_round_trip::checkTexts(t, hostile_values::everyTextCase() + hostile_values::withNul()));
        EXPECT_EQ(m_api->getLastSqlString(), loadStatement(t.table, QStringLiteral("`id`,`v`,`w`")));
        ASSERT_NO_FATAL_FAILURE(bulk_round_trip::checkTypedAgainstBound(typed, renders));
    }
}

// The rows arrive as utf8mb4 and the server converts them to each column's character set, as it
// does for bound values: a latin1 column holds latin1 bytes, a BLOB every byte as given.
TEST_F(MysqlBulkInsert, TextsConvertIntoTheColumnsCharacterSet)
{
    const round_trip::Target t = target(QStringLiteral("id INT PRIMARY KEY, v VARCHAR(20) CHARACTER SET latin1, b BLOB"));
    const QByteArray bytes("\xC3\xA9\xFF\x00\x5C", 5);
    const QVariantList values{QStringLiteral("caf\u00E9 \u00FC\\"), bytes};
    ASSERT_TRUE(m_api->bulkInsert(t.table, {QStringLiteral("id"), QStringLiteral("v"), QStringLiteral("b")},
                                  {QVariantList{1} + values}))
        << m_api->getLastErrorString().toStdString();
    round_trip::boundColumn(t, QStringLiteral("INSERT INTO %1 (id, v, b) VALUES (?, ?, ?)").arg(t.boundTable),
                            QVariantList{2} + values);
    const QString sql = QStringLiteral("SELECT CONCAT(HEX(v), '|', HEX(b)) FROM %1 WHERE id = ?").arg(t.boundTable);
    EXPECT_EQ(round_trip::boundColumn(t, sql, {1}), round_trip::boundColumn(t, sql, {2}));
    EXPECT_EQ(round_trip::boundColumn(t, sql, {1}).value(0).toString(), QStringLiteral("636166E920FC5C|C3A9FF005C"));
}

// LOCAL makes a duplicate key a warning and skips the row, and a text in an integer column is
// stored as 0 with a warning: both fail the call with the server's warning.
TEST_F(MysqlBulkInsert, SkippedOrChangedRowsFailTheCall)
{
    const round_trip::Target t = target(QStringLiteral("id INT PRIMARY KEY, v VARCHAR(20)"));
    const QString statement = loadStatement(t.table, QStringLiteral("`id`,`v`"));

    EXPECT_FALSE(m_api->bulkInsert(t.table, kIdV, {{1, QStringLiteral("a")}, {2, QStringLiteral("b")}, {1, QStringLiteral("c")}}));
    EXPECT_EQ(m_api->getLastErrorNumber(), 1062);
    EXPECT_TRUE(m_api->getLastErrorString().startsWith(QStringLiteral("主键冲突\nDuplicate entry '1'")))
        << m_api->getLastErrorString().toStdString();
    EXPECT_EQ(m_api->getLastErrorSqlString(), statement);
    EXPECT_EQ(m_api->getLastSqlString(), statement);

    EXPECT_FALSE(m_api->bulkInsert(t.table, kIdV, {{QStringLiteral("x"), QStringLiteral("d")}}));
    EXPECT_NE(m_api->getLastErrorNumber(), -1);
    EXPECT_EQ(m_api->getLastErrorSqlString(), statement);

    // Without a transaction the load ran in one of its own: none of the rows stays.
    EXPECT_EQ(round_trip::boundCount(t), 0);

    // Inside the caller's, a failed load takes back its own rows and nothing else.
    ASSERT_TRUE(m_api->transaction());
    ASSERT_TRUE(m_api->insert(t.table, kIdV, QList<QVariant>{4, QStringLiteral("caller's")}));
    EXPECT_FALSE(m_api->bulkInsert(t.table, kIdV, {{5, QStringLiteral("a")}, {5, QStringLiteral("b")}}));
    ASSERT_TRUE(m_api->commit());
    EXPECT_EQ(firstColumn(probeRows(QStringLiteral("SELECT id FROM `%1` ORDER BY id").arg(t.table))),
              QStringList{QStringLiteral("4")});
    probeExec(QStringLiteral("DELETE FROM `%1`").arg(t.table));
    EXPECT_FALSE(m_api->bulkInsert(QStringLiteral("no_such_table"), kIdV, {{1, QStringLiteral("a")}}));
    EXPECT_EQ(m_api->getLastErrorNumber(), 1146);

    // MariaDB has no NaN: refused before sending, as by the rows form.
    EXPECT_FALSE(m_api->bulkInsert(t.table, kIdV, {{20, QStringLiteral("a")}, {21, std::nan("")}}));
    EXPECT_EQ(m_api->getLastErrorString(), QStringLiteral("该数据库无法保存NaN或无穷大的数值"));
    EXPECT_EQ(m_api->getLastSqlString(), QString());
    EXPECT_EQ(round_trip::boundCount(t), 0);
}

// For every value bulkInsert stores what insert() of the same row stores: zoned date-times in
// two session zones, -0.0, decimals the server rounds (a note, which insert() passes), and
// texts in a gbk session, where LOAD DATA still reads utf8mb4 and insert() would refuse them
// (its rows go in a utf8mb4 session then). A value strict mode refuses fails both.
TEST_F(MysqlBulkInsert, StoresWhatInsertStores)
{
    const QString columns = QStringLiteral("id INT PRIMARY KEY, at DATETIME(3), stamp TIMESTAMP(3) NULL, d DOUBLE, "
                                           "n DECIMAL(6,2), v VARCHAR(20)");
    const QList<QString> names = bulk_round_trip::agreementColumns();
    const QList<QVariantList> values = bulk_round_trip::agreementValues();
    using bulk_round_trip::Session;
    for (const Session &session : {Session{"SET time_zone = '+00:00'", nullptr}, Session{"SET time_zone = '-05:00'", nullptr},
                                   Session{"SET time_zone = '-05:00'", "SET NAMES gbk"}}) {
        SCOPED_TRACE(std::string(session.both) + (session.bulkOnly ? std::string(", ") + session.bulkOnly : std::string()));
        const round_trip::Target inserted = target(columns);
        const round_trip::Target loaded = target(columns);
        ASSERT_TRUE(m_api->execute(QLatin1String(session.both)));
        QList<QVariantList> rows;
        for (int i = 0; i < values.size(); ++i) {
            rows << (QVariantList{i + 1} + values.at(i));
            ASSERT_TRUE(m_api->insert(inserted.table, names, rows.last())) << m_api->getLastErrorString().toStdString();
        }
        if (session.bulkOnly) {
            ASSERT_TRUE(m_api->execute(QLatin1String(session.bulkOnly)));
        }
        ASSERT_TRUE(m_api->bulkInsert(loaded.table, names, rows)) << m_api->getLastErrorString().toStdString();
        EXPECT_EQ(m_api->getLastSqlString(), loadStatement(loaded.table, QStringLiteral("`id`,`at`,`stamp`,`d`,`n`,`v`")));
        ASSERT_TRUE(m_api->execute(QStringLiteral("SET NAMES utf8mb4")));
        const QString read = QStringLiteral("SELECT id, CAST(at AS CHAR), CAST(stamp AS CHAR), CAST(d AS CHAR), "
                                            "CAST(n AS CHAR), HEX(v) FROM `%1` ORDER BY id");
        EXPECT_EQ(probeRows(read.arg(loaded.table)), probeRows(read.arg(inserted.table)));
        EXPECT_EQ(probeRows(read.arg(loaded.table)).size(), values.size());
    }

    // Strict mode refuses a text that does not fit: insert() fails, and so does the load,
    // leaving none of its rows.
    const round_trip::Target t = target(columns);
    const QDateTime utc = values.first().first().toDateTime();
    EXPECT_FALSE(m_api->insert(t.table, names, QList<QVariant>{1, utc, utc, 1.0, 1.0, QStringLiteral("far too long for the column")}));
    EXPECT_FALSE(m_api->bulkInsert(t.table, names, {{2, utc, utc, 1.0, 1.0, QStringLiteral("fits")},
                                                    {3, utc, utc, 1.0, 1.0, QStringLiteral("far too long for the column")}}));
    EXPECT_EQ(m_api->getLastErrorNumber(), 1265);
    EXPECT_EQ(round_trip::boundCount(t), 0);
}

// The read limit holds for the time the server takes no data: a load that runs several times
// the limit succeeds as long as the server keeps reading.
TEST_F(MysqlBulkInsert, ALoadLongerThanTheReadLimitSucceeds)
{
    const round_trip::Target t = target(QStringLiteral("id INT PRIMARY KEY, v MEDIUMTEXT"));
    m_api->setConnectOptions(QStringLiteral("read_timeout=1"));
    m_api->close();
    ASSERT_TRUE(m_api->open()) << m_api->getLastErrorString().toStdString();
    const QList<QVariantList> rows = bulk_round_trip::longLoadRows(2000);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(m_api->bulkInsert(t.table, kIdV, rows)) << m_api->getLastErrorString().toStdString();
    EXPECT_GT(timer.elapsed(), 1000) << "the load must outlast the limit to show anything";
    EXPECT_EQ(round_trip::boundCount(t), rows.size());
}

// MariaDB Connector/C with local infile switched off on this connection (MYSQL_OPT_LOCAL_INFILE,
// 8 in both client libraries, set through the facade's own handle): the rows form sends them.
TEST_F(MysqlBulkInsert, ClientWithLocalInfileOffFallsBack)
{
    void *const library = dlopen("libmariadb.so.3", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        GTEST_SKIP() << "Qt's plugin does not run libmariadb.so.3 here";
    using Options = int (*)(void *, int, const void *);
    const Options options = reinterpret_cast<Options>(dlsym(library, "mysql_options"));
    dlclose(library);
    ASSERT_NE(options, nullptr);
    const QVariant handle = m_api->getDatabase()->driver()->handle();
    ASSERT_STREQ(handle.typeName(), vexa_dbms::qt_compat::handleTypeName("MYSQL*"));
    const unsigned int off = 0;
    ASSERT_EQ(options(*static_cast<void *const *>(handle.constData()), 8, &off), 0);

    const round_trip::Target t = target(QStringLiteral("id INT PRIMARY KEY, v VARCHAR(20)"));
    ASSERT_TRUE(m_api->bulkInsert(t.table, kIdV, {{1, QStringLiteral("a\\b")}, {2, QVariant()}}))
        << m_api->getLastErrorString().toStdString();
    EXPECT_EQ(m_api->getLastSqlString(), QStringLiteral("INSERT INTO `%1` (`id`,`v`) VALUES ('1','a\\\\b'),('2',NULL)").arg(t.table));
    EXPECT_EQ(round_trip::boundCount(t), 2);
    EXPECT_EQ(round_trip::boundText(t, "v", 1), QStringLiteral("a\\b"));
}

// local_infile=0 on the server (set as root over the server's socket, and put back): the rows go
// in through the rows form. Then the program's own LOAD DATA LOCAL reads its file as before.
TEST_F(MysqlBulkInsert, RefusedLocalInfileFallsBackAndOwnLoadDataStillWorks)
{
    const QString socket = qEnvironmentVariable("DBAPI_SERVERS_DIR") + QStringLiteral("/mysql/mysqld.sock");
    const QString adminName = QStringLiteral("mysql_admin_") + QUuid::createUuid().toString();
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), adminName);
        admin.setUserName(QStringLiteral("root"));
        admin.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + socket);
        if (!admin.open()) {
            const std::string why = admin.lastError().text().toStdString();
            admin = QSqlDatabase();
            QSqlDatabase::removeDatabase(adminName);
            GTEST_SKIP() << "no administrator login over " << socket.toStdString() << ": " << why;
        }
    }
    QSqlDatabase admin = QSqlDatabase::database(adminName, false);
    const round_trip::Target t = target(QStringLiteral("id INT PRIMARY KEY, v VARCHAR(20)"));
    QList<QVariantList> rows;
    for (int id = 1; id <= 2500; ++id)
        rows << QVariantList{id, QStringLiteral("r\t%1\\").arg(id)};

    ASSERT_TRUE(QSqlQuery(admin).exec(QStringLiteral("SET GLOBAL local_infile = 0")));
    const bool loaded = m_api->bulkInsert(t.table, kIdV, rows);
    const QString lastSql = m_api->getLastSqlString();
    const QString error = m_api->getLastErrorString();
    EXPECT_TRUE(QSqlQuery(admin).exec(QStringLiteral("SET GLOBAL local_infile = 1")));
    admin.close();
    admin = QSqlDatabase();
    QSqlDatabase::removeDatabase(adminName);

    ASSERT_TRUE(loaded) << error.toStdString();
    EXPECT_TRUE(lastSql.startsWith(QStringLiteral("INSERT INTO `%1` (`id`,`v`) VALUES ('2001','r\t2001\\\\'),").arg(t.table)))
        << lastSql.left(120).toStdString();
    EXPECT_EQ(round_trip::boundCount(t), 2500);
    EXPECT_EQ(round_trip::boundText(t, "v", 7), QStringLiteral("r\t7\\"));

    // The fast path is back, and the client's own handler serves the program's own file.
    ASSERT_TRUE(m_api->bulkInsert(t.table, kIdV, {{3001, QStringLiteral("fast")}})) << m_api->getLastErrorString().toStdString();
    EXPECT_TRUE(m_api->getLastSqlString().startsWith(QStringLiteral("LOAD DATA LOCAL INFILE 'bulkInsert'")));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("own.tsv"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("4001\tfrom the file\n4002\tand more\n");
    }
    ASSERT_TRUE(m_api->execute(QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE `%2` (id, v)").arg(path, t.table)))
        << m_api->getLastErrorString().toStdString();
    EXPECT_EQ(round_trip::boundText(t, "v", 4001), QStringLiteral("from the file"));
    EXPECT_EQ(round_trip::boundCount(t), 2503);
}

TEST_F(MysqlBulkInsert, ConnectionKilledMidLoadInTransactionLeavesNoRow)
{
    const int rowCount = 50000;
    const int sleepingRow = 40000;
    const round_trip::Target t = target(QStringLiteral("id INT PRIMARY KEY, v VARCHAR(60)"));
    ASSERT_TRUE(probeExec(QStringLiteral("CREATE TRIGGER `%1_sleep` BEFORE INSERT ON `%1` FOR EACH ROW "
                                         "BEGIN IF NEW.id = %2 THEN DO SLEEP(30); END IF; END")
                              .arg(t.table)
                              .arg(sleepingRow)));
    QList<QVariantList> rows;
    for (int id = 1; id <= rowCount; ++id)
        rows << QVariantList{id, QStringLiteral("row %1 with some text to fill the chunks").arg(id)};
    const qlonglong id = connectionId(*m_api);
    ASSERT_GT(id, 0);

    ASSERT_TRUE(m_api->transaction());
    ASSERT_TRUE(m_api->insert(t.table, kIdV, QList<QVariant>{0, QStringLiteral("caller's")}));
    const QString inProcessList = QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(id);
    bool ok;
    QString killerFailure;
    {
        SessionKiller killer(QStringLiteral("QMYSQL"), m_settings, inProcessList + QStringLiteral(" AND STATE = 'User sleep'"),
                             QStringLiteral("KILL %1").arg(id), inProcessList);
        ok = m_api->bulkInsert(t.table, kIdV, rows);
        killer.join();
        killerFailure = killer.failure();
    }
    ASSERT_TRUE(killerFailure.isEmpty()) << killerFailure.toStdString();
    EXPECT_FALSE(ok);
    EXPECT_EQ(m_api->getLastErrorSqlString(), loadStatement(t.table, QStringLiteral("`id`,`v`")));
    EXPECT_TRUE(m_api->needReconnect()) << m_api->getLastErrorNumber();

    m_api->close();
    ASSERT_TRUE(m_api->open()) << m_api->getLastErrorString().toStdString();
    EXPECT_EQ(round_trip::boundCount(t), 0);
}

} // namespace
