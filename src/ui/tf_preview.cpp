/*
 * Shows a report in a print preview window with paging, zoom and printing. Execute keeps a pointer
 * to the report while the window is open; the viewer asks for its pages through paintRequested,
 * which prints the report into the viewer's printer. FExecuted and FGeradoNaExibicao work together
 * so that one showing does not generate the report twice. The viewer holds the current page, and
 * the page box and status line are refreshed from it after a move. Printing runs the report again
 * on a printer of its own.
 */
#include "ui/tf_preview.h"

#include "ui/ganchos.h"
#include "ui/log.h"
#include "ui/report/band_report.h"
#include "ui/report/printing.h"
#include "ui/tnumedit.h"

#include <QAction>
#include <QEvent>
#include <QHideEvent>
#include <QShowEvent>

#include <algorithm>
#include <iterator>
#include <memory>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPageLayout>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavro::ui {

namespace {

constexpr int kPassosPagina = 10; // Page Up / Page Down scroll this many steps

// Leaves the button without text; Traduz sets it, so that a language change can set it again. The
// height of 50 fits within the toolbar's fixed 55.
QToolButton *botaoGrande(const QIcon &icone, const QString &nome, QWidget *pai)
{
    auto *b = new QToolButton(pai);
    b->setObjectName(nome);
    b->setIcon(icone);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setFixedSize(65, 50);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, QColor(Qt::darkBlue));
    b->setPalette(p);
    return b;
}

QToolButton *botaoPagina(const QIcon &icone, const QString &nome, QWidget *pai)
{
    auto *b = new QToolButton(pai);
    b->setObjectName(nome);
    b->setIcon(icone);
    b->setAutoRaise(true);
    b->setFixedSize(25, 25);
    return b;
}

// A sunken group with its navy caption above the controls (`legenda`, its text set later).
QFrame *grupo(QLabel *&legenda, QWidget *pai, QHBoxLayout *&linha)
{
    auto *painel = new QFrame(pai);
    painel->setFrameShape(QFrame::Panel);
    painel->setFrameShadow(QFrame::Sunken);
    auto *coluna = new QVBoxLayout(painel);
    coluna->setContentsMargins(3, 1, 3, 2);
    coluna->setSpacing(1);
    legenda = new QLabel(painel);
    QPalette p = legenda->palette();
    p.setColor(QPalette::WindowText, QColor(Qt::darkBlue));
    legenda->setPalette(p);
    coluna->addWidget(legenda);
    // Handed back empty through the reference for the caller to fill. The frame's layout takes it
    // over in addLayout, so the caller must not delete it.
    linha = new QHBoxLayout;
    linha->setSpacing(1);
    coluna->addLayout(linha);
    return painel;
}

} // namespace

