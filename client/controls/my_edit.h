#pragma once
// A single-line edit with its label, data type check, constraint and default.

#include <QLineEdit>

#include "client/controls/bound_label.h"

namespace orvane::client {

enum class TDataType { Str, Int, Dec };

class TMyEdit : public QLineEdit, public TBoundControl {
    Q_OBJECT
  public:
    explicit TMyEdit(QWidget* parent = nullptr);

    TDataType DataType() const { return data_type_; }
    void SetDataType(TDataType t) { data_type_ = t; }
    // ">", ">=", "=", "<=", "<", "<>" (texts compare only "=" and "<>", ignoring case).
    QString ConstraintType() const { return constraint_type_; }
    void SetConstraintType(const QString& t) { constraint_type_ = t; }
    QString ConstraintValue() const { return constraint_value_; }
    void SetConstraintValue(const QString& v) { constraint_value_ = v; }
    QString DefaultValue() const { return default_value_; }
    void SetDefaultValue(const QString& v);
    bool Enter2Tab() const { return enter2tab_; }
    void SetEnter2Tab(bool on) { enter2tab_ = on; }

    // Checks the text and colours the control; never raises, shows nothing.
    virtual bool IsValid();
    virtual void Reset();

    // How the container operations load, save and quietly reset the control; a look-up edit
    // of the grid pack overrides them.
    virtual void LoadFieldText(const QString& text) { setText(text); }
    virtual QString FieldText() const { return text(); }
    virtual void ResetQuietly() { Reset(); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool Check() const;

    TDataType data_type_ = TDataType::Str;
    QString constraint_type_;
    QString constraint_value_;
    QString default_value_;
    bool enter2tab_ = false;
};

// Sends a Tab press and release to the widget, moving the focus on once the events run.
void PostTab(QWidget* w);

}  // namespace orvane::client
