#include "client/controls/client_style.h"

#include <QApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <cmath>
#include <vector>

namespace orvane::client {

namespace {

// Device lines of one band, as many as the raster engine still fills on the caller's thread:
// bands of 96 lines made a paint ten times slower than bands of 95.
constexpr int kBandLines = 95;

bool Opaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255) return false;
    }
    return true;
}

}  // namespace

bool DrawInBands(const QStyleOptionSlider& bar, QPainter* painter,
                 const std::function<void(QPainter*)>& draw) {
    // A widget's painter draws into its window's image: the engine's device.
    const QPaintDevice* device =
        painter->paintEngine() ? painter->paintEngine()->paintDevice() : nullptr;
    const auto* target = device && device->devType() == QInternal::Image
                             ? static_cast<const QImage*>(device)
                             : nullptr;
    const QRect& rect = bar.rect;
    if (!target || bar.orientation != Qt::Vertical || painter->hasClipping() ||
        painter->opacity() != 1 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const qreal ratio = target->devicePixelRatio();
    const QTransform transform = painter->deviceTransform();
    if (transform.type() > QTransform::TxScale || transform.m11() != ratio ||
        transform.m22() != ratio)
        return false;
    const QRectF pixels = transform.mapRect(QRectF(rect));
    if (QRectF(pixels.toAlignedRect()) != pixels || pixels.height() <= kBandLines) return false;
    // Bands start at whole pixels that are whole device pixels too, so each is drawn at the same
    // device positions as the whole bar.
    int rows = static_cast<int>(kBandLines / ratio);
    while (rows >= 8 && rows * ratio != std::floor(rows * ratio)) --rows;
    if (rows < 8) return false;

    std::vector<QImage> bands;
    for (int top = 0; top < rect.height(); top += rows) {
        const int lines = std::min(rows, rect.height() - top);
        QImage& band =
            bands.emplace_back(static_cast<int>(pixels.width()), static_cast<int>(lines * ratio),
                               QImage::Format_ARGB32_Premultiplied);
        band.fill(Qt::transparent);
        band.setDevicePixelRatio(ratio);
        QPainter p(&band);
        p.setRenderHints(painter->renderHints());
        p.setFont(painter->font());
        p.setLayoutDirection(painter->layoutDirection());
        p.translate(-rect.left(), -rect.top() - top);
        draw(&p);
        p.end();
        if (!Opaque(band)) return false;
    }
    for (std::size_t i = 0; i < bands.size(); ++i)
        painter->drawImage(QPoint(rect.left(), rect.top() + static_cast<int>(i) * rows), bands[i]);
    return true;
}

TClientStyle::TClientStyle()
    : fusion_(baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {}

void TClientStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    // Fusion leaves these panels to the common style, which fills them only for a selection, an
    // alternate row or a background of the cell's own.
    if (fusion_ && (element == PE_PanelItemViewItem || element == PE_PanelItemViewRow)) {
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (item && !(item->state & State_Selected) &&
            !(item->features & QStyleOptionViewItem::Alternate) &&
            item->backgroundBrush.style() == Qt::NoBrush)
            return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void TClientStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                      QPainter* painter, const QWidget* widget) const {
    const auto draw = [&](QPainter* p) {
        QProxyStyle::drawComplexControl(control, option, p, widget);
    };
    const auto* bar =
        control == CC_ScrollBar ? qstyleoption_cast<const QStyleOptionSlider*>(option) : nullptr;
    // A bar that fades in and out is animated by its drawing, which must then happen once.
    if (bar && painter && !styleHint(SH_ScrollBar_Transient, option, widget) &&
        DrawInBands(*bar, painter, draw))
        return;
    draw(painter);
}

void InstallClientStyle() {
    QApplication::setStyle(new TClientStyle);
}

}  // namespace orvane::client
