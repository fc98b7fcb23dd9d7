#pragma once

// The few calls that Qt 5 and Qt 6 spell differently, in one spelling for both builds. Type
// numbers are QMetaType::Type values (QMetaType::QString, QMetaType::Int, ...), which both
// majors share; QVariant::Type and the calls taking it are deprecated in Qt 6.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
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

// Qt 5's QVariant::isNull(): also a null QString, QByteArray, QChar, QDate, QTime or QDateTime
// inside. Qt 6's asks only whether the variant holds no value at all.
inline bool isNull(const QVariant &value)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    if (value.isNull())
        return true;
    const void *const data = value.constData();
    switch (value.typeId()) {
    case QMetaType::QString: return static_cast<const QString *>(data)->isNull();
    case QMetaType::QByteArray: return static_cast<const QByteArray *>(data)->isNull();
    case QMetaType::QChar: return static_cast<const QChar *>(data)->isNull();
    case QMetaType::QDate: return static_cast<const QDate *>(data)->isNull();
    case QMetaType::QTime: return static_cast<const QTime *>(data)->isNull();
    case QMetaType::QDateTime: return static_cast<const QDateTime *>(data)->isNull();
    default: return false;
    }
#else
    return value.isNull();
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

// The type name of QSqlDriver::handle() for a C library's handle type as its header spells it
// ("MYSQL*", "PGconn*", "sqlite3*"): Qt 6 names the struct behind the typedef instead.
inline const char *handleTypeName(const char *typeName)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    if (qstrcmp(typeName, "MYSQL*") == 0)
        return "st_mysql*";
    if (qstrcmp(typeName, "PGconn*") == 0)
        return "pg_conn*";
#endif
    return typeName;
}

} // namespace qt_compat
} // namespace vexa_dbms
