#pragma once

// How the screen's grid shares its width between its columns, so the reason of a refusal is never
// behind a horizontal scroll: every column gets the width its content needs; when they do not all
// fit, the column that gives way (the product's description, shown elided with its full text in
// the tooltip) shrinks first, down to its minimum, then the message column (whose rows then wrap
// to as many lines as its text needs). Whatever room is left goes to the message column.
//
// Threads: any (a plain function).

#include <QList>

namespace tavro {

// Widths for `necessarias` (one per column) in `disponivel` pixels. `mensagem` takes the spare
// room; `cede` shrinks first, to `minimo` at most; then `mensagem`, also to `minimo` at most.
// The widths add up to no more than `disponivel` unless even that cannot make them fit.
QList<int> DistribuiLarguras(int disponivel, const QList<int> &necessarias, int mensagem, int cede, int minimo);

} // namespace tavro
