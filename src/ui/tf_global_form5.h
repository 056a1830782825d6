#pragma once

#include <QDialog>

class QFrame;
class QToolBar;
class QVBoxLayout;

namespace tavro::ui {

// The common window furniture: a white toolbar strip at the top (top strip, toolbar starting
// with a 1 px spacer, bottom line) above the window's own controls. A derived window sets its
// own caption and puts its controls into AreaCliente().
// Threads: UI thread.
class TF_Global_Form5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget *parent = nullptr);

    QToolBar *ToolBar1() const { return FToolBar1; }
    QWidget *AreaCliente() const { return FAreaCliente; }

protected:
    QWidget *FPanel_ToolBar = nullptr;
    QWidget *FPanel_TopToolBar = nullptr;
    QToolBar *FToolBar1 = nullptr;
    QWidget *FPanel_Separator_1 = nullptr;
    QFrame *FBevel_Panel = nullptr;
    QWidget *FAreaCliente = nullptr;
};

} // namespace tavro::ui
