/*
 * Shows a production line's day in one window: charts per minute, per hour and per error code, the
 * giveaway figures and two lists of boxes. A TLeitorPainel on its own thread does the reading; a
 * timer, a click or a reload goes through Pede, which keeps one read under way at a time, and the
 * result comes back queued to Recebe. Recebe keeps it in FFoto, and the Desenha methods draw only
 * from there, so a redraw needs no new read. Desenha compares signatures of the picture with the
 * last ones drawn and skips what has not changed. The widgets and the request flags belong to the
 * UI thread.
 */
#include "production/tf_painel_linha.h"

#include "production/larguras_grade.h"
#include "production/modelo_producao_automatica.h"
#include "production/painel_linha_leitor.h"
#include "rules/codigos_erro.h"
#include "rules/registro_ciclo.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QPixmap>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace tavro {

namespace {

// Green and red mean recorded and refused in the charts; the giveaway figures reuse them, red for
// weight above the standard.
const QColor kCorGravadas = QColor(0, 128, 0);
const QColor kCorRecusadas = QColor(204, 0, 0);
const QColor kCorOntem = QColor(150, 150, 150);
const QColor kCorAcumulado = QColor(40, 40, 160);
const QColor kCorMeta = QColor(40, 40, 160);
// the rows of the lists: light enough for their text to stay black
const QColor kFundoAceita = QColor(200, 235, 200);
const QColor kFundoRecusada = QColor(255, 190, 190);

// The product's column gives way first, down to this; the message's wraps below it.
constexpr int kLarguraMinimaColuna = 90;
// In the giveaway's narrow list the product's code alone is enough (its name in the tooltip).
constexpr int kLarguraMinimaProduto = 60;

// The order is shared with cabecalhosCaixas and with the cells in PreencheTabela, which are placed
// by position: a new column must go into all three. QuantidadeColunas must stay last, as it is the
// count, and that count also tells the boxes' lists from the products' list.
enum ColunaCaixas { Registro, Serial, Produto, Numero, PesoLiquido, PesoPadrao, Mensagem, QuantidadeColunas };

QString quilos(double kg)
{
    return QLocale().toString(kg, 'f', 3);
}

QLabel *rotulo(QWidget *pai, int aumento = 0, bool negrito = false, const QString &nome = QString())
{
    auto *l = new QLabel(pai);
    QFont f = l->font();
    f.setPointSize(f.pointSize() + aumento);
    f.setBold(negrito);
    l->setFont(f);
    l->setObjectName(nome);
    return l;
}

// The view takes ownership of the chart, and the chart owns the series and axes created with it as
// parent, so none of them is deleted by hand.
QChartView *grafico(QChart *chart, const QString &nome, QWidget *pai)
{
    chart->setAnimationOptions(QChart::NoAnimation); // redrawn every refresh
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto *view = new QChartView(chart, pai);
    view->setObjectName(nome);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(300, 240);
    return view;
}

// Whole numbers on a count axis: a step of 1, 2, 5, 10, 20, 50... so that at most 8 ticks show.
void eixoInteiro(QValueAxis *eixo, int maximo)
{
    // The division is whole. For 17, a step of 2 gives 8 and is taken; for 50, steps 1, 2 and 5
    // give 50, 25 and 10, so the base grows and 10 is taken.
    int passo = 1;
    for (int base = 1; maximo / passo > 8; base *= 10) {
        for (const int f : {1, 2, 5}) {
            passo = f * base;
            if (maximo / passo <= 8)
                break;
        }
    }
    eixo->setTickType(QValueAxis::TicksDynamic);
    eixo->setTickAnchor(0);
    eixo->setTickInterval(passo);
    // The top is the first multiple of the step above the maximum, so the highest value never
    // touches the edge: 17 with step 2 ends at 18, 50 with step 10 at 60. A maximum of 0 still
    // gives a range of 0 to 1.
    eixo->setRange(0, (maximo / passo + 1) * passo);
}

QStringList cabecalhosCaixas()
{
    return {QObject::tr("Registro"),     QObject::tr("Serial"),      QObject::tr("Produto"), QObject::tr("Número"),
            QObject::tr("Peso Liquido"), QObject::tr("Peso Padrão"), QObject::tr("Mensagem")};
}

// The product's column is cut short on one line (its full text in the tooltip): wrapped, a long
// name would make every row tall and push the newest boxes out of view.
class TDelegateUmaLinha : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *opcao, const QModelIndex &indice) const override
    {
        // The table asks for wrapping in all its cells, so the flag is cleared after the base
        // class has filled the option. Painting and size hints both pass through here, which keeps
        // the row height to one line as well.
        QStyledItemDelegate::initStyleOption(opcao, indice);
        opcao->features &= ~QStyleOptionViewItem::WrapText;
    }
};

