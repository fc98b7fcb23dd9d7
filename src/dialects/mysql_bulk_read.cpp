#include "dialects/db_mysql_api.h"

#include "qt_compat.h"
#include "dialects/native_client.h"

#include <QtCore/QDateTime>
#include <QtSql/QSqlError>

#include <vector>

// bulkSelect on MySQL: Qt's driver stores every result whole (mysql_store_result), forward-only
// or not, so the rows are read here through the driver's own connection with mysql_use_result,
// one row at a time, and made into the values Qt's driver gives for each column's type.

namespace vexa_dbms {

namespace {

// MariaDB Connector/C 3's MYSQL_FIELD. No client header is at hand, so the layout is checked
// by a probe once per process before it is trusted.
struct ClientField {
    char *name;
    char *orgName;
    char *table;
    char *orgTable;
    char *db;
    char *catalog;
    char *def;
    unsigned long length;
    unsigned long maxLength;
    unsigned int nameLength;
    unsigned int orgNameLength;
    unsigned int tableLength;
    unsigned int orgTableLength;
    unsigned int dbLength;
    unsigned int catalogLength;
    unsigned int defLength;
    unsigned int flags;
    unsigned int decimals;
    unsigned int charsetnr;
    int type;
    void *extension;
};

// enum_field_types and the field flags, fixed by the protocol.
enum FieldType {
    kDecimal = 0, kTiny = 1, kShort = 2, kLong = 3, kFloat = 4, kDouble = 5, kTimestamp = 7,
    kLongLong = 8, kInt24 = 9, kDate = 10, kTime = 11, kDateTime = 12, kYear = 13, kNewDate = 14,
    kBit = 16, kNewDecimal = 246, kEnum = 247, kSet = 248, kTinyBlob = 249, kMediumBlob = 250,
    kLongBlob = 251, kBlob = 252, kVarString = 253, kString = 254
};
const unsigned int kUnsignedFlag = 32;
const unsigned int kBinaryFlag = 128;

struct MysqlReadClient {
    using RealQuery = int (*)(void *, const char *, unsigned long);
    using UseResult = void *(*)(void *);
    using NumFields = unsigned int (*)(void *);
    using FetchFields = ClientField *(*)(void *);
    using FetchRow = char **(*)(void *);
    using FetchLengths = unsigned long *(*)(void *);
    using FreeResult = void (*)(void *);
    using Errno = unsigned int (*)(void *);
    using Error = const char *(*)(void *);

    MysqlReadClient()
    {
        void *const library = dialect::loadedMysqlClient();
        // Only MariaDB's client has this function, and only its field layout is known here.
        if (!dialect::clientSymbol(library, "mariadb_get_infov"))
            return;
        realQuery = dialect::clientFunction<RealQuery>(library, "mysql_real_query");
        useResult = dialect::clientFunction<UseResult>(library, "mysql_use_result");
        numFields = dialect::clientFunction<NumFields>(library, "mysql_num_fields");
        fetchFields = dialect::clientFunction<FetchFields>(library, "mysql_fetch_fields");
        fetchRow = dialect::clientFunction<FetchRow>(library, "mysql_fetch_row");
        fetchLengths = dialect::clientFunction<FetchLengths>(library, "mysql_fetch_lengths");
        freeResult = dialect::clientFunction<FreeResult>(library, "mysql_free_result");
        errorNumber = dialect::clientFunction<Errno>(library, "mysql_errno");
        errorText = dialect::clientFunction<Error>(library, "mysql_error");
    }

    bool complete() const
    {
        return realQuery && useResult && numFields && fetchFields && fetchRow && fetchLengths && freeResult
               && errorNumber && errorText;
    }

    QSqlError error(void *connection, const char *what) const
    {
        return QSqlError(QLatin1String(what), QString::fromUtf8(errorText(connection)), QSqlError::StatementError,
                         QString::number(errorNumber(connection)));
    }

