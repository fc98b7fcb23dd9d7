#include "backend/db_base_api_impl.h"

#include "backend/condition_group.h"

namespace vexa_dbms {

namespace {

// The list of an IN or BETWEEN value, or null for a value that is no list.
const QVariantList *listOf(const QVariant &value, QVariantList &converted)
{
    if (value.userType() == QMetaType::QVariantList)
        return static_cast<const QVariantList *>(value.constData());
    if (value.userType() == QMetaType::QStringList) {
        converted = value.toList();
        return &converted;
    }
    return nullptr;
}

// The text of a pattern value, or null for a value that is no text.
bool patternTextOf(const QVariant &value, QString &text)
{
    if (value.userType() == QMetaType::QString) {
        text = *static_cast<const QString *>(value.constData());
        return true;
    }
    if (value.userType() == QMetaType::QChar) {
        text = QString(value.toChar());
        return true;
    }
    return false;
}

} // namespace

bool CDbBaseApi_impl::appendConditionList(QString &out, const QList<CDbCondition> &conditions,
                                          const ValueWriter &values) const
{
    bool written = true;
    const int count = conditions.size();
    for (int i = 0; i < count; ++i) {
        if (!appendCondition(out, conditions.at(i), values)) {
            values.noteUnwritableCondition();
            written = false;
        }
        if (i + 1 < count) {
            const QString joiner = logicTypeToString(conditions.at(i).m_logicType);
            // Outside AND and OR the two conditions' texts would touch and read as something
            // else, or nothing.
            if (joiner.isEmpty()) {
                values.noteUnwritableCondition();
                written = false;
            }
            out += joiner;
        }
    }
    return written;
}

bool CDbBaseApi_impl::appendCondition(QString &out, const CDbCondition &condition,
                                      const ValueWriter &values) const
{
    const int start = out.size();
    const CDbCondition::ECompareType type = condition.m_compareType;
    bool written = false;
    if (type == CDbCondition::CMP_GROUP) {
        written = appendGroup(out, condition, values);
    } else if (type >= CDbCondition::CMP_GREATER && type <= CDbCondition::CMP_ENDS_WITH) {
        written = appendComparison(out, addQuoteMarks(condition.m_colName), condition, values);
    }
    if (!written)
        out.truncate(start);
    return written;
}

bool CDbBaseApi_impl::appendGroup(QString &out, const CDbCondition &condition,
                                  const ValueWriter &values) const
{
    const ConditionGroup *group = conditionGroupOf(condition);
    if (!group || group->members.isEmpty())
        return false;
    out += group->negated ? QLatin1String("NOT (") : QLatin1String("(");
    if (!appendConditionList(out, group->members, values))
        return false;
    out += QLatin1Char(')');
    return true;
}

bool CDbBaseApi_impl::appendComparison(QString &out, const QString &column,
                                       const CDbCondition &condition, const ValueWriter &values) const
{
    const QVariant &value = condition.m_value;
    if (condition.m_compareType <= CDbCondition::CMP_NOT_EQUAL) {
        out += column;
        // The base's own operator words: a dialect never changes them.
        out += CDbBaseApi_impl::compareTypeToString(condition.m_compareType);
        return values.appendConditionValue(out, value);
    }
    if (condition.m_compareType != CDbCondition::CMP_IN && condition.m_compareType != CDbCondition::CMP_NOT_IN)
        out += column;
    switch (condition.m_compareType) {
    case CDbCondition::CMP_IS_NULL:
        out += QLatin1String(" IS NULL");
        return true;
    case CDbCondition::CMP_IS_NOT_NULL:
        out += QLatin1String(" IS NOT NULL");
        return true;
    case CDbCondition::CMP_IN:
    case CDbCondition::CMP_NOT_IN: {
        QVariantList converted;
        const QVariantList *items = listOf(value, converted);
        return items && appendInList(out, column, condition, *items, values);
    }
    case CDbCondition::CMP_BETWEEN: {
        QVariantList converted;
        const QVariantList *bounds = listOf(value, converted);
        if (!bounds || bounds->size() != 2)
            return false;
        out += QLatin1String(" BETWEEN ");
        if (!values.appendConditionValue(out, bounds->at(0)))
            return false;
        out += QLatin1String(" AND ");
        return values.appendConditionValue(out, bounds->at(1));
    }
    case CDbCondition::CMP_LIKE:
    case CDbCondition::CMP_NOT_LIKE:
    case CDbCondition::CMP_CONTAINS:
    case CDbCondition::CMP_STARTS_WITH:
    case CDbCondition::CMP_ENDS_WITH:
        return appendLike(out, condition, values);
    default:
        return false;
    }
}

// NULL items are the keyword; SQL's rules decide what they match.
bool CDbBaseApi_impl::appendInList(QString &out, const QString &column, const CDbCondition &condition,
                                   const QVariantList &items, const ValueWriter &values) const
{
    const bool negated = condition.m_compareType == CDbCondition::CMP_NOT_IN;
    const int count = items.size();
    if (count == 0) {
        // Never "IN ()", which no database reads: x IN of no item is false, even for NULL.
        out += negated ? QLatin1String("1=1") : QLatin1String("1=0");
        return true;
    }
    const int limit = m_forms.inListLimit > 0 ? m_forms.inListLimit : count;
    const bool split = count > limit;
    if (split)
        out += QLatin1Char('(');
    for (int begin = 0; begin < count; begin += limit) {
        if (begin > 0)
            out += negated ? QLatin1String(" AND ") : QLatin1String(" OR ");
        out += column;
        out += negated ? QLatin1String(" NOT IN (") : QLatin1String(" IN (");
        const int end = qMin(count, begin + limit);
        for (int i = begin; i < end; ++i) {
            const QVariant &item = items.at(i);
            if (!item.isValid())
                out += QLatin1String("NULL");
            else if (!values.appendConditionValue(out, item))
                return false;
            out += QLatin1Char(',');
        }
        out.chop(1);
        out += QLatin1Char(')');
    }
    if (split)
        out += QLatin1Char(')');
    return true;
}

bool CDbBaseApi_impl::appendLike(QString &out, const CDbCondition &condition,
                                 const ValueWriter &values) const
{
    QString text;
    if (!patternTextOf(condition.m_value, text))
        return false;
    const QChar escape = m_forms.likeEscape;
    const CDbCondition::ECompareType type = condition.m_compareType;
    QString pattern;
    if (type == CDbCondition::CMP_LIKE || type == CDbCondition::CMP_NOT_LIKE) {
        pattern = text;
    } else {
        pattern.reserve(text.size() + 8);
        if (type != CDbCondition::CMP_STARTS_WITH)
            pattern += QLatin1Char('%');
        for (const QChar c : text) {
            if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == escape)
                pattern += escape;
            pattern += c;
        }
        if (type != CDbCondition::CMP_ENDS_WITH)
            pattern += QLatin1Char('%');
    }
    out += type == CDbCondition::CMP_NOT_LIKE ? QLatin1String(" NOT LIKE ") : QLatin1String(" LIKE ");
    if (!values.appendConditionValue(out, QVariant(pattern)))
        return false;
    out += QLatin1String(" ESCAPE '");
    out += escape;
    out += QLatin1Char('\'');
    return true;
}

} // namespace vexa_dbms
