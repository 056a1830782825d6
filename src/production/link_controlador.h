#pragma once

// The reading thread's link to a line controller over TCP: "Torfresma" controllers connect to
// the station, which listens on the line's port_automatizacao; the station connects to an
// "Aplipack" controller at host_automatizacao:port_automatizacao.
//
// What arrives is cut into messages (peripherals/montador_mensagens.h) and queued in order, so
// a box announced while the previous one is being handled waits for its turn instead of
// replacing it, and a half message is never taken for a box. The screen's received-text field
// of the link still shows the last read (raw for the listening side, trimmed for the client) and
// its change wakes the reading thread.
//
// The listening side accepts only the line's controller when host_automatizacao names one (its
// addresses, resolved at set-up); an empty host_automatizacao accepts any peer. A peer that is
// refused is logged and disconnected at once; nothing it sent is read. At most kMaxConexoes
// connections are kept; one more is refused at once, and only the first refusal of a spell at the
// limit is logged (the number refused when the link is below the limit again).
//
// A flooding peer cannot freeze the screen: a read takes at most kBytesPorLeitura and a peer at
// most kBytesPorSegundo each second; the rest waits in the socket (whose buffer is bounded, so
// TCP slows the peer down). Dropped texts and refused peers are logged one by one only until a
// flood starts; then their count is logged once per kIntervaloRegistroMs (TResumoRegistro). The
// queue's drops and repeated messages are logged the same way by the reading thread.
//
// Replies ("200: ...", "400: ...") go to the connection that delivered the box's message, or,
// when that one is gone, to the first connected controller; single-byte text, no terminator. A
// reply that finds no controller is logged and lost: the box keeps its outcome and the line
// goes on.
//
// Threads: TLinkControlador lives on the UI thread with its sockets (events, replies); the
// reading thread only takes messages from the queue (TFilaMensagens, locked), which both hold.

#include "peripherals/montador_mensagens.h"
#include "production/campos_recebidos.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QTcpServer;
class QTcpSocket;

namespace tavro {

// One message as it was cut from the stream, with the connection it came on.
struct TMensagemRecebida {
    QString texto;
    quint64 conexao = 0;
    quint64 seq = 0; // its number in the journal of codes in hand (0: none)
};

// The messages waiting for the reading thread, in order of arrival. At most kLimite wait; a
// message past that is dropped and counted (a flooding peer cannot grow the queue).
class TFilaMensagens {
public:
    static constexpr int kLimite = 1000;
    bool Enfileira(TMensagemRecebida mensagem);
    bool Toma(TMensagemRecebida &mensagem);
    int Pendentes() const;
    quint64 TomaDescartadas();

private:
    mutable std::mutex FMutex;
    std::deque<TMensagemRecebida> FMensagens;
    quint64 FDescartadas = 0;
};

// Log lines under a flood: the first event after a quiet spell gets a line of its own; the rest are
// only counted, and their count goes into one line per interval until an interval passes without
// any. The caller keeps the interval. Threads: plain value, used by one thread.
class TResumoRegistro {
public:
    // True when this event gets its own line; false when it is only counted.
    bool Conta();
    // An interval is over: the events counted in it (the count starts again). An interval without
    // any ends the spell: the next event gets its own line again.
    quint64 Fecha();
    bool Ativo() const { return FAtivo; }

private:
    bool FAtivo = false;
    quint64 FContados = 0;
};

class TLinkControlador : public QObject {
    Q_OBJECT
public:
    // A controller sends a few dozen bytes per box: these leave it a thousandfold room.
    static constexpr qint64 kBytesPorLeitura = 64 * 1024;
    static constexpr qint64 kBytesPorSegundo = 1024 * 1024;
    static constexpr int kMaxConexoes = 4;
    static constexpr int kIntervaloRegistroMs = 1000;

    // `campo`: the screen field that shows the last read; `apara`: shown trimmed.
    TLinkControlador(std::shared_ptr<TCamposRecebidos> campos, TCamposRecebidos::Campo campo, bool apara,
                     peripherals::TLeiauteMensagem leiaute, QObject *parent = nullptr);
    ~TLinkControlador() override;

    // One line of the screen's diagnostic log (UI thread).
    std::function<void(const QString &)> Monitoragem;
    // The controller waits for a reply to every message (a "Torfresma" line): a message the
    // journal of codes cannot take is answered at once with the refusal its row will get, so
    // the controller does not wait for a reply that would never come.
    bool RespondeMensagens = false;
    // The number of connected controllers changed (UI thread): the fault banner's.
    std::function<void(int)> ConexoesMudaram;

    // Takes over the listening socket's connections; `permitidos` empty: any peer.
    void EscutaServidor(QTcpServer *servidor, const QList<QHostAddress> &permitidos);
    // Takes over the client socket's reads.
    void LeCliente(QTcpSocket *cliente);

    // Sends a reply (UI thread). False, logged, when no controller is connected.
    bool Responde(const QString &texto, quint64 conexao);

    std::shared_ptr<TFilaMensagens> Fila() const { return FFila; }
    int ConexoesAtivas() const;
    // Tells ConexoesMudaram the current number.
    void AvisaConexoes();

    // The addresses a configured controller host stands for: the address itself, or what the
    // name resolves to (empty, with `erro`, when it resolves to nothing).
    static QList<QHostAddress> EnderecosControlador(const QString &host, QString *erro = nullptr);
    // The peer is one of the permitted addresses (IPv4-mapped IPv6 counts as its IPv4 address).
    static bool PeerPermitido(const QHostAddress &peer, const QList<QHostAddress> &permitidos);

private:
    struct TConexao {
        quint64 id = 0;
        QPointer<QTcpSocket> socket;
        peripherals::TMontadorMensagens montador;
        qint64 inicioJanela = -1; // the second the peer's bytes are counted in
        qint64 bytesJanela = 0;
        QTimer *proximaLeitura = nullptr; // a child of the socket: what is left waits for it
        // The cutter's clock stands still while the station holds the peer's bytes back (its second
        // used up), so a message held back is not taken for a fragment whose rest never came.
        qint64 retidoDesde = -1;
        qint64 retidoMs = 0;
    };
    void Adota(QTcpSocket *socket);
    void Recebe(TConexao &conexao);
    void Log(const QString &texto);
    void Resume(TResumoRegistro &resumo);
    void FechaIntervalo();
    void SaiDoLimite();

    std::shared_ptr<TCamposRecebidos> FCampos;
    TCamposRecebidos::Campo FCampo;
    bool FApara;
    peripherals::TLeiauteMensagem FLeiaute;
    std::shared_ptr<TFilaMensagens> FFila;
    QList<TConexao *> FConexoes; // in order of connection
    quint64 FProximoId = 1;
    TResumoRegistro FDescartados;  // incomplete and oversized texts dropped
    TResumoRegistro FRecusados;    // peers that are not the line's controller
    QTimer FIntervaloRegistro;
    bool FNoLimite = false;        // a connection was refused since the link was last below the limit
    quint64 FRecusadasNoLimite = 0;
};

} // namespace tavro
