/*
 * Lists the accounting inconsistencies that belong to the current database session and prints them
 * as an A4 report. The constructor builds an empty grid, a total label and the texts of the report
 * header; AbreConsulta then loads the model FQ_Inconsistencia. Grid, total and report all read
 * that one model, so printing never queries the database again and shows the rows of the last
 * AbreConsulta. A click on the print button goes through ImprimeRelatorio, which has
 * MontaRelatorio fill a fresh report before sending it to the printer.
 */
#include "ui/tf_processarcontabilizacaoinconsistencia.h"

#include "db/query.h"
#include "db/u_tavro.h"
#include "ui/formatos.h"
#include "ui/ganchos.h"
#include "ui/log.h"
#include "ui/modelo_consulta.h"
#include "ui/report/band_report.h"
#include "ui/report/printing.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPrinter>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavro::ui {

namespace {

// Grid columns: field and caption, in the grid's order.
constexpr struct {
    // Must equal a column name or alias of the SELECT in AbreConsulta, where it is looked up by
    // name.
    const char *campo;
    // Only marked for translation here; AbreConsulta passes it to tr(), which finds it because the
    // context is this class's full name.
    const char *titulo;
} kColunasGrade[] = {
    {"codigo_empresa", QT_TRANSLATE_NOOP("tavro::ui::TF_ProcessarContabilizacaoInconsistencia", "Empresa")},
    {"data", QT_TRANSLATE_NOOP("tavro::ui::TF_ProcessarContabilizacaoInconsistencia", "Data")},
    {"chave", QT_TRANSLATE_NOOP("tavro::ui::TF_ProcessarContabilizacaoInconsistencia", "Chave")},
    {"especie", QT_TRANSLATE_NOOP("tavro::ui::TF_ProcessarContabilizacaoInconsistencia", "Espécie")},
    {"documento", QT_TRANSLATE_NOOP("tavro::ui::TF_ProcessarContabilizacaoInconsistencia", "Documento")},
    {"descricao", QT_TRANSLATE_NOOP("tavro::ui::TF_ProcessarContabilizacaoInconsistencia", "Descrição")},
};

} // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget *parent)
    : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(tr("Inconsistências Contábeis"));
    // The base window's flags leave the maximize button out.
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(885, 560);

    // The base constructor has already put its own button in the toolbar, so this one lands to its
    // right.
    FToolBar1->addSeparator();
    FB_Imprime = new QToolButton(FToolBar1);
    FB_Imprime->setObjectName(QStringLiteral("B_Imprime"));
    FB_Imprime->setAutoRaise(true);
    FB_Imprime->setMinimumSize(65, 26);
    FB_Imprime->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    FB_Imprime->setIconSize(QSize(12, 12));
    FB_Imprime->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    FB_Imprime->setStyleSheet(QStringLiteral("QToolButton { color: navy; font-weight: bold; }"));
    FB_Imprime->setText(tr("&Imprime"));
    FB_Imprime->setToolTip(tr("Imprimir o relatório"));
    FToolBar1->addWidget(FB_Imprime);
    connect(FB_Imprime, &QToolButton::clicked, this, &TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick);

    FQ_Inconsistencia = new TModeloConsulta(this);
    FGrade = new QTableView(AreaCliente());
    FGrade->setObjectName(QStringLiteral("Grade"));
    FGrade->setModel(FQ_Inconsistencia);
    FGrade->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrade->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The stretched section is the last visible one: "descricao" once AbreConsulta has hidden
    // "descricao_erro".
    FGrade->horizontalHeader()->setStretchLastSection(true);
    FGrade->verticalHeader()->setVisible(false);
    FRodapeTotal = new QLabel(AreaCliente());
    FRodapeTotal->setObjectName(QStringLiteral("RodapeTotal"));

    auto *layout = new QVBoxLayout(AreaCliente());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FGrade, 1);
    layout->addWidget(FRodapeTotal);

    // The report header's texts are set once, here. Both are public, so a value assigned later is
    // what the next print shows.
    sEmpresaContabil = NomeEmpresa(EmpresaAtual().toDouble());
    const QString hoje = TextoData(DataServidor().date());
    sPeriodoContabil = hoje + QStringLiteral(" a ") + hoje;
    // Reads the model and writes the label, so both must exist by now.
    atualizaTotal();
}

