#pragma once
// The caption label that every input control carries beside itself, and what the validating
// controls share (required flag and colours).

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QString>

namespace orvane::client {

enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

inline const QString kControlVersion = QStringLiteral("3.0.2013.1106");

// Keeps the label beside its control: same parent, shown, hidden, enabled and laid out with it.
class TLabelLink : public QObject {
    Q_OBJECT
  public:
    TLabelLink(QWidget* control, QLabel* label);
    ~TLabelLink() override;

    QLabel* Label() const { return label_; }
    TLabelPosition Position() const { return position_; }
    void SetPosition(TLabelPosition p);
    int Spacing() const { return spacing_; }
    void SetSpacing(int s);
    void Place();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Follow();
    QWidget* control_;
    QPointer<QLabel> label_;
    TLabelPosition position_ = lpLeft;
    int spacing_ = 3;
};

// Mixed into each control class (which is the QWidget itself).
class TBoundControl {
  public:
    virtual ~TBoundControl() = default;

    // None once the label was destroyed.
    QLabel* BoundLabel() const { return link_ ? link_->Label() : nullptr; }
    // The label's caption ("" without a label): the column the control binds to.
    QString LabelCaption() const;
    void SetLabelCaption(const QString& caption);
    TLabelPosition LabelPosition() const { return link_->Position(); }
    void SetLabelPosition(TLabelPosition p) { link_->SetPosition(p); }
    int LabelSpacing() const { return link_->Spacing(); }
    void SetLabelSpacing(int s) { link_->SetSpacing(s); }
    QString Version() const { return kControlVersion; }
    void SetVersion(const QString&) {}  // fixed

    // ---- Validating controls.
    bool NotNull() const { return not_null_; }
    void SetNotNull(bool on);
    QColor NotNullColor() const { return not_null_color_; }
    void SetNotNullColor(const QColor& c);
    QColor ErrColor() const { return err_color_; }
    void SetErrColor(const QColor& c) { err_color_ = c; }
    // The control's background colour.
    QColor Color() const;
    void SetColor(const QColor& c);
    // The window colour of an input control (what a valid control shows).
    static QColor WindowColor();

  protected:
    void InitBound(QWidget* self);
    // Valid: window colour; invalid: ErrColor. Returns valid.
    bool Mark(bool valid);
    void UpdateLabelColor();

  private:
    QWidget* self_ = nullptr;
    TLabelLink* link_ = nullptr;
    bool not_null_ = false;
    QColor not_null_color_ = Qt::blue;
    QColor err_color_ = Qt::yellow;
};

}  // namespace orvane::client
