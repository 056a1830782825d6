// Line recordings end to end: the station's core (tavro_erp --sem-tela) records a serial line's
// and a controller line's run of demo boxes, and the recording replays into a fresh copy of the
// database the run started from with every outcome equal; replayed into a copy whose weight limit
// was changed, exactly the boxes that limit decides change.

#include "gravacao/leitura_gravacao.h"
#include "gravacao/relatorio_repeticao.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <sys/stat.h>

using namespace tavro::gravacao;
using tavro::test::runCommand;

namespace {

// A database of the run, copied from `modelo` with createdb; dropped at the end.
class Banco {
public:
    // The name is dropped first because createdb fails when a database of that name is still
    // there. createdb copies `modelo` with -T, and PostgreSQL refuses that copy while another
    // session is connected to the template, so nothing may hold `modelo` open at this moment.
    Banco(const QString &nome, const QString &modelo)
        : FNome(nome)
    {
        runCommand(QStringLiteral("dropdb"), {QStringLiteral("--if-exists"), FNome});
        int codigo = -1;
        const QString saida = runCommand(QStringLiteral("createdb"), {QStringLiteral("-T"), modelo, FNome}, &codigo);
        // A constructor cannot use ASSERT_*, so a failed copy is reported here and the case still
        // runs on; the statements sent to the database fail after it.
        EXPECT_EQ(codigo, 0) << saida.toStdString();
    }
    // dropdb fails while a session is still connected, so a Banco has to outlive the processes
    // that use it.
    ~Banco() { runCommand(QStringLiteral("dropdb"), {QStringLiteral("--if-exists"), FNome}); }
    // Fixed statements of the case's set-up (no values from outside).
    void Executa(const QString &sql) const
    {
        int codigo = -1;
        // -X keeps a user's psqlrc from changing the session, and ON_ERROR_STOP has a failing
        // statement end psql with a nonzero code, which the check below reads.
        const QString saida = runCommand(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                                                  QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), FNome,
                                                                  QStringLiteral("-c"), sql},
                                         &codigo);
        ASSERT_EQ(codigo, 0) << saida.toStdString();
    }
    const QString &Nome() const { return FNome; }

private:
    QString FNome;
};

// The process id keeps two test processes on one server apart: with pid 4711, "repeticao_modelo"
// becomes "repeticao_modelo_4711". Within one process the same base gives the same name, so two
// databases of one base cannot exist together.
QString nomeUnico(const char *base)
{
    return QStringLiteral("%1_%2").arg(QString::fromLatin1(base)).arg(QCoreApplication::applicationPid());
}

// Listening on port 0 makes the system choose a free port. The server closes when the function
// returns, which leaves the port open for the station to bind.
quint16 portaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// An existing folder is accepted and keeps its contents; the recording-failure case relies on
// this, as it prepares "gravacao" before GravaExecucao asks for it again. The chmod sets the mode
// whatever the umask is; a folder used as XDG_RUNTIME_DIR has to be the owner's alone.
void criaPasta(const QString &caminho)
{
    QDir().mkpath(caminho);
    ::chmod(QFile::encodeName(caminho).constData(), 0700);
}

