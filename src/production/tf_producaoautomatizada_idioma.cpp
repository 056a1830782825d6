// The automated production screen in the operator's language: its language control, and every
// text it shows set again when a language is installed (by the control, or by the host's session).
// The status line and the fault banner hold the cycle's Portuguese texts and translate them when
// they paint (campo_status.h, falhas_estacao.h), so the log keeps the originals.

#include "production/tf_producaoautomatizada.h"

#include "production/modelo_producao_automatica.h"
#include "ui/idioma.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace tavro {

namespace {

const QString kEsteiraAsuan = QStringLiteral("Asuan");
const QString kEsteiraTorfresma = QStringLiteral("Torfresma");
const QString kEsteiraAplipack = QStringLiteral("Aplipack");

} // namespace

QComboBox *TF_ProducaoAutomatizada::CriaControleIdioma()
{
    FcbIdioma = new QComboBox(this);
    FcbIdioma->setObjectName(QStringLiteral("cbIdioma"));
    // each language by its own name: whoever reads it finds theirs whatever is shown now
    for (int idioma = 1; idioma <= ui::kQuantidadeIdiomas; ++idioma)
        FcbIdioma->addItem(ui::NomeIdioma(idioma), idioma);
    // the operator's choice only (activated): setting the index to follow the language is silent
    connect(FcbIdioma, &QComboBox::activated, this, [this](int indice) {
        const int idioma = FcbIdioma->itemData(indice).toInt();
        if (idioma != ui::IdiomaAtivo())
            ui::DefineIdioma(idioma);
    });
    return FcbIdioma;
}

void TF_ProducaoAutomatizada::changeEvent(QEvent *evento)
{
    if (evento->type() == QEvent::LanguageChange)
        TraduzTela();
    QDialog::changeEvent(evento);
}

void TF_ProducaoAutomatizada::MostraTitulo()
{
    if (FDBLookupComboBox1->currentIndex() < 0) {
        setWindowTitle(tr("Produção Automática"));
        return;
    }
    const QString esteira = LinhaAtual().Texto(QStringLiteral("fornecedor_esteira_automat"));
    if (esteira == kEsteiraAsuan)
        setWindowTitle(tr("Produção Automática - Asuan"));
    else if (esteira == kEsteiraTorfresma || esteira == kEsteiraAplipack)
        setWindowTitle(tr("Produção Automática - Controlador de Linha %1").arg(esteira));
    else
        setWindowTitle(tr("Produção Automática - Conexão Balança/Leitor Serial"));
}

void TF_ProducaoAutomatizada::TraduzTela()
{
    MostraTitulo();
    FLabel1->setText(tr("Linha de Produção"));
    FLabel2->setText(tr("Data de Produção"));
    FLabel3->setText(tr("Estação de Trabalho"));
    FbtnInicio->setText(Executando() ? tr("Parar") : tr("Iniciar"));
    Fbtnatualizar->setToolTip(tr("Atualiza Informações"));
    FbtnTabelaErros->setToolTip(tr("Tabela de Erros PLC/ERP"));
    FbtnPainel->setToolTip(tr("Painel da Linha"));
    FcbIdioma->setToolTip(tr("Idioma"));
    FcbIdioma->setCurrentIndex(FcbIdioma->findData(ui::IdiomaAtivo()));
    FlbLegendas->setText(tr("Legendas:"));
    FlbErrosGerais->setText(tr("Erros gerais"));
    FlbCaixaUtilizada->setText(tr("Caixa já utilizada"));
    // F10 starts and stops whatever the line's equipment is
    FlbLegendaF10->setText(tr("- Iniciar / Parar a estação"));
    FcbMonitorar->setText(tr("Monitorar"));
    FcbReiniciaThread->setText(tr("Reiniciar Processo Automaticamente"));
    FMainTable->TraduzCabecalhos();
    // the panel and the banner are made of translated parts: made again
    MostraUltimaCaixa();
    MostraFalhas();
    AjustaColunas();
}

} // namespace tavro
