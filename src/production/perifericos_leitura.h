#pragma once

// The reading thread's line equipment: the set-up of its ports and sockets when the thread is
// created, and the acquisition of one item (pre-label code and weight) in its cycle.
//
// The set-up and the acquisition live here, in the production layer, rather than with the port
// routines of the peripherals layer: both work on the reading thread's item and on the station's
// received texts and port handlers (portas_estacao.h), and the peripherals layer may not know
// either. They use the port routines (peripherals/portas.h), the packet framer and the scale
// protocol from there.
//
// Ownership: every port, framer and socket made here is a child of the station's template of
// the same name (freed with the station controller at the latest) and is freed when the thread
// object goes, so a long run of 25-minute recycles does not pile them up.
//
// Threads:
//   UI thread       the set-up (VerificarPerifericos and what it calls), FechaLinks, PurgaPortas,
//                   the destructor: the ports and sockets live there and deliver their events there,
//                   but for the reader's and the scale's open serial ports, each read on a thread
//                   of its own while the cycle runs (porta_dedicada.h)
//   reading thread  LeituraPreEtiquetaPeso, LeituraGenerica, LeituraToledo, TestaReal: they read
//                   only the received texts (campos_recebidos.h) and hand port work to the UI
//                   thread queued
//   both            pesagemAtiva (atomic)

#include "peripherals/parametrizacao_periferico.h"
#include "peripherals/rotina_balanca.h"
#include "production/aquisicao.h"
#include "production/consultas_producao.h"
#include "production/link_controlador.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>

class QObject;
class QSerialPort;
class QTcpServer;
class QTcpSocket;

namespace tavro {

namespace peripherals {
class PacketFramer;
class VigiaPorta;
}

class TPortaDedicada;
class TPortasEstacao;
class TThreadLeitura;

// The station cannot run and the operator was told why: the thread's creation ends here and the
// cycle does not start. Not an error to report again.
class TCriacaoAbortada : public std::runtime_error {
public:
    explicit TCriacaoAbortada(const QString &motivo)
        : std::runtime_error(motivo.toStdString())
    {
    }
};

// Warning texts of the set-up.
inline const QString kSemBalancas = QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique.");
inline const QString kTerminalSemPortaSerial =
    QStringLiteral("ATENÇÃO! Terminal sem porta serial configurada. Por favor verifique.");
inline const QString kFalhaAberturaLink = QStringLiteral("Não foi possível abrir a porta de comunicação \"");

// A pre-label code as the reader delivers it (CodigoNoLeiaute, production/aquisicao.h).
// The item when the code read has another length: 29 zeros and "g".
inline const QString kItemZerado = QString(29, QLatin1Char('0')) + QLatin1Char('g');

// "0" characters in front until the text has `tamanho` characters; a longer text is unchanged.
QString CompletaZerosEsquerda(const QString &texto, int tamanho);
// The time of day in milliseconds.
qint32 MilissegundosDoDia(const QDateTime &momento);
// Leading and trailing spaces and control characters removed.
QString AparaTexto(const QString &texto);
// A number as the shortest decimal text (15 significant digits, no grouping) in `formato`.
QString TextoDecimal(double valor, const QLocale &formato = QLocale());

class TPerifericosLeitura {
public:
    explicit TPerifericosLeitura(TThreadLeitura &thread);
    ~TPerifericosLeitura();
    TPerifericosLeitura(const TPerifericosLeitura &) = delete;
    TPerifericosLeitura &operator=(const TPerifericosLeitura &) = delete;

    // ---- set-up, UI thread ----

    // The peripheral set-up for the thread's line: the line look-up, then the branch of the
    // line's equipment ("Aplipack" client, "Torfresma" server, else reader and scale), each made
    // under the station's template of the same name in `portas`. Raises TCriacaoAbortada after
    // its warning when the station has no scale or no serial port; database errors pass through.
    void VerificarPerifericos(TPortasEstacao &portas);
    // The station's scale ports, one object per port (serial or TCP), made once.
    void CriaListaBalanca();
    // The object at that position of the list, or null.
    QObject *ObtemBalanca(int indice) const;
    void SetarConfiguracaoLeitor();
    // Hands the frame settings of the station to the scale protocol.
    void SetarConfiguracaoBalancaGenerica();
    // Selects, configures and opens the default scale's port or socket.
    void SetarConfiguracaoBalanca();
    // Reconnects the controller client to the fixed default endpoint (not part of the set-up).
    void SetarConfiguracaoClient();

    // ---- acquisition, reading thread ----

    // One item: the code read and the weight in grams followed by "g"; the empty text when the
    // thread was asked to stop while waiting or weighing (no refusal: the box was not handled);
    // the zero item for a code of the wrong length or holding control bytes; the bare code when
    // an error was set. Sets vERRO, vLinhaProducao, vLimite, vImprimiEtiquetaErro. Codes come
    // from the reader's queue in their order; a database error leaves the code pending, so the
    // next call handles the same code again.
    QString LeituraPreEtiquetaPeso();
    // One scale reading inside the weighing window: the weight in kilograms as text, or empty.
    QString LeituraGenerica(const QString &vString);
    // The reading of Toledo frames (not used by the weighing window).
    QString LeituraToledo(const QString &vString);
    // The text is a number in the given format.
    static bool TestaReal(const QString &Linha, const QLocale &formato = QLocale());

