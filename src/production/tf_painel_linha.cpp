#include "production/tf_painel_linha.h"

#include "db/database_error.h"
#include "production/log.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QPixmap>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace tavro {

using production::lcProducao;

namespace {

const QColor kCorGravadas = QColor(0, 128, 0);
const QColor kCorRecusadas = QColor(204, 0, 0);
const QColor kCorAcumulado = QColor(40, 40, 160);

QString quilos(double kg)
{
    return QLocale().toString(kg, 'f', 3);
}

QLabel *rotulo(const QString &texto, QWidget *pai, int aumento = 0, bool negrito = false)
{
    auto *l = new QLabel(texto, pai);
    QFont f = l->font();
    f.setPointSize(f.pointSize() + aumento);
    f.setBold(negrito);
    l->setFont(f);
    return l;
}

QChartView *grafico(QChart *chart, const QString &nome, QWidget *pai)
{
    chart->setAnimationOptions(QChart::NoAnimation); // redrawn every refresh
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto *view = new QChartView(chart, pai);
    view->setObjectName(nome);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(420, 260);
    return view;
}

// Whole numbers on a count axis: a step of 1, 2, 5, 10, 20, 50... so that at most 8 ticks show.
void eixoInteiro(QValueAxis *eixo, int maximo)
{
    int passo = 1;
    for (int base = 1; maximo / passo > 8; base *= 10) {
        for (const int f : {1, 2, 5}) {
            passo = f * base;
            if (maximo / passo <= 8)
                break;
        }
    }
    eixo->setTickType(QValueAxis::TicksDynamic);
    eixo->setTickAnchor(0);
    eixo->setTickInterval(passo);
    eixo->setRange(0, (maximo / passo + 1) * passo);
}

QStringList cabecalhosCaixas()
{
    return {QObject::tr("Registro"),     QObject::tr("Serial"),      QObject::tr("Produto"), QObject::tr("Número"),
            QObject::tr("Peso Liquido"), QObject::tr("Peso Padrão"), QObject::tr("Mensagem")};
}

QTableWidget *tabelaCaixas(const QString &nome, QWidget *pai)
{
    auto *t = new QTableWidget(0, 7, pai);
    t->setObjectName(nome);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    t->setWordWrap(false);
    return t;
}

} // namespace

TF_PainelLinha::TF_PainelLinha(qint64 idLinhaProducao, const QString &descricaoLinha, const QDate &dia,
                               QWidget *parent, const QString &alias)
    : QWidget(parent, Qt::Window)
    , FDados(alias)
    , FDescricaoLinha(descricaoLinha)
    , FDia(dia)
{
    setObjectName(QStringLiteral("F_PainelLinha"));
    resize(1280, 820);
    CriaControles();
    Traduz();

    try {
        FDados.Abre(dia, idLinhaProducao);
    } catch (const db::DatabaseError &erro) {
        // the window still opens: the next refresh tries again
        FlblStatus->setText(tr("Falha ao ler o painel: %1").arg(QString::fromUtf8(erro.what())));
        qCWarning(lcProducao, "painel da linha %lld: %s", static_cast<long long>(idLinhaProducao), erro.what());
    }
    Desenha();

    FTimerAtualiza = new QTimer(this);
    FTimerAtualiza->setObjectName(QStringLiteral("TimerAtualiza"));
    FTimerAtualiza->setInterval(kIntervaloAtualizacaoMs);
    connect(FTimerAtualiza, &QTimer::timeout, this, &TF_PainelLinha::Atualiza);
    FTimerAtualiza->start();
}

