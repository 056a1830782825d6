#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace tavro::ui {

// The library's short date format. The start routine sets it ("dd/MM/yyyy"); dates the library
// turns into text without a format of their own use it.
// Threads: set on the UI thread at start, read from any thread.
void DefineFormatoDataCurta(const QString &formato);
QString FormatoDataCurta();

QString TextoData(const QDate &data);
// The date, followed by the time when it is not midnight (as a date-time field is displayed).
QString TextoDataHora(const QDateTime &dataHora);

} // namespace tavro::ui
