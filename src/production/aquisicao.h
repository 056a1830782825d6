#pragma once

// The pieces of one item's acquisition that need no port, screen or database: what makes a read
// code unusable, how a text from a device is made safe to store, how much junk a flooding reader
// may turn into log rows, and the weighing window.
//
// Threads: plain functions and values; TLimiteRefugo belongs to one reading thread.

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tavro {

// A character a code read from the reader may not hold: control characters (NUL included), DEL
// and every byte above 0x7F. Barcodes are plain ASCII; the reader's bytes are taken one character
// each, so a byte that is no ASCII (a stray UTF-8 or noise byte) shows up here.
bool CaractereProibido(QChar c);
bool TemCaractereProibido(const QString &texto);
// The text with every forbidden character written as \xNN (\uNNNN above 0xFF), so it can be
// stored and shown: a NUL would make the row's insert fail, other bytes garble the grid.
QString TextoSeguro(const QString &texto);

// A pre-label code as the reader delivers it.
constexpr int kTamanhoCodigo = 25;
// A code of the reader's layout: 25 characters, none of them forbidden. Anything else is junk
// (refused with ERROR_0019, and rate-limited while a reader floods).
bool CodigoNoLeiaute(const QString &codigo);

// Positions 10 to 19 of a 25-character code name a pre-label only when they are ten digits
// ("0000000000" names none): a misread code with letters, spaces or a sign there is no id.
bool IdPreEtiquetaLido(const QString &codigo);

// How many junk codes (codes not of the reader's layout) a flooding reader may turn into log
// rows: a burst of kRajada, then kPorSegundo per second. Junk beyond that is dropped and
// counted; the caller logs the count. Good codes never pass through here. Applied where the
// codes are queued, so a flood of junk can neither fill the queue nor push a good code out.
class TLimiteRefugo {
public:
    static constexpr int kRajada = 20;
    static constexpr int kPorSegundo = 2;
    using Relogio = std::function<std::chrono::steady_clock::time_point()>;
    explicit TLimiteRefugo(Relogio relogio = {});

    // True when this junk code may get its row; false when it is dropped (counted).
    bool Permite();
    // Junk codes dropped since the last call (the count starts again).
    quint64 TomaDescartados();

private:
    Relogio FRelogio;
    double FFichas = kRajada;
    std::chrono::steady_clock::time_point FUltima;
    bool FIniciado = false;
    quint64 FDescartados = 0;
};

// The weighing window: passes over the scale until `limiteMs` have elapsed (at least one pass).
//   passagem  one pass: the weight text read now; an empty text when the scale has given nothing
//             in this window; std::nullopt when this pass brought no valid frame (the weight of
//             the window's last valid frame stays)
//   parar     the station's own stop: looked at before every pass; the window ends at once
//   pausa     between passes that were quicker than kPausaPassagem, and at the end the rest of
//             the window (to the microsecond: the window lasts its length, not a millisecond more)
// The weight of the last pass that gave one is the window's: the window never ends early on a
// stable weight, and a frame from before the window never counts.
struct TResultadoJanela {
    QString peso;             // empty: no valid frame in the window
    bool interrompida = false; // ended by the stop request; the weight means nothing then
    int passagens = 0;
    std::chrono::microseconds duracao{0}; // how long it was open (a pass's own pause may end it late)
};
inline constexpr std::chrono::milliseconds kPausaPassagem{10};
TResultadoJanela ExecutaJanelaPesagem(qint32 limiteMs, const std::function<std::optional<QString>()> &passagem,
                                      const std::function<bool()> &parar,
                                      const std::function<void(std::chrono::microseconds)> &pausa);

} // namespace tavro
