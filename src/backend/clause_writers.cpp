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
    return orderType == CDbOrder::ORDER_DESC ? QStringLiteral("DESC") : QString();
}

namespace {

// How a condition's value is written after the operator.
enum class ValueForm { Quoted, Literal };

} // namespace

QString CDbBaseApi_impl::conditionToString(const CDbCondition &condition) const
{
    // The base's own operator words: a dialect never changes them.
    const QString op = CDbBaseApi_impl::compareTypeToString(condition.m_compareType);
    if (op.isEmpty())
        return QString();

    const QVariant &value = condition.m_value;
    // Text values are escaped straight into the condition; the others are written first.
    const QString *text = nullptr;
    QString textStorage;
    QString valueText;
    ValueForm form = ValueForm::Quoted;
    switch (static_cast<int>(value.type())) {
    case QVariant::Bool:
        valueText = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case QVariant::Int:
        valueText = QString::number(value.toInt());
        break;
    case QVariant::UInt:
        valueText = QString::number(value.toUInt());
        break;
    case QVariant::LongLong:
        valueText = QString::number(value.toLongLong());
        break;
    case QVariant::ULongLong:
        valueText = QString::number(value.toULongLong());
        break;
    case QVariant::Double:
        valueText = QStringLiteral("%1").arg(value.toDouble(), 0, 'g', -1);
        break;
    case QVariant::Char:
        textStorage = QString(value.toChar());
        text = &textStorage;
        break;
    case QVariant::String:
        text = static_cast<const QString *>(value.constData());
        break;
    case QVariant::Date: {
        const QDate date = value.toDate();
        if (!date.isValid())
            return QString();
        // Midnight in UTC always exists; a local midnight can fall into a daylight-saving gap
        // and make an invalid date-time. The literal carries no zone, so the text is the same.
        valueText = convertToSqlString(QDateTime(date, QTime(0, 0), Qt::UTC));
        form = ValueForm::Literal;
        break;
    }
    case QVariant::DateTime: {
        const QDateTime dateTime = value.toDateTime();
        if (!dateTime.isValid())
            return QString();
        valueText = convertToSqlString(dateTime);
        form = ValueForm::Literal;
        break;
    }
    default:
        return QString();
    }

    const QString column = addQuoteMarks(condition.m_colName);
    QString out;
    out.reserve(column.size() + op.size() + (text ? text->size() + 8 : valueText.size()) + 2);
    out += column;
    out += op;
    if (form == ValueForm::Literal) {
        out += valueText;
        return out;
    }
    out += QLatin1Char('\'');
    if (text)
        appendEscaped(out, *text);
    else
        out += valueText;
    out += QLatin1Char('\'');
    return out;
}

QString CDbBaseApi_impl::buildWhereClause(const QList<CDbCondition> &conditions) const
{
    QString body;
    const int count = conditions.size();
    for (int i = 0; i < count; ++i) {
        body += conditionToString(conditions.at(i));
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
    items.chop(1);
    if (items.isEmpty())
        return QString();
    return items.prepend(QLatin1String("ORDER BY "));
}

bool CDbBaseApi_impl::conditionsWritable(const QList<CDbCondition> &conditions) const
{
    for (const CDbCondition &condition : conditions) {
        if (conditionToString(condition).isEmpty())
            return false;
    }
    return true;
}

} // namespace vexa_dbms
