/*
 * Lets an operator choose a production line and date, start or stop the station's cycle, and
 * follow its status, faults and the day's records. The cycle itself belongs to a controller: the
 * screen calls it to start, recycle or stop, gives it a callback that collects the current line,
 * process, parameters and station name, and redraws itself from the controller's signals. Showing
 * the window loads the lines, station name and parameters, so that has to happen before a start.
 * The enabled state of the start panel is the gate shared by the button, F10 and restart requests.
 * Closing ends the controller's work first, and the window may stay in memory until the last
 * thread is gone.
 */
#include "production/tf_producaoautomatizada.h"

#include "db/database_error.h"
#include "db/u_tavro.h"
#include "log/station_log.h"
#include "peripherals/advertencia.h"
#include "peripherals/log.h"
#include "peripherals/portas.h"
#include "production/aquisicao.h"
#include "production/campo_status.h"
#include "production/estado_estacao.h"
#include "production/log.h"
#include "production/modelo_producao_automatica.h"
#include "production/perifericos_leitura.h"
#include "rules/gravacao_lote_entrada.h"
#include "ui/ganchos.h"
#include "ui/tratamento_excecao.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>


namespace tavro {

using production::lcProducao;

// A QPointer turns null by itself when the dialog is destroyed, which matters because the window
// can free itself after its threads end.
QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;

namespace {

// The hidden connection test of the screen.
const QString kEnderecoTeste = QStringLiteral("127.0.0.1");
constexpr int kPortaTeste = 9101;

// Builds one colour square for the legend. A frame paints the palette's Window colour only with
// autoFillBackground on, so both settings are needed.
QFrame *amostra(const QColor &cor, const QString &nome, QWidget *pai)
{
    auto *painel = new QFrame(pai);
    painel->setObjectName(nome);
    painel->setFixedSize(18, 18);
    painel->setFrameShape(QFrame::Box);
    painel->setAutoFillBackground(true);
    QPalette p = painel->palette();
    p.setColor(QPalette::Window, cor);
    painel->setPalette(p);
    return painel;
}

} // namespace

// The callback given to the controller reads the line list and the station field through
// ContextoCiclo, and neither control exists until CriaControles has run, so it must not be called
// earlier. The controller in turn has to exist before CriaControles, which connects to its
// signals. FCampos is shared between the screen and the controller.
TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(QWidget *parent)
    : QDialog(parent)
    , FCampos(std::make_shared<TCamposRecebidos>())
    , FCadeiaItem(CadeiaItemEstacao())
    , FControlador(std::make_unique<TControladorEstacao>(FCampos, [this] { return ContextoCiclo(); }))
{
    setObjectName(QStringLiteral("F_ProducaoAutomatizada"));
    resize(1024, 700);
    CriaControles();
    DefineBordas(true);
}

TF_ProducaoAutomatizada::~TF_ProducaoAutomatizada()
{
    // the screen is gone, and its cycle with it; the writer ends once this is written
    std::optional<TEstadoEstacao> ultimo;
    // The last state is taken while the controls and the controller still exist, then marked as
    // stopped. Without a publisher, ultimo stays empty and nothing is sent below.
    if (FPublicacao) {
        ultimo = EstadoPublicado();
        ultimo->ciclo = kEstadoParado;
    }
    // Before the controls go: a thread still ending may report to the screen until then.
    FControlador.reset();
    // Sent after the controller is destroyed, so that nothing reported while its threads end can
    // follow the stopped state.
    if (ultimo)
        FPublicacao->Publica(*ultimo);
}

// Builds the controls first, connects them next, and sets the starting texts and colours last. New
// child widgets belong before the event filter loop near the end, or F10 will not work while they
// have the focus.
void TF_ProducaoAutomatizada::CriaControles()
{
    auto *raiz = new QVBoxLayout(this);

    // Line, date and station; start panel and status line; refresh and error table on the right.
    auto *topo = new QHBoxLayout;
    auto *campos = new QGridLayout;
    FLabel1 = new QLabel(this);
    FDBLookupComboBox1 = new QComboBox(this);
    FDBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    FDBLookupComboBox1->setMinimumWidth(320);
    FLabel2 = new QLabel(this);
    FcxDateEdit1 = new QDateEdit(this);
    FcxDateEdit1->setObjectName(QStringLiteral("cxDateEdit1"));
    FcxDateEdit1->setCalendarPopup(true);
    FcxDateEdit1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    FLabel3 = new QLabel(this);
    Fedtestacao = new QLineEdit(this);
    Fedtestacao->setObjectName(QStringLiteral("edtestacao"));
    // The operator cannot type here: FormShow fills in the station name, and NomeEstacaoTela reads
    // it back for the parameters and the cycle.
    Fedtestacao->setEnabled(false);
    campos->addWidget(FLabel1, 0, 0);
    campos->addWidget(FDBLookupComboBox1, 1, 0);
    campos->addWidget(FLabel2, 0, 1);
    campos->addWidget(FcxDateEdit1, 1, 1);
    campos->addWidget(FLabel3, 0, 2);
    campos->addWidget(Fedtestacao, 1, 2);
    topo->addLayout(campos);

    FpnInicio = new QFrame(this);
    FpnInicio->setObjectName(QStringLiteral("pnInicio"));
    FpnInicio->setAutoFillBackground(true);
    FpnInicio->setMinimumSize(140, 48);
    auto *painelInicio = new QHBoxLayout(FpnInicio);
    FbtnInicio = new QPushButton(FpnInicio);
    FbtnInicio->setObjectName(QStringLiteral("btnInicio"));
    FbtnInicio->setFlat(true);
    QFont fonteBotao = FbtnInicio->font();
    fonteBotao.setBold(true);
    fonteBotao.setPointSize(fonteBotao.pointSize() + 4);
    FbtnInicio->setFont(fonteBotao);
    painelInicio->addWidget(FbtnInicio);
    topo->addWidget(FpnInicio);

    // the cycle's Portuguese texts as its text, painted in the operator's language
    Fedtprogresso = new TCampoStatus(this);
    // Set before textChanged is connected, so the handler does not see this first text; it is
    // called by hand at the end of this method.
    Fedtprogresso->setText(kStatusParado);
    Fedtprogresso->setObjectName(QStringLiteral("edtprogresso"));
    Fedtprogresso->setReadOnly(true);
    QFont fonteStatus = Fedtprogresso->font();
    fonteStatus.setPointSize(fonteStatus.pointSize() + 8);
    fonteStatus.setBold(true);
    Fedtprogresso->setFont(fonteStatus);

    FButton1 = new QPushButton(QStringLiteral("Ping"), this);
    FButton1->setObjectName(QStringLiteral("Button1"));
    FButton1->hide();
    FButton2 = new QPushButton(QStringLiteral("Button2"), this);
    FButton2->setObjectName(QStringLiteral("Button2"));
    FButton2->hide();
    FSpinEdit1 = new QSpinBox(this);
    FSpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    FSpinEdit1->hide();

    Fbtnatualizar = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QString(), this);
    Fbtnatualizar->setObjectName(QStringLiteral("btnatualizar"));
    FbtnTabelaErros = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QString(), this);
    FbtnTabelaErros->setObjectName(QStringLiteral("btnTabelaErros"));
    FbtnPainel = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogInfoView), QString(), this);
    FbtnPainel->setObjectName(QStringLiteral("btnPainel"));
    topo->addStretch(1);
    topo->addWidget(Fbtnatualizar);
    topo->addWidget(FbtnTabelaErros);
    topo->addWidget(FbtnPainel);
    topo->addWidget(CriaControleIdioma());
    raiz->addLayout(topo);
    // The status line has a row of its own: beside the line, date and start panel it was cut at
    // 1024 pixels, and its start is what says what the station does.
    raiz->addWidget(Fedtprogresso);
    CriaPainelUltimaCaixa(raiz);

    // The day's records.
    FMainTable = new TModeloProducaoAutomatica(this);
    FcxGrid1 = new QTableView(this);
    FcxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    FcxGrid1->setModel(FMainTable);
    FcxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    FcxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    FcxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FcxGrid1->verticalHeader()->hide();
    // widths are shared out by AjustaColunas (no horizontal scroll hides the message); a message
    // longer than its column wraps, and its row grows to show it whole
    FcxGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FcxGrid1->setWordWrap(true);
    FcxGrid1->setTextElideMode(Qt::ElideRight);
    raiz->addWidget(FcxGrid1, 3);

    // Legend, log switch and restart option.
    FpnLegenda = new QFrame(this);
    FpnLegenda->setObjectName(QStringLiteral("pnLegenda"));
    auto *legenda = new QHBoxLayout(FpnLegenda);
    FlbLegendas = new QLabel(FpnLegenda);
    legenda->addWidget(FlbLegendas);
    FpnERROR_9999 = amostra(kCorErroGeral, QStringLiteral("pnERROR_9999"), FpnLegenda);
    legenda->addWidget(FpnERROR_9999);
    FlbErrosGerais = new QLabel(FpnLegenda);
    legenda->addWidget(FlbErrosGerais);
    FpnERROR_0005 = amostra(kCorCaixaUtilizada, QStringLiteral("pnERROR_0005"), FpnLegenda);
    legenda->addWidget(FpnERROR_0005);
    FlbCaixaUtilizada = new QLabel(FpnLegenda);
    legenda->addWidget(FlbCaixaUtilizada);
    auto *f10 = new QLabel(QStringLiteral("F10"), FpnLegenda);
    QFont fonteF10 = f10->font();
    fonteF10.setBold(true);
    f10->setFont(fonteF10);
    legenda->addWidget(f10);
    FlbLegendaF10 = new QLabel(FpnLegenda);
    FlbLegendaF10->setObjectName(QStringLiteral("lbLegendaF10"));
    legenda->addWidget(FlbLegendaF10);
    legenda->addStretch(1);
    FcbMonitorar = new QCheckBox(FpnLegenda);
    FcbMonitorar->setObjectName(QStringLiteral("cbMonitorar"));
    legenda->addWidget(FcbMonitorar);
    FcbReiniciaThread = new QCheckBox(FpnLegenda);
    FcbReiniciaThread->setObjectName(QStringLiteral("cbReiniciaThread"));
    FcbReiniciaThread->setChecked(false);
    FcbReiniciaThread->hide();
    legenda->addWidget(FcbReiniciaThread);
    raiz->addWidget(FpnLegenda);

    FmmMonitorar = new QPlainTextEdit(this);
    FmmMonitorar->setObjectName(QStringLiteral("mmMonitorar"));
    FmmMonitorar->setReadOnly(true);
    // Once the limit is reached the oldest lines are dropped, so monitoring for a whole shift does
    // not keep adding to memory.
    FmmMonitorar->setMaximumBlockCount(kLinhasMonitoragem);
    FmmMonitorar->hide();
    raiz->addWidget(FmmMonitorar, 2);


    // Events.
    connect(FbtnInicio, &QPushButton::clicked, this, [this] { Executa([this] { btnInicioClick(); }); });
    connect(Fbtnatualizar, &QPushButton::clicked, this, [this] { Executa([this] { btnatualizarClick(); }); });
    connect(FbtnTabelaErros, &QPushButton::clicked, this, [this] { Executa([this] { btnTabelaErrosClick(); }); });
    connect(FbtnPainel, &QPushButton::clicked, this, [this] { Executa([this] { btnPainelClick(); }); });
    connect(FButton2, &QPushButton::clicked, this, [this] {
        ui::MostraMensagem(QMessageBox::Information, windowTitle(),
                           PortIsOpen(kPortaTeste, kEnderecoTeste) ? QStringLiteral("OPEN") : QStringLiteral("NOT OPEN"));
    });
    // Qt calls slots in the order they were connected. On a change of line this one runs first, so
    // the title, start panel, processes and log line are already up to date when the AtualizaDia
    // connection below runs.
    connect(FDBLookupComboBox1, &QComboBox::currentIndexChanged, this,
            [this] { Executa([this] { Q_EmpresaAfterScroll(); }); });
    connect(FcxDateEdit1, &QDateEdit::dateChanged, this, [this] { HabilitaInicio(); });
    connect(FDBLookupComboBox1, &QComboBox::currentIndexChanged, this, [this] { Executa([this] { AtualizaDia(); }); });
    connect(FcxDateEdit1, &QDateEdit::dateChanged, this, [this] { Executa([this] { AtualizaDia(); }); });
    connect(Fedtprogresso, &QLineEdit::textChanged, this, &TF_ProducaoAutomatizada::edtprogressoChange);
    connect(FcbMonitorar, &QCheckBox::toggled, this, &TF_ProducaoAutomatizada::cbMonitorarClick);
    // Copies the mark into the shared fields whenever it changes. The box was unchecked before
    // this connection, so that first setting is not passed on.
    connect(FcbReiniciaThread, &QCheckBox::toggled, this, [this](bool marcado) { FCampos->DefineReiniciaMarcado(marcado); });
    connect(FControlador->TimerReciclagem(), &QTimer::timeout, this, [this] { Executa([this] { TimerThreadTimer(); }); });
    connect(FControlador.get(), &TControladorEstacao::CicloMudou, this, &TF_ProducaoAutomatizada::MostraProcesso);
    connect(FControlador.get(), &TControladorEstacao::EstadoMudou, this, &TF_ProducaoAutomatizada::MostraEstado);
    connect(FControlador.get(), &TControladorEstacao::Monitoragem, this, &TF_ProducaoAutomatizada::Monitoragem);
    connect(FControlador.get(), &TControladorEstacao::MonitoragemLimpa, this, &TF_ProducaoAutomatizada::LimpaMonitoragem);
    // The status goes straight into the field, and edtprogressoChange then follows from
    // textChanged. Repeating the same text therefore triggers nothing.
    connect(FControlador.get(), &TControladorEstacao::StatusMudou, Fedtprogresso, &QLineEdit::setText);
    connect(FControlador.get(), &TControladorEstacao::FalhaMudou, this,
            [this](TFalhaEstacao falha, bool ativa, const QString &detalhe) { DefineFalha(falha, ativa, detalhe); });
    // The weight limits are handed over before the grid is refreshed, so the last box panel
    // already has them when the new rows appear.
    connect(FControlador.get(), &TControladorEstacao::GradeAtualizada, this,
            [this](const std::optional<TLimitesPeso> &limites) {
                DefineLimitesUltimaCaixa(limites);
                ui::Protege([this] { btnatualizarClick(); });
            });
    connect(FControlador.get(), &TControladorEstacao::CaixaTratada, this,
            [this](const TCaixaTratada &, const std::optional<TLimitesPeso> &, int total) { emit CaixasTratadasMudou(total); });
    // Finishes what FormClose put off: with two threads left, the first one to end leaves the
    // count at 1 and nothing happens, and the second brings it to 0 and frees the window.
    // deleteLater is needed because this runs inside a signal of the controller, which the window
    // owns and would destroy with itself.
    connect(FControlador.get(), &TControladorEstacao::ThreadEncerrada, this, [this] {
        if (FLiberaAoTerminar && ThreadsAtivas() == 0)
            deleteLater();
    });
    // Uses the same action as the button, but only while the window is open and the start panel is
    // enabled, so a late request cannot start a cycle on a closed screen.
    connect(FControlador.get(), &TControladorEstacao::ReinicioPedido, this, [this] {
        if (!FFechada && FpnInicio->isEnabled())
            Executa([this] { btnInicioClick(); });
    });

    // The window previews keys: F10 works whichever control has the focus.
    for (QWidget *filho : findChildren<QWidget *>())
        filho->installEventFilter(this);

    TraduzTela();
    // Called by hand because the first status text was set before the connection existed.
    edtprogressoChange(Fedtprogresso->text());
    MostraUltimaCaixa();
    PintaPainel(kCorIndisponivel);
    FpnInicio->setEnabled(false);
}

