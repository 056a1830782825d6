// The band report painter: pagination, bands on every page, multi-line cells, paper sizes, PDF.

#include "ui/captura_texto.h"
#include "ui/report/band_report.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

using tavro::test::CapturaTexto;
using namespace tavro::ui::report;

namespace {

// Fixed so the footer text can be checked literally: it prints as 01/02/2024 10:20:30, where the
// day first and the padded month show the format.
const QDateTime kImpressao(QDate(2024, 2, 1), QTime(10, 20, 30));

// A report with a title, a logo, three columns (the middle one multi-line) and a footer.
void monta(BandReport &r, Paper papel, int linhas, const QString &textoLongo = QString())
{
    QFont fonte;
    fonte.setPointSizeF(8);
    r.setTitle(QStringLiteral("Teste"));
    r.setPaper(papel);
    // Left, top, right, bottom in millimetres. On A4, 210 - 10 - 10 leaves 190, the x where the
    // header's line ends and where its text box (50 + 140) ends too.
    r.setMargins(QMarginsF(10, 10, 10, 15));
    r.setPrintDateTime(kImpressao);
    QImage logo(96, 32, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    r.header().height = 20;
    r.header().addImage(QRectF(0, 0, 48, 16), logo);
    r.header().addText(QRectF(50, 0, 140, 8), QStringLiteral("Título do relatório"), fonte, Qt::AlignRight);
    r.header().addLine(QPointF(0, 18), QPointF(190, 18));
    r.footer().height = 8;
    r.footer().addField(QRectF(0, 1, 60, 5), Field::PrintDateTime, QStringLiteral("Emissão: %1"), fonte);
    r.footer().addField(QRectF(100, 1, 40, 5), Field::PageNumber, QStringLiteral("Pag.: %1"), fonte);
    r.footer().addField(QRectF(140, 1, 40, 5), Field::PageCount, QStringLiteral("de %1"), fonte);
    // Each column is x, width, alignment and whether the cell may take several lines. Only the
    // middle one may, so it alone can make a row taller.
    r.setColumns({{0, 20, Qt::AlignLeft | Qt::AlignTop, false},
                  {20, 60, Qt::AlignLeft | Qt::AlignTop, true},
                  {80, 30, Qt::AlignRight | Qt::AlignTop, false}});
    r.setDetailFont(fonte);
    // Row 7 alone receives textoLongo, so a report needs at least 8 rows for the long text to
    // appear. Labels are padded to four digits: row 7 is L0007.
    for (int i = 0; i < linhas; ++i)
        r.addRow({QStringLiteral("L%1").arg(i, 4, 10, QLatin1Char('0')),
                  i == 7 && !textoLongo.isEmpty() ? textoLongo : QStringLiteral("texto %1").arg(i),
                  QString::number(i)});
}

// Paints every page on its own capture device.
QList<CapturaTexto *> pinta(BandReport &r, QSizeF papel, std::vector<std::unique_ptr<CapturaTexto>> &donos)
{
    // This first device is only measured against. The layout has to run before the loop, because
    // pageCount() and paintPage() depend on the pages it makes.
    donos.push_back(std::make_unique<CapturaTexto>(papel));
    r.layout(*donos.back());
    QList<CapturaTexto *> paginas;
    for (int p = 0; p < r.pageCount(); ++p) {
        // The list returned holds plain pointers into donos, so the caller must keep donos alive
        // while reading it. Growing the vector moves the unique_ptrs, not the devices, so earlier
        // pointers stay valid.
        donos.push_back(std::make_unique<CapturaTexto>(papel));
        QPainter painter(donos.back().get());
        r.paintPage(painter, p);
        paginas << donos.back().get();
    }
    return paginas;
}

TEST(BandReport, RowsFlowOverPagesWithHeaderAndFooterOnEach)
{
    BandReport r;
    monta(r, Paper::A4, 150);
    std::vector<std::unique_ptr<CapturaTexto>> donos;
    const QList<CapturaTexto *> paginas = pinta(r, paperSizeMm(Paper::A4), donos);
    // With a single page the checks below would say nothing about repeated bands or rows carried
    // over.
    ASSERT_GT(paginas.size(), 1);

    QList<int> todas;
    // Joining the pages' row lists and comparing with 0 to 149 catches a lost row, a repeated one
    // and a wrong order at once.
    for (int p = 0; p < r.pageCount(); ++p)
        todas += r.rowsOnPage(p);
    QList<int> esperadas;
    for (int i = 0; i < 150; ++i)
        esperadas << i;
    EXPECT_EQ(todas, esperadas) << "every row once, in order";

    for (int p = 0; p < paginas.size(); ++p) {
        const QStringList &t = paginas.at(p)->textos;
        EXPECT_TRUE(t.contains(QStringLiteral("Título do relatório"))) << "page " << p;
        // Pages are indexed from 0 but printed from 1: index 0 must show "Pag.: 1".
        EXPECT_TRUE(t.contains(QStringLiteral("Pag.: %1").arg(p + 1))) << "page " << p;
        EXPECT_TRUE(t.contains(QStringLiteral("de %1").arg(paginas.size()))) << "page " << p;
        EXPECT_TRUE(t.contains(QStringLiteral("Emissão: 01/02/2024 10:20:30"))) << "page " << p;
        EXPECT_EQ(paginas.at(p)->imagens, 1) << "the logo on page " << p;
        for (int linha : r.rowsOnPage(p))
            EXPECT_TRUE(t.contains(QStringLiteral("L%1").arg(linha, 4, 10, QLatin1Char('0'))));
        // Each page has its own device, so the first row's label here would mean that page painted
        // rows again from the start.
        if (p > 0) {
            EXPECT_FALSE(t.contains(QStringLiteral("L0000")));
        }
    }
}

TEST(BandReport, AMultiLineCellIsPrintedWholeAndGrowsItsRow)
{
    QStringList palavras;
    for (int i = 0; i < 120; ++i)
        palavras << QStringLiteral("palavra%1").arg(i);
    const QString longo = palavras.join(QLatin1Char(' '));

    // Both reports have the same 60 rows except for row 7, so any difference in how many fit on
    // the first page comes from the long cell.
    BandReport curto;
    monta(curto, Paper::A4, 60);
    BandReport comLongo;
    monta(comLongo, Paper::A4, 60, longo);
    std::vector<std::unique_ptr<CapturaTexto>> donos;
    pinta(curto, paperSizeMm(Paper::A4), donos);
    const QList<CapturaTexto *> paginas = pinta(comLongo, paperSizeMm(Paper::A4), donos);

    QString impresso;
    // The space after each page lets a word that ends a page's text match the search below, which
    // expects one after every word.
    for (const CapturaTexto *p : paginas)
        impresso += p->tudo() + QLatin1Char(' ');
    // The trailing space tells similar words apart: without it, palavra1 would be found inside
    // palavra10 even if it had been cut.
    for (const QString &palavra : palavras)
        EXPECT_TRUE(impresso.contains(palavra + QLatin1Char(' '))) << palavra.toStdString();
    EXPECT_LT(comLongo.rowsOnPage(0).size(), curto.rowsOnPage(0).size()) << "the long row takes more room";
}

TEST(BandReport, RowTallerThanAPageAndEmptyReports)
{
    BandReport vazio;
    monta(vazio, Paper::A4, 0);
    std::vector<std::unique_ptr<CapturaTexto>> donos;
    const QList<CapturaTexto *> unica = pinta(vazio, paperSizeMm(Paper::A4), donos);
    ASSERT_EQ(unica.size(), 1) << "an empty report still has a page";
    EXPECT_TRUE(unica.first()->textos.contains(QStringLiteral("Pag.: 1")));

    BandReport enorme;
    // A space goes in after every nine x, giving 2222 groups and a final "xx", so the text has
    // places to wrap. One unbroken word would not test a tall cell of many lines.
    monta(enorme, Paper::A4, 10, QString(20000, QLatin1Char('x')).replace(QRegularExpression(QStringLiteral("(x{9})")), QStringLiteral("\\1 ")));
    pinta(enorme, paperSizeMm(Paper::A4), donos);
    // Page index 1 is the second page. Rows 0 to 6 come before it and rows 8 and 9 after it, hence
    // the three pages expected below; an oversized row continued on further pages would raise that
    // count.
    EXPECT_EQ(enorme.rowsOnPage(1), QList<int>{7}) << "the huge row has a page of its own";
    EXPECT_EQ(enorme.pageCount(), 3);
}

TEST(BandReport, LetterHoldsFewerRowsThanA4AndPdfHasThePages)
{
    BandReport a4;
    monta(a4, Paper::A4, 300);
    BandReport carta;
    monta(carta, Paper::Letter, 300);
    CapturaTexto d4(paperSizeMm(Paper::A4));
    CapturaTexto dc(paperSizeMm(Paper::Letter));
    a4.layout(d4);
    carta.layout(dc);
    EXPECT_LT(carta.rowsOnPage(0).size(), a4.rowsOnPage(0).size());

    QTemporaryDir pasta;
    // The expected sizes are in points, 72 to the inch: A4 is 210 / 25.4 * 72 = 595.3 wide, Letter
    // 8.5 * 72 = 612.
    for (auto [papel, pontos] : {std::pair{Paper::A4, QSizeF(595.3, 841.9)}, std::pair{Paper::Letter, QSizeF(612, 792)}}) {
        BandReport r;
        monta(r, papel, 300);
        const QString caminho = pasta.filePath(papel == Paper::A4 ? QStringLiteral("a4.pdf") : QStringLiteral("carta.pdf"));
        // No layout() call comes first here, so the pageCount() compared below is the one left by
        // writing the PDF.
        ASSERT_TRUE(r.writePdf(caminho));
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray pdf = f.readAll();
        EXPECT_TRUE(pdf.startsWith("%PDF"));
        // The PDF is searched as raw bytes; Latin-1 maps each byte to one character, so binary
        // streams cannot upset the conversion. The first /Count found is taken as the page total.
        const auto contagem = QRegularExpression(QStringLiteral("/Count (\\d+)")).match(QString::fromLatin1(pdf));
        ASSERT_TRUE(contagem.hasMatch());
        EXPECT_EQ(contagem.captured(1).toInt(), r.pageCount());
        const auto caixa = QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([\\d.]+) ([\\d.]+)\\]")).match(QString::fromLatin1(pdf));
        ASSERT_TRUE(caixa.hasMatch());
        EXPECT_NEAR(caixa.captured(1).toDouble(), pontos.width(), 1.0);
        EXPECT_NEAR(caixa.captured(2).toDouble(), pontos.height(), 1.0);
    }
}

} // namespace
