#pragma once

// Field-definition layouts: the statement that formats every field in the database, the
// register lines of its result, and the label file they are written to.

#include "labels/layout.h"

#include <QDateTime>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <functional>

namespace tavro::labels {

// The column expression of one field row, preceded by one blank, for the data statement whose
// open result is `dados` (its columns give the data types); empty when the field is left out
// (a value of a column type that has no text form here). A value field names a column of
// `dados`; the name is matched without regard to case and written quoted as the result spells
// it. A field of kind "U" sets `impressaoUnicode`. Month and day names of a date format (MONTH,
// Mon, DY, ...) come out in the layout's language `idioma` (1 or none Portuguese, 2 Spanish,
// 3 English). Raises TErroEtiqueta for a missing column.
QString MontaCampoLayout(const TCampoLayout &campo, const QSqlRecord &dados, bool &impressaoUnicode, int idioma = 1);

// The statement over the data statement: the column list (expressions already joined) selected
// from it, or one null column LINHA when the layout has no fields.
QString MontaComandoEtiqueta(const QStringList &expressoes, const QString &comandoDados);

// The file lines of one result row: a new line wherever the register (the column name up to its
// first "_") changes, each line trimmed of blanks and control characters at both ends.
QStringList LinhasDoRegistro(const QSqlRecord &registro);

// All column texts of one row run together, for the Unicode route; columns whose name holds
// "UNICODE" carry hex digits of UTF-16LE text and are decoded.
QString TextoUnicodeDoRegistro(const QSqlRecord &registro);

// The label folder "TAVRO/" among the station's own folders (db/private_folder.h), created when
// missing; raises std::runtime_error when it is not safe to use (the label is then not printed).
QString PastaEtiquetas();

// The label file for a box: "etiqueta_" + box number in the folder; while that file exists, the
// name gets the time ("DDMMYY_HH_NN_SS") appended, at most 11 times, after which the print is
// stopped (TAbortaEtiqueta). Path separators in the box number are replaced, so a box number
// never leads outside the folder.
QString NomeArquivoEtiqueta(const QString &pasta, const QString &numeroCaixa,
                            const std::function<QDateTime()> &agora = &QDateTime::currentDateTime);

} // namespace tavro::labels
