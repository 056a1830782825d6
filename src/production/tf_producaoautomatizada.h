#pragma once

// The automated production screen: the operator picks a line and a production date, starts and
// stops the cycle, watches its status line and the grid of what the cycle logged that day, and
// may open a diagnostic log.
//
//   not ready (panel grey) --line, date and station filled--> ready (green, "Iniciar")
//   ready --button / F10--> running (dark red, "Parar", no close box, line and date locked)
//   running --button / F10 / error--> stopped again
//
// The run itself (its state, the reading thread, the recycle, the start again after an error,
// the journal of codes in hand, the templates of the ports and sockets, the status text) is the
// station controller's (controlador_estacao.h); the screen asks it to start and stop and paints
// what it reports. What a new reading thread is built from is the operator's choice: the chosen
// line and the parameter queries' rows the screen read for it (ContextoCiclo).
//
// Threads: UI thread. Reading threads reach the screen only through calls queued to the UI
// thread, which check that the screen still exists; the received-text fields are shared through
// TCamposRecebidos (one lock). Closing the screen stops its thread; a screen that frees itself
// on close waits with that until its threads have ended.

#include "production/aquisicao.h"
#include "production/campos_recebidos.h"
#include "production/consultas_producao.h"
#include "production/contexto_ciclo.h"
#include "production/controlador_estacao.h"
#include "production/falhas_estacao.h"
#include "production/ultima_caixa.h"
#include "rules/cadeia_item.h"

#include <QAbstractSocket>
#include <QColor>
#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSerialPort;
class QSpinBox;
class QTableView;
class QTcpServer;
class QTcpSocket;
class QTimer;

namespace tavro {

namespace peripherals {
class PacketFramer;
}

class TModeloProducaoAutomatica;
class TPublicacaoEstado;
class TThreadLeitura;
struct TEstadoEstacao;

class TF_ProducaoAutomatizada : public QDialog {
    Q_OBJECT
    // The cycle's state for whoever drives the screen (a host program, a kiosk): "Parado" (not
    // started, or stopped by the operator), "Executando", or "Falhou" (the cycle ended on an
    // error; with "Reinicia" checked it starts again after kPausaReinicioMs). The status line's
    // captions are for the operator and change with the language; this does not.
    Q_PROPERTY(QString estadoCiclo READ EstadoCiclo NOTIFY EstadoCicloMudou)
    // The codes this screen's cycles ended as a box's outcome (recorded or refused), for the same.
    Q_PROPERTY(int caixasTratadas READ CaixasTratadas NOTIFY CaixasTratadasMudou)
public:
    explicit TF_ProducaoAutomatizada(QWidget *parent = nullptr);
    ~TF_ProducaoAutomatizada() override;

    // Captions and texts of the screen.
    static inline const QString kStatusParado = TControladorEstacao::kStatusParado;
    static constexpr int kIntervaloReciclagemMs = TControladorEstacao::kIntervaloReciclagemMs;
    static constexpr int kPausaReinicioMs = TControladorEstacao::kPausaReinicioMs;
    // The panel colours: ready, running ("204": red 204), not ready.
    static inline const QColor kCorPronto = QColor(0, 128, 0);
    static inline const QColor kCorExecutando = QColor(204, 0, 0);
    static inline const QColor kCorIndisponivel = QColor(160, 160, 164);
    // Lines kept by the diagnostic log; older ones drop off so a long run stays in bounded memory.
    static constexpr int kLinhasMonitoragem = 10000;

    static inline const QString kEstadoParado = TControladorEstacao::kEstadoParado;
    static inline const QString kEstadoExecutando = TControladorEstacao::kEstadoExecutando;
    static inline const QString kEstadoFalhou = TControladorEstacao::kEstadoFalhou;
    QString EstadoCiclo() const { return TControladorEstacao::NomeEstado(FControlador->EstadoAtual()); }
    int CaixasTratadas() const { return FControlador->CaixasTratadas(); }
    TControladorEstacao &Controlador() const { return *FControlador; }

    // ---- operations ----

    // The window is shown: line list, date, station, parameters, status.
    void FormShow();
    // Start or stop (the button, F10). Raises TCriacaoAbortada when the start was refused after
    // a warning, and database errors of the thread's creation.
    void btnInicioClick();
    // Every 25 minutes while running: stop, then start a new thread.
    void TimerThreadTimer();
    // Reopens the grid for the chosen date and line (0: every line).
    void btnatualizarClick();
    void btnTabelaErrosClick();
    // Opens the line board of the chosen line and date (0: every line) in a window of its own.
    void btnPainelClick();
    // One line of the diagnostic log, stamped with the local time.
    void Monitoragem(const QString &texto);
    void LimpaMonitoragem();
    // Whether a TCP connection to address:port opens within 200 ms.
    bool PortIsOpen(int APort, const QString &AAddress);

