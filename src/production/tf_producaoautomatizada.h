#pragma once

#include <QDialog>
#include <QPointer>

namespace tavro {

// The automated production screen. For now a bare window: the entry point that opens it, its
// server-time check and its modal/non-modal lifecycle come first; the screen's own controls and
// cycle are added to this class later.
// Threads: UI thread.
class TF_ProducaoAutomatizada : public QDialog {
    Q_OBJECT
public:
    explicit TF_ProducaoAutomatizada(QWidget *parent = nullptr);
};

// The newest screen; empty once that screen was freed.
extern QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;

} // namespace tavro
