/*
 * Catches what a QPainter would draw: the nested engine appends each text run to textos and counts
 * images in imagens, while paths, lines, rectangles and polygons are dropped. Both results live on
 * the device, which the engine reaches through a back pointer. Sizes come from metric(), so layout
 * code sees a page of the given paper and resolution. Nothing resets the results, so a reader who
 * wants one page alone needs a fresh device.
 */
#pragma once

// A paint device that keeps the texts painted on it instead of pixels, so a test can read what a
// report printed.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QStringList>

namespace tavro::test {

class CapturaTexto : public QPaintDevice {
public:
    // Paper size in millimetres at a resolution (A4 at 300 dpi by default).
    explicit CapturaTexto(QSizeF papelMm = QSizeF(210, 297), int dpi = 300)
        : FPapel(papelMm)
        , FDpi(dpi)
        , FMotor(this)
    {
    }

    // The interface asks for a mutable engine from a const method; the engine stays a member of
    // the device, so callers must not delete it.
    QPaintEngine *paintEngine() const override { return const_cast<Motor *>(&FMotor); }

    QStringList textos; // every text run, in painting order
    int imagens = 0;    // images and pixmaps painted
    QString tudo() const { return textos.join(QLatin1Char(' ')); }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        // Millimetres become pixels through 25.4 mm per inch, rounded: 210 mm at 300 dpi gives
        // 2480, and 297 mm gives 3508.
        case PdmWidth: return qRound(FPapel.width() * FDpi / 25.4);
        case PdmHeight: return qRound(FPapel.height() * FDpi / 25.4);
        case PdmWidthMM: return qRound(FPapel.width());
        case PdmHeightMM: return qRound(FPapel.height());
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return FDpi;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Motor : public QPaintEngine {
    public:
        explicit Motor(CapturaTexto *dono) : QPaintEngine(QPaintEngine::AllFeatures), FDono(dono) {}
        // Returning false would make QPainter::begin() fail, and nothing would be captured.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { ++FDono->imagens; }
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
        {
            ++FDono->imagens;
        }
        void drawPath(const QPainterPath &) override {}
        void drawLines(const QLineF *, int) override {}
        void drawRects(const QRectF *, int) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override { FDono->textos << item.text(); }
        Type type() const override { return QPaintEngine::User; }

    private:
        CapturaTexto *FDono;
    };

    QSizeF FPapel;
    int FDpi;
    Motor FMotor;
};

} // namespace tavro::test
