/*
 * Builds and runs the DELETE, DROP TABLE and SELECT MAX statements. The methods that build one
 * return early on a closed database, leave the text in m_lastSqlString and then run it from there.
 * The shorter deleteRow overloads forward to the list overload, which does the checks.
 */
#include "backend/db_base_api_impl.h"

#include "backend/error_texts.h"
#include "backend/sql_template.h"

namespace vexa_dbms {

bool CDbBaseApi_impl::deleteRow(const QString &tableName, const QList<CDbCondition> &conditions)
{
    if (!isOpen())
        return false;
    const ValueWriter values(*this);
    const QString where = buildWhereClause(conditions, values);
    // Known only after buildWhereClause() has run. Stopping here keeps a condition that could not
    // be written from silently dropping out and widening the DELETE.
    if (values.unwritableCondition()) {
        m_lastSqlString = QLatin1String("");
        recordOwnFailure(values.refusal().isEmpty() ? errortext::deleteUnwritableCondition()
                                                    : values.refusal());
        return false;
    }
    m_lastSqlString = fillTemplate(QStringLiteral("DELETE FROM %1 %2"), {addQuoteMarks(tableName), where});
    if (textRefusedBy(values))
        return false;
    return runLastSqlWithoutRows();
}

bool CDbBaseApi_impl::deleteRow(const QString &tableName, const CDbCondition &condition)
{
    return deleteRow(tableName, QList<CDbCondition>{condition});
}

bool CDbBaseApi_impl::deleteRow(const QString &tableName)
{
    return deleteRow(tableName, QList<CDbCondition>());
}

bool CDbBaseApi_impl::drop(const QString &tableName)
{
    if (!isOpen())
        return false;
    m_lastSqlString = fillTemplate(QStringLiteral("drop table %1"), {addQuoteMarks(tableName)});
    return runLastSqlWithoutRows();
}

QVariant CDbBaseApi_impl::getMaxValueByCol(const QString &tableName, const QString &colName)
{
    if (!isOpen())
        return QVariant();
    m_lastSqlString = fillTemplate(QStringLiteral("SELECT MAX(%1) FROM %2"),
                                   {addQuoteMarks(colName), addQuoteMarks(tableName)});
    QSqlQuery query;
    if (!runLastSql(query))
        return QVariant();
    // MAX without GROUP BY gives a single row, so the body runs at most once.
    while (query.next()) {
        const QVariant value = query.value(0);
        if (value.isValid())
            return value;
    }
    return QVariant();
}

} // namespace vexa_dbms
