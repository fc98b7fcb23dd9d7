// Encrypted connections on real servers: the shared servers offer TLS with a certificate of the
// CA that scripts/servers/start made (naming only localhost); this program starts a pair of its
// own without TLS. Each case asserts the outcome, the kind, needReconnect() and whether the
// session really is encrypted, as the server sees it.

#include "qt_messages.h"
#include "server_env.h"

#include <db_base_api.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>
#include <QtSql/QSqlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include <unistd.h>

using namespace vexa_dbms;

namespace {

// The pair without TLS, for the cases that need a server that offers none.
struct PlainServers {
    QString failure;
    ServerSettings mysql;
    ServerSettings pg;
    QString dir;
};

PlainServers &plainServers()
{
    static PlainServers servers;
    return servers;
}

class PlainServersEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!mysqlSettings() || !pgSettings() || qEnvironmentVariable("DBAPI_TLS") != QLatin1String("on")) {
            plainServers().failure = QStringLiteral("no servers with TLS (scripts/servers/start)");
            return;
        }
        m_folder.reset(new QTemporaryDir);
        const QString envFile = m_folder->filePath(QStringLiteral("servers.env"));
        QProcess start;
        start.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBAPI_SERVERS_TLS"), QStringLiteral("off"));
        start.setProcessEnvironment(env);
        start.start(QStringLiteral(DBAPI_SOURCE_DIR "/scripts/servers/start"), {envFile});
        if (!start.waitForFinished(120000) || start.exitCode() != 0) {
            plainServers().failure = QStringLiteral("scripts/servers/start failed: ") + QString::fromLocal8Bit(start.readAll());
            return;
        }
        const QHash<QString, QString> values = readServersEnvFile(envFile);
        PlainServers &plain = plainServers();
        plain.mysql = settingsFromEnv(values, QStringLiteral("DBAPI_MYSQL_"));
        plain.pg = settingsFromEnv(values, QStringLiteral("DBAPI_PG_"));
        plain.dir = values.value(QStringLiteral("DBAPI_SERVERS_DIR"));
        m_stop = values.value(QStringLiteral("DBAPI_SERVERS_STOP"));
    }

    void TearDown() override
    {
        if (!plainServers().dir.isEmpty())
            QProcess::execute(m_stop, {plainServers().dir});
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_stop;
};

const ::testing::Environment *const kPlainServers = ::testing::AddGlobalTestEnvironment(new PlainServersEnvironment);

enum class Db { MySql, Pg };
enum class Server { Tls, Plain };

// Files and names scripts/servers/start wrote.
QString tlsFile(const char *variable)
{
    return qEnvironmentVariable(variable);
}

// "%CA%", "%OTHER_CA%", "%CERT%", "%KEY%", "%ENCRYPTED_KEY%", "%PASSPHRASE%" in a case's options.
QString withFiles(QString options)
{
    options.replace(QStringLiteral("%OTHER_CA%"), tlsFile("DBAPI_TLS_OTHER_CA"));
    options.replace(QStringLiteral("%CA%"), tlsFile("DBAPI_TLS_CA"));
    options.replace(QStringLiteral("%CERT%"), tlsFile("DBAPI_TLS_CLIENT_CERT"));
    options.replace(QStringLiteral("%ENCRYPTED_KEY%"), tlsFile("DBAPI_TLS_CLIENT_ENCRYPTED_KEY"));
    options.replace(QStringLiteral("%KEY%"), tlsFile("DBAPI_TLS_CLIENT_KEY"));
    options.replace(QStringLiteral("%PASSPHRASE%"), tlsFile("DBAPI_TLS_KEY_PASSPHRASE"));
    return options;
}

struct TlsCase {
    const char *label;
    Db db;
    Server server;
    const char *options;
    const char *host = "127.0.0.1"; // the certificate names localhost only
    bool tlsUser = false;           // the login that takes encrypted connections only
    bool opens = false;
    EDbErrorKind kind = ERR_NONE;
    bool encrypted = false;
};

void PrintTo(const TlsCase &c, std::ostream *os)
{
    *os << c.label;
}

// What the process writes on its stderr (file descriptor 2, where the client libraries print)
// while one of these lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_file.open();
        m_saved = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    QByteArray text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