    // ---- at a glance (tf_producaoautomatizada_painel.cpp) ----

    // A fault of the station started or ended: kept on the fault banner until it ends.
    void DefineFalha(TFalhaEstacao falha, bool ativa, const QString &detalhe = QString());
    const TFalhasEstacao &Falhas() const { return FFalhas; }
    // The limits of the refusal the cycle refreshes the grid for (none for any other outcome).
    void DefineLimitesUltimaCaixa(const std::optional<TLimitesPeso> &limites);
    // What the last-box panel shows now.
    const TPainelUltimaCaixa &UltimaCaixa() const { return FUltimaCaixa; }

    // ---- what a new reading thread is built from ----

    // The chosen line with the rows read for it, the station and the chain (copied at a start).
    TContextoCiclo ContextoCiclo() const;

    std::shared_ptr<TCamposRecebidos> CamposRecebidos() const { return FCampos; }
    // The line list's current row (the chosen line; the first row while none is chosen).
    TLinhaConsulta LinhaAtual() const;
    const QList<TLinhaConsulta> &Linhas() const { return FLinhas; }
    TLinhaConsulta ParametrosPlanta() const { return FParametros; }
    TLinhaConsulta ParametrosProducao() const { return FParametrosProducao; }
    TLinhaConsulta ProcessoAtual() const;
    QString NomeEstacaoTela() const;
    const QHash<QString, QString> &ModelosConsulta() const { return ModelosConsultaTela(); }
    TCadeiaItem CadeiaItem() const { return FCadeiaItem; }
    // The chain later threads run (default: CadeiaItemPadrao).
    void DefineCadeiaItem(const TCadeiaItem &cadeia) { FCadeiaItem = cadeia; }

    // What opens the error table report (the error reports set it).
    using AcaoTela = std::function<void(QWidget *tela)>;
    static AcaoTela DefineTabelaErros(AcaoTela acao);

    // ---- controls ----

    QComboBox *DBLookupComboBox1() const { return FDBLookupComboBox1; }
    QDateEdit *cxDateEdit1() const { return FcxDateEdit1; }
    QLineEdit *edtestacao() const { return Fedtestacao; }
    QFrame *pnInicio() const { return FpnInicio; }
    QPushButton *btnInicio() const { return FbtnInicio; }
    QLineEdit *edtprogresso() const { return Fedtprogresso; }
    QPushButton *btnatualizar() const { return Fbtnatualizar; }
    QPushButton *btnPainel() const { return FbtnPainel; }
    QTableView *cxGrid1() const { return FcxGrid1; }
    TModeloProducaoAutomatica *MainTable() const { return FMainTable; }
    QCheckBox *cbMonitorar() const { return FcbMonitorar; }
    QCheckBox *cbReiniciaThread() const { return FcbReiniciaThread; }
    QPlainTextEdit *mmMonitorar() const { return FmmMonitorar; }
    QTimer *TimerThread() const { return FControlador->TimerReciclagem(); }
    QFrame *pnUltimaCaixa() const { return FpnUltimaCaixa; }
    QLabel *lbUltimaTitulo() const { return FlbUltimaTitulo; }
    QLabel *lbUltimaDetalhe() const { return FlbUltimaDetalhe; }
    QLabel *lbFalha() const { return FlbFalha; }
    // The language of the screen (and of the whole program): Português, Español, English.
    QComboBox *cbIdioma() const { return FcbIdioma; }
    // What F10 does, after the key's name in the legend.
    QLabel *lbLegendaF10() const { return FlbLegendaF10; }