QTableWidget *tabela(const QString &nome, int colunas, QWidget *pai)
{
    auto *t = new QTableWidget(0, colunas, pai);
    t->setObjectName(nome);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::NoSelection); // a selected row would hide its outcome's colour
    t->setFocusPolicy(Qt::NoFocus);
    t->verticalHeader()->hide();
    // Fixed sections change only through resizeSection, so the operator cannot drag them and
    // AjustaColunas alone decides the widths. With the horizontal scroll bar off, whatever does
    // not fit could not be reached.
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setWordWrap(true);
    t->setTextElideMode(Qt::ElideRight);
    // the product's column: the boxes' lists' third, the giveaway's first
    t->setItemDelegateForColumn(colunas == QuantidadeColunas ? int(Produto) : 0, new TDelegateUmaLinha(t));
    return t;
}

// A Pareto code as its axis shows it: the number alone ("ERROR_" is every bar's).
QString rotuloCodigo(const QString &codigo)
{
    if (codigo == TPainelLinhaDados::kCodigoOutros)
        return QObject::tr("Outros");
    // The prefix has six characters: ERROR_0005 becomes 0005. A code without it is shown whole.
    return codigo.startsWith(QLatin1String("ERROR_")) ? codigo.mid(6) : codigo;
}

} // namespace

// The order matters: Traduz and the first Desenha need the controls, and the reader must be
// connected before its thread is asked for anything.
TF_PainelLinha::TF_PainelLinha(qint64 idLinhaProducao, const QString &descricaoLinha, const QDate &dia,
                               QWidget *parent, const QString &alias)
    : QWidget(parent, Qt::Window)
    , FIdLinha(idLinhaProducao)
    , FDescricaoLinha(descricaoLinha)
    , FDia(dia)
{
    setObjectName(QStringLiteral("F_PainelLinha"));
    resize(1280, 820);
    FFoto.dia = dia;
    FFoto.idLinha = idLinhaProducao;
    CriaControles();
    Traduz();

    FThread.setObjectName(QStringLiteral("painel-linha"));
    // Created without a parent, because an object with a parent cannot be moved to another thread.
    // It is deleted through the thread's finished signal instead.
    FLeitor = new TLeitorPainel(dia, idLinhaProducao, alias);
    FLeitor->moveToThread(&FThread);
    connect(&FThread, &QThread::finished, FLeitor, &QObject::deleteLater);
    // Queued, so Recebe runs on this thread with its own copy of the result and may touch the
    // widgets.
    connect(FLeitor, &TLeitorPainel::Lido, this, &TF_PainelLinha::Recebe, Qt::QueuedConnection);
    FThread.start();
    FlblStatus->setText(tr("Lendo o dia..."));
    // The first read is a full one. Its answer cannot arrive before the event loop runs, so
    // Desenha below draws the empty day first; with no server time yet, it leaves the status text
    // set above.
    Pede(true, false);
    Desenha();

    FTimerAtualiza = new QTimer(this);
    FTimerAtualiza->setObjectName(QStringLiteral("TimerAtualiza"));
    FTimerAtualiza->setInterval(kIntervaloAtualizacaoMs);
    connect(FTimerAtualiza, &QTimer::timeout, this, &TF_PainelLinha::Atualiza);
    FTimerAtualiza->start();
}

TF_PainelLinha::~TF_PainelLinha()
{
    // the worker needs nothing of this thread: a read under way ends, then the thread
    FThread.quit();
    // Waits for the thread to end before the member FThread is destroyed, since destroying a
    // running QThread aborts the program. Closing the window can therefore take as long as the
    // read under way.
    FThread.wait();
}

