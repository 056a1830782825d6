// What a technician sees of a station, through the host program run as at a plant (offscreen,
// the suite's own PostgreSQL): its log, none of whose lines holds a password, and a log folder
// refused.

#include "estacao_falhas.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <sys/stat.h>

using namespace tavro::test;

namespace {

class Monitoracao : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (LigacaoRede::RedePropria())
            LigacaoRede::Loopback(true);
        cluster = new Cluster();
    }
    static void TearDownTestSuite()
    {
        delete cluster;
        cluster = nullptr;
    }
    static Cluster *cluster;
};

Cluster *Monitoracao::cluster = nullptr;

// The station's login password, as its settings file holds it.
QString senhaDaEstacao(const Cluster &c)
{
    QFile configuracao(c.Variavel(QStringLiteral("TAVRO_SETTINGS")));
    if (!configuracao.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &linha : configuracao.readAll().split('\n'))
        if (linha.startsWith("password="))
            return QString::fromUtf8(linha.mid(9)).trimmed();
    return QString();
}

} // namespace

// A wrong password: the login is refused with libpq's reason, and neither the password given nor
// the right one reaches the log or the program's output; as a service (standard error the
// journal) the lines carry their priority and no file is written.
TEST_F(Monitoracao, AWrongPasswordReachesNoLogLine)
{
    QTemporaryDir pasta;
    const QString errada = QStringLiteral("Errada-%1-x").arg(QDateTime::currentMSecsSinceEpoch());
    const QString configuracao = pasta.filePath(QStringLiteral("producao.conf"));
    {
        QFile f(configuracao);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(QStringLiteral("[database]\nuser_name=tavro_demo\npassword=%1\n").arg(errada).toUtf8());
    }
    const QString certa = senhaDaEstacao(*cluster);
    ASSERT_FALSE(certa.isEmpty());
    for (const bool journal : {false, true}) {
        const QString log = pasta.filePath(journal ? QStringLiteral("log_journal") : QStringLiteral("log"));
        const QString erros = pasta.filePath(journal ? QStringLiteral("stderr_journal") : QStringLiteral("stderr"));
        QProcess p;
        QProcessEnvironment e = cluster->Ambiente(true, {{QStringLiteral("TAVRO_SETTINGS"), configuracao},
                                                        {QStringLiteral("TAVRO_LOG"), log},
                                                        {QStringLiteral("ClientName"), QStringLiteral("DEMO01")},
                                                        {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}});
        QFile(erros).open(QIODevice::WriteOnly);
        if (journal) {
            // what systemd sets for a service whose standard error is the journal
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(erros).constData(), &st), 0);
            e.insert(QStringLiteral("JOURNAL_STREAM"), QStringLiteral("%1:%2").arg(st.st_dev).arg(st.st_ino));
        }
        p.setProcessEnvironment(e);
        p.setStandardErrorFile(erros);
        p.start(QStringLiteral(TAVRO_ERP), {QStringLiteral("--report")});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1);
        QFile arquivoErros(erros);
        arquivoErros.open(QIODevice::ReadOnly);
        const QString textoErros = QString::fromUtf8(arquivoErros.readAll()) + QString::fromUtf8(p.readAllStandardOutput());
        QFile arquivoLog(log + QStringLiteral("/DEMO01.log"));
        const QString textoLog = arquivoLog.open(QIODevice::ReadOnly) ? QString::fromUtf8(arquivoLog.readAll()) : QString();
        EXPECT_TRUE((textoErros + textoLog).contains(QStringLiteral("password authentication failed")))
            << textoErros.toStdString() << textoLog.toStdString();
        for (const QString &senha : {errada, certa}) {
            EXPECT_FALSE(textoErros.contains(senha)) << journal;
            EXPECT_FALSE(textoLog.contains(senha)) << journal;
        }
        if (journal) {
            EXPECT_FALSE(QFile::exists(log)) << "no file under the journal";
            for (const QString &linha : textoErros.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^<[2-7]>estacao=DEMO01 linha=- [a-z.]+ [a-z]+: )"))
                                .match(linha)
                                .hasMatch())
                    << linha.toStdString();
        } else {
            EXPECT_TRUE(textoLog.contains(QStringLiteral("estacao=DEMO01 linha=- station.erp warning: "))) << textoLog.toStdString();
        }
    }
}

// The log's folder is a link: refused with its reason, and the station runs on, its lines on
// standard error.
TEST_F(Monitoracao, ALogFolderThatIsALinkIsRefusedAndTheStationRunsOn)
{
    QTemporaryDir pasta;
    const QString link = pasta.filePath(QStringLiteral("log"));
    ASSERT_TRUE(QFile::link(pasta.path(), link));
    int codigo = -1;
    const QString saida = executa(QStringLiteral(TAVRO_ERP), {QStringLiteral("--report")},
                                  cluster->Ambiente(true, {{QStringLiteral("TAVRO_LOG"), link},
                                                           {QStringLiteral("ClientName"), QStringLiteral("DEMO01")},
                                                           {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}}),
                                  &codigo);
    EXPECT_EQ(codigo, 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("O registro da estação vai só para a saída de erro: A pasta %1 não é segura "
                                              "para a estação: é um atalho (link)")
                                   .arg(link)))
        << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("Parâmetros da estação DEMO01:"))) << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("estacao=DEMO01 linha=- station.host info: production library started")))
        << saida.toStdString();
    EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files).size(), 0) << "nothing written through the link";
}
