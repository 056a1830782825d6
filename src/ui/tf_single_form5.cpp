#include "ui/tf_single_form5.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

namespace tavro::ui {

TF_Single_Form5::TF_Single_Form5(QWidget *parent)
    : TF_Global_Form5(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setSizeGripEnabled(true);
    resize(398, 210);

    FB_Sair = new QToolButton(FToolBar1);
    FB_Sair->setObjectName(QStringLiteral("B_Sair"));
    FB_Sair->setAutoRaise(true);
    FB_Sair->setMinimumSize(65, 26);
    FB_Sair->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    FB_Sair->setIconSize(QSize(12, 12));
    FB_Sair->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    FB_Sair->setStyleSheet(QStringLiteral("QToolButton { color: navy; font-weight: bold; }"));
    FB_Sair->setText(tr("&Sair"));
    FB_Sair->setToolTip(tr("Fechar a tela"));
    FToolBar1->addWidget(FB_Sair);
    connect(FB_Sair, &QToolButton::clicked, this, &TF_Single_Form5::B_SairClick);

    FSair1 = new QAction(tr("&Sair"), this);
    FSair1->setObjectName(QStringLiteral("Sair1"));
    FSair1->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(FSair1, &QAction::triggered, this, &TF_Single_Form5::Sair1Click);
    addAction(FSair1);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // Enter is looked at before the control that has the focus sees it.
    qApp->installEventFilter(this);

    // FormCreate: let pending paint work run before the window fills itself.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TF_Single_Form5::B_SairClick()
{
    close();
}

void TF_Single_Form5::Sair1Click()
{
    FB_Sair->click();
}

bool TF_Single_Form5::eventFilter(QObject *objeto, QEvent *evento)
{
    if (evento->type() == QEvent::KeyPress && objeto->isWidgetType()) {
        const auto *tecla = static_cast<QKeyEvent *>(evento);
        auto *controle = static_cast<QWidget *>(objeto);
        // Only the first delivery, to the control with the focus: a key the control ignores
        // travels on to its parents and must not be handled twice.
        const QWidget *foco = QApplication::focusWidget();
        const bool primeiraEntrega = controle == foco || (!foco && controle == this);
        if ((tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) && primeiraEntrega
            && (controle == this || isAncestorOf(controle)))
            return FormKeyPress(controle);
    }
    return TF_Global_Form5::eventFilter(objeto, evento);
}

bool TF_Single_Form5::FormKeyPress(QWidget *controle)
{
    // The grid that holds the control (its viewport or cell editor), if any.
    for (QWidget *w = controle; w && w != this; w = w->parentWidget()) {
        if (auto *grade = qobject_cast<QAbstractItemView *>(w)) {
            const QAbstractItemModel *modelo = grade->model();
            const QModelIndex atual = grade->currentIndex();
            if (modelo && atual.isValid() && modelo->columnCount() > 0) {
                // The next column the grid shows, wrapping to the first: hidden columns are
                // never landed on.
                const auto *tabela = qobject_cast<const QTableView *>(grade);
                const int colunas = modelo->columnCount();
                for (int passo = 1; passo <= colunas; ++passo) {
                    const int proxima = (atual.column() + passo) % colunas;
                    if (!tabela || !tabela->isColumnHidden(proxima)) {
                        grade->setCurrentIndex(modelo->index(atual.row(), proxima));
                        break;
                    }
                }
            }
            return false;
        }
        if (qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w))
            return false;
    }
    focusNextChild();
    return true;
}

} // namespace tavro::ui
