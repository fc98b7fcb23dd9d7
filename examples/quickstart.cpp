// Opens an SQLite database through db_base_api, writes and reads a few rows with statements
// the library writes, and shows the error state after a deliberate failure.
//
//   quickstart [database-file]     (default: quickstart.db in a temporary folder)

#include <db_base_api.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtSql/QSqlQuery>

using namespace vexa_dbms;

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

void report(const char *step, bool ok, const CDbBaseApi &db)
{
    out() << step << ": " << (ok ? "ok" : "FAILED") << "\n    sql: " << db.getLastSqlString() << '\n';
    if (!ok) {
        out() << "    error " << db.getLastErrorNumber() << ": " << db.getLastErrorString() << '\n';
        out() << "    failed sql: " << db.getLastErrorSqlString() << '\n';
    }
    out().flush();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv); // must exist before Qt loads a driver plugin
    QTemporaryDir tempDir;
    const QStringList args = app.arguments();
    const QString path = args.size() > 1 ? args.at(1) : QDir(tempDir.path()).filePath(QStringLiteral("quickstart.db"));

    // SQLite ignores host, user, password and port, but the parameters must still be filled.
    CDbBaseApi db(CDbPara(DB_SQLITE, QStringLiteral("localhost"), path, QStringLiteral("local"),
                          QStringLiteral("unused"), 1));
    if (!db.open()) {
        report("open", false, db);
        return 1;
    }
    out() << "database file: " << path << '\n';

    db.drop(QStringLiteral("station")); // may fail on a fresh file; that is fine here
    bool ok = db.execute(QStringLiteral(
        "CREATE TABLE station (id INTEGER PRIMARY KEY, name TEXT, level REAL, opened TEXT)"));
    report("create table", ok, db);

    const QList<QString> columns{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("level"),
                                 QStringLiteral("opened")};
    ok = db.insert(QStringLiteral("station"), columns,
                   QList<QVariant>{1, QStringLiteral("pump's valve"), 2.5, QStringLiteral("2024-03-05")});
    report("insert one row", ok, db);

    // Many rows go out in batches: here two statements of at most three rows each.
    QList<QList<QVariant>> rows;
    for (int id = 2; id <= 6; ++id)
        rows.append({id, QStringLiteral("tank %1").arg(id), id * 1.25, QVariant()});
    ok = db.transaction();
    ok = ok && db.insert(QStringLiteral("station"), columns, rows, 3);
    report("insert five rows in batches of three (the last batch)", ok, db);
    ok = ok ? db.commit() : db.rollback();
    report("end of transaction", ok, db);

    CDbCondition minLevel;
    minLevel.m_colName = QStringLiteral("level");
    minLevel.m_value = 2.0;
    minLevel.m_compareType = CDbCondition::CMP_GREATER_EQUAL;
    minLevel.m_logicType = CDbCondition::LOGIC_AND;
    CDbCondition notTank4;
    notTank4.m_colName = QStringLiteral("name");
    notTank4.m_value = QStringLiteral("tank 4");
    notTank4.m_compareType = CDbCondition::CMP_NOT_EQUAL;

    ok = db.update(QStringLiteral("station"), {QStringLiteral("name")}, {QStringLiteral("main pump")}, [] {
        CDbCondition first;
        first.m_colName = QStringLiteral("id");
        first.m_value = 1;
        return first;
    }());
    report("update", ok, db);

    QSqlQuery query;
    ok = db.select(QStringLiteral("station"), QList<QString>{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("level")},
                   QList<CDbCondition>{minLevel, notTank4},
                   QList<CDbOrder>{CDbOrder(QStringLiteral("level"), CDbOrder::ORDER_DESC)}, query);
    report("select", ok, db);
    while (query.next()) {
        out() << "    row: id=" << query.value(0).toInt() << " name=" << query.value(1).toString()
              << " level=" << query.value(2).toDouble() << '\n';
    }

    const QVariant maxId = db.getMaxValueByCol(QStringLiteral("station"), QStringLiteral("id"));
    report("max(id)", maxId.isValid(), db);
    out() << "    max id: " << maxId.toString() << '\n';

    ok = db.deleteRow(QStringLiteral("station"), notTank4);
    report("delete", ok, db);

    // A deliberate failure: the error state tells what went wrong and which statement it was.
    ok = db.insert(QStringLiteral("station"), columns, QList<QVariant>{4, QStringLiteral("duplicate"), 0.0, QVariant()});
    report("insert a duplicate key (expected to fail)", ok, db);

    db.close();
    out() << "closed: isOpen=" << (db.isOpen() ? "true" : "false") << ", error " << db.getLastErrorString() << '\n';
    return 0;
}
