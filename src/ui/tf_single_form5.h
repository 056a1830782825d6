#pragma once

#include "ui/tf_global_form5.h"

class QAction;
class QToolButton;

namespace tavro::ui {

// The resizable base window: a "&Sair" button first in the toolbar, Esc to close through the
// context menu, and Enter that moves to the next control instead of typing (except in grids,
// where it moves to the next column, and in multi-line memos, where it makes a new line).
// Threads: UI thread.
class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget *parent = nullptr);

    QToolButton *B_Sair() const { return FB_Sair; }
    QAction *Sair1() const { return FSair1; }

    void B_SairClick();
    void Sair1Click();

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;
    // Enter pressed in `controle`; returns true when the key is swallowed.
    bool FormKeyPress(QWidget *controle);

    QToolButton *FB_Sair = nullptr;
    QAction *FSair1 = nullptr;
};

} // namespace tavro::ui
