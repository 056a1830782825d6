#pragma once

// A replay's report: each box's outcome then (the recording's) and now (the replay's), and the
// differences grouped by cause (the pair of outcomes, or for boxes accepted both times the value
// that changed: order, net weight, batch).
//
// Boxes are paired in the order the station ended them: the replay feeds the recorded traffic in
// its order, so the n-th outcome then and now belong to the same box. A box whose input differs
// (the replay ran out of step) is marked, as are outcomes only one side has.

#include "gravacao/leitura_gravacao.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tavro::gravacao {

struct TComparacaoCaixa {
    int ordem = 0;          // 1-based
    quint64 caixaEntao = 0; // the journal numbers (0: no such box)
    quint64 caixaAgora = 0;
    QString entao;          // "OK", "ERROR_0015", "" (none)
    QString agora;
    QString preEtiqueta;
    QString item;           // the item string then
    QString causa;          // empty when equal
    bool entradaDiferente = false; // the item read now is not the one read then
};

struct TComparacao {
    QList<TComparacaoCaixa> caixas;
    int iguais = 0;
    int diferentes = 0;
    QMap<QString, QList<int>> porCausa; // cause -> box orders
};

TComparacao ComparaDesfechos(const QList<TCaixaGravada> &entao, const QList<TCaixaGravada> &agora);

// The report's text; `cabecalho` lines come first.
QString TextoRelatorio(const TComparacao &comparacao, const QStringList &cabecalho);

// "Why" for one box: its records (the bytes as recorded, with their time of day), the item as
// read, what the outcome recorded of each check's values, and the outcome.
QString TextoPorque(const TCaixaGravada &caixa);

// The box a question names: its journal number ("caixa"), its box number or pre-label, or the
// box in hand at a time of day (HH:MM:SS[.zzz]); -1 when none.
qsizetype ProcuraCaixa(const QList<TCaixaGravada> &caixas, const QString &chave, const QString &valor);

} // namespace tavro::gravacao