// A simulator run with `argumentos`; its output lines are read until `anuncio` appears.
struct Processo {
    std::unique_ptr<QProcess> p = std::make_unique<QProcess>();
    QString saida;
    ~Processo()
    {
        // A polite stop first, with 5 s to finish, then a kill. The last wait reaps the process
        // before QProcess is destroyed.
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(5000);
        }
    }
    bool Inicia(const QString &programa, const QStringList &argumentos, const QString &anuncio)
    {
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(programa, argumentos);
        QElapsedTimer t;
        t.start();
        // No event loop runs here, so waitForReadyRead is what moves the process and its pipes
        // along. The loop returns as soon as the text is in `saida`, even if the rest of that line
        // has not arrived. An empty `anuncio` returns after the first pass; a text that does not
        // come costs the full 20 s and gives false.
        while (t.elapsed() < 20000) {
            p->waitForReadyRead(100);
            saida += QString::fromUtf8(p->readAll());
            if (anuncio.isEmpty() || saida.contains(anuncio))
                return true;
        }
        return false;
    }
    // Looks only in the output already gathered in `saida`. With the line "LISTENING 40001",
    // Valor("LISTENING") gives "40001"; the blank is added here, so the caller passes the word
    // without it. The first matching line wins, and no match gives an empty string.
    QString Valor(const QString &anuncio) const
    {
        for (const QString &l : saida.split(QLatin1Char('\n')))
            if (l.startsWith(anuncio + QLatin1Char(' ')))
                return l.mid(anuncio.size() + 1).trimmed();
        return QString();
    }
};

// The files come back in name order, which for names ending in an ISO date is day order.
// QDir::Files leaves out a folder even when its name ends in .gravacao, and a missing folder gives
// an empty list.
QStringList arquivosGravacao(const QString &pasta)
{
    QStringList arquivos;
    const QDir d(pasta);
    for (const QString &nome : d.entryList({QStringLiteral("*.gravacao")}, QDir::Files, QDir::Name))
        arquivos << d.filePath(nome);
    return arquivos;
}

// The result of one replay. `codigo` is the tool's exit code: the cases expect 0 when each outcome
// is equal and 2 when some differ. `saida` is its report, and `comparacao` is worked out here from
// the two recordings.
struct Repeticao {
    int codigo = -1;
    QString saida;
    TComparacao comparacao;
};

// Replays `arquivos` into a copy of `modelo` through the tool; the outcomes compared from the
// recordings (the tool's report says the same in words).
Repeticao repete(const QStringList &arquivos, const QString &modelo, const QString &pasta)
{
    Repeticao r;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The copy's name is the same for each replay of this process, so replays must run one after
    // the other, each removing its copy before the next begins.
    p.start(QStringLiteral(TAVRO_GRAVACAO_TOOL),
            QStringList{QStringLiteral("repete")} + arquivos
                + QStringList{QStringLiteral("--modelo"), modelo, QStringLiteral("--pasta"), pasta,
                              QStringLiteral("--nome-copia"), nomeUnico("repeticao"), QStringLiteral("--remove-copia"),
                              QStringLiteral("--espera-caixa"), QStringLiteral("60")});
    if (!p.waitForFinished(240000))
        p.kill();
    r.codigo = p.exitCode();
    r.saida = QString::fromUtf8(p.readAll());
    // The run's recording goes first and the replay's own, written below `pasta`/gravacao, second.
    // Each replay therefore needs its own `pasta`: in a shared one, the boxes of an earlier replay
    // would be compared too.
    r.comparacao = ComparaDesfechos(CaixasDaGravacao(LeGravacao(arquivos).registros),
                                    CaixasDaGravacao(LeGravacao(arquivosGravacao(pasta + QStringLiteral("/gravacao"))).registros));
    return r;
}

class Repeticoes : public ::testing::Test {
protected:
    void SetUp() override
    {
        tavro::test::loadTestEnvironment();
        ASSERT_TRUE(FPasta.isValid());
        // the plant as a run starts from it: short weighing windows, the label port mapped
        FModelo = std::make_unique<Banco>(nomeUnico("repeticao_modelo"), QStringLiteral("tavro_template"));
        // These changes go to the case's own model, not to tavro_template. The recorded run and
        // its replays are copied from this model, so they start from the same windows and the same
        // printer port.
        FModelo->Executa(QStringLiteral("UPDATE tavro_pcp.linha_producao SET timeout_pesagem = 700"));
        FModelo->Executa(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = 'LPT1' WHERE estacao = 'DEMO01'"));
        // Port 0 lets the simulator pick a port and announce it; GravaExecucao reads the number
        // back with Valor and maps LPT1 to it.
        ASSERT_TRUE(FImpressora.Inicia(QStringLiteral(TAVRO_PRINTER_SIM),
                                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--dir"),
                                        FPasta.filePath(QStringLiteral("etiquetas"))},
                                       QStringLiteral("LISTENING ")));
        // Inicia may return with "LISTENING " read but the number still on its way. The short
        // pause and second read complete the line before Valor needs it.
        QThread::msleep(100);
        FImpressora.saida += QString::fromUtf8(FImpressora.p->readAll());
    }

