#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

// Qt loads SQL driver plugins only once an application object exists.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dbapi_tests"));
    return RUN_ALL_TESTS();
}