// Runs an action of the screen and lets no exception out into Qt's event loop, which cannot handle
// one. The refused start has to be caught before the general case, otherwise it would be reported
// to the operator a second time.
void TF_ProducaoAutomatizada::Executa(const std::function<void()> &acao)
{
    try {
        acao();
    } catch (const TCriacaoAbortada &abortada) {
        // the operator saw the reason already
        qCInfo(lcProducao, "início recusado: %s", abortada.what());
    } catch (...) {
        ui::TrataExcecao(std::current_exception());
    }
}

// ---------------------------------------------------------------------------------------------
// Window
// ---------------------------------------------------------------------------------------------

void TF_ProducaoAutomatizada::showEvent(QShowEvent *evento)
{
    QDialog::showEvent(evento);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. They must not load everything again and reset the chosen line.
    if (!evento->spontaneous())
        Executa([this] { FormShow(); });
}

// Loads what the cycle needs, in an order that matters: the lines come before the current line is
// used, and the station name before the production parameters that are looked up by it.
void TF_ProducaoAutomatizada::FormShow()
{
    // The parameter queries stay still while a cycle runs.
    if (Executando())
        return;

    // 1.
    DefineBordas(true);
    // Adds the maximized flag to the present state instead of replacing it.
    setWindowState(windowState() | Qt::WindowMaximized);

    // 2. The lines; none is chosen yet, so the first row ("TODAS") is the current one.
    {
        FLinhas = LeLinhas();
        // Clearing and refilling the list would fire currentIndexChanged and run both of its slots
        // on half-filled data. The blocker ends with this block, and Q_EmpresaAfterScroll is then
        // called once by hand.
        const QSignalBlocker semEventos(FDBLookupComboBox1);
        FDBLookupComboBox1->clear();
        for (const TLinhaConsulta &linha : std::as_const(FLinhas))
            FDBLookupComboBox1->addItem(linha.Texto(QStringLiteral("descricao")));
        // Adding the first item to an empty combo box selects it, so the selection is removed
        // again. With index -1 the shown text is empty and the start panel stays closed until the
        // operator picks a line.
        FDBLookupComboBox1->setCurrentIndex(-1);
    }
    Q_EmpresaAfterScroll();

    // 3.
    HabilitaInicio();

    // 4-5.
    FcxDateEdit1->setDate(DataServidor().date());
    Fedtestacao->setText(tavro::NomeEstacao());

    // 6.
    const qint64 empresa = LinhaAtual().Inteiro(QStringLiteral("codigo_empresa"));
    // No line is chosen at this point, so LinhaAtual gives the first row and its company selects
    // both sets of parameters.
    FParametros = LeParametrosPlanta(empresa);
    FParametrosProducao = LeParametrosProducao(empresa, NomeEstacaoTela());

    // 7.
    FControlador->DefineStatus(QStringLiteral("Aguardando iniciar o processo..."));
    PublicaEstado();

    // The day so far in the grid, which then follows the line and date chosen.
    FDiaAberto = true;
    AtualizaDia();
}

