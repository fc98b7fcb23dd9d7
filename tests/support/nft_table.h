#ifndef DBAPI_TESTS_NFT_TABLE_H
#define DBAPI_TESTS_NFT_TABLE_H

// Faults on the loopback network: an nftables table of this process's own (named
// dbapi_<stem>_<pid>), made from a chain body of rules and deleted on destruction, so that no
// rule outlives the test that set it.

#include <QtCore/QString>

class NftTable
{
public:
    // rules: the lines of one output-hook filter chain, e.g. "ip daddr 127.0.0.1 tcp dport 5432 drop".
    NftTable(const QString &stem, const QString &rules);
    ~NftTable();
    // False where nft cannot be run (not root, no nftables); failure() says why.
    bool active() const { return m_active; }
    QString failure() const { return m_failure; }
    NftTable(const NftTable &) = delete;
    NftTable &operator=(const NftTable &) = delete;

private:
    QString m_table;
    bool m_active = false;
    QString m_failure;
};

#endif // DBAPI_TESTS_NFT_TABLE_H