bool sessionEncrypted(CDbBaseApi &db, Db kind)
{
    QSqlQuery query;
    if (kind == Db::MySql) {
        EXPECT_TRUE(db.execute(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"), query));
        return query.next() && !query.value(1).toString().isEmpty();
    }
    EXPECT_TRUE(db.execute(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"), query));
    return query.next() && query.value(0).toBool();
}

class TlsCases : public ::testing::TestWithParam<TlsCase> {
protected:
    CDbPara paraFor(const TlsCase &c)
    {
        std::optional<ServerSettings> settings;
        if (c.server == Server::Plain)
            settings = c.db == Db::MySql ? plainServers().mysql : plainServers().pg;
        else
            settings = c.db == Db::MySql ? mysqlSettings() : pgSettings();
        CDbPara para = serverDbPara(*settings, c.db == Db::MySql ? DB_MYSQL : DB_OPENGAUSS);
        para.setHostName(QLatin1String(c.host));
        if (c.tlsUser)
            para.setUserName(qEnvironmentVariable("DBAPI_TLS_USER"));
        return para;
    }
};

TEST_P(TlsCases, OutcomeKindReconnectAndEncryption)
{
    if (!plainServers().failure.isEmpty()) {
        if (serversRequired())
            FAIL() << plainServers().failure.toStdString();
        GTEST_SKIP() << plainServers().failure.toStdString();
    }
    const TlsCase &c = GetParam();
    const QString options = withFiles(QLatin1String(c.options)) + QStringLiteral(";connect_timeout=5");
    CDbBaseApi db(paraFor(c));
    db.setConnectOptions(options);
    QtMessageCapture messages;
    StderrCapture printed;
    QElapsedTimer timer;
    timer.start();
    const bool opened = db.open();
    const qint64 waited = timer.elapsed();
    const QByteArray stderrText = printed.text();
    EXPECT_EQ(opened, c.opens) << db.getLastErrorString().toStdString();
    EXPECT_EQ(db.getLastErrorKind(), c.kind) << db.getLastErrorString().toStdString();
    EXPECT_FALSE(db.needReconnect());
    // Every refusal here is known at once; none waits for a limit.
    EXPECT_LT(waited, 5000);
    if (opened)
        EXPECT_EQ(sessionEncrypted(db, c.db), c.encrypted);
    else
        EXPECT_FALSE(db.isOpen());

    // Neither the passphrase nor a refused key's value shows anywhere.
    const QString passphrase = tlsFile("DBAPI_TLS_KEY_PASSPHRASE");
    EXPECT_FALSE(db.getLastErrorString().contains(passphrase));
    EXPECT_FALSE(db.connectOptions().contains(passphrase));
    EXPECT_FALSE(db.getLastErrorString().contains(QLatin1String("s3cret")));
    EXPECT_FALSE(stderrText.contains(passphrase.toUtf8())) << stderrText.toStdString();
    EXPECT_FALSE(stderrText.contains("s3cret")) << stderrText.toStdString();
    for (const QString &message : messages.messages()) {
        EXPECT_FALSE(message.contains(passphrase)) << message.toStdString();
        EXPECT_FALSE(message.contains(QLatin1String("s3cret"))) << message.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TlsCases,
    ::testing::Values(
        // MySQL: TLS keys given mean an encrypted session or none.
        TlsCase{"MySqlCaAgainstPlainServer", Db::MySql, Server::Plain, "SSL_CA=%CA%", "127.0.0.1", false, false,
                ERR_SECURITY},
        TlsCase{"MySqlCertAndKeyAgainstPlainServer", Db::MySql, Server::Plain, "SSL_CERT=%CERT%;SSL_KEY=%KEY%",
                "127.0.0.1", false, false, ERR_SECURITY},
        TlsCase{"MySqlRightCa", Db::MySql, Server::Tls, "ssl_ca=%CA%", "127.0.0.1", false, true, ERR_NONE, true},
        TlsCase{"MySqlWrongCa", Db::MySql, Server::Tls, "SSL_CA=%OTHER_CA%", "127.0.0.1", false, false,
                ERR_SECURITY},
        // The host is not checked and cannot be asked for: the key is refused.
        TlsCase{"MySqlHostVerificationRefused", Db::MySql, Server::Tls, "SSL_CA=%CA%;SSL_VERIFY_SERVER_CERT=1",
                "127.0.0.1", false, false, ERR_REFUSED},
        TlsCase{"MySqlNoKeysNoTls", Db::MySql, Server::Tls, "", "127.0.0.1", false, true, ERR_NONE, false},
        TlsCase{"MySqlCipherOnlyEncryptsUnverified", Db::MySql, Server::Tls, "SSL_CIPHER=ECDHE-ECDSA-AES256-GCM-SHA384",
                "127.0.0.1", false, true, ERR_NONE, true},
        // MariaDB refuses a REQUIRE SSL login without TLS as it refuses a wrong password.
        TlsCase{"MySqlTlsLoginWithoutKeys", Db::MySql, Server::Tls, "", "127.0.0.1", true, false, ERR_PERMISSION},
        TlsCase{"MySqlTlsLoginWithCa", Db::MySql, Server::Tls, "SSL_CA=%CA%", "127.0.0.1", true, true, ERR_NONE,
                true},
        TlsCase{"MySqlKeyWithoutPassphrase", Db::MySql, Server::Tls,
                "SSL_CA=%CA%;SSL_CERT=%CERT%;SSL_KEY=%ENCRYPTED_KEY%", "127.0.0.1", false, false, ERR_SECURITY},
        TlsCase{"MySqlPassphraseKeyRefused", Db::MySql, Server::Tls,
                "SSL_KEY=%ENCRYPTED_KEY%;MARIADB_OPT_TLS_PASSPHRASE=%PASSPHRASE%", "127.0.0.1", false, false,
                ERR_REFUSED},
        TlsCase{"MySqlUnknownKeyRefused", Db::MySql, Server::Tls, "SSL_CAFILE=s3cret", "127.0.0.1", false, false,
                ERR_REFUSED},
        // PostgreSQL: sslmode decides.
        TlsCase{"PgRequireAgainstPlainServer", Db::Pg, Server::Plain, "sslmode=require", "127.0.0.1", false, false,
                ERR_SECURITY},
        TlsCase{"PgPreferAgainstPlainServerIsPlaintext", Db::Pg, Server::Plain, "sslrootcert=%CA%", "127.0.0.1",
                false, true, ERR_NONE, false},
        TlsCase{"PgVerifyFullRightCaAndHost", Db::Pg, Server::Tls, "sslmode=verify-full;sslrootcert=%CA%",
                "localhost", false, true, ERR_NONE, true},
        TlsCase{"PgVerifyFullHostOutsideCertificate", Db::Pg, Server::Tls, "sslmode=verify-full;sslrootcert=%CA%",
                "127.0.0.1", false, false, ERR_SECURITY},
        TlsCase{"PgVerifyCaHostOutsideCertificate", Db::Pg, Server::Tls, "sslmode=verify-ca;sslrootcert=%CA%",
                "127.0.0.1", false, true, ERR_NONE, true},
        TlsCase{"PgVerifyFullWrongCa", Db::Pg, Server::Tls, "sslmode=verify-full;sslrootcert=%OTHER_CA%",
                "localhost", false, false, ERR_SECURITY},
        TlsCase{"PgTlsLoginWithoutKeys", Db::Pg, Server::Tls, "", "127.0.0.1", true, true, ERR_NONE, true},
        TlsCase{"PgKeyWithoutPassphrase", Db::Pg, Server::Tls,
                "sslmode=verify-full;sslrootcert=%CA%;sslcert=%CERT%;sslkey=%ENCRYPTED_KEY%", "localhost", false,
                false, ERR_SECURITY},
        TlsCase{"PgKeyWithPassphrase", Db::Pg, Server::Tls,
                "sslmode=verify-full;sslrootcert=%CA%;sslcert=%CERT%;sslkey=%ENCRYPTED_KEY%;sslpassword=%PASSPHRASE%",
                "localhost", false, true, ERR_NONE, true},
        TlsCase{"PgMistypedSslModeRefused", Db::Pg, Server::Tls, "sslmode=verify_full", "localhost", false, false,
                ERR_REFUSED},
        // libpq's own check of a value, before it connects.
        TlsCase{"PgBadTargetSessionAttrsRefused", Db::Pg, Server::Tls, "target_session_attrs=writable",
                "localhost", false, false, ERR_REFUSED},
        TlsCase{"PgUnknownKeyRefused", Db::Pg, Server::Tls, "sslrootcrt=s3cret", "localhost", false, false,
                ERR_REFUSED}),
    [](const ::testing::TestParamInfo<TlsCase> &info) { return std::string(info.param.label); });

// The passphrase given is masked wherever the options are shown, and still reaches libpq.
TEST(TlsSecrets, PassphraseMaskedInConnectOptions)
{
    CDbBaseApi db(CDbPara(DB_OPENGAUSS, QStringLiteral("127.0.0.1"), QStringLiteral("d"), QStringLiteral("u"),
                          QStringLiteral("p"), 5432));
    db.setConnectOptions(QStringLiteral("sslmode=verify-full;sslpassword=s3cret;application_name=a"));
    EXPECT_EQ(db.connectOptions(), QStringLiteral("sslmode=verify-full;sslpassword=********;application_name=a"));
    db.setConnectOptions(QStringLiteral("SSL_KEY=/k.pem; MARIADB_OPT_TLS_PASSPHRASE = s3cret"));
    EXPECT_EQ(db.connectOptions(), QStringLiteral("SSL_KEY=/k.pem; MARIADB_OPT_TLS_PASSPHRASE =********"));
    // A copy keeps the secret itself, not the mask.
    db.setConnectOptions(QStringLiteral("sslpassword=s3cret"));
    CDbBaseApi copy(db);
    EXPECT_EQ(copy.connectOptions(), QStringLiteral("sslpassword=********"));
}

// The stop of a running statement goes out on a side connection with the same login: it is
// held to the session's TLS, so a login that takes encrypted connections only can be stopped,
// and nothing of it crosses in the clear.
TEST(TlsSideConnection, StatementOfATlsOnlyLoginIsStoppedOverTls)
{
    const std::optional<ServerSettings> settings = mysqlSettings();
    if (!settings || qEnvironmentVariable("DBAPI_TLS") != QLatin1String("on")) {
        if (serversRequired())
            FAIL() << "no MariaDB server with TLS";
        GTEST_SKIP() << "no MariaDB server with TLS";
    }
    CDbPara para = serverDbPara(*settings, DB_MYSQL);
    para.setUserName(qEnvironmentVariable("DBAPI_TLS_USER"));
    CDbBaseApi db(para);
    db.setConnectOptions(withFiles(QStringLiteral("SSL_CA=%CA%")));
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    const CDbCancelToken token = db.cancelToken();
    std::atomic<bool> ended{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        while (!ended.load() && !token.cancel())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    QElapsedTimer timer;
    timer.start();
    const bool ran = db.execute(QStringLiteral("SELECT SLEEP(10)"));
    const qint64 elapsed = timer.elapsed();
    ended = true;
    canceller.join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(db.getLastErrorKind(), ERR_CANCELLED) << db.getLastErrorString().toStdString();
    EXPECT_LT(elapsed, 2500);
    EXPECT_TRUE(db.execute(QStringLiteral("SELECT 1"))) << db.getLastErrorString().toStdString();
}

// Run under a pseudo-terminal by tests/tls/under_terminal.py: OpenSSL would ask there for the
// passphrase and wait. open() must come back within its connect limit and half a second.
TEST(TlsUnderTerminal, KeyWithoutPassphraseNeverPrompts)
{
    if (!mysqlSettings() || !pgSettings())
        GTEST_SKIP() << "no servers";
    // Under the wrapper, the terminal must really be there for OpenSSL to find.
    if (qEnvironmentVariableIsSet("DBAPI_UNDER_TERMINAL")) {
        QFile terminal(QStringLiteral("/dev/tty"));
        ASSERT_TRUE(terminal.open(QIODevice::ReadWrite)) << "no controlling terminal";
    }
    for (const Db kind : {Db::MySql, Db::Pg}) {
        SCOPED_TRACE(kind == Db::MySql ? "MySQL" : "PostgreSQL");
        CDbPara para = serverDbPara(kind == Db::MySql ? *mysqlSettings() : *pgSettings(),
                                    kind == Db::MySql ? DB_MYSQL : DB_OPENGAUSS);
        CDbBaseApi db(para);
        db.setConnectOptions(withFiles(kind == Db::MySql
                                           ? QStringLiteral("connect_timeout=2;SSL_CA=%CA%;SSL_CERT=%CERT%;SSL_KEY=%ENCRYPTED_KEY%")
                                           : QStringLiteral("connect_timeout=2;sslmode=require;sslcert=%CERT%;sslkey=%ENCRYPTED_KEY%")));
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(db.open());
        EXPECT_LT(timer.elapsed(), 2500);
        EXPECT_EQ(db.getLastErrorKind(), ERR_SECURITY);
        EXPECT_FALSE(db.needReconnect());
        EXPECT_EQ(db.getLastErrorString(),
                  QStringLiteral("私钥文件需要口令，但未给出口令 [键=%1]").arg(kind == Db::MySql ? "SSL_KEY" : "sslkey"));
    }

    // A key libpq finds by itself (PGSSLKEY) is not seen beforehand: libpq is kept from
    // prompting, and fails at once.
    qputenv("PGSSLCERT", tlsFile("DBAPI_TLS_CLIENT_CERT").toLocal8Bit());
    qputenv("PGSSLKEY", tlsFile("DBAPI_TLS_CLIENT_ENCRYPTED_KEY").toLocal8Bit());
    CDbBaseApi db(serverDbPara(*pgSettings(), DB_OPENGAUSS));
    db.setConnectOptions(QStringLiteral("connect_timeout=2;sslmode=require"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(db.open());
    EXPECT_LT(timer.elapsed(), 2500);
    EXPECT_EQ(db.getLastErrorKind(), ERR_SECURITY) << db.getLastErrorString().toStdString();
    EXPECT_FALSE(db.needReconnect());
    qunsetenv("PGSSLCERT");
    qunsetenv("PGSSLKEY");
}

} // namespace