// Sets the title bar with or without the close button, which is taken away while a cycle runs.
// CustomizeWindowHint switches off the default buttons, so just the ones listed here appear.
void TF_ProducaoAutomatizada::DefineBordas(bool comFechar)
{
    Qt::WindowFlags bordas = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint;
    if (comFechar)
        bordas |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Avoids touching the window when nothing changes, as when FormShow asks for the borders the
    // constructor already set.
    if (windowFlags() == bordas)
        return;
    if (isVisible()) {
        // setWindowFlags would hide the window, which ends a modal screen's event loop
        overrideWindowFlags(bordas);
        // overrideWindowFlags changes just the widget's own record, so the native window has to be
        // given the same flags separately.
        if (QWindow *janela = windowHandle())
            janela->setFlags(bordas);
    } else {
        setWindowFlags(bordas);
    }
}

void TF_ProducaoAutomatizada::PintaPainel(const QColor &cor)
{
    QPalette p = FpnInicio->palette();
    p.setColor(QPalette::Window, cor);
    FpnInicio->setPalette(p);
}

// Index -1, nothing chosen, counts as row 0. When the list is empty, value() returns a default row
// instead of reading out of range, so callers get an empty line and not a crash.
TLinhaConsulta TF_ProducaoAutomatizada::LinhaAtual() const
{
    const int indice = FDBLookupComboBox1->currentIndex();
    return FLinhas.value(indice < 0 ? 0 : indice);
}

