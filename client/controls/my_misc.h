/*
 * Two controls that join a Qt widget to TBoundControl and remember a default text. Setting the
 * default also shows it at once, and Reset puts it back over whatever the control holds.
 */
#pragma once
// A caption shown with its own label, and a multi-line text input.

#include <QLabel>
#include <QPlainTextEdit>

#include "client/controls/bound_label.h"

namespace orvane::client {

class TMyLabel : public QLabel, public TBoundControl {
    Q_OBJECT
  public:
    explicit TMyLabel(QWidget* parent = nullptr);

    QString DefaultValue() const { return default_value_; }
    void SetDefaultValue(const QString& v);
    void Reset() { setText(default_value_); }

  private:
    QString default_value_;
};

class TMyMemo : public QPlainTextEdit, public TBoundControl {
    Q_OBJECT
  public:
    explicit TMyMemo(QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& t) { setPlainText(t); }
    QString DefaultValue() const { return default_value_; }
    void SetDefaultValue(const QString& v);
    // Gives Mark false only when the control is required and its text is empty. Nothing is
    // trimmed, so a single blank counts as content.
    bool IsValid() { return Mark(!(NotNull() && toPlainText().isEmpty())); }
    void Reset() { setPlainText(default_value_); }

  private:
    QString default_value_;
};

}  // namespace orvane::client
