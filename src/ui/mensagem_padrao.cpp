/*
 * Builds a fixed-size message window and offers two ways to show it: one waits for the operator,
 * the other returns at once. Both fill the window through preparaAviso before showing it, because
 * the show event reads DisparaSomErro to decide on the sound. The sound path is shared by all
 * windows behind a mutex and is read again at each playing. The waiting window is owned by the
 * function that shows it; the other one frees itself when it ends.
 */
#include "ui/mensagem_padrao.h"

#include "ui/ganchos.h"
#include "ui/log.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSoundEffect>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>
#include <mutex>

namespace tavro::ui {

namespace {

// Guards arquivoSom(): set at start on the UI thread; read when a message is shown.
std::mutex &mutexSom()
{
    static std::mutex m;
    return m;
}

QString &arquivoSom()
{
    static QString caminho;
    return caminho;
}

} // namespace

void TF_MensagemPadrao::DefineArquivoSomErro(const QString &caminho)
{
    std::lock_guard trava(mutexSom());
    arquivoSom() = caminho;
}

QString TF_MensagemPadrao::ArquivoSomErro()
{
    std::lock_guard trava(mutexSom());
    // The copy is made while the lock is held, so the caller can go on using it after the path is
    // changed.
    return arquivoSom();
}

TF_MensagemPadrao::TF_MensagemPadrao(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("F_MensagemPadrao"));
    // CustomizeWindowHint without a close-button hint gives a title bar with no close button, so
    // the operator leaves by a button or Esc.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowStaysOnTopHint);
    setFixedSize(710, 295);

    auto *layout = new QVBoxLayout(this);
    FpnlMsg = new QFrame(this);
    FpnlMsg->setObjectName(QStringLiteral("pnlMsg"));
    FpnlMsg->setFrameShape(QFrame::Panel);
    FpnlMsg->setFrameShadow(QFrame::Sunken);
    layout->addWidget(FpnlMsg);

    auto *painel = new QVBoxLayout(FpnlMsg);
    FlblMsg = new QLabel(FpnlMsg);
    FlblMsg->setObjectName(QStringLiteral("lblMsg"));
    FlblMsg->setAlignment(Qt::AlignCenter);
    FlblMsg->setWordWrap(true);
    QFont fonte(QStringLiteral("Verdana"));
    fonte.setBold(true);
    fonte.setPixelSize(19);
    FlblMsg->setFont(fonte);
    QPalette cores = FlblMsg->palette();
    cores.setColor(QPalette::WindowText, Qt::red);
    FlblMsg->setPalette(cores);
    painel->addWidget(FlblMsg, 1);

    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    FbtnSim = new QPushButton(FpnlMsg);
    FbtnSim->setObjectName(QStringLiteral("btnSim"));
    FbtnOk = new QPushButton(FpnlMsg);
    FbtnOk->setObjectName(QStringLiteral("btnOk"));
    FbtnOk->setDefault(true);
    FbtnNao = new QPushButton(FpnlMsg);
    FbtnNao->setObjectName(QStringLiteral("btnNao"));
    for (QPushButton *b : {FbtnSim, FbtnOk, FbtnNao})
        botoes->addWidget(b);
    botoes->addStretch();
    painel->addLayout(botoes);
    // Yes and No end with the QDialogButtonBox values, which differ from QDialog's 0 and 1, so the
    // result tells the three buttons and Esc apart.
    connect(FbtnSim, &QPushButton::clicked, this, [this] { done(QDialogButtonBox::Yes); });
    connect(FbtnOk, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(FbtnNao, &QPushButton::clicked, this, [this] { done(QDialogButtonBox::No); });

    TraduzTextos();
    // Half the window's size is taken off the screen's centre to get the top left corner: a 1920
    // by 1080 area at 0,0 gives 605, 392.
    if (const QScreen *tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
}

void TF_MensagemPadrao::TraduzTextos()
{
    setWindowTitle(tr("Mensagem"));
    FbtnSim->setText(tr("&Sim"));
    FbtnOk->setText(tr("Ok"));
    FbtnNao->setText(tr("&Não"));
}

void TF_MensagemPadrao::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        TraduzTextos();
    QDialog::changeEvent(event);
}

void TF_MensagemPadrao::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TF_MensagemPadrao::FormShow()
{
    if (DisparaSomErro)
        TocaSomErro();
    // Gives the window a chance to paint now. User input stays queued, so no click or key can
    // close the window from inside its own show event.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TF_MensagemPadrao::TocaSomErro()
{
    const QString arquivo = ArquivoSomErro();
    if (arquivo.isEmpty() || !QFileInfo::exists(arquivo)) {
        Bipa();
        return;
    }
    try {
        // play() returns before the sound ends, so the player belongs to the window and not to
        // this call. A second sound in the same window reuses it.
        if (!FPlayerErro)
            FPlayerErro = new QSoundEffect(this);
        FPlayerErro->setSource(QUrl::fromLocalFile(arquivo));
        FPlayerErro->play();
    } catch (...) {
        qCWarning(lcUi, "som de erro %s não tocou", qUtf8Printable(arquivo));
    }
}

namespace {

// The text in its font size, the sound asked for, "Ok" the only button.
void preparaAviso(TF_MensagemPadrao &janela, const QString &texto, int tamanhoFonte, bool disparaSomErro)
{
    QFont fonte = janela.lblMsg()->font();
    // Qt accepts only point sizes above zero, so 0 or less becomes 1. The point size replaces the
    // pixel size set in the constructor.
    fonte.setPointSize(tamanhoFonte > 0 ? tamanhoFonte : 1);
    janela.lblMsg()->setFont(fonte);
    janela.lblMsg()->setText(texto.trimmed());
    janela.DisparaSomErro = disparaSomErro;
    // A child hidden explicitly stays hidden when its window is shown, so this can be done before
    // show().
    janela.btnSim()->setVisible(false);
    janela.btnNao()->setVisible(false);
    janela.btnOk()->setVisible(true);
}

} // namespace

void ExibeMensagemPadrao(const QString &texto, int tamanhoFonte, bool disparaSomErro)
{
    // Owned here rather than by the application, so it is released on every path.
    auto janela = std::make_unique<TF_MensagemPadrao>();
    preparaAviso(*janela, texto, tamanhoFonte, disparaSomErro);
    // unattended, ExecutaModal logs the window it does not show
    if (!SemOperador())
        qCInfo(lcOperador, "mensagem: %s", qUtf8Printable(texto.trimmed()));
    ExecutaModal(*janela);
}

void AvisaMensagemPadrao(const QString &texto, int tamanhoFonte, bool disparaSomErro)
{
    // The cast fails for a plain QCoreApplication and for no application at all. Widgets cannot be
    // created in either case, so this is tested before the window is built.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || SemOperador()) {
        qCWarning(lcUi, "mensagem ao operador: %s", qUtf8Printable(texto.trimmed()));
        return;
    }
    qCInfo(lcOperador, "mensagem: %s", qUtf8Printable(texto.trimmed()));
    // Shown and left to the operator: the caller goes on at once.
    auto *janela = new TF_MensagemPadrao();
    janela->setAttribute(Qt::WA_DeleteOnClose);
    janela->setModal(false);
    // Nobody else owns this window. Asking for deferred deletion here as well as on close is
    // harmless, because Qt deletes the object once however often it is asked.
    QObject::connect(janela, &QDialog::finished, janela, &QObject::deleteLater);
    preparaAviso(*janela, texto, tamanhoFonte, disparaSomErro);
    janela->show();
}

} // namespace tavro::ui
