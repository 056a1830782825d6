#pragma once

// The station's run, kept out of the screen: whether the cycle runs, the reading thread that runs
// it, its recycle every 25 minutes, the start again after an error, the journal of codes in hand,
// what becomes of the codes still queued at a stop, and the templates of the station's ports and
// sockets (portas_estacao.h).
//
//   Parado --Inicia--> Executando --Para (operator, F10)--> Parado
//   Executando --the thread ended on an error--> Falhou --Inicia--> Executando
//   Executando --every 25 minutes: Recicla (a stop and a start; queued codes stay)--> Executando
//
// One station name runs one cycle on a database: a start takes the name's reservation (a session
// advisory lock, let go at the stop, at the close, or by the server when the station's session
// ends, as when its PC dies); a second station of the same name is told and does not start.
//
// A cycle that ended on an error asks for its start again (ReinicioPedido) when the operator
// checked "Reinicia"; whoever drives the station decides whether it still may.
//
// Everything the cycle tells the operator passes here and leaves as signals: the status line's
// text (StatusMudou, kept in StatusAtual), a fault started or ended (FalhaMudou), the grid to be
// read again after a box (GradeAtualizada), the diagnostic log. A screen binds to them and only
// paints; a station without a screen (estacao_sem_tela.h) logs them. Neither holds run state of
// its own.
//
// Threads: UI thread only. The reading thread reaches the report methods through calls queued to
// the UI thread, and reports its end the same way (ThreadTerminou).

#include "production/campos_recebidos.h"
#include "production/contexto_ciclo.h"
#include "production/falhas_estacao.h"
#include "production/portas_estacao.h"
#include "production/ultima_caixa.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace tavro {

class TThreadLeitura;

class TControladorEstacao : public QObject {
    Q_OBJECT
public:
    enum class Estado { Parado, Executando, Falhou };

    // Interval of the thread recycle: 25 minutes.
    static constexpr int kIntervaloReciclagemMs = 1500000;
    // Before a cycle that ended by an error is started again (when the operator asked for it).
    static constexpr int kPausaReinicioMs = 2000;
    // How long a controller being freed gives its threads to end (a weighing window runs to its end).
    static constexpr int kEsperaFimThreadMs = 10000;

    // The state's name for whoever drives the station (a host program, a kiosk); it does not
    // follow the language.
    static inline const QString kEstadoParado = QStringLiteral("Parado");
    static inline const QString kEstadoExecutando = QStringLiteral("Executando");
    static inline const QString kEstadoFalhou = QStringLiteral("Falhou");
    static QString NomeEstado(Estado estado);

    // Status texts of the run itself (the reading thread says the rest).
    static inline const QString kStatusParado = QStringLiteral("Parado");
    static inline const QString kStatusIniciando = QStringLiteral("Aguardando a pesagem...");
    static inline const QString kPrefixoErro = QStringLiteral("Ocorreu um erro: ");

    // `contexto` gives what a new reading thread is built from, at each start (the chosen line
    // then); it may raise database errors.
    using TObtemContexto = std::function<TContextoCiclo()>;
    TControladorEstacao(std::shared_ptr<TCamposRecebidos> campos, TObtemContexto contexto, QObject *parent = nullptr);
    // Tells the threads to stop and gives them a bounded time to end.
    ~TControladorEstacao() override;

    Estado EstadoAtual() const { return FEstado; }
    bool Executando() const { return FEstado == Estado::Executando; }

    // Opens the journal of the station's codes at the first start, builds and starts a reading
    // thread. `reinicia`: start again after an error. Raises TCriacaoAbortada when the start was
    // refused after a warning (the state stays as it was), and database errors of the creation.
    void Inicia(const QString &nomeEstacao, bool reinicia);
    // The operator's stop: the thread is told to end, the queued codes leave the queue (each
    // named in the log and refused at the next start), no start again after an error.
    void Para();
    // The 25-minute stop and start; the queued codes stay for the new thread.
    void Recicla(const QString &nomeEstacao, bool reinicia);
    // The station closes (its screen, or the core alone at a stop): the thread is told to end;
    // nothing starts again.
    void Encerra();