    // The controller's reply ("200: ..." / "400: ..."); only lines whose controller expects one
    // get it.
    void RespondeControlador(const QString &texto);

    // ---- links ----

    // Closes the five links (a serial port keeps its settings in PORT.INI). UI thread.
    void FechaLinks();
    // After each item: the scale's framer drops an unfinished frame. UI thread.
    void PurgaPortas();
    // Frees every port, framer and socket made for this thread. UI thread.
    void LiberaComponentes();

    // ---- state ----

    TParametrizacaoPeriferico parametroPeriferico; // the default scale's parameters
    TBalanca objBalanca;                           // scale protocol, reading thread only
    bool parametrizado = false;                    // the generic set-up loaded the parameters
    std::atomic<bool> pesagemAtiva{false};         // a weighing window is open
    quint64 seqItem = 0;                           // the journal number of the code in hand (0: none); reading thread
    QString Linha;                                 // Toledo reading work fields
    qint32 contador1 = 0;
    qint32 contador2 = 0;
    double nPeso1 = 0;
    double nPeso2 = 0;
    double nPeso3 = 0;

    // The thread's components (UI thread only). Null when not made or already freed.
    QPointer<QSerialPort> ComPortLeitor;
    QPointer<peripherals::PacketFramer> DataPacketLeitor;
    QPointer<QSerialPort> ComPortBalanca;
    QPointer<peripherals::PacketFramer> DataPacketBalanca;
    QPointer<QTcpSocket> ssClientBalanca;
    QPointer<QTcpSocket> ssClientAutomatizacao;
    QPointer<QTcpServer> ssServerAutomatizacao;
    QList<QPointer<QObject>> FListaDeBalanca;

    // At the thread's end: the controller's messages still queued. The link closes with the
    // thread, so the controller gets no reply for them; the log names each. Reading thread.
    void DescartaMensagensPendentes();

    // The line read at set-up (the thread's line through Q_LinhaProducao); empty for "TODAS".
    const TLinhaConsulta &LinhaSetup() const { return FLinhaSetup; }

private:
    // Line controllers (link_controlador.cpp).
    void ConfiguraAplipack();
    void ConfiguraTorfresma();
    bool MensagemControlador();
    QString LeituraTorfresma();
    QString LeituraAplipack();
    void ConfiguraGenerica();
    void VigiaPortas();
    // The recording's note of a serial device's port and framing (nothing when not recording).
    void GravaPorta(const QString &dispositivo, const QSerialPort &porta, const peripherals::PacketFramer &pacotes);
    QString LeituraSerial();
    QString AguardaSemAquisicao();
    QString CodigoLido();
    void ConcluiCodigo();
    TResultadoJanela Pesagem();
    void Pausa(std::chrono::microseconds prazo);

    TThreadLeitura &FThread;
    QPointer<TPortasEstacao> FPortas; // the station's templates (the controller's)
    QList<QPointer<QObject>> FComponentes; // everything made here, freed with this object
    bool FListaCriada = false;
    TLinhaConsulta FLinhaSetup;
    qint64 FIndiceBalanca = 0;       // INDICE of the first default scale item
    qint32 FItemBalancaPadrao = 0;   // its ID_PARAMETRO_BALANCA_ITEM
    bool FSemAquisicaoRelatado = false;
    // The code in hand (reading thread): taken from the reader's queue, kept until its item has
    // an outcome, so that an item retried after a lost connection reads the same code.
    QString FCodigoPendente;
    bool FTemCodigoPendente = false;
    QPointer<peripherals::VigiaPorta> FVigiaLeitor;  // a child of the reader's port
    // the reader's and the scale's serial ports on threads of their own while the cycle runs (made
    // and ended on the UI thread)
    std::unique_ptr<TPortaDedicada> FPortaLeitor;
    std::unique_ptr<TPortaDedicada> FPortaBalanca;
    QPointer<peripherals::VigiaPorta> FVigiaBalanca; // UI thread
    // The controller link (UI thread) and its queue of messages (shared with the reading thread);
    // the message in hand until its item has an outcome, and the connection it came on.
    QPointer<TLinkControlador> FLinkControlador;
    std::shared_ptr<TFilaMensagens> FFilaControlador;
    TMensagemRecebida FMensagemPendente;
    bool FTemMensagemPendente = false;
    quint64 FConexaoMensagem = 0;
    // repeated messages and the queue's drops logged under a flood (reading thread)
    TResumoRegistro FRepetidasControlador;
    qint64 FFimIntervaloControladorMs = 0;
};

} // namespace tavro
