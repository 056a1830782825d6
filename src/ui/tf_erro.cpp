/*
 * Turns an error message into something the operator can read and shows it modally. A message that
 * mentions the accounting integration leads to a list of inconsistencies; other messages go
 * through a database function whose answer fills the memo, while the raw text is kept for copying.
 * A flag marks the time the dialog is open, because its event loop can deliver another error,
 * which then takes the default display.
 */
#include "ui/tf_erro.h"

#include "db/query.h"
#include "ui/ganchos.h"
#include "ui/log.h"
#include "ui/tf_processarcontabilizacaoinconsistencia.h"
#include "ui/tratamento_excecao.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace tavro::ui {

TF_Erro *F_Erro = nullptr;

namespace {

constexpr int kLargura = 479;
constexpr int kAltura = 208;

// Draws the backdrop at the dialog's exact size: a pale band fading to white over the top 48
// pixels, and a border. The border is one pixel smaller each way because a drawn outline reaches
// one pixel past its given size.
QPixmap fundo()
{
    QPixmap imagem(kLargura, kAltura);
    imagem.fill(Qt::white);
    QPainter p(&imagem);
    QLinearGradient faixa(0, 0, 0, 48);
    faixa.setColorAt(0, QColor(0xE8, 0xEE, 0xF8));
    faixa.setColorAt(1, Qt::white);
    p.fillRect(QRect(0, 0, kLargura, 48), faixa);
    p.setPen(QColor(0x1F, 0x3A, 0x6E));
    p.drawRect(0, 0, kLargura - 1, kAltura - 1);
    return imagem;
}

} // namespace

