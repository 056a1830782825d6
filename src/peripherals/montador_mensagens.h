#pragma once

// Cutting a line controller's TCP stream into messages.
//
// A controller writes one message per box and, on a quiet link, one socket read holds exactly
// that message. TCP promises no such thing: under load a read may hold half a message, or the
// end of one and the next one whole. A half message must never be taken for a box, so the
// stream is cut here, with the same rules for every read:
//
//   - CR and LF end a message (a controller that sends them is cut by them alone; the blank
//     pieces between them are skipped);
//   - without them, the message's own layout ends it:
//       ItemCompleto  (the controller sends the item string itself) the item string ends with
//                     the "g" after its weight: the first "g" past its 25-character head;
//       Fixo25        (fixed 25-character layout) what a read leaves is one message once it holds
//                     at least 25 characters (one read, one message); fewer wait for the rest.
//                     Once the connection has sent a CR or LF, its messages end only there (a
//                     longer message cut after its 25th character is not two messages);
//   - text still waiting kPrazoFragmentoMs after its first byte is dropped when the next bytes
//     arrive, so a broken fragment is never glued to the front of the next message;
//   - a message or a waiting fragment past kTamanhoMaximo characters is dropped (no layout is
//     that long: a peer streaming junk); from a peer that sends CR or LF, the whole line is
//     dropped however many reads it spans (unless the peer pauses kPrazoFragmentoMs in it), so
//     its tail is never taken for a message.
// Before an ItemCompleto message blanks and control characters (the rest of a terminator) are
// skipped; a Fixo25 message keeps its leading blanks, since its fields are found by position.
//
// Bytes are taken as single-byte characters (Latin-1), as the controllers' code page. A read is
// cut in one pass (time in proportion to its length, however many messages it holds).
//
// Threads: plain value; each connection has its own, used on the thread of its socket.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tavro::peripherals {

enum class TLeiauteMensagem {
    ItemCompleto,
    Fixo25,
};

class TMontadorMensagens {
public:
    static constexpr int kTamanhoFixo = 25;
    static constexpr int kTamanhoMaximo = 256;
    static constexpr qint64 kPrazoFragmentoMs = 1000;

    explicit TMontadorMensagens(TLeiauteMensagem leiaute);

    struct TRecepcao {
        QStringList mensagens;  // complete messages, in order, terminators removed
        QStringList descartados; // fragments and oversized texts dropped
    };
    // One socket read, received at `agoraMs` (any monotonic clock in milliseconds).
    TRecepcao Recebe(const QByteArray &bytes, qint64 agoraMs);

    // The text waiting for the rest of its message.
    const QString &Pendente() const { return FPendente; }
    TLeiauteMensagem Leiaute() const { return FLeiaute; }

private:
    TLeiauteMensagem FLeiaute;
    QString FPendente;
    qint64 FDesde = 0; // when the waiting text's first byte arrived
    bool FComTerminador = false; // the peer ends its messages with CR or LF
    bool FDescartando = false;   // in an oversized line, dropped up to its terminator
};

} // namespace tavro::peripherals
