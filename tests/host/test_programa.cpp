// The host program's report names the station by the library's own rule.

#include "db/u_tavro.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSysInfo>

using tavro::test::TestDatabase;

TEST(ProgramaHost, TheReportNamesTheStationAsTheLibraryDoes)
{
    TestDatabase db;
    const struct {
        const char *clientName;
        QString station;
    } cases[] = {
        {"demo01", QStringLiteral("DEMO01")},
        // a console session names no client: the computer's name, as the library takes it
        {"Console", tavro::EscolheNomeEstacao(QStringLiteral("Console"), QSysInfo::machineHostName())},
    };
    for (const auto &c : cases) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ClientName"), QString::fromLatin1(c.clientName));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(TAVRO_ERP), {QStringLiteral("--report")});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAll());
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Parâmetros da estação %1:").arg(c.station))) << out.toStdString();
    }
}
