#pragma once

// The screen's error table report: every error code with its description and two examples of
// the reading that causes it, on Letter paper with the company's logo.
//
// Threads: the UI thread.

#include "rules/relatorios_erro.h"
#include "ui/report/band_report.h"

#include <QImage>

class QWidget;

namespace tavro {

// The report over Q_ListError's rows. `logo` is drawn once in the header (empty: none).
ui::report::BandReport MontaRelatorioTabelaErros(const QList<TLinhaListaErro> &linhas, const QImage &logo);

// Q_ListError opened again and the report shown in the preview window, owned by `dono`, until
// the operator closes it.
void VisualizaTabelaErros(QWidget *dono);

// Q_ListError opened again, the logo of the current company (left empty when it cannot be read),
// and the report printed on the default printer, or to a PDF when there is none. Returns the
// PDF's path when it went to one.
QString ImprimeTabelaErros();

} // namespace tavro