int TF_ProcessarContabilizacaoInconsistencia::AbreConsulta()
{
    // This session's rows only: the table is shared by every station of the plant.
    db::Query q;
    // pg_backend_pid() identifies the server process behind the connection that runs this query,
    // so only rows stored under that same process number come back. The error text is selected
    // twice: its first 250 characters for the grid, and whole for the report.
    q.prepare(QStringLiteral(
        "SELECT codigo_empresa, data, chave, especie, documento,\n"
        "       substr(descricao_erro, 1, 250) AS descricao, descricao_erro\n"
        "  FROM tavro_fis.inconsistencia_contabilizacao\n"
        " WHERE sessao = pg_backend_pid()\n"
        " ORDER BY data, especie"));
    q.exec();
    FQ_Inconsistencia->Carrega(q);

    // Hides everything first, then shows the listed fields, so "descricao_erro" stays out of sight
    // but remains in the model for MontaRelatorio.
    const QStringList campos = FQ_Inconsistencia->Campos();
    for (int i = 0; i < campos.size(); ++i)
        FGrade->setColumnHidden(i, true);
    // This sets captions and visibility, not positions: the order on screen is that of the SELECT,
    // which kColunasGrade repeats.
    for (const auto &c : kColunasGrade) {
        const int coluna = FQ_Inconsistencia->ColunaDoCampo(QString::fromLatin1(c.campo));
        FQ_Inconsistencia->DefineTitulo(QString::fromLatin1(c.campo), tr(c.titulo));
        FGrade->setColumnHidden(coluna, false);
    }
    atualizaTotal();
    return FQ_Inconsistencia->Linhas();
}

void TF_ProcessarContabilizacaoInconsistencia::atualizaTotal()
{
    // QLocale() adds the default locale's group separators: 1234 rows read "1.234" in Brazilian
    // Portuguese.
    FRodapeTotal->setText(QStringLiteral("Total:") + QLocale().toString(FQ_Inconsistencia->Linhas()));
}

