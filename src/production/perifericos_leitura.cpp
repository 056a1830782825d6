#include "production/perifericos_leitura.h"

#include "db/query.h"
#include "db/u_tavro.h"
#include "peripherals/advertencia.h"
#include "peripherals/log.h"
#include "peripherals/packet_framer.h"
#include "peripherals/portas.h"
#include "peripherals/quadro_toledo.h"
#include "peripherals/vigia_porta.h"
#include "production/aquisicao.h"
#include "production/automacao_asuan.h"
#include "production/log.h"
#include "production/porta_dedicada.h"
#include "production/recepcao_leitor.h"
#include "production/portas_estacao.h"
#include "production/thread_leitura.h"
#include "rules/codigos_erro.h"
#include "ui/tratamento_excecao.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cmath>

namespace tavro {

using production::lcProducao;
using namespace std::chrono_literals;

namespace {

// A poll that found nothing pauses this long before it looks again (or less, when a receipt
// wakes it): an idle station costs next to no processor and still reacts within a blink.
constexpr auto kPausaEspera = 25ms;
// Between two rounds of an "Asuan" line that found no item: fifty reads of the identifier a
// second keep a box waiting 10 ms on average, at about 1 % of a core here (a PLC answers such a
// read in a millisecond).
constexpr auto kPausaCLP = 20ms;
// Wait before a client socket is opened again.
constexpr int kEsperaReaberturaMs = 250;

// The endpoint SetarConfiguracaoClient reconnects to.
const QString kHostClientePadrao = QStringLiteral("127.0.0.1");
constexpr int kPortaClientePadrao = 2000;

const QString kEsteiraAsuan = QStringLiteral("Asuan");
const QString kEsteiraTorfresma = QStringLiteral("Torfresma");
const QString kEsteiraAplipack = QStringLiteral("Aplipack");

QString caractere(qint32 codigo)
{
    return codigo == 0 ? QString() : QString(QChar(static_cast<char16_t>(codigo)));
}

} // namespace

QString CompletaZerosEsquerda(const QString &texto, int tamanho)
{
    return texto.size() >= tamanho ? texto : texto.rightJustified(tamanho, QLatin1Char('0'));
}

qint32 MilissegundosDoDia(const QDateTime &momento)
{
    const QTime t = momento.time();
    return ((t.hour() * 60 + t.minute()) * 60 + t.second()) * 1000 + t.msec();
}

QString AparaTexto(const QString &texto)
{
    qsizetype inicio = 0;
    qsizetype fim = texto.size();
    while (inicio < fim && texto.at(inicio).unicode() <= 32)
        ++inicio;
    while (fim > inicio && texto.at(fim - 1).unicode() <= 32)
        --fim;
    return texto.mid(inicio, fim - inicio);
}

QString TextoDecimal(double valor, const QLocale &formato)
{
    QLocale semGrupos = formato;
    semGrupos.setNumberOptions(QLocale::OmitGroupSeparator);
    return semGrupos.toString(valor, 'g', 15);
}

TPerifericosLeitura::TPerifericosLeitura(TThreadLeitura &thread)
    : FThread(thread)
{
}

TPerifericosLeitura::~TPerifericosLeitura()
{
    LiberaComponentes();
}

void TPerifericosLeitura::LiberaComponentes()
{
    if (FLinkControlador)
        FLinkControlador->ConexoesMudaram = nullptr;
    // UI thread: the components are that thread's objects
    for (const auto &dedicada : {FPortaLeitor.get(), FPortaBalanca.get()})
        if (dedicada)
            dedicada->Devolve();
    const QList<QPointer<QObject>> componentes = std::exchange(FComponentes, {});
    FListaDeBalanca.clear();
    for (const QPointer<QObject> &componente : componentes)
        delete componente.data();
}

// ---------------------------------------------------------------------------------------------
// Set-up (UI thread)
// ---------------------------------------------------------------------------------------------

void TPerifericosLeitura::VerificarPerifericos(TPortasEstacao &portas)
{
    FPortas = &portas;
    TEstadoItem &item = FThread.Item();

    // 1. The thread's line.
    {
        db::Query q;
        q.prepare(FThread.SqlConsulta(QStringLiteral("Q_LinhaProducao")));
        q.bind(QStringLiteral("id_linha_producao"), FThread.LinhaTela(QStringLiteral("id_linha_producao")).toLongLong());
        q.exec();
        FLinhaSetup = q.next() ? TLinhaConsulta::DaConsulta(q) : TLinhaConsulta();
    }

    // 2.
    item.vHabilitado_UE = FThread.ParametroPlanta(QStringLiteral("habilitado_ue")).toInt() == 1;

    // 3.
    if (item.vEsteira == kEsteiraAplipack)
        ConfiguraAplipack();
    else if (item.vEsteira == kEsteiraTorfresma)
        ConfiguraTorfresma();
    else
        ConfiguraGenerica();
}

// ConfiguraAplipack and ConfiguraTorfresma: link_controlador.cpp, with the controllers' acquisition.

void TPerifericosLeitura::ConfiguraGenerica()
{
    TPortasEstacao &portas = *FPortas;
    const qint64 empresa = FThread.LinhaTela(QStringLiteral("codigo_empresa")).toLongLong();

    // 1. The reader.
    auto *leitor = new QSerialPort(portas.ComPortLeitor());
    leitor->setObjectName(QStringLiteral("ComPortLeitor"));
    auto *pacotesLeitor = new peripherals::PacketFramer(portas.DataPacketLeitor());
    pacotesLeitor->setObjectName(QStringLiteral("DataPacketLeitor"));
    FComponentes << leitor << pacotesLeitor;
    ComPortLeitor = leitor;
    DataPacketLeitor = pacotesLeitor;
    QObject::connect(pacotesLeitor, &peripherals::PacketFramer::packet, &portas, &TPortasEstacao::DataPacketLeitorPacket);

    // 2. The default scale item.
    {
        db::Query q;
        q.prepare(FThread.SqlConsulta(QStringLiteral("Q_Balanca")));
        q.bind(QStringLiteral("NOME_ESTACAO"), tavro::NomeEstacao());
        q.bind(QStringLiteral("CODIGO_EMPRESA"), empresa);
        q.exec();
        if (!q.next()) {
            ExibeAdvertencia(kSemBalancas, kTituloAviso);
            throw TCriacaoAbortada(kSemBalancas);
        }
        FIndiceBalanca = q.asInteger(QStringLiteral("INDICE"));
        FItemBalancaPadrao = static_cast<qint32>(q.asInteger(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")));
    }

    // 3. The scale's port and framer, and its socket (only the station's read handler).
    auto *balanca = new QSerialPort(portas.ComPortBalanca());
    balanca->setObjectName(QStringLiteral("ComPortBalanca"));
    auto *pacotesBalanca = new peripherals::PacketFramer(portas.DataPacketBalanca());
    pacotesBalanca->setObjectName(QStringLiteral("DataPacketBalanca"));
    auto *socketBalanca = new QTcpSocket(portas.ClientBalanca());
    socketBalanca->setObjectName(QStringLiteral("ssClientBalanca"));
    FComponentes << balanca << pacotesBalanca << socketBalanca;
    ComPortBalanca = balanca;
    DataPacketBalanca = pacotesBalanca;
    ssClientBalanca = socketBalanca;
    QObject::connect(pacotesBalanca, &peripherals::PacketFramer::packet, &portas,
                     &TPortasEstacao::DataPacketBalancaPacket);
    portas.LigaClientBalanca(socketBalanca);

    // 4.
    objBalanca = TBalanca();

    // 5.
    parametrizado = true;
    parametroPeriferico = CarregaParametrizacaoPeriferico(static_cast<qint32>(empresa), tavro::NomeEstacao(),
                                                          FItemBalancaPadrao);

    // 6.
    if (parametroPeriferico.TerminalSemPortaSerial != 0) {
        ExibeAdvertencia(kTerminalSemPortaSerial, kTituloAviso);
        throw TCriacaoAbortada(kTerminalSemPortaSerial);
    }

    // 7-11.
    CriaListaBalanca();
    SetarConfiguracaoLeitor();
    if (parametroPeriferico.TipoRotinaBalanca == QLatin1String("G"))
        SetarConfiguracaoBalancaGenerica();
    pesagemAtiva = false;
    SetarConfiguracaoBalanca();

    // The ports that opened are kept read for the whole run: one whose device goes away is
    // closed, reported and opened again when it comes back.
    VigiaPortas();

    // Neither the reader's codes nor the scale's frames wait for the screen (porta_dedicada.h). A
    // port missing now goes over too, closed: its watcher opens it there once the device appears.
    if (ComPortLeitor && (ComPortLeitor->isOpen() || FVigiaLeitor) && DataPacketLeitor) {
        TThreadLeitura *thread = &FThread;
        auto recepcao = std::make_shared<TRecepcaoLeitor>(FThread.CamposCompartilhados(),
                                                          [thread](const QString &texto) { thread->Monitoragem(texto); });
        GravaPorta(QStringLiteral("leitor"), *ComPortLeitor, *DataPacketLeitor);
        FPortaLeitor = std::make_unique<TPortaDedicada>(QStringLiteral("PortaLeitor"));
        FPortaLeitor->Assume(ComPortLeitor.data(), DataPacketLeitor.data(),
                             [recepcao](const QString &pacote) { recepcao->Recebe(pacote); });
    }
    if (parametroPeriferico.balancaComunicacao == QLatin1String("S") && ComPortBalanca
        && (ComPortBalanca->isOpen() || FVigiaBalanca) && DataPacketBalanca) {
        GravaPorta(QStringLiteral("balanca"), *ComPortBalanca, *DataPacketBalanca);
        FPortaBalanca = std::make_unique<TPortaDedicada>(QStringLiteral("PortaBalanca"));
        FPortaBalanca->Assume(ComPortBalanca.data(), DataPacketBalanca.data(),
                              [campos = FThread.CamposCompartilhados()](const QString &pacote) {
                                  campos->Registra(gravacao::kBalanca, pacote);
                                  campos->Grava(TCamposRecebidos::vRetornoComPortBalanca, AparaTexto(pacote));
                              });
    }
}

void TPerifericosLeitura::GravaPorta(const QString &dispositivo, const QSerialPort &porta,
                                     const peripherals::PacketFramer &pacotes)
{
    // what a replay needs to put the recorded packets back on the wire: the port's plant name
    // and the framing the station cut them with
    FThread.Campos().Registra(gravacao::kPorta, 0,
                              gravacao::FormataCampos({{QStringLiteral("dispositivo"), dispositivo},
                                                       {QStringLiteral("porta"), NomePorta(porta)},
                                                       {QStringLiteral("inicio"), pacotes.startString()},
                                                       {QStringLiteral("fim"), pacotes.stopString()}}));
}

void TPerifericosLeitura::VigiaPortas()
{
    const auto vigia = [this](QSerialPort *porta, peripherals::PacketFramer *pacotes, const QString &papel,
                              TFalhaEstacao falha) {
        // a port with no plant name was never configured: nothing to wait for
        if (!porta || (!porta->isOpen() && NomePorta(*porta).isEmpty()))
            return QPointer<peripherals::VigiaPorta>();
        const QString nome = NomePorta(*porta);
        const QString perdida = QStringLiteral("%1 (%2) desconectado: tentando reabrir a porta...").arg(papel, nome);
        QPointer<peripherals::PacketFramer> framer = pacotes;
        return QPointer<peripherals::VigiaPorta>(new peripherals::VigiaPorta(
            porta, [this, framer, perdida, papel, nome, falha](bool disponivel, const QString &motivo) {
                // on the port's thread (the reader's has its own); the controller is told queued
                if (framer)
                    framer->reset();
                FThread.Monitoragem(disponivel ? QStringLiteral("%1 (%2) reconectado").arg(papel, nome)
                                               : perdida + QStringLiteral(" (") + motivo + QLatin1Char(')'));
                FThread.Falha(falha, !disponivel, nome);
                FThread.DispositivoMudou(disponivel, perdida);
            }));
    };
    FVigiaLeitor = vigia(ComPortLeitor.data(), DataPacketLeitor.data(), QStringLiteral("Leitor"), TFalhaEstacao::Leitor);
    FVigiaBalanca =
        vigia(ComPortBalanca.data(), DataPacketBalanca.data(), QStringLiteral("Balança"), TFalhaEstacao::Balanca);
    // one missing now (after its warning) is waited for as one that went away
    for (const QPointer<peripherals::VigiaPorta> &v : {FVigiaLeitor, FVigiaBalanca})
        if (v && v->parent() && !static_cast<QSerialPort *>(v->parent())->isOpen())
            v->ComecaPerdida(QStringLiteral("não encontrado ao iniciar"));
}

void TPerifericosLeitura::CriaListaBalanca()
{
    if (FListaCriada)
        return;
    FListaCriada = true;
    const qint64 empresa = FThread.LinhaTela(QStringLiteral("codigo_empresa")).toLongLong();

    db::Query q;
    q.prepare(FThread.SqlConsulta(QStringLiteral("Q_ListaBalanca")));
    q.bind(QStringLiteral("CODIGO_EMPRESA"), empresa);
    q.bind(QStringLiteral("NOME_ESTACAO"), tavro::NomeEstacao());
    q.exec();
    QList<qint32> itens;
    while (q.next())
        itens << static_cast<qint32>(q.asInteger(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")));

    for (const qint32 itemBalanca : std::as_const(itens)) {
        // a record of its own: parametroPeriferico keeps the default scale's values
        const TParametrizacaoPeriferico registro =
            CarregaParametrizacaoPeriferico(static_cast<qint32>(empresa), tavro::NomeEstacao(), itemBalanca);
        QObject *objeto = nullptr;
        if (registro.balancaComunicacao == QLatin1String("S")) {
            auto *porta = new QSerialPort(FPortas.data());
            porta->setObjectName(QStringLiteral("ComPortBalanca"));
            objeto = porta;
        } else if (registro.balancaComunicacao == QLatin1String("I")) {
            objeto = new QTcpSocket(FPortas.data());
        }
        if (!objeto)
            continue;
        FComponentes << objeto;
        FListaDeBalanca << objeto;
    }
}

QObject *TPerifericosLeitura::ObtemBalanca(int indice) const
{
    if (indice < 0 || indice >= FListaDeBalanca.size())
        return nullptr;
    return FListaDeBalanca.at(indice).data();
}

void TPerifericosLeitura::SetarConfiguracaoLeitor()
{
    ConfiguraPortaLeitor(ComPortLeitor.data(), DataPacketLeitor.data(), parametroPeriferico);
}

void TPerifericosLeitura::SetarConfiguracaoBalancaGenerica()
{
    const TParametrizacaoPeriferico &p = parametroPeriferico;
    objBalanca.SetPosicaoCaracterEstabilizacao(static_cast<qint16>(p.PosicoesInicioEstab));
    objBalanca.SetCaracterPesoEstavel(p.CaracterEstab);
    objBalanca.SetPosicaoInicioPeso(static_cast<qint16>(p.PosicoesInicioPeso));
    objBalanca.SetTamanhoPeso(static_cast<qint16>(p.TamanhoString));
    objBalanca.SetCasasDecimaisPeso(static_cast<qint16>(p.NumeroDecimais));
    objBalanca.SetUtilizaEstabilizacaoBalanca(static_cast<qint16>(p.UtilizaEstabilizacaoBalanca));
    objBalanca.SetQuantidadeVerificacoesPeso(static_cast<qint16>(p.QuantidadeVerificacaoPeso));
    objBalanca.SetUtilizaProtocoloPrt1(p.protocoloBalancaPrix == 1);
    objBalanca.SetTamanhoBuffer(static_cast<qint16>(p.TamanhoBuffer));
    objBalanca.SetCaracterInicioString(p.CaracterInicio);
}

void TPerifericosLeitura::SetarConfiguracaoBalanca()
{
    if (parametroPeriferico.balancaComunicacao == QLatin1String("S")) {
        // 1.
        FechaPorta(ssClientBalanca.data());
        // 2. The list's port at the item's index; when that position holds no serial port the
        // thread's own scale port stays in use, so the cycle still has one.
        if (auto *porta = qobject_cast<QSerialPort *>(ObtemBalanca(static_cast<int>(FIndiceBalanca))))
            ComPortBalanca = porta;
        else
            qCWarning(lcProducao, "balança padrão: a posição %lld da lista de balanças não é uma porta serial",
                      static_cast<long long>(FIndiceBalanca));
        if (!ComPortBalanca)
            return;
        DataPacketBalanca->setDevice(ComPortBalanca.data());
        // 3.
        DataPacketBalanca->setStartString(caractere(parametroPeriferico.CaracterInicio));
        DataPacketBalanca->setStopString(caractere(parametroPeriferico.CaracterFim));
        DataPacketBalanca->setSourceName(parametroPeriferico.PortaComunicacao);
        // 4.
        if (ComPortBalanca->isOpen())
            FechaPorta(ComPortBalanca.data());
        // 5.
        ConfiguraPortaBalanca(ComPortBalanca.data(), parametroPeriferico);
        // 6.
        parametroPeriferico.id_parametro_balanca_item = FItemBalancaPadrao;
        // 7.
        DetectaPortaBalanca(parametroPeriferico, ComPortBalanca.data());
        objBalanca.SetOrigem(parametroPeriferico.PortaComunicacao);
    } else if (parametroPeriferico.balancaComunicacao == QLatin1String("I") && ssClientBalanca
               && ssClientBalanca->state() == QAbstractSocket::UnconnectedState) {
        FechaPorta(ComPortBalanca.data());
        ConfiguraPortaBalanca(ssClientBalanca.data(), parametroPeriferico);
        VerificaConexaoSocket(ssClientBalanca.data());
        objBalanca.SetOrigem(parametroPeriferico.balancaIP + QLatin1Char(':')
                             + QString::number(parametroPeriferico.balancaIpPorta));
    }
}

void TPerifericosLeitura::SetarConfiguracaoClient()
{
    if (!ssClientAutomatizacao || ssClientAutomatizacao->state() != QAbstractSocket::UnconnectedState)
        return;
    try {
        ssClientAutomatizacao->abort();
        ssClientAutomatizacao->close();
        QThread::msleep(kEsperaReaberturaMs);
        ConectaSocket(*ssClientAutomatizacao, kHostClientePadrao, kPortaClientePadrao);
    } catch (const std::exception &e) {
        ExibeAdvertencia(TextoFalhaAberturaSocket(kHostClientePadrao, kPortaClientePadrao, QString::fromUtf8(e.what())));
    }
    VerificaConexaoSocket(ssClientAutomatizacao.data());
}

// ---------------------------------------------------------------------------------------------
// Acquisition (reading thread)
// ---------------------------------------------------------------------------------------------

void TPerifericosLeitura::Pausa(std::chrono::microseconds prazo)
{
    TCamposRecebidos &campos = FThread.Campos();
    campos.Aguarda(campos.Geracao(), prazo);
}

QString TPerifericosLeitura::LeituraPreEtiquetaPeso()
{
    const QString &esteira = FThread.Item().vEsteira;
    if (esteira == kEsteiraAsuan) {
        // The PLC is asked at a bounded rate: an idle line costs one read per pause, not a core.
        const QString item = FThread.Asuan().LeituraItemOPC();
        if (item.isEmpty() && FThread.Item().vERRO.isEmpty() && !FThread.PararSolicitado())
            Pausa(kPausaCLP);
        return item;
    }
    if (esteira == kEsteiraTorfresma && FFilaControlador)
        return LeituraTorfresma();
    if (esteira == kEsteiraAplipack && FFilaControlador)
        return LeituraAplipack();
    if (esteira == kEsteiraTorfresma || esteira == kEsteiraAplipack)
        return AguardaSemAquisicao();
    return LeituraSerial();
}

QString TPerifericosLeitura::AguardaSemAquisicao()
{
    // The PLC and controller links deliver their items through their own branches, which are not
    // part of this station yet: it waits for the stop request and takes no item.
    if (!FSemAquisicaoRelatado) {
        FSemAquisicaoRelatado = true;
        qCWarning(lcProducao, "equipamento %s: aquisição de itens não disponível nesta estação",
                  qUtf8Printable(FThread.Item().vEsteira));
    }
    while (!FThread.PararSolicitado())
        Pausa(kPausaEspera * 10);
    return QString();
}

QString TPerifericosLeitura::CodigoLido()
{
    // A code taken from the queue stays pending until its item has an outcome: an item whose
    // look-ups were cut by a lost database connection is read again with the same code.
    if (FTemCodigoPendente)
        return FCodigoPendente;
    TCamposRecebidos &campos = FThread.Campos();
    for (;;) {
        const quint64 vista = campos.Geracao();
        if (const quint64 cheia = campos.TomaCodigosDescartados(); cheia > 0) {
            qCWarning(lcProducao, "leitor: fila de códigos cheia, %llu códigos descartados",
                      static_cast<unsigned long long>(cheia));
            FThread.Monitoragem(QStringLiteral("Leitor: fila de códigos cheia, %1 códigos descartados").arg(cheia));
        }
        if (FThread.PararSolicitado())
            return QString();
        campos.VerificaDiario(); // a full disk ends the wait: the cycle stops on it
        QString codigo;
        quint64 seq = 0;
        while (campos.TomaCodigo(codigo, &seq)) {
            codigo = AparaTexto(codigo);
            if (codigo.isEmpty()) {
                FThread.ConcluiDiario(seq); // nothing to handle
                continue;
            }
            FCodigoPendente = codigo;
            FTemCodigoPendente = true;
            seqItem = seq;
            campos.DefineCaixaGravacao(seq);
            return codigo;
        }
        campos.Aguarda(vista, kPausaEspera);
    }
}

void TPerifericosLeitura::ConcluiCodigo()
{
    FTemCodigoPendente = false;
    FCodigoPendente.clear();
}

QString TPerifericosLeitura::LeituraSerial()
{
    TEstadoItem &item = FThread.Item();

    // 1-2.
    QString resultado;
    const QString codigo = CodigoLido();

    [&] {
        // 3. Asked to stop while waiting: no item (a code taken stays for a later run of this
        // thread only as far as this object lives: the run ends).
        if (FThread.PararSolicitado())
            return;

        // Refusals before any look-up carry the station's line when one line is chosen.
        const qint64 linhaTela = FThread.LinhaTela(QStringLiteral("id_linha_producao")).toLongLong();

        // 4. A code of another length, or one holding control bytes, is not a code of the layout;
        // what it held is kept in a form the log row can store.
        if (!CodigoNoLeiaute(codigo)) {
            resultado = kItemZerado;
            item.vERRO = ErroTamanhoCodigo(TextoSeguro(codigo));
            if (linhaTela != 0)
                item.vLinhaProducao = linhaTela;
            return;
        }
        resultado = codigo;

        // 5. No pre-label id in positions 10 to 19 (all zeros, or a misread with anything but
        // digits there).
        const QString idPreEtiqueta = codigo.mid(9, 10);
        if (!IdPreEtiquetaLido(codigo)) {
            item.vERRO = ERROR_0001;
            if (linhaTela != 0)
                item.vLinhaProducao = linhaTela;
        }

        // 6-7. The pre-label, its line and the id of the box's log row in one round trip: each
        // round trip after the line sat idle wakes the database anew.
        if (item.vERRO.isEmpty()) {
            db::Query q;
            q.prepare(kSqlAquisicaoCaixa);
            q.bind(QStringLiteral("id_pre_etiqueta"), idPreEtiqueta.toLongLong());
            q.exec();
            q.next();
            item.vIdRegistro = q.asInteger(QStringLiteral("id_producao_automatica"));
            if (q.isNull(QStringLiteral("id_pre_etiqueta"))) {
                item.vERRO = ERROR_0004;
            } else {
                item.vLinhaProducao = q.asInteger(QStringLiteral("id_linha_producao"));
                if (q.isNull(QStringLiteral("id_linha_permitida"))) {
                    item.vERRO = ERROR_0014;
                } else {
                    item.vLimite = static_cast<qint32>(q.asInteger(QStringLiteral("timeout_pesagem")));
                    item.DefineLinhaItem(static_cast<qint32>(q.asInteger(QStringLiteral("imprime_etiqueta_erro"))),
                                         q.asReal(QStringLiteral("id_layout_pre_etq_erro")));
                }
            }
        }

        // 8. The weighing window.
        if (item.vERRO.isEmpty()) {
            const TResultadoJanela janela = Pesagem();
            if (janela.interrompida) {
                // the station's own stop: the box was not refused, it was left unhandled
                qCInfo(lcProducao, "item %s interrompido pela parada da estação durante a pesagem",
                       qUtf8Printable(peripherals::textoParaRegistro(codigo)));
                FThread.Monitoragem(QStringLiteral("Item %1 interrompido pela parada da estação").arg(codigo));
                resultado.clear();
                return;
            }
            if (janela.peso.isEmpty()) {
                item.vERRO = ERROR_0002;
            } else {
                const double quilos = TextoParaReal(janela.peso, std::nan(""));
                if (std::isnan(quilos))
                    throw std::runtime_error(QStringLiteral("'%1' não é um valor numérico válido").arg(janela.peso).toStdString());
                resultado += TextoDecimal(quilos * 1000) + QLatin1Char('g');
            }
        }
    }();

    // The code has its outcome now (or the station stops): it is no longer pending.
    ConcluiCodigo();
    // 10. The scale's framer starts clean for the next box. The ports' own buffers are not
    // purged: a purge drops codes already on their way, and on some devices it raced with the
    // port's read so that nothing read the port again.
    FThread.NaInterface([this] { PurgaPortas(); });
    return resultado;
}

TResultadoJanela TPerifericosLeitura::Pesagem()
{
    TEstadoItem &item = FThread.Item();
    TCamposRecebidos &campos = FThread.Campos();
    const bool porSocket = parametroPeriferico.balancaComunicacao == QLatin1String("I");

    // Only frames that arrive inside the window count: what the scale sent before (for an
    // earlier box, or before it went silent) is dropped now.
    if (porSocket) {
        campos.Toma(TCamposRecebidos::vRetornossClientBalanca);
        objBalanca.DescartaStringSerial();
    } else {
        campos.Grava(TCamposRecebidos::vRetornoComPortBalanca, QString());
    }

    pesagemAtiva = true;
    FThread.Sincronizar();
    const qint32 abertura = MilissegundosDoDia(QDateTime::currentDateTime());

    const auto passagem = [&]() -> std::optional<QString> {
        if (!porSocket) {
            const QString texto = AparaTexto(campos.Le(TCamposRecebidos::vRetornoComPortBalanca));
            if (texto.isEmpty())
                return QString();
            const QString peso = LeituraGenerica(texto);
            return peso.isEmpty() ? std::nullopt : std::optional<QString>(peso);
        }
        objBalanca.SetUltimaLeituraBalanca(QDateTime::currentDateTime());
        // each receipt is cut once; of the frames it completes, the newest counts
        QString quadro = objBalanca.geraStringLeitura(campos.Toma(TCamposRecebidos::vRetornossClientBalanca));
        for (QString proximo = objBalanca.geraStringLeitura(QString()); !proximo.isEmpty();
             proximo = objBalanca.geraStringLeitura(QString()))
            quadro = proximo;
        if (quadro.isEmpty())
            return std::nullopt;
        const QString peso = LeituraGenerica(quadro);
        return peso.isEmpty() ? std::nullopt : std::optional<QString>(peso);
    };
    const TResultadoJanela r = ExecutaJanelaPesagem(
        item.vLimite, passagem, [this] { return FThread.PararSolicitado(); },
        [this](std::chrono::microseconds prazo) { Pausa(prazo); });
    pesagemAtiva = false;
    qCDebug(lcProducao, "janela de pesagem aberta às %d ms do dia, %d ms (aberta %.3f ms), %d passagens: peso \"%s\"%s",
            abertura, item.vLimite, r.duracao.count() / 1000.0, r.passagens, qUtf8Printable(peripherals::textoParaRegistro(r.peso)),
            r.interrompida ? " (interrompida)" : "");
    return r;
}

QString TPerifericosLeitura::LeituraGenerica(const QString &vString)
{
    if (!pesagemAtiva)
        return QString();
    TEstadoItem &item = FThread.Item();
    try {
        item.Peso_Gravar = 0;
        if (parametroPeriferico.TempoEspera > 0)
            QThread::msleep(static_cast<unsigned long>(parametroPeriferico.TempoEspera));
        objBalanca.processarString(vString);
        // A frame the protocol refused gives no weight: the weight the scale object still holds
        // is an older frame's, perhaps another box's.
        if (!objBalanca.StringProcessada())
            return QString();
        item.Peso_Gravar = objBalanca.Peso();
        return TextoDecimal(item.Peso_Gravar);
    } catch (const std::exception &e) {
        const QString texto = QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") + QString::fromUtf8(e.what());
        FThread.NaInterface([texto] { ui::TrataExcecao(std::make_exception_ptr(std::runtime_error(texto.toStdString()))); });
        return QString();
    }
}

bool TPerifericosLeitura::TestaReal(const QString &Linha, const QLocale &formato)
{
    bool numero = false;
    formato.toDouble(Linha.trimmed(), &numero);
    return numero;
}

QString TPerifericosLeitura::LeituraToledo(const QString &vString)
{
    // The Toledo frames use "." as decimal separator, which the frame's reading applies itself
    // (quadro_toledo.h): the process's locale, and so every weight the screen shows, stays the
    // plant's.
    TEstadoItem &item = FThread.Item();
    if (!pesagemAtiva) {
        nPeso1 = nPeso2 = nPeso3 = 0;
        return QStringLiteral("0000");
    }

    const double divisor = parametrizado ? std::pow(10.0, parametroPeriferico.NumeroDecimais) : 100.0;
    const TQuadroToledo quadro =
        LeQuadroToledo(vString, parametroPeriferico.CaracterInicio, parametroPeriferico.CaracterFim,
                       parametroPeriferico.CaracterEstab, parametroPeriferico.CaracterOsc, divisor);
    Linha = quadro.linha;
    if (quadro.estavel)
        nPeso1 = *quadro.estavel;
    if (quadro.oscilante)
        nPeso2 = *quadro.oscilante;
    const double peso = quadro.peso();
    if (quadro.estavel || quadro.oscilante)
        item.Peso_Gravar = peso - item.p_tara;
    return peso > 0 ? TextoDecimal(peso) : QStringLiteral("0000");
}

// RespondeControlador: link_controlador.cpp.

// ---------------------------------------------------------------------------------------------
// Links (UI thread)
// ---------------------------------------------------------------------------------------------

void TPerifericosLeitura::FechaLinks()
{
    // A watcher still retrying its port is stopped first, on the thread it lives on: a timer can
    // only be stopped there, and one moved back to this thread while running would fire after
    // its port was freed. The port's thread never waits for this one.
    for (const QPointer<peripherals::VigiaPorta> &vigia : {FVigiaLeitor, FVigiaBalanca}) {
        if (!vigia)
            continue;
        if (vigia->thread() == QThread::currentThread())
            vigia->Para();
        else
            QMetaObject::invokeMethod(vigia.data(), &peripherals::VigiaPorta::Para, Qt::BlockingQueuedConnection);
    }
    // closed on purpose: no controller fault for it
    if (FLinkControlador)
        FLinkControlador->ConexoesMudaram = nullptr;
    for (const auto &dedicada : {FPortaLeitor.get(), FPortaBalanca.get()})
        if (dedicada)
            dedicada->Devolve();
    FechaPorta(ComPortLeitor.data());
    FechaPorta(ComPortBalanca.data());
    FechaPorta(ssClientBalanca.data());
    FechaPorta(ssClientAutomatizacao.data());
    FechaPorta(ssServerAutomatizacao.data());
}

void TPerifericosLeitura::PurgaPortas()
{
    // on the framer's own thread while the scale's port is read there
    if (FPortaBalanca)
        FPortaBalanca->NoFramer([](peripherals::PacketFramer &pacotes) { pacotes.reset(); });
    else if (DataPacketBalanca)
        DataPacketBalanca->reset();
}

} // namespace tavro
