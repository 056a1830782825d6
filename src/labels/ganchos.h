#pragma once

// What a label job shows on screen, as replaceable calls: the labels layer sits below the screens,
// so the screen (or a test) sets these; each runs on the main thread. An empty member keeps the
// default.

#include <QObject>
#include <QString>

#include <functional>

namespace tavro::labels {

struct TGanchosEtiqueta {
    // A modal operator message (the standard message form: text, font size, error sound); returns
    // once the operator closed it. Default: a warning box when the application has widgets, else
    // a log line.
    std::function<void(const QString &texto, int tamanhoFonte, bool disparaSomErro)> ExibeMensagemPadrao;
    // The job's gauge: `maximo` set and progress at 0 (inicia), or progress + 1. Default: a
    // QProgressBar.
    std::function<void(QObject *barra, bool inicia, int maximo)> BarraProgressao;
    // The job's status bar text; `inicia`: panels cleared, simple-text mode first. Default: a
    // QStatusBar.
    std::function<void(QObject *barra, bool inicia, const QString &texto)> BarraStatus;
    // The weighing confirmation panel shown (and repainted) or hidden. Default: a QWidget.
    std::function<void(QObject *painel, bool visivel)> ConfirmaPesagem;
};

// Replaces the calls for jobs created from now on (each job keeps the calls it was created with).
void DefineGanchosEtiqueta(const TGanchosEtiqueta &ganchos);
// The calls in force, defaults filled in.
TGanchosEtiqueta GanchosEtiqueta();

} // namespace tavro::labels