// Creates the controls and leaves their fixed texts to Traduz, so a change of language need not
// rebuild anything. Object names are given here and do not change with the language.
void TF_PainelLinha::CriaControles()
{
    auto *raiz = new QVBoxLayout(this);

    FlblTitulo = rotulo(this, 6, true, QStringLiteral("lblTitulo"));
    raiz->addWidget(FlblTitulo);
    FlblResumo = rotulo(this, 3, true, QStringLiteral("lblResumo"));
    FlblResumo->setWordWrap(true);
    raiz->addWidget(FlblResumo);
    FlblRitmo = rotulo(this, 3, true, QStringLiteral("lblRitmo"));
    FlblRitmo->setWordWrap(true);
    raiz->addWidget(FlblRitmo);

    auto *grade = new QGridLayout;

    // Boxes per minute.
    auto *minutos = new QChart;
    FSerieGravadas = new QLineSeries(minutos);
    FSerieGravadas->setColor(kCorGravadas);
    FSerieRecusadas = new QLineSeries(minutos);
    FSerieRecusadas->setColor(kCorRecusadas);
    // A series can be attached only to an axis of the same chart, so both the series and the axes
    // are added before the attachAxis calls.
    minutos->addSeries(FSerieGravadas);
    minutos->addSeries(FSerieRecusadas);
    FEixoHora = new QDateTimeAxis(minutos);
    FEixoHora->setFormat(QStringLiteral("HH:mm"));
    FEixoHora->setTickCount(5);
    FEixoCaixas = new QValueAxis(minutos);
    FEixoCaixas->setLabelFormat(QStringLiteral("%d"));
    minutos->addAxis(FEixoHora, Qt::AlignBottom);
    minutos->addAxis(FEixoCaixas, Qt::AlignLeft);
    for (QLineSeries *s : {FSerieGravadas, FSerieRecusadas}) {
        s->attachAxis(FEixoHora);
        s->attachAxis(FEixoCaixas);
    }
    FgrMinutos = grafico(minutos, QStringLiteral("grMinutos"), this);
    grade->addWidget(FgrMinutos, 0, 0);

    // Recorded boxes per hour against the line's target.
    auto *horas = new QChart;
    FSerieHoras = new QBarSeries(horas);
    FBarrasHoras = new QBarSet(QString(), FSerieHoras);
    FBarrasHoras->setColor(kCorGravadas);
    FSerieHoras->append(FBarrasHoras);
    FSerieHoras->setLabelsVisible(true);
    FSerieHoras->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    FBarrasHoras->setLabelColor(Qt::black);
    FSerieMeta = new QLineSeries(horas);
    FSerieMeta->setColor(kCorMeta);
    // pen() returns a copy, so the changes take effect only with setPen.
    QPen caneta = FSerieMeta->pen();
    caneta.setWidth(3);
    caneta.setStyle(Qt::DashLine);
    caneta.setColor(kCorMeta);
    FSerieMeta->setPen(caneta);
    horas->addSeries(FSerieHoras);
    horas->addSeries(FSerieMeta);
    FEixoHoras = new QBarCategoryAxis(horas);
    FEixoCaixasHora = new QValueAxis(horas);
    FEixoCaixasHora->setLabelFormat(QStringLiteral("%d"));
    horas->addAxis(FEixoHoras, Qt::AlignBottom);
    horas->addAxis(FEixoCaixasHora, Qt::AlignLeft);
    // Bars and target share the axes: on a category axis the bars stand at 0, 1, 2 and so on, and
    // the line's x values are given on that same scale.
    for (QAbstractSeries *s : std::initializer_list<QAbstractSeries *>{FSerieHoras, FSerieMeta}) {
        s->attachAxis(FEixoHoras);
        s->attachAxis(FEixoCaixasHora);
    }
    FgrHoras = grafico(horas, QStringLiteral("grHoras"), this);
    grade->addWidget(FgrHoras, 0, 1);

    // Each code's share of the refusals, today and the day before, most frequent first, with the
    // running share of today's.
    auto *pareto = new QChart;
    FSeriePareto = new QBarSeries(pareto);
    FBarrasHoje = new QBarSet(QString(), FSeriePareto);
    FBarrasHoje->setColor(kCorRecusadas);
    FBarrasOntem = new QBarSet(QString(), FSeriePareto);
    FBarrasOntem->setColor(kCorOntem);
    // Today's bar is appended first and so stands to the left of the day before's.
    FSeriePareto->append(FBarrasHoje);
    FSeriePareto->append(FBarrasOntem);
    FSerieAcumulado = new QLineSeries(pareto);
    FSerieAcumulado->setColor(kCorAcumulado);
    FSerieAcumulado->setPointsVisible(true);
    pareto->addSeries(FSeriePareto);
    pareto->addSeries(FSerieAcumulado);
    FEixoCodigos = new QBarCategoryAxis(pareto);
    // the code's number and today's count, upright: a label gets no more than its bar's width
    // across (the axis cuts a wider one short, "ER..."), and upright that is one line's height
    FEixoCodigos->setLabelsAngle(-90);
    FEixoPercentual = new QValueAxis(pareto);
    FEixoPercentual->setRange(0, 100);
    // Six ticks from 0 to 100 fall on 0, 20, 40, 60, 80 and 100.
    FEixoPercentual->setTickCount(6);
    FEixoPercentual->setLabelFormat(QStringLiteral("%d %%"));
    pareto->addAxis(FEixoCodigos, Qt::AlignBottom);
    pareto->addAxis(FEixoPercentual, Qt::AlignLeft);
    for (QAbstractSeries *s : std::initializer_list<QAbstractSeries *>{FSeriePareto, FSerieAcumulado}) {
        s->attachAxis(FEixoCodigos);
        s->attachAxis(FEixoPercentual);
    }
    FgrPareto = grafico(pareto, QStringLiteral("grPareto"), this);
    grade->addWidget(FgrPareto, 0, 2);
    // a bar of either day lists today's rows of its code
    const auto clique = [this](int indice) { MostraCodigo(CodigoDaBarra(indice)); };
    // Both sets have one bar per code in the same order, so an index means the same code in
    // either.
    connect(FBarrasHoje, &QBarSet::clicked, this, clique);
    connect(FBarrasOntem, &QBarSet::clicked, this, clique);

    // Giveaway, overall and per product.
    auto *sobrepeso = new QVBoxLayout;
    FlblTituloSobrepeso = rotulo(this, 1, true, QStringLiteral("lblTituloSobrepeso"));
    FlblTituloSobrepeso->setWordWrap(true);
    sobrepeso->addWidget(FlblTituloSobrepeso);
    FlblSobrepeso = rotulo(this, 10, true, QStringLiteral("lblSobrepeso"));
    sobrepeso->addWidget(FlblSobrepeso);
    FlblSobrepesoDetalhe = rotulo(this, 0, false, QStringLiteral("lblSobrepesoDetalhe"));
    FlblSobrepesoDetalhe->setWordWrap(true);
    sobrepeso->addWidget(FlblSobrepesoDetalhe);
    FtbProdutos = tabela(QStringLiteral("tbProdutos"), 4, this);
    // The filter watches the viewport rather than the table, because a vertical scroll bar that
    // comes or goes changes the viewport's width while the table keeps its size.
    FtbProdutos->viewport()->installEventFilter(this);
    sobrepeso->addWidget(FtbProdutos, 1);
    grade->addLayout(sobrepeso, 0, 3);

    // The lists below, each half the width, so the message column has room.
    auto *listas = new QHBoxLayout;
    auto *ultimas = new QVBoxLayout;
    FlblTituloUltimas = rotulo(this, 1, true, QStringLiteral("lblTituloUltimas"));
    ultimas->addWidget(FlblTituloUltimas);
    FtbUltimas = tabela(QStringLiteral("tbUltimas"), QuantidadeColunas, this);
    FtbUltimas->viewport()->installEventFilter(this);
    ultimas->addWidget(FtbUltimas, 1);
    listas->addLayout(ultimas, 1);

    auto *codigo = new QVBoxLayout;
    FlblCodigo = rotulo(this, 1, true, QStringLiteral("lblCodigo"));
    FlblCodigo->setWordWrap(true);
    codigo->addWidget(FlblCodigo);
    FtbCodigo = tabela(QStringLiteral("tbCodigo"), QuantidadeColunas, this);
    FtbCodigo->viewport()->installEventFilter(this);
    codigo->addWidget(FtbCodigo, 1);
    listas->addLayout(codigo, 1);
    // The lists span all four chart columns and split the width between themselves in their own
    // layout, independent of the stretches set below.
    grade->addLayout(listas, 1, 0, 1, 4);
    grade->setRowStretch(0, 1);
    grade->setRowStretch(1, 1);
    // The Pareto column gets 6 parts of 15 and the other three get 3 each, as it has the most bars
    // and labels to place.
    for (int c = 0; c < 4; ++c)
        grade->setColumnStretch(c, c == 2 ? 6 : 3);
    raiz->addLayout(grade, 1);

    FlblStatus = rotulo(this, 0, false, QStringLiteral("lblStatus"));
    raiz->addWidget(FlblStatus);
}