    // The station's core on `linha` of a copy of the model, recording into the case's folder,
    // with `portas` mapped; it stops after `caixas` boxes. `alimenta` feeds the devices once the
    // cycle runs.
    void GravaExecucao(qint64 linha, int caixas, const QStringList &portas, const std::function<void()> &alimenta,
                       const QString &ajuste = QString())
    {
        // The run writes into its own copy, so FModelo stays as it was for the replays. `ajuste`
        // also touches this copy alone, and a replay does not see it. Being declared before
        // `estacao`, the database is dropped after the station's process object is gone.
        Banco planta(nomeUnico("repeticao_planta"), FModelo->Nome());
        if (!ajuste.isEmpty())
            planta.Executa(ajuste);
        for (const QString &sub : {QStringLiteral("gravacao"), QStringLiteral("diario"), QStringLiteral("estado"),
                                   QStringLiteral("log"), QStringLiteral("runtime")})
            criaPasta(FPasta.filePath(sub));
        QFile mapa(FPasta.filePath(QStringLiteral("portas.ini")));
        ASSERT_TRUE(mapa.open(QIODevice::WriteOnly));
        mapa.write(QStringLiteral("[ports]\nLPT1=tcp://127.0.0.1:%1\n%2\n")
                       .arg(FImpressora.Valor(QStringLiteral("LISTENING")), portas.join(QLatin1Char('\n')))
                       .toUtf8());
        mapa.close();
        mapa.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        QProcess estacao;
        // The test's own environment is the base, so the connection settings loaded in SetUp reach
        // the station; PGDATABASE then points it at this run's copy. ClientName must be the
        // station whose printer port SetUp changed.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGDATABASE"), planta.Nome());
        env.insert(QStringLiteral("ClientName"), QStringLiteral("DEMO01"));
        env.insert(QStringLiteral("TAVRO_PORT_MAP"), mapa.fileName());
        env.insert(QStringLiteral("TAVRO_GRAVACAO"), FPasta.filePath(QStringLiteral("gravacao")));
        env.insert(QStringLiteral("TAVRO_DIARIO"), FPasta.filePath(QStringLiteral("diario")));
        env.insert(QStringLiteral("TAVRO_ESTADO"), FPasta.filePath(QStringLiteral("estado")));
        env.insert(QStringLiteral("TAVRO_LOG"), FPasta.filePath(QStringLiteral("log")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FPasta.filePath(QStringLiteral("runtime")));
        estacao.setProcessEnvironment(env);
        estacao.setProcessChannelMode(QProcess::MergedChannels);
        estacao.start(QStringLiteral(TAVRO_ERP), {QStringLiteral("--sem-tela"), QStringLiteral("--linha"), QString::number(linha),
                                                  QStringLiteral("--caixas"), QString::number(caixas),
                                                  QStringLiteral("--tempo-maximo"), QStringLiteral("120")});
        QElapsedTimer t;
        t.start();
        // Each pass asks the published state through a separate process; the wait of 200 ms is the
        // pause between questions and also lets `estacao` make progress. After 60 s the check
        // below fails with the station's output.
        while (!Executando() && t.elapsed() < 60000)
            estacao.waitForFinished(200);
        ASSERT_TRUE(Executando()) << estacao.readAll().toStdString();
        // The devices are fed only now, because a code sent before the cycle runs might have no
        // reader. An ASSERT that fails inside `alimenta` leaves just that function, and the wait
        // below still follows.
        alimenta();
        ASSERT_TRUE(estacao.waitForFinished(180000));
        EXPECT_EQ(estacao.exitCode(), 0) << estacao.readAll().toStdString();
    }

    // What the station publishes for the plant's monitoring (tavro_erp --estado).
    QString Estado(int *codigo = nullptr) const
    {
        // The query is a second run of the program that shares nothing with the station but the
        // TAVRO_ESTADO folder, so both must be given the same one.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVRO_ESTADO"), FPasta.filePath(QStringLiteral("estado")));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(TAVRO_ERP), {QStringLiteral("--estado"), QStringLiteral("--estacao"), QStringLiteral("DEMO01")});
        p.waitForFinished(20000);
        if (codigo)
            *codigo = p.exitCode();
        return QString::fromUtf8(p.readAll());
    }
    // Code 3 has to count as running: in the case whose recording cannot be opened, waiting for 0
    // alone would use up the 60 s and fail before a box was fed.
    bool Executando() const
    {
        int codigo = -1;
        Estado(&codigo);
        return codigo == 0 || codigo == 3; // 3: running with a fault (a recording that cannot write)
    }

    QStringList Gravacao() const { return arquivosGravacao(FPasta.filePath(QStringLiteral("gravacao"))); }

    // Members are destroyed in reverse order: the printer simulator stops, then the model is
    // dropped, and the folder that held their files goes last.
    QTemporaryDir FPasta;
    std::unique_ptr<Banco> FModelo;
    Processo FImpressora;
};

// The demo codes of the serial line: product (9), pre-label (10), "R1", pieces (3), "%".
QString codigo(int produto, qint64 preEtiqueta, int pecas = 12)
{
    // codigo(1001, 400001) gives "0000010010000400001R1012%": nine digits, ten digits, R1, 012 and
    // the closing percent sign, 25 characters in all.
    return QStringLiteral("%1%2R1%3%").arg(produto, 9, 10, QLatin1Char('0')).arg(preEtiqueta, 10, 10, QLatin1Char('0')).arg(pecas, 3, 10, QLatin1Char('0'));
}

} // namespace