void TF_PainelLinha::CriaControles()
{
    auto *raiz = new QVBoxLayout(this);

    FlblTitulo = rotulo(QString(), this, 6, true);
    FlblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    raiz->addWidget(FlblTitulo);
    FlblResumo = rotulo(QString(), this, 3, true);
    FlblResumo->setObjectName(QStringLiteral("lblResumo"));
    raiz->addWidget(FlblResumo);

    auto *grade = new QGridLayout;

    // Boxes per minute.
    auto *minutos = new QChart;
    FSerieGravadas = new QLineSeries(minutos);
    FSerieGravadas->setColor(kCorGravadas);
    FSerieRecusadas = new QLineSeries(minutos);
    FSerieRecusadas->setColor(kCorRecusadas);
    minutos->addSeries(FSerieGravadas);
    minutos->addSeries(FSerieRecusadas);
    FEixoHora = new QDateTimeAxis(minutos);
    FEixoHora->setFormat(QStringLiteral("HH:mm"));
    FEixoHora->setTickCount(9);
    FEixoCaixas = new QValueAxis(minutos);
    FEixoCaixas->setLabelFormat(QStringLiteral("%d"));
    minutos->addAxis(FEixoHora, Qt::AlignBottom);
    minutos->addAxis(FEixoCaixas, Qt::AlignLeft);
    for (QLineSeries *s : {FSerieGravadas, FSerieRecusadas}) {
        s->attachAxis(FEixoHora);
        s->attachAxis(FEixoCaixas);
    }
    FgrMinutos = grafico(minutos, QStringLiteral("grMinutos"), this);
    grade->addWidget(FgrMinutos, 0, 0);

    // Refusals by code, most frequent first, with the running share on the right axis.
    auto *pareto = new QChart;
    FSeriePareto = new QBarSeries(pareto);
    FBarrasPareto = new QBarSet(QString(), FSeriePareto);
    FBarrasPareto->setColor(kCorRecusadas);
    FSeriePareto->append(FBarrasPareto);
    FSeriePareto->setLabelsVisible(true);
    FSeriePareto->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    FSerieAcumulado = new QLineSeries(pareto);
    FSerieAcumulado->setColor(kCorAcumulado);
    FSerieAcumulado->setPointsVisible(true);
    pareto->addSeries(FSeriePareto);
    pareto->addSeries(FSerieAcumulado);
    FEixoCodigos = new QBarCategoryAxis(pareto);
    FEixoCodigos->setLabelsAngle(-45);
    FEixoRecusas = new QValueAxis(pareto);
    FEixoRecusas->setLabelFormat(QStringLiteral("%d"));
    FEixoPercentual = new QValueAxis(pareto);
    FEixoPercentual->setRange(0, 100);
    FEixoPercentual->setLabelFormat(QStringLiteral("%d %%"));
    pareto->addAxis(FEixoCodigos, Qt::AlignBottom);
    pareto->addAxis(FEixoRecusas, Qt::AlignLeft);
    pareto->addAxis(FEixoPercentual, Qt::AlignRight);
    FSeriePareto->attachAxis(FEixoCodigos);
    FSeriePareto->attachAxis(FEixoRecusas);
    FSerieAcumulado->attachAxis(FEixoCodigos);
    FSerieAcumulado->attachAxis(FEixoPercentual);
    FgrPareto = grafico(pareto, QStringLiteral("grPareto"), this);
    grade->addWidget(FgrPareto, 0, 1);
    connect(FBarrasPareto, &QBarSet::clicked, this, [this](int indice) { MostraCodigo(CodigoDaBarra(indice)); });

    // Giveaway, and the rows of the chosen code.
    auto *sobrepeso = new QVBoxLayout;
    FlblTituloSobrepeso = rotulo(QString(), this, 1, true);
    sobrepeso->addWidget(FlblTituloSobrepeso);
    FlblSobrepeso = rotulo(QString(), this, 10, true);
    FlblSobrepeso->setObjectName(QStringLiteral("lblSobrepeso"));
    sobrepeso->addWidget(FlblSobrepeso);
    FlblSobrepesoDetalhe = rotulo(QString(), this);
    FlblSobrepesoDetalhe->setObjectName(QStringLiteral("lblSobrepesoDetalhe"));
    FlblSobrepesoDetalhe->setWordWrap(true);
    sobrepeso->addWidget(FlblSobrepesoDetalhe);
    FlblTituloUltimas = rotulo(QString(), this, 1, true);
    sobrepeso->addWidget(FlblTituloUltimas);
    FtbUltimas = tabelaCaixas(QStringLiteral("tbUltimas"), this);
    sobrepeso->addWidget(FtbUltimas, 1);
    grade->addLayout(sobrepeso, 1, 0);

    auto *codigo = new QVBoxLayout;
    FlblCodigo = rotulo(QString(), this, 1, true);
    FlblCodigo->setObjectName(QStringLiteral("lblCodigo"));
    codigo->addWidget(FlblCodigo);
    FtbCodigo = tabelaCaixas(QStringLiteral("tbCodigo"), this);
    codigo->addWidget(FtbCodigo, 1);
    grade->addLayout(codigo, 1, 1);
    grade->setRowStretch(0, 3);
    grade->setRowStretch(1, 2);
    raiz->addLayout(grade, 1);

    FlblStatus = rotulo(QString(), this);
    FlblStatus->setObjectName(QStringLiteral("lblStatus"));
    raiz->addWidget(FlblStatus);
}

