#pragma once

// The reading thread of the automated production cycle: one per running cycle of one line.
//
// It holds the item in hand (TEstadoItem), its line equipment (TPerifericosLeitura), the chain of
// rules an item goes through (TCadeiaItem) and a copy of its context (contexto_ciclo.h: the
// line's row, the plant and station parameters, the selected process, the station name) and of
// the text of the station's query templates, all taken when the thread is created.
//
// Threads (who calls what):
//   UI thread       the constructor (Create, with the peripheral set-up), LimparDadosItem before
//                   the start, DesconectarThread, the destructor; the queued work below runs
//                   there too, because this object lives on the UI thread
//   reading thread  run (the cycle, ciclo_leitura.h), LimparDadosItem, DesvincularComponentes,
//                   the TAmbienteCiclo calls; it hands every report over queued (Aguardando,
//                   Sincronizar, RetornoServer, ExecutaBotaoAtualizar, CaixaTratada, Status, Falha,
//                   Monitoragem)
//                   and never waits for the UI thread
// The thread reports only to its station controller (controlador_estacao.h), which a screen or a
// station without one listens to; the queued calls find out on the UI thread whether the
// controller still exists. After its run the object frees itself (on the UI thread) once the
// controller has seen the end.
//
// Database: the reading thread's statements run on its own connection (a clone of "Data_Base"
// with the session steps, opened on first use and closed when the thread ends).

#include "production/campos_recebidos.h"
#include "production/consultas_producao.h"
#include "production/falhas_estacao.h"
#include "production/perifericos_leitura.h"
#include "production/ultima_caixa.h"
#include "rules/cadeia_item.h"
#include "rules/estado_item.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace tavro {

class TAutomacaoAsuan;
class TControladorEstacao;
struct TContextoCiclo;

class TThreadLeitura : public QThread, public TAmbienteCiclo {
    Q_OBJECT
public:
    // Create: builds the thread for the context's line, copies the query templates and sets up
    // the line equipment with the controller's port templates (on the UI thread). The thread is
    // started later (Inicia). Raises TCriacaoAbortada when the set-up stopped the start after its
    // warning; database errors pass through.
    TThreadLeitura(const TContextoCiclo &contexto, TControladorEstacao &controlador);
    ~TThreadLeitura() override;

    // Starts the cycle (once).
    void Inicia();
    bool Iniciada() const { return FIniciada; }

    // Before every item (and by the controller at the start): the received reader and scale
    // texts and the item's fields are emptied.
    void LimparDadosItem();

    // Queued to the UI thread, never awaited: the station waits for an item / an item is being
    // processed / a controller message arrived / the grid is refreshed.
    void Aguardando();
    void Sincronizar();
    void RetornoServer();
    // `limites`: a weight refusal's limits, for the screen's last-box panel.
    void ExecutaBotaoAtualizar(const std::optional<TLimitesPeso> &limites = std::nullopt);
    // A code ended as a box's outcome (recorded or refused, its row written): the refresh above
    // and the box itself, for whoever counts or publishes boxes.
    void CaixaTratada(const TCaixaTratada &caixa, const std::optional<TLimitesPeso> &limites);
    // Any other status text (the database is unreachable, a device went away).
    void Status(const QString &texto);
    // A fault of the station started or ended (shown until it ends).
    void Falha(TFalhaEstacao falha, bool ativa, const QString &detalhe = QString());
    // The device watchers: a device went away (its text shown) or came back (the waiting text
    // again, if the status still shows its loss).
    void DispositivoMudou(bool disponivel, const QString &textoPerda);

    // UI thread, at the stop: releases the line equipment (closes the window of a weighing in
    // progress and the five links).
    void DesconectarThread();
    // Reading thread, at the end of its run: drops the query copies and hands the ports and
    // sockets back to the UI thread to be freed.
    void DesvincularComponentes();

    // Runs `trabalho` on the UI thread, queued; dropped when this object is freed before.
    void NaInterface(std::function<void()> trabalho);

    TEstadoItem &Item() { return FItem; }
    TCamposRecebidos &Campos() { return *FCampos; }
    const std::shared_ptr<TCamposRecebidos> &CamposCompartilhados() const { return FCampos; }
    // The station controller (UI thread only; null once it was freed).
    TControladorEstacao *Controlador() const;
    TPerifericosLeitura &Perifericos() { return *FPerifericos; }
    // The PLC link of "Asuan" lines (set up only on those).
    TAutomacaoAsuan &Asuan() { return *FAsuan; }
    const TCadeiaItem &Cadeia() const { return FCadeia; }
    // The thread's copy of a query template; raises when there is none.
    QString SqlConsulta(const QString &nome) const;
    QStringList ConsultasCopiadas() const;
    const TLinhaConsulta &LinhaSelecionada() const { return FLinhaTela; }

    // After the end of the run: the error that left the run method (the unexpected-error log row
    // could not be written), empty when none.
    QString ErroFatal() const;
    void DefineErroFatal(const QString &texto);

    // ---- TAmbienteCiclo (reading thread) ----
    QVariant LinhaTela(const QString &coluna) const override;
    QVariant ParametroPlanta(const QString &coluna) const override;
    void ReabreParametrosPlanta() override;
    QVariant ParametroEstacao(const QString &coluna) const override;
    QVariant ProcessoTela(const QString &coluna) const override;
    QString NomeEstacao() const override { return FNomeEstacao; }
    bool PararSolicitado() const override { return isInterruptionRequested(); }
    void Monitoragem(const QString &texto) override;
    void RegistroSorteado(qint64 idRegistro) override;
    void EtiquetaImpressa(bool impressa, const QString &porta) override;

    // The code of journal number `seq` has its outcome written: closed in the journal and let
    // go. Raises when the journal cannot take it (the line must stop). 0: nothing.
    void ConcluiDiario(quint64 seq);
    // The code in hand gets no outcome from this cycle (it stops): let go, left open in the
    // journal for the next cycle's start.
    void AbandonaDiario(quint64 seq);

protected:
    void run() override;

private:
    void CriaQueriesThread();
    void CopiaConsulta(const QString &nome);
    void FimExecucao();

    QPointer<TControladorEstacao> FControlador; // UI thread only
    std::shared_ptr<TCamposRecebidos> FCampos;
    TCadeiaItem FCadeia;
    TEstadoItem FItem;
    std::unique_ptr<TPerifericosLeitura> FPerifericos;
    std::unique_ptr<TAutomacaoAsuan> FAsuan;

    TLinhaConsulta FLinhaTela;          // the chosen line's row
    TLinhaConsulta FParametros;         // Q_Parametros
    TLinhaConsulta FParametrosProducao; // Q_ParametrosProducao
    TLinhaConsulta FProcesso;           // Q_Processo's current row
    QString FNomeEstacao;
    QHash<QString, QString> FConsultas; // the query copies: name -> statement

    bool FIniciada = false;

    // Guards FErroFatal: written by the reading thread as its run ends, read by the UI thread.
    mutable std::mutex FMutexErro;
    QString FErroFatal;
};

} // namespace tavro
