#pragma once
// The client's widget style: the platform's own, pixel for pixel, without two costs of drawing a
// grid. Qt's raster engine hands every fill of more than 95 lines to its thread pool, and for a
// scroll bar's thin fills waking the pool costs several times the drawing: a 700-pixel bar took
// 0.45 ms of every paint of a grid, more than the text of all its cells; tall bars are drawn a band
// at a time. And Fusion works out its frame colours for every primitive, also for the hundreds of
// cell and row panels of a grid that it leaves empty.

#include <QProxyStyle>
#include <QStyleOptionSlider>
#include <functional>

namespace orvane::client {

class TClientStyle : public QProxyStyle {
  public:
    TClientStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;

  private:
    bool fusion_;
};

// Draws `draw`'s picture of a vertical scroll bar into images a band high and copies those in.
// False, having drawn nothing, where that could differ from drawing straight: the painter clips,
// fades or blends otherwise, its device is not an image at whole device pixels, the bar lies
// across (its shading runs along the bands), or the picture leaves a pixel of the bar unfilled.
bool DrawInBands(const QStyleOptionSlider& bar, QPainter* painter,
                 const std::function<void(QPainter*)>& draw);

// Makes it the application's style: the program calls it once after making its QApplication.
void InstallClientStyle();

}  // namespace orvane::client
