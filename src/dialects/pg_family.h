#ifndef DBAPI_PG_FAMILY_H
#define DBAPI_PG_FAMILY_H

#include "backend/connect_options.h"
#include "backend/db_base_api_impl.h"

#include <QtCore/QString>

class QSqlDatabase;
class QSqlError;

namespace vexa_dbms {
namespace dialect {

// What openGauss and Kingbase share on Qt's QPSQL driver over libpq.

// The libpq conninfo keys for the settings on top of the family's defaults (10 s to connect,
// 60 s to read, 60 s to write, TCP keepalives); sets limits to what is then in force.
QString pgDriverOptions(const ConnectSettings &settings, ConnectLimits &limits,
                        const QString &hostName);

// The connection is gone: Qt has closed it, or libpq reports it bad.
bool pgConnectionLost(const QSqlDatabase &db);

// The first key of the settings that the loaded libpq does not know, or empty text (also when
// no libpq is loaded to ask).
QString pgUnknownKey(const ConnectSettings &settings);

// Makes libpq take a private key's passphrase from sslpassword alone, never from the terminal,
// unless the program has set its own hook; for the whole process, once.
void pgNeverPromptForPassphrase();

// libpq gives no SQLSTATE for a failed connect; its own (untranslated) and OpenSSL's texts tell
// ERR_SECURITY (a certificate, a host name or a key refused, TLS wanted by one side only) and
// ERR_REFUSED (an option value libpq refused before connecting); ERR_NONE otherwise.
EDbErrorKind pgSettingsRefusal(const QSqlError &error);

} // namespace dialect

// openGauss and Kingbase through Qt's "QPSQL" driver. Their escaping follows the connection's
// standard_conforming_strings; offlineMode is what each assumes without a connection.
class CDbPgFamilyApi : public CDbBaseApi_impl
{
public:
    CDbPgFamilyApi(const CDbPara &para, StringMode offlineMode);
    ~CDbPgFamilyApi() override;
    int sessionSocket() const override;

    bool needReconnect() const override;
    QString addQuoteMarks(const QString &name) const override;
    QString convertToSqlString(const QDateTime &dateTime) const override;
    QString zonedDateTimeLiteral(const QDateTime &dateTime) const override;
    void appendBinaryLiteral(QString &out, const QByteArray &bytes) const override;
    QLatin1String nonFiniteText(double value) const override;
    bool lockTable(const QString &tableName) override;
    bool unlockTable() override;
    bool initSession() override;
    void applyConnectOptions() override;
    QString getDriverName() const override;
    EDbErrorKind errorKindOf(const QSqlError &error) const override;
    OptionSyntax optionSyntax() const override;
    bool lostConnectionBy(const QSqlError &error) const override;
    void checkConnectSettings(ConnectSettings &settings) const override;
    EDbErrorKind settingsRefusalBy(const QSqlError &error) const override;
    std::unique_ptr<WatchTarget> makeWatchTarget() const override;
    StringMode stringMode() const override;
    PlaceholderSyntax placeholderSyntax() const override;
    std::optional<bool> databaseInTransaction() const override;
    SessionCharset sessionCharset() const override;

protected:
    BulkLoad bulkLoad(const QString &tableName, const QList<QString> &colNames,
                      const QList<QList<QVariant>> &rows) override;
    RowRead readRows(const QString &sql, RowDelivery &rows, QSqlError &error) override;

private:
    const StringMode m_offlineMode;
};

} // namespace vexa_dbms

#endif // DBAPI_PG_FAMILY_H
