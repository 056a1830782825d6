#pragma once

// A station without a screen, for a line nobody stands at (a line controller's, a PLC's) run as a
// service. It runs the same station controller and reading thread a screen runs, for the one line
// named at its start, and says what a screen would show in the log (category "station.operator")
// and in the state file of the plant's monitoring (estado_estacao.h).
//
//   Aguardando --Inicia--> (start) --ok--> Executando
//        ^                   |refused (database, devices, journal, name taken)
//        └──── after kPausaNovaTentativaMs ────┘
//   Executando --the cycle ended on an error--> started again after the controller's pause (or,
//                                               when the controller does not, after
//                                               kPausaNovaTentativaMs)
//   any --Encerra--> Encerrada (once the reading threads have ended)
//
// Nobody is there to press "Iniciar" again, so a start that fails is retried until it works; only
// a line this station may not run ends the run (Encerrada with code 1).
//
// Threads: UI thread (the controller's).

#include "production/controlador_estacao.h"
#include "production/falhas_estacao.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

class QTimer;

namespace tavro {

class TPublicacaoEstado;
struct TEstadoEstacao;

class TEstacaoSemTela : public QObject {
    Q_OBJECT
public:
    static constexpr int kPausaNovaTentativaMs = 5000;

    TEstacaoSemTela(qint64 idLinha, const QString &nomeEstacao, QObject *parent = nullptr);
    ~TEstacaoSemTela() override;

    // Starts the cycle (retried until it runs). Queued work: returns at once.
    void Inicia();
    // Stops the cycle; Encerrada follows once its threads have ended.
    void Encerra();

    TControladorEstacao &Controlador() const { return *FControlador; }
    const TFalhasEstacao &Falhas() const { return FFalhas; }
    // 0: stopped on request; 1: the line cannot be run here.
    int Codigo() const { return FCodigo; }

signals:
    void Encerrada(int codigo);

private:
    void TentaIniciar();
    void VerificaFim();
    TEstadoEstacao EstadoPublicado() const;
    void PublicaEstado(bool batimento = false);

    qint64 FIdLinha;
    QString FNomeEstacao;
    QString FDescricaoLinha;
    std::unique_ptr<TControladorEstacao> FControlador;
    TFalhasEstacao FFalhas;
    TPainelUltimaCaixa FUltimaCaixa; // the last box the cycle reported (none yet: Nenhuma)
    QDateTime FHoraUltimaCaixa;
    QTimer *FNovaTentativa = nullptr;
    QTimer *FTimerEstado = nullptr;
    std::unique_ptr<TPublicacaoEstado> FPublicacao;
    bool FEncerrando = false;
    bool FEncerrada = false;
    int FCodigo = 0;
};

} // namespace tavro