    RealQuery realQuery = nullptr;
    UseResult useResult = nullptr;
    NumFields numFields = nullptr;
    FetchFields fetchFields = nullptr;
    FetchRow fetchRow = nullptr;
    FetchLengths fetchLengths = nullptr;
    FreeResult freeResult = nullptr;
    Errno errorNumber = nullptr;
    Error errorText = nullptr;
};

// The type Qt's driver gives a column of the field's type and flags.
int qtTypeOf(const ClientField &field)
{
    const bool isUnsigned = field.flags & kUnsignedFlag;
    switch (field.type) {
    case kTiny: return isUnsigned ? QMetaType::UChar : QMetaType::Char;
    case kShort: return isUnsigned ? QMetaType::UShort : QMetaType::Short;
    case kLong:
    case kInt24: return isUnsigned ? QMetaType::UInt : QMetaType::Int;
    case kYear: return QMetaType::Int;
    case kLongLong: return isUnsigned ? QMetaType::ULongLong : QMetaType::LongLong;
    case kFloat:
    case kDouble:
    case kDecimal:
    case kNewDecimal: return QMetaType::Double;
    case kDate:
    case kNewDate: return QMetaType::QDate;
    // Beyond a day's hours ('-838:59:59'), which QTime cannot hold: text.
    case kTime: return QMetaType::QString;
    case kTimestamp:
    case kDateTime: return QMetaType::QDateTime;
    case kString:
    case kVarString:
    case kBlob:
    case kTinyBlob:
    case kMediumBlob:
    case kLongBlob: return (field.flags & kBinaryFlag) ? QMetaType::QByteArray : QMetaType::QString;
    default: return QMetaType::QString;
    }
}

// A value as Qt's driver makes it from the text protocol's bytes.
QVariant valueOf(int type, const char *data, unsigned long length, QSql::NumericalPrecisionPolicy policy)
{
    if (!data)
        return qt_compat::nullOf(type);
    const int size = static_cast<int>(length);
    if (type == QMetaType::QByteArray)
        return QVariant(QByteArray(data, size));
    const QByteArray bytes = QByteArray::fromRawData(data, size);
    switch (type) {
    case QMetaType::LongLong: return QVariant(bytes.toLongLong());
    case QMetaType::ULongLong: return QVariant(bytes.toULongLong());
    case QMetaType::Char:
    case QMetaType::Short:
    case QMetaType::Int: return QVariant(bytes.toInt());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt: return QVariant(bytes.toUInt());
    case QMetaType::Double: {
        bool ok = false;
        const double number = bytes.toDouble(&ok);
        switch (policy) {
        case QSql::LowPrecisionInt32: return ok ? QVariant(QVariant(number).toInt()) : QVariant();
        case QSql::LowPrecisionInt64: return ok ? QVariant(QVariant(number).toLongLong()) : QVariant();
        case QSql::LowPrecisionDouble: return ok ? QVariant(number) : QVariant();
        default: return QVariant(QString::fromUtf8(data, size));
        }
    }
    case QMetaType::QDate: {
        const QString text = QString::fromUtf8(data, size);
        return QVariant(text.isEmpty() ? QDate() : QDate::fromString(text, Qt::ISODate));
    }
    case QMetaType::QDateTime: {
        QString text = QString::fromUtf8(data, size);
        if (text.isEmpty())
            return QVariant(QDateTime());
        if (text.size() == 14) {
            text.insert(4, QLatin1Char('-')).insert(7, QLatin1Char('-')).insert(10, QLatin1Char('T'));
            text.insert(13, QLatin1Char(':')).insert(16, QLatin1Char(':'));
        }
        return QVariant(QDateTime::fromString(text, Qt::ISODate));
    }
    default: return QVariant(QString::fromUtf8(data, size));
    }
}

// The layout above is the loaded client's: a result of known names and types reads back right.
bool layoutHolds(const MysqlReadClient &client, void *connection)
{
    static const char probe[] = "SELECT CAST(1 AS SIGNED) AS a, 'xy' AS bcd";
    if (client.realQuery(connection, probe, sizeof probe - 1) != 0)
        return false;
    void *const result = client.useResult(connection);
    if (!result)
        return false;
    const ClientField *const fields = client.numFields(result) == 2 ? client.fetchFields(result) : nullptr;
    const bool holds = fields && fields[0].nameLength == 1 && qstrcmp(fields[0].name, "a") == 0
                       && (fields[0].type == kLong || fields[0].type == kLongLong) && fields[1].nameLength == 3
                       && qstrcmp(fields[1].name, "bcd") == 0 && fields[1].type == kVarString;
    while (client.fetchRow(result)) {
    }
    client.freeResult(result);
    return holds;
}

} // namespace

RowRead CDbMySQLApi::readRows(const QString &sql, RowDelivery &rows, QSqlError &error)
{
    static const MysqlReadClient client;
    void *const connection = dialect::nativeHandle(*m_pDatabase, "MYSQL*");
    if (!connection || !client.complete())
        return RowRead::Unavailable;
    static const bool layoutKnown = layoutHolds(client, connection);
    if (!layoutKnown)
        return RowRead::Unavailable;

    const QByteArray text = sql.toUtf8();
    if (client.realQuery(connection, text.constData(), static_cast<unsigned long>(text.size())) != 0) {
        error = client.error(connection, "QMYSQL: Unable to execute query");
        return RowRead::Failed;
    }
    void *const result = client.useResult(connection);
    if (!result) {
        // A statement without rows, or a failure to start the result.
        if (client.errorNumber(connection) == 0)
            return RowRead::Done;
        error = client.error(connection, "QMYSQL: Unable to store result");
        return RowRead::Failed;
    }
    const int columns = static_cast<int>(client.numFields(result));
    const ClientField *const fields = client.fetchFields(result);
    std::vector<int> types(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c)
        types[static_cast<size_t>(c)] = qtTypeOf(fields[c]);
    const QSql::NumericalPrecisionPolicy policy = m_pDatabase->numericalPrecisionPolicy();

    QVariantList row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c)
        row.append(QVariant());
    RowRead read = RowRead::Done;
    for (;;) {
        char **const values = client.fetchRow(result);
        if (!values) {
            if (client.errorNumber(connection) != 0) {
                error = client.error(connection, "QMYSQL: Unable to fetch data");
                read = RowRead::Failed;
            }
            break;
        }
        const unsigned long *const lengths = client.fetchLengths(result);
        for (int c = 0; c < columns; ++c)
            row[c] = valueOf(types[static_cast<size_t>(c)], values[c], lengths[c], policy);
        if (!rows.deliver(row)) {
            stopSendingRows();
            break;
        }
    }
    // Reads what the server still sends of the result (after a stop, only what was on its way):
    // the protocol has no other way to end a result but to end the session.
    client.freeResult(result);
    return read;
}

} // namespace vexa_dbms