// Builds the controls from top to bottom, then the menu, then the texts, and connects most signals
// last. The report is not generated here, since FReport is only set by Execute.
TF_Preview::TF_Preview(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TF_Preview"));
    resize(979, 692);
    QFont fonte(QStringLiteral("MS Sans Serif"), 8);
    setFont(fonte);

    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    auto *ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(55);
    const QStyle *s = style();
    FB_Sair = botaoGrande(s->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("B_Sair"), ToolBar1);
    FB_Imprime = botaoGrande(s->standardIcon(QStyle::SP_FileIcon), QStringLiteral("B_Imprime"), ToolBar1);
    ToolBar1->addWidget(FB_Sair);
    ToolBar1->addWidget(FB_Imprime);
    ToolBar1->addSeparator();

    QHBoxLayout *linhaPaginas = nullptr;
    QFrame *paginacao = grupo(FL_Paginacao, ToolBar1, linhaPaginas);
    FSpeedButton3 = botaoPagina(s->standardIcon(QStyle::SP_MediaSkipBackward), QStringLiteral("SpeedButton3"), paginacao);
    FSpeedButton4 = botaoPagina(s->standardIcon(QStyle::SP_MediaSeekBackward), QStringLiteral("SpeedButton4"), paginacao);
    FNumEdit1 = new TNumEdit(paginacao);
    FNumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    FNumEdit1->SetDecimals(0);
    FNumEdit1->SetShowSeparator(true);
    FNumEdit1->SetAlignment(Qt::AlignCenter);
    FNumEdit1->SetValue(1);
    FNumEdit1->setFixedSize(34, 24);
    QFont fontePagina = FNumEdit1->font();
    fontePagina.setPointSize(10);
    fontePagina.setBold(true);
    FNumEdit1->setFont(fontePagina);
    FSpeedButton5 = botaoPagina(s->standardIcon(QStyle::SP_MediaSeekForward), QStringLiteral("SpeedButton5"), paginacao);
    FSpeedButton6 = botaoPagina(s->standardIcon(QStyle::SP_MediaSkipForward), QStringLiteral("SpeedButton6"), paginacao);
    // The casts give the list one element type; a range-for cannot deduce one from mixed pointer
    // types.
    for (QWidget *w : {static_cast<QWidget *>(FSpeedButton3), static_cast<QWidget *>(FSpeedButton4),
                       static_cast<QWidget *>(FNumEdit1), static_cast<QWidget *>(FSpeedButton5),
                       static_cast<QWidget *>(FSpeedButton6)})
        linhaPaginas->addWidget(w);
    ToolBar1->addWidget(paginacao);

    QHBoxLayout *linhaZoom = nullptr;
    QFrame *zoom = grupo(FL_Zoom, ToolBar1, linhaZoom);
    FAdrockComboBox1 = new QComboBox(zoom);
    FAdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    FAdrockComboBox1->setFixedWidth(124);
    FAdrockComboBox1->addItems(ItensZoom());
    linhaZoom->addWidget(FAdrockComboBox1);
    ToolBar1->addWidget(zoom);
    raiz->addWidget(ToolBar1);

    // The viewer lays pages out on the report's paper from the start.
    FPrinter = new QPrinter(QPrinter::HighResolution);
    // The viewer uses this printer but does not own it, so FPrinter has to outlive it.
    FppViewer1 = new QPrintPreviewWidget(FPrinter, this);
    FppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    FppViewer1->fitToWidth();
    // The graphics view is an internal child of the preview widget and is found by its type, hence
    // the check before its scroll bar is used. Scrolling can move to another page without any
    // button, so the bar's changes refresh the page box and the status too.
    if (auto *vista = FppViewer1->findChild<QGraphicsView *>()) {
        vista->setBackgroundBrush(palette().color(QPalette::Shadow));
        if (vista->verticalScrollBar())
            connect(vista->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
                ppViewer1PageChange();
                ppViewer1StatusChange();
            });
    }
    raiz->addWidget(FppViewer1, 1);

    auto *Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(15);
    auto *linhaStatus = new QHBoxLayout(Panel1);
    linhaStatus->setContentsMargins(4, 0, 4, 0);
    FL_Status = new QLabel(QStringLiteral("..."), Panel1);
    FL_Status->setObjectName(QStringLiteral("L_Status"));
    QFont fonteStatus = FL_Status->font();
    fonteStatus.setBold(true);
    FL_Status->setFont(fonteStatus);
    linhaStatus->addWidget(FL_Status);
    raiz->addWidget(Panel1);

    FPopupMenu1 = new QMenu(this);
    FPopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Creates an action with a shortcut and no text, which Traduz fills in. The menu owns it;
    // adding it to the window as well does not change that.
    auto acao = [this](const QKeySequence &atalho, auto funcao) {
        QAction *a = FPopupMenu1->addAction(QString());
        a->setShortcut(atalho);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a); // the shortcuts work without opening the menu
        connect(a, &QAction::triggered, this, funcao);
        return a;
    };
    FAcaoImprime = acao(QKeySequence(Qt::CTRL | Qt::Key_P), [this] { B_ImprimeClick(); });
    FPopupMenu1->addSeparator();
    FAcaoPagina = acao(QKeySequence(Qt::CTRL | Qt::Key_G), [this] { FNumEdit1->setFocus(); });
    FAcaoZoom = acao(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { FAdrockComboBox1->setFocus(); });
    FPopupMenu1->addSeparator();
    // Takes Escape through the same path as the exit button.
    FAcaoSair = acao(QKeySequence(Qt::Key_Escape), [this] { B_SairClick(); });
    // Needs every button, label and action above to exist, and the viewer too, because it ends by
    // refreshing the status line.
    Traduz();

    connect(FppViewer1, &QPrintPreviewWidget::paintRequested, this, &TF_Preview::paintRequested);
    connect(FppViewer1, &QPrintPreviewWidget::previewChanged, this, [this] {
        ppViewer1PageChange();
        ppViewer1StatusChange();
    });
    connect(FB_Sair, &QToolButton::clicked, this, &TF_Preview::B_SairClick);
    connect(FB_Imprime, &QToolButton::clicked, this, &TF_Preview::B_ImprimeClick);
    connect(FSpeedButton3, &QToolButton::clicked, this, &TF_Preview::SpeedButton3Click);
    connect(FSpeedButton4, &QToolButton::clicked, this, &TF_Preview::SpeedButton4Click);
    connect(FSpeedButton5, &QToolButton::clicked, this, &TF_Preview::SpeedButton5Click);
    connect(FSpeedButton6, &QToolButton::clicked, this, &TF_Preview::SpeedButton6Click);
    // activated is emitted only for a choice by the user, also when the same entry is picked
    // again, so setting the index in code does not change the zoom.
    connect(FAdrockComboBox1, &QComboBox::activated, this, &TF_Preview::AdrockComboBox1Change);
    // The page box's focus and key events reach this window through eventFilter; without the
    // filter neither Enter nor the scroll keys would work from the box.
    FNumEdit1->installEventFilter(this);
}

