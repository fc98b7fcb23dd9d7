/*
 * Sets the defaults and the copying of the condition, order and page descriptors, and packs
 * condition groups.
 */
#include "db_base_api.h"

#include "backend/condition_group.h"

namespace vexa_dbms {

CDbCondition::CDbCondition()
    : m_colName(QLatin1String("")), m_compareType(CMP_EQUAL), m_logicType(LOGIC_AND)
{
}

CDbCondition::CDbCondition(const CDbCondition &other) = default;
CDbCondition::CDbCondition(CDbCondition &&other) noexcept = default;
CDbCondition &CDbCondition::operator=(const CDbCondition &other) = default;
CDbCondition &CDbCondition::operator=(CDbCondition &&other) noexcept = default;
CDbCondition::~CDbCondition() = default;

// Wraps the members in one condition whose value is a ConditionGroup, so a group fits wherever a
// single condition does, even inside another group. CMP_GROUP tells readers that the value holds
// members, not an operand; the column name stays empty.
CDbCondition CDbCondition::group(const QList<CDbCondition> &members, ELogicType logicType, bool negated)
{
    CDbCondition condition;
    condition.m_value = QVariant::fromValue(ConditionGroup{members, negated});
    condition.m_compareType = CMP_GROUP;
    condition.m_logicType = logicType;
    return condition;
}

// The limit starts at -1, so a default page differs from one built with a limit of 0.
CDbPage::CDbPage() : m_limit(-1), m_offset(0) {}

CDbPage::CDbPage(qint64 limit, qint64 offset) : m_limit(limit), m_offset(offset) {}

CDbOrder::CDbOrder() : m_colName(QLatin1String("")), m_orderType(ORDER_ASC) {}

CDbOrder::CDbOrder(const QString &colName, EOrderType orderType)
    : m_colName(colName), m_orderType(orderType)
{
}

CDbOrder::CDbOrder(const CDbOrder &other) = default;
CDbOrder::CDbOrder(CDbOrder &&other) noexcept = default;
CDbOrder &CDbOrder::operator=(const CDbOrder &other) = default;
CDbOrder &CDbOrder::operator=(CDbOrder &&other) noexcept = default;
CDbOrder::~CDbOrder() = default;

} // namespace vexa_dbms
