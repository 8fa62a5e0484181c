/*
 * Turns what a user types into server searches and puts user-facing steps behind switchable
 * handlers. A look-up edit bound here sends its text or key through GetSearch at each change and
 * loads the answer into its drop-down grid, whose column sets depend on one right. ConfirmBox and
 * PrintReport follow the same path: an installed handler decides first, a headless run takes a
 * fallback that needs no user, and a dialog opens only after both. The handlers are process-wide,
 * so whoever installs one should put the returned one back.
 */
#include "client/templates/template_common.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>

#include "client/controls/container_ops.h"
#include "client/controls/my_check.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/controls/my_misc.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/language.h"
#include "client/core/main_window.h"
#include "client/core/messages.h"
#include "client/report/report_render.h"

namespace orvane::client {

namespace {

// The handler is built on first use, so a setter running during static initialisation already
// finds it constructed. ConfirmBox and SetConfirmHandler share this one instance.
TConfirmHandler& ConfirmSlot() {
    static TConfirmHandler handler;
    return handler;
}

TPrintHandler& PrintSlot() {
    static TPrintHandler handler;
    return handler;
}

}  // namespace

void PutField(protocol::TDataSet& ds, const char* column, const QString& value) {
    const int c = ds.FindColumn(column);
    if (c < 0) return;
    // The read-only mark is lifted for this single write and put back only where it was set, so a
    // writable column stays writable.
    const bool read_only = ds.Column(c).ReadOnly;
    if (read_only) ds.SetColumnReadOnly(c, false);
    // Null and empty differ here: QString() stores null, while a non-null empty text is stored as
    // an empty string.
    if (value.isNull())
        ds.SetNull(c);
    else
        ds.SetString(c, value.toStdString());
    if (read_only) ds.SetColumnReadOnly(c, true);
}

QString QuotedStr(const QString& text) {
    QString out = text;
    // O'Neil comes out as 'O''Neil': inner quotes are doubled before the outer pair is added, or
    // the outer pair would be doubled too.
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString BuildSearchCondition(const QString& item, const QString& relation,
                             const QString& condition) {
    if (item.isEmpty()) return QString();
    const TTemplateTexts& t = LanguageTexts.Template;
    // The relation is compared with the current language's text, so it has to come from a list
    // filled in that same language. An empty condition gives '%%'.
    if (relation.compare(t.SearchRelationLike, Qt::CaseInsensitive) == 0)
        return "Where " + item + " like " + QuotedStr("%" + condition + "%");
    if (relation.compare(t.SearchRelationEqual, Qt::CaseInsensitive) == 0)
        return "Where " + item + " = " + QuotedStr(condition);
    return QString();
}

// Reads LoginInfo at each call, so the answer follows a change of login.
bool UserHasRight(int code) {
    return HasRight(QString::fromStdString(LoginInfo.Rights), code);
}

bool InputsValid(QWidget* container) {
    try {
        // CheckInputs reports a bad input by throwing, and the exception's text becomes the
        // message shown.
        CheckInputs(container);
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// One number serves both as the grid's Tag and as the right that is tested.
constexpr int kColumnSetsRight = 860000;

void BindColumnSets(TMyEditGrid* edit, const QString& sets) {
    TMyGrid* grid = edit->SearchGrid();
    grid->setProperty("Tag", kColumnSetsRight);
    grid->SetEnabledColumnSets(UserHasRight(kColumnSetsRight));
    // The callbacks keep a plain pointer to the grid and their own copy of the name, so the grid
    // has to live as long as they can be called.
    edit->SetOnGridLoadColumnsSets([grid, sets] { LoadColumnsSets(sets, grid); });
    edit->SetOnGridSaveColumnsSets([grid, sets] { SaveColumnsSets(sets, grid); });
}

void BindLookup(TMyEditGrid* edit, const QString& search_name,
                std::function<void(protocol::TGetSearchParam&)> fill) {
    TMyGrid* grid = edit->SearchGrid();
    // The storage name is built now, so the edit needs its object name before it is bound;
    // renaming it later has no effect on the stored sets.
    BindColumnSets(edit, "Search" + edit->objectName());
    edit->OnChange = [edit, grid, search_name, fill = std::move(fill)] {
        protocol::TGetSearchParam p;
        p.SearchName = search_name.toStdString();
        // fill runs before the key or text is set, so a KeyValue or Condition1 it writes is
        // overwritten when that same field is chosen below.
        if (fill) fill(p);
        if (edit->SearchByKey())
            p.KeyValue = edit->KeyValue().toStdString();
        else
            p.Condition1 = edit->text().toStdString();
        grid->LoadData(GetSearch(p));
        // Tested again after each load, so a login that changed since the binding takes effect.
        grid->SetEnabledColumnSets(UserHasRight(kColumnSetsRight));
    };
}

QString EnglishCaption(const QString& component_name, bool is_button, const QString& prefix) {
    QString name = component_name;
    if (is_button) {
        if (name == QLatin1String("BtnYbCard")) return QStringLiteral("slot card");
        if (name == QLatin1String("BtnGh")) return QStringLiteral("Register");
        if (name == QLatin1String("BtnSetPairs")) return QStringLiteral("Set");
        if (name.startsWith(QLatin1String("Btn"))) name.remove(0, 3);
        return name;
    }
    if (name.startsWith(QLatin1Char('_'))) name.remove(0, 1);
    // The underscore is already gone, so "_PatientID" is recognised and keeps its ending, while
    // "CbbOfficeID" with prefix "Cbb" loses "ID" here and "Cbb" next, giving "Office".
    if (name.endsWith(QLatin1String("ID")) && name != QLatin1String("PatientID")) name.chop(2);
    if (!prefix.isEmpty() && name.startsWith(prefix)) name.remove(0, prefix.size());
    return name;
}

void RelabelForEnglish(QWidget* panel) {
    if (Language != QLatin1String("English")) return;
    // Covers direct children only; inputs nested in an inner container keep their captions.
    for (QObject* o : panel->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->objectName().isEmpty()) continue;
        if (qobject_cast<QPushButton*>(w)) {
            SetShownText(w, EnglishCaption(w->objectName(), true, QString()));
            continue;
        }
        // The first matching type decides the prefix. qobject_cast also accepts derived classes,
        // so a subclass with its own prefix has to be tested before its base.
        QString prefix;
        if (qobject_cast<TMyLabel*>(w))
            prefix = QStringLiteral("Lbl");
        else if (qobject_cast<TMyComboBox*>(w))
            prefix = QStringLiteral("Cbb");
        else if (qobject_cast<TMyMemo*>(w))
            prefix = QStringLiteral("Mmo");
        else if (qobject_cast<TMyDate*>(w))
            prefix = QStringLiteral("Dt");
        else if (qobject_cast<TMyCheckGroup*>(w))
            prefix = QStringLiteral("Ckg");
        else if (qobject_cast<TMyCheckTree*>(w))
            prefix = QStringLiteral("Ckt");
        else if (qobject_cast<TMyEdit*>(w))
            prefix = QStringLiteral("Edt");
        if (auto* bound = dynamic_cast<TBoundControl*>(w); bound && bound->BoundLabel())
            SetShownText(bound->BoundLabel(), EnglishCaption(w->objectName(), false, prefix));
    }
}

bool ConfirmBox(const QString& text) {
    // The handler is asked before the headless test, so an unattended program can still answer
    // Yes; without one, headless means No.
    if (ConfirmSlot()) return ConfirmSlot()(Tr(text));
    if (HeadlessPlatform()) return false;
    return QMessageBox::question(nullptr, QString(), Tr(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

TConfirmHandler SetConfirmHandler(TConfirmHandler handler) {
    // The moved-from slot is assigned again at once, so no call reads it in between.
    TConfirmHandler old = std::move(ConfirmSlot());
    ConfirmSlot() = std::move(handler);
    return old;
}

void PrintReport(const report::TReportRenderer& renderer, QWidget* parent) {
    if (PrintSlot()) {
        PrintSlot()(renderer, parent);
        return;
    }
    if (HeadlessPlatform()) {
        // Nobody to look at a preview: the pages go to a PDF beside the log.
        const QString path = QDir(AppPath.isEmpty() ? QDir::tempPath() : AppPath)
                                 .filePath(QStringLiteral("Print.pdf"));
        // The file name is fixed, so successive headless prints go to the same path.
        renderer.ExportPdf(path);
        return;
    }
    renderer.Preview(parent);
}

TPrintHandler SetPrintHandler(TPrintHandler handler) {
    TPrintHandler old = std::move(PrintSlot());
    PrintSlot() = std::move(handler);
    return old;
}

QString FieldText(const protocol::TDataSet& ds, const char* column) {
    const int c = ds.FindColumn(column);
    // Both tests come before the read: a missing column has no valid index and an empty set has no
    // current row.
    return c < 0 || ds.IsEmpty() ? QString() : QString::fromStdString(ds.AsString(c));
}

bool CommonReportValue(const QString& name, QString& value) {
    if (name == QStringLiteral("医院名称")) {
        value = HospitalName();
        return true;
    }
    if (name == QStringLiteral("医院地址")) {
        value = HospitalAddress();
        return true;
    }
    // A false answer leaves value untouched, so a caller can try its own names first and fall back
    // on this.
    return false;
}

TSearchBar CreateSearchBar(QWidget* parent) {
    const TTemplateTexts& t = LanguageTexts.Template;
    TSearchBar b{};
    // Qt ownership runs from parent to panel to the four controls, so the returned struct only
    // borrows its pointers. The caller places the panel, fills the lists and connects the button.
    b.PnlSearch = new QWidget(parent);
    b.PnlSearch->setObjectName(QStringLiteral("PnlSearch"));
    b.PnlSearch->setFixedHeight(34);
    b.CbbItem = new TMyComboBox(b.PnlSearch);
    b.CbbItem->setObjectName(QStringLiteral("CbbItem"));
    b.CbbItem->SetLabelCaption(t.SearchItem);
    b.CbbItem->setGeometry(44, 5, 130, 24);
    b.CbbRelation = new TMyComboBox(b.PnlSearch);
    b.CbbRelation->setObjectName(QStringLiteral("CbbRelation"));
    b.CbbRelation->SetLabelCaption(t.SearchRelation);
    b.CbbRelation->setGeometry(220, 5, 80, 24);
    b.EdtCondition = new TMyEdit(b.PnlSearch);
    b.EdtCondition->setObjectName(QStringLiteral("EdtCondition"));
    b.EdtCondition->SetLabelCaption(t.SearchCondition);
    b.EdtCondition->setGeometry(346, 5, 200, 24);
    b.BtnSearch = new QPushButton(t.Search, b.PnlSearch);
    b.BtnSearch->setObjectName(QStringLiteral("BtnSearch"));
    b.BtnSearch->setGeometry(556, 4, 70, 26);
    return b;
}

}  // namespace orvane::client
