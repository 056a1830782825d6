/*
 * Paints a paged report on paper measured in millimetres, from a header band, a footer band and
 * rows of text cells. The layout step measures the rows with the fonts of the target device and
 * stores row heights and page lists; painting only reads those, so it has to follow a layout made
 * for the same device. Printing does both in order, and writing a PDF is the same path on a
 * printer set to file output. Positions stay in millimetres until the moment of drawing, when a
 * scale taken from the device turns them into device units.
 */
#include "ui/report/band_report.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace tavro::ui::report {

namespace {

constexpr qreal kMmPerInch = 25.4;
constexpr qreal kCellPaddingMm = 0.5; // above and below the text of a detail row

// Device units per millimetre, kept apart for each axis because the two resolutions may differ. At
// 254 dpi the factor is 10, so a 40 mm wide cell becomes 400 units.
struct Scale {
    qreal x;
    qreal y;
    explicit Scale(const QPaintDevice &device)
        : x(device.logicalDpiX() / kMmPerInch)
        , y(device.logicalDpiY() / kMmPerInch)
    {
    }
    QRectF toDevice(const QRectF &mm) const
    {
        return QRectF(mm.x() * x, mm.y() * y, mm.width() * x, mm.height() * y);
    }
    QPointF toDevice(const QPointF &mm) const { return QPointF(mm.x() * x, mm.y() * y); }
};

// Measuring and painting both take their flags from here, so a wrapped cell breaks its lines under
// the same rule in both. Without wrapping, line breaks in the text are drawn as spaces.
int textFlags(Qt::Alignment alignment, bool wordWrap)
{
    return static_cast<int>(alignment) | (wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
}

QPageSize pageSize(Paper paper)
{
    return QPageSize(paper == Paper::Letter ? QPageSize::Letter : QPageSize::A4);
}

} // namespace

// These sizes must agree with the page size chosen in pageSize, since the footer position and the
// room for rows are computed from them.
QSizeF paperSizeMm(Paper paper)
{
    return paper == Paper::Letter ? QSizeF(215.9, 279.4) : QSizeF(210.0, 297.0);
}

Band &Band::addText(const QRectF &rectMm, const QString &text, const QFont &font,
                    Qt::Alignment alignment, bool wordWrap)
{
    texts << TextItem{rectMm, text, font, alignment, wordWrap, Field::None};
    return *this;
}

Band &Band::addField(const QRectF &rectMm, Field field, const QString &format, const QFont &font,
                     Qt::Alignment alignment)
{
    texts << TextItem{rectMm, format, font, alignment, false, field};
    return *this;
}

Band &Band::addLine(const QPointF &fromMm, const QPointF &toMm, qreal widthMm)
{
    lines << LineItem{QLineF(fromMm, toMm), widthMm};
    return *this;
}

Band &Band::addImage(const QRectF &rectMm, const QImage &image)
{
    images << ImageItem{rectMm, image};
    return *this;
}

BandReport::BandReport()
{
    FDetailFont.setPointSizeF(8);
}

// A row is at least one text line high, and only columns with word wrap can make it taller. The
// height comes back in millimetres with padding on both sides: at 254 dpi a tallest text of 40
// units gives 4 + 2 * 0.5 = 5 mm. Cells beyond the last column are ignored, and a short row leaves
// its remaining columns blank.
qreal BandReport::rowHeightMm(const QStringList &row, const QPaintDevice &device) const
{
    const Scale scale(device);
    const QFontMetricsF metrics(FDetailFont, &device);
    qreal heightPx = metrics.height();
    for (int i = 0; i < FColumns.size() && i < row.size(); ++i) {
        const Column &c = FColumns.at(i);
        if (!c.wordWrap)
            continue;
        // The huge height leaves the column width as the only limit, so the bounds show how tall
        // the wrapped text really is.
        const QRectF bounds = metrics.boundingRect(QRectF(0, 0, c.widthMm * scale.x, 1e6),
                                                   textFlags(c.alignment, true), row.at(i));
        heightPx = std::max(heightPx, bounds.height());
    }
    return heightPx / scale.y + 2 * kCellPaddingMm;
}

// Rows added, or columns, fonts, margins and bands changed, after this call need another one,
// because pages and heights are stored here.
int BandReport::layout(const QPaintDevice &device)
{
    const QSizeF paper = paperSizeMm(FPaper);
    const qreal available = paper.height() - FMargins.top() - FMargins.bottom() - FHeader.height
        - FFooter.height;

    FRowHeights.clear();
    // Starting with one empty page is what makes a report without rows still count one page.
    FPages = {QList<int>()};
    qreal used = 0;
    for (int i = 0; i < FRows.size(); ++i) {
        const qreal h = rowHeightMm(FRows.at(i), device);
        // One height is stored for each row, in row order, because paintPage looks it up by the
        // row's index.
        FRowHeights << h;
        // A row that does not fit starts a new page; a row taller than a page gets one of its own.
        if (!FPages.last().isEmpty() && used + h > available) {
            // With 100 mm available and rows of 40, 40 and 30 mm, the first two use 80; 80 + 30
            // exceeds 100, so the third opens page two.
            FPages << QList<int>();
            used = 0;
        }
        FPages.last() << i;
        used += h;
    }
    return pageCount();
}

// Images go first, then lines, then texts, so text ends up on top. The page index counts from 0
// and is printed plus one.
void BandReport::paintBand(QPainter &painter, const Band &band, qreal topMm, int page) const
{
    const Scale scale(*painter.device());
    const QPointF origin(FMargins.left(), topMm);

    for (const ImageItem &item : band.images) {
        if (item.image.isNull())
            continue;
        const QRectF target = scale.toDevice(item.rect.translated(origin));
        QSizeF size = item.image.size();
        size.scale(target.size(), Qt::KeepAspectRatio);
        // The scaled image sits at the left edge and is centred vertically. A 200 by 50 image in a
        // 40 by 20 target becomes 40 by 10 and starts 5 units below the top.
        const QRectF placed(target.left(), target.top() + (target.height() - size.height()) / 2,
                            size.width(), size.height());
        painter.drawImage(placed, item.image);
    }
    for (const LineItem &item : band.lines) {
        QPen pen(Qt::black);
        pen.setWidthF(item.widthMm * scale.y);
        painter.setPen(pen);
        painter.drawLine(QLineF(scale.toDevice(item.line.p1() + origin),
                                scale.toDevice(item.line.p2() + origin)));
    }
    painter.setPen(Qt::black);
    for (const TextItem &item : band.texts) {
        QString text = item.text;
        switch (item.field) {
        case Field::None:
            break;
        case Field::PageNumber:
            text = item.text.arg(page + 1);
            break;
        case Field::PageCount:
            text = item.text.arg(pageCount());
            break;
        case Field::PrintDateTime: {
            const QDateTime when = FPrintDateTime.isValid() ? FPrintDateTime : QDateTime::currentDateTime();
            text = item.text.arg(when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
            break;
        }
        }
        painter.setFont(item.font);
        painter.drawText(scale.toDevice(item.rect.translated(origin)),
                         textFlags(item.alignment, item.wordWrap), text);
    }
}

void BandReport::paintPage(QPainter &painter, int page) const
{
    if (page < 0 || page >= FPages.size())
        return;
    painter.save();
    const Scale scale(*painter.device());
    const QSizeF paper = paperSizeMm(FPaper);

    paintBand(painter, FHeader, FMargins.top(), page);

    painter.setFont(FDetailFont);
    painter.setPen(Qt::black);
    qreal y = FMargins.top() + FHeader.height;
    const qreal detailBottom = paper.height() - FMargins.bottom() - FFooter.height;
    for (int row : FPages.at(page)) {
        const qreal h = FRowHeights.value(row);
        // Clip to the detail area: a row taller than a page is cut, never painted over the footer.
        const qreal visible = std::min(h, detailBottom - y);
        const QStringList &cells = FRows.at(row);
        for (int i = 0; i < FColumns.size() && i < cells.size(); ++i) {
            const Column &c = FColumns.at(i);
            const QRectF cell(FMargins.left() + c.xMm, y + kCellPaddingMm, c.widthMm,
                              std::max<qreal>(0, visible - 2 * kCellPaddingMm));
            painter.save();
            // The clip cuts text at its column's edge instead of letting it run into the next one;
            // the save and restore around it end the clip with the cell.
            painter.setClipRect(scale.toDevice(cell));
            painter.drawText(scale.toDevice(cell), textFlags(c.alignment, c.wordWrap), cells.at(i));
            painter.restore();
        }
        y += h;
    }

    paintBand(painter, FFooter, paper.height() - FMargins.bottom() - FFooter.height, page);
    painter.restore();
}

bool BandReport::print(QPrinter &printer)
{
    printer.setDocName(FTitle);
    printer.setFullPage(true);
    // The page layout carries no margins because painting adds the report's own; setting them here
    // as well would shift everything twice.
    printer.setPageLayout(QPageLayout(pageSize(FPaper), QPageLayout::Portrait, QMarginsF(),
                                      QPageLayout::Millimeter));
    // Fixing the time once gives every page the same date. It stays set, so printing this object
    // again shows the first time.
    if (!FPrintDateTime.isValid())
        FPrintDateTime = QDateTime::currentDateTime();

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Any earlier layout may have used another device's metrics, so it is redone for this printer
    // before the first page is painted.
    layout(printer);
    for (int page = 0; page < pageCount(); ++page) {
        // The painter starts on the first page already, so a new one is requested only between
        // pages.
        if (page > 0)
            printer.newPage();
        paintPage(painter, page);
    }
    return painter.end();
}

bool BandReport::writePdf(const QString &path)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    return print(printer);
}

} // namespace tavro::ui::report