TF_Erro::TF_Erro(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("F_Erro"));
    setFixedSize(kLargura, kAltura);
    QPalette cores = palette();
    cores.setColor(QPalette::Window, Qt::white);
    setPalette(cores);
    setAutoFillBackground(true);

    FImage1 = new QLabel(this);
    FImage1->setObjectName(QStringLiteral("Image1"));
    FImage1->setPixmap(fundo());
    FImage1->setGeometry(0, 0, kLargura, kAltura);
    // The backdrop lies outside the layout and below the other widgets; it shows through the memo
    // because the memo's background is transparent.
    FImage1->lower();

    FImage2 = new QLabel(this);
    FImage2->setObjectName(QStringLiteral("Image2"));
    FImage2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));

    FMemo1 = new QPlainTextEdit(this);
    FMemo1->setObjectName(QStringLiteral("Memo1"));
    FMemo1->setReadOnly(true);
    FMemo1->setFrameShape(QFrame::NoFrame);
    FMemo1->setStyleSheet(QStringLiteral("QPlainTextEdit { color: navy; background: transparent; }"));
    FMemo1->setContextMenuPolicy(Qt::CustomContextMenu);

    FSpeedButton1 = new QToolButton(this);
    FSpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    FSpeedButton1->setAutoRaise(true);
    FSpeedButton1->setMinimumWidth(75);
    FSpeedButton1->setStyleSheet(QStringLiteral("QToolButton { color: navy; font-weight: bold; }"));
    connect(FSpeedButton1, &QToolButton::clicked, this, &TF_Erro::SpeedButton1Click);

    FPopupMenu1 = new QMenu(this);
    FPopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The actions start without text; TraduzTextos gives them their captions.
    FCopiarinformaestcnicas1 = FPopupMenu1->addAction(QString());
    FCopiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    FFechar1 = FPopupMenu1->addAction(QString());
    FFechar1->setObjectName(QStringLiteral("Fechar1"));
    // Return and the keypad's Enter are different keys, so both are listed.
    FFechar1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    addAction(FFechar1); // the shortcut works while the dialog has the focus
    connect(FCopiarinformaestcnicas1, &QAction::triggered, this, &TF_Erro::Copiarinformaestcnicas1Click);
    connect(FFechar1, &QAction::triggered, this, &TF_Erro::SpeedButton1Click);
    connect(FMemo1, &QPlainTextEdit::customContextMenuRequested, this,
            [this](const QPoint &ponto) { FPopupMenu1->popup(FMemo1->mapToGlobal(ponto)); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    auto *topo = new QHBoxLayout;
    topo->addWidget(FImage2, 0, Qt::AlignTop);
    topo->addWidget(FMemo1, 1);
    layout->addLayout(topo, 1);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(FSpeedButton1);
    layout->addLayout(botoes);

    // This writes to the button and both actions, so it has to come after they are created.
    TraduzTextos();
    if (const QScreen *tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
}

void TF_Erro::TraduzTextos()
{
    setWindowTitle(tr("Mensagem"));
    FSpeedButton1->setText(tr("&OK"));
    FCopiarinformaestcnicas1->setText(tr("Copiar informações técnicas"));
    FFechar1->setText(tr("Fechar"));
}

// Renews the captions when the application's language changes. The memo keeps its text, which came
// from the database.
void TF_Erro::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        TraduzTextos();
    QDialog::changeEvent(event);
}

void TF_Erro::Translate(const std::exception &erro)
{
    Translate(QString::fromUtf8(erro.what()));
}

void TF_Erro::Translate(const QString &mensagem)
{
    if (FExibindo) {
        // Already on show for an earlier error: this one must not be lost nor replace it.
        ExibeExcecaoPadrao(mensagem);
        return;
    }
    // The match is case-sensitive and may be anywhere in the message.
    if (mensagem.contains(QLatin1String("CTB_ONLINE")))
        MostraInconsistencias();
    else
        TraduzMensagem(mensagem);
}

// The raw text is stored before the query, so it remains available even if the translation fails
// and the exception leaves here.
void TF_Erro::TraduzMensagem(const QString &mensagem)
{
    sMensagemTecnica = mensagem;
    {
        // The inner block ends the query object's life before the modal loop starts. The message
        // is bound as a value, so quotes in it cannot alter the statement.
        db::Query q;
        q.prepare(QStringLiteral("SELECT pkg_erro.mensagem_erro(:mensagem) AS mensagem"));
        q.bind(QStringLiteral("mensagem"), mensagem);
        q.exec();
        q.next();
        FMemo1->setPlainText(q.asString(QStringLiteral("mensagem")));
    }
    qCWarning(lcUi, "erro exibido ao operador: %s", qUtf8Printable(mensagem));
    FExibindo = true;
    // The flag has to fall on both ways out; left set, it would send every later error to the
    // default display.
    try {
        ExecutaModal(*this);
    } catch (...) {
        FExibindo = false;
        throw;
    }
    FExibindo = false;
}

// Has the database record the inconsistencies, shows them if the list has rows, then clears them.
// With an empty list no dialog opens, but the clearing still runs.
void TF_Erro::MostraInconsistencias()
{
    {
        db::Query q;
        q.prepare(QStringLiteral("SELECT pkg_inconsistencia_contabil.grava_inconsistencia()"));
        q.exec();
    }
    // An exception from opening or showing the list is held back so that the clearing below runs
    // first, and is then thrown again unchanged.
    std::exception_ptr falha;
    try {
        const auto lista = std::make_unique<TF_ProcessarContabilizacaoInconsistencia>();
        if (lista->AbreConsulta() > 0)
            ExecutaModal(*lista);
    } catch (...) {
        falha = std::current_exception();
    }
    // In every case: the package forgets the list and this session's rows are emptied.
    {
        // Both steps travel as one statement. The delete is limited to the backend process of this
        // connection, so rows of other sessions stay.
        db::Query q;
        q.execDirect(QStringLiteral(
            "DO $$\n"
            "BEGIN\n"
            "  PERFORM pkg_inconsistencia_contabil.zera_inconsistencia();\n"
            "  DELETE FROM tavro_fis.inconsistencia_contabilizacao WHERE sessao = pg_backend_pid();\n"
            "END\n"
            "$$"));
    }
    if (falha)
        std::rethrow_exception(falha);
}

// Serves both the button and the menu's close action, and ends the modal loop.
void TF_Erro::SpeedButton1Click()
{
    done(QDialog::Accepted);
}

// Copies the shown text and the raw one under their own headings, with an empty line between the
// two parts, so a report of the problem carries both.
void TF_Erro::Copiarinformaestcnicas1Click()
{
    const QStringList linhas = {
        QStringLiteral("****** Mensagem Exibida ******"),
        FMemo1->toPlainText(),
        QString(),
        QStringLiteral("****** Mensagem Técnica ******"),
        sMensagemTecnica,
    };
    QGuiApplication::clipboard()->setText(linhas.join(QLatin1Char('\n')));
}

} // namespace tavro::ui
