// Line controller messages without the station: how a TCP stream is cut into messages, which
// message counts as a new box, how a fixed-layout message becomes the item string, and the
// link's peer check and replies over real loopback sockets.

#include "peripherals/montador_mensagens.h"
#include "production/link_controlador.h"
#include "production/mensagem_controlador.h"
#include "rules/codigos_erro.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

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

    // an oversized line is dropped on its own: the box behind it in the same read is taken
    r = fixo.Recebe(QByteArray(1000, 'x') + "\r\n" + kItemB.toLatin1(), 20);
    EXPECT_EQ(r.mensagens, QStringList{kItemB});
    ASSERT_EQ(r.descartados.size(), 1);
    EXPECT_EQ(r.descartados.first().size(), 1000);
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

class LinkControlador : public ::testing::Test {
protected:
    std::shared_ptr<TCamposRecebidos> campos = std::make_shared<TCamposRecebidos>();
    QTcpServer servidor;
    QStringList monitor;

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

} // namespace
