#pragma once

// What a label job writes besides the label: the box's production entry with its companions
// (retirement of the box it replaces, internal labels, the automatic production row), its shelf
// position, its shares of slaughter lots and the print marks of a slaughter record; and the one
// way back when the label is not printed after those writes.
//
// Each statement takes effect by itself (the connection commits every statement). Undoing goes
// through CancelaImpressao only, with a reason that the cancellation records:
//   01- shelf placement failed     02- no label data       03- label print error
//   04-Falha na impressão          05- entry not recorded  06- slaughter lots not booked

#include "labels/etiqueta.h"
#include "labels/valida_etiqueta.h"

#include <QString>
#include <QVariant>

namespace tavro::labels {

// One per label job; the job's record is shared with the thread, which keeps it.
//
// Threads: the job's thread only.
class TEfeitosEtiqueta {
public:
    TEfeitosEtiqueta(TEtiqueta &etiqueta, const QString &alias, TMensagemEtiqueta mensagem);

    // A new label of the job: nothing of it was written or undone yet.
    void NovaEtiqueta();

    // Records the box (entry, replaced box, internal labels, automatic production row). On an
    // error the operator is told, the label's writes are undone ("05-") and TAbortaEtiqueta ends
    // the job.
    void GravaLoteEntrada();
    // Puts the box on a shelf of the job's kind; false (after undoing with "01-", silently) when
    // that failed. Placements on one group of shelves are serialised by the database.
    bool AlocaPrateleira();
    // Books the box's pieces per slaughter lot and gives the list up; an error is handled as in
    // GravaLoteEntrada, with "06-". Nothing when the label did not pass its checks.
    void GravaLoteAbate(bool validouEtq);
    // Marks the slaughter record of the badge as printed (or its printed rows as second copies).
    // Errors are raised.
    void AtualizaRegistroAbate(const TEtiqueta &etq);

    // Undoes the writes of the current label that the job's flags ask for, once per label.
    // Database errors are raised to the caller.
    void CancelaImpressao(const QString &motivo);

private:
    void InsereLoteEntrada(double idLoteEntrada);
    void RetiraLoteAnterior();
    void VinculaEtiquetasInternas(double idLoteEntrada);
    void InsereProducaoAutomatica(double idLoteEntrada);
    void DesfazRetiradaLoteAnterior();
    [[noreturn]] void FalhaGravacao(const QString &prefixo, const std::exception &erro);

    TEtiqueta &FEtiqueta;
    QString FAlias;
    TMensagemEtiqueta FMensagem;
    // The current label's writes were undone already: a second cancellation of the same label
    // (no data, then no output) must not undo anything twice.
    bool FImpressaoCancelada = false;
    // This label retired the replaced box itself: the movement it booked (its id), so that the
    // undo takes back exactly that one.
    bool FRetirouAnterior = false;
    QVariant FMovimentoRetirada;
};

} // namespace tavro::labels
