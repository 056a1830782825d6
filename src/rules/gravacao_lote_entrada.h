#pragma once

// Recording an accepted box: its production entry, the order item's conclusion, the
// "Gerado Lote Entrada" log row, and its box label through a label job on the same thread.
//
//   1. entry id (tavro_pcp.sq_lote_entrada) into vIdLoteEntrada
//   2. v_especieMovimento: the species of the company's production movement type
//   3. box number (GeraNumeroCaixa)
//   4. the tavro_pcp.lote_entrada row
//   5. not on "Asuan" lines: VerificaQuantidadeProduzida may conclude the order item
//   6. the log row "Gerado Lote Entrada"
//   7. the box label (ImpressaoEtiquetaCaixa), once 4-6 are committed
//
// Steps 4 to 6 commit together or not at all, on the reading thread's connection: a box is never
// left in stock without its log row (the row the "pre-label already used" check reads). A
// pre-label has at most one such row with a live entry (a unique index), so two stations that
// read the same pre-label at once record it once; the other gets ERROR_0005.
//
// A label that was not printed (the job could not be started, or it ended without printing)
// gives ERROR_9992: the label-failure log row is written and the entry is cancelled (the same
// cancellation a label job makes, reason "04-Falha na impressão"), so the unlabelled box is not in
// stock and its pre-label may be read again. The cycle's error tail then writes its own row.
//
// A lost connection may cut the recording anywhere, also between the COMMIT reaching the server
// and its reply. The item keeps how far it got (TGravacaoCaixa): the retry finds the recorded row
// by the id drawn before the transaction and goes on with the label (RetomaGravacao), so the box
// keeps one entry, one log row and one outcome.
//
// Threads: the reading thread, inside the item chain (the pre-label stays reserved until the
// chain's closing work, after all of this).

#include "rules/cadeia_item.h"

#include "labels/etiqueta.h"

#include <QString>

#include <chrono>
#include <functional>

namespace tavro {

// Result of one label job as the recording sees it.
struct TResultadoEtiqueta {
    bool concluida = false; // the job reported its end
    bool impressa = false;  // and its label was printed
};

// Runs a label job to its end. The station's default runs TGeraEtiquetaTesteira on the calling
// (reading) thread (ExecutaEtq, not internal): no thread per box, bounded by the printer's time
// limit and the login's statement_timeout; tests may replace it.
using TExecutaEtiqueta = std::function<TResultadoEtiqueta(const labels::TEtiqueta &etiqueta)>;
TResultadoEtiqueta ExecutaEtiqueta(const labels::TEtiqueta &etiqueta);

// The box number: the next value of TAVRO_PCP.SQ_NUMERO_CAIXA in the company's pattern
// ("00000000" when none), the line's factory code ("000") appended when the company prints it.
// Empty when the numbering parameters cannot be read. `codigoFabrica` receives the line's code.
QString GeraNumeroCaixa(const TEstadoItem &item, QString *codigoFabrica = nullptr);

// The label layout of the box: the order item's layout (its reprocessing layout when the company
// asks for one and the line's process is "RP"), else the product material's active layout, else 0.
double BuscaLayoutEtiqueta(const TEstadoItem &item, TAmbienteCiclo &ambiente);

// The box label job (every field the recording sets; the others stay blank).
labels::TEtiqueta MontaEtiquetaCaixa(const TEstadoItem &item, TAmbienteCiclo &ambiente, int qtdEtiquetas,
                                     const QString &numeroCaixa, const QString &codigoFabrica);

// The label tare: box tare without trolley, hook rack and plastic packaging, plus the aggregated
// tare; each term and each partial result rounded to grams.
double TaraEtiqueta(const TEstadoItem &item);

// Steps 1 to 6. Raises database errors after rolling back; a pre-label recorded meanwhile by
// another station leaves ERROR_0005, an order item another station's box concluded meanwhile
// ERROR_0016, and nothing written. Returns the box number; it and the line's factory code are
// kept in the item's progress (item.regras.gravacao).
QString GravaLoteEntrada(TEstadoItem &item, TAmbienteCiclo &ambiente);

// Step 7. False (ERROR_9992, the label-failure row, the entry cancelled) when the label was not
// printed. Does nothing (true) when the product code is empty. A lost connection while the job is
// made, or a job that printed nothing while the database cannot be reached, raises (nothing was
// printed); called again, it makes the label anew, or, once the job has given its verdict, only
// finishes what that verdict asks.
bool ImpressaoEtiquetaCaixa(TEstadoItem &item, TAmbienteCiclo &ambiente, int qtdEtiquetas, const QString &numeroCaixa,
                            const QString &codigoFabrica, const TExecutaEtiqueta &executa = ExecutaEtiqueta);

// The chain step: GravaLoteEntrada, then ImpressaoEtiquetaCaixa with one label.
void GravaItem(TEstadoItem &item, TAmbienteCiclo &ambiente, const TExecutaEtiqueta &executa = ExecutaEtiqueta);

// After a lost connection, with the item as it stood then: false when its recording had not begun
// or did not commit (the box is checked again from its acquisition); else the recording goes on
// from where it stood (the label, or what its failure still asks) and the result is true.
bool RetomaGravacao(TEstadoItem &item, TAmbienteCiclo &ambiente, const TExecutaEtiqueta &executa = ExecutaEtiqueta);

// The station's full chain: CadeiaItemPadrao with the recording as its last step and the error
// label of refused boxes; its resumption is RetomaGravacao.
TCadeiaItem CadeiaItemEstacao(const TExecutaEtiqueta &executa = ExecutaEtiqueta);

} // namespace tavro
