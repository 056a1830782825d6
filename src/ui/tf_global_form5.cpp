/*
 * Builds a dialog of fixed size with a white toolbar strip across the top and an empty client area
 * below it. Everything happens in the constructor, which ends by centring the window on the
 * primary screen; content is meant to go into the toolbar and the client area.
 */
#include "ui/tf_global_form5.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

namespace tavro::ui {

TF_Global_Form5::TF_Global_Form5(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    setFixedSize(398, 210);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FPanel_ToolBar = new QWidget(this);
    FPanel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    FPanel_ToolBar->setAutoFillBackground(true);
    // The style has no selector, so it also reaches the widgets inside the panel.
    FPanel_ToolBar->setStyleSheet(QStringLiteral("background: white;"));
    // The strip above the toolbar takes 5 pixels and the toolbar 30, which leaves 2 for the sunken
    // line; changing one height means adjusting this total.
    FPanel_ToolBar->setFixedHeight(37);
    auto *barra = new QVBoxLayout(FPanel_ToolBar);
    barra->setContentsMargins(0, 0, 0, 0);
    barra->setSpacing(0);

    FPanel_TopToolBar = new QWidget(FPanel_ToolBar);
    FPanel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    FPanel_TopToolBar->setFixedHeight(5);
    barra->addWidget(FPanel_TopToolBar);

    FToolBar1 = new QToolBar(FPanel_ToolBar);
    FToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    FToolBar1->setFixedHeight(30);
    FToolBar1->setMovable(false);
    FPanel_Separator_1 = new QWidget(FToolBar1);
    FPanel_Separator_1->setObjectName(QStringLiteral("Panel_Separator_1"));
    FPanel_Separator_1->setFixedWidth(1);
    FToolBar1->addWidget(FPanel_Separator_1);
    barra->addWidget(FToolBar1);

    FBevel_Panel = new QFrame(FPanel_ToolBar);
    FBevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    FBevel_Panel->setFrameShape(QFrame::HLine);
    FBevel_Panel->setFrameShadow(QFrame::Sunken);
    barra->addWidget(FBevel_Panel);

    layout->addWidget(FPanel_ToolBar);
    FAreaCliente = new QWidget(this);
    FAreaCliente->setObjectName(QStringLiteral("AreaCliente"));
    // The stretch gives the client area all remaining height: 210 - 37 = 173 pixels.
    layout->addWidget(FAreaCliente, 1);

    // Centred on the screen (a window without a parent would open where the platform likes).
    if (const QScreen *tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
}

} // namespace tavro::ui