TEST_F(Repeticoes, ASerialLineReplaysEqualAndAChangedWeightLimitChangesExactlyItsBoxes)
{
    // Fifteen codes, chosen to reach both accepted and refused outcomes: .left(24) cuts off the
    // closing percent sign, one pre-label is 0, one code has 31 pieces instead of 12, and the last
    // repeats the first. Their order matters, since the repeat is refused only after the first was
    // accepted.
    const QStringList codigos = {
        codigo(1001, 400001),            codigo(1002, 400002), codigo(1003, 400003).left(24), codigo(1004, 1100002),
        codigo(1003, 1400001),           codigo(1005, 1600001), codigo(1001, 499999),          codigo(1001, 0),
        codigo(1003, 400006),            codigo(1002, 1100003), codigo(1001, 1200001),         codigo(1003, 1400019),
        codigo(1001, 1500001),           codigo(1001, 400004, 31), codigo(1001, 400001), // read again: already used
    };
    // Both simulators belong to the case rather than to the feeding function, so their ports stay
    // open until the station has ended.
    Processo leitor;
    Processo balanca;
    ASSERT_TRUE(leitor.Inicia(QStringLiteral(TAVRO_READER_SIM), {}, QStringLiteral("ready")));
    ASSERT_TRUE(balanca.Inicia(QStringLiteral(TAVRO_SCALE_SIM),
                               {QStringLiteral("--weight"), QStringLiteral("12.345"), QStringLiteral("--interval"), QStringLiteral("40")},
                               QStringLiteral("ready")));
    // The station stops after as many boxes as there are codes, so each code must produce a box,
    // refused ones included; otherwise the run ends on its time limit instead.
    GravaExecucao(4, int(codigos.size()),
                  {QStringLiteral("COM2=") + leitor.Valor(QStringLiteral("pty")), QStringLiteral("COM3=") + balanca.Valor(QStringLiteral("pty"))},
                  [&] {
                      for (const QString &c : codigos) {
                          leitor.p->write((QStringLiteral("code ") + c + QLatin1Char('\n')).toLatin1());
                          leitor.p->waitForBytesWritten(1000);
                          // the window (700 ms) and the box's statements and label
                          QThread::msleep(1500);
                      }
                  });

    // the recording holds each box: its code, its frames, its outcome
    const QList<TCaixaGravada> gravadas = CaixasDaGravacao(LeGravacao(Gravacao()).registros);
    // The loop below pairs box i with code i, so unequal sizes must end the case before the list
    // is indexed.
    ASSERT_EQ(gravadas.size(), codigos.size());
    QStringList resultados;
    for (qsizetype i = 0; i < gravadas.size(); ++i) {
        const TCaixaGravada &c = gravadas[i];
        ASSERT_TRUE(c.temDesfecho);
        ASSERT_NE(c.Primeiro(kLeitor), nullptr);
        EXPECT_EQ(c.Primeiro(kLeitor)->dados.trimmed(), codigos[i]);
        resultados << c.Resultado();
        // Only an accepted box must hold a scale frame and a box number; a refusal may come before
        // any weighing.
        if (c.Resultado() == QLatin1String("OK")) {
            EXPECT_NE(c.Primeiro(kBalanca), nullptr) << "box " << i;
            EXPECT_FALSE(c.Campo(QStringLiteral("caixa")).isEmpty());
        }
    }
    EXPECT_EQ(resultados.count(QStringLiteral("OK")), 4) << resultados.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(resultados.last(), QStringLiteral("ERROR_0005"));

    // replayed into a fresh copy: the same outcomes
    const Repeticao igual = repete(Gravacao(), FModelo->Nome(), FPasta.filePath(QStringLiteral("repeticao1")));
    EXPECT_EQ(igual.codigo, 0) << igual.saida.toStdString();
    // The number of boxes is checked beside the differences, because a comparison of no boxes
    // would also report 0 different.
    EXPECT_EQ(igual.comparacao.caixas.size(), codigos.size()) << igual.saida.toStdString();
    EXPECT_EQ(igual.comparacao.diferentes, 0) << igual.saida.toStdString();
    EXPECT_TRUE(igual.saida.contains(QStringLiteral("diferentes: 0"))) << igual.saida.toStdString();

    // a lower weight limit on one order item: only its boxes change, each to a refusal
    Banco limite(nomeUnico("repeticao_limite"), FModelo->Nome());
    // The scale sends 12.345 for each box, so a maximum of 10 refuses the boxes of this item that
    // were accepted before, while the other items keep their limits.
    limite.Executa(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET limite_maximo_peso = 10"
                                  " WHERE id_tabela_pcp = 104 AND sequencial_produto = 1"));
    // the pre-labels the limit refuses now, and every box that read them: a pre-label refused
    // now is no longer "already used" when it is read again
    QStringList preEtiquetas;
    // Order 104 and an item beginning with 000001001, product 1001 in nine digits, select the
    // accepted boxes of the item changed above.
    for (const TCaixaGravada &c : gravadas)
        if (c.Resultado() == QLatin1String("OK") && c.Campo(QStringLiteral("ordem")) == QLatin1String("104")
            && c.Campo(QStringLiteral("item")).startsWith(QLatin1String("000001001")))
            preEtiquetas << c.Campo(QStringLiteral("pre"));
    // With no such box the expected list would be empty, and the comparison below would prove
    // nothing about the limit.
    ASSERT_FALSE(preEtiquetas.isEmpty());
    QList<int> esperadas;
    // Boxes are numbered from 1 in the comparison, hence i + 1. A pre-label read by the first and
    // the fifteenth code sits at indexes 0 and 14 and gives boxes 1 and 15.
    for (qsizetype i = 0; i < gravadas.size(); ++i)
        if (preEtiquetas.contains(gravadas[i].Campo(QStringLiteral("pre"))))
            esperadas << int(i + 1);
    const Repeticao mudada = repete(Gravacao(), limite.Nome(), FPasta.filePath(QStringLiteral("repeticao2")));
    EXPECT_EQ(mudada.codigo, 2) << mudada.saida.toStdString();
    QList<int> mudaram;
    // A box with a cause is one whose outcome changed. They are gathered in the comparison's
    // order, and the check after the loop compares the lists in order as well as in content.
    for (const TComparacaoCaixa &c : mudada.comparacao.caixas)
        if (!c.causa.isEmpty()) {
            mudaram << c.ordem;
            EXPECT_EQ(c.agora, QStringLiteral("ERROR_0009")) << c.causa.toStdString(); // above the item's maximum
        }
    EXPECT_EQ(mudaram, esperadas) << mudada.saida.toStdString();
    // Just one box goes from accepted to refused. A second reading of its pre-label was a refusal
    // already, so it changes from another error and is not counted in this line.
    EXPECT_TRUE(mudada.saida.contains(QStringLiteral("OK -> ERROR_0009 (1)"))) << mudada.saida.toStdString();

    // why: the refused box's recorded code and its outcome
    const qsizetype recusada = ProcuraCaixa(gravadas, QStringLiteral("pre"), QStringLiteral("400002"));
    // A negative index means the pre-label was not found, so this is checked before it is used.
    // Pre-label 400002 is the second code sent, codigos[1].
    ASSERT_GE(recusada, 0);
    const QString porque = TextoPorque(gravadas[recusada]);
    EXPECT_TRUE(porque.contains(codigos[1])) << porque.toStdString();
    EXPECT_TRUE(porque.contains(QStringLiteral("ERROR_0015"))) << porque.toStdString();
    EXPECT_TRUE(porque.contains(QStringLiteral("limites"))) << porque.toStdString();
}

