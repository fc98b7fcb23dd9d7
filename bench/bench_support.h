#ifndef DBAPI_BENCH_SUPPORT_H
#define DBAPI_BENCH_SUPPORT_H

#include <db_base_api.h>

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtSql/QSqlDatabase>

#include <optional>
#include <string>
#include <vector>

namespace dbapi_bench {

// One database the bulk benchmarks run against.
struct Target {
    std::string label; // part of the benchmark names: sqlite, mariadb, postgres
    vexa_dbms::CDbPara para;
    QString createTable; // DDL of the rows table, which the benchmarks make anew each pass
    bool isSqlite = false;
};

inline const QString kRowsTable = QStringLiteral("bench_rows");

// DBAPI_<prefix>HOST, PORT, DATABASE, USER and PASSWORD; nothing unless all five are usable.
std::optional<vexa_dbms::CDbPara> serverPara(const char *prefix, vexa_dbms::EDbType type);

Target sqliteTarget(const QString &file);
Target mariadbTarget(const vexa_dbms::CDbPara &para);
Target postgresTarget(const vexa_dbms::CDbPara &para);

// The same rows in the form each way of inserting takes them, built before any timing.
struct SampleRows {
    QList<QList<QVariant>> rows;          // insert() with rows; the prepare/bind loop
    QVariantList ids, names, amounts;     // execBatch
    std::vector<int> rawIds;              // sqlite3 C API
    std::vector<std::string> rawNames;
    std::vector<double> rawAmounts;
    int count() const { return rows.size(); }
};

SampleRows makeSampleRows(int count);

// An open facade on a target; its connection is also the one the hand-written ways use, so
// every way runs with the same session settings (PostgreSQL's search path among them).
class Session
{
public:
    explicit Session(const Target &target);

    bool isOpen() const { return m_open; }
    std::string error() const;
    vexa_dbms::CDbBaseApi &api() { return m_api; }
    QSqlDatabase &database() { return *m_api.getDatabase(); }

    bool recreateRowsTable();
    // -1 when the count cannot be read.
    qint64 rowCount(const QString &table);

private:
    const Target &m_target;
    vexa_dbms::CDbBaseApi m_api;
    bool m_open = false;
};

std::string toStd(const QString &text);

// The caller's values of the select benchmarks, read anew on every pass so nothing is folded
// at compile time.
struct Filter {
    int minId = 42;
    QString name = QStringLiteral("pump's valve");
    double minAmount = 2.5;
    QDate openedBefore = QDate(2024, 3, 5);
    bool active = true;
};

// Five conditions of mixed types (an OR among them) and two orders, built from the values:
// building them is part of the library's cost.
QList<vexa_dbms::CDbCondition> filterConditions(const Filter &f);
QList<vexa_dbms::CDbOrder> filterOrders();

} // namespace dbapi_bench

#endif // DBAPI_BENCH_SUPPORT_H
