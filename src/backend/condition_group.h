#ifndef DBAPI_CONDITION_GROUP_H
#define DBAPI_CONDITION_GROUP_H

#include "db_base_api.h"

#include <QtCore/QList>
#include <QtCore/QMetaType>

namespace vexa_dbms {

// What CDbCondition::group() keeps in m_value: the class keeps its four fields and its size.
struct ConditionGroup {
    QList<CDbCondition> members;
    bool negated = false;
};

} // namespace vexa_dbms

Q_DECLARE_METATYPE(vexa_dbms::ConditionGroup)

namespace vexa_dbms {

// The members of a group condition, or null for any other condition.
inline const ConditionGroup *conditionGroupOf(const CDbCondition &condition)
{
    if (condition.m_compareType != CDbCondition::CMP_GROUP
        || condition.m_value.userType() != qMetaTypeId<ConditionGroup>())
        return nullptr;
    return static_cast<const ConditionGroup *>(condition.m_value.constData());
}

} // namespace vexa_dbms

#endif // DBAPI_CONDITION_GROUP_H
