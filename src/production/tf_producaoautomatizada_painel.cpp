// What an operator reads on the automated production screen from a distance: the last box's
// outcome in large coloured text, the station's faults on a banner of their own, and a grid whose
// message column is never behind a horizontal scroll. The texts and colours come from plain
// functions (ultima_caixa.h, falhas_estacao.h, larguras_grade.h); this file only puts them on the
// widgets.

#include "production/tf_producaoautomatizada.h"

#include "production/larguras_grade.h"
#include "production/modelo_producao_automatica.h"
#include "ui/log.h"

#include <QBoxLayout>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QScopeGuard>
#include <QTableView>

namespace tavro {

namespace {

// The narrowest the description and the message columns get before the message wraps.
constexpr int kLarguraMinimaColuna = 120;

void pinta(QWidget *widget, const QColor &fundo, const QColor &texto)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, fundo);
    p.setColor(QPalette::WindowText, texto);
    widget->setPalette(p);
}

QLabel *rotulo(const QString &nome, int aumento, QWidget *pai)
{
    auto *r = new QLabel(pai);
    r->setObjectName(nome);
    QFont fonte = r->font();
    fonte.setBold(true);
    fonte.setPointSize(fonte.pointSize() + aumento);
    r->setFont(fonte);
    r->setWordWrap(true);
    return r;
}

} // namespace

void TF_ProducaoAutomatizada::CriaPainelUltimaCaixa(QBoxLayout *raiz)
{
    FlbFalha = rotulo(QStringLiteral("lbFalha"), 8, this);
    FlbFalha->setAutoFillBackground(true);
    FlbFalha->setMargin(6);
    FlbFalha->hide();
    raiz->addWidget(FlbFalha);

    FpnUltimaCaixa = new QFrame(this);
    FpnUltimaCaixa->setObjectName(QStringLiteral("pnUltimaCaixa"));
    FpnUltimaCaixa->setAutoFillBackground(true);
    FpnUltimaCaixa->setFrameShape(QFrame::StyledPanel);
    auto *painel = new QVBoxLayout(FpnUltimaCaixa);
    FlbUltimaTitulo = rotulo(QStringLiteral("lbUltimaTitulo"), 14, FpnUltimaCaixa);
    FlbUltimaDetalhe = rotulo(QStringLiteral("lbUltimaDetalhe"), 5, FpnUltimaCaixa);
    painel->addWidget(FlbUltimaTitulo);
    painel->addWidget(FlbUltimaDetalhe);
    raiz->addWidget(FpnUltimaCaixa);
}

void TF_ProducaoAutomatizada::DefineLimitesUltimaCaixa(const std::optional<TLimitesPeso> &limites)
{
    FLimitesUltimaCaixa = limites;
}

void TF_ProducaoAutomatizada::MostraUltimaCaixa()
{
    std::optional<TCaixaTratada> caixa;
    if (FMainTable->rowCount() > 0) {
        using M = TModeloProducaoAutomatica;
        TCaixaTratada c;
        c.mensagem = FMainTable->Texto(0, M::Mensagem);
        c.serial = FMainTable->Texto(0, M::Serial);
        c.numeroCaixa = FMainTable->Texto(0, M::Numero);
        c.codigoProduto = FMainTable->Texto(0, M::Produto);
        c.descricao = FMainTable->Texto(0, M::Descricao);
        c.pesoLiquido = FMainTable->Valor(0, M::PesoLiquido);
        c.pesoLido = FMainTable->Valor(0, M::PesoBruto);
        caixa = c;
    }
    FUltimaCaixa = DescreveUltimaCaixa(caixa, FLimitesUltimaCaixa);
    FlbUltimaTitulo->setText(FUltimaCaixa.titulo);
    FlbUltimaDetalhe->setText(FUltimaCaixa.detalhe);
    FlbUltimaDetalhe->setVisible(!FUltimaCaixa.detalhe.isEmpty());
    pinta(FpnUltimaCaixa, FUltimaCaixa.fundo, FUltimaCaixa.texto);
    PublicaEstado();
}

void TF_ProducaoAutomatizada::DefineFalha(TFalhaEstacao falha, bool ativa, const QString &detalhe)
{
    const QString antes = FFalhas.Ativa(falha) ? FFalhas.Descricao(falha) : QString();
    FFalhas.Define(falha, ativa, detalhe);
    const QString depois = FFalhas.Ativa(falha) ? FFalhas.Descricao(falha) : QString();
    // what the banner tells the operator, once per change (the reports repeat while it lasts)
    if (depois != antes) {
        if (depois.isEmpty())
            qCInfo(ui::lcOperador, "falha resolvida: %s", qUtf8Printable(antes));
        else
            qCWarning(ui::lcOperador, "falha: %s", qUtf8Printable(depois));
    }
    MostraFalhas();
}

void TF_ProducaoAutomatizada::MostraFalhas()
{
    const TFalhasEstacao::Aparencia a = FFalhas.Mostra();
    FlbFalha->setText(a.texto);
    if (a.visivel)
        pinta(FlbFalha, a.fundo, a.corTexto);
    FlbFalha->setVisible(a.visivel);
    PublicaEstado();
}

void TF_ProducaoAutomatizada::AjustaColunas()
{
    // resizing a section may show or hide the vertical scroll bar, which resizes the viewport
    if (FAjustandoColunas)
        return;
    FAjustandoColunas = true;
    const auto fim = qScopeGuard([this] { FAjustandoColunas = false; });
    QHeaderView *cabecalho = FcxGrid1->horizontalHeader();
    // QTableView hides it; its base class offers it (the widest of the rows in view)
    const QAbstractItemView *vista = FcxGrid1;
    QList<int> necessarias;
    for (int c = 0; c < TModeloProducaoAutomatica::QuantidadeColunas; ++c)
        necessarias << qMax(cabecalho->sectionSizeHint(c), vista->sizeHintForColumn(c));
    const QList<int> larguras =
        DistribuiLarguras(FcxGrid1->viewport()->width(), necessarias, TModeloProducaoAutomatica::Mensagem,
                          TModeloProducaoAutomatica::Descricao, kLarguraMinimaColuna);
    for (int c = 0; c < larguras.size(); ++c)
        cabecalho->resizeSection(c, larguras.at(c));
    FcxGrid1->resizeRowsToContents();
}

} // namespace tavro