TEST_F(Repeticoes, AControllerLineReplaysEqual)
{
    // line 21's controller connects to the station: its port is one free on this machine
    const quint16 porta = portaLivre();
    QTemporaryDir itens;
    // item(1001, 2100001, 12345) gives "0000010010002100001R1012%12345g". The weight travels
    // inside the message, so this case starts no scale simulator.
    const auto item = [](int produto, qint64 pre, int gramas) {
        return QStringLiteral("%1%2R1012%%3g").arg(produto, 9, 10, QLatin1Char('0')).arg(pre, 10, 10, QLatin1Char('0')).arg(gramas);
    };
    const QStringList mensagens = {item(1001, 2100001, 12345), item(1002, 2100002, 19200), item(1001, 2199999, 12345),
                                   item(1001, 2100004, 12345), item(1003, 2100006, 40000), item(1001, 0, 12345),
                                   item(1001, 2100007, 12345)};
    Processo controlador;
    GravaExecucao(
        21, int(mensagens.size()), {},
        [&] {
            // The simulator is started here and not before the run, because the station must be
            // listening when it connects. The object itself lives outside the function, so the
            // connection stays up while the station finishes its last boxes.
            ASSERT_TRUE(controlador.Inicia(QStringLiteral(TAVRO_TORFRESMA_SIM),
                                           {QStringLiteral("--connect"), QStringLiteral("127.0.0.1:%1").arg(porta)},
                                           QStringLiteral("connected")));
            for (const QString &m : mensagens) {
                controlador.p->write((QStringLiteral("send ") + m + QLatin1Char('\n')).toLatin1());
                controlador.p->waitForBytesWritten(1000);
                QThread::msleep(800);
            }
        },
        QStringLiteral("UPDATE tavro_pcp.linha_producao SET port_automatizacao = %1, host_automatizacao = '127.0.0.1'"
                       " WHERE id_linha_producao = 21")
            .arg(porta));
    const QList<TCaixaGravada> gravadas = CaixasDaGravacao(LeGravacao(Gravacao()).registros);
    QStringList resultados;
    for (const TCaixaGravada &c : gravadas) {
        ASSERT_TRUE(c.temDesfecho);
        ASSERT_NE(c.Primeiro(kControlador), nullptr);
        ASSERT_NE(c.Primeiro(kResposta), nullptr); // the reply sent, under the same box
        resultados << c.Resultado();
    }
    ASSERT_EQ(gravadas.size(), mensagens.size());
    EXPECT_GE(resultados.count(QStringLiteral("OK")), 3) << resultados.join(QLatin1Char(' ')).toStdString();

    const Repeticao igual = repete(Gravacao(), FModelo->Nome(), FPasta.filePath(QStringLiteral("repeticao")));
    EXPECT_EQ(igual.codigo, 0) << igual.saida.toStdString();
    EXPECT_EQ(igual.comparacao.caixas.size(), mensagens.size()) << igual.saida.toStdString();
    EXPECT_EQ(igual.comparacao.diferentes, 0) << igual.saida.toStdString();
}

