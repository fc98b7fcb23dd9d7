// The keys a driver says it dropped, read from its own warnings: the key only, never the value,
// and only what Qt prints while the doctor listens.

#include "driver_messages.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

using vexa_dbms::doctor::DriverMessages;
using vexa_dbms::doctor::droppedOptionKeys;

namespace {

// Checks how option keys are taken out of Qt's connect-option warnings, first from a fixed list of
// messages and then from a warning really printed while a DriverMessages object is alive. The
// fixed list covers a repeated key, spaces around the equals sign, an unrelated message and an
// empty key.
TEST(DroppedOptions, KeysWithoutValues)
{
    const QStringList messages{
        QStringLiteral("QMYSQLDriver::open: Illegal connect option value 'conect_timeout=secret'"),
        QStringLiteral("QMYSQLDriver::open: Unknown connect option 'READ_TIMEOUT'"),
        QStringLiteral("QMYSQLDriver::open: Illegal connect option value 'SSL_CAA = /etc/ca.pem'"),
        QStringLiteral("QMYSQLDriver::open: Unknown connect option 'READ_TIMEOUT'"),
        QStringLiteral("QSqlDatabase: an instance of QCoreApplication is required for loading driver plugins"),
        QStringLiteral("QMYSQLDriver::open: Illegal connect option value '=value only'"),
    };
    EXPECT_EQ(droppedOptionKeys(messages),
              (QStringList{QStringLiteral("conect_timeout"), QStringLiteral("READ_TIMEOUT"), QStringLiteral("SSL_CAA")}));
    // Both markers come from the values above: the word secret, and the slash of /etc/ca.pem.
    for (const QString &key : droppedOptionKeys(messages))
        EXPECT_FALSE(key.contains(QLatin1String("secret")) || key.contains(QLatin1Char('/')));
}

TEST(DroppedOptions, HeldBackWhileListeningOnly)
{
    QStringList seen;
    {
        // The inner block ends this listener before the next one is made; seen keeps the texts
        // beyond it.
        const DriverMessages messages;
        qWarning("QMYSQLDriver::open: Illegal connect option value 'conect_timeout=2'");
        seen = messages.messages();
    }
    EXPECT_EQ(droppedOptionKeys(seen), QStringList{QStringLiteral("conect_timeout")});
    // A new listener starts empty and does not take over the warning caught by the first.
    const DriverMessages later;
    EXPECT_TRUE(later.messages().isEmpty());
}

} // namespace
