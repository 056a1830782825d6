#pragma once

#include "ui/tf_single_form5.h"

#include <QString>

class QLabel;
class QPrinter;
class QTableView;
class QToolButton;

namespace tavro::ui {

class TModeloConsulta;
namespace report {
class BandReport;
}

// The pending accounting inconsistencies of this session, in a grid with a row count, and their
// printed list. Created, shown and released by the error dialog for each accounting failure.
// Threads: UI thread.
class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    // FormCreate: the company name and the period (today) for the report header.
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget *parent = nullptr);

    QString sEmpresaContabil;
    QString sPeriodoContabil;

    // Reopens Q_Inconsistencia; returns the number of rows.
    int AbreConsulta();
    TModeloConsulta *Q_Inconsistencia() const { return FQ_Inconsistencia; }
    QTableView *Grade() const { return FGrade; }
    QLabel *RodapeTotal() const { return FRodapeTotal; }
    QToolButton *B_Imprime() const { return FB_Imprime; }

    // Prints the list straight away (to a PDF file when the station has no printer).
    void B_ImprimeClick();
    // The report of the rows on show (RelatorioBeforePrint fills the header's labels).
    void MontaRelatorio(report::BandReport &relatorio) const;
    bool ImprimeRelatorio(QPrinter &impressora) const;

private:
    void atualizaTotal();

    TModeloConsulta *FQ_Inconsistencia = nullptr;
    QTableView *FGrade = nullptr;
    QLabel *FRodapeTotal = nullptr;
    QToolButton *FB_Imprime = nullptr;
};

} // namespace tavro::ui
