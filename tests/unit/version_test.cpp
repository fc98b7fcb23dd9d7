// The version the headers announce is the project's, the one the CMake package, the pkg-config
// file and the Debian packages carry (the build passes it in as DBAPI_PROJECT_VERSION*).

#include "qstring_printer.h"

#include <db_base_api.h>

#include <gtest/gtest.h>

#include <QtCore/QString>

// Usable where Qt's own check is: in #if and in constant expressions.
#if DB_BASE_API_VERSION < DB_BASE_API_VERSION_CHECK(1, 1, 0)
#error "getLastErrorCode and the moves came with 1.1.0"
#endif
#if DB_BASE_API_VERSION < DB_BASE_API_VERSION_CHECK(1, 2, 0)
#error "bulkInsert, CDbTransaction and the error kinds came with 1.2.0"
#endif
static_assert(DB_BASE_API_VERSION_CHECK(1, 10, 0) > DB_BASE_API_VERSION_CHECK(1, 9, 255),
              "a minor number is compared as a number");

namespace {

TEST(Version, HeaderMatchesTheProject)
{
    EXPECT_EQ(DB_BASE_API_VERSION_MAJOR, DBAPI_PROJECT_VERSION_MAJOR);
    EXPECT_EQ(DB_BASE_API_VERSION_MINOR, DBAPI_PROJECT_VERSION_MINOR);
    EXPECT_EQ(DB_BASE_API_VERSION_PATCH, DBAPI_PROJECT_VERSION_PATCH);
    EXPECT_STREQ(DB_BASE_API_VERSION_STR, DBAPI_PROJECT_VERSION);
    EXPECT_EQ(QStringLiteral(DB_BASE_API_VERSION_STR),
              QStringLiteral("%1.%2.%3")
                  .arg(DB_BASE_API_VERSION_MAJOR)
                  .arg(DB_BASE_API_VERSION_MINOR)
                  .arg(DB_BASE_API_VERSION_PATCH));
    EXPECT_EQ(DB_BASE_API_VERSION,
              DB_BASE_API_VERSION_CHECK(DBAPI_PROJECT_VERSION_MAJOR, DBAPI_PROJECT_VERSION_MINOR,
                                        DBAPI_PROJECT_VERSION_PATCH));
}

} // namespace
