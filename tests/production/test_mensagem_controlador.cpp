// Line controller messages without the station: how a TCP stream is cut into messages, which
// message counts as a new box, how a fixed-layout message becomes the item string, and the
// link's peer check and replies over real loopback sockets.

#include "peripherals/montador_mensagens.h"
#include "production/ciclo_leitura.h"
#include "production/diario_codigos.h"
#include "production/link_controlador.h"
#include "production/mensagem_controlador.h"
#include "rules/codigos_erro.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <csignal>
#include <mutex>
#include <vector>

#include <sys/resource.h>

using namespace tavro;
using peripherals::TLeiauteMensagem;
using peripherals::TMontadorMensagens;

namespace {

const QString kItemA = QStringLiteral("0000010010002100001R1012%12345g");
const QString kItemB = QStringLiteral("0000010010002100002R1012%9870g");
// The worked example of the fixed layout: AB12345 at 3-9, 000123 at 11-16, 012 at 17-19, 1.250 at 21-25.
const QString kExemplo = QStringLiteral("  AB12345 000123012 1.250");
const QString kOutroFixo = QStringLiteral("  AP00001 001001012 12.35");

bool espera(const std::function<bool()> &feito, int ms = 5000)
{
    QDeadlineTimer prazo(ms);
    while (!feito()) {
        if (prazo.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

TEST(MontadorMensagens, SplitAndJoinedWritesGiveWholeMessagesOnly)
{
    const struct {
        const char *caso;
        TLeiauteMensagem leiaute;
        QStringList leituras;          // one entry per socket read
        QList<QStringList> esperadas;  // messages complete after each read
    } casos[] = {
        {"item string, one read", TLeiauteMensagem::ItemCompleto, {kItemA}, {{kItemA}}},
        {"item string split in its head", TLeiauteMensagem::ItemCompleto,
         {kItemA.left(12), kItemA.mid(12)}, {{}, {kItemA}}},
        {"item string split in its weight", TLeiauteMensagem::ItemCompleto,
         {kItemA.left(27), kItemA.mid(27)}, {{}, {kItemA}}},
        {"two item strings in one read", TLeiauteMensagem::ItemCompleto, {kItemA + kItemB}, {{kItemA, kItemB}}},
        {"one and a half, then the rest", TLeiauteMensagem::ItemCompleto,
         {kItemA + kItemB.left(20), kItemB.mid(20)}, {{kItemA}, {kItemB}}},
        {"blanks and terminators around", TLeiauteMensagem::ItemCompleto,
         {QStringLiteral(" ") + kItemA + QStringLiteral(" \r\n\r\n") + kItemB + QStringLiteral("\r")}, {{kItemA, kItemB}}},
        {"a line without the weight's g ends at its terminator", TLeiauteMensagem::ItemCompleto,
         {QStringLiteral("0000010010002100001R1012%\r")}, {{QStringLiteral("0000010010002100001R1012%")}}},
        {"fixed layout keeps its leading blanks", TLeiauteMensagem::Fixo25,
         {kExemplo + QStringLiteral("\r\n")}, {{kExemplo}}},
        {"fixed layout without terminator: one read, one message", TLeiauteMensagem::Fixo25, {kExemplo}, {{kExemplo}}},
        {"fixed layout split short of 25 characters", TLeiauteMensagem::Fixo25,
         {kExemplo.left(10), kExemplo.mid(10)}, {{}, {kExemplo}}},
        {"fixed layout, two messages with terminators in one read", TLeiauteMensagem::Fixo25,
         {kExemplo + QStringLiteral("\r\n") + kOutroFixo + QStringLiteral("\r\n")}, {{kExemplo, kOutroFixo}}},
        {"fixed layout, a longer message cut after its 25th character once terminators were seen",
         TLeiauteMensagem::Fixo25,
         {kExemplo + QStringLiteral("XY\r\n"), kOutroFixo + QStringLiteral("X"), QStringLiteral("Y\r\n")},
         {{kExemplo + QStringLiteral("XY")}, {}, {kOutroFixo + QStringLiteral("XY")}}},
        {"fixed layout, terminator split from its message", TLeiauteMensagem::Fixo25,
         {kExemplo, QStringLiteral("\r\n") + kOutroFixo.left(5), kOutroFixo.mid(5) + QStringLiteral("\r\n")},
         {{kExemplo}, {}, {kOutroFixo}}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        TMontadorMensagens montador(c.leiaute);
        ASSERT_EQ(c.leituras.size(), c.esperadas.size());
        for (int i = 0; i < c.leituras.size(); ++i) {
            const auto r = montador.Recebe(c.leituras.at(i).toLatin1(), 100 * i);
            EXPECT_EQ(r.mensagens, c.esperadas.at(i)) << "after read " << i;
            EXPECT_TRUE(r.descartados.isEmpty());
        }
        EXPECT_TRUE(montador.Pendente().isEmpty());
    }
}

TEST(MontadorMensagens, StaleFragmentsAndOversizedTextAreDroppedNotGlued)
{
    TMontadorMensagens montador(TLeiauteMensagem::ItemCompleto);
    EXPECT_TRUE(montador.Recebe(QByteArrayLiteral("0000010010"), 0).mensagens.isEmpty());
    // the rest never came; the next box arrives later and is taken on its own
    auto r = montador.Recebe(kItemB.toLatin1(), TMontadorMensagens::kPrazoFragmentoMs + 1);
    EXPECT_EQ(r.mensagens, QStringList{kItemB});
    EXPECT_EQ(r.descartados, QStringList{QStringLiteral("0000010010")});

    // a peer streaming text with no end to it cannot grow the buffer
    TMontadorMensagens fixo(TLeiauteMensagem::ItemCompleto);
    r = fixo.Recebe(QByteArray(TMontadorMensagens::kTamanhoMaximo + 10, 'x'), 0);
    EXPECT_TRUE(r.mensagens.isEmpty());
    EXPECT_EQ(r.descartados.size(), 1);
    EXPECT_TRUE(fixo.Pendente().isEmpty());
    r = fixo.Recebe(kItemA.toLatin1(), 10);
    EXPECT_EQ(r.mensagens, QStringList{kItemA});

    // a peer that ends its lines: an oversized line is dropped whole, however it is split, and
    // the box behind it is taken
    const QByteArray itemA = kItemA.toLatin1() + "\r\n";
    const struct {
        const char *caso;
        TLeiauteMensagem leiaute;
        QList<QByteArray> leituras;
        QStringList esperadas;
    } linhas[] = {
        {"in one read", TLeiauteMensagem::ItemCompleto, {itemA + QByteArray(1000, 'x') + "\r\n" + kItemB.toLatin1()},
         {kItemA, kItemB}},
        {"its tail in the next read", TLeiauteMensagem::ItemCompleto,
         {itemA + QByteArray(300, 'x'), QByteArray(100, 'x') + "\r\n" + kItemB.toLatin1()}, {kItemA, kItemB}},
        {"over three reads", TLeiauteMensagem::ItemCompleto,
         {itemA + QByteArray(300, 'x'), QByteArray(300, 'x'), "xx\n" + kItemB.toLatin1()}, {kItemA, kItemB}},
        {"fixed layout", TLeiauteMensagem::Fixo25,
         {kExemplo.toLatin1() + "\r\n" + QByteArray(300, 'x'), QByteArray(10, 'x') + "\r\n" + kOutroFixo.toLatin1() + "\r\n"},
         {kExemplo, kOutroFixo}},
    };
    for (const auto &c : linhas) {
        SCOPED_TRACE(c.caso);
        TMontadorMensagens montador(c.leiaute);
        QStringList mensagens;
        qsizetype descartados = 0;
        for (int i = 0; i < c.leituras.size(); ++i) {
            const auto lidas = montador.Recebe(c.leituras.at(i), 10 * i);
            mensagens << lidas.mensagens;
            descartados += lidas.descartados.size();
        }
        EXPECT_EQ(mensagens, c.esperadas);
        EXPECT_EQ(descartados, 1);
    }
    // a pause inside the dropped line ends it: the next bytes are a message of their own
    TMontadorMensagens pausa(TLeiauteMensagem::ItemCompleto);
    pausa.Recebe(itemA + QByteArray(300, 'x'), 0);
    EXPECT_EQ(pausa.Recebe(kItemB.toLatin1(), TMontadorMensagens::kPrazoFragmentoMs + 1).mensagens, QStringList{kItemB});
}

TEST(MontadorMensagens, AReadOfThousandsOfMessagesIsCutInOnePass)
{
    // A controller flood: 4 MiB in one read. Cut message by message over the whole rest of the
    // buffer, one such read took minutes; in one pass it takes a blink (the bound is generous).
    constexpr qsizetype kLeitura = 4 << 20;
    const struct {
        const char *caso;
        TLeiauteMensagem leiaute;
        QByteArray mensagem; // repeated to fill the read
        QString esperada;
    } casos[] = {
        {"item strings back to back", TLeiauteMensagem::ItemCompleto, kItemA.toLatin1(), kItemA},
        {"item strings on lines", TLeiauteMensagem::ItemCompleto, kItemB.toLatin1() + "\r\n", kItemB},
        {"fixed layout on lines", TLeiauteMensagem::Fixo25, kExemplo.toLatin1() + "\r\n", kExemplo},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        const qsizetype n = kLeitura / c.mensagem.size();
        const QByteArray leitura = c.mensagem.repeated(n) + c.mensagem.left(5);
        TMontadorMensagens montador(c.leiaute);
        QElapsedTimer relogio;
        relogio.start();
        const auto r = montador.Recebe(leitura, 0);
        EXPECT_LT(relogio.elapsed(), 20000);
        ASSERT_EQ(r.mensagens.size(), n);
        EXPECT_EQ(r.mensagens.first(), c.esperada);
        EXPECT_EQ(r.mensagens.last(), c.esperada);
        EXPECT_TRUE(r.descartados.isEmpty());
        EXPECT_EQ(montador.Pendente(), QString::fromLatin1(c.mensagem.left(5)));
    }
}

TEST(MensagemControlador, ANewBoxIsAMessageThatDiffersFromTheLastTaken)
{
    const struct {
        QString recebido;
        QString controle;
        bool nova;
    } casos[] = {
        {QString(), QString(), false},
        {QStringLiteral(" \r\n"), QStringLiteral("A"), false},
        {QStringLiteral("A"), QStringLiteral("A"), false},
        {QStringLiteral(" A\r"), QStringLiteral("A"), false},
        {QStringLiteral("B"), QStringLiteral("A"), true},
        {QStringLiteral("A"), QString(), true},
    };
    for (const auto &c : casos)
        EXPECT_EQ(MensagemNova(c.recebido, c.controle), c.nova) << c.recebido.toStdString() << " / " << c.controle.toStdString();

    // A, A, B, A: the repeat is one box, a different message in between makes the third count
    QString controle;
    QStringList tomadas;
    for (const QString &m : {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")}) {
        if (MensagemNova(m, controle)) {
            controle = m.trimmed();
            tomadas << m;
        }
    }
    EXPECT_EQ(tomadas, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")}));
}

TEST(MensagemControlador, TheFixedLayoutBecomesTheItemStringOrARefusal)
{
    const QLocale plantaBr(QLocale::Portuguese, QLocale::Brazil);
    // the worked example: pre-label id 4711
    {
        const TMensagemAplipack m = LeMensagemAplipack(kExemplo, plantaBr);
        ASSERT_TRUE(m.vERRO.isEmpty()) << m.vERRO.toStdString();
        EXPECT_EQ(m.idAlfa, QStringLiteral("AB12345"));
        EXPECT_EQ(MontaItemAplipack(m, 4711), QStringLiteral("0000001230000004711R1012%1250g"));
    }
    const struct {
        const char *caso;
        QString mensagem;
        QString erro;   // empty: read
        QString gramas; // when read
    } casos[] = {
        {"comma as decimal point", QStringLiteral("  AB12345 000123012 12,50"), {}, QStringLiteral("12500")},
        {"weight without decimals, blanks before", QStringLiteral("  AB12345 000123012    25"), {}, QStringLiteral("25000")},
        {"grams with a fraction use the plant's separator", QStringLiteral("  AB12345 000123012 .0005"), {},
         QStringLiteral("0,5")},
        {"text after position 25 is not used", kExemplo + QStringLiteral("XYZ"), {}, QStringLiteral("1250")},
        {"product code of zeros is read (the item chain refuses it)", QStringLiteral("  AB12345 000000012 1.250"), {},
         QStringLiteral("1250")},
        {"24 characters", kExemplo.left(24), ErroTamanhoCodigo(kExemplo.left(24)), {}},
        {"pre-label code of seven zeros", QStringLiteral("  0000000 000123012 1.250"), ERROR_0001, {}},
        {"pre-label code blank", QStringLiteral("          000123012 1.250"), ERROR_0001, {}},
        {"NUL in the pre-label code", QStringLiteral("  AB1") + QChar(0) + QStringLiteral("345 000123012 1.250"),
         ErroTamanhoCodigo(QStringLiteral("  AB1\\x00345 000123012 1.250")), {}},
        {"weight with letters", QStringLiteral("  AB12345 000123012 1.2AB"), ERROR_0002, {}},
        {"weight with two points", QStringLiteral("  AB12345 000123012 1.2.3"), ERROR_0002, {}},
        {"weight blank", QStringLiteral("  AB12345 000123012      "), ERROR_0002, {}},
        {"weight with an exponent", QStringLiteral("  AB12345 000123012 1.0E3"), ERROR_0002, {}},
        {"product code with a letter", QStringLiteral("  AB12345 00A123012 1.250"),
         ErroTamanhoCodigo(QStringLiteral("  AB12345 00A123012 1.250")), {}},
        {"piece count with a blank", QStringLiteral("  AB12345 0001230 2 1.250"), ERROR_0010, {}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        const TMensagemAplipack m = LeMensagemAplipack(c.mensagem, plantaBr);
        EXPECT_EQ(m.vERRO, c.erro);
        if (c.erro.isEmpty()) {
            EXPECT_EQ(m.gramas, c.gramas);
        }
    }

    EXPECT_TRUE(ErroMensagemTorfresma(kItemA).isEmpty());
    EXPECT_EQ(ErroMensagemTorfresma(QStringLiteral("0000010") + QChar(0) + QStringLiteral("1g")),
              ErroTamanhoCodigo(QStringLiteral("0000010\\x001g")));
}

// Counts the station's log lines while it lives (they are not printed: a flood writes many).
class ContaRegistro {
public:
    ContaRegistro() { FAnterior = qInstallMessageHandler(&ContaRegistro::registra); FLinhas = 0; }
    ~ContaRegistro() { qInstallMessageHandler(FAnterior); }
    static int Linhas() { return FLinhas; }

private:
    static void registra(QtMsgType, const QMessageLogContext &, const QString &) { ++FLinhas; }
    static inline std::atomic<int> FLinhas{0};
    QtMessageHandler FAnterior;
};

// The numbers of the monitor's lines that match `padrao` (its first capture), summed.
quint64 somaContagens(const QStringList &linhas, const QString &padrao)
{
    const QRegularExpression re(padrao);
    quint64 soma = 0;
    for (const QString &l : linhas)
        if (const auto m = re.match(l); m.hasMatch())
            soma += m.captured(1).toULongLong();
    return soma;
}

class LinkControlador : public ::testing::Test {
protected:
    std::shared_ptr<TCamposRecebidos> campos = std::make_shared<TCamposRecebidos>();
    QTcpServer servidor;
    QStringList monitor;

    int linhasMonitor(const QString &inicio) const
    {
        int n = 0;
        for (const QString &l : monitor)
            n += l.startsWith(inicio) ? 1 : 0;
        return n;
    }

    std::unique_ptr<TLinkControlador> escuta(const QList<QHostAddress> &permitidos)
    {
        auto link = std::make_unique<TLinkControlador>(campos, TCamposRecebidos::vRetornossServerAutomatizacao, false,
                                                       TLeiauteMensagem::ItemCompleto);
        link->Monitoragem = [this](const QString &t) { monitor << t; };
        link->EscutaServidor(&servidor, permitidos);
        EXPECT_TRUE(servidor.listen(QHostAddress::Any, 0));
        return link;
    }
};

TEST_F(LinkControlador, OnlyTheConfiguredControllerIsLetIn)
{
    EXPECT_TRUE(TLinkControlador::PeerPermitido(QHostAddress(QStringLiteral("::ffff:127.0.0.1")),
                                                {QHostAddress(QStringLiteral("127.0.0.1"))}));
    EXPECT_FALSE(TLinkControlador::PeerPermitido(QHostAddress(QStringLiteral("127.0.0.2")),
                                                 {QHostAddress(QStringLiteral("127.0.0.1"))}));
    EXPECT_EQ(TLinkControlador::EnderecosControlador(QStringLiteral(" 10.1.2.3 ")),
              QList<QHostAddress>{QHostAddress(QStringLiteral("10.1.2.3"))});

    // another machine is configured: a peer on this one is dropped and nothing it sent is taken
    auto link = escuta({QHostAddress(QStringLiteral("192.0.2.1"))});
    QTcpSocket intruso;
    intruso.connectToHost(QHostAddress::LocalHost, servidor.serverPort());
    intruso.write(kItemA.toLatin1()); // sent as soon as the connection is up
    EXPECT_TRUE(espera([&] { return intruso.state() == QAbstractSocket::UnconnectedState && !monitor.isEmpty(); }));
    TMensagemRecebida m;
    EXPECT_FALSE(link->Fila()->Toma(m));
    EXPECT_TRUE(campos->Le(TCamposRecebidos::vRetornossServerAutomatizacao).isEmpty());
    ASSERT_FALSE(monitor.isEmpty());
    EXPECT_TRUE(monitor.last().startsWith(QStringLiteral("Conexão recusada de ")));

    // many such peers: the first has its line, the rest are counted
    std::vector<std::unique_ptr<QTcpSocket>> intrusos;
    for (int i = 0; i < 30; ++i) {
        intrusos.push_back(std::make_unique<QTcpSocket>());
        intrusos.back()->connectToHost(QHostAddress::LocalHost, servidor.serverPort());
    }
    const QString mais = QStringLiteral("^Mais (\\d+) conexões recusadas");
    EXPECT_TRUE(espera([&] { return 1 + somaContagens(monitor, mais) >= 31; }, 10000));
    EXPECT_EQ(linhasMonitor(QStringLiteral("Conexão recusada de ")), 1);
    EXPECT_EQ(somaContagens(monitor, mais), 30u);
}

TEST_F(LinkControlador, ConnectionsPastTheLimitAreRefusedAndLoggedOnce)
{
    auto link = escuta({});
    constexpr int kExtras = 20;
    std::vector<std::unique_ptr<QTcpSocket>> clientes;
    for (int i = 0; i < TLinkControlador::kMaxConexoes; ++i) {
        clientes.push_back(std::make_unique<QTcpSocket>());
        clientes.back()->connectToHost(QHostAddress::LocalHost, servidor.serverPort());
        ASSERT_TRUE(espera([&] { return link->ConexoesAtivas() == i + 1; }));
    }
    for (int i = 0; i < kExtras; ++i) {
        clientes.push_back(std::make_unique<QTcpSocket>());
        clientes.back()->connectToHost(QHostAddress::LocalHost, servidor.serverPort());
    }
    const auto cortados = [&] {
        int n = 0;
        for (const auto &c : clientes)
            n += c->state() == QAbstractSocket::UnconnectedState ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(espera([&] { return cortados() == kExtras; }));
    EXPECT_EQ(link->ConexoesAtivas(), TLinkControlador::kMaxConexoes);
    EXPECT_EQ(linhasMonitor(QStringLiteral("Conexão recusada de ")), 1);
    for (int i = 0; i < TLinkControlador::kMaxConexoes; ++i)
        EXPECT_EQ(clientes[i]->state(), QAbstractSocket::ConnectedState) << "the connections in use stay";

    // the ones in use still deliver boxes
    clientes[1]->write(kItemA.toLatin1());
    ASSERT_TRUE(espera([&] { return link->Fila()->Pendentes() == 1; }));

    // below the limit again: the refusals are counted in one line, and a new controller gets in
    clientes[0]->disconnectFromHost();
    ASSERT_TRUE(espera([&] { return link->ConexoesAtivas() == TLinkControlador::kMaxConexoes - 1; }));
    EXPECT_TRUE(monitor.contains(QStringLiteral("%1 conexões recusadas no limite de %2 conexões")
                                     .arg(kExtras)
                                     .arg(TLinkControlador::kMaxConexoes)));
    QTcpSocket outro;
    outro.connectToHost(QHostAddress::LocalHost, servidor.serverPort());
    EXPECT_TRUE(espera([&] { return link->ConexoesAtivas() == TLinkControlador::kMaxConexoes; }));
}

TEST_F(LinkControlador, AFloodIsTakenAtABoundedPaceAndLoggedOncePerInterval)
{
    // A controller gone mad: 2 MiB in one burst, each block a box and an oversized junk line. Taken
    // all at once it froze the screen for minutes and wrote a log line per block; now the screen
    // keeps running, the station takes at most its share per read and per second, and the drops
    // are counted in one line per interval.
    ContaRegistro registro;
    auto link = escuta({});
    const QByteArray bloco = kItemA.toLatin1() + "\r\n" + QByteArray(300, 'x') + "\r\n";
    const qsizetype blocos = (2 << 20) / bloco.size();

    QTcpSocket controlador;
    controlador.connectToHost(QHostAddress::LocalHost, servidor.serverPort());
    ASSERT_TRUE(espera([&] { return link->ConexoesAtivas() == 1; }));

    // the screen's own timer: the largest gap between its ticks shows a freeze
    QElapsedTimer desdeTique;
    qint64 maiorIntervalo = 0;
    QTimer tela;
    QObject::connect(&tela, &QTimer::timeout, [&] {
        maiorIntervalo = qMax(maiorIntervalo, desdeTique.restart());
    });
    desdeTique.start();
    tela.start(10);

    QElapsedTimer relogio;
    relogio.start();
    controlador.write(bloco.repeated(blocos));
    quint64 descartadas = 0;
    qsizetype maiorLeitura = 0;
    const auto tomadas = [&] {
        descartadas += link->Fila()->TomaDescartadas();
        maiorLeitura = qMax(maiorLeitura, campos->Le(TCamposRecebidos::vRetornossServerAutomatizacao).size());
        const qint64 bytes = qint64(link->Fila()->Pendentes() + descartadas) * bloco.size();
        // the peer's seconds start with its first read, after the clock's: never more than this
        EXPECT_LE(bytes, TLinkControlador::kBytesPorSegundo * (relogio.elapsed() / 1000 + 1));
        return link->Fila()->Pendentes() + descartadas;
    };
    EXPECT_TRUE(espera([&] { return tomadas() >= quint64(blocos); }, 60000));
    EXPECT_EQ(tomadas(), quint64(blocos)) << "the blocks held back are whole boxes, not fragments";
    EXPECT_GE(relogio.elapsed(), 1000) << "2 MiB is more than one second's share";
    EXPECT_LE(maiorLeitura, TLinkControlador::kBytesPorLeitura);
    EXPECT_LT(maiorIntervalo, 3000);
    tela.stop();

    // the queue kept the first boxes in order, the rest were counted
    EXPECT_EQ(link->Fila()->Pendentes(), TFilaMensagens::kLimite);
    TMensagemRecebida m;
    ASSERT_TRUE(link->Fila()->Toma(m));
    EXPECT_EQ(m.texto, kItemA);

    // one line for the first junk line, then the count once per interval, adding up to all of them
    const QString mais = QStringLiteral("^Mais (\\d+) textos incompletos descartados");
    EXPECT_TRUE(espera([&] { return 1 + somaContagens(monitor, mais) >= quint64(blocos); }, 10000));
    EXPECT_EQ(linhasMonitor(QStringLiteral("Texto incompleto descartado: ")), 1);
    EXPECT_EQ(1 + somaContagens(monitor, mais), quint64(blocos));
    EXPECT_LE(monitor.size(), 2 + relogio.elapsed() / 1000 + 2);
    EXPECT_LE(registro.Linhas(), 2 * monitor.size());
}

TEST_F(LinkControlador, RepliesGoToTheMessagesConnectionAndALostOneIsOnlyLogged)
{
    auto link = escuta({QHostAddress(QStringLiteral("127.0.0.1"))});
    // no controller yet: the reply is lost, not an error
    EXPECT_FALSE(link->Responde(QStringLiteral("200: Transação OK"), 1));
    EXPECT_TRUE(monitor.last().startsWith(QStringLiteral("Resposta não enviada")));

    QTcpSocket primeiro, segundo;
    for (QTcpSocket *s : {&primeiro, &segundo}) {
        s->connectToHost(QHostAddress::LocalHost, servidor.serverPort());
        ASSERT_TRUE(espera([&] { return s->state() == QAbstractSocket::ConnectedState && link->ConexoesAtivas() >= 1; }));
    }
    ASSERT_TRUE(espera([&] { return link->ConexoesAtivas() == 2; }));
    // the second connection sends a box in two pieces
    segundo.write(kItemB.left(10).toLatin1());
    ASSERT_TRUE(espera([&] { return !campos->Le(TCamposRecebidos::vRetornossServerAutomatizacao).isEmpty(); }));
    TMensagemRecebida m;
    EXPECT_FALSE(link->Fila()->Toma(m)) << "half a message is no box";
    segundo.write(kItemB.mid(10).toLatin1());
    ASSERT_TRUE(espera([&] { return link->Fila()->Pendentes() == 1; }));
    ASSERT_TRUE(link->Fila()->Toma(m));
    EXPECT_EQ(m.texto, kItemB);

    ASSERT_TRUE(link->Responde(QStringLiteral("400: ") + ERROR_0004, m.conexao));
    ASSERT_TRUE(espera([&] { return segundo.bytesAvailable() > 0; }));
    EXPECT_EQ(QString::fromLatin1(segundo.readAll()), QStringLiteral("400: ") + ERROR_0004);
    EXPECT_EQ(primeiro.bytesAvailable(), 0);

    // that connection gone: the controller's other connection gets the reply
    segundo.disconnectFromHost();
    ASSERT_TRUE(espera([&] { return link->ConexoesAtivas() == 1; }));
    ASSERT_TRUE(link->Responde(QStringLiteral("200: Transação OK"), m.conexao));
    ASSERT_TRUE(espera([&] { return primeiro.bytesAvailable() > 0; }));
    EXPECT_EQ(primeiro.readAll(), QStringLiteral("200: Transação OK").toLatin1()) << "single-byte text, no terminator";
}

// A message the journal of codes cannot take is not queued (the line stops on the journal's
// fault): a controller that waits for a reply to every message gets its refusal at once, the one
// its row gets, instead of waiting for nothing.
TEST_F(LinkControlador, AMessageTheJournalRefusesIsAnsweredWithItsRefusal)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("codigos.diario"));
    auto diario = std::make_shared<TDiarioCodigos>(arquivo);
    {
        // the disk fills: from then on the journal refuses every record until it is rewritten
        rlimit antes{};
        ::getrlimit(RLIMIT_FSIZE, &antes);
        void (*sinal)(int) = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit cheio{static_cast<rlim_t>(QFileInfo(arquivo).size()), antes.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &cheio);
        quint64 seq = 0;
        const bool guardado = diario->Recebido(QStringLiteral("leitor"), QStringLiteral("antes"), &seq);
        ::setrlimit(RLIMIT_FSIZE, &antes);
        ::signal(SIGXFSZ, sinal);
        ASSERT_FALSE(guardado);
    }
    campos->DefineDiario(diario);
    auto link = escuta({QHostAddress(QStringLiteral("127.0.0.1"))});
    link->RespondeMensagens = true;
    QTcpSocket controlador;
    controlador.connectToHost(QHostAddress::LocalHost, servidor.serverPort());
    ASSERT_TRUE(espera([&] { return link->ConexoesAtivas() == 1; }));
    controlador.write(kItemB.toLatin1());
    ASSERT_TRUE(espera([&] { return controlador.bytesAvailable() > 0; }));
    EXPECT_EQ(QString::fromLatin1(controlador.readAll()), kPrefixoRespostaErro + kMensagemCodigoNaoGuardado);
    EXPECT_EQ(link->Fila()->Pendentes(), 0) << "not handled without its record";
    quint64 descartados = 0;
    const QList<TCamposRecebidos::TNaoGuardado> naoGuardados = campos->TomaNaoGuardados(&descartados);
    ASSERT_EQ(naoGuardados.size(), 1) << "its refusal row is still to be written";
    EXPECT_EQ(naoGuardados.first().texto, kItemB);
}

} // namespace
