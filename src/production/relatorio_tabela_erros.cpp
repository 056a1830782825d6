/*
 * Lays out the error table as a banded report and either previews or prints it. Both public entry
 * points build the report through relatorioAtual, which reads the logo and the rows afresh, and
 * then pass it to the preview window or the printer. MontaRelatorioTabelaErros does no reading of
 * its own, so the layout depends only on the rows and image it is given. A logo that cannot be
 * read is logged and left out, while an error reading the rows goes up to the caller.
 */
#include "production/relatorio_tabela_erros.h"

#include "db/u_tavro.h"
#include "production/log.h"
#include "ui/report/printing.h"
#include "ui/tf_preview.h"

#include <QCoreApplication>
#include <QPrinter>

#include <memory>

namespace tavro {

using production::lcProducao;
using ui::report::BandReport;
using ui::report::Column;
using ui::report::Field;

BandReport MontaRelatorioTabelaErros(const QList<TLinhaListaErro> &linhas, const QImage &logo)
{
    // the headings in the operator's language; the error codes' texts stay as stored
    BandReport r;
    r.setTitle(QCoreApplication::translate("tavro::TRelatorioTabelaErros", "Tabela de Erros do PLC / ERP"));
    r.setPaper(ui::report::Paper::Letter);
    r.setMargins(QMarginsF(6.35, 6.35, 6.35, 6.35));
    // Usable width in millimetres: the 215.9 of Letter paper less both margins leaves 203.2. The
    // positions below are relative to this area.
    const qreal largura = 215.9 - 2 * 6.35;

    QFont titulo(QStringLiteral("Arial"), 14, QFont::Bold);
    QFont legenda(QStringLiteral("Arial"), 9, QFont::Bold);
    QFont normal(QStringLiteral("Arial"), 8);

    // A reference, so the band is filled inside the report; a copy would leave the report's header
    // empty.
    ui::report::Band &cabecalho = r.header();
    cabecalho.height = 30;
    if (!logo.isNull())
        cabecalho.addImage(QRectF(0, 0, 48, 16), logo);
    // Starts at 55, clear of the logo that ends at 48, whether or not a logo is drawn.
    cabecalho.addText(QRectF(55, 0, largura - 55, 16), r.title(), titulo, Qt::AlignRight | Qt::AlignVCenter);
    cabecalho.addLine(QPointF(0, 18), QPointF(largura, 18), 0.3);
    cabecalho.addText(QRectF(0, 20, 40, 8),
                      QCoreApplication::translate("tavro::TRelatorioTabelaErros", "Código DataMatrix"), legenda,
                      Qt::AlignCenter);
    cabecalho.addText(QRectF(42, 20, 90, 8),
                      QCoreApplication::translate("tavro::TRelatorioTabelaErros", "Descrição do Erro"), legenda);
    cabecalho.addLine(QPointF(0, 29), QPointF(largura, 29), 0.3);

    ui::report::Band &rodape = r.footer();
    rodape.height = 12;
    rodape.addLine(QPointF(0, 1), QPointF(largura, 1), 0.2);
    rodape.addField(QRectF(0, 2, 50, 5), Field::PageNumber,
                    QCoreApplication::translate("tavro::TRelatorioTabelaErros", "Página %1"), normal);
    rodape.addField(QRectF(largura - 60, 2, 60, 5), Field::PrintDateTime,
                    QCoreApplication::translate("tavro::TRelatorioTabelaErros", "Impresso em %1"), normal,
                    Qt::AlignRight | Qt::AlignVCenter);
    rodape.addText(QRectF(0, 7, largura, 5),
                   QCoreApplication::translate("tavro::TRelatorioTabelaErros",
                                               "Produção automatizada - estação de embalagem"),
                   normal, Qt::AlignCenter);

    // The first two columns repeat the positions of the headings above (0 and 42) and must move
    // with them. The third, with the examples, has no heading and takes what is left: 203.2 - 134
    // = 69.2.
    r.setColumns({Column{0, 40, Qt::AlignHCenter | Qt::AlignTop, false},
                  Column{42, 90, Qt::AlignLeft | Qt::AlignTop, true},
                  Column{134, largura - 134, Qt::AlignLeft | Qt::AlignTop, true}});
    r.setDetailFont(normal);
    for (const TLinhaListaErro &l : linhas) {
        // Without labels the cell is empty rather than a lone line break, which would take up two
        // lines. With only label2 the break stays, so the text keeps to the second line.
        const QString exemplo = l.label1.isEmpty() && l.label2.isEmpty() ? QString()
                                                                           : l.label1 + QLatin1Char('\n') + l.label2;
        r.addRow({l.codigo, l.descricao, exemplo});
    }
    return r;
}

namespace {

// The report over the rows read now, with the current company's logo when it can be read.
BandReport relatorioAtual()
{
    QImage logo;
    try {
        // Bytes that are not a readable image give a null QImage without an exception, so that
        // case prints no logo and logs nothing.
        logo = QImage::fromData(LogotipoEmpresa());
    } catch (const std::exception &e) {
        qCWarning(lcProducao, "logotipo da empresa não lido: %s", e.what());
    }
    // Outside the try on purpose of scope: a failure in ListaErros is not caught here, so no
    // report is built from missing rows.
    return MontaRelatorioTabelaErros(ListaErros(), logo);
}

} // namespace

void VisualizaTabelaErros(QWidget *dono)
{
    BandReport relatorio = relatorioAtual();
    // Freed on every way out, a failed preview included.
    auto preview = std::make_unique<ui::TF_Preview>(dono);
    preview->Execute(relatorio);
}

QString ImprimeTabelaErros()
{
    BandReport relatorio = relatorioAtual();
    QString pdf;
    // pdf is filled by defaultPrinter only when the output goes to a file; otherwise it stays
    // empty and so does the return value.
    std::unique_ptr<QPrinter> impressora = ui::report::defaultPrinter(relatorio.title(), &pdf);
    // A null printer stops the test before print is called. Both failures end in the same warning,
    // and the caller is told of neither through the return value.
    if (!impressora || !relatorio.print(*impressora))
        qCWarning(lcProducao, "tabela de erros não impressa");
    return pdf;
}

} // namespace tavro
