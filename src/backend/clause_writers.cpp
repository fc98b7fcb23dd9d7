/*
 * Builds the pieces of a statement's text: column list, comparison and logic operators, WHERE and
 * ORDER BY clauses. The clause builders return an empty string when there is nothing to say, so a
 * caller can leave the clause out; only an empty column list has a text of its own, the asterisk.
 * Conditions are written by appendCondition and appendConditionList, into a string that the
 * functions here own.
 */
#include "backend/db_base_api_impl.h"

namespace vexa_dbms {

QString CDbBaseApi_impl::buildColumnList(const QList<QString> &colNames) const
{
    if (colNames.isEmpty())
        return QStringLiteral("*");
    QString list;
    for (const QString &name : colNames) {
        list += addQuoteMarks(name);
        list += QLatin1Char(',');
    }
    // The list has at least one name here, so the last character is the trailing comma.
    list.chop(1);
    return list;
}

QString CDbBaseApi_impl::compareTypeToString(CDbCondition::ECompareType compareType) const
{
    switch (compareType) {
    case CDbCondition::CMP_GREATER: return QStringLiteral(">");
    case CDbCondition::CMP_LESS: return QStringLiteral("<");
    case CDbCondition::CMP_EQUAL: return QStringLiteral("=");
    case CDbCondition::CMP_GREATER_EQUAL: return QStringLiteral(">=");
    case CDbCondition::CMP_LESS_EQUAL: return QStringLiteral("<=");
    case CDbCondition::CMP_NOT_EQUAL: return QStringLiteral("<>");
    case CDbCondition::CMP_IS_NULL: return QStringLiteral("IS NULL");
    case CDbCondition::CMP_IS_NOT_NULL: return QStringLiteral("IS NOT NULL");
    case CDbCondition::CMP_IN: return QStringLiteral("IN");
    case CDbCondition::CMP_NOT_IN: return QStringLiteral("NOT IN");
    case CDbCondition::CMP_BETWEEN: return QStringLiteral("BETWEEN");
    // These share one operator; what sets them apart has to be in the pattern on its right.
    case CDbCondition::CMP_LIKE:
    case CDbCondition::CMP_CONTAINS:
    case CDbCondition::CMP_STARTS_WITH:
    case CDbCondition::CMP_ENDS_WITH: return QStringLiteral("LIKE");
    case CDbCondition::CMP_NOT_LIKE: return QStringLiteral("NOT LIKE");
    // A group has no operator of its own and ends in the null string below.
    case CDbCondition::CMP_GROUP: break;
    }
    return QString();
}

// The spaces are part of the text, so it can stand directly between two conditions.
QString CDbBaseApi_impl::logicTypeToString(CDbCondition::ELogicType logicType) const
{
    switch (logicType) {
    case CDbCondition::LOGIC_OR: return QStringLiteral(" OR ");
    case CDbCondition::LOGIC_AND: return QStringLiteral(" AND ");
    }
    return QString();
}

QString CDbBaseApi_impl::orderTypeToString(CDbOrder::EOrderType orderType) const
{
    // Ascending is SQL's default and needs no keyword.
    return orderType == CDbOrder::ORDER_DESC ? QStringLiteral("DESC") : QString();
}

QString CDbBaseApi_impl::conditionToString(const CDbCondition &condition,
                                           const ValueWriter &values) const
{
    QString out;
    // On a refusal, anything already appended to out is dropped with it.
    if (!appendCondition(out, condition, values))
        return QString();
    return out;
}

QString CDbBaseApi_impl::buildWhereClause(const QList<CDbCondition> &conditions,
                                          const ValueWriter &values) const
{
    if (conditions.isEmpty())
        return QString();
    QString clause;
    clause.reserve(16 + 32 * conditions.size());
    clause += QLatin1String("WHERE ");
    const int prefix = clause.size();
    appendConditionList(clause, conditions, values);
    // No condition wrote anything: a bare WHERE would be a syntax error, so the whole clause goes.
    if (clause.size() == prefix)
        return QString();
    return clause;
}

QString CDbBaseApi_impl::buildOrderByClause(const QList<CDbOrder> &orders) const
{
    QString items;
    for (const CDbOrder &order : orders) {
        // An order without a column is skipped, separator included.
        if (order.m_colName.isEmpty())
            continue;
        items += order.m_colName;
        items += QLatin1Char(' ');
        items += orderTypeToString(order.m_orderType);
        items += QLatin1Char(',');
    }
    // Does nothing on an empty string, as when every order was skipped. For a descending and b
    // ascending, "a DESC,b ," becomes "a DESC,b ".
    items.chop(1);
    if (items.isEmpty())
        return QString();
    return items.prepend(QLatin1String("ORDER BY "));
}

} // namespace vexa_dbms