TF_Preview::~TF_Preview()
{
    delete FppViewer1; // before the printer it draws on
    FppViewer1 = nullptr;
    // A QPrinter is not a QObject and has no parent to delete it.
    delete FPrinter;
}

namespace {

// The zoom list: three ways to fit, then percentages (their order is the one AdrockComboBox1Change
// reads).
constexpr int kZoomPercentuais[] = {10, 25, 50, 75, 100, 150};

} // namespace

// Gives nine entries: 0 to 2 are the named sizes and 3 to 8 the percentages, so 10% is entry 3 and
// 150% entry 8. The constructor fills the box from it and Traduz renews the captions.
QStringList TF_Preview::ItensZoom()
{
    QStringList itens = {tr("Largura da Página"), tr("Página Inteira"), tr("Tamanho Normal")};
    for (const int percentual : kZoomPercentuais)
        itens << QStringLiteral("%1%").arg(percentual);
    return itens;
}

void TF_Preview::Traduz()
{
    setWindowTitle(tr("Visualização"));
    FB_Sair->setText(tr("&Sair"));
    FB_Sair->setToolTip(tr("Fechar a janela"));
    FB_Imprime->setText(tr("&Imprime"));
    FB_Imprime->setToolTip(tr("Imprimir o relatório"));
    FL_Paginacao->setText(tr("Paginação"));
    FSpeedButton3->setToolTip(tr("Primeira página"));
    FSpeedButton4->setToolTip(tr("Página anterior"));
    FNumEdit1->setToolTip(tr("Ir para a página ..."));
    FSpeedButton5->setToolTip(tr("Próxima página"));
    FSpeedButton6->setToolTip(tr("Última página"));
    FL_Zoom->setText(tr("Zoom"));
    FAdrockComboBox1->setToolTip(tr("Zoom"));
    const QStringList zoom = ItensZoom();
    // Changes the captions in place instead of refilling the box, so the selected entry stays
    // selected.
    for (int i = 0; i < zoom.size() && i < FAdrockComboBox1->count(); ++i)
        FAdrockComboBox1->setItemText(i, zoom.at(i));
    FAcaoImprime->setText(tr("Imprime"));
    FAcaoPagina->setText(tr("Ir para página ..."));
    FAcaoZoom->setText(tr("Zoom"));
    FAcaoSair->setText(tr("Sair"));
    ppViewer1StatusChange();
}

// Qt sends LanguageChange when a translator is installed or removed, and the texts are then set
// again while the window is open.
void TF_Preview::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        Traduz();
    QDialog::changeEvent(event);
}

// The report is borrowed, not copied, and must stay alive until this returns. Afterwards FReport
// is null again, so a late paint or print request finds no report and does nothing with it.
int TF_Preview::Execute(report::BandReport &report)
{
    FReport = &report;
    // Adds the maximized flag and leaves the other window state flags as they are.
    setWindowState(windowState() | Qt::WindowMaximized);
    const int resultado = ExecutaModal(*this);
    FReport = nullptr;
    return resultado;
}

void TF_Preview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Must run before the focus is set: it clears FExecuted, and with that still true from an
    // earlier showing NumEdit1Enter would return at once and the old pages would stay.
    FormShow();
    // The page box is the first control to take the focus, and that generates the report;
    // called here as well because a window that is not active gets no focus event.
    FNumEdit1->setFocus();
    NumEdit1Enter();
}

