/*
 * Compares the encryption of the live session with what the connect options asked for, and turns
 * connection errors into advice. Small helpers first work out the TLS settings in force, so that
 * tlsSession can tell a plaintext session nobody objected to from one that should have been
 * encrypted. The two hint methods start from the last error held by m_db and return empty text
 * when it does not fit their cases. tlsHint works from that error alone, while
 * encryptedOnlyLoginHint opens a second connection to find the cause.
 */
#include "checks_impl.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtSql/QSqlQuery>

namespace vexa_dbms {
namespace doctor {

namespace {

// The value of the last --option with this key (MySQL's keys in any case), or empty text.
QString optionValue(const Options &options, const char *key)
{
    // With MySQL an entry ssl_ca answers a lookup of SSL_CA; with the other types SSLMODE does not
    // answer one of sslmode.
    const Qt::CaseSensitivity keyCase = options.type == DB_MYSQL ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString value;
    for (const QString &entry : options.connectOptions) {
        const int equals = entry.indexOf(QLatin1Char('='));
        // An entry without '=' gives -1 and one with an empty key gives 0, so both are skipped.
        // "ssl_ca = /etc/ca.pem" gives 7: the key trims to ssl_ca and the value to /etc/ca.pem.
        // Further '=' signs stay in the value.
        if (equals > 0 && entry.left(equals).trimmed().compare(QLatin1String(key), keyCase) == 0)
            value = entry.mid(equals + 1).trimmed();
    }
    // A later entry replaces an earlier one even when its own value is empty.
    return value;
}

// tlsSession uses this to judge a plaintext session, and encryptedOnlyLoginHint to skip a retry
// when the first attempt already asked for TLS.
bool mysqlTlsAsked(const Options &options)
{
    for (const char *key : {"SSL_CA", "SSL_CAPATH", "SSL_CERT", "SSL_KEY", "SSL_CIPHER"}) {
        if (!optionValue(options, key).isEmpty())
            return true;
    }
    // CLIENT_SSL is a bare flag without '=', which optionValue passes over, so whole entries are
    // compared here.
    for (const QString &entry : options.connectOptions) {
        if (entry.trimmed().compare(QLatin1String("CLIENT_SSL"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// libpq's sslmode in force: the option, else PGSSLMODE, else its default.
QString pgSslMode(const Options &options)
{
    // An empty sslmode or PGSSLMODE counts as not given, so the result is never empty.
    QString mode = optionValue(options, "sslmode");
    if (mode.isEmpty())
        mode = qEnvironmentVariable("PGSSLMODE");
    return mode.isEmpty() ? QStringLiteral("prefer") : mode;
}

// With a root certificate in reach, libpq's "require" checks the chain as "verify-ca" does.
bool pgRootCertificateInReach(const Options &options)
{
    // The option and the variable count without a look at the file they name; the default place
    // under the home directory counts if the file exists.
    if (!optionValue(options, "sslrootcert").isEmpty() || qEnvironmentVariableIsSet("PGSSLROOTCERT"))
        return true;
    return QFile::exists(QDir::homePath() + QStringLiteral("/.postgresql/root.crt"));
}

} // namespace

// Protocol and cipher come from the server's own account of this session, not from the options.
// Both branches leave the cipher empty for a plaintext session, and the verdict below rests on
// that.
Outcome Checks::tlsSession()
{
    QString protocol;
    QString cipher;
    QVariantList row;
    QString error;
    if (m_options.type == DB_MYSQL) {
        // The answer is a name and a value, so the value is in column 1. A missing column reads as
        // empty text, because QList::value() returns a default there.
        if (!fetch(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_version'"), row, error))
            return failed(error, openHint());
        protocol = row.value(1).toString();
        // The second query starts with an empty row, so the protocol cannot be taken for the
        // cipher.
        row.clear();
        if (!fetch(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"), row, error))
            return failed(error, openHint());
        cipher = row.value(1).toString();
    } else {
        // The view holds a row for each backend, hence the filter on this session's own pid.
        if (!fetch(QStringLiteral("SELECT ssl, version, cipher FROM pg_stat_ssl WHERE pid = pg_backend_pid()"), row,
                   error))
            return failed(error, openHint());
        if (row.value(0).toBool()) {
            protocol = row.value(1).toString();
            cipher = row.value(2).toString();
        }
    }

    QString verified;
    bool asked;
    if (m_options.type == DB_MYSQL) {
        asked = mysqlTlsAsked(m_options);
        const bool withCa = !optionValue(m_options, "SSL_CA").isEmpty() || !optionValue(m_options, "SSL_CAPATH").isEmpty();
        verified = withCa ? QStringLiteral("the chain (SSL_CA); not the host name, which QMYSQL cannot check")
                          : QStringLiteral("nothing: without SSL_CA any certificate passes");
    } else {
        const QString mode = pgSslMode(m_options);
        // That leaves require and the verify modes as asking for TLS, since the three named here
        // accept plaintext. A root or client certificate among the options also counts as asking,
        // even under prefer.
        asked = mode != QLatin1String("prefer") && mode != QLatin1String("allow") && mode != QLatin1String("disable");
        asked = asked || !optionValue(m_options, "sslrootcert").isEmpty() || !optionValue(m_options, "sslcert").isEmpty();
        // The mode decides what was checked. For example, require with a root.crt in the home
        // directory reports the chain, and require without a root certificate reports "nothing
        // (sslmode=require)".
        if (mode == QLatin1String("verify-full"))
            verified = QStringLiteral("the chain and the host name (sslmode=verify-full)");
        else if (mode == QLatin1String("verify-ca") || (mode == QLatin1String("require") && pgRootCertificateInReach(m_options)))
            verified = QStringLiteral("the chain (sslmode=%1); not the host name").arg(mode);
        else
            verified = QStringLiteral("nothing (sslmode=%1)").arg(mode);
    }

    // Plaintext fails the check only if TLS was asked for. With no TLS options it passes, and the
    // message names the option that would turn TLS on.
    if (cipher.isEmpty()) {
        if (asked)
            return failed(QStringLiteral("the session is plaintext, though the options ask for TLS"),
                          m_options.type == DB_MYSQL
                              ? QStringLiteral("the server offered no TLS: give it its certificate (ssl_cert, ssl_key "
                                               "in its options), or find what answered in its place")
                              : QStringLiteral("the server offered no TLS and sslmode=%1 accepts that: give "
                                               "--option sslmode=verify-full to refuse a plaintext session, and the "
                                               "server its certificate (ssl = on)")
                                    .arg(pgSslMode(m_options)));
        return passed(QStringLiteral("plaintext: no TLS was asked for (%1)")
                          .arg(m_options.type == DB_MYSQL ? QStringLiteral("--option SSL_CA=<the CA's file>")
                                                          : QStringLiteral("--option sslmode=verify-full")));
    }
    return passed(QStringLiteral("%1, cipher %2; verified: %3").arg(protocol, cipher, verified));
}

// Matches fragments of the error text, ignoring case, and the first match wins, so narrower
// phrases must stand before wider ones. The Chinese fragments are UTF-8 in the source, hence
// fromUtf8.
QString Checks::tlsHint() const
{
    const QString text = m_db.getLastErrorString();
    const auto says = [&text](const char *words) {
        return text.contains(QString::fromUtf8(words), Qt::CaseInsensitive);
    };
    const bool mysql = m_options.type == DB_MYSQL;
    if (says("私钥文件需要口令") || says("bad decrypt"))
        return mysql ? QStringLiteral("the key needs its passphrase, which Qt's MySQL driver cannot take: give a key "
                                      "without one (openssl pkey -in KEY -out plain.key), readable by the service's "
                                      "user only")
                     : QStringLiteral("the key needs its passphrase: export DBAPI_SSLPASSWORD='...' (the doctor "
                                      "gives it as sslpassword; never on the command line)");
    if (says("已指定TLS选项，但连接未加密"))
        return QStringLiteral("the server offered no TLS though --option SSL_... asked for it: give the server its "
                              "certificate (ssl_cert, ssl_key in its options), or find what answered in its place");
    if (says("QMYSQL驱动无法校验服务器证书中的主机名"))
        return QStringLiteral("Qt's MySQL driver cannot have the host name checked: remove the key, and give MySQL "
                              "a CA of its own that signs the database servers' certificates and nothing else");
    // Error 2026 is MySQL's general TLS connection error, so the word "certificate" must appear as
    // well before the CA is blamed.
    if (says("certificate verify failed") || (mysql && m_db.getLastErrorNumber() == 2026 && says("certificate")))
        return QStringLiteral("the CA (%1) does not sign the server's certificate: give the CA that signed it")
            .arg(mysql ? QStringLiteral("--option SSL_CA") : QStringLiteral("--option sslrootcert"));
    if (says("does not match host name"))
        return QStringLiteral("the server's certificate does not name %1: connect with a name that the certificate "
                              "holds (--host), or give the server a certificate for %1")
            .arg(m_options.host);
    if (says("server does not support SSL") || says("SSL was required"))
        return QStringLiteral("the server offers no TLS, but sslmode asks for it: give the server its certificate "
                              "(ssl = on, ssl_cert_file, ssl_key_file)");
    // Both fragments are needed: pg_hba.conf alone also appears when a login is refused for
    // reasons other than encryption.
    if (!mysql && says("no encryption") && says("pg_hba.conf"))
        return QStringLiteral("the server takes %1 only over TLS: give --option sslmode=verify-full and --option "
                              "sslrootcert=<the CA's file>")
            .arg(m_options.user);
    // Must come before the next test, whose "certificate file" is contained in this phrase and
    // would give advice about the client's key.
    if (says("root certificate file"))
        return QStringLiteral("libpq finds no CA to check the server with: give --option sslrootcert=<the CA's file>");
    if (says("private key file") || says("certificate file"))
        return QStringLiteral("libpq cannot use the client key or certificate: check sslcert and sslkey (the key "
                              "readable by you only)");
    return QString();
}

// MariaDB refuses a login that requires TLS, and every plain login under
// require_secure_transport, with 1045 as it refuses a wrong password: the same login over TLS
// tells them apart.
QString Checks::encryptedOnlyLoginHint() const
{
    // A retry makes sense only for a MySQL login refused with 1045 on a connection that had not
    // asked for TLS.
    if (m_options.type != DB_MYSQL || m_db.getLastErrorNumber() != 1045 || mysqlTlsAsked(m_options))
        return QString();
    // A separate connection object with the same parameters, so that TLS is the intended
    // difference between the two attempts.
    CDbBaseApi overTls(m_db.getDbPara());
    QStringList options = libraryOptions();
    // A TLS key without a CA: encrypted, the certificate unchecked, which is all this asks.
    options << QStringLiteral("SSL_CIPHER=TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
                              "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256");
    // The options must be set before open() to take effect. Qt splits them at ';', so the ':'
    // between the ciphers does no harm.
    overTls.setConnectOptions(options.join(QLatin1Char(';')));
    // If this attempt fails too, nothing shows that the password is right, so no hint is given.
    if (!overTls.open())
        return QString();
    QSqlQuery query;
    // The login worked over TLS, which leaves the question of who demands it: 1 means the whole
    // server, and 0 or a failed query is put down to the login itself.
    const bool serverWide = overTls.execute(QStringLiteral("SELECT @@global.require_secure_transport"), query)
                            && query.next() && query.value(0).toInt() == 1;
    overTls.close();
    return serverWide
        ? QStringLiteral("the server takes encrypted connections only (require_secure_transport=ON), and the "
                         "login is right: give --option SSL_CA=<the CA's file> to connect over TLS")
        : QStringLiteral("the login %1 accepts only encrypted connections (REQUIRE SSL), and the password is right: "
                         "give --option SSL_CA=<the CA's file> to connect over TLS")
              .arg(m_options.user);
}

} // namespace doctor
} // namespace vexa_dbms
