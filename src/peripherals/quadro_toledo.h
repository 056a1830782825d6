#pragma once

// The weight frame of a Toledo scale: the text two characters past the start character up to the
// end character, and in it a six-character field after the stable mark and one after the
// oscillating mark, each a number of the scale's units (divided by `divisor` to kilograms).

#include <QString>

#include <optional>

namespace tavro {

struct TQuadroToledo {
    QString linha;                   // the frame's text between start and end
    std::optional<double> estavel;   // the field after the stable mark, when it is a number
    std::optional<double> oscilante; // the field after the oscillating mark, when it is a number

    // The weight the reading takes: the oscillating field when there is one, else the stable
    // one, else 0.
    double peso() const { return oscilante ? *oscilante : estavel ? *estavel : 0.0; }
};

// The start character's code 0: the text is read from position 2; a start character that is not
// in the text: from position 1. The end character's code 0, or an end not found: to the end.
// Marks are compared as text; an empty mark is never found. Numbers use "." as decimal point
// whatever the process's locale.
TQuadroToledo LeQuadroToledo(const QString &texto, qint32 caracterInicio, qint32 caracterFim,
                             const QString &marcaEstavel, const QString &marcaOscilante, double divisor);

} // namespace tavro
