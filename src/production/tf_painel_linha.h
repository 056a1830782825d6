#pragma once

// The line board: a window for a supervisor showing one line's day at a glance, refreshed as
// boxes arrive (TPainelLinhaDados reads and sums; this window only draws):
//
//   boxes per minute (recorded / refused)   | refusals by error code (Pareto; a click on a bar
//                                           | lists that code's rows below)
//   giveaway: net weight against standard   |
//   the newest boxes                        | the rows of the chosen code
//
// Opened from the production screen's board button and by the host program (--painel).
// Threads: UI thread; it reads the database on the connection of its alias.

#include "production/painel_linha_dados.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

class QBarCategoryAxis;
class QBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QTableWidget;
class QTimer;
class QValueAxis;

namespace tavro {

class TF_PainelLinha : public QWidget {
    Q_OBJECT
public:
    // Boxes arrive every second or so on a busy line; a refresh costs a few milliseconds.
    static constexpr int kIntervaloAtualizacaoMs = 2000;

    // Reads the day at once; a database error is shown on the window's status line.
    TF_PainelLinha(qint64 idLinhaProducao, const QString &descricaoLinha, const QDate &dia,
                   QWidget *parent = nullptr, const QString &alias = db::kDataBase);

    // Reads what arrived and redraws (the timer calls it).
    void Atualiza();
    // Reads the whole day again and redraws.
    void Recarrega();
    // Lists the rows of a Pareto code below the chart (a click on its bar).
    void MostraCodigo(const QString &codigo);
    // The window as it is drawn, into an image file (PNG by the name); false when not written.
    bool SalvaImagem(const QString &arquivo);

    const TPainelLinhaDados &Dados() const { return FDados; }
    QChartView *grMinutos() const { return FgrMinutos; }
    QChartView *grPareto() const { return FgrPareto; }
    QBarSet *barrasPareto() const { return FBarrasPareto; }
    QTableWidget *tbUltimas() const { return FtbUltimas; }
    QTableWidget *tbCodigo() const { return FtbCodigo; }
    QLabel *lblSobrepeso() const { return FlblSobrepeso; }
    QLabel *lblStatus() const { return FlblStatus; }
    QTimer *TimerAtualiza() const { return FTimerAtualiza; }
    // The code the Pareto bar at an index stands for.
    QString CodigoDaBarra(int indice) const { return FCodigosPareto.value(indice); }

protected:
    // A language installed while the board is open: its texts again, its figures redrawn.
    void changeEvent(QEvent *evento) override;

private:
    void CriaControles();
    void Traduz();
    void Le(bool completo);
    void Desenha();
    void DesenhaMinutos();
    void DesenhaPareto();
    static void PreencheTabela(QTableWidget *tabela, const QList<TCaixaPainel> &caixas);

    TPainelLinhaDados FDados;
    QString FDescricaoLinha;
    QDate FDia;
    QStringList FCodigosPareto;
    QString FCodigoMostrado;
    QList<QVariant> FAssinatura; // what the drawing shows (last id, counts, weights, minute)

    QLabel *FlblTitulo = nullptr;
    QLabel *FlblResumo = nullptr;
    QLabel *FlblSobrepeso = nullptr;
    QLabel *FlblSobrepesoDetalhe = nullptr;
    QLabel *FlblTituloSobrepeso = nullptr;
    QLabel *FlblTituloUltimas = nullptr;
    QLabel *FlblStatus = nullptr;
    QChartView *FgrMinutos = nullptr;
    QLineSeries *FSerieGravadas = nullptr;
    QLineSeries *FSerieRecusadas = nullptr;
    QDateTimeAxis *FEixoHora = nullptr;
    QValueAxis *FEixoCaixas = nullptr;
    QChartView *FgrPareto = nullptr;
    QBarSeries *FSeriePareto = nullptr;
    QBarSet *FBarrasPareto = nullptr;
    QLineSeries *FSerieAcumulado = nullptr;
    QBarCategoryAxis *FEixoCodigos = nullptr;
    QValueAxis *FEixoRecusas = nullptr;
    QValueAxis *FEixoPercentual = nullptr;
    QTableWidget *FtbUltimas = nullptr;
    QLabel *FlblCodigo = nullptr;
    QTableWidget *FtbCodigo = nullptr;
    QTimer *FTimerAtualiza = nullptr;
};

} // namespace tavro