// Sets only the texts that do not depend on the figures read; those with numbers are rewritten by
// the Desenha methods. It can be called again at any time once the controls exist.
void TF_PainelLinha::Traduz()
{
    setWindowTitle(tr("Painel da Linha - %1 - %2").arg(FDescricaoLinha, FDia.toString(QStringLiteral("dd/MM/yyyy"))));
    FlblTitulo->setText(windowTitle());
    FgrMinutos->chart()->setTitle(tr("Caixas por minuto"));
    FSerieGravadas->setName(tr("Gravadas"));
    FSerieRecusadas->setName(tr("Recusadas"));
    FgrHoras->chart()->setTitle(tr("Caixas gravadas por hora"));
    FBarrasHoras->setLabel(tr("Gravadas"));
    FgrPareto->chart()->setTitle(tr("Recusas por código de erro (parte de cada causa)"));
    FBarrasHoje->setLabel(tr("Hoje"));
    FBarrasOntem->setLabel(tr("Dia anterior"));
    FSerieAcumulado->setName(tr("% acumulado"));
    FgrPareto->setToolTip(tr("Clique numa barra para listar os registros do código"));
    FlblTituloSobrepeso->setText(tr("Sobrepeso dos produtos de peso padrão"));
    FlblTituloUltimas->setText(tr("Últimas caixas"));
    FtbUltimas->setHorizontalHeaderLabels(cabecalhosCaixas());
    FtbCodigo->setHorizontalHeaderLabels(cabecalhosCaixas());
    FtbProdutos->setHorizontalHeaderLabels({tr("Produto"), tr("Caixas"), QStringLiteral("kg"), QStringLiteral("%")});
}

void TF_PainelLinha::changeEvent(QEvent *evento)
{
    if (evento->type() == QEvent::LanguageChange) {
        Traduz();
        // the day's figures and lists in the new language, from what was read
        FAssinatura.clear();
        // An empty list equals no signature Desenha can build, so clearing both forces a full
        // redraw.
        FAssinaturaCodigo.clear();
        Desenha();
    }
    QWidget::changeEvent(evento);
}

bool TF_PainelLinha::eventFilter(QObject *objeto, QEvent *evento)
{
    if (evento->type() == QEvent::Resize) {
        // The filter is already active on the first table while CriaControles is still to create
        // the others, hence the test for null. The event is only observed: the base class result
        // is returned and the viewport still handles its own resize.
        for (QTableWidget *t : {FtbUltimas, FtbCodigo, FtbProdutos})
            if (t && objeto == t->viewport())
                AjustaColunas(t);
    }
    return QWidget::eventFilter(objeto, evento);
}

void TF_PainelLinha::Atualiza()
{
    Pede(false, false);
}

// Asks for a full read, as the first one was; the timer's requests are partial.
void TF_PainelLinha::Recarrega()
{
    Pede(true, false);
}

void TF_PainelLinha::MostraCodigo(const QString &codigo)
{
    // An empty code leaves the current choice and its list as they are.
    if (codigo.isEmpty())
        return;
    // Stored even while a read is under way: Pede takes the code when the request is actually
    // sent, so of two quick clicks only the last one is read.
    FCodigoEscolhido = codigo;
    Pede(false, true);
}

