#pragma once
// The layout designer: the page with its bands and objects on a canvas, a property panel, and
// saving through the caller (which stores the bytes with "SetReportFormat").

#include <QDialog>
#include <QWidget>
#include <functional>
#include <optional>

#include "client/report/report_layout.h"
#include "client/report/report_render.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;
class QAction;
class QMenu;

namespace orvane::client::report {

// What is selected on the canvas: a band, or an object of a band; nothing is the page.
struct TSelection {
    int Band = -1;
    int Object = -1;
    bool operator==(const TSelection&) const = default;
};

// The page: bands stacked from the top with a caption strip above each, objects drawn as
// designed (names in brackets, not values).
class TReportCanvas : public QWidget {
    Q_OBJECT
  public:
    explicit TReportCanvas(TReportLayout& layout, QWidget* parent = nullptr);

    // Device pixels per 0.1 mm at the present zoom.
    double Scale() const;
    void SetZoom(double zoom);
    double Zoom() const { return zoom_; }
    // Moves and sizes snap to this step (0.1 mm; 1 = off).
    void SetSnap(int units) { snap_ = std::max(1, units); }
    int Snap() const { return snap_; }

    // Widget position of a point of a band (0.1 mm from its top-left corner).
    QPointF BandToWidget(int band, QPointF units) const;
    // The object's rectangle on the widget.
    QRectF ObjectRect(int band, int object) const;
    int BandTop(int band) const;  // widget y of the band's top edge (below its caption)

    TSelection Selection() const { return sel_; }
    void Select(TSelection sel);
    // Reads the layout again after an outside change (bands added or removed, page changed).
    void LayoutChanged();

    QSize sizeHint() const override;

  signals:
    void selectionChanged();
    // An object or band was moved, sized or deleted on the canvas.
    void edited();

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

  private:
    enum class Drag { None, Move, Resize, BandHeight };
    QRectF PageRect() const;
    int BandAt(double y) const;
    TSelection HitTest(const QPointF& pos) const;
    int SnapValue(double v) const;
    void MoveToBandUnder(TSelection& sel);

    TReportLayout& layout_;
    double zoom_ = 1.0;
    int snap_ = 10;
    TSelection sel_;
    Drag drag_ = Drag::None;
    QPointF press_pos_;
    TReportObject press_object_;
    int press_band_height_ = 0;
    bool dragged_ = false;
};

class TReportDesigner : public QDialog {
    Q_OBJECT
  public:
    // bytes: what the layout was loaded from (empty for a new or generated layout); saving an
    // unchanged layout hands them back as they were. can_save: the user may store layouts.
    TReportDesigner(const TReportLayout& layout, const QByteArray& bytes, bool can_save,
                    QWidget* parent = nullptr);

    // Called with the layout's bytes and title when the user saves (the caller stores them;
    // an exception's text is shown and the layout stays unsaved).
    std::function<void(const QByteArray& bytes, const QString& title)> OnSave;
    // Data and variables for the preview button (optional).
    void SetPreviewData(TReportData data, TGetValue get_value = {});

    const TReportLayout& Layout() const { return layout_; }
    // The bytes to store: the loaded bytes when nothing changed, otherwise the canonical form.
    QByteArray LayoutBytes() const;
    bool IsModified() const { return layout_ != saved_layout_ || saved_bytes_.isEmpty(); }
    bool CanSave() const { return can_save_; }
    TReportCanvas* Canvas() const { return canvas_; }

    // Saves through OnSave; false with the reason in *error when it could not.
    bool Save(QString* error = nullptr);

    // Editing operations of the tool bar (also used by tests).
    void AddObject(TObjectType type);
    void AddBand(TBandKind kind);
    void RemoveSelectedBand();
    void RemoveSelectedObject();

  protected:
    void reject() override;

  private:
    void BuildUi();
    void BuildProperties();
    void ShowProperties();
    void Apply();  // writes the property panel into the layout
    void Touched();
    void UpdateActions();
    int TargetBand() const;

    TReportLayout layout_;
    TReportLayout saved_layout_;
    QByteArray saved_bytes_;
    bool can_save_;
    bool updating_ = false;
    std::optional<TReportData> preview_data_;
    TGetValue preview_values_;

    TReportCanvas* canvas_ = nullptr;
    QAction* save_action_ = nullptr;
    QAction* remove_band_action_ = nullptr;
    QAction* remove_object_action_ = nullptr;
    QMenu* add_band_menu_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* status_ = nullptr;
    // Page properties.
    QLineEdit* title_ = nullptr;
    QComboBox* paper_ = nullptr;
    QSpinBox* paper_w_ = nullptr;
    QSpinBox* paper_h_ = nullptr;
    QComboBox* orientation_ = nullptr;
    QSpinBox* margins_[4] = {};
    QFontComboBox* page_font_ = nullptr;
    QDoubleSpinBox* page_font_size_ = nullptr;
    // Band properties.
    QLabel* band_kind_ = nullptr;
    QSpinBox* band_height_ = nullptr;
    QComboBox* band_auto_ = nullptr;
    QLineEdit* band_group_ = nullptr;
    // Object properties.
    QLabel* object_type_ = nullptr;
    QSpinBox* geometry_[4] = {};
    QLineEdit* text_ = nullptr;
    QComboBox* insert_name_ = nullptr;
    QCheckBox* own_font_ = nullptr;
    QFontComboBox* font_ = nullptr;
    QDoubleSpinBox* font_size_ = nullptr;
    QCheckBox* bold_ = nullptr;
    QCheckBox* italic_ = nullptr;
    QCheckBox* underline_ = nullptr;
    QComboBox* align_ = nullptr;
    QComboBox* valign_ = nullptr;
    QComboBox* format_ = nullptr;
    QCheckBox* frame_ = nullptr;
    QCheckBox* wrap_ = nullptr;
    QSpinBox* pen_ = nullptr;
    QWidget* text_props_ = nullptr;
    QWidget* pen_props_ = nullptr;
};

}  // namespace orvane::client::report
