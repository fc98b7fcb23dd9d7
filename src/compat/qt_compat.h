#pragma once

// The few calls that Qt 5 and Qt 6 spell differently, in one spelling for both builds. Type
// numbers are QMetaType::Type values (QMetaType::QString, QMetaType::Int, ...), which both
// majors share; QVariant::Type and the calls taking it are deprecated in Qt 6.

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QtGlobal>
#include <QtSql/QSqlField>

namespace vexa_dbms {
namespace qt_compat {

// The value's type number, as QVariant::type() gave it for the built-in types.
inline int typeId(const QVariant &value)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return value.typeId();
#else
    return value.userType();
#endif
}

// A null value that still has a type: a typed NULL for a bound parameter or a field.
inline QVariant nullOf(int typeId)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QVariant(QMetaType(typeId));
#else
    return QVariant(static_cast<QVariant::Type>(typeId));
#endif
}

inline bool convert(QVariant &value, int typeId)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return value.convert(QMetaType(typeId));
#else
    return value.convert(typeId);
#endif
}

inline QSqlField field(const QString &name, int typeId, const QString &table = QString())
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QSqlField(name, QMetaType(typeId), table);
#else
    return QSqlField(name, static_cast<QVariant::Type>(typeId), table);
#endif
}

} // namespace qt_compat
} // namespace vexa_dbms
