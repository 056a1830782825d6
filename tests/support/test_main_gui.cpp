#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Test programs with widgets run with a QApplication (offscreen in the test run).
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A station started by a test keeps its journal of codes in this program's own folder (a
    // test's TemporaryStation names one of its own): never the account's, which other test
    // programs running at the same time would share.
    QTemporaryDir diario;
    if (!qEnvironmentVariableIsSet("TAVRO_DIARIO") && diario.isValid())
        qputenv("TAVRO_DIARIO", QFile::encodeName(diario.filePath(QStringLiteral("diario"))));
    // so are the log of a station library started here and the state its screens publish
    if (!qEnvironmentVariableIsSet("TAVRO_LOG") && diario.isValid())
        qputenv("TAVRO_LOG", QFile::encodeName(diario.filePath(QStringLiteral("log"))));
    if (!qEnvironmentVariableIsSet("TAVRO_ESTADO") && diario.isValid())
        qputenv("TAVRO_ESTADO", QFile::encodeName(diario.filePath(QStringLiteral("estado"))));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