// The first process read for the current line, or a default row when it has none.
TLinhaConsulta TF_ProducaoAutomatizada::ProcessoAtual() const
{
    return FProcessos.value(0);
}

QString TF_ProducaoAutomatizada::NomeEstacaoTela() const
{
    return Fedtestacao->text();
}

// Gathers the cycle's data from the screen at the moment the controller asks, so a change of line
// or parameters reaches the next call without being pushed to the controller.
TContextoCiclo TF_ProducaoAutomatizada::ContextoCiclo() const
{
    TContextoCiclo contexto;
    contexto.linha = LinhaAtual();
    contexto.parametros = FParametros;
    contexto.parametrosProducao = FParametrosProducao;
    contexto.processo = ProcessoAtual();
    contexto.nomeEstacao = NomeEstacaoTela();
    contexto.cadeia = FCadeiaItem;
    return contexto;
}

void TF_ProducaoAutomatizada::Q_EmpresaAfterScroll()
{
    MostraTitulo();
    HabilitaInicio();
    AbreQ_Processo();
    // the log's lines name the chosen line ("TODAS" names none)
    const qint64 linha =
        FDBLookupComboBox1->currentIndex() >= 0 ? LinhaAtual().Inteiro(QStringLiteral("id_linha_producao")) : 0;
    // An id of 12 is passed on as 12. With nothing chosen, or a row whose id is 0, the value
    // becomes -1, meaning no line.
    logging::setLogLine(linha > 0 ? linha : -1);
    PublicaEstado();
}

