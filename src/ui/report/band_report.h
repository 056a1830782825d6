#pragma once

// A small band report painter: a header band repeated at the top of every page, detail rows in
// columns (multi-line cells grow their row), and a footer band at the bottom of every page with
// fields for the page number, the page count and the printing date. Everything is placed in
// millimetres inside the page margins; text sizes are points. It paints on any QPainter, prints
// through QPrinter and writes PDF.
//
// Threads: UI thread (fonts and printers belong to it).

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPaintDevice;
class QPainter;
class QPrinter;

namespace tavro::ui::report {

enum class Paper { A4, Letter };

// Page size in millimetres (portrait).
QSizeF paperSizeMm(Paper paper);

enum class Field {
    None,          // the item's own text
    PageNumber,    // %1 of the format = page number (from 1)
    PageCount,     // %1 of the format = number of pages
    PrintDateTime, // %1 of the format = printing date and time
};

struct TextItem {
    QRectF rect; // mm, from the band's top-left corner
    QString text; // with Field::None; otherwise the format with %1
    QFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = false;
    Field field = Field::None;
};

struct LineItem {
    QLineF line; // mm
    qreal widthMm = 0.2;
};

struct ImageItem {
    QRectF rect; // mm; the image is scaled into it keeping its proportions
    QImage image;
};

class Band {
public:
    explicit Band(qreal heightMm = 0) : height(heightMm) {}

    Band &addText(const QRectF &rectMm, const QString &text, const QFont &font,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, bool wordWrap = false);
    Band &addField(const QRectF &rectMm, Field field, const QString &format, const QFont &font,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    Band &addLine(const QPointF &fromMm, const QPointF &toMm, qreal widthMm = 0.2);
    Band &addImage(const QRectF &rectMm, const QImage &image);

    qreal height = 0; // mm
    QList<TextItem> texts;
    QList<LineItem> lines;
    QList<ImageItem> images;
};

struct Column {
    qreal xMm = 0;
    qreal widthMm = 0;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = false; // multi-line: the row grows to hold the whole text
};

class BandReport {
public:
    BandReport();

    void setTitle(const QString &title) { FTitle = title; }
    QString title() const { return FTitle; }
    void setPaper(Paper paper) { FPaper = paper; }
    Paper paper() const { return FPaper; }
    // Left, top, right, bottom in millimetres.
    void setMargins(const QMarginsF &marginsMm) { FMargins = marginsMm; }
    QMarginsF margins() const { return FMargins; }

    Band &header() { return FHeader; }
    Band &footer() { return FFooter; }

    void setColumns(const QList<Column> &columns) { FColumns = columns; }
    void setDetailFont(const QFont &font) { FDetailFont = font; }
    void addRow(const QStringList &cells) { FRows << cells; }
    int rowCount() const { return static_cast<int>(FRows.size()); }

    // The printing date shown by Field::PrintDateTime; taken when printing starts unless set.
    void setPrintDateTime(const QDateTime &when) { FPrintDateTime = when; }

    // Splits the rows into pages for the metrics of `device`; returns the number of pages
    // (at least one: an empty report still has its header and footer).
    int layout(const QPaintDevice &device);
    int pageCount() const { return static_cast<int>(FPages.size()); }
    // Rows (indexes) on one page, after layout().
    QList<int> rowsOnPage(int page) const { return FPages.value(page); }

    // Paints one page (after layout()) on a painter whose origin is the paper's corner.
    void paintPage(QPainter &painter, int page) const;

    // Sets the printer to the report's paper, lays out and prints every page. False when the
    // printer could not be started.
    bool print(QPrinter &printer);
    bool writePdf(const QString &path);

private:
    qreal rowHeightMm(const QStringList &row, const QPaintDevice &device) const;
    void paintBand(QPainter &painter, const Band &band, qreal topMm, int page) const;

    QString FTitle;
    Paper FPaper = Paper::A4;
    QMarginsF FMargins{6.35, 6.35, 6.35, 6.35};
    Band FHeader;
    Band FFooter;
    QList<Column> FColumns;
    QFont FDetailFont;
    QList<QStringList> FRows;
    QList<qreal> FRowHeights; // mm, after layout()
    QList<QList<int>> FPages;
    QDateTime FPrintDateTime;
};

} // namespace tavro::ui::report
