#pragma once

// The host status of a ZPL printer (its answer to "~HS"), read before a label is sent so that a
// label never goes into a printer that cannot print it.
//
// The answer is three strings, each framed as STX ... ETX CR LF, fields separated by commas:
//   1: aaa,b,c,dddd,eee,f,g,h,iii,j,k,l   b paper out, c paused, f receive buffer full
//   2: mmm,n,o,p,q,r,s,t,uuuuuuuu,v,www   o head up (open), p ribbon out
//   3: xxxx,y
// Fields past the ones read here vary between firmware versions and are not checked.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavro::labels {

// The command that asks for the host status.
inline constexpr char kPedidoEstadoZpl[] = "~HS";

struct EstadoImpressora {
    bool semPapel = false;
    bool pausada = false;
    bool memoriaCheia = false; // the receive buffer is full
    bool cabecaAberta = false;
    bool semFita = false;

    bool podeImprimir() const { return !semPapel && !pausada && !memoriaCheia && !cabecaAberta && !semFita; }
    bool operator==(const EstadoImpressora &) const = default;
};

// True once `resposta` holds three whole STX ... ETX strings (anything before the first STX is
// the printer's earlier chatter and is skipped): the reader can stop waiting.
bool RespostaEstadoCompleta(const QByteArray &resposta);

// The flags of a whole answer; nothing when the answer is incomplete or not a host status (a
// flag that is not 0 or 1, too few fields).
std::optional<EstadoImpressora> LeEstadoImpressora(const QByteArray &resposta);

// The causes that keep the printer from printing, in the operator's words, in a fixed order
// (paper, ribbon, head, pause, buffer); empty when it can print.
QStringList CausasEstadoImpressora(const EstadoImpressora &estado);

// The operator's message for a printer that cannot print, naming the port and every cause.
QString MensagemEstadoImpressora(const EstadoImpressora &estado, const QString &porta);

} // namespace tavro::labels
