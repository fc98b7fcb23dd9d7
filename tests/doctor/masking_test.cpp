// The doctor's password masking: whole values of the connection text only, never parts of words.

#include "masking.h"

#include <gtest/gtest.h>

#include <QtCore/QString>

using vexa_dbms::doctor::maskPassword;

namespace {

struct MaskCase
{
    const char *password;
    const char *text;
    const char *masked;
};

class MaskingTest : public ::testing::TestWithParam<MaskCase>
{
};

TEST_P(MaskingTest, MasksWholeValuesOnly)
{
    const MaskCase &c = GetParam();
    EXPECT_EQ(maskPassword(QString::fromUtf8(c.text), QString::fromUtf8(c.password)).toStdString(),
              std::string(c.masked));
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, MaskingTest,
    ::testing::Values(
        // One letter: words that hold it stay whole, the value goes.
        MaskCase{"p", "could not connect to server: port 5432 password=p", "could not connect to server: port 5432 password=********"},
        MaskCase{"p", "Access denied for user 'dbapi'@'localhost' (using password: YES)",
                 "Access denied for user 'dbapi'@'localhost' (using password: YES)"},
        MaskCase{"p", "missing \"=\" after \"p\" in connection info string",
                 "missing \"=\" after \"********\" in connection info string"},
        // Common words: the message's own words stay.
        MaskCase{"user", "FATAL: password authentication failed for user \"dbapi\"",
                 "FATAL: password authentication failed for user \"dbapi\""},
        MaskCase{"password", "password authentication failed; password=password",
                 "password authentication failed; password=********"},
        MaskCase{"YES", "Access denied for user 'app'@'10.0.0.1' (using password: YES)",
                 "Access denied for user 'app'@'10.0.0.1' (using password: YES)"},
        MaskCase{"connect", "could not connect to server; dbname='x' password='connect'",
                 "could not connect to server; dbname='x' password='********'"},
        // Every whole occurrence, at the end and beside separators.
        MaskCase{"s3cr3t!", "password=s3cr3t! x='s3cr3t!', (\"s3cr3t!\") password=s3cr3t!",
                 "password=******** x='********', (\"********\") password=********"},
        // Longer values that only begin or end with the password are other values.
        MaskCase{"abc", "password=abcd password='xabc'", "password=abcd password='xabc'"},
        MaskCase{"", "password= empty", "password= empty"}));

} // namespace