void TF_Preview::hideEvent(QHideEvent *event)
{
    // Cleared on hiding and not in FormShow, because the viewer may already have generated the
    // report by the time showEvent runs.
    FGeradoNaExibicao = false;
    QDialog::hideEvent(event);
}

void TF_Preview::FormShow()
{
    FExecuted = false;
    const QSignalBlocker bloqueio(FAdrockComboBox1);
    FAdrockComboBox1->setCurrentIndex(0);
}

// Generates the report once per showing. Later focus changes and the direct call in showEvent find
// FExecuted set and leave the pages alone.
void TF_Preview::NumEdit1Enter()
{
    if (FExecuted)
        return;
    if (!FGeradoNaExibicao) // the viewer may have generated it already when it was first shown
        FppViewer1->updatePreview();
    FExecuted = true;
}

// Goes to the typed page: in a report of 10 pages, 25 leads to page 10 and 0 to page 1. With no
// pages the clamp is skipped, as its upper bound of 0 would lie below the lower bound of 1.
void TF_Preview::NumEdit1Exit()
{
    const int total = TotalPaginas();
    if (total > 0) // a page outside the report shows the nearest one
        FppViewer1->setCurrentPage(std::clamp(qRound(FNumEdit1->Value()), 1, total));
    // Writes back the page really shown, which replaces a number that was out of range.
    ppViewer1PageChange();
}

// Brings the box in line with the viewer, and writes only when the two differ.
void TF_Preview::ppViewer1PageChange()
{
    if (FNumEdit1->Value() != PaginaAtual())
        FNumEdit1->SetValue(PaginaAtual());
}

// Shows "..." until the viewer has pages. It also replaces a message left by B_ImprimeClick at the
// next page change or scroll.
void TF_Preview::ppViewer1StatusChange()
{
    FL_Status->setText(TotalPaginas() > 0 ? tr("Página %1 de %2").arg(PaginaAtual()).arg(TotalPaginas())
                                          : QStringLiteral("..."));
}

int TF_Preview::PaginaAtual() const
{
    return FppViewer1->currentPage();
}

int TF_Preview::TotalPaginas() const
{
    return FppViewer1->pageCount();
}

void TF_Preview::SpeedButton3Click()
{
    FppViewer1->setCurrentPage(1);
    ppViewer1PageChange();
}

// Stops at the first page: from page 1, max(1, 0) gives 1 again.
void TF_Preview::SpeedButton4Click()
{
    FppViewer1->setCurrentPage(std::max(1, PaginaAtual() - 1));
    ppViewer1PageChange();
}

// Stops at the last page: from page 10 of 10, min(10, 11) gives 10.
void TF_Preview::SpeedButton5Click()
{
    FppViewer1->setCurrentPage(std::min(TotalPaginas(), PaginaAtual() + 1));
    ppViewer1PageChange();
}

// Pages count from 1, so the page count is also the number of the last page.
void TF_Preview::SpeedButton6Click()
{
    FppViewer1->setCurrentPage(TotalPaginas());
    ppViewer1PageChange();
}

// Prints the whole report anew on the printer from defaultPrinter, not the pages held by the
// viewer. Does nothing outside Execute, when there is no report.
void TF_Preview::B_ImprimeClick()
{
    if (!FReport)
        return;
    QString pdf;
    std::unique_ptr<QPrinter> impressora = report::defaultPrinter(FReport->title(), &pdf);
    // The order of the test matters: print is reached only with a printer in hand. Either failure
    // ends in the same log entry and status text.
    if (!impressora || !FReport->print(*impressora)) {
        qCWarning(lcUi, "relatório %s não impresso", qUtf8Printable(FReport->title()));
        FL_Status->setText(tr("Relatório não impresso"));
        return;
    }
    // A path in pdf means the output went to a file, and the status line then tells where;
    // otherwise the line stays as it was.
    if (!pdf.isEmpty())
        FL_Status->setText(tr("Gravado em %1").arg(pdf));
}

void TF_Preview::B_SairClick()
{
    close();
}

