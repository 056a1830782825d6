#pragma once

// The run of the reading thread: one box after the other, until the thread's own stop request or
// an unexpected error.
//
//   1. Log "Inicio do Execute ".
//   2. Queue Aguardando (the waiting status line). Then the codes the journal holds open and no
//      cycle holds (diario_codigos.h: the station was killed or lost its power with them, or
//      stopped with them queued or in its weighing window) get their outcome before any new
//      code: none when one of their outcome rows is in (the box was recorded or refused), else
//      a refusal row (kMensagemCodigoInterrompido, the weight unknown). A box found recorded
//      that way may lack its label (the station went between its COMMIT and the end of its
//      label): the log, the screen's log and an operator message name it; it is not printed
//      again on a guess. Before them: a journal that failed under an earlier cycle is rewritten
//      (or this start stops on its fault), and codes it refused meanwhile are refused with
//      kMensagemCodigoNaoGuardado.
//   3. Steps 4 to 8 are protected: an error they raise goes to step 9; step 10 always runs.
//   4. While the thread's stop request is not set, one item (5 to 8). A stage that loses the
//      database connection is not an unexpected error: the status line says the database is
//      unreachable, the thread reconnects with back-off (session set-up included) and runs the
//      stage again with the same code, acquired item and log row id, so every box gets exactly
//      one outcome: a box whose recording committed before the connection went (the reply of
//      the COMMIT lost) goes on with its label instead of being checked again (RetomaGravacao);
//      codes read meanwhile wait in the reader's queue, in order.
//   5.   LimparDadosItem: the previous item leaves nothing behind.
//   6.   FRetorno := the acquired item string (empty: no item this round, e.g. a stop while
//        waiting for a code; such a round writes nothing).
//   7.   An item arrived: queue Sincronizar; run the item chain (rules/cadeia_item.h), whose
//        steps stop at the first error text. An item that leaves it without error and was
//        recorded gets "200: Transação OK" on a controller that expects it; then queue
//        Aguardando and ExecutaBotaoAtualizar.
//   8.   vERRO is set (by the acquisition or the chain): the error tail. One log row (columns
//        in RegistroCaudaErro), the error label when the line asks for one, "400: " + vERRO to
//        a controller that expects a reply, queue Aguardando and ExecutaBotaoAtualizar. A
//        refused item never stops the cycle: back to 4.
//   9. Unexpected error (a statement the database refused, malformed number): the screen is
//      flagged (vErroThread, and vReiniciaThread := the restart check box), one log row (columns
//      in RegistroErroInesperado; written on a fresh connection when the thread's own broke),
//      queue ExecutaBotaoAtualizar, leave the loop. When even that row cannot be written, the
//      error leaves the run (the thread keeps it as its fatal error) after step 10.
//      The journal's fault (a record that could not be written: the disk full or failing) ends
//      the run this way at the next step that writes one, or at the top of step 4: no automatic
//      restart, the screen's fault "Diário de códigos sem gravação" with the error, the row's
//      text kMensagemDiarioSemGravacao. The code in hand keeps this row only when the row's id
//      could be noted in the journal; else the row is the station's and the code stays open
//      for the next start. Codes the journal refused get their refusal rows.
//  10. Clean-up: close the weighing window, close the five links (queued to the UI thread),
//      DesvincularComponentes, set the stop request.
// After the run the station controller's end-of-run handling (ThreadTerminou) runs on the UI
// thread and the thread object frees itself.
//
// Threads: everything here runs on the reading thread.

#include "rules/registro_ciclo.h"

#include <QList>
#include <QString>

#include <functional>

namespace tavro {

// The refusal of a code that was received but never handled: no weight was read for it.
inline const QString kMensagemCodigoInterrompido =
    QStringLiteral("ERROR_0002: Não leitura de peso na balança (código não tratado: a estação parou ou foi reiniciada)");
// The refusal of a code the journal could not take (the line stopped on that fault).
inline const QString kMensagemCodigoNaoGuardado =
    QStringLiteral("ERROR_0002: Não leitura de peso na balança (código não guardado: o diário de códigos falhou)");
// The row of a cycle the journal's fault ended; %1 the fault.
inline const QString kMensagemDiarioSemGravacao = QStringLiteral("ERROR_9999: Erro geral (diário de códigos sem gravação: %1)");

namespace db {
class DatabaseError;
}
struct TEstadoItem;
class TThreadLeitura;

// The controller's reply after a recorded box.
inline const QString kRespostaTransacaoOk = QStringLiteral("200: Transação OK");
// Before the error text of a refused box.
inline const QString kPrefixoRespostaErro = QStringLiteral("400: ");

class TCicloLeitura {
public:
    explicit TCicloLeitura(TThreadLeitura &thread);

    // The run method; returns when the loop ended (after the clean-up). Raises only what the
    // unexpected-error path could not record.
    void Execute();

    // The log row of the error tail:
    //   id_linha_producao  the item's line; before it is known, the station's line
    //                      (`linhaEstacao`, the one chosen on the screen); empty when both are 0
    //   id_pre_etiqueta    the pre-label id as a number; empty when there is none or the error is
    //                      ERROR_0004 (the id is not a pre-label) or ERROR_0001 (none was read)
    //   id_lote_entrada    the recorded entry when above 0, else empty
    //   data_producao      the item's production date, empty when not determined
    //   string_plc         the item string;  mensagem_erro  vERRO
    //   id_tabela_pcp      the production order, empty when there is none
    static TRegistroProducaoAutomatica RegistroCaudaErro(const TEstadoItem &item, qint64 linhaEstacao);
    // The log row of an unexpected error: as the tail's, but the line is kept even when 0 and
    // the production order is always empty.
    static TRegistroProducaoAutomatica RegistroErroInesperado(const TEstadoItem &item, qint64 linhaEstacao);

private:
    // The error tail's progress, kept across a retry after a lost connection.
    struct TCaudaErro {
        qint64 id = 0;        // the row id, read once
        bool gravada = false; // the row is in
    };
    // Runs a stage; after a lost database connection waits for the database and runs it again.
    // Statement errors pass through. False when the station's stop ended the wait.
    bool ComReconexao(const std::function<void()> &etapa);
    bool AguardaBanco(const db::DatabaseError &erro);
    void ProcessaItem();
    // After the chain (or its resumption): the controller's reply of a recorded box and the
    // screen's notices. `passo` names the step that refused the box, if one did.
    void ConcluiItem(const QString &passo);
    void CaudaErro(TCaudaErro &cauda);
    // Step 2's outcomes of the journal's open codes.
    void TrataCodigosAbertos();
    // The log, the screen's log and the operator are told of a recorded box (one of the rows
    // `registros`, still in stock) whose label may not have been printed.
    void AvisaEtiquetaIncerta(const QString &texto, const QList<qint64> &registros);
    // A refusal row for each code the journal could not take.
    void RecusaNaoGuardados();
    // After an item: its code closed in the journal when it has its outcome, else let go.
    void FechaCodigo();
    void ErroInesperado(const QString &erro);
    void Limpeza();
    // The line chosen on the screen (0 on "TODAS").
    qint64 LinhaEstacao() const;

    TThreadLeitura &FThread;
    TEstadoItem &FItem;
};

} // namespace tavro
