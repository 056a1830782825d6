#pragma once

// Reading a line recording back: its records in order with their time of day, and the boxes
// they make (each box's records up to its outcome).
//
// Threads: any (plain values).

#include "gravacao/formato_gravacao.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace tavro::gravacao {

struct TRegistroLido : TRegistroGravado {
    QDateTime hora;   // the time of day, from the file's header before it (invalid without one)
    int numeroLinha = 0; // in its file
};

// A box as the recording tells it: what arrived for it, what was sent for it, its outcome.
struct TCaixaGravada {
    quint64 caixa = 0;              // the journal's number of its code
    QList<TRegistroLido> registros; // its records in order, the outcome last when it has one
    bool temDesfecho = false;
    TCampos desfecho;               // the outcome's fields (formato: docs/gravacao_linha.md)

    // "OK" for a box the station accepted, else its error code ("ERROR_0015"); "?" without an
    // outcome.
    QString Resultado() const;
    QString Campo(const QString &chave) const { return gravacao::Campo(desfecho, chave); }
    // The first record of `tipo`, or null.
    const TRegistroLido *Primeiro(const char *tipo) const;
};

struct TGravacaoLida {
    QList<TRegistroLido> registros; // every record, in the order written
    QStringList avisos;             // lines that could not be read (file:line: why)
};

// Reads the files in the order given (a day after the other); a file that cannot be opened is
// an aviso. Lines cut by a power cut or a full disk are skipped with an aviso.
TGravacaoLida LeGravacao(const QStringList &arquivos);

// The boxes of the records, in the order of their outcome (the order the station ended them);
// a box still without an outcome at the end comes last.
QList<TCaixaGravada> CaixasDaGravacao(const QList<TRegistroLido> &registros);

// An outcome's error code from a station error text ("ERROR_0015 - ..." -> "ERROR_0015"); "OK"
// for none.
QString CodigoResultado(const QString &erro);

} // namespace tavro::gravacao
