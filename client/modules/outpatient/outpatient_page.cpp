/*
 * Turns a TListDef into a working list page. The constructor copies the definition's texts into
 * the page's own fields, SetPageFormat later applies those fields to the grid, and Marked decides
 * per row whether it is painted red. RegisterLists ties a class name to a factory that builds the
 * page from its definition when the screen is opened.
 */
#include "client/modules/outpatient/outpatient_page.h"

#include <QStyleOptionViewItem>

#include "client/controls/my_grid.h"
#include "client/core/screen_registry.h"

namespace orvane::client::outpatient {

TFormOutpatientPage::TFormOutpatientPage(QWidget* parent) : TFormTmpltPage(parent) {
    HiddenColumns = {QStringLiteral("ID")};
}

TFormOutpatientPage::TFormOutpatientPage(const TListDef& def, QWidget* parent)
    : TFormTmpltPage(parent) {
    setObjectName(QString::fromUtf8(def.PageClass));
    setWindowTitle(QString::fromUtf8(def.Caption));
    PageName = QString::fromUtf8(def.PageName);
    SheetName = QString::fromUtf8(def.SheetName);
    DetailKeyField = QString::fromUtf8(def.DetailKeyField);
    DetailFormClass = def.Detail;
    // Appended to a list that starts empty: this constructor does not go through the default one,
    // so "ID" is hidden only if the definition names it.
    for (const char* c : def.HiddenColumns) HiddenColumns << QString::fromUtf8(c);
    for (const auto& [field, title] : def.Titles)
        Titles.emplace_back(QString::fromUtf8(field), QString::fromUtf8(title));
    // A null StateColumn leaves the field empty, and SetPageFormat then installs no painting
    // handler.
    if (def.StateColumn) StateColumn = QString::fromUtf8(def.StateColumn);
    for (const char* v : def.StateValues) StateValues << QString::fromUtf8(v);
}

void TFormOutpatientPage::SetPageFormat() {
    GridPage->SetKeyFields(HiddenColumns);
    for (const auto& [field, title] : Titles) {
        if (auto c = GridPage->ColumnByField(field)) c->SetTitle(title);
    }
    for (const QString& name : MoneyColumns) {
        if (auto c = GridPage->ColumnByField(name)) c->SetDisplayFormat(QStringLiteral("0.00"));
    }
    if (StateColumn.isEmpty()) return;
    GridPage->OnPrepareCanvas = [this](int row, int, QStyleOptionViewItem& option) {
        if (Marked(row)) option.backgroundBrush = QColor(0xFF, 0, 0);
    };
}

bool TFormOutpatientPage::Marked(int row) const {
    const protocol::TDataSet& ds = GridPage->DataSet();
    const int c = ds.FindColumn(StateColumn.toStdString());
    // A row of -1 ends at the second test, so the cast to an unsigned type only sees values from 0
    // up.
    if (c < 0 || row < 0 || static_cast<std::size_t>(row) >= ds.ViewCount()) return false;
    return StateValues.contains(
        QString::fromStdString(ds.ViewString(static_cast<std::size_t>(row), c)));
}

QString TFormOutpatientPage::Current(const char* column) const {
    const protocol::TDataSet& ds = GridPage->DataSet();
    const int c = ds.FindColumn(column);
    if (c < 0 || ds.IsEmpty()) return QString();
    return QString::fromStdString(ds.AsString(c));
}

bool RegisterLists(const std::vector<TListDef>& defs) {
    for (const TListDef& def : defs) {
        // The factory keeps this pointer and not a copy, so the vector must neither move nor be
        // resized after registration.
        const TListDef* d = &def;
        TScreenRegistry::Instance().RegisterClass(
            QString::fromUtf8(def.PageClass),
            [d](const TScreenContext&) -> QWidget* { return new TFormOutpatientPage(*d); });
    }
    // The value carries no outcome; it lets a namespace-scope constant be initialised with the
    // call, which makes registration run at static initialisation.
    return true;
}

}  // namespace orvane::client::outpatient
