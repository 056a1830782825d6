#pragma once

// The line board: a window for a supervisor showing one line's day at a glance, refreshed as
// boxes arrive (TLeitorPainel reads and sums on a thread of its own; this window only draws):
//
//   boxes per    | boxes per hour | refusals by code: each code's  | giveaway, and
//   minute       | against the    | share today and the day before | per product
//                | line's target  | (a click on a bar lists it)    |
//   the newest boxes, coloured by outcome | the rows of the chosen code
//
// Opened from the production screen's board button and by the host program (--painel).
// Threads: UI thread; the reads run on the board's worker thread, which ends with the window.

#include "production/painel_linha_dados.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QThread>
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

class TLeitorPainel;

class TF_PainelLinha : public QWidget {
    Q_OBJECT
    // Reads come back so far, failed ones included (for a program that waits for the first).
    Q_PROPERTY(int leituras READ Leituras)
public:
    // Boxes arrive every second or so on a busy line; a refresh costs a few milliseconds.
    static constexpr int kIntervaloAtualizacaoMs = 2000;

    // Asks for the day at once; it is drawn when read (Lido). A database error is shown on the
    // window's status line.
    TF_PainelLinha(qint64 idLinhaProducao, const QString &descricaoLinha, const QDate &dia,
                   QWidget *parent = nullptr, const QString &alias = db::kDataBase);
    ~TF_PainelLinha() override;

    // Asks for what arrived (the timer calls it); drawn when read.
    void Atualiza();
    // Asks for the whole day again.
    void Recarrega();
    // Lists the rows of a Pareto code (a click on its bar), once read.
    void MostraCodigo(const QString &codigo);
    // The window as it is drawn, into an image file (PNG by the name); false when not written.
    bool SalvaImagem(const QString &arquivo);

    // What is drawn (the last read that went through).
    const TFotoPainel &Foto() const { return FFoto; }
    qint64 IdLinhaProducao() const { return FIdLinha; }
    QDate Dia() const { return FDia; }
    // A request is under way.
    bool Lendo() const { return FLendo; }
    int Leituras() const { return FLeituras; }

    QChartView *grMinutos() const { return FgrMinutos; }
    QChartView *grHoras() const { return FgrHoras; }
    QChartView *grPareto() const { return FgrPareto; }
    QBarSet *barrasPareto() const { return FBarrasHoje; }
    QBarSet *barrasParetoOntem() const { return FBarrasOntem; }
    QBarSet *barrasHoras() const { return FBarrasHoras; }
    QLineSeries *serieMeta() const { return FSerieMeta; }
    QDateTimeAxis *eixoHora() const { return FEixoHora; }
    QTableWidget *tbUltimas() const { return FtbUltimas; }
    QTableWidget *tbCodigo() const { return FtbCodigo; }
    QTableWidget *tbProdutos() const { return FtbProdutos; }
    QLabel *lblResumo() const { return FlblResumo; }
    QLabel *lblRitmo() const { return FlblRitmo; }
    QLabel *lblSobrepeso() const { return FlblSobrepeso; }
    QLabel *lblSobrepesoDetalhe() const { return FlblSobrepesoDetalhe; }
    QLabel *lblTituloSobrepeso() const { return FlblTituloSobrepeso; }
    QLabel *lblCodigo() const { return FlblCodigo; }
    QLabel *lblStatus() const { return FlblStatus; }
    QTimer *TimerAtualiza() const { return FTimerAtualiza; }
    // The code the Pareto bar at an index stands for.
    QString CodigoDaBarra(int indice) const { return FCodigosPareto.value(indice); }
    // Each row's background by its outcome: recorded, already used, refused.
    static QColor CorDaCaixa(const TCaixaPainel &caixa);

signals:
    // A read came back (`ok` false: it failed, the drawing is the last good one).
    void Lido(bool ok);

protected:
    // A language installed while the board is open: its texts again, its figures redrawn.
    void changeEvent(QEvent *evento) override;
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    void CriaControles();
    void Traduz();
    void Pede(bool completo, bool releCodigo);
    void Recebe(const TFotoPainel &foto, const QString &erro);
    void Desenha();
    void DesenhaResumo();
    void DesenhaSobrepeso();
    void DesenhaMinutos();
    void DesenhaHoras();
    void DesenhaPareto();
    void DesenhaCodigo();
    static void PreencheTabela(QTableWidget *tabela, const QList<TCaixaPainel> &caixas);
    static void AjustaColunas(QTableWidget *tabela);

    qint64 FIdLinha = 0;
    QString FDescricaoLinha;
    QDate FDia;
    QThread FThread;
    TLeitorPainel *FLeitor = nullptr;
    bool FLendo = false;
    int FLeituras = 0;
    bool FPendente = false; // asked again while a read was under way
    bool FPendenteCompleto = false;
    bool FPendenteCodigo = false;
    QString FCodigoEscolhido; // a bar clicked; empty: the most frequent code is listed
    TFotoPainel FFoto;
    QStringList FCodigosPareto;
    QList<QVariant> FAssinatura; // what the drawing shows (last id, counts, weights, minute)
    QList<QVariant> FAssinaturaCodigo;
    bool FAjustandoColunas = false;

    QLabel *FlblTitulo = nullptr;
    QLabel *FlblResumo = nullptr;
    QLabel *FlblRitmo = nullptr;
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
    QChartView *FgrHoras = nullptr;
    QBarSeries *FSerieHoras = nullptr;
    QBarSet *FBarrasHoras = nullptr;
    QLineSeries *FSerieMeta = nullptr;
    QBarCategoryAxis *FEixoHoras = nullptr;
    QValueAxis *FEixoCaixasHora = nullptr;
    QChartView *FgrPareto = nullptr;
    QBarSeries *FSeriePareto = nullptr;
    QBarSet *FBarrasHoje = nullptr;
    QBarSet *FBarrasOntem = nullptr;
    QLineSeries *FSerieAcumulado = nullptr;
    QBarCategoryAxis *FEixoCodigos = nullptr;
    QValueAxis *FEixoPercentual = nullptr;
    QTableWidget *FtbProdutos = nullptr;
    QTableWidget *FtbUltimas = nullptr;
    QLabel *FlblCodigo = nullptr;
    QTableWidget *FtbCodigo = nullptr;
    QTimer *FTimerAtualiza = nullptr;
};

} // namespace tavro
