#include <QApplication>

#include <gtest/gtest.h>

// Test programs with widgets run with a QApplication (offscreen in the test run).
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