// The single entry for reads. While one is under way, further requests are merged into one pending
// request; its flags only add up, so a timer tick after a reload does not turn the full read into
// a partial one. For example, a reload, a click and a tick during one read become a single full
// request that also reads the code again.
void TF_PainelLinha::Pede(bool completo, bool releCodigo)
{
    if (FLendo) {
        // one request at a time: the next goes when this one is back
        FPendente = true;
        FPendenteCompleto = FPendenteCompleto || completo;
        FPendenteCodigo = FPendenteCodigo || releCodigo;
        return;
    }
    FLendo = true;
    TLeitorPainel *leitor = FLeitor;
    // Copied here, with the reader's pointer, so the lambda that runs on the reader's thread
    // touches no member of the window.
    const QString codigo = FCodigoEscolhido;
    QMetaObject::invokeMethod(leitor, [leitor, completo, codigo, releCodigo] { leitor->Le(completo, codigo, releCodigo); },
                              Qt::QueuedConnection);
}

void TF_PainelLinha::Recebe(const TFotoPainel &foto, const QString &erro)
{
    // Cleared before anything else: were it still set, the Pede call below would only mark the
    // request as pending again, and no further read would ever start.
    FLendo = false;
    // Counts the answers received, failed ones included.
    ++FLeituras;
    if (erro.isEmpty()) {
        FFoto = foto;
        Desenha();
    } else {
        // what was shown stays; the next tick tries again
        FlblStatus->setText(FFoto.lido ? tr("Falha ao atualizar o painel: %1").arg(erro) : tr("Falha ao ler o painel: %1").arg(erro));
    }
    if (FPendente) {
        // The pending flags are reset before Pede is called, so requests arriving during the next
        // read start from a clean state. This also happens after a failed read, so a click made
        // meanwhile is not lost.
        FPendente = false;
        const bool completo = std::exchange(FPendenteCompleto, false);
        Pede(completo, std::exchange(FPendenteCodigo, false));
    }
    // Emitted last, when the window already shows the result and any pending request has been
    // sent.
    emit Lido(erro.isEmpty());
}

// The time is updated on each call; the code's list and the rest of the window are redrawn
// separately, each when its own signature changes. A new figure that can change by itself must be
// added to the signature, or it will not be redrawn.
void TF_PainelLinha::Desenha()
{
    // most refreshes bring nothing new: the window is then left as it is, but for the time
    const TFotoPainel &f = FFoto;
    const TSobrepesoPainel &s = f.sobrepeso;
    if (f.agora.isValid())
        FlblStatus->setText(tr("Atualizado às %1 (hora do servidor)").arg(f.agora.toString(QStringLiteral("HH:mm:ss"))));
    // The newest row's id is included because the count stops growing at the limit: a new box then
    // leaves the count alone but changes the first id.
    const QList<QVariant> codigo = {f.codigo, f.caixasCodigo.size(),
                                    f.caixasCodigo.isEmpty() ? 0 : f.caixasCodigo.first().id_producao_automatica};
    if (codigo != FAssinaturaCodigo) {
        FAssinaturaCodigo = codigo;
        DesenhaCodigo();
    }
    // The last item is the server's time in whole minutes, so the window is redrawn when the
    // minute turns even without new boxes: 12:00:59 and 12:01:00 differ, 12:01:00 and 12:01:30 do
    // not. The pace and the time axis depend on it. The value -1 stands for no time read yet.
    const QList<QVariant> assinatura = {f.lido, f.ultimoId, f.gravadas, f.recusadas, s.caixasComPadrao, s.pesoLiquido,
                                        s.pesoReal, s.pesoPadrao, f.metaHora,
                                        f.agora.isValid() ? f.agora.toSecsSinceEpoch() / 60 : -1};
    if (assinatura == FAssinatura)
        return;
    FAssinatura = assinatura;
    DesenhaResumo();
    DesenhaSobrepeso();
    DesenhaMinutos();
    DesenhaHoras();
    DesenhaPareto();
    PreencheTabela(FtbUltimas, f.ultimas);
}

void TF_PainelLinha::DesenhaResumo()
{
    const TFotoPainel &f = FFoto;
    const int total = f.gravadas + f.recusadas;
    // With no boxes the share is shown as 0 instead of dividing by zero; 12 refused out of 240
    // gives 5.0.
    FlblResumo->setText(tr("Caixas: %1   Gravadas: %2   Recusadas: %3 (%4 %)")
                            .arg(total)
                            .arg(f.gravadas)
                            .arg(f.recusadas)
                            .arg(QLocale().toString(total > 0 ? 100.0 * f.recusadas / total : 0.0, 'f', 1)));
    // the pace of the hour under way (of the last hour with boxes on another day)
    QString ritmo;
    if (!f.horas.isEmpty()) {
        const THoraPainel &h = f.horas.last();
        // Boxes scaled to a full hour: 45 recorded in 30 minutes give 90 an hour. An hour with no
        // minutes counted gives 0.
        const int porHora = h.minutos > 0 ? qRound(60.0 * h.gravadas / h.minutos) : 0;
        ritmo = tr("Hora das %1: %2 caixas em %3 min, ritmo de %4 caixas/h")
                    .arg(h.hora.toString(QStringLiteral("HH:mm")))
                    .arg(h.gravadas)
                    .arg(h.minutos)
                    .arg(porHora);
    }
    // A null target means the line has none, which is said only beside a pace. With a target and
    // no hours yet, the target stands alone; with neither, the text is empty and the label is
    // hidden.
    if (f.metaHora.isNull()) {
        if (!ritmo.isEmpty())
            ritmo += QStringLiteral("   ") + tr("(linha sem meta de caixas por hora)");
    } else {
        const QString meta = tr("meta: %1 caixas/h").arg(f.metaHora.toInt());
        ritmo = ritmo.isEmpty() ? meta : ritmo + QStringLiteral(";  ") + meta;
    }
    FlblRitmo->setText(ritmo);
    FlblRitmo->setVisible(!ritmo.isEmpty());
}