void TF_PainelLinha::Traduz()
{
    setWindowTitle(tr("Painel da Linha - %1 - %2").arg(FDescricaoLinha, FDia.toString(QStringLiteral("dd/MM/yyyy"))));
    FlblTitulo->setText(windowTitle());
    FgrMinutos->chart()->setTitle(tr("Caixas por minuto"));
    FSerieGravadas->setName(tr("Gravadas"));
    FSerieRecusadas->setName(tr("Recusadas"));
    FgrPareto->chart()->setTitle(tr("Recusas por código de erro"));
    FBarrasPareto->setLabel(tr("Recusas"));
    FSerieAcumulado->setName(tr("% acumulado"));
    FgrPareto->setToolTip(tr("Clique numa barra para listar os registros do código"));
    FlblTituloSobrepeso->setText(tr("Sobrepeso dos produtos de peso padrão (peso líquido real contra o peso padrão)"));
    FlblTituloUltimas->setText(tr("Últimas caixas"));
    FtbUltimas->setHorizontalHeaderLabels(cabecalhosCaixas());
    FtbCodigo->setHorizontalHeaderLabels(cabecalhosCaixas());
    if (FCodigoMostrado.isEmpty())
        FlblCodigo->setText(tr("Clique numa barra para listar os registros do código"));
}

void TF_PainelLinha::changeEvent(QEvent *evento)
{
    if (evento->type() == QEvent::LanguageChange) {
        Traduz();
        // the day's figures and lists in the new language, from what was read (the chosen code's
        // rows are read again)
        FAssinatura.clear();
        Desenha();
        if (!FCodigoMostrado.isEmpty())
            MostraCodigo(FCodigoMostrado);
    }
    QWidget::changeEvent(evento);
}

void TF_PainelLinha::Atualiza()
{
    Le(false);
}

void TF_PainelLinha::Recarrega()
{
    Le(true);
}

void TF_PainelLinha::Le(bool completo)
{
    try {
        if (completo)
            FDados.Recarrega();
        else
            FDados.Atualiza();
    } catch (const db::DatabaseError &erro) {
        // what was shown stays; the next tick tries again
        FlblStatus->setText(tr("Falha ao atualizar o painel: %1").arg(QString::fromUtf8(erro.what())));
        qCWarning(lcProducao, "painel da linha %lld: %s", static_cast<long long>(FDados.IdLinhaProducao()), erro.what());
        return;
    }
    Desenha();
}