void TF_ProcessarContabilizacaoInconsistencia::MontaRelatorio(report::BandReport &relatorio) const
{
    using report::Field;
    relatorio.setTitle(tr("Relação Inconsistências Contabilização"));
    relatorio.setPaper(report::Paper::A4);
    relatorio.setMargins(QMarginsF(6.35, 6.35, 6.35, 19.05));
    // Width between the side margins, in millimetres: 210 - 12.7 = 197.3.
    const qreal largura = report::paperSizeMm(report::Paper::A4).width() - 2 * 6.35;

    QFont titulo;
    titulo.setPointSizeF(12);
    titulo.setBold(true);
    QFont rotulo;
    rotulo.setPointSizeF(8);
    rotulo.setBold(true);
    QFont texto;
    texto.setPointSizeF(8);

    // Columns: caption, x, width; the detail follows the captions.
    struct Coluna {
        QString titulo;
        qreal x;
        qreal largura;
        bool multiLinha;
    };
    // Each x is the previous x plus its width (62 + 85 = 147), and the last column takes what is
    // left: 197.3 - 172 = 25.3. Changing one width means moving every column after it.
    const Coluna colunas[] = {
        {tr("Empresa"), 0, 15, false},     {tr("Espécie"), 15, 22, false},
        {tr("Documento"), 37, 25, false},  {tr("Descrição"), 62, 85, true},
        {tr("Data"), 147, 25, false},      {tr("Chave"), 172, largura - 172, false},
    };

    report::Band &cabecalho = relatorio.header();
    cabecalho.height = 30;
    cabecalho.addText(QRectF(0, 0, largura, 8), tr("Relação Inconsistências Contabilização"), titulo,
                      Qt::AlignCenter);
    // RelatorioBeforePrint: the labels take the company and the period.
    cabecalho.addText(QRectF(0, 10, 20, 5), tr("Empresa:"), rotulo);
    cabecalho.addText(QRectF(20, 10, largura - 20, 5), sEmpresaContabil, texto);
    cabecalho.addText(QRectF(0, 16, 20, 5), tr("Período:"), rotulo);
    cabecalho.addText(QRectF(20, 16, largura - 20, 5), sPeriodoContabil, texto);
    cabecalho.addLine(QPointF(0, 22.5), QPointF(largura, 22.5));
    QList<report::Column> detalhe;
    // One loop places both the captions and the detail columns, which keeps them aligned.
    for (const Coluna &c : colunas) {
        cabecalho.addText(QRectF(c.x, 23, c.largura, 5), c.titulo, rotulo);
        detalhe << report::Column{c.x, c.largura, Qt::AlignLeft | Qt::AlignTop, c.multiLinha};
    }
    cabecalho.addLine(QPointF(0, 29), QPointF(largura, 29));
    relatorio.setColumns(detalhe);
    relatorio.setDetailFont(texto);

    const TModeloConsulta &m = *FQ_Inconsistencia;
    // Looks fields up by name, so neither the SELECT's order nor the grid's hidden columns affect
    // the report.
    const auto campo = [&m](int linha, const char *nome) {
        return TModeloConsulta::TextoValor(m.Valor(linha, m.IndiceCampo(QString::fromLatin1(nome))));
    };
    for (int linha = 0; linha < m.Linhas(); ++linha) {
        // The values must follow the order of `colunas`, which differs from the grid's. With no
        // rows loaded, the report keeps its header and footer but gets no detail.
        relatorio.addRow({campo(linha, "codigo_empresa"), campo(linha, "especie"), campo(linha, "documento"),
                          campo(linha, "descricao_erro"), campo(linha, "data"), campo(linha, "chave")});
    }

    report::Band &rodape = relatorio.footer();
    rodape.height = 8;
    rodape.addLine(QPointF(0, 0.5), QPointF(largura, 0.5));
    rodape.addText(QRectF(0, 1.5, 90, 5), QStringLiteral("TAVRO - Produção Automatizada"), texto);
    // The %1 is appended outside tr(), so translators handle only the label.
    rodape.addField(QRectF(90, 1.5, 70, 5), Field::PrintDateTime, tr("Emissão:") + QStringLiteral(" %1"), texto);
    rodape.addField(QRectF(160, 1.5, largura - 160, 5), Field::PageNumber, tr("Pag.:") + QStringLiteral(" %1"),
                    texto, Qt::AlignRight | Qt::AlignVCenter);
}

bool TF_ProcessarContabilizacaoInconsistencia::ImprimeRelatorio(QPrinter &impressora) const
{
    // Built anew for each print, so it picks up the current rows and header texts and never
    // accumulates rows from an earlier run.
    report::BandReport relatorio;
    MontaRelatorio(relatorio);
    return relatorio.print(impressora);
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick()
{
    QString pdf;
    const auto impressora = report::defaultPrinter(QStringLiteral("Inconsistencias_Contabeis"), &pdf);
    // Tested before the PDF notice, so a file is announced only after print() has succeeded.
    if (!ImprimeRelatorio(*impressora)) {
        MostraMensagem(QMessageBox::Warning, windowTitle(), tr("Não foi possível imprimir o relatório."));
        return;
    }
    if (!pdf.isEmpty()) {
        qCInfo(lcUi, "relatório de inconsistências gravado em %s", qUtf8Printable(pdf));
        MostraMensagem(QMessageBox::Information, windowTitle(),
                       tr("Sem impressora: o relatório foi gravado em %1").arg(pdf));
    }
}

} // namespace tavro::ui