TEST_F(Repeticoes, ARecordingThatCannotWriteStopsAloneAndTheMonitoringSaysSo)
{
    // the day's file is a folder: the recorder's opening fails as on a full or failing disk
    criaPasta(FPasta.filePath(QStringLiteral("gravacao")));
    // The name has to match the file the recorder opens today, station and ISO date. It must exist
    // before the station starts, so that the first opening already fails.
    ASSERT_TRUE(QDir(FPasta.filePath(QStringLiteral("gravacao")))
                    .mkdir(QStringLiteral("DEMO01_%1.gravacao").arg(QDate::currentDate().toString(Qt::ISODate))));
    Processo leitor;
    Processo balanca;
    ASSERT_TRUE(leitor.Inicia(QStringLiteral(TAVRO_READER_SIM), {}, QStringLiteral("ready")));
    ASSERT_TRUE(balanca.Inicia(QStringLiteral(TAVRO_SCALE_SIM),
                               {QStringLiteral("--weight"), QStringLiteral("12.345"), QStringLiteral("--interval"), QStringLiteral("40")},
                               QStringLiteral("ready")));
    QString estado;
    GravaExecucao(4, 2,
                  {QStringLiteral("COM2=") + leitor.Valor(QStringLiteral("pty")), QStringLiteral("COM3=") + balanca.Valor(QStringLiteral("pty"))},
                  [&] {
                      for (const QString &c : {codigo(1001, 400001), codigo(1001, 499999)}) {
                          // while the cycle runs on without its recording (it stops after the
                          // second box)
                          if (estado.isEmpty() && c == codigo(1001, 499999))
                              estado = Estado();
                          leitor.p->write((QStringLiteral("code ") + c + QLatin1Char('\n')).toLatin1());
                          leitor.p->waitForBytesWritten(1000);
                          QThread::msleep(1500);
                      }
                  });
    EXPECT_TRUE(estado.contains(QStringLiteral("EXECUTANDO"))) << estado.toStdString();
    EXPECT_TRUE(estado.contains(QStringLiteral("Gravação da linha parada"))) << estado.toStdString();
    // both boxes were handled: the line did not wait for the disk
    QFile log(QDir(FPasta.filePath(QStringLiteral("log"))).filePath(QStringLiteral("DEMO01.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString linhas = QString::fromUtf8(log.readAll());
    // The stop is logged once for the whole run; a message for each box would make the count 2.
    EXPECT_EQ(linhas.count(QStringLiteral("gravação da linha parada (a linha continua)")), 1) << linhas.toStdString();
}
