#pragma once

// The item chain: what happens to a box between its acquisition and its log row.
//
// The reading thread's cycle hands every item that arrived to the chain. The chain runs its steps
// in their fixed order, each only while the item has no error yet, so the first failed check
// ends it:
//
//   1. pre-label checks: parse the item string, product, pre-label, line, sample, weight, pieces
//   2. item context and production order
//   3. piece limits, tare, net and standard weight, piece balance
//   4. separation batches and sampling
//   5. recording: production entry, order completion, the "Gerado Lote Entrada" log row, the label
//
// Whatever the steps leave behind for the item's own session (the pre-label reservation) is let
// go by the chain's closing work, which runs once the steps are done, on every path.
//
// A recorded item (vIdLoteEntrada above 0) is then acknowledged to a line controller that expects
// it by the cycle itself.
//
// Each step is added by the rules that define it (CadeiaItemPadrao). A step reports a refusal by
// leaving an error text in vERRO; anything unforeseen it raises, and the cycle ends the run.
// An item that leaves the chain with an error goes to the cycle's error tail, which writes its log
// row and, when the line asks for it, prints its error label through ImpressaoErro.
//
// Threads: the chain is built on the UI thread, copied into the reading thread and run there only.

#include "rules/estado_item.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace tavro {

// What the chain's steps may ask of the station around them. The reading thread implements it;
// every call is made on the reading thread.
class TAmbienteCiclo {
public:
    virtual ~TAmbienteCiclo() = default;

    // A column of the line chosen on the screen (its row of the line list); null when missing.
    virtual QVariant LinhaTela(const QString &coluna) const = 0;
    // A column of the plant parameters of that line's company; null when missing.
    virtual QVariant ParametroPlanta(const QString &coluna) const = 0;
    // Reads the plant parameters again (their server time is then current).
    virtual void ReabreParametrosPlanta() = 0;
    // A column of the station's peripheral parameters (printer ports and the like).
    virtual QVariant ParametroEstacao(const QString &coluna) const = 0;
    // A column of the process selected for the line on the screen (the first of the line's
    // processes whose exit weighing is manual); null when the line has none.
    virtual QVariant ProcessoTela(const QString &coluna) const = 0;
    // The workstation name shown on the screen.
    virtual QString NomeEstacao() const = 0;
    // The thread was asked to stop.
    virtual bool PararSolicitado() const = 0;
    // One line of the screen's diagnostic log (handed to the UI thread, never awaited).
    virtual void Monitoragem(const QString &texto) = 0;
    // The id of the box's outcome row was drawn, before the row is written: a station that keeps
    // a journal of its codes notes it there, so that after a crash the row tells whether the box
    // got its outcome. Raises when the note cannot be kept.
    virtual void RegistroSorteado(qint64 idRegistro) { Q_UNUSED(idRegistro); }
    // A box's label job ended, printed or not, on the printer of that port (the station shows a
    // printer that does not print until a label gets through; the job's own message says why).
    virtual void EtiquetaImpressa(bool impressa, const QString &porta)
    {
        Q_UNUSED(impressa);
        Q_UNUSED(porta);
    }
};

class TCadeiaItem {
public:
    using Passo = std::function<void(TEstadoItem &item, TAmbienteCiclo &ambiente)>;
    // Prints the error label of a refused item: the id of its log row as text and the item's
    // language. Raises on unforeseen failures.
    using ImpressaoErro = std::function<void(const QString &idRegistro, double idioma, TEstadoItem &item,
                                             TAmbienteCiclo &ambiente)>;

    // Appends a step; `nome` names it in log lines.
    void Adiciona(const QString &nome, Passo passo);
    QStringList Passos() const;
    bool Vazia() const { return FPassos.isEmpty(); }

    // Runs the steps in order while vERRO stays empty. Returns the name of the step that left an
    // error text, or the empty text when none did. What a step raises passes through.
    QString Executa(TEstadoItem &item, TAmbienteCiclo &ambiente) const;

    // Work run after the steps on every path (after an error text, and before what a step raised
    // passes on); it must not raise.
    void DefineEncerramento(Passo encerramento) { FEncerramento = std::move(encerramento); }

    // After a lost connection the cycle first offers the item, as it stood when the connection
    // went, to the resumption: it returns true when it finished the item from where it stood (a
    // recording that committed), false when the chain is to run again from the acquired item.
    using Retomada = std::function<bool(TEstadoItem &item, TAmbienteCiclo &ambiente)>;
    void DefineRetomada(Retomada retomada) { FRetomada = std::move(retomada); }
    // False when no resumption was given.
    bool Retoma(TEstadoItem &item, TAmbienteCiclo &ambiente) const;

    void DefineImpressaoErro(ImpressaoErro impressao) { FImpressaoErro = std::move(impressao); }
    bool ImprimeErro() const { return static_cast<bool>(FImpressaoErro); }
    // Does nothing when no error label printing was given.
    void ImprimeEtiquetaErro(const QString &idRegistro, double idioma, TEstadoItem &item,
                             TAmbienteCiclo &ambiente) const;

private:
    struct PassoNomeado {
        QString nome;
        Passo passo;
    };
    QList<PassoNomeado> FPassos;
    Passo FEncerramento;
    Retomada FRetomada;
    ImpressaoErro FImpressaoErro;
};

// The station's chain, with every step the rules define so far, in the order above: the pre-label
// checks, the production order, pieces, weight, raw-material piece balance, batches and samples.
// An item that passes them all leaves the chain with everything its recording and label need.
TCadeiaItem CadeiaItemPadrao();

} // namespace tavro
