/*
 * Lets a user edit a report layout by mouse, keyboard and a property panel. Canvas and dialog work
 * on the same layout object: the canvas holds a reference to the dialog's copy, so a change on
 * either side is at once in the model. The canvas reports changes through two signals, on which
 * the dialog refills the panel, validates and updates its buttons. Panel input runs the other way,
 * through Apply() into the layout and then back to the canvas. The selection, a band index and an
 * object index with -1 for none, decides which panel page is shown and what Apply() writes to.
 * Code that changes the layout must call LayoutChanged() afterwards, so that selection and widget
 * size fit it again.
 */
#include "client/report/report_designer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace orvane::client::report {
namespace {

constexpr int kPad = 20;       // pixels around the page
constexpr int kCaption = 18;   // band caption strip
constexpr double kGrip = 4.0;  // half size of a handle, pixels

// A line may have negative width or height. One at 100 with width -40 becomes the span 60 to 100,
// which hit tests and outlines need.
QRectF Normalized(const QRectF& r) {
    return r.normalized();
}

}  // namespace

// ---- Canvas.

TReportCanvas::TReportCanvas(TReportLayout& layout, QWidget* parent)
    : QWidget(parent), layout_(layout) {
    // The canvas keeps a reference to the layout, so the owner must keep that object alive as long
    // as the canvas.
    setObjectName(QStringLiteral("Canvas"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is down, and the cursor would not
    // change over a band's edge.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x9a, 0x9a, 0x9a));
    setPalette(pal);
    LayoutChanged();
}

// Pixels per 0.1 mm; an inch is 254 such units. At 96 dpi and zoom 1 it is about 0.378, so 100
// units (1 cm) take 37.8 pixels.
double TReportCanvas::Scale() const {
    return logicalDpiX() / 254.0 * zoom_;
}

// The limits are a quarter and four times the natural size, however often the zoom buttons are
// pressed.
void TReportCanvas::SetZoom(double zoom) {
    zoom_ = std::clamp(zoom, 0.25, 4.0);
    LayoutChanged();
}

// The height is that of the stacked bands, not of the paper. At scale 0.378, margins of 120 and
// 120 with bands of 200 and 60 give 500 units, or 189 pixels, plus two caption strips of 18: 225
// in all.
QRectF TReportCanvas::PageRect() const {
    const double k = Scale();
    double h = (layout_.MarginTop + layout_.MarginBottom) * k;
    for (const TReportBand& b : layout_.Bands) h += kCaption + b.Height * k;
    return QRectF(kPad, kPad, layout_.PageWidth() * k, h);
}

QSize TReportCanvas::sizeHint() const {
    const QRectF r = PageRect();
    return QSize(static_cast<int>(r.right()) + kPad, static_cast<int>(r.bottom()) + kPad);
}

// Emits no signal even when it drops a selection that no longer exists, so the callers in the
// designer refresh their panel themselves.
void TReportCanvas::LayoutChanged() {
    // The band is checked first, because the next test uses it as an index.
    if (sel_.Band >= static_cast<int>(layout_.Bands.size())) sel_ = {};
    if (sel_.Band >= 0 && sel_.Object >= static_cast<int>(layout_.Bands[sel_.Band].Objects.size()))
        sel_.Object = -1;
    setMinimumSize(sizeHint());
    // The scroll area does not size its content, and a smaller minimum alone would not shrink the
    // widget after zooming out or removing a band.
    resize(sizeHint());
    update();
}

// Gives the top of the band's body, below its caption strip. With a top margin of 120 at scale
// 0.378, band 0 starts at 20 + 45.4 + 18, rounded to 83. Rounding puts strips and bodies on whole
// pixels.
int TReportCanvas::BandTop(int band) const {
    const double k = Scale();
    double y = kPad + layout_.MarginTop * k;
    for (int i = 0; i < band; ++i) y += kCaption + layout_.Bands[i].Height * k;
    return static_cast<int>(std::lround(y + kCaption));
}

QPointF TReportCanvas::BandToWidget(int band, QPointF units) const {
    const double k = Scale();
    return QPointF(kPad + (layout_.MarginLeft + units.x()) * k, BandTop(band) + units.y() * k);
}

// The size keeps its sign, so bottomRight() is the end point of a line even when it runs left or
// up. Callers that need a proper rectangle normalize it.
QRectF TReportCanvas::ObjectRect(int band, int object) const {
    const TReportObject& o = layout_.Bands[band].Objects[object];
    const double k = Scale();
    return QRectF(BandToWidget(band, QPointF(o.X, o.Y)), QSizeF(o.W * k, o.H * k));
}

// A band owns its caption strip and the 2 pixels below its body. The first match wins, so those 2
// pixels go to the upper band although the next caption starts there. Margins and empty space give
// -1.
int TReportCanvas::BandAt(double y) const {
    const double k = Scale();
    for (int i = 0; i < static_cast<int>(layout_.Bands.size()); ++i) {
        const int top = BandTop(i);
        if (y >= top - kCaption && y < top + layout_.Bands[i].Height * k + 2) return i;
    }
    return -1;
}

TSelection TReportCanvas::HitTest(const QPointF& pos) const {
    const int band = BandAt(pos.y());
    if (band < 0) return {};
    const auto& objects = layout_.Bands[band].Objects;
    // Runs backwards because later objects are painted over earlier ones, so the topmost is found
    // first. The margin of 3 pixels lets a line of zero height be hit.
    for (int i = static_cast<int>(objects.size()) - 1; i >= 0; --i)
        if (Normalized(ObjectRect(band, i)).adjusted(-3, -3, 3, 3).contains(pos)) return {band, i};
    return {band, -1};
}

// Rounds to the nearest multiple of the grid, halves away from zero: with a grid of 10, 14 gives
// 10, 15 gives 20 and -15 gives -20. The grid must not be zero.
int TReportCanvas::SnapValue(double v) const {
    return static_cast<int>(std::lround(v / snap_)) * snap_;
}

// Choosing the same selection again emits nothing, so the designer also calls ShowProperties()
// itself after its own changes. The indexes are not checked here and must be valid.
void TReportCanvas::Select(TSelection sel) {
    if (sel == sel_) return;
    sel_ = sel;
    update();
    emit selectionChanged();
}

// Paints from back to front: page, margin lines, bands with their objects, and the selection last
// so that nothing covers its handle.
void TReportCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double k = Scale();
    const QRectF page = PageRect();
    p.fillRect(page, Qt::white);
    p.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), 1, Qt::DashLine));
    const double left = page.left() + layout_.MarginLeft * k;
    const double right = page.right() - layout_.MarginRight * k;
    p.drawLine(QPointF(left, page.top()), QPointF(left, page.bottom()));
    p.drawLine(QPointF(right, page.top()), QPointF(right, page.bottom()));

    QFont caption_font = font();
    caption_font.setPixelSize(11);
    for (int i = 0; i < static_cast<int>(layout_.Bands.size()); ++i) {
        const TReportBand& b = layout_.Bands[i];
        const double top = BandTop(i);
        const QRectF strip(page.left(), top - kCaption, page.width(), kCaption);
        // The strip is highlighted only when the band itself is selected, not when one of its
        // objects is.
        p.fillRect(strip, sel_.Band == i && sel_.Object < 0 ? QColor(0xff, 0xe0, 0x90)
                                                            : QColor(0xe4, 0xe8, 0xf0));
        p.setPen(Qt::darkGray);
        p.setFont(caption_font);
        QString label = BandKindCaption(b.Kind);
        if (b.Auto == TBandAuto::Columns) label += QStringLiteral("（按列自动排列）");
        if (b.Auto == TBandAuto::Record) label += QStringLiteral("（按记录自动排列）");
        p.drawText(strip.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
        p.setPen(QPen(QColor(0xd0, 0xd0, 0xd0), 1, Qt::DotLine));
        // Marks the bottom edge of the band, which can be dragged to change its height.
        p.drawLine(QPointF(page.left(), top + b.Height * k),
                   QPointF(page.right(), top + b.Height * k));
        for (const TReportObject& o : b.Objects) {
            // DrawObject works in 0.1 mm from an origin; the band's origin in those units.
            const QPointF band_origin(left / k, top / k);
            // Passes the text as stored, so the design view shows [names] and not their values.
            DrawObject(p, o, band_origin, layout_.Font, k, o.Text);
            // Text without a frame would give no hint of its extent, so a dotted outline shows it
            // on the canvas.
            if (o.Type == TObjectType::Text && !o.Frame) {
                p.setPen(QPen(QColor(0xb0, 0xc4, 0xde), 1, Qt::DotLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRectF(left + o.X * k, top + o.Y * k, o.W * k, o.H * k));
            }
        }
    }
    if (sel_.Band >= 0 && sel_.Object >= 0) {
        const QRectF r = ObjectRect(sel_.Band, sel_.Object);
        p.setPen(QPen(QColor(0x20, 0x60, 0xd0), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(Normalized(r));
        p.setPen(QColor(0x20, 0x60, 0xd0));
        p.setBrush(QColor(0x20, 0x60, 0xd0));
        // Uses the rectangle before normalizing, so for a line running left or up the handle sits
        // on its end point. mousePressEvent() looks for it at the same place.
        p.drawRect(QRectF(r.bottomRight() - QPointF(kGrip, kGrip), QSizeF(2 * kGrip, 2 * kGrip)));
    }
}

// Picks the kind of drag in a fixed order: the handle of the current selection, then an object,
// then a band's bottom edge. It also keeps the state at the press, from which mouseMoveEvent()
// works.
void TReportCanvas::mousePressEvent(QMouseEvent* e) {
    setFocus();
    if (e->button() != Qt::LeftButton) return;
    const QPointF pos = e->position();
    drag_ = Drag::None;
    dragged_ = false;
    press_pos_ = pos;
    // The selected object's grip first, so a small object can still be sized.
    if (sel_.Band >= 0 && sel_.Object >= 0) {
        const QPointF grip = ObjectRect(sel_.Band, sel_.Object).bottomRight();
        if (QRectF(grip - QPointF(kGrip + 1, kGrip + 1), QSizeF(2 * kGrip + 2, 2 * kGrip + 2))
                .contains(pos)) {
            drag_ = Drag::Resize;
            // A copy, because each move is computed from the state at the press. Adding small
            // steps to snapped values would lose any motion shorter than half a grid step.
            press_object_ = layout_.Bands[sel_.Band].Objects[sel_.Object];
            return;
        }
    }
    const TSelection hit = HitTest(pos);
    // From here sel_ equals the hit, which is why the move and release handlers can use sel_
    // alone. A press outside the bands clears the selection and brings up the page properties.
    Select(hit);
    if (hit.Band < 0) return;
    if (hit.Object >= 0) {
        drag_ = Drag::Move;
        press_object_ = layout_.Bands[hit.Band].Objects[hit.Object];
        return;
    }
    const double bottom = BandTop(hit.Band) + layout_.Bands[hit.Band].Height * Scale();
    // BandAt() ends just under 2 pixels below the body, so the edge can be caught from 4 pixels
    // above it to nearly 2 below. An object lying there is taken first.
    if (std::abs(pos.y() - bottom) <= 4) {
        drag_ = Drag::BandHeight;
        press_band_height_ = layout_.Bands[hit.Band].Height;
    }
}

void TReportCanvas::mouseMoveEvent(QMouseEvent* e) {
    const QPointF pos = e->position();
    // Without a drag the mouse only sets the cursor. The button test also ends the effect of a
    // drag whose release was not received.
    if (drag_ == Drag::None || !(e->buttons() & Qt::LeftButton)) {
        const TSelection hit = HitTest(pos);
        const bool on_edge =
            hit.Band >= 0 && hit.Object < 0 &&
            std::abs(pos.y() - (BandTop(hit.Band) + layout_.Bands[hit.Band].Height * Scale())) <= 4;
        setCursor(on_edge ? Qt::SizeVerCursor : Qt::ArrowCursor);
        return;
    }
    const double k = Scale();
    // Turns pixels into layout units: 38 pixels at scale 0.378 are about 100.5, which a grid of 10
    // snaps to 100.
    const QPointF d = (pos - press_pos_) / k;
    // Set by the first move event, even if snapping leaves the value as it was. A click without
    // motion is thus not reported as an edit.
    dragged_ = true;
    if (drag_ == Drag::BandHeight) {
        // A band may shrink to nothing but not outgrow the printable height. LayoutChanged() is
        // needed here because the bands below shift and the page grows or shrinks.
        layout_.Bands[sel_.Band].Height =
            std::clamp(SnapValue(press_band_height_ + d.y()), 0, layout_.PrintableHeight());
        LayoutChanged();
        return;
    }
    TReportObject& o = layout_.Bands[sel_.Band].Objects[sel_.Object];
    if (drag_ == Drag::Move) {
        o.X = SnapValue(press_object_.X + d.x());
        o.Y = SnapValue(press_object_.Y + d.y());
    } else {
        // A line may point left or up and so have negative sizes; texts and boxes stop at zero.
        const int min = o.Type == TObjectType::Line ? -100000 : 0;
        o.W = std::max(min, SnapValue(press_object_.W + d.x()));
        o.H = std::max(min, SnapValue(press_object_.H + d.y()));
    }
    // Repainting is enough, as an object does not affect the page's size. The edited signal waits
    // for the release, so validation does not run on every mouse step.
    update();
}

// The object goes to the band that holds its top edge, and only its Y is recomputed. With the
// target at 200 and the top edge at 238, scale 0.378 gives 100.5, snapped to 100. A drop on the
// caption strip would be negative and becomes 0.
void TReportCanvas::MoveToBandUnder(TSelection& sel) {
    const QRectF r = Normalized(ObjectRect(sel.Band, sel.Object));
    const int target = BandAt(r.top());
    // Outside the bands, or still in its own, the object keeps its place.
    if (target < 0 || target == sel.Band) return;
    // Copied before the erase below, which would leave a reference pointing at another object or
    // past the end.
    TReportObject o = layout_.Bands[sel.Band].Objects[sel.Object];
    o.Y = std::max(0, SnapValue((r.top() - BandTop(target)) / Scale()));
    auto& from = layout_.Bands[sel.Band].Objects;
    from.erase(from.begin() + sel.Object);
    auto& to = layout_.Bands[target].Objects;
    to.push_back(o);
    // Appended last, the object is now painted on top in its new band, and the selection follows
    // it there.
    sel = {target, static_cast<int>(to.size()) - 1};
}

void TReportCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || drag_ == Drag::None) return;
    // The drag ends before any signal goes out, so handlers see the canvas at rest.
    const Drag was = drag_;
    drag_ = Drag::None;
    if (!dragged_) return;
    if (was == Drag::Move) {
        // Works on a copy of the selection, so a change of band shows as a difference. The
        // selection signal comes before the edited one, and the panel then reads the right object.
        TSelection sel = sel_;
        MoveToBandUnder(sel);
        if (!(sel == sel_)) {
            sel_ = sel;
            emit selectionChanged();
        }
    }
    update();
    emit edited();
}

void TReportCanvas::keyPressEvent(QKeyEvent* e) {
    // Keys that are not used go to the base class, which ignores them, so the dialog still
    // receives Escape and the like.
    if (sel_.Band < 0 || sel_.Object < 0) return QWidget::keyPressEvent(e);
    auto& objects = layout_.Bands[sel_.Band].Objects;
    TReportObject& o = objects[sel_.Object];
    // Shift moves by one unit, 0.1 mm, for positions off the grid; otherwise a step is one grid
    // width.
    const int step = (e->modifiers() & Qt::ShiftModifier) ? 1 : snap_;
    switch (e->key()) {
        case Qt::Key_Delete:
            // The reference o must not be used after this. The band stays selected, so the panel
            // changes to its properties.
            objects.erase(objects.begin() + sel_.Object);
            sel_.Object = -1;
            emit selectionChanged();
            break;
        case Qt::Key_Left:
            o.X -= step;
            break;
        case Qt::Key_Right:
            o.X += step;
            break;
        case Qt::Key_Up:
            o.Y -= step;
            break;
        case Qt::Key_Down:
            o.Y += step;
            break;
        default:
            return QWidget::keyPressEvent(e);
    }
    update();
    emit edited();
}

// ---- Designer.

TReportDesigner::TReportDesigner(const TReportLayout& layout, const QByteArray& bytes,
                                 bool can_save, QWidget* parent)
    : QDialog(parent),
      layout_(layout),
      saved_layout_(layout),
      saved_bytes_(bytes),
      can_save_(can_save) {
    // The dialog edits its own copy of the layout; the second copy and the bytes record the last
    // saved state. BuildUi() must run first, as the two calls after it use its widgets.
    setWindowTitle(QStringLiteral("报表设计 - %1").arg(layout.Title));
    resize(1100, 760);
    BuildUi();
    ShowProperties();
    UpdateActions();
}

void TReportDesigner::BuildUi() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QToolBar(this);
    root->addWidget(bar);

    // Save() tests the permission as well, so hiding the button is not the only guard.
    save_action_ = bar->addAction(QStringLiteral("保存"), this, [this] {
        QString error;
        if (!Save(&error)) QMessageBox::warning(this, windowTitle(), error);
    });
    save_action_->setVisible(can_save_);
    // The preview uses the layout as edited, saved or not. Errors raised while rendering end as a
    // message, and the designer stays open.
    bar->addAction(QStringLiteral("预览"), this, [this] {
        try {
            TReportRenderer r(layout_, preview_data_ ? *preview_data_ : TReportData(),
                              preview_values_);
            r.Preview(this);
        } catch (const std::exception& e) {
            QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
        }
    });
    bar->addSeparator();
    bar->addAction(QStringLiteral("文本"), this, [this] { AddObject(TObjectType::Text); });
    bar->addAction(QStringLiteral("线条"), this, [this] { AddObject(TObjectType::Line); });
    bar->addAction(QStringLiteral("方框"), this, [this] { AddObject(TObjectType::Box); });
    remove_object_action_ =
        bar->addAction(QStringLiteral("删除对象"), this, [this] { RemoveSelectedObject(); });
    bar->addSeparator();
    add_band_menu_ = new QMenu(this);
    // The kind is stored as the action's data, from which UpdateActions() later finds out which
    // entries to disable.
    for (TBandKind kind : kAllBandKinds)
        add_band_menu_->addAction(BandKindCaption(kind), this, [this, kind] { AddBand(kind); })
            ->setData(static_cast<int>(kind));
    auto* add_band = new QToolButton(bar);
    add_band->setText(QStringLiteral("添加栏目"));
    add_band->setMenu(add_band_menu_);
    add_band->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(add_band);
    remove_band_action_ =
        bar->addAction(QStringLiteral("删除栏目"), this, [this] { RemoveSelectedBand(); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("放大"), this,
                   [this] { canvas_->SetZoom(canvas_->Zoom() * 1.25); });
    bar->addAction(QStringLiteral("缩小"), this,
                   [this] { canvas_->SetZoom(canvas_->Zoom() / 1.25); });
    bar->addSeparator();
    // Goes through reject(), so closing asks about unsaved changes.
    bar->addAction(QStringLiteral("关闭"), this, [this] { reject(); });

    auto* split = new QSplitter(this);
    root->addWidget(split, 1);
    auto* scroll = new QScrollArea(split);
    // The canvas receives the dialog's own layout_, so panel and canvas edit one object without
    // copying.
    canvas_ = new TReportCanvas(layout_, scroll);
    scroll->setWidget(canvas_);
    scroll->setWidgetResizable(false);
    split->addWidget(scroll);
    pages_ = new QStackedWidget(split);
    split->addWidget(pages_);
    split->setStretchFactor(0, 1);
    // Needs pages_, which is created just above. The signals are connected only after the panel
    // and the status label exist, because the handlers use both.
    BuildProperties();
    status_ = new QLabel(this);
    root->addWidget(status_);

    connect(canvas_, &TReportCanvas::selectionChanged, this, [this] {
        ShowProperties();
        UpdateActions();
    });
    // The canvas has already changed the layout, so the panel is only refilled; Apply() is not
    // called.
    connect(canvas_, &TReportCanvas::edited, this, [this] {
        ShowProperties();
        Touched();
    });
}

// Adds the stack's pages in the order page, band, object. ShowProperties() selects them by the
// indexes 0, 1 and 2.
void TReportDesigner::BuildProperties() {
    auto spin = [this](int lo, int hi) {
        auto* s = new QSpinBox(this);
        // The range is set before connecting, because a minimum above zero changes the value at
        // once. Apply() would then run while the panel is half built.
        s->setRange(lo, hi);
        connect(s, &QSpinBox::valueChanged, this, [this] { Apply(); });
        return s;
    };
    auto check = [this](const QString& text) {
        auto* c = new QCheckBox(text, this);
        connect(c, &QCheckBox::toggled, this, [this] { Apply(); });
        return c;
    };
    auto combo = [this](const QStringList& items) {
        auto* c = new QComboBox(this);
        // Filled before connecting, since the first item added becomes current and would trigger
        // Apply().
        c->addItems(items);
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Apply(); });
        return c;
    };
    auto font_size = [this] {
        auto* s = new QDoubleSpinBox(this);
        s->setRange(1, 200);
        s->setDecimals(1);
        s->setSingleStep(0.5);
        connect(s, &QDoubleSpinBox::valueChanged, this, [this] { Apply(); });
        return s;
    };

    // Page.
    auto* page = new QWidget(this);
    auto* pf = new QFormLayout(page);
    title_ = new QLineEdit(this);
    // textEdited reports the user's typing but not setText(), so refilling the field does not call
    // Apply().
    connect(title_, &QLineEdit::textEdited, this, [this] { Apply(); });
    pf->addRow(QStringLiteral("报表标题"), title_);
    QStringList papers;
    // The combo's index is cast to TPaper and back, so kAllPapers must list the papers in the
    // order of the enum.
    for (TPaper p : kAllPapers) papers << PaperName(p);
    paper_ = combo(papers);
    pf->addRow(QStringLiteral("纸张"), paper_);
    paper_w_ = spin(200, 20000);
    paper_h_ = spin(200, 20000);
    pf->addRow(QStringLiteral("宽度 (0.1mm)"), paper_w_);
    pf->addRow(QStringLiteral("高度 (0.1mm)"), paper_h_);
    orientation_ = combo({QStringLiteral("纵向"), QStringLiteral("横向")});
    pf->addRow(QStringLiteral("方向"), orientation_);
    // Left, top, right, bottom: ShowProperties() and Apply() use the same order for the four
    // boxes, and a change must be made in all three places.
    const QString margin_names[] = {QStringLiteral("左边距"), QStringLiteral("上边距"),
                                    QStringLiteral("右边距"), QStringLiteral("下边距")};
    for (int i = 0; i < 4; ++i) {
        margins_[i] = spin(0, 5000);
        pf->addRow(margin_names[i] + QStringLiteral(" (0.1mm)"), margins_[i]);
    }
    page_font_ = new QFontComboBox(this);
    // Families are taken only when the user picks one: the combo shows a substitute for a
    // family this machine lacks, which must not replace the stored name.
    connect(page_font_, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
        if (updating_) return;
        layout_.Font.Family = f.family();
        Apply();
    });
    pf->addRow(QStringLiteral("默认字体"), page_font_);
    page_font_size_ = font_size();
    pf->addRow(QStringLiteral("字号"), page_font_size_);
    pages_->addWidget(page);

    // Band.
    auto* band = new QWidget(this);
    auto* bf = new QFormLayout(band);
    band_kind_ = new QLabel(this);
    bf->addRow(QStringLiteral("栏目"), band_kind_);
    band_height_ = spin(0, 20000);
    bf->addRow(QStringLiteral("高度 (0.1mm)"), band_height_);
    // The item positions stand for the values of TBandAuto and must keep the order None, Columns,
    // Record.
    band_auto_ = combo({QStringLiteral("不自动排列"), QStringLiteral("按列自动排列"),
                        QStringLiteral("按记录自动排列")});
    bf->addRow(QStringLiteral("自动排列"), band_auto_);
    band_group_ = new QLineEdit(this);
    band_group_->setToolTip(QStringLiteral("该列的值变化时另起一组，先打印分组标题"));
    bf->addRow(QStringLiteral("分组列"), band_group_);
    connect(band_group_, &QLineEdit::textEdited, this, [this] { Apply(); });
    pages_->addWidget(band);

    // Object.
    auto* object = new QWidget(this);
    auto* of = new QFormLayout(object);
    object_type_ = new QLabel(this);
    of->addRow(QStringLiteral("对象"), object_type_);
    const QString geometry_names[] = {QStringLiteral("左 (0.1mm)"), QStringLiteral("上 (0.1mm)"),
                                      QStringLiteral("宽 (0.1mm)"), QStringLiteral("高 (0.1mm)")};
    for (int i = 0; i < 4; ++i) {
        // Negative values are allowed because lines may run left or up. Apply() raises negative
        // sizes of other objects to zero.
        geometry_[i] = spin(-100000, 100000);
        of->addRow(geometry_names[i], geometry_[i]);
    }
    text_props_ = new QWidget(this);
    auto* tf = new QFormLayout(text_props_);
    tf->setContentsMargins(0, 0, 0, 0);
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("ObjectText"));
    connect(text_, &QLineEdit::textEdited, this, [this] { Apply(); });
    tf->addRow(QStringLiteral("内容"), text_);
    insert_name_ = new QComboBox(this);
    connect(insert_name_, &QComboBox::activated, this, [this](int index) {
        // Entry 0 is the prompt and inserts nothing.
        if (index <= 0) return;
        text_->insert(QStringLiteral("[%1]").arg(insert_name_->itemText(index)));
        // Back to the prompt, so the same name can be picked twice in a row. This does not emit
        // activated() again.
        insert_name_->setCurrentIndex(0);
        Apply();
    });
    tf->addRow(QStringLiteral("插入"), insert_name_);
    own_font_ = check(QStringLiteral("使用本对象的字体"));
    tf->addRow(QString(), own_font_);
    font_ = new QFontComboBox(this);
    connect(font_, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
        const TSelection sel = canvas_->Selection();
        if (updating_ || sel.Object < 0) return;
        TReportObject& o = layout_.Bands[sel.Band].Objects[sel.Object];
        // The family is written here because Apply() does not read it from the combo. An object
        // without its own font is left alone, so it keeps following the page's font.
        if (o.Font) o.Font->Family = f.family();
        Apply();
    });
    tf->addRow(QStringLiteral("字体"), font_);
    font_size_ = font_size();
    tf->addRow(QStringLiteral("字号"), font_size_);
    auto* styles = new QWidget(this);
    auto* sl = new QHBoxLayout(styles);
    sl->setContentsMargins(0, 0, 0, 0);
    bold_ = check(QStringLiteral("粗体"));
    italic_ = check(QStringLiteral("斜体"));
    underline_ = check(QStringLiteral("下划线"));
    sl->addWidget(bold_);
    sl->addWidget(italic_);
    sl->addWidget(underline_);
    tf->addRow(QString(), styles);
    // The indexes of these two alignment lists are cast to THAlign and TVAlign, so the items must
    // keep the order of the enums.
    align_ = combo({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
    tf->addRow(QStringLiteral("水平对齐"), align_);
    valign_ = combo({QStringLiteral("顶端"), QStringLiteral("居中"), QStringLiteral("底端")});
    tf->addRow(QStringLiteral("垂直对齐"), valign_);
    format_ = new QComboBox(this);
    format_->setEditable(true);
    format_->addItems({QString(), QStringLiteral("0"), QStringLiteral("0.00"),
                       QStringLiteral("#,##0.00"), QStringLiteral("yyyy-MM-dd"),
                       QStringLiteral("yyyy-MM-dd hh:mm:ss"), QStringLiteral("yyyy年M月d日")});
    // Fires for typed and picked formats, and also when ShowProperties() fills the field; the
    // updating_ flag stops that case.
    connect(format_, &QComboBox::currentTextChanged, this, [this] { Apply(); });
    tf->addRow(QStringLiteral("格式"), format_);
    frame_ = check(QStringLiteral("边框"));
    wrap_ = check(QStringLiteral("自动换行"));
    tf->addRow(QString(), frame_);
    tf->addRow(QString(), wrap_);
    of->addRow(text_props_);
    pen_props_ = new QWidget(this);
    auto* lf = new QFormLayout(pen_props_);
    lf->setContentsMargins(0, 0, 0, 0);
    pen_ = spin(0, 100);
    lf->addRow(QStringLiteral("线宽 (0.1mm)"), pen_);
    of->addRow(pen_props_);
    pages_->addWidget(object);

    // Fills the insert list with its fixed names, so it can be used before a caller supplies data.
    SetPreviewData(TReportData());
}

// A numeric column gets two entries, such as 金额 and SUM(金额). The list is rebuilt from scratch, so
// names from earlier data do not linger.
void TReportDesigner::SetPreviewData(TReportData data, TGetValue get_value) {
    insert_name_->clear();
    insert_name_->addItem(QStringLiteral("（选择要插入的名称）"));
    insert_name_->addItems({QStringLiteral("医院名称"), QStringLiteral("报表标题"),
                            QStringLiteral("打印日期"), QStringLiteral("打印时间"),
                            QStringLiteral("页码"), QStringLiteral("总页数"),
                            QStringLiteral("COUNT()")});
    for (const TReportColumn& c : data.VisibleColumns()) {
        insert_name_->addItem(c.Name);
        if (c.Numeric) insert_name_->addItem(QStringLiteral("SUM(%1)").arg(c.Name));
    }
    // Moved only after the loop above, which still reads the columns.
    preview_data_ = std::move(data);
    preview_values_ = std::move(get_value);
}

void TReportDesigner::ShowProperties() {
    // Setting a widget emits its change signal. Without this flag Apply() would write a mix of old
    // and new values back into the layout after the first field.
    updating_ = true;
    const TSelection sel = canvas_->Selection();
    if (sel.Band < 0) {
        pages_->setCurrentIndex(0);
        title_->setText(layout_.Title);
        paper_->setCurrentIndex(static_cast<int>(layout_.Paper));
        paper_w_->setValue(layout_.PaperWidth);
        paper_h_->setValue(layout_.PaperHeight);
        // The size can be typed only for custom paper; for a named one the boxes just show its
        // measures.
        paper_w_->setEnabled(layout_.Paper == TPaper::Custom);
        paper_h_->setEnabled(layout_.Paper == TPaper::Custom);
        orientation_->setCurrentIndex(layout_.Landscape ? 1 : 0);
        const int m[] = {layout_.MarginLeft, layout_.MarginTop, layout_.MarginRight,
                         layout_.MarginBottom};
        for (int i = 0; i < 4; ++i) margins_[i]->setValue(m[i]);
        page_font_->setCurrentFont(QFont(layout_.Font.Family));
        page_font_size_->setValue(layout_.Font.Size);
    } else if (sel.Object < 0) {
        const TReportBand& b = layout_.Bands[sel.Band];
        pages_->setCurrentIndex(1);
        band_kind_->setText(BandKindCaption(b.Kind));
        band_height_->setValue(b.Height);
        band_auto_->setCurrentIndex(static_cast<int>(b.Auto));
        band_group_->setEnabled(b.Kind == TBandKind::GroupHeader);
        // Set only when different, because setText() moves the cursor to the end and this runs
        // after every key the user types here. The object's text and format are treated the same
        // way.
        if (band_group_->text() != b.Group) band_group_->setText(b.Group);
    } else {
        const TReportObject& o = layout_.Bands[sel.Band].Objects[sel.Object];
        pages_->setCurrentIndex(2);
        object_type_->setText(o.Type == TObjectType::Text   ? QStringLiteral("文本")
                              : o.Type == TObjectType::Line ? QStringLiteral("线条")
                                                            : QStringLiteral("方框"));
        const int g[] = {o.X, o.Y, o.W, o.H};
        for (int i = 0; i < 4; ++i) geometry_[i]->setValue(g[i]);
        text_props_->setVisible(o.Type == TObjectType::Text);
        pen_props_->setVisible(o.Type != TObjectType::Text);
        if (text_->text() != o.Text) text_->setText(o.Text);
        // An object without its own font shows the page's font in disabled controls, so the user
        // sees what it will print with.
        const TReportFont f = o.Font.value_or(layout_.Font);
        own_font_->setChecked(o.Font.has_value());
        font_->setCurrentFont(QFont(f.Family));
        font_size_->setValue(f.Size);
        bold_->setChecked(f.Bold);
        italic_->setChecked(f.Italic);
        underline_->setChecked(f.Underline);
        for (QWidget* w :
             std::initializer_list<QWidget*>{font_, font_size_, bold_, italic_, underline_})
            w->setEnabled(o.Font.has_value());
        align_->setCurrentIndex(static_cast<int>(o.Align));
        valign_->setCurrentIndex(static_cast<int>(o.VAlign));
        if (format_->currentText() != o.Format) format_->setEditText(o.Format);
        frame_->setChecked(o.Frame);
        wrap_->setChecked(o.Wrap);
        pen_->setValue(o.Pen);
    }
    updating_ = false;
}

// Writes the whole visible panel page to the layout, not just the field that changed. This relies
// on ShowProperties() having filled it for the current selection.
void TReportDesigner::Apply() {
    if (updating_) return;
    const TSelection sel = canvas_->Selection();
    if (sel.Band < 0) {
        layout_.Title = title_->text();
        const auto paper = static_cast<TPaper>(paper_->currentIndex());
        // A newly chosen named paper brings its standard size. On a switch to custom, the boxes
        // still hold the previous paper's size, which becomes the starting point.
        if (paper != layout_.Paper && paper != TPaper::Custom)
            std::tie(layout_.PaperWidth, layout_.PaperHeight) = PaperSize(paper);
        else if (paper == TPaper::Custom) {
            layout_.PaperWidth = paper_w_->value();
            layout_.PaperHeight = paper_h_->value();
        }
        layout_.Paper = paper;
        layout_.Landscape = orientation_->currentIndex() == 1;
        int* const m[] = {&layout_.MarginLeft, &layout_.MarginTop, &layout_.MarginRight,
                          &layout_.MarginBottom};
        for (int i = 0; i < 4; ++i) *m[i] = margins_[i]->value();
        // Rounded to one decimal, the precision of the spin box, so that repeated reading and
        // writing does not change the size.
        layout_.Font.Size = std::round(page_font_size_->value() * 10) / 10;
    } else if (sel.Object < 0) {
        TReportBand& b = layout_.Bands[sel.Band];
        b.Height = band_height_->value();
        const auto wanted = static_cast<TBandAuto>(band_auto_->currentIndex());
        // Automatic arrangements only where they mean something.
        const bool allowed = wanted == TBandAuto::None ||
                             (wanted == TBandAuto::Columns &&
                              (b.Kind == TBandKind::Detail || b.Kind == TBandKind::ColumnHeader)) ||
                             (wanted == TBandAuto::Record && b.Kind == TBandKind::Detail);
        // A refused choice leaves the band as it was, and ShowProperties() below sets the combo
        // back.
        if (allowed) b.Auto = wanted;
        // A group needs its column; an emptied field keeps the last one.
        if (b.Kind == TBandKind::GroupHeader && !band_group_->text().trimmed().isEmpty())
            b.Group = band_group_->text().trimmed();
    } else {
        TReportObject& o = layout_.Bands[sel.Band].Objects[sel.Object];
        int* const g[] = {&o.X, &o.Y, &o.W, &o.H};
        for (int i = 0; i < 4; ++i) *g[i] = geometry_[i]->value();
        if (o.Type != TObjectType::Line) {
            o.W = std::max(0, o.W);
            o.H = std::max(0, o.H);
        }
        if (o.Type == TObjectType::Text) {
            o.Text = text_->text();
            if (own_font_->isChecked()) {
                // On first ticking the box the object starts from the page's font, whose values
                // the controls already show, so its look does not change. The family is kept from
                // this copy. Unticking discards the object's own font.
                TReportFont f = o.Font.value_or(layout_.Font);
                f.Size = std::round(font_size_->value() * 10) / 10;
                f.Bold = bold_->isChecked();
                f.Italic = italic_->isChecked();
                f.Underline = underline_->isChecked();
                o.Font = f;
            } else {
                o.Font.reset();
            }
            o.Align = static_cast<THAlign>(align_->currentIndex());
            o.VAlign = static_cast<TVAlign>(valign_->currentIndex());
            o.Format = format_->currentText();
            o.Frame = frame_->isChecked();
            o.Wrap = wrap_->isChecked();
        } else {
            o.Pen = pen_->value();
        }
    }
    // Runs before the panel is refilled, since new heights or margins change the canvas size.
    canvas_->LayoutChanged();
    ShowProperties();  // reflects values the model adjusted
    Touched();
}

// Validation only reports: a faulty layout can still be edited, and its problem takes the place of
// the modified mark in the status line.
void TReportDesigner::Touched() {
    QString problem;
    try {
        ValidateLayout(layout_);
    } catch (const TReportError& e) {
        problem = QString::fromUtf8(e.what());
    }
    status_->setText(!problem.isEmpty() ? problem
                     : IsModified()     ? QStringLiteral("已修改")
                                        : QString());
    UpdateActions();
}

void TReportDesigner::UpdateActions() {
    const TSelection sel = canvas_->Selection();
    remove_band_action_->setEnabled(sel.Band >= 0);
    remove_object_action_->setEnabled(sel.Object >= 0);
    // A layout holds one band of a kind at most, so kinds already present cannot be added.
    for (QAction* a : add_band_menu_->actions())
        a->setEnabled(!layout_.FindBand(static_cast<TBandKind>(a->data().toInt())));
    save_action_->setEnabled(can_save_);
}

// Chooses where a new object goes: the selected band, else the detail band, else the first one.
// Only a layout without bands gives -1.
int TReportDesigner::TargetBand() const {
    const int sel = canvas_->Selection().Band;
    if (sel >= 0) return sel;
    for (std::size_t i = 0; i < layout_.Bands.size(); ++i)
        if (layout_.Bands[i].Kind == TBandKind::Detail) return static_cast<int>(i);
    return layout_.Bands.empty() ? -1 : 0;
}

void TReportDesigner::AddObject(TObjectType type) {
    int band = TargetBand();
    // A layout without bands first gets a detail band, and the second lookup then finds it.
    if (band < 0) {
        AddBand(TBandKind::Detail);
        band = TargetBand();
    }
    TReportObject o;
    o.Type = type;
    o.W = type == TObjectType::Line ? 600 : 400;
    // No taller than the band it goes into: a band of 40 gives a height of 40, one of 200 gives
    // 60. A line has zero height and so starts level.
    o.H = type == TObjectType::Line ? 0 : std::max(0, std::min(60, layout_.Bands[band].Height));
    o.Text = type == TObjectType::Text ? QStringLiteral("文本") : QString();
    // Taken only now, because adding a band above may move the existing ones in memory.
    auto& objects = layout_.Bands[band].Objects;
    objects.push_back(o);
    canvas_->LayoutChanged();
    canvas_->Select({band, static_cast<int>(objects.size()) - 1});
    ShowProperties();
    Touched();
}

void TReportDesigner::AddBand(TBandKind kind) {
    if (layout_.FindBand(kind)) return;
    TReportBand& added = layout_.AddBand(kind, kind == TBandKind::Detail ? 60 : 100);
    // A group starts on the data's first column until the user names another.
    if (kind == TBandKind::GroupHeader) {
        // A group needs a column name, so without data a fixed one stands in until the user enters
        // another.
        const bool named = preview_data_ && !preview_data_->ColumnNames().empty();
        added.Group = named ? preview_data_->ColumnNames().front() : QStringLiteral("编码");
    }
    // The layout decides where the band is inserted, so its index is looked up by kind, which is
    // unique.
    for (std::size_t i = 0; i < layout_.Bands.size(); ++i)
        if (layout_.Bands[i].Kind == kind) canvas_->Select({static_cast<int>(i), -1});
    canvas_->LayoutChanged();
    ShowProperties();
    Touched();
}

void TReportDesigner::RemoveSelectedBand() {
    const int band = canvas_->Selection().Band;
    if (band < 0) return;
    layout_.Bands.erase(layout_.Bands.begin() + band);
    // Must come before the refresh: after band 1 of three is erased, index 1 would name the former
    // band 2, and LayoutChanged() would accept it.
    canvas_->Select({});
    canvas_->LayoutChanged();
    ShowProperties();
    Touched();
}

void TReportDesigner::RemoveSelectedObject() {
    const TSelection sel = canvas_->Selection();
    if (sel.Object < 0) return;
    auto& objects = layout_.Bands[sel.Band].Objects;
    objects.erase(objects.begin() + sel.Object);
    // Selects the band, as the old index may now belong to the next object, which a second press
    // would otherwise remove.
    canvas_->Select({sel.Band, -1});
    canvas_->LayoutChanged();
    ShowProperties();
    Touched();
}

QByteArray TReportDesigner::LayoutBytes() const {
    // An unchanged layout returns the very bytes it was opened with, so saving does not rewrite
    // them in another form. Without stored bytes, as for a default layout, it is serialized.
    if (layout_ == saved_layout_ && !saved_bytes_.isEmpty()) return saved_bytes_;
    return SaveLayout(layout_);
}

bool TReportDesigner::Save(QString* error) {
    try {
        if (!can_save_) throw TReportError("没有保存报表格式的权限");
        const QByteArray bytes = LayoutBytes();
        // Reports failure by an exception. The saved state below is updated only after it returns,
        // so a failed save leaves the layout marked as changed.
        if (OnSave) OnSave(bytes, layout_.Title);
        saved_layout_ = layout_;
        saved_bytes_ = bytes;
        Touched();
        // Follows Touched(), which writes the status line itself and would replace this text.
        status_->setText(QStringLiteral("已保存"));
        return true;
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
}

// Qt also comes here for Escape and for closing the window, so the question covers those ways out
// too. Without the right to save, changes are dropped without asking.
void TReportDesigner::reject() {
    if (can_save_ && layout_ != saved_layout_) {
        const auto answer =
            QMessageBox::question(this, windowTitle(), QStringLiteral("报表格式已修改，是否保存？"),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) return;
        if (answer == QMessageBox::Yes) {
            QString error;
            // If saving fails the dialog stays open, so the edits are not lost.
            if (!Save(&error)) {
                QMessageBox::warning(this, windowTitle(), error);
                return;
            }
        }
    }
    QDialog::reject();
}

}  // namespace orvane::client::report