// Works from the entry's position in ItensZoom. Entry 2 is 100%; from entry 3 on, the position
// less 3 indexes the percentages, so entry 5 reads element 2, which is 50, and sets a factor of
// 0.5. A new entry or a new order in the list must be matched here.
void TF_Preview::AdrockComboBox1Change(int indice)
{
    if (indice == 0) {
        FppViewer1->fitToWidth();
    } else if (indice == 1) {
        FppViewer1->fitInView();
    } else {
        // "Tamanho Normal" is 100%; the others are their percentage (by position: the captions are
        // in the operator's language).
        constexpr int kUltimo = static_cast<int>(std::size(kZoomPercentuais)) - 1;
        const int percentual = indice == 2 ? 100 : kZoomPercentuais[std::clamp(indice - 3, 0, kUltimo)];
        // Leaves the fit modes, in which the viewer works out the scale again when it is resized.
        FppViewer1->setZoomMode(QPrintPreviewWidget::CustomZoom);
        FppViewer1->setZoomFactor(percentual / 100.0);
    }
    // Puts the focus back in the page box, so that the arrow and page keys scroll the report again
    // instead of changing the zoom entry.
    FNumEdit1->setFocus();
}

// Null when the preview widget has no graphics view inside; callers must check.
QScrollBar *TF_Preview::barraVertical() const
{
    auto *vista = FppViewer1->findChild<QGraphicsView *>();
    return vista ? vista->verticalScrollBar() : nullptr;
}

QScrollBar *TF_Preview::barraHorizontal() const
{
    auto *vista = FppViewer1->findChild<QGraphicsView *>();
    return vista ? vista->horizontalScrollBar() : nullptr;
}

// Lets the page box drive the viewer's scroll bars. No limits are checked, because a scroll bar
// holds any value set within its own range. With a single step of 20, Page Down moves by 10 * 20 =
// 200.
void TF_Preview::NumEdit1KeyDown(QKeyEvent *event)
{
    QScrollBar *v = barraVertical();
    QScrollBar *h = barraHorizontal();
    if (!v || !h)
        return;
    // An exact comparison: Ctrl together with another modifier does not count, and End or Home
    // then scrolls instead of changing the page.
    const bool soCtrl = event->modifiers() == Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter applies the typed page just as leaving the box does, but the focus stays.
        NumEdit1Exit();
        break;
    // The viewer shows the pages one below the other, so scrolling past a page's edge runs on
    // into the next or previous page.
    case Qt::Key_PageUp:
        v->setValue(v->value() - kPassosPagina * v->singleStep());
        break;
    case Qt::Key_PageDown:
        v->setValue(v->value() + kPassosPagina * v->singleStep());
        break;
    case Qt::Key_End:
        // With Ctrl, End goes to the last page through the button's handler; alone it scrolls to
        // the bottom of the range. Home mirrors this towards the start.
        if (soCtrl)
            SpeedButton6Click();
        else
            v->setValue(v->maximum());
        break;
    case Qt::Key_Home:
        if (soCtrl)
            SpeedButton3Click();
        else
            v->setValue(0);
        break;
    case Qt::Key_Up:
        v->setValue(v->value() - v->singleStep());
        break;
    case Qt::Key_Down:
        v->setValue(v->value() + v->singleStep());
        break;
    case Qt::Key_Left:
        h->setValue(h->value() - h->singleStep());
        break;
    case Qt::Key_Right:
        h->setValue(h->value() + h->singleStep());
        break;
    default:
        break;
    }
}

// Runs the page box's handlers before the box itself sees the event. The result comes from the
// base class, so these cases do not swallow anything on their own.
bool TF_Preview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FNumEdit1) {
        switch (event->type()) {
        case QEvent::FocusIn:
            NumEdit1Enter();
            break;
        case QEvent::FocusOut:
            NumEdit1Exit();
            break;
        case QEvent::KeyPress:
            NumEdit1KeyDown(static_cast<QKeyEvent *>(event)); // the key still reaches the box
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Preview::contextMenuEvent(QContextMenuEvent *event)
{
    // popup returns at once and does not wait for a choice; the actions arrive through their
    // triggered signals.
    FPopupMenu1->popup(event->globalPos());
}

// Called by the viewer when it needs its pages, be it from updatePreview or by itself. The flag is
// set before printing and whatever the outcome, so a report that fails is not tried again by
// NumEdit1Enter in the same showing. Without a report nothing is drawn, and a failure is only
// logged.
void TF_Preview::paintRequested(QPrinter *printer)
{
    FGeradoNaExibicao = true;
    ++FGeracoes;
    if (FReport && !FReport->print(*printer))
        qCWarning(lcUi, "relatório %s não gerado na visualização", qUtf8Printable(FReport->title()));
}

} // namespace tavro::ui
