// The state a station publishes for the plant's monitoring, without a station: the file's text,
// how a monitor judges it, and the writer that keeps it.

#include "production/estado_estacao.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavro;

namespace {

// Checks a station's published state in three ways: as text that is written and parsed back, as
// the verdict and exit code a monitor derives from it, and as a file kept up to date by a writer
// object. The tests start from one stamped sample state and change single fields after the stamp,
// so a sample left alone describes this live test process. Tests that touch files first create the
// folder guard, because it points TAVRO_ESTADO at a temporary directory that the state paths are
// resolved from.
TEstadoEstacao exemplo()
{
    TEstadoEstacao e;
    e.estacao = QStringLiteral("DEMO01");
    e.ciclo = QStringLiteral("Executando");
    e.linha = 4;
    e.descricaoLinha = QStringLiteral("LINHA 4 - SERIAL");
    e.bancoAcessivel = true;
    e.ultimaCaixa = QDateTime(QDate(2026, 3, 5), QTime(10, 15, 2));
    e.resultado = QStringLiteral("recusada");
    e.textoUltimaCaixa = QStringLiteral("RECUSADA  ERROR_0004: Código não gerado");
    CarimbaProcesso(e);
    return e;
}

// Gives a test its own state folder for as long as the object lives. The old value of TAVRO_ESTADO
// is read in the initializer list, before the constructor body overwrites it.
class PastaEstado {
public:
    PastaEstado()
        : FAntes(qgetenv("TAVRO_ESTADO"))
    {
        qputenv("TAVRO_ESTADO", QFile::encodeName(FPasta.path()));
    }
    // The body runs before the members are destroyed, so the variable stops naming the temporary
    // folder before that folder is removed.
    ~PastaEstado() { qputenv("TAVRO_ESTADO", FAntes); }
    QString Arquivo(const QString &estacao = QStringLiteral("DEMO01")) const
    {
        return FPasta.filePath(estacao + QStringLiteral(".estado"));
    }
    // Returns void because ASSERT_TRUE needs it. A failed write ends only this helper, and the
    // calling test carries on.
    void Escreve(const TEstadoEstacao &e) const
    {
        QString erro;
        ASSERT_TRUE(EscreveEstado(ArquivoEstado(e.estacao, true), e, &erro)) << erro.toStdString();
    }

private:
    QTemporaryDir FPasta;
    QByteArray FAntes;
};

// A missing or unreadable file gives empty bytes, which LeTextoEstado rejects, so callers can poll
// before the file exists.
QByteArray le(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(EstadoEstacao, TheFileGivesBackWhatWasWrittenAndNoValueAddsAKey)
{
    TEstadoEstacao e = exemplo();
    // a line's description or a box's text holding a line break and a key of its own
    e.descricaoLinha = QStringLiteral("LINHA 4\nciclo=Parado");
    e.textoUltimaCaixa = QStringLiteral("texto\r\npid=1");
    e.dispositivos = {QStringLiteral("Leitor desconectado (COM2)"), QStringLiteral("Balança desconectada (COM3)")};
    e.bancoAcessivel = false;
    const std::optional<TEstadoEstacao> lido = LeTextoEstado(TextoEstado(e));
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->ciclo, QStringLiteral("Executando"));
    // The box's text carried "pid=1" after a line break; the stamped pid must still be the one
    // read.
    EXPECT_EQ(lido->pid, e.pid);
    // The line break comes back as a single space, which keeps "ciclo=Parado" inside the
    // description.
    EXPECT_EQ(lido->descricaoLinha, QStringLiteral("LINHA 4 ciclo=Parado"));
    EXPECT_EQ(lido->dispositivos, e.dispositivos);
    EXPECT_FALSE(lido->bancoAcessivel);
    EXPECT_EQ(lido->ultimaCaixa, e.ultimaCaixa);
    // Equality needs the text to keep the stamp to the millisecond.
    EXPECT_EQ(lido->atualizado, e.atualizado);
    EXPECT_FALSE(lido->MesmoConteudo(e)) << "the texts were flattened";
    EXPECT_FALSE(LeTextoEstado("qualquer coisa\n"));
    EXPECT_FALSE(LeTextoEstado(""));
}

// What a monitor is told, by the cycle's state, the file's age and whether the process runs.
TEST(EstadoEstacao, TheMonitorsVerdictAndExitCode)
{
    PastaEstado pasta;
    // Taken once and passed to every evaluation, so a state dated 90 s earlier is exactly 90 s old
    // however slowly the loop runs.
    const QDateTime agora = QDateTime::currentDateTimeUtc();
    // Vivo keeps the stamp of this running process, OutroBoot replaces only the boot id, and
    // Terminado uses the pid of an ended child.
    enum Processo { Vivo, OutroBoot, Terminado };
    // Exit codes: 0 running, 1 stopped or failed, 2 no recent state, 3 running with faults.
    // Staleness outranks faults (90 s with no database gives 2, not 3), while a stopped cycle is
    // not judged by age: 3600 s against a 60 s bound still gives 1.
    const struct {
        const char *caso;
        QString ciclo;
        int idadeS;
        Processo processo;
        int codigo;
        QString resumo;
        // The defaults let a row leave out its last two values, meaning no device faults and a
        // reachable database.
        QStringList dispositivos = {};
        bool banco = true;
    } casos[] = {
        {"running, fresh", QStringLiteral("Executando"), 5, Vivo, 0, QStringLiteral("estação DEMO01: EXECUTANDO")},
        {"running, not refreshed within the bound", QStringLiteral("Executando"), 90, Vivo, 2,
         QStringLiteral("SEM ESTADO RECENTE: atualizado há 90 s, prazo de 60 s")},
        {"running, the PC started again since", QStringLiteral("Executando"), 5, OutroBoot, 2,
         QStringLiteral("SEM ESTADO RECENTE: o processo")},
        {"running, the process gone (killed)", QStringLiteral("Executando"), 5, Terminado, 2,
         QStringLiteral("terminou sem parar o ciclo")},
        {"stopped by the operator", QStringLiteral("Parado"), 3600, Vivo, 1, QStringLiteral("estação DEMO01: PARADA")},
        {"stopped and closed", QStringLiteral("Parado"), 3600, Terminado, 1, QStringLiteral("PARADA: programa encerrado")},
        // running, but no box gets through: the monitor must tell running from producing
        {"running, the database unreachable", QStringLiteral("Executando"), 5, Vivo, 3,
         QStringLiteral("EXECUTANDO COM FALHAS: banco de dados inacessível"), {}, false},
        {"running, a device lost", QStringLiteral("Executando"), 5, Vivo, 3,
         QStringLiteral("EXECUTANDO COM FALHAS: Leitor desconectado (COM2); Diário de códigos sem gravação"),
         {QStringLiteral("Leitor desconectado (COM2)"), QStringLiteral("Diário de códigos sem gravação")}},
        {"stopped with a device lost is stopped", QStringLiteral("Parado"), 5, Vivo, 1, QStringLiteral("estação DEMO01: PARADA"),
         {QStringLiteral("Leitor desconectado (COM2)")}},
        {"running with a fault, not refreshed, is stale", QStringLiteral("Executando"), 90, Vivo, 2,
         QStringLiteral("SEM ESTADO RECENTE"), {}, false},
        {"failed", QStringLiteral("Falhou"), 5, Vivo, 1, QStringLiteral("FALHOU")},
    };
    // a process that has ended: a child of ours, waited for
    const pid_t filho = ::fork();
    // The child leaves through _exit, so it runs neither the rest of the test nor the exit
    // handlers inherited from the parent.
    if (filho == 0)
        ::_exit(0);
    ASSERT_GT(filho, 0);
    // Until it is waited for, an ended child remains a zombie whose pid still exists, so the
    // Terminado rows need this wait first.
    int status = 0;
    ::waitpid(filho, &status, 0);

    // Each row overwrites the same DEMO01 file, so the last row's state is what remains after the
    // loop.
    for (const auto &c : casos) {
        TEstadoEstacao e = exemplo();
        e.ciclo = c.ciclo;
        e.atualizado = agora.addSecs(-c.idadeS);
        e.dispositivos = c.dispositivos;
        e.bancoAcessivel = c.banco;
        // The pid still belongs to a running process here, so only the boot id can show that the
        // state is from before a restart.
        if (c.processo == OutroBoot)
            e.boot = QStringLiteral("00000000-0000-0000-0000-000000000000");
        if (c.processo == Terminado)
            e.pid = filho;
        pasta.Escreve(e);
        const TLeituraEstado leitura = AvaliaEstado(QStringLiteral("DEMO01"), 60, agora);
        EXPECT_EQ(leitura.codigoSaida, c.codigo) << c.caso;
        // Fatal, because first() on an empty list is undefined.
        ASSERT_FALSE(leitura.linhas.isEmpty()) << c.caso;
        EXPECT_TRUE(leitura.linhas.first().contains(c.resumo)) << c.caso << ": " << leitura.linhas.first().toStdString();
    }

    // what the other lines say, on the last state written
    const QString todas = AvaliaEstado(QStringLiteral("DEMO01"), 60, agora).linhas.join(QLatin1Char('\n'));
    // These texts depend on the table's last row having no device fault and a reachable database;
    // a faulty row added at the end would break them.
    for (const QString &parte : {QStringLiteral("linha: 4 (LINHA 4 - SERIAL)"), QStringLiteral("RECUSADA  ERROR_0004"),
                                 QStringLiteral("dispositivos: sem falhas"), QStringLiteral("banco de dados: acessível")})
        EXPECT_TRUE(todas.contains(parte)) << todas.toStdString();
}

// Nothing published, a file that is no state, or a link in its place: no state, exit code 2.
TEST(EstadoEstacao, NoStateIsAbsentForTheMonitor)
{
    PastaEstado pasta;
    QTemporaryDir outra;
    const QDateTime agora = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(AvaliaEstado(QStringLiteral("DEMO01"), 60, agora).codigoSaida, 2);

    QFile lixo(pasta.Arquivo());
    ASSERT_TRUE(lixo.open(QIODevice::WriteOnly));
    lixo.write("isto não é um estado\n");
    lixo.close();
    EXPECT_EQ(AvaliaEstado(QStringLiteral("DEMO01"), 60, agora).codigoSaida, 2);

    // a state planted elsewhere and linked in: not believed
    const QString plantado = outra.filePath(QStringLiteral("x.estado"));
    QFile f(plantado);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(TextoEstado(exemplo()));
    f.close();
    // Uses another station's name because DEMO01.estado already exists as the junk file, and
    // QFile::link does not replace an existing file.
    ASSERT_TRUE(QFile::link(plantado, pasta.Arquivo(QStringLiteral("LINHA21"))));
    const TLeituraEstado leitura = AvaliaEstado(QStringLiteral("LINHA21"), 60, agora);
    EXPECT_EQ(leitura.codigoSaida, 2);
    // value(0) yields an empty string when there are no lines, so the check fails cleanly instead
    // of reading out of range.
    EXPECT_TRUE(leitura.linhas.value(0).startsWith(QStringLiteral("SEM ESTADO"))) << leitura.linhas.value(0).toStdString();
}

// The writer: the file appears with the account's mode, an unchanged state is not written again
// unless it is the heartbeat, and what was handed over last is written before it ends.
TEST(EstadoEstacao, TheWriterWritesChangesHeartbeatsAndTheLastStateBeforeItEnds)
{
    PastaEstado pasta;
    const QString arquivo = ArquivoEstado(QStringLiteral("DEMO01"), true);
    const auto lido = [&] { return LeTextoEstado(le(arquivo)); };
    // Polls for up to 200 × 10 ms, about 2 s, then tests once more. The sleeps run no event loop,
    // so the write cannot depend on this thread handling events.
    const auto espera = [&](const std::function<bool()> &condicao) {
        for (int i = 0; i < 200 && !condicao(); ++i)
            QThread::msleep(10);
        return condicao();
    };
    {
        // The inner scope matters: the last checks need this object already destroyed.
        TPublicacaoEstado publicacao(arquivo);
        TEstadoEstacao e = exemplo();
        publicacao.Publica(e);
        ASSERT_TRUE(espera([&] { return lido().has_value(); }));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(arquivo).constData(), &st), 0);
        // The mask drops the file-type bits, leaving read and write for the owner only.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const QDateTime primeiro = lido()->atualizado;

        QThread::msleep(20);
        publicacao.Publica(e); // nothing changed
        // A write that should not happen cannot be polled for, so the test allows it a fixed time
        // to show up.
        QThread::msleep(100);
        EXPECT_EQ(lido()->atualizado, primeiro);

        publicacao.Publica(e, true); // the heartbeat
        // e still holds its original stamp, so the later time has to come from the publisher.
        EXPECT_TRUE(espera([&] { return lido()->atualizado > primeiro; }));

        e.ciclo = QStringLiteral("Parado");
        // Nothing waits after this call; the scope ends at once, leaving the destructor to get the
        // stopped state onto disk.
        publicacao.Publica(e);
    }
    ASSERT_TRUE(lido());
    EXPECT_EQ(lido()->ciclo, QStringLiteral("Parado"));
    // The folder belongs to this test alone, so a count of one means just the state file remains.
    EXPECT_EQ(QDir(QFileInfo(arquivo).path()).entryList(QDir::Files).size(), 1) << "nothing left aside";
}
