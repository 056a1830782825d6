#include <QCoreApplication>

#include <gtest/gtest.h>

// Test programs run with a QCoreApplication, as the station runs inside the host's application.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
