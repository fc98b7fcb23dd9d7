#include "scripted_driver.h"

#include <gtest/gtest.h>

namespace {

// Registered once the application object exists (test_main makes it before RUN_ALL_TESTS), so
// the real QSQLITE plugin, QMYSQL and QPSQL never load in this program.
class StandInRegistration : public ::testing::Environment {
public:
    void SetUp() override
    {
        for (const char *name : {"QOCI", "QMYSQL", "QPSQL", "QSQLITE"})
            scripted::registerAs(QString::fromLatin1(name));
    }
};

::testing::Environment *const registration =
    ::testing::AddGlobalTestEnvironment(new StandInRegistration);

} // namespace
