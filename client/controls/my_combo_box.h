#pragma once
// A combo box whose items carry keys; Key follows the selection.

#include <QComboBox>
#include <QHash>
#include <QPointer>

#include "client/controls/bound_label.h"

namespace orvane::client {

class TRelatedGrid;

class TMyComboBox : public QComboBox, public TBoundControl {
    Q_OBJECT
  public:
    explicit TMyComboBox(QWidget* parent = nullptr);

    // The key of the selected item ("" when nothing is selected). Setting selects the first
    // item with exactly that key, or nothing.
    QString Key() const;
    // Every item's text by its key (a grid column shows names for the keys it holds).
    QHash<QString, QString> Names() const;
    void SetKey(const QString& key);
    void AddItem(const QString& text, const QString& key);
    void Clear() { clear(); }
    int ItemIndexOfKey(const QString& key) const;

    // While set the user cannot change the selection; the program still can.
    bool Lock() const { return lock_; }
    void SetLock(bool on) { lock_ = on; }
    // The dictionary the list is filled from ("" means the label caption).
    QString FieldName() const { return field_name_; }
    void SetFieldName(const QString& name) { field_name_ = name; }
    QString DictName() const { return field_name_.isEmpty() ? LabelCaption() : field_name_; }
    // When set, the list is filled with each entry's text as its key too (for fields that store
    // the text, such as a nation or a document type).
    bool ValueKeys() const { return value_keys_; }
    void SetValueKeys(bool on) { value_keys_ = on; }
    int DefaultValue() const { return default_value_; }
    void SetDefaultValue(int index);

    // A pop-up editor of the grid's current row.
    TRelatedGrid* RelatedCtrl() const { return related_; }
    void SetRelatedCtrl(TRelatedGrid* grid) { related_ = grid; }

    bool IsValid();
    void Reset();

  protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    void SelectIndex(int index);  // out of range: ignored
    void LeaveGrid();

    bool lock_ = false;
    QString field_name_;
    bool value_keys_ = false;
    int default_value_ = -1;
    TRelatedGrid* related_ = nullptr;
};

}  // namespace orvane::client
