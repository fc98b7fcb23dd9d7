#include "backend/db_base_api_impl.h"

#include "backend/error_texts.h"
#include "backend/sql_template.h"

namespace vexa_dbms {

namespace {
const QList<QString> noColumns;
const QList<CDbCondition> noConditions;
const QList<CDbOrder> noOrders;
} // namespace

bool CDbBaseApi_impl::writeSelect(const QString &tableName, const QList<QString> &colNames,
                                  const QList<CDbCondition> &conditions, const QList<CDbOrder> &orders)
{
    if (!isOpen())
        return false;
    if (tableName.isEmpty()) {
        m_lastSqlString = QLatin1String("");
        recordOwnFailure(errortext::emptyTableName());
        return false;
    }
    const ValueWriter values(*this);
    m_lastSqlString = fillTemplate(QStringLiteral("SELECT %1 FROM %2 %3 %4"),
                                   {buildColumnList(colNames), addQuoteMarks(tableName),
                                    buildWhereClause(conditions, values), buildOrderByClause(orders)});
    // Without the condition every row would be returned, rows the caller may not show.
    if (values.unwritableCondition()) {
        m_lastSqlString = QLatin1String("");
        recordOwnFailure(values.refusal().isEmpty() ? errortext::selectUnwritableCondition()
                                                    : values.refusal());
        return false;
    }
    return !textRefusedBy(values);
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<QString> &colNames,
                             const QList<CDbCondition> &conditions,
                             const QList<CDbOrder> &orders, QSqlQuery &query)
{
    return writeSelect(tableName, colNames, conditions, orders) && runLastSql(query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<CDbCondition> &conditions,
                             const QList<CDbOrder> &orders, QSqlQuery &query)
{
    return select(tableName, noColumns, conditions, orders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<QString> &colNames,
                             const CDbCondition &condition, const QList<CDbOrder> &orders,
                             QSqlQuery &query)
{
    return select(tableName, colNames, QList<CDbCondition>{condition}, orders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const CDbCondition &condition,
                             const QList<CDbOrder> &orders, QSqlQuery &query)
{
    return select(tableName, noColumns, QList<CDbCondition>{condition}, orders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<QString> &colNames,
                             const QList<CDbOrder> &orders, QSqlQuery &query)
{
    return select(tableName, colNames, noConditions, orders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<CDbOrder> &orders,
                             QSqlQuery &query)
{
    return select(tableName, noColumns, noConditions, orders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<QString> &colNames,
                             const QList<CDbCondition> &conditions, QSqlQuery &query)
{
    return select(tableName, colNames, conditions, noOrders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<CDbCondition> &conditions,
                             QSqlQuery &query)
{
    return select(tableName, noColumns, conditions, noOrders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<QString> &colNames,
                             const CDbCondition &condition, QSqlQuery &query)
{
    return select(tableName, colNames, QList<CDbCondition>{condition}, noOrders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const CDbCondition &condition,
                             QSqlQuery &query)
{
    return select(tableName, noColumns, QList<CDbCondition>{condition}, noOrders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, const QList<QString> &colNames,
                             QSqlQuery &query)
{
    return select(tableName, colNames, noConditions, noOrders, query);
}

bool CDbBaseApi_impl::select(const QString &tableName, QSqlQuery &query)
{
    return select(tableName, noColumns, noConditions, noOrders, query);
}

} // namespace vexa_dbms