void TF_PainelLinha::Desenha()
{
    // most refreshes bring nothing new: the window is then left as it is, but for the time
    const TSobrepesoPainel s = FDados.Sobrepeso();
    const QDateTime agora = FDados.Agora();
    const QList<QVariant> assinatura = {FDados.UltimoId(), FDados.Gravadas(), FDados.Recusadas(), s.caixasComPadrao,
                                        s.pesoLiquido, s.pesoReal, s.pesoPadrao,
                                        agora.isValid() ? agora.toSecsSinceEpoch() / 60 : -1};
    if (agora.isValid())
        FlblStatus->setText(tr("Atualizado às %1 (hora do servidor)").arg(agora.toString(QStringLiteral("HH:mm:ss"))));
    if (assinatura == FAssinatura)
        return;
    FAssinatura = assinatura;

    const int gravadas = FDados.Gravadas();
    const int recusadas = FDados.Recusadas();
    const int total = gravadas + recusadas;
    FlblResumo->setText(tr("Caixas: %1   Gravadas: %2   Recusadas: %3 (%4 %)")
                            .arg(total)
                            .arg(gravadas)
                            .arg(recusadas)
                            .arg(QLocale().toString(total > 0 ? 100.0 * recusadas / total : 0.0, 'f', 1)));
    if (s.caixasComPadrao > 0) {
        FlblSobrepeso->setText(tr("%1 kg (%2 %)").arg(quilos(s.sobrepesoKg()), QLocale().toString(s.sobrepesoPercentual(), 'f', 2)));
        QPalette p = FlblSobrepeso->palette();
        p.setColor(QPalette::WindowText, s.sobrepesoKg() > 0 ? kCorRecusadas : kCorGravadas);
        FlblSobrepeso->setPalette(p);
    } else {
        FlblSobrepeso->setText(tr("sem caixas de produtos de peso padrão"));
    }
    FlblSobrepesoDetalhe->setText(tr("Peso líquido real das %1 caixas de peso padrão: %2 kg; peso padrão: %3 kg. "
                                     "Peso líquido de todas as %4 caixas gravadas: %5 kg.")
                                      .arg(s.caixasComPadrao)
                                      .arg(quilos(s.pesoReal), quilos(s.pesoPadrao))
                                      .arg(s.caixas)
                                      .arg(quilos(s.pesoLiquido)));
    DesenhaMinutos();
    DesenhaPareto();
    PreencheTabela(FtbUltimas, FDados.UltimasCaixas());
    // until a bar is chosen, the most frequent code's rows are listed
    if (FCodigoMostrado.isEmpty() && !FCodigosPareto.isEmpty())
        MostraCodigo(FCodigosPareto.first());
}

void TF_PainelLinha::DesenhaMinutos()
{
    const QList<TMinutoPainel> minutos = FDados.CaixasPorMinuto();
    QList<QPointF> gravadas;
    QList<QPointF> recusadas;
    gravadas.reserve(minutos.size());
    recusadas.reserve(minutos.size());
    int maximo = 0;
    for (const TMinutoPainel &m : minutos) {
        const auto x = static_cast<qreal>(m.minuto.toMSecsSinceEpoch());
        gravadas << QPointF(x, m.gravadas);
        recusadas << QPointF(x, m.recusadas);
        maximo = std::max({maximo, m.gravadas, m.recusadas});
    }
    FSerieGravadas->replace(gravadas);
    FSerieRecusadas->replace(recusadas);
    if (minutos.isEmpty()) {
        const QDateTime inicio(FDados.Dia().startOfDay());
        FEixoHora->setRange(inicio, inicio.addSecs(3600));
    } else {
        // at least a quarter of an hour across, so a first box does not fill the chart
        const QDateTime inicio = minutos.first().minuto;
        FEixoHora->setRange(inicio, std::max(minutos.last().minuto, inicio.addSecs(15 * 60)));
    }
    eixoInteiro(FEixoCaixas, maximo);
}

