#pragma once

// What the screen's large panel says about the last box the cycle handled, so an operator at the
// line reads the outcome from a distance: accepted (box number, product, net weight) or refused
// (the error's text and the weight read, against the limits it broke when the cycle told them).
//
// The panel is fed from the grid's newest row, read anyway after every box: no statement of its
// own. The limits are not in the log row; the reading thread hands them over with the box's
// refresh, and they are shown only while the newest row is still that box's.
//
// Threads: plain values; the screen uses them on the UI thread.

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace tavro {

struct TEstadoItem;

// The grid row values the panel needs.
struct TCaixaTratada {
    QString mensagem;
    QString serial;      // the pre-label id, empty without one
    QString numeroCaixa; // the entry's box number
    QString codigoProduto;
    QString descricao;
    QVariant pesoLiquido; // the entry's net weight, null for a refused box
    QVariant pesoLido;    // the gross weight (the scale's reading for a refused box)
};

// The box the cycle has just handled, from its item: what a host without a grid (the core alone)
// publishes and counts. `serial` is the pre-label id a refusal's log row got (empty: none); the
// product's description is the grid's, not the item's, and stays empty.
TCaixaTratada CaixaDoItem(const TEstadoItem &item, const QString &serial);

// A weight refusal's judged weight and limits, in kg (net weights).
struct TLimitesPeso {
    QString serial;   // the refused box's pre-label id, as its log row has it
    QString mensagem; // its error text
    double liquido = 0;
    double minimo = 0;
    double maximo = 0;
};

// The limits of a box the weight rules refused (ERROR_0008, ERROR_0009, ERROR_0015); none for any
// other outcome. `serial` is the pre-label id the box's log row got.
std::optional<TLimitesPeso> LimitesDoItem(const TEstadoItem &item, const QString &serial);

struct TPainelUltimaCaixa {
    enum Resultado { Nenhuma, Aceita, Recusada };
    Resultado resultado = Nenhuma;
    QString titulo;  // the large line
    QString detalhe; // the line under it
    QColor fundo;
    QColor texto;
};

// Panel colours: accepted, refused, box already used (as the grid's legend), nothing yet.
inline const QColor kCorAceita = QColor(0, 110, 0);
inline const QColor kCorRecusada = QColor(190, 0, 0);
inline const QColor kCorSemCaixa = QColor(224, 224, 224);

// The panel for the newest row (none: nothing handled yet today) and the limits the cycle
// handed over for its last refusal (used only when they belong to that row).
TPainelUltimaCaixa DescreveUltimaCaixa(const std::optional<TCaixaTratada> &caixa,
                                       const std::optional<TLimitesPeso> &limites);

} // namespace tavro