void TF_ProducaoAutomatizada::AbreQ_Processo()
{
    FProcessos = LeProcessos(LinhaAtual().Inteiro(QStringLiteral("id_linha_producao")));
}

// Opens the start panel when station, line and date all have text. With a line chosen but an empty
// station name, for instance, it stays grey and disabled. During a cycle the enabled state is left
// alone, since the same panel is what stops it.
void TF_ProducaoAutomatizada::HabilitaInicio()
{
    const bool preenchido = !Fedtestacao->text().isEmpty() && !FDBLookupComboBox1->currentText().isEmpty()
                            && !FcxDateEdit1->text().isEmpty();
    if (preenchido) {
        if (!Executando()) {
            PintaPainel(kCorPronto);
            FpnInicio->setEnabled(true);
        } else {
            FbtnInicio->setText(tr("Parar"));
            PintaPainel(kCorExecutando);
        }
    } else {
        PintaPainel(kCorIndisponivel);
        FpnInicio->setEnabled(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Start and stop
// ---------------------------------------------------------------------------------------------

void TF_ProducaoAutomatizada::btnInicioClick()
{
    // One action both starts and stops, depending on whether a cycle runs, and the button, F10 and
    // the controller's restart request all end up here.
    if (!Executando())
        FControlador->Inicia(NomeEstacaoTela(), FcbReiniciaThread->isChecked());
    else
        FControlador->Para();
}

void TF_ProducaoAutomatizada::TimerThreadTimer()
{
    FControlador->Recicla(NomeEstacaoTela(), FcbReiniciaThread->isChecked());
}

// Follows the controller's cycle signal, not the click, so the panel shows what really happened.
// Line and date are locked during a cycle because ContextoCiclo reads the line from the screen.
// The start panel stays enabled so that the operator can stop.
void TF_ProducaoAutomatizada::MostraProcesso(bool executando)
{
    if (executando) {
        // 1.
        DefineBordas(false);
        // 3. (the status line: the controller's)
        FbtnInicio->setText(tr("Parar"));
        PintaPainel(kCorExecutando);
        // 5.
        FDBLookupComboBox1->setEnabled(false);
        FcxDateEdit1->setEnabled(false);
        return;
    }
    // 1.
    DefineBordas(true);
    // 2. (the status line: the controller's)
    FbtnInicio->setText(tr("Iniciar"));
    PintaPainel(kCorPronto);
    // 5.
    FDBLookupComboBox1->setEnabled(true);
    FcxDateEdit1->setEnabled(true);
}

void TF_ProducaoAutomatizada::MostraEstado(TControladorEstacao::Estado estado)
{
    // A failed cycle stays on the banner until the next start. A stop closes the device links and
    // a start opens new ones (whose watchers report again what is missing): the faults of the
    // old links go.
    FFalhas.Define(TFalhaEstacao::CicloParado, estado == TControladorEstacao::Estado::Falhou);
    // Runs on each state change, whichever state it is, after the stopped-cycle fault has been set
    // or removed, so the banner is redrawn once with both results.
    FFalhas.LimpaDispositivos();
    MostraFalhas();
    emit EstadoCicloMudou(TControladorEstacao::NomeEstado(estado));
}

// Accepting, rejecting and closing a QDialog all pass through here, so the controller is told to
// end before the window is hidden.
void TF_ProducaoAutomatizada::done(int resultado)
{
    FormClose();
    QDialog::done(resultado);
}

void TF_ProducaoAutomatizada::FormClose()
{
    // Set before the controller is told to end, so a restart request that arrives meanwhile is
    // ignored.
    FFechada = true;
    FControlador->Encerra();
    // A window that frees itself on close stays until its threads have let go of it.
    if (ThreadsAtivas() > 0 && testAttribute(Qt::WA_DeleteOnClose)) {
        // With the attribute left on, Qt would delete the window on close while threads can still
        // report to it. The ThreadEncerrada handler takes over the deletion through
        // FLiberaAoTerminar.
        setAttribute(Qt::WA_DeleteOnClose, false);
        FLiberaAoTerminar = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Keys, grid, log
// ---------------------------------------------------------------------------------------------

bool TF_ProducaoAutomatizada::FormKeyDown(QKeyEvent *evento)
{
    // F10 counts as handled even when the start panel is disabled, so it never reaches another
    // control. As the event filter then stops the event, one key press cannot toggle the cycle
    // twice.
    if (evento->key() == Qt::Key_F10) {
        if (FpnInicio->isEnabled())
            Executa([this] { btnInicioClick(); });
        return true;
    }
    return false;
}

void TF_ProducaoAutomatizada::keyPressEvent(QKeyEvent *evento)
{
    if (FormKeyDown(evento))
        return;
    // Escape does not close the station's window
    if (evento->key() == Qt::Key_Escape) {
        // Passed on to QDialog, Escape would reject the dialog and so end the cycle through done.
        evento->accept();
        return;
    }
    QDialog::keyPressEvent(evento);
}

bool TF_ProducaoAutomatizada::eventFilter(QObject *objeto, QEvent *evento)
{
    // The viewport, not the table, is watched because its width also changes when the vertical
    // scroll bar appears or goes. The resize event itself is still passed on.
    if (evento->type() == QEvent::Resize && FcxGrid1 && objeto == FcxGrid1->viewport())
        AjustaColunas();
    if (evento->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent *>(evento)))
        return true;
    return QDialog::eventFilter(objeto, evento);
}

bool TF_ProducaoAutomatizada::PortIsOpen(int APort, const QString &AAddress)
{
    return TPortasEstacao::PortaAberta(APort, AAddress);
}

} // namespace tavro
