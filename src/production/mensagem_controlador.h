#pragma once

// What a line controller's message means to the cycle, without socket or database: whether it
// announces a new box, and how a fixed-layout ("Aplipack") message becomes the item string.
//
// "Aplipack" layout (positions from 1, at least 25 characters, counted on the message as it
// arrived, leading blanks included):
//   1-2 not used | 3-9 pre-label code (id_alfa) | 10 not used | 11-16 product code (digits) |
//   17-19 piece count (three digits) | 20 not used | 21-25 weight in kilograms, "." or ","
// The item string built from it: the product code without leading zeros, padded to 9 digits;
// the pre-label id padded to 10; "R"; "1"; positions 17-19; "%"; the grams; "g".
//
// A message is input from the network: every field that does not fit gives a refusal with an
// error code (the box gets its log row), never an error that ends the run.
//
// Threads: plain functions.

#include <QLocale>
#include <QString>

namespace tavro {

// A message counts as a new box when its text, trimmed, is not empty and differs from the last
// message taken (vControleValor): two identical messages in a row are one box.
bool MensagemNova(const QString &recebido, const QString &vControleValor);

struct TMensagemAplipack {
    QString vERRO;         // empty when every field fits; else the refusal's error text
    QString idAlfa;        // positions 3-9, as received
    QString codigoProduto; // positions 11-16 as a number (no leading zeros)
    QString pecas;         // positions 17-19
    QString gramas;        // positions 21-25 in grams, shortest decimal text in `formato`
};

// Reads the fields. Refusals, in this order:
//   fewer than 25 characters                          ERROR_0019 + ": " + the message
//   pre-label code blank or all zeros                 ERROR_0001
//   pre-label code with control or non-ASCII bytes    ERROR_0019 + ": " + the message
//   weight not a number                               ERROR_0002
//   product code not digits                           ERROR_0019 + ": " + the message
//   piece count not three digits                      ERROR_0010
// The message inside an error text has its unprintable bytes written as \xNN.
TMensagemAplipack LeMensagemAplipack(const QString &mensagem, const QLocale &formato = QLocale());

// The item string of a message read without error, for the pre-label it names.
QString MontaItemAplipack(const TMensagemAplipack &mensagem, qint64 idPreEtiqueta);

// A "Torfresma" message is the item string itself. Empty when it may go to the item chain as it
// is; ERROR_0019 + ": " + the message (made printable) when it holds control or non-ASCII bytes,
// which no item string has and which the log row could not store.
QString ErroMensagemTorfresma(const QString &mensagem);

} // namespace tavro
