#pragma once

// Named parameter values for a layout's SQL, and the text form of values on labels and in
// operator messages.

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace tavro::labels {

// Data type of a layout parameter. The numbers are those of the host's field-type enumeration:
// they appear in an operator message when a value does not fit its type.
enum TTipoDados : int {
    tdDesconhecido = 0,
    tdString = 1,
    tdInteger = 3,
    tdFloat = 6,
    tdDate = 9,
    tdDateTime = 11,
};

struct TParametrosEtiqueta {
    QString nome;  // as written in the layout SQL's vocabulary
    QVariant valor;
    TTipoDados tipoDados = tdDesconhecido;
};
using PParametrosEtiqueta = TParametrosEtiqueta *;

// An ordered list that owns its items.
class TParametrosEtiquetaList {
public:
    TParametrosEtiquetaList() = default;
    TParametrosEtiquetaList(const TParametrosEtiquetaList &) = delete;
    TParametrosEtiquetaList &operator=(const TParametrosEtiquetaList &) = delete;

    // Appends (the list takes the item over) and returns its index.
    int Add(std::unique_ptr<TParametrosEtiqueta> item);
    int Add(const QString &nome, const QVariant &valor, TTipoDados tipoDados);
    PParametrosEtiqueta Get(int indice) const;
    int Count() const { return static_cast<int>(FItens.size()); }
    // The first item whose name equals `nome` once both are upper-cased; null when none.
    PParametrosEtiqueta GetParam(const QString &nome) const;

private:
    std::vector<std::unique_ptr<TParametrosEtiqueta>> FItens;
};

// The value converted to what a parameter of the type binds: a double, an int, a text, a date or
// a date-time; empty and null values (an empty text too) give a null of the type. Host date-times (numbers) become
// dates for the date types. False in *ok when the value does not fit (a text that is not a
// number for tdFloat, say).
QVariant ConverteParaTipo(const QVariant &valor, TTipoDados tipo, bool *ok);

// A value as the station writes it for the operator and into labels: empty for null, numbers
// with a decimal comma and no grouping ("12,5"), dates "dd/MM/yyyy" with " hh:mm:ss" when the
// time is not midnight.
QString TextoDoValor(const QVariant &valor);

// A number written with a number pattern as the host wrote them: '0' a digit or zero, '#' an
// optional digit, '.' the decimal comma, ',' thousands grouped with dots, text in quotes and any
// other character as it stands; a second section after ';' is used for negative numbers.
// Digits beyond the pattern's places are kept ("00" with 123 gives "123").
QString FormataNumero(const QString &formato, double valor);

} // namespace tavro::labels
