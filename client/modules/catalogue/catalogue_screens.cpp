/*
 * Turns a table of screen definitions into working list pages and detail forms. At start-up a
 * factory for each definition is registered under its two class names; a page hands its definition
 * on to the detail form it opens, and the form's constructor creates one control per input entry.
 * From then on the controls are found by object name, so the names in the table tie together the
 * definition, the handlers and the record columns. Screens that need more than the template
 * provides are told apart by their Hook. Pages and forms hold the definition by reference, so the
 * table must outlive them.
 */
#include "client/modules/catalogue/catalogue_screens.h"

#include <QLabel>
#include <QPushButton>
#include <QStyleOptionViewItem>

#include "client/controls/container_ops.h"
#include "client/controls/my_check.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/main_window.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "client/templates/template_common.h"

namespace orvane::client::catalogue {

namespace {

QString Q(const char* s) {
    return QString::fromUtf8(s);
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A copy counts as adding because it also creates a new record. SetCtrls uses a narrower test of
// its own, ActAdd alone.
bool Adding(const QString& mode) {
    return mode == QLatin1String("ActAdd") || mode == QLatin1String("ActCopy");
}

QString RecordText(protocol::TDataSet& ds, const char* column) {
    const int i = ds.FindColumn(column);
    // A missing column and an empty dataset both give an empty string, so callers need no check of
    // their own.
    return i < 0 || ds.IsEmpty() ? QString() : Q(ds.AsString(i));
}

// The function list as the rights tree reads it: ID, Code and the caption columns.
protocol::Bytes RightsTreeStream(const protocol::Bytes& functions) {
    protocol::TDataSet in;
    in.LoadFrom(functions);
    protocol::TDataSet out;
    // ID is added first so that it gets index 0, which the row loop relies on when it writes the
    // code there and skips that column afterwards.
    out.AddColumn("ID", protocol::TFieldType::String);
    for (const protocol::TColumnDef& c : in.Columns()) {
        // A source column whose name is already present, such as its own ID, is not added a second
        // time.
        if (out.FindColumn(c.Name) < 0) out.AddColumn(c.Name, c.DataType, c.Size);
    }
    const int code = in.ColumnIndex("Code");
    for (in.First(); !in.Eof(); in.Next()) {
        out.Append();
        // The tree's ID is the function's Code, not the ID of the source row. A row with ID 7 and
        // Code A01 comes out with ID A01 and Code A01.
        out.SetString(0, in.AsString(code));
        for (int i = 0; i < in.ColumnCount(); ++i) {
            const int to = out.FindColumn(in.Column(i).Name);
            // Index 0 is skipped so that a source ID cannot overwrite the code just stored, and -1
            // means there is no such column. Null cells are left unset.
            if (to > 0 && !in.IsNull(i)) out.SetString(to, in.AsString(i));
        }
        out.Post();
    }
    return out.SaveToBytes();
}

}  // namespace

QString DefaultUserPassword() {
    return Q(CommonSets.DefaultPassword);
}

// ---- List page.

TFormCodePage::TFormCodePage(const TScreenDef& def, QWidget* parent)
    : TFormTmpltPage(parent), def_(def) {
    setObjectName(Q(def.PageClass));
    setWindowTitle(Q(def.Caption));
    PageName = Q(def.PageName);
    SheetName = Q(def.SheetName);
    // The definition itself is captured by reference, not copied, so it has to live as long as
    // this page can open details.
    DetailFormClass = [&def]() -> TFormTmpltDetail* { return new TFormCodeDetail(def); };
}

void TFormCodePage::SetPageFormat() {
    // The keys the list works with, not for reading.
    GridPage->SetKeyFields({QStringLiteral("ID"), QStringLiteral("HandleSN")});
    const QString column = Q(def_.RedColumn);
    if (column.isEmpty()) return;
    // The column name is captured by value because the callback runs during painting, long after
    // this method has returned.
    GridPage->OnPrepareCanvas = [this, column](int row, int, QStyleOptionViewItem& option) {
        protocol::TDataSet& ds = GridPage->DataSet();
        const int c = ds.FindColumn(column.toStdString());
        // Rows outside the current view, or a dataset without the column, keep the normal
        // background. The test for a negative row stands before the cast to an unsigned type.
        if (c < 0 || row < 0 || static_cast<std::size_t>(row) >= ds.ViewCount()) return;
        // The row number is a position in the view, so the text is read through ViewString and
        // compared as displayed.
        if (Q(ds.ViewString(static_cast<std::size_t>(row), c)) == QStringLiteral("停用"))
            option.backgroundBrush = QColor(0xFF, 0, 0);
    };
}

// ---- Detail form.

TFormCodeDetail::TFormCodeDetail(const TScreenDef& def, QWidget* parent)
    : TFormTmpltDetail(parent), def_(def) {
    setObjectName(Q(def.DetailClass));
    ReportName = QStringLiteral("DefaultDetail");
    // The inputs are built before a caller can set Mode on the form, so nothing in BuildInputs may
    // depend on its value at this moment.
    BuildInputs();
}

// Only direct children of the panel are searched, so a widget nested inside a compound control is
// not mistaken for an input. The result is null for a name the definition does not have, and
// qobject_cast passes that null on to the callers' checks.
QWidget* TFormCodeDetail::Input(const QString& name) const {
    return PnlInput->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
}

void TFormCodeDetail::BuildInputs() {
    for (const TInputDef& in : def_.Inputs) {
        const QString name = Q(in.Name);
        const QString label = Q(in.Label);
        QWidget* control = nullptr;
        // Points to the same object as control, seen through its binding interface. It stays null
        // for a button, which has no label or required state to set.
        TBoundControl* bound = nullptr;
        int span = 1;
        switch (in.Kind) {
            case TInputKind::Text:
            case TInputKind::Integer:
            case TInputKind::Decimal:
            case TInputKind::Password: {
                auto* e = new TMyEdit(PnlInput);
                e->SetDataType(in.Kind == TInputKind::Integer   ? TDataType::Int
                               : in.Kind == TInputKind::Decimal ? TDataType::Dec
                                                                : TDataType::Str);
                if (in.Kind == TInputKind::Password) e->setEchoMode(QLineEdit::Password);
                e->SetEnter2Tab(true);
                control = e;
                bound = e;
                break;
            }
            case TInputKind::List: {
                auto* c = new TMyComboBox(PnlInput);
                c->SetFieldName(Q(in.Dict));
                control = c;
                bound = c;
                break;
            }
            case TInputKind::Lookup: {
                auto* g = new TMyEditGrid(PnlInput);
                g->SetKeyName(QStringLiteral("ID"));
                // Mode is read when a look-up runs, not when it is bound, so the request carries
                // the mode the form has by then.
                BindLookup(g, Q(in.Dict), [this](protocol::TGetSearchParam& p) {
                    p.ActMode = Mode.toStdString();
                });
                control = g;
                bound = g;
                break;
            }
            case TInputKind::CheckGroup: {
                auto* g = new TMyCheckGroup(PnlInput);
                g->setProperty("Rows", 3);
                // The hidden list the items are copied from when the form shows.
                auto* source = new TMyComboBox(PnlInput);
                // SetCtrls finds the list again by this name: the group StatItem has its source in
                // CbbStatItem.
                source->setObjectName(QStringLiteral("Cbb") + name);
                source->SetFieldName(Q(in.Dict));
                source->hide();
                // The caption is a widget of its own and would stay visible if only the list were
                // hidden.
                if (source->BoundLabel()) source->BoundLabel()->hide();
                control = g;
                bound = g;
                span = 2;
                break;
            }
            case TInputKind::RightsTree: {
                auto* t = new TMyCheckTree(PnlInput);
                t->setProperty("Rows", 10);
                if (Language == QLatin1String("English"))
                    t->SetRootCaption(QStringLiteral("All Rights"));
                control = t;
                bound = t;
                span = 2;
                break;
            }
            case TInputKind::Button: {
                auto* b = new QPushButton(label, PnlInput);
                control = b;
                break;
            }
        }
        control->setObjectName(name);
        if (bound) {
            bound->SetLabelCaption(label);
            bound->SetNotNull(in.Required);
        }
        PlaceInput(control, span);
        if (in.Kind == TInputKind::Password) {
            // Beside the password, outside the grid of inputs.
            auto* note = new QLabel(PnlInput);
            note->setObjectName(QStringLiteral("LblPasswordNote"));
            // The geometry is read after PlaceInput, since the note is positioned from where the
            // password ended up.
            const QRect at = control->geometry();
            // QRect::right() is left + width - 1. A password at x 100 with width 120 has right()
            // 219, so the note starts at 228 and ends at 527, and the panel then needs a minimum
            // width of 543.
            note->setGeometry(at.right() + 9, at.top(), 300, at.height());
            PnlInput->setMinimumWidth(std::max(PnlInput->minimumWidth(), note->geometry().right() + 16));
        }
    }

    // The button exists only on screens that define it; elsewhere the cast gives null and nothing
    // is connected.
    if (auto* clear = qobject_cast<QPushButton*>(Input(QStringLiteral("BtnClear")))) {
        connect(clear, &QPushButton::clicked, this, [this] {
            if (auto* g = qobject_cast<TMyCheckGroup*>(Input(QStringLiteral("StatItem"))))
                for (int i = 0; i < g->Count(); ++i) g->SetChecked(i, false);
        });
    }
    if (def_.Hook == TScreenHook::ChineseCode) {
        if (auto* name = qobject_cast<TMyEdit*>(Input(QStringLiteral("_Name"))))
            connect(name, &QLineEdit::editingFinished, this, [this] { NameExit(); });
    }
}

// Refills both codes from the trimmed name. A disabled name, an empty one or a screen lacking one
// of the three inputs leaves the existing codes as they are.
void TFormCodeDetail::NameExit() {
    auto* name = qobject_cast<TMyEdit*>(Input(QStringLiteral("_Name")));
    auto* py = qobject_cast<TMyEdit*>(Input(QStringLiteral("CodePy")));
    auto* wb = qobject_cast<TMyEdit*>(Input(QStringLiteral("CodeWb")));
    if (!name || !py || !wb || !name->isEnabled()) return;
    const std::string text = name->text().trimmed().toStdString();
    if (text.empty()) return;
    // The error is shown here because an exception must not escape from a handler into Qt's event
    // loop.
    try {
        py->setText(Q(ChineseCode(text, "Py")));
        wb->setText(Q(ChineseCode(text, "Wb86")));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TFormCodeDetail::AssignTree() {
    auto* tree = qobject_cast<TMyCheckTree*>(Input(QStringLiteral("RightsList")));
    if (!tree) return;
    protocol::TGetRsParam p;
    p.RsName = "AllRights";
    // Selects functions common to all modes (0) plus those of the current one: with DrugstoreMode
    // 2 the bracket reads DrugstoreMode=0 or DrugstoreMode=2. The space after the bracket keeps
    // the appended condition separate.
    QString where = QStringLiteral("Where IsHIS=1 And (DrugstoreMode=0 or DrugstoreMode=") +
                    QString::number(DrugstoreMode) + ") " + OnlyYbCondition();
    p.SearchStr = where.toStdString();
    tree->LoadTree(RightsTreeStream(GetRs(p).Stream), Language);
}

void TFormCodeDetail::SetCtrls() {
    // A copy is not adding in this method: its look-ups, check groups and rights are filled from
    // BDSDetail just as for an existing record.
    const bool adding = Mode == QLatin1String("ActAdd");
    // Lists of persons here are a choice, not the operator signing the record: nothing is
    // chosen for a new record (a new account must not silently belong to whoever adds it).
    for (QObject* o : PnlInput->children()) {
        auto* c = qobject_cast<TMyComboBox*>(o);
        if (!c) continue;
        c->SetLock(false);
        if (adding && c->objectName().contains(QLatin1String("Personnel"))) c->setCurrentIndex(-1);
    }
    for (const TInputDef& in : def_.Inputs) {
        const QString name = Q(in.Name);
        if (in.Kind == TInputKind::CheckGroup) {
            auto* g = qobject_cast<TMyCheckGroup*>(Input(name));
            auto* source = qobject_cast<TMyComboBox*>(Input("Cbb" + name));
            if (!g || !source) continue;
            QStringList items;
            for (int i = 0; i < source->count(); ++i) items << source->itemText(i);
            // The items must be in place before SetValue, which has nothing to tick in an empty
            // group.
            g->SetItems(items);
            if (!adding) g->SetValue(RecordText(BDSDetail, "StatItem"));
        } else if (in.Kind == TInputKind::Lookup) {
            // The stored key shows as the chosen row's name.
            auto* g = qobject_cast<TMyEditGrid*>(Input(name));
            const QString key = RecordText(BDSDetail, name.toUtf8().constData());
            if (g && !adding && !key.isEmpty()) g->SetKeyValue(key);
        }
    }
    if (def_.Hook == TScreenHook::UserGroup) {
        try {
            // The tree is loaded before its value is set, because the ticks apply to the loaded
            // functions. If fetching fails, the error is shown and the method carries on.
            AssignTree();
            if (!adding) {
                if (auto* t = qobject_cast<TMyCheckTree*>(Input(QStringLiteral("RightsList"))))
                    t->SetValue(RecordText(BDSDetail, "RightsList"));
            }
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
        }
    }
    if (def_.Hook == TScreenHook::User) {
        if (auto* note = qobject_cast<QLabel*>(Input(QStringLiteral("LblPasswordNote")))) {
            if (adding)
                note->setText(DefaultUserPassword().isEmpty()
                                  ? QStringLiteral("新用户须填写登录密码")
                                  : QStringLiteral("登录密码留空则为默认密码：") +
                                        DefaultUserPassword());
            else
                note->setText(QStringLiteral("登录密码留空表示不修改"));
        }
        // A copy starts without the original's password.
        if (auto* pw = qobject_cast<TMyEdit*>(Input(QStringLiteral("EdtPassword")))) pw->clear();
    }
}

// The password input is not bound to a column, so the template's writing does not cover it. On
// user screens the Password column is set here, after the base call, and it receives a digest
// rather than the typed text.
void TFormCodeDetail::WriteRecord() {
    TFormTmpltDetail::WriteRecord();
    if (def_.Hook != TScreenHook::User) return;
    auto* pw = qobject_cast<TMyEdit*>(Input(QStringLiteral("EdtPassword")));
    if (!pw) return;
    const int column = BDSDetail.ColumnIndex("Password");
    QString digest;
    // The text is not trimmed, so spaces count as part of the password.
    if (!pw->text().isEmpty()) {
        digest = Md5Hex(pw->text());
    } else if (Adding(Mode)) {
        // A new record has no password to keep.
        if (DefaultUserPassword().isEmpty()) {
            pw->setFocus();
            // Throwing leaves the method before the column is written; the focus has already been
            // moved to the input that needs filling.
            throw std::runtime_error(
                (LanguageTexts.Common.PleaseFill + pw->LabelCaption()).toStdString());
        }
        digest = Md5Hex(DefaultUserPassword());
    }
    // For an existing record with a blank input the digest is still empty here, so an empty string
    // is written and not the digest of an empty text.
    BDSDetail.SetString(column, digest.toStdString());
}

// ---- Registration: every definition under its two class names.

namespace {

// The lambda runs during static initialisation, and the constant exists only to trigger it.
// ScreenDefs() and the registry must therefore be usable before main starts.
const bool kRegistered = [] {
    for (const TScreenDef& def : ScreenDefs()) {
        // The factories keep this pointer, so the vector of definitions must not be changed or
        // reallocated after registration.
        const TScreenDef* d = &def;
        TScreenRegistry::Instance().RegisterClass(
            Q(def.PageClass),
            [d](const TScreenContext&) -> QWidget* { return new TFormCodePage(*d); });
        TScreenRegistry::Instance().RegisterClass(Q(def.DetailClass),
                                                  [d](const TScreenContext&) -> QWidget* {
                                                      auto* form = new TFormCodeDetail(*d);
                                                      // The constructor does not set SheetName or Mode. A
                                                      // form created through the registry gets both here
                                                      // and starts as a new record.
                                                      form->SheetName = Q(d->SheetName);
                                                      form->Mode = QStringLiteral("ActAdd");
                                                      return form;
                                                  });
    }
    return true;
}();

}  // namespace

}  // namespace orvane::client::catalogue
