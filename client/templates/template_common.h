#pragma once
// What the form templates share: the search condition, the rights test, English captions, and
// the two points where a screen would wait on the user (confirmation, print preview), both
// replaceable so that a program without a display never blocks.

#include <QPushButton>
#include <QString>
#include <functional>

#include "client/controls/my_combo_box.h"
#include "client/controls/my_edit.h"
#include "protocol/dataset.h"
#include "protocol/records.h"

class QWidget;

namespace orvane::client {

namespace report {
class TReportRenderer;
}
class TMyEditGrid;

// Text in single quotes with every single quote inside doubled.
QString QuotedStr(const QString& text);

// Writes a column of the current row, read-only or not; a null text writes null. A missing
// column is left alone.
void PutField(protocol::TDataSet& ds, const char* column, const QString& value);
// A column of the current row as text ("" for a missing column).
QString FieldText(const protocol::TDataSet& ds, const char* column);

// The condition of a one-line search bar: "Where item like '%cond%'" for the like relation,
// "Where item = 'cond'" for the equal relation (relations compared ignoring case with the
// language texts), "" without an item or with another relation.
QString BuildSearchCondition(const QString& item, const QString& relation,
                             const QString& condition);

// The one-line search bar (item, relation, condition, search button) that list, item and
// code-mapping screens share.
struct TSearchBar {
    QWidget* PnlSearch;
    TMyComboBox* CbbItem;
    TMyComboBox* CbbRelation;
    TMyEdit* EdtCondition;
    QPushButton* BtnSearch;
};
TSearchBar CreateSearchBar(QWidget* parent);

// Rights list "All" (any case) or containing the decimal code.
bool UserHasRight(int code);

// Checks every input of the container (CheckInputs); false, with the first fault shown, when one
// is missing or bad.
bool InputsValid(QWidget* container);

// Makes the edit a look-up over the "GetSearch" definition search_name: each change of its text
// searches with the text as Condition1 (with the key as KeyValue while the program sets a key);
// fill adds what the screen passes besides (Range, ActMode, Condition2). The drop-down list has
// Tag 860000, its columns may be changed by users with that right and are stored as "Search"
// + the edit's name.
void BindLookup(TMyEditGrid* edit, const QString& search_name,
                std::function<void(protocol::TGetSearchParam&)> fill = {});
// A look-up's drop-down list: Tag 860000, its columns changed by users with that right and
// stored under `sets`.
void BindColumnSets(TMyEditGrid* edit, const QString& sets);

// A labelled input control of a form, named as the record column it binds; created on parent,
// not placed.
template <typename T>
T* NewInput(QWidget* parent, const char* name, const char* label, bool required) {
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->SetLabelCaption(QString::fromUtf8(label));
    w->SetNotNull(required);
    return w;
}
// The same for a pick list filled from a dictionary.
inline TMyComboBox* NewList(QWidget* parent, const char* name, const char* label, const char* dict,
                            bool required) {
    auto* c = NewInput<TMyComboBox>(parent, name, label, required);
    c->SetFieldName(QString::fromUtf8(dict));
    return c;
}

// The caption an input gets when the interface language is English, from its component name.
QString EnglishCaption(const QString& component_name, bool is_button, const QString& prefix);
// In English, labels the named inputs and buttons of an input panel from their component names;
// the program keeps reading its own captions.
void RelabelForEnglish(QWidget* panel);

// Yes/No question; true for Yes.
using TConfirmHandler = std::function<bool(const QString& text)>;
bool ConfirmBox(const QString& text);
// Returns the previous handler; an empty handler restores the dialog.
TConfirmHandler SetConfirmHandler(TConfirmHandler handler);

// Where a screen's print goes: the preview with printing by default.
using TPrintHandler = std::function<void(const report::TReportRenderer& renderer, QWidget* parent)>;
void PrintReport(const report::TReportRenderer& renderer, QWidget* parent);
TPrintHandler SetPrintHandler(TPrintHandler handler);

// The report variables every print knows ("医院名称", "医院地址").
bool CommonReportValue(const QString& name, QString& value);

}  // namespace orvane::client
