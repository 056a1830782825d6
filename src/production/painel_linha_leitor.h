#pragma once

// The line board's reads, on a thread of their own. The first read of a busy line's day and its
// recount every few minutes take a tenth of a second or more, too long for the window's thread;
// the window asks with Le() (queued to this object's thread) and gets back with Lido() (queued to
// its own) a copy of everything it draws, so no field is shared between the two threads.
//
// The rows of one code are listed with the copy: the code asked for, else the most frequent one.
// They are read again when asked (a click), when the code changes, and when the code's count
// changed since they were read (a box of that code arrived), so the list never lags its bar.
//
// Threads: created on the window's thread, then moved to the worker thread; Le runs there, on
// that thread's own connection of the alias.

#include "production/painel_linha_dados.h"

#include <QMetaType>
#include <QObject>

namespace tavro {

class TLeitorPainel : public QObject {
    Q_OBJECT
public:
    TLeitorPainel(const QDate &dia, qint64 idLinhaProducao, const QString &alias);
    ~TLeitorPainel() override;

    // For tests: rows settle at once (see TPainelLinhaDados::DefineAssentamento).
    void DefineAssentamento(int segundos) { FDados.DefineAssentamento(segundos); }

    // Reads what arrived (the whole day the first time, when `completo`, and when the recount is
    // due) and the rows of `codigo` (empty: the most frequent code), then emits Lido.
    void Le(bool completo, const QString &codigo, bool releCodigo);

signals:
    // `erro` empty: the read went through; else the database's message, and `foto` is the last
    // good state.
    void Lido(const tavro::TFotoPainel &foto, const QString &erro);

private:
    TPainelLinhaDados FDados;
    QDate FDia;
    qint64 FIdLinha = 0;
    bool FAberto = false;
    QString FCodigoLido;
    int FContagemLida = -1;
    QList<TCaixaPainel> FCaixasCodigo;
};

} // namespace tavro

Q_DECLARE_METATYPE(tavro::TFotoPainel)