    // The end of a reading thread's run (UI thread).
    void ThreadTerminou(TThreadLeitura *thread);

    // ---- what the cycle reports (UI thread) ----

    void DefineStatus(const QString &texto);
    // The status line's text now (the core's own words: the log and a host read this one).
    QString StatusAtual() const { return FStatus; }
    void DefineFalha(TFalhaEstacao falha, bool ativa, const QString &detalhe = QString());
    // A box was handled: the grid is read again; `limites` are a weight refusal's.
    void AtualizaGrade(const std::optional<TLimitesPeso> &limites);
    // A code ended as a box's outcome: counted, then CaixaTratada and the grid's refresh.
    void ConcluiCaixa(const TCaixaTratada &caixa, const std::optional<TLimitesPeso> &limites);
    // The boxes the cycles of this controller handled since it was made.
    int CaixasTratadas() const { return FCaixasTratadas; }
    void RegistraMonitoragem(const QString &texto) { emit Monitoragem(texto); }
    void LimpaMonitoragem() { emit MonitoragemLimpa(); }

    // The running thread (null when stopped) and the threads that have not ended yet.
    TThreadLeitura *ThreadLeitura() const;
    int ThreadsAtivas() const;
    QTimer *TimerReciclagem() const { return FTimerReciclagem; }
    TPortasEstacao &Portas() const { return *FPortas; }
    const std::shared_ptr<TCamposRecebidos> &Campos() const { return FCampos; }

signals:
    // A start or a stop was carried out (every stop, also of a cycle that had stopped already):
    // a screen shows it.
    void CicloMudou(bool executando);
    // The cycle's state changed.
    void EstadoMudou(TControladorEstacao::Estado estado);
    // The reading thread ended with an error it could not record: the stop is done already.
    void ErroFatal(const QString &texto);
    // A cycle that ended on an error is to be started again (the operator asked for it).
    void ReinicioPedido();
    // A line for the diagnostic log; the log is emptied (a controller link starts).
    void Monitoragem(const QString &texto);
    void MonitoragemLimpa();
    void StatusMudou(const QString &texto);
    void FalhaMudou(TFalhaEstacao falha, bool ativa, const QString &detalhe);
    void GradeAtualizada(const std::optional<TLimitesPeso> &limites);
    // One per code that ended as a box's outcome (not for the rows a start or a stop writes for
    // codes left without one), with a weight refusal's limits; `total` counts them, this one
    // included.
    void CaixaTratada(const TCaixaTratada &caixa, const std::optional<TLimitesPeso> &limites, int total);
    // A reading thread ended and was let go of (ThreadsAtivas counts it no more).
    void ThreadEncerrada();

private:
    // The run state of a start (1) or a stop (0), as the cycle sees it.
    void ControlaProcesso(int estado);
    void DefineEstado(Estado estado);
    void InterrompeThread(TThreadLeitura *thread);
    void DescartaCodigosPendentes();
    void AbreDiario(const QString &nomeEstacao);
    // The recording of the line's traffic, when the settings ask for one (gravacao/): made at the
    // first start, and again at a start after it stopped on a fault.
    void AbreGravacao(const QString &nomeEstacao);
    // Takes the station name's reservation; raises TCriacaoAbortada after its warning when
    // another session holds it.
    void ReservaEstacao(const QString &nomeEstacao);
    void LiberaEstacao();

    std::shared_ptr<TCamposRecebidos> FCampos;
    TObtemContexto FContexto;
    QString FStatus = kStatusParado;
    QTimer *FTimerReciclagem = nullptr;
    TPortasEstacao *FPortas = nullptr; // a child: freed after the threads were waited for
    QPointer<TThreadLeitura> FThreadLeitura;
    QList<QPointer<TThreadLeitura>> FThreadsVivas; // started or created, not ended yet
    Estado FEstado = Estado::Parado;
    bool FReciclando = false; // queued codes stay for the new thread
    bool FEncerrado = false;  // the station closed: nothing starts again
    int FCaixasTratadas = 0;
    QString FEstacaoReservada; // the name whose reservation this station's session holds
};

} // namespace tavro