void TF_PainelLinha::DesenhaPareto()
{
    const QList<TCodigoPainel> barras = FDados.Pareto();
    QStringList codigos;
    QList<QPointF> acumulado;
    int maximo = 0;
    for (int i = 0; i < barras.size(); ++i) {
        codigos << barras.at(i).codigo;
        acumulado << QPointF(i, barras.at(i).percentualAcumulado);
        maximo = std::max(maximo, barras.at(i).quantidade);
    }
    if (codigos != FCodigosPareto) {
        FEixoCodigos->setCategories(codigos);
        if (codigos.isEmpty())
            FEixoCodigos->clear();
    }
    FCodigosPareto = codigos;
    // each change of a bar lays the chart out again: the values go in at once, or only those
    // that changed
    QList<qreal> valores;
    for (const TCodigoPainel &b : barras)
        valores << b.quantidade;
    if (FBarrasPareto->count() == valores.size()) {
        for (int i = 0; i < valores.size(); ++i)
            if (FBarrasPareto->at(i) != valores.at(i))
                FBarrasPareto->replace(i, valores.at(i));
    } else {
        if (FBarrasPareto->count() > 0)
            FBarrasPareto->remove(0, FBarrasPareto->count());
        FBarrasPareto->append(valores);
    }
    FSerieAcumulado->replace(acumulado);
    eixoInteiro(FEixoRecusas, maximo);
}

void TF_PainelLinha::MostraCodigo(const QString &codigo)
{
    if (codigo.isEmpty())
        return;
    QList<TCaixaPainel> caixas;
    try {
        caixas = FDados.CaixasDoCodigo(codigo);
    } catch (const db::DatabaseError &erro) {
        FlblStatus->setText(tr("Falha ao listar %1: %2").arg(codigo, QString::fromUtf8(erro.what())));
        return;
    }
    FCodigoMostrado = codigo;
    FlblCodigo->setText(caixas.size() >= TPainelLinhaDados::kLimiteCaixasCodigo
                            ? tr("%1: os %2 registros mais recentes").arg(codigo).arg(caixas.size())
                        : caixas.size() == 1 ? tr("%1: 1 registro").arg(codigo)
                                             : tr("%1: %2 registros").arg(codigo).arg(caixas.size()));
    PreencheTabela(FtbCodigo, caixas);
}

void TF_PainelLinha::PreencheTabela(QTableWidget *tabela, const QList<TCaixaPainel> &caixas)
{
    const auto peso = [](const QVariant &v) { return v.isNull() ? QString() : quilos(v.toDouble()); };
    tabela->setRowCount(static_cast<int>(caixas.size()));
    for (int r = 0; r < caixas.size(); ++r) {
        const TCaixaPainel &c = caixas.at(r);
        const QStringList celulas = {c.data_criacao.toString(QStringLiteral("HH:mm:ss")),
                                     c.id_pre_etiqueta.isNull() ? QString() : c.id_pre_etiqueta.toString(),
                                     c.codigo_produto.isEmpty() ? QString() : c.codigo_produto + QStringLiteral(" - ") + c.descproduto,
                                     c.numero_caixa,
                                     c.peso_liquido.isNull() && !c.peso_lido.isNull()
                                         ? tr("%1 lido").arg(quilos(c.peso_lido.toDouble()))
                                         : peso(c.peso_liquido),
                                     peso(c.peso_padrao),
                                     c.mensagem};
        for (int col = 0; col < celulas.size(); ++col) {
            auto *item = new QTableWidgetItem(celulas.at(col));
            if (col == 4 || col == 5)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            item->setData(Qt::UserRole, c.id_producao_automatica);
            tabela->setItem(r, col, item);
        }
    }
    tabela->resizeColumnsToContents();
    // a long product name leaves the weights in sight
    tabela->setColumnWidth(2, std::min(tabela->columnWidth(2), 260));
}

bool TF_PainelLinha::SalvaImagem(const QString &arquivo)
{
    return grab().save(arquivo);
}

} // namespace tavro