    // The running thread (null when stopped) and the threads that have not ended yet.
    TThreadLeitura *ThreadLeitura() const { return FControlador->ThreadLeitura(); }
    int ThreadsAtivas() const { return FControlador->ThreadsAtivas(); }
    // The cycle runs (the button reads "Parar").
    bool Executando() const { return FControlador->Executando(); }

public slots:
    void done(int resultado) override;

signals:
    void EstadoCicloMudou(const QString &estado);
    void CaixasTratadasMudou(int total);

protected:
    void showEvent(QShowEvent *evento) override;
    void keyPressEvent(QKeyEvent *evento) override;
    bool eventFilter(QObject *objeto, QEvent *evento) override;
    // A language installed while the screen is open: every text again (changeEvent).
    void changeEvent(QEvent *evento) override;

private:
    void CriaControles();
    // The last-box panel and the fault banner, added to `raiz`.
    void CriaPainelUltimaCaixa(QBoxLayout *raiz);
    void MostraUltimaCaixa();
    void MostraFalhas();
    // The state for the plant's monitoring (tf_producaoautomatizada_estado.cpp): what the screen
    // shows now, handed to the state file's writer; `batimento` rewrites it unchanged.
    TEstadoEstacao EstadoPublicado() const;
    void PublicaEstado(bool batimento = false);
    // The grid's columns shared out over its width (larguras_grade.h); rows fit their message.
    void AjustaColunas();
    // The day so far in the grid once the screen was shown, again when the line or the date
    // chosen changes (tf_producaoautomatizada_grade.cpp).
    void AtualizaDia();
    // The texts of the screen in the active language, and its language control
    // (tf_producaoautomatizada_idioma.cpp). The status line translates itself (campo_status.h).
    QComboBox *CriaControleIdioma();
    void TraduzTela();
    // The caption names the chosen line's equipment: its PLC, its line controller, or the serial
    // reader and scale; none while no line is chosen.
    void MostraTitulo();
    void HabilitaInicio();
    // What the controller reports: a start or a stop (controls, colours, borders), the cycle's
    // state (the fault banner, estadoCiclo), the reading thread's fatal error.
    void MostraProcesso(bool executando);
    void MostraEstado(TControladorEstacao::Estado estado);
    void Q_EmpresaAfterScroll();
    void edtprogressoChange(const QString &texto);
    void cbMonitorarClick(bool marcado);
    bool FormKeyDown(QKeyEvent *evento);
    void FormClose();
    void DefineBordas(bool comFechar);
    void PintaPainel(const QColor &cor);
    void AbreQ_Processo();
    // Runs an operator action; a refused start is silent, other errors go to the error dialog.
    void Executa(const std::function<void()> &acao);

    std::shared_ptr<TCamposRecebidos> FCampos;
    TCadeiaItem FCadeiaItem;

    QList<TLinhaConsulta> FLinhas;    // Q_Empresa
    TLinhaConsulta FParametros;        // Q_Parametros
    TLinhaConsulta FParametrosProducao; // Q_ParametrosProducao
    QList<TLinhaConsulta> FProcessos; // Q_Processo

    std::unique_ptr<TControladorEstacao> FControlador;
    bool FFechada = false;       // closed by the operator or the host
    bool FLiberaAoTerminar = false; // frees itself once its threads have ended

    QLabel *FLabel1 = nullptr;
    QComboBox *FDBLookupComboBox1 = nullptr;
    QLabel *FLabel2 = nullptr;
    QDateEdit *FcxDateEdit1 = nullptr;
    QLabel *FLabel3 = nullptr;
    QLineEdit *Fedtestacao = nullptr;
    QFrame *FpnInicio = nullptr;
    QPushButton *FbtnInicio = nullptr;
    QLineEdit *Fedtprogresso = nullptr;
    QPushButton *FButton1 = nullptr;
    QPushButton *FButton2 = nullptr;
    QSpinBox *FSpinEdit1 = nullptr;
    QPushButton *Fbtnatualizar = nullptr;
    QPushButton *FbtnTabelaErros = nullptr;
    QPushButton *FbtnPainel = nullptr;
    QTableView *FcxGrid1 = nullptr;
    TModeloProducaoAutomatica *FMainTable = nullptr;
    QFrame *FpnLegenda = nullptr;
    QFrame *FpnERROR_9999 = nullptr;
    QFrame *FpnERROR_0005 = nullptr;
    QCheckBox *FcbMonitorar = nullptr;
    QCheckBox *FcbReiniciaThread = nullptr;
    QPlainTextEdit *FmmMonitorar = nullptr;
    QFrame *FpnUltimaCaixa = nullptr;
    QLabel *FlbUltimaTitulo = nullptr;
    QLabel *FlbUltimaDetalhe = nullptr;
    QLabel *FlbFalha = nullptr;
    QComboBox *FcbIdioma = nullptr;
    QLabel *FlbLegendas = nullptr;
    QLabel *FlbErrosGerais = nullptr;
    QLabel *FlbCaixaUtilizada = nullptr;
    QLabel *FlbLegendaF10 = nullptr;
    bool FDiaAberto = false; // the grid follows the line and date chosen once the screen was shown
    TFalhasEstacao FFalhas;
    TPainelUltimaCaixa FUltimaCaixa;
    std::unique_ptr<TPublicacaoEstado> FPublicacao; // made at the first state with a station name
    bool FPublicacaoRecusada = false;                // its folder was refused (said once)
    QTimer *FTimerEstado = nullptr;                  // the state file's heartbeat
    std::optional<TLimitesPeso> FLimitesUltimaCaixa;
    bool FAjustandoColunas = false; // resizing sections resizes the viewport again
};

// The newest screen; empty once that screen was freed.
extern QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;

} // namespace tavro
