// A fake MySQL server on loopback that answers the LOAD DATA of bulkInsert by asking for a file
// of its own choosing (a file on disk that must never be sent): the handler serves the call's
// rows and nothing else, serves them once (a second request in the same statement gets nothing),
// and once the call has returned, the client's own handler is back for the next statement.
// Needs no real server; the protocol is the classic one (handshake v10, mysql_native_password).

#include "qstring_printer.h"

#include <db_base_api.h>

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVariant>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>

using namespace vexa_dbms;

namespace {

// What the script does when a statement arrives.
enum class Answer { Ok, AskForFile, AskForFileTwice };

class FakeServer
{
public:
    // answerFor: the answer to a statement's text.
    template <typename AnswerFor>
    FakeServer(const std::string &filePath, AnswerFor answerFor) : m_filePath(filePath)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, answerFor] { serve(answerFor); });
    }
    ~FakeServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        if (m_thread.joinable())
            m_thread.join();
    }

    int port() const { return m_port; }
    // Every file the client sent, one entry per request.
    QList<QByteArray> received()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    static bool readAll(int fd, char *buffer, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::read(fd, buffer, size);
            if (n <= 0)
                return false;
            buffer += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    static bool readPacket(int fd, QByteArray &payload, unsigned char &sequence)
    {
        unsigned char head[4];
        if (!readAll(fd, reinterpret_cast<char *>(head), 4))
            return false;
        const size_t size = head[0] | (head[1] << 8) | (head[2] << 16);
        sequence = head[3];
        payload.resize(static_cast<int>(size));
        return size == 0 || readAll(fd, payload.data(), size);
    }

    static void writePacket(int fd, const QByteArray &payload, unsigned char sequence)
    {
        QByteArray packet;
        packet += static_cast<char>(payload.size() & 0xFF);
        packet += static_cast<char>((payload.size() >> 8) & 0xFF);
        packet += static_cast<char>((payload.size() >> 16) & 0xFF);
        packet += static_cast<char>(sequence);
        packet += payload;
        const ssize_t written = ::write(fd, packet.constData(), static_cast<size_t>(packet.size()));
        (void)written;
    }

    static QByteArray okPacket(unsigned char affectedRows)
    {
        // header, affected rows, last insert id, status (autocommit), warnings
        return QByteArray("\x00", 1) + static_cast<char>(affectedRows) + QByteArray("\x00\x02\x00\x00\x00", 5);
    }

    // Reads the file the client sends for one request: packets until an empty one.
    bool readFile(int fd, unsigned char &sequence)
    {
        QByteArray file, packet;
        for (;;) {
            if (!readPacket(fd, packet, sequence))
                return false;
            if (packet.isEmpty())
                break;
            file += packet;
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_received << file;
        return true;
    }

    template <typename AnswerFor>
    void serve(AnswerFor answerFor)
    {
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            return;
        // Handshake v10: protocol 41, secure connection, plugin auth, local files.
        const unsigned int capabilities = 0x1 | 0x4 | 0x8 | 0x80 | 0x200 | 0x2000 | 0x8000 | 0x80000;
        QByteArray hello;
        hello += '\x0A';
        hello += QByteArray("5.7.99-fake", 12); // with its NUL
        hello += QByteArray("\x01\x00\x00\x00", 4);
        hello += QByteArray("abcdefgh\x00", 9);
        hello += static_cast<char>(capabilities & 0xFF);
        hello += static_cast<char>((capabilities >> 8) & 0xFF);
        hello += '\x2D'; // utf8mb4_general_ci
        hello += QByteArray("\x02\x00", 2);
        hello += static_cast<char>((capabilities >> 16) & 0xFF);
        hello += static_cast<char>((capabilities >> 24) & 0xFF);
        hello += '\x15';
        hello += QByteArray(10, '\0');
        hello += QByteArray("ijklmnopqrst\x00", 13);
        hello += QByteArray("mysql_native_password", 22);
        writePacket(fd, hello, 0);

        QByteArray packet;
        unsigned char sequence = 0;
        if (!readPacket(fd, packet, sequence))
            return closeConnection(fd);
        writePacket(fd, okPacket(0), static_cast<unsigned char>(sequence + 1));

        while (readPacket(fd, packet, sequence)) {
            if (packet.isEmpty() || packet.at(0) == '\x01') // COM_QUIT
                break;
            if (packet.at(0) == '\x19') // COM_STMT_CLOSE has no answer
                continue;
            if (packet.at(0) == '\x16') { // COM_STMT_PREPARE: none here, Qt then sends text
                writePacket(fd, QByteArray("\xFF\x28\x04", 3) + "#42000no prepared statements",
                            static_cast<unsigned char>(sequence + 1));
                continue;
            }
            const Answer answer = packet.at(0) == '\x03' ? answerFor(packet.mid(1).toStdString()) : Answer::Ok;
            if (answer == Answer::Ok) {
                writePacket(fd, okPacket(0), static_cast<unsigned char>(sequence + 1));
                continue;
            }
            int rows = 0;
            const int requests = answer == Answer::AskForFileTwice ? 2 : 1;
            bool ok = true;
            for (int r = 0; r < requests && ok; ++r) {
                writePacket(fd, QByteArray("\xFB", 1) + QByteArray::fromStdString(m_filePath),
                            static_cast<unsigned char>(sequence + 1));
                ok = readFile(fd, sequence);
                if (ok)
                    rows += received().constLast().count('\n');
            }
            if (ok)
                writePacket(fd, okPacket(static_cast<unsigned char>(rows)), static_cast<unsigned char>(sequence + 1));
        }
        closeConnection(fd);
    }

    static void closeConnection(int fd) { ::close(fd); }

    std::string m_filePath;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    QList<QByteArray> m_received;
};

class FakeInfileServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_secret = m_dir.filePath(QStringLiteral("secret.txt"));
        QFile file(m_secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("secret contents of a file the server must never get\n");
    }

    CDbPara para(int port) const
    {
        return CDbPara(DB_MYSQL, QStringLiteral("127.0.0.1"), QStringLiteral("fake"), QStringLiteral("user"),
                       QStringLiteral("password"), port);
    }

    QTemporaryDir m_dir;
    QString m_secret;
};

