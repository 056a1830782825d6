#pragma once

// Printer output: label data to a printer port, to the default printer or to the print spooler.
//
// A port name is, after the station's port map (peripherals/port_map.h): a device or file path,
// or "tcp://host:port" for a raw network printer (port 9100 on Zebra printers). "TSPRN" (and, for
// label files, "PRN") is the default printer: CUPS's default destination. The spooler is CUPS,
// reached as the environment says (CUPS_SERVER, client.conf), and gets raw jobs.
//
// A printer that does not answer fails within the time limit below instead of holding the label
// job: connecting, each write that makes no progress, and the end of a network job (the printer
// closes its side once it has taken the data) are each bounded by it.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

namespace tavro::labels {

// Raw network printers of the ZPL family are asked for their host status ("~HS") before a ZPL
// label goes to them, within the same time limit: a printer out of paper or ribbon, with its head
// open, paused or with a full receive buffer gets nothing, and the print fails with a message
// naming the causes. A printer that does not answer within the limit is sent the label as
// before, and is not asked again for ten minutes (or until these settings change). On unless
// switched off (the station setting [station] printer_status; any thread).
void DefineConsultaEstadoImpressora(bool consulta);
bool ConsultaEstadoImpressora();

// The time limit for a printer that does not answer (5 s unless changed; any thread).
void DefineTempoLimiteImpressora(std::chrono::milliseconds limite);
std::chrono::milliseconds TempoLimiteImpressora();

// Shows an operator message and returns once it was closed.
using TMostraMensagemImpressora = std::function<void(const QString &mensagem)>;

// Sends a label file to a printer port: its lines joined without their line breaks, followed by
// CR LF, in the Windows-1252 code page of the label file. Every failure is shown through
// `mostra`, and the routine goes on as far as it can (the output is closed after a failed
// write). Result: 0 when sent (also when the file held no text), 1 after any message or when
// the file does not exist (no message then).
int ImprimePorta(const QString &arquivo, const QString &porta, const TMostraMensagemImpressora &mostra);

// Hands a label file unchanged to the spooler as a raw job of `impressora` (empty: the default
// destination). Stops at the first failing step with its message. Result: 0 when the job was
// scheduled, otherwise the error code shown in the message.
int ImprimeSpool(const QString &arquivo, const QString &impressora, const TMostraMensagemImpressora &mostra);

// The same two for a label already in hand: the bytes its label file was written with. A job
// prints what it wrote, never the file read back by name (which could have been swapped).
int ImprimeDadosPorta(const QByteArray &conteudo, const QString &porta, const TMostraMensagemImpressora &mostra);
int ImprimeDadosSpool(const QByteArray &conteudo, const QString &impressora, const TMostraMensagemImpressora &mostra);

// Writes a text, UTF-8 encoded and followed by CR LF, to a printer port ("TSPRN": the default
// printer; "PRN" is a port name like any other here). Nothing happens for a blank text. Raises
// TErroEtiqueta with the message of the step that failed.
void EnviaImpressoraPorta(const QString &texto, const QString &porta, bool naoUsado = false);

// The label files' single-byte code page (Windows-1252): characters it lacks become '?'.
QByteArray TextoParaAnsi(const QString &texto);
QString AnsiParaTexto(const QByteArray &bytes);

} // namespace tavro::labels
