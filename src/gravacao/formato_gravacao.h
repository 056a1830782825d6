#pragma once

// One line of a line recording (docs/gravacao_linha.md): what a device delivered or was sent,
// when (the monotonic clock, microseconds), at which station and line, and the box it belongs to.
//
//   <microseconds> <station> <line> <box> <kind> <data>
//
// The box is the number the journal of codes in hand gave the code (or controller message, or PLC
// item) the station had in hand then; 0 when none. The data runs to the end of the line, escaped
// (EscapaTexto) so that a device's bytes can never end the line or forge another.
//
// Threads: any (plain functions).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace tavro::gravacao {

// The kinds of record.
inline constexpr char kLeitor[] = "leitor";              // a reader packet (as framed, untrimmed)
inline constexpr char kBalanca[] = "balanca";            // a scale frame (as framed, untrimmed)
inline constexpr char kControlador[] = "controlador";    // bytes of one read of a line controller
inline constexpr char kResposta[] = "resposta";          // a reply sent to the controller
inline constexpr char kRespostaPerdida[] = "resposta-perdida"; // a reply that found no controller
inline constexpr char kClpLeitura[] = "clp-leitura";     // an item read from the PLC (or its failure)
inline constexpr char kClpEscrita[] = "clp-escrita";     // a write to a PLC tag
inline constexpr char kPorta[] = "porta";                // a device's port and framing at the cycle's start
inline constexpr char kCiclo[] = "ciclo";                // the cycle started or stopped
inline constexpr char kDesfecho[] = "desfecho";          // a box's outcome
inline constexpr char kDescartados[] = "descartados";    // records dropped (the writer fell behind)

struct TRegistroGravado {
    qint64 tempoUs = 0; // monotonic clock
    QString estacao;
    qint64 linha = 0;
    quint64 caixa = 0;
    QByteArray tipo;
    QString dados;
};

// `\\` for a backslash, `\xNN` for control characters, DEL and Latin-1 characters above 0x7F,
// `\u{HHHH}` beyond Latin-1. Every other character stands for itself.
QByteArray EscapaTexto(const QString &texto);
// The text back; false (and `texto` as far as it went) for a malformed escape.
bool DesescapaTexto(const QByteArray &escapado, QString &texto);

// The record's line, with its "\n".
QByteArray FormataRegistro(const TRegistroGravado &registro);
// A line back (with or without its "\n"); false for a header, a comment or a malformed line.
bool InterpretaRegistro(const QByteArray &linha, TRegistroGravado &registro);

// Fields "key=value key=value" in order, each value percent-encoded (UTF-8) apart from letters,
// digits and a few marks, so that it holds no blank and no backslash.
using TCampos = QList<QPair<QString, QString>>;
QString FormataCampos(const TCampos &campos);
// False for a malformed field; the fields before it are kept.
bool InterpretaCampos(const QString &texto, TCampos &campos);
// The value of `chave` in `campos`, empty when absent.
QString Campo(const TCampos &campos, const QString &chave);

// A file's first line: the format's version, the wall clock and the monotonic clock at one
// instant, so a record's time of day can be told.
QByteArray FormataCabecalho(qint64 tempoUs, qint64 msDesdeEpoca, int fusoSegundos);
// Fills the instant from a header line; false when the line is no header.
bool InterpretaCabecalho(const QByteArray &linha, qint64 &tempoUs, qint64 &msDesdeEpoca);

// The monotonic clock in microseconds.
qint64 RelogioMonotonicoUs();

} // namespace tavro::gravacao