const QList<QString> kColumns{QStringLiteral("id"), QStringLiteral("v")};
const QList<QVariantList> kRows{{1, QStringLiteral("a\tb")}, {2, QVariant()}};
const QByteArray kLines("1\ta\\tb\n2\t\\N\n");

bool isLoadData(const std::string &sql)
{
    return sql.rfind("LOAD DATA LOCAL INFILE", 0) == 0;
}

TEST_F(FakeInfileServer, ServesOnlyTheCallsRowsWhateverFileIsAskedFor)
{
    FakeServer server(m_secret.toStdString(), [](const std::string &sql) {
        if (isLoadData(sql))
            return Answer::AskForFile;
        // Any other statement that looks like a query of the caller's is answered with a
        // request for the same file: after bulkInsert the client's own handler is back.
        return sql == "SELECT 'after'" ? Answer::AskForFile : Answer::Ok;
    });
    ASSERT_GT(server.port(), 0);
    CDbBaseApi db(para(server.port()));
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();

    EXPECT_TRUE(db.bulkInsert(QStringLiteral("t"), kColumns, kRows)) << db.getLastErrorString().toStdString();
    ASSERT_EQ(server.received().size(), 1);
    EXPECT_EQ(server.received().at(0), kLines);

    // The client's default handler answers this one, not the finished call's: whatever it
    // sends, it is not the rows again (a handler left behind would read freed memory).
    db.execute(QStringLiteral("SELECT 'after'"));
    db.close();
    const QList<QByteArray> received = server.received();
    ASSERT_EQ(received.size(), 2);
    EXPECT_NE(received.at(1), kLines);
}

TEST_F(FakeInfileServer, SecondRequestInTheSameStatementGetsNothing)
{
    FakeServer server(m_secret.toStdString(),
                      [](const std::string &sql) { return isLoadData(sql) ? Answer::AskForFileTwice : Answer::Ok; });
    ASSERT_GT(server.port(), 0);
    CDbBaseApi db(para(server.port()));
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();

    EXPECT_FALSE(db.bulkInsert(QStringLiteral("t"), kColumns, kRows));
    db.close();
    const QList<QByteArray> received = server.received();
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received.at(0), kLines);
    EXPECT_TRUE(received.at(1).isEmpty()) << received.at(1).toStdString();
    EXPECT_TRUE(db.getLastErrorString().contains(QStringLiteral("bulkInsert serves its rows once")))
        << db.getLastErrorString().toStdString();
}

} // namespace
