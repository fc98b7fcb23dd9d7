/*
 * Supplies what the benchmarks share: database descriptions, sample rows, an open session and a
 * sample filter. The target makers pair connection parameters with a label and a CREATE TABLE
 * statement in that database's dialect. A Session opens a facade on such a target, recreates the
 * table from that statement and counts rows; it keeps only a reference to the target, which must
 * therefore outlive it. Failures come back as false, -1 or an empty optional, and error() gives
 * the facade's last message.
 */
#include "bench_support.h"

#include <QtCore/QtGlobal>
#include <QtSql/QSqlQuery>

using namespace vexa_dbms;

namespace dbapi_bench {

std::string toStd(const QString &text)
{
    return text.toStdString();
}

std::optional<CDbPara> serverPara(const char *prefix, EDbType type)
{
    // The prefix must bring its own trailing underscore, because the parts are joined as they are:
    // "DBAPI_PG_" and "HOST" give DBAPI_PG_HOST.
    const auto var = [prefix](const char *name) {
        return qEnvironmentVariable((QByteArray(prefix) + name).constData());
    };
    const QString host = var("HOST");
    const QString database = var("DATABASE");
    const QString user = var("USER");
    const QString password = var("PASSWORD");
    bool portOk = false;
    const int port = var("PORT").toInt(&portOk);
    // An unset variable reads as an empty string, so it is refused just like one set to nothing.
    if (host.isEmpty() || database.isEmpty() || user.isEmpty() || password.isEmpty() || !portOk
        || port < 1)
        return std::nullopt;
    return CDbPara(type, host, database, user, password, port);
}

Target sqliteTarget(const QString &file)
{
    // SQLite ignores host, user, password and port, but the facade wants them filled.
    return {"sqlite",
            CDbPara(DB_SQLITE, QStringLiteral("localhost"), file, QStringLiteral("bench"),
                    QStringLiteral("unused"), 1),
            QStringLiteral("CREATE TABLE bench_rows (id INTEGER PRIMARY KEY, name TEXT, amount REAL)"),
            true};
}

Target mariadbTarget(const CDbPara &para)
{
    return {"mariadb", para,
            QStringLiteral("CREATE TABLE bench_rows (id INT PRIMARY KEY, name VARCHAR(32), "
                           "amount DOUBLE) ENGINE=InnoDB"),
            false};
}

Target postgresTarget(const CDbPara &para)
{
    return {"postgres", para,
            QStringLiteral("CREATE TABLE bench_rows (id INTEGER PRIMARY KEY, name VARCHAR(32), "
                           "amount DOUBLE PRECISION)"),
            false};
}

SampleRows makeSampleRows(int count)
{
    SampleRows sample;
    sample.rows.reserve(count);
    sample.ids.reserve(count);
    sample.names.reserve(count);
    sample.amounts.reserve(count);
    sample.rawIds.reserve(count);
    sample.rawNames.reserve(count);
    sample.rawAmounts.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Ids start at 1, so i = 0 gives id 1, "item 1" and 0.75.
        const int id = i + 1;
        const QString name = QStringLiteral("item %1").arg(id);
        // Quarters are exact in binary, so every way stores the same text and value.
        const double amount = id * 0.25 + 0.5;
        sample.rows.append(QList<QVariant>{id, name, amount});
        sample.ids.append(id);
        sample.names.append(name);
        sample.amounts.append(amount);
        sample.rawIds.push_back(id);
        sample.rawNames.push_back(name.toStdString());
        sample.rawAmounts.push_back(amount);
    }
    return sample;
}

Session::Session(const Target &target) : m_target(target), m_api(target.para)
{
    // A failed open is only remembered here, so callers test isOpen() before they use the
    // connection.
    m_open = m_api.open();
}

std::string Session::error() const
{
    return toStd(QStringLiteral("%1 (%2)").arg(m_api.getLastErrorString()).arg(m_api.getLastErrorNumber()));
}

bool Session::recreateRowsTable()
{
    // A failed DROP stops the chain, so error() is read right after the statement that failed.
    return m_api.execute(QStringLiteral("DROP TABLE IF EXISTS ") + kRowsTable)
           && m_api.execute(m_target.createTable);
}

qint64 Session::rowCount(const QString &table)
{
    QSqlQuery query(database());
    // A missing table makes exec() fail and gives -1, which stays distinct from 0 for an empty
    // table; prepareTable() in the read benchmarks relies on this.
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

namespace {

vexa_dbms::CDbCondition condition(const QString &column, const QVariant &value,
                                  vexa_dbms::CDbCondition::ECompareType compare,
                                  vexa_dbms::CDbCondition::ELogicType logic = vexa_dbms::CDbCondition::LOGIC_AND)
{
    vexa_dbms::CDbCondition c;
    c.m_colName = column;
    c.m_value = value;
    c.m_compareType = compare;
    c.m_logicType = logic;
    return c;
}

} // namespace

QList<vexa_dbms::CDbCondition> filterConditions(const Filter &f)
{
    using vexa_dbms::CDbCondition;
    // The order is id, name, amount, opened, active; only opened passes LOGIC_OR, the others take
    // the helper's default, LOGIC_AND.
    return {condition(QStringLiteral("id"), f.minId, CDbCondition::CMP_GREATER),
            condition(QStringLiteral("name"), f.name, CDbCondition::CMP_EQUAL),
            condition(QStringLiteral("amount"), f.minAmount, CDbCondition::CMP_GREATER_EQUAL),
            condition(QStringLiteral("opened"), f.openedBefore, CDbCondition::CMP_LESS, CDbCondition::LOGIC_OR),
            condition(QStringLiteral("active"), f.active, CDbCondition::CMP_EQUAL)};
}

QList<vexa_dbms::CDbOrder> filterOrders()
{
    return {vexa_dbms::CDbOrder(QStringLiteral("id"), vexa_dbms::CDbOrder::ORDER_ASC),
            vexa_dbms::CDbOrder(QStringLiteral("amount"), vexa_dbms::CDbOrder::ORDER_DESC)};
}

} // namespace dbapi_bench
