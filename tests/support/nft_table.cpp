#include "nft_table.h"

#include <QtCore/QProcess>
#include <QtCore/QStringList>

#include <unistd.h>

namespace {

bool runNft(const QStringList &arguments, const QByteArray &input, QString *failure)
{
    QProcess nft;
    nft.start(QStringLiteral("nft"), arguments);
    if (!nft.waitForStarted(5000)) {
        *failure = QStringLiteral("nft cannot be run: ") + nft.errorString();
        return false;
    }
    nft.write(input);
    nft.closeWriteChannel();
    nft.waitForFinished(10000);
    if (nft.exitStatus() != QProcess::NormalExit || nft.exitCode() != 0) {
        *failure = QStringLiteral("nft: ") + QString::fromLocal8Bit(nft.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace

NftTable::NftTable(const QString &stem, const QString &rules)
    : m_table(QStringLiteral("dbapi_%1_%2").arg(stem).arg(getpid()))
{
    const QByteArray text = QStringLiteral("table inet %1 {\n"
                                           "  chain out {\n"
                                           "    type filter hook output priority -10; policy accept;\n"
                                           "%2\n"
                                           "  }\n"
                                           "}\n")
                                .arg(m_table, rules)
                                .toLatin1();
    m_active = runNft({QStringLiteral("-f"), QStringLiteral("-")}, text, &m_failure);
}

NftTable::~NftTable()
{
    if (m_active) {
        QString ignored;
        runNft({QStringLiteral("delete"), QStringLiteral("table"), QStringLiteral("inet"), m_table}, QByteArray(),
               &ignored);
    }
}