// The large figure and its colour cover only boxes of standard-weight products; the net weight in
// the detail covers all the recorded ones.
void TF_PainelLinha::DesenhaSobrepeso()
{
    const TSobrepesoPainel &s = FFoto.sobrepeso;
    if (s.caixasComPadrao > 0) {
        FlblSobrepeso->setText(tr("%1 kg (%2 %)").arg(quilos(s.sobrepesoKg()), QLocale().toString(s.sobrepesoPercentual(), 'f', 2)));
        QPalette p = FlblSobrepeso->palette();
        // Only a positive giveaway is red: exactly on the standard, or below it, is green.
        p.setColor(QPalette::WindowText, s.sobrepesoKg() > 0 ? kCorRecusadas : kCorGravadas);
        FlblSobrepeso->setPalette(p);
        // arg fills the lowest numbers still left, so the calls must follow the order of the
        // markers: 1, then 2 and 3 together, then 4 and 5.
        FlblSobrepesoDetalhe->setText(tr("Peso líquido real das %1 caixas de peso padrão: %2 kg; peso padrão: %3 kg. "
                                         "Peso líquido de todas as %4 caixas gravadas: %5 kg.")
                                          .arg(s.caixasComPadrao)
                                          .arg(quilos(s.pesoReal), quilos(s.pesoPadrao))
                                          .arg(s.caixas)
                                          .arg(quilos(s.pesoLiquido)));
    } else {
        // nothing to weigh: said in the detail's size, the large figure is kept for a figure
        FlblSobrepesoDetalhe->setText(tr("Sem caixas de produtos de peso padrão. Peso líquido das %1 caixas gravadas: %2 kg.")
                                          .arg(s.caixas)
                                          .arg(quilos(s.pesoLiquido)));
    }
    FlblSobrepeso->setVisible(s.caixasComPadrao > 0);

    const QList<TProdutoSobrepeso> &produtos = FFoto.produtos;
    // Rows beyond the new count are removed with their items. In the rows that stay, setItem
    // deletes the item it replaces, as the table owns them.
    FtbProdutos->setRowCount(static_cast<int>(produtos.size()));
    for (int r = 0; r < produtos.size(); ++r) {
        const TProdutoSobrepeso &p = produtos.at(r);
        const QStringList celulas = {p.codigo_produto + QStringLiteral(" - ") + p.descricao,
                                     QString::number(p.sobrepeso.caixasComPadrao), quilos(p.sobrepeso.sobrepesoKg()),
                                     QLocale().toString(p.sobrepeso.sobrepesoPercentual(), 'f', 2)};
        for (int col = 0; col < celulas.size(); ++col) {
            auto *item = new QTableWidgetItem(celulas.at(col));
            if (col > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The name's tooltip repeats the full text because the column is cut short; the
            // figures' tooltip shows the two weights they come from.
            item->setToolTip(col == 0 ? celulas.at(col)
                                      : tr("Peso líquido real: %1 kg; peso padrão: %2 kg")
                                            .arg(quilos(p.sobrepeso.pesoReal), quilos(p.sobrepeso.pesoPadrao)));
            if (col >= 2)
                item->setForeground(p.sobrepeso.sobrepesoKg() > 0 ? kCorRecusadas : kCorGravadas);
            FtbProdutos->setItem(r, col, item);
        }
    }
    FtbProdutos->setVisible(!produtos.isEmpty());
    // Called after the cells are filled, since the widths are measured from the contents.
    AjustaColunas(FtbProdutos);
}

void TF_PainelLinha::DesenhaMinutos()
{
    const QList<TMinutoPainel> &minutos = FFoto.minutos;
    QList<QPointF> gravadas;
    QList<QPointF> recusadas;
    gravadas.reserve(minutos.size());
    recusadas.reserve(minutos.size());
    int maximo = 0;
    for (const TMinutoPainel &m : minutos) {
        // A date and time axis takes its values as milliseconds since the epoch.
        const auto x = static_cast<qreal>(m.minuto.toMSecsSinceEpoch());
        gravadas << QPointF(x, m.gravadas);
        recusadas << QPointF(x, m.recusadas);
        maximo = std::max({maximo, m.gravadas, m.recusadas});
    }
    // replace swaps all the points at once, so the chart is updated once rather than per point.
    FSerieGravadas->replace(gravadas);
    FSerieRecusadas->replace(recusadas);
    if (minutos.isEmpty()) {
        // With no boxes the axis shows the first hour of the day, since it needs a valid range.
        const QDateTime inicio(FDia.startOfDay());
        FEixoHora->setRange(inicio, inicio.addSecs(3600));
    } else {
        // at least a quarter of an hour across, so a first box does not fill the chart; the room
        // is taken before the first minute, the axis ends at the last (today: the current one)
        const QDateTime fim = minutos.last().minuto;
        // With a first box at 08:00 and the last minute at 08:05 the axis runs from 07:50 to
        // 08:05; from 08:00 to 09:00 it simply covers the minutes read.
        FEixoHora->setRange(std::min(minutos.first().minuto, fim.addSecs(-15 * 60)), fim);
    }
    eixoInteiro(FEixoCaixas, maximo);
}

void TF_PainelLinha::DesenhaHoras()
{
    const QList<THoraPainel> &horas = FFoto.horas;
    QStringList categorias;
    QList<qreal> valores;
    // The search for the maximum starts at the target, so its line stays within the chart even
    // when no hour reaches it.
    int maximo = FFoto.metaHora.isNull() ? 0 : FFoto.metaHora.toInt();
    for (const THoraPainel &h : horas) {
        categorias << h.hora.toString(QStringLiteral("HH"));
        valores << h.gravadas;
        maximo = std::max(maximo, h.gravadas);
    }
    // The categories are rebuilt only when the hours differ, which avoids a needless new layout on
    // most redraws.
    if (categorias != FEixoHoras->categories()) {
        FEixoHoras->clear();
        FEixoHoras->append(categorias);
    }
    if (FBarrasHoras->count() > 0)
        FBarrasHoras->remove(0, FBarrasHoras->count());
    FBarrasHoras->append(valores);
    QList<QPointF> meta;
    // A category reaches half a unit to each side of its bar, so with three hours the line runs
    // from -0.5 to 2.5, across the full width. Without a target or without hours it has no points.
    if (!FFoto.metaHora.isNull() && !horas.isEmpty())
        meta = {QPointF(-0.5, FFoto.metaHora.toInt()), QPointF(horas.size() - 0.5, FFoto.metaHora.toInt())};
    FSerieMeta->replace(meta);
    FSerieMeta->setName(FFoto.metaHora.isNull() ? tr("Sem meta") : tr("Meta: %1 caixas/h").arg(FFoto.metaHora.toInt()));
    eixoInteiro(FEixoCaixasHora, maximo);
}

// Fills lists in parallel, one position per bar: code, label, today's share and the previous
// day's. An index is valid across all of them, which the click on a bar relies on.
void TF_PainelLinha::DesenhaPareto()
{
    const QList<TCodigoPainel> &barras = FFoto.pareto;
    QStringList codigos;
    QStringList rotulos;
    QList<QPointF> acumulado;
    QList<qreal> hoje;
    QList<qreal> ontem;
    for (int i = 0; i < barras.size(); ++i) {
        const TCodigoPainel &b = barras.at(i);
        codigos << b.codigo;
        // The count is part of the label, as in 0005 (12), so a new refusal changes the categories
        // even when the codes stay the same.
        rotulos << QStringLiteral("%1 (%2)").arg(rotuloCodigo(b.codigo)).arg(b.quantidade);
        // Codes that occurred only the day before have no count today and get no point, so the
        // line ends at today's last cause.
        if (b.quantidade > 0)
            acumulado << QPointF(i, b.percentualAcumulado);
        hoje << b.percentual;
        ontem << b.percentualOntem;
    }
    // The full codes are kept, as the axis holds only the shortened labels with their counts.
    FCodigosPareto = codigos;
    if (rotulos != FEixoCodigos->categories()) {
        FEixoCodigos->clear();
        FEixoCodigos->append(rotulos);
    }
    // each change of a bar lays the chart out again: the values go in at once, or only those
    // that changed
    for (const auto &[conjunto, valores] : {std::pair{FBarrasHoje, hoje}, std::pair{FBarrasOntem, ontem}}) {
        // With the same number of bars only the values that differ are replaced; with another
        // number the set is emptied and filled in one call.
        if (conjunto->count() == valores.size()) {
            for (int i = 0; i < valores.size(); ++i)
                if (conjunto->at(i) != valores.at(i))
                    conjunto->replace(i, valores.at(i));
        } else {
            if (conjunto->count() > 0)
                conjunto->remove(0, conjunto->count());
            conjunto->append(valores);
        }
    }
    FSerieAcumulado->replace(acumulado);
}

void TF_PainelLinha::DesenhaCodigo()
{
    const QString &codigo = FFoto.codigo;
    // A list that reaches the limit may have been cut, so it is announced as the most recent
    // records, not as the total. A list of exactly that many gets the same wording.
    const auto n = FFoto.caixasCodigo.size();
    if (codigo.isEmpty())
        FlblCodigo->setText(tr("Clique numa barra para listar os registros do código"));
    else
        FlblCodigo->setText(n >= TPainelLinhaDados::kLimiteCaixasCodigo ? tr("%1: os %2 registros mais recentes").arg(codigo).arg(n)
                            : n == 1                                     ? tr("%1: 1 registro").arg(codigo)
                                                                         : tr("%1: %2 registros").arg(codigo).arg(n));
    PreencheTabela(FtbCodigo, FFoto.caixasCodigo);
}

// Decides the row's colour from the message alone. The accepted message must match in full;
// anything unrecognised, an empty message included, counts as refused.
QColor TF_PainelLinha::CorDaCaixa(const TCaixaPainel &caixa)
{
    if (caixa.mensagem == kMensagemLoteEntrada)
        return kFundoAceita;
    // Only the first ten characters are compared, so the rest of the message may vary.
    if (caixa.mensagem.startsWith(QStringView(ERROR_0005).left(10)))
        return kCorCaixaUtilizada;
    return kFundoRecusada;
}

void TF_PainelLinha::PreencheTabela(QTableWidget *tabela, const QList<TCaixaPainel> &caixas)
{
    // A missing weight is left blank, so it is not mistaken for a weight of zero.
    const auto peso = [](const QVariant &v) { return v.isNull() ? QString() : quilos(v.toDouble()); };
    tabela->setRowCount(static_cast<int>(caixas.size()));
    for (int r = 0; r < caixas.size(); ++r) {
        const TCaixaPainel &c = caixas.at(r);
        // The cells follow the order of ColunaCaixas. When there is no net weight but the scale
        // gave a reading, that reading is shown marked as read, for instance 12,340 lido; with
        // neither, the cell is blank.
        const QStringList celulas = {c.data_criacao.toString(QStringLiteral("HH:mm:ss")),
                                     c.id_pre_etiqueta.isNull() ? QString() : c.id_pre_etiqueta.toString(),
                                     c.codigo_produto.isEmpty() ? QString() : c.codigo_produto + QStringLiteral(" - ") + c.descproduto,
                                     c.numero_caixa,
                                     c.peso_liquido.isNull() && !c.peso_lido.isNull()
                                         ? tr("%1 lido").arg(quilos(c.peso_lido.toDouble()))
                                         : peso(c.peso_liquido),
                                     peso(c.peso_padrao),
                                     c.mensagem};
        const QColor fundo = CorDaCaixa(c);
        for (int col = 0; col < celulas.size(); ++col) {
            auto *item = new QTableWidgetItem(celulas.at(col));
            if (col == PesoLiquido || col == PesoPadrao)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (col == Produto || col == Mensagem)
                item->setToolTip(celulas.at(col));
            // Each cell carries the record's id, so it can be found from any column of the row.
            item->setData(Qt::UserRole, c.id_producao_automatica);
            item->setBackground(fundo);
            // Set explicitly, because a dark theme's light text would be unreadable on these light
            // backgrounds.
            item->setForeground(Qt::black);
            tabela->setItem(r, col, item);
        }
    }
    AjustaColunas(tabela);
}

// Measures the contents, shares out the width and only then sets the row heights. The panel is
// found through the table's window, and the table must already hold its cells.
void TF_PainelLinha::AjustaColunas(QTableWidget *tabela)
{
    // resizing a section or a row may show or hide the vertical scroll bar, which resizes the
    // viewport and calls this again
    auto *painel = qobject_cast<TF_PainelLinha *>(tabela->window());
    // A nested call leaves before the scope guard below exists, so it cannot clear the flag of the
    // call still running.
    if (painel && painel->FAjustandoColunas)
        return;
    if (painel)
        painel->FAjustandoColunas = true;
    const auto fim = qScopeGuard([painel] {
        if (painel)
            painel->FAjustandoColunas = false;
    });
    QHeaderView *cabecalho = tabela->horizontalHeader();
    // sizeHintForColumn is public in QAbstractItemView but protected in QTableView, so it is
    // called through the base class; the override still runs.
    const QAbstractItemView *vista = tabela;
    QList<int> necessarias;
    for (int c = 0; c < tabela->columnCount(); ++c)
        necessarias << qMax(cabecalho->sectionSizeHint(c), vista->sizeHintForColumn(c));
    // the room a vertical scroll bar takes is kept, so rows that grow do not push the last column out
    const int disponivel = tabela->maximumViewportSize().width() - tabela->verticalScrollBar()->sizeHint().width();
    const bool caixas = tabela->columnCount() == QuantidadeColunas;
    // the product's name takes the spare room of the products' list and gives way first in both
    const QList<int> larguras = DistribuiLarguras(disponivel, necessarias, caixas ? int(Mensagem) : 0,
                                                  caixas ? int(Produto) : 0,
                                                  caixas ? kLarguraMinimaColuna : kLarguraMinimaProduto);
    for (int c = 0; c < larguras.size(); ++c)
        cabecalho->resizeSection(c, larguras.at(c));
    // Last, because the height of wrapped text depends on the widths just set.
    tabela->resizeRowsToContents();
}

// Saves the window as drawn, with its children. The image format follows the file name's
// extension, and false is returned when it is unknown or the file cannot be written.
bool TF_PainelLinha::SalvaImagem(const QString &arquivo)
{
    return grab().save(arquivo);
}

} // namespace tavro
