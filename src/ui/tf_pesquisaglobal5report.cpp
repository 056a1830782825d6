/*
 * Extends the filter lookup with an active/inactive condition and a choice of several rows, all
 * driven by parametrosPesquisa. The caller fills that structure, Open shapes the dialog from it
 * and runs the search, and Resultado turns the marked or chosen rows into a list of texts. The
 * marks live in FModelo, where the three selection buttons change them. CondicaoAdicional adds the
 * check boxes' part to the search condition.
 */
#include "ui/tf_pesquisaglobal5report.h"

#include "ui/ganchos.h"
#include "ui/modelo_consulta.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>
#include <QTableView>

namespace tavro::ui {

TF_PesquisaGlobal5Report *F_PesquisaGlobal5Report = nullptr;

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget *parent)
    : TF_PesquisaGlobal5(parent, true)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5Report"));
    FAtivos = new QCheckBox(FPainelFiltro);
    FAtivos->setObjectName(QStringLiteral("Ativos"));
    FInativos = new QCheckBox(FPainelFiltro);
    FInativos->setObjectName(QStringLiteral("Inativos"));
    FAtivos->setChecked(true);
    FInativos->setChecked(true);
    // Relies on the base giving the filter panel a QGridLayout; with another layout type there
    // this cast would be invalid.
    auto *grade = static_cast<QGridLayout *>(FPainelFiltro->layout());
    grade->addWidget(FAtivos, 2, 0);
    grade->addWidget(FInativos, 2, 1);

    FSelecionarTodos = new QPushButton(this);
    FSelecionarTodos->setObjectName(QStringLiteral("SelecionarTodos"));
    FDesmarcarTodos = new QPushButton(this);
    FDesmarcarTodos->setObjectName(QStringLiteral("DesmarcarTodos"));
    FInverterSelecao = new QPushButton(this);
    FInverterSelecao->setObjectName(QStringLiteral("InverterSelecao"));
    // Inserting at 0, 1 and 2 puts the three buttons, in this order, ahead of those already in the
    // row.
    int posicao = 0;
    for (QPushButton *b : {FSelecionarTodos, FDesmarcarTodos, FInverterSelecao}) {
        b->setAutoDefault(false);
        FAreaBotoes->insertWidget(posicao++, b);
    }
    connect(FSelecionarTodos, &QPushButton::clicked, this, [this] { FModelo->MarcaTodas(true); });
    connect(FDesmarcarTodos, &QPushButton::clicked, this, [this] { FModelo->MarcaTodas(false); });
    connect(FInverterSelecao, &QPushButton::clicked, this, [this] { FModelo->InverteMarcas(); });
    TraduzTextos();
}

void TF_PesquisaGlobal5Report::TraduzTextos()
{
    TF_PesquisaGlobal5::TraduzTextos();
    if (!FAtivos)
        return; // called by the base's constructor, before this dialog's own controls exist
    FAtivos->setText(tr("Ativos"));
    FInativos->setText(tr("Inativos"));
    FSelecionarTodos->setText(tr("Selecionar Todos"));
    FDesmarcarTodos->setText(tr("Desmarcar Todos"));
    FInverterSelecao->setText(tr("Inverter Seleção"));
}

// Returns false to refuse the search, and true with a possibly empty condition to let it go on.
// The text begins with AND because it is appended to a condition that already exists. With both
// boxes checked nothing is added, so rows whose column is neither 0 nor 1 are listed too.
bool TF_PesquisaGlobal5Report::CondicaoAdicional(QString &condicao)
{
    condicao.clear();
    const QString ativo = ColunaResultado(parametrosPesquisa.nomeCampoAtivo.trimmed());
    // Without a usable column the check boxes have no effect, not even the demand that one of them
    // be checked.
    if (ativo.isEmpty())
        return true;
    const bool ativos = FAtivos->isChecked();
    const bool inativos = FInativos->isChecked();
    if (!ativos && !inativos) {
        MostraMensagem(QMessageBox::Warning, windowTitle(),
                       tr("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
        return false;
    }
    if (ativos && !inativos)
        condicao = QStringLiteral(" AND ") + Identificador(ativo) + QStringLiteral(" = 1 ");
    else if (inativos && !ativos)
        condicao = QStringLiteral(" AND ") + Identificador(ativo) + QStringLiteral(" = 0 ");
    return true;
}

// Visibility and the selection column are set on each call, since the same dialog may be opened
// again with other parameters. The check boxes keep the state the user left them in.
void TF_PesquisaGlobal5Report::Prepara()
{
    const TParametrosPesquisa &p = parametrosPesquisa;
    FModelo->DefineColunaSelecao(p.utilizaMultiplasSelecao);
    const bool temAtivo = !p.nomeCampoAtivo.trimmed().isEmpty();
    FAtivos->setVisible(temAtivo);
    FInativos->setVisible(temAtivo);
    for (QPushButton *b : {FSelecionarTodos, FDesmarcarTodos, FInverterSelecao})
        b->setVisible(p.utilizaMultiplasSelecao);
    PreparaPesquisa(p.Sql, p.Style, p.DefaultOperator, p.DefaultField);
}

// Marked rows win over the chosen one: with rows 2 and 5 marked and row 3 chosen, the values of 2
// and 5 are returned. With no marks the list holds row 3 alone, and with no chosen row either it
// is empty.
QStringList TF_PesquisaGlobal5Report::Resultado() const
{
    QList<int> linhas;
    if (parametrosPesquisa.utilizaMultiplasSelecao)
        linhas = FModelo->LinhasMarcadas();
    if (linhas.isEmpty() && LinhaEscolhida() >= 0)
        linhas << LinhaEscolhida();
    QStringList valores;
    for (int linha : linhas)
        valores << TModeloConsulta::TextoValor(ValorLinha(linha, parametrosPesquisa.ResultField));
    return valores;
}

// Cancel gives no list at all, which callers can tell from an accepted but empty one.
std::optional<QStringList> TF_PesquisaGlobal5Report::Open()
{
    Prepara();
    if (ExecutaModal(*this) != QDialog::Accepted)
        return std::nullopt;
    return Resultado();
}

} // namespace tavro::ui
