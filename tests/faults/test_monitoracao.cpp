// What the plant's monitoring and a technician see of a station, through the host program run
// as at a plant (offscreen, the demo serial line, its reader and scale simulated, the suite's own
// PostgreSQL): `tavro_erp --estado` while it runs and after a box, when it hangs, after a clean
// stop and after a kill; and its log file, every line stamped, none with the password.

#include "estacao_falhas.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <csignal>

#include <sys/stat.h>

using namespace tavro::test;

namespace {

class Monitoracao : public SuiteCluster {};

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

// `--estado` until its output holds `texto` (the state is written after the screen has shown it).
bool esperaEstado(const Estacao &estacao, const QString &texto, int codigoEsperado, QString *saida)
{
    return waitUntil(
        [&] {
            int codigo = -1;
            *saida = estacao.Estado(&codigo);
            return codigo == codigoEsperado && saida->contains(texto);
        },
        15000);
}

} // namespace

TEST_F(Monitoracao, RunningHungStoppedAndKilledAsTheMonitorSeesThem)
{
    QString saida;
    {
        Estacao estacao(*cluster);
        ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();
        ASSERT_TRUE(esperaEstado(estacao, QStringLiteral("estação DEMO01: EXECUTANDO"), 0, &saida)) << saida.toStdString();
        EXPECT_TRUE(saida.contains(QStringLiteral("linha: 4 ("))) << saida.toStdString();
        EXPECT_TRUE(saida.contains(QStringLiteral("banco de dados: acessível"))) << saida.toStdString();

        // a box: an unknown pre-label, refused
        estacao.Le(codigo(950001));
        ASSERT_EQ(estacao.EsperaLinhas(1).size(), 1);
        EXPECT_TRUE(esperaEstado(estacao, QStringLiteral("RECUSADA  ERROR_0004"), 0, &saida)) << saida.toStdString();

        // the screen's thread stops answering (stopped, not killed): its state ages past the bound
        ::kill(static_cast<pid_t>(estacao.Pid()), SIGSTOP);
        QThread::msleep(3500);
        int codigoParada = -1;
        saida = estacao.Estado(&codigoParada, {QStringLiteral("--prazo"), QStringLiteral("2")});
        ::kill(static_cast<pid_t>(estacao.Pid()), SIGCONT);
        EXPECT_EQ(codigoParada, 2) << saida.toStdString();
        EXPECT_TRUE(saida.contains(QStringLiteral("SEM ESTADO RECENTE: atualizado há"))) << saida.toStdString();

        // a clean stop: the station says it is stopped, not that it vanished
        EXPECT_EQ(estacao.Termina(), 0) << estacao.Saida().toStdString();
        int codigo = -1;
        saida = estacao.Estado(&codigo);
        EXPECT_EQ(codigo, 1) << saida.toStdString();
        EXPECT_TRUE(saida.contains(QStringLiteral("PARADA: programa encerrado"))) << saida.toStdString();

        // the log: every line stamped with its time, the station, the line and its category;
        // the operator's status line among them; never the password
        const QString log = estacao.Log();
        const QStringList linhas = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GT(linhas.size(), 10) << log.toStdString();
        const QRegularExpression cabecalho(
            QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d estacao=DEMO01 linha=(-|4) [a-z.]+ (debug|info|warning|critical): )"));
        for (const QString &linha : linhas)
            EXPECT_TRUE(cabecalho.match(linha).hasMatch()) << linha.toStdString();
        for (const QString &parte : {QStringLiteral("linha=4 station.operator info: status: Lendo Peso..."),
                                     QStringLiteral("linha=4 station.erp info: Estação iniciada"),
                                     QStringLiteral("linha=4 station.operator info: status: Aguardando a pesagem...")})
            EXPECT_TRUE(log.contains(parte)) << parte.toStdString() << "\n" << log.toStdString();
        const QString senha = senhaDaEstacao(*cluster);
        ASSERT_FALSE(senha.isEmpty());
        EXPECT_FALSE(log.contains(senha));
        EXPECT_FALSE(estacao.Saida().contains(senha));
    }
    {
        // killed as by a crash: the file still says "Executando", of a process that is gone
        Estacao estacao(*cluster);
        ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();
        ASSERT_TRUE(esperaEstado(estacao, QStringLiteral("EXECUTANDO"), 0, &saida)) << saida.toStdString();
        estacao.Mata();
        int codigo = -1;
        saida = estacao.Estado(&codigo);
        EXPECT_EQ(codigo, 2) << saida.toStdString();
        EXPECT_TRUE(saida.contains(QStringLiteral("terminou sem parar o ciclo"))) << saida.toStdString();
    }
}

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
