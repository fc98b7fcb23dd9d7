/*
 * Turns column names, conditions and orders into the text of SQL clauses; nothing here sends a
 * statement or writes the error state. Empty text is the sign for "nothing to write", and it
 * passes upward: an unknown operator or a refused value empties conditionToString's result, and
 * buildWhereClause and conditionsWritable both act on that. Values go through the statement's one
 * ValueWriter, which also remembers what could not be written.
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
    // Each name left a comma behind it, and the list has at least one name here, so exactly the
    // last comma goes: "a,b," becomes "a,b".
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
    }
    // Reached only by a value outside the enumeration; conditionToString takes the empty text as a
    // condition it cannot write.
    return QString();
}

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
    // Ascending is SQL's default order and needs no word.
    return orderType == CDbOrder::ORDER_DESC ? QStringLiteral("DESC") : QString();
}

QString CDbBaseApi_impl::conditionToString(const CDbCondition &condition,
                                           const ValueWriter &values) const
{
    // The base's own operator words: a dialect never changes them.
    const QString op = CDbBaseApi_impl::compareTypeToString(condition.m_compareType);
    if (op.isEmpty())
        return QString();

    const QString column = addQuoteMarks(condition.m_colName);
    const QVariant &value = condition.m_value;
    // Only a size estimate for reserve(): a string's length is read in place, without copying the
    // text out of the variant. A wrong estimate costs a reallocation, never a wrong result.
    const int textSize = value.type() == QVariant::String
                             ? static_cast<const QString *>(value.constData())->size() + 8
                             : 0;
    QString out;
    out.reserve(column.size() + op.size() + textSize + 32);
    out += column;
    out += op;
    // Drops the column and operator already in out, so no caller sees a condition without its
    // value.
    if (!values.appendConditionValue(out, value))
        return QString();
    return out;
}

QString CDbBaseApi_impl::buildWhereClause(const QList<CDbCondition> &conditions,
                                          const ValueWriter &values) const
{
    QString body;
    const int count = conditions.size();
    for (int i = 0; i < count; ++i) {
        const QString condition = conditionToString(conditions.at(i), values);
        // The returned text cannot show that a condition is missing, so the writer is told.
        if (condition.isEmpty())
            values.noteUnwritableCondition();
        body += condition;
        // A condition's logic type joins it to the one after it, and the last one's is ignored: a
        // with OR, then b with AND, gives "a OR b".
        if (i + 1 < count)
            body += logicTypeToString(conditions.at(i).m_logicType);
    }
    if (body.isEmpty())
        return QString();
    return body.prepend(QLatin1String("WHERE "));
}

QString CDbBaseApi_impl::buildOrderByClause(const QList<CDbOrder> &orders) const
{
    QString items;
    for (const CDbOrder &order : orders) {
        if (order.m_colName.isEmpty())
            continue;
        items += order.m_colName;
        items += QLatin1Char(' ');
        items += orderTypeToString(order.m_orderType);
        items += QLatin1Char(',');
    }
    // Chopping an empty string does nothing, so a list whose orders were all skipped still reaches
    // the check below.
    items.chop(1);
    if (items.isEmpty())
        return QString();
    return items.prepend(QLatin1String("ORDER BY "));
}

// Writes each condition just to see whether any text results, and discards it. An empty list
// passes, since it holds nothing unwritable.
bool CDbBaseApi_impl::conditionsWritable(const QList<CDbCondition> &conditions,
                                          const ValueWriter &values) const
{
    for (const CDbCondition &condition : conditions) {
        if (conditionToString(condition, values).isEmpty())
            return false;
    }
    return true;
}

} // namespace vexa_dbms
