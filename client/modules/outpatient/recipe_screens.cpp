/*
 * Handles western and herbal prescriptions, both writing and dispensing them, with one list and
 * one form. The caption of the opened function is parsed into a TRecipeFunction, which picks the
 * page, the item set, the prescription kind and what can be edited. The list rereads the current
 * record before correcting or dispensing and then opens the form, whose Mode decides which inputs
 * are live and how lines are loaded. Saving runs through SaveBill and DoAfterSave, dispensing
 * through BtnSendClick, and printing through ReportData and frReport1GetValue.
 */
#include "client/modules/outpatient/recipe_screens.h"

#include <QHBoxLayout>
#include <QStyleOptionViewItem>
#include <QToolBar>

#include "client/controls/container_ops.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/controls/my_misc.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "client/templates/template_common.h"

namespace orvane::client::outpatient {

namespace {


QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// The column's text in the data set's current record ("" without the column or a record).
QString RecordText(const protocol::TDataSet& ds, const char* column) {
    const int i = ds.FindColumn(column);
    return i < 0 || ds.IsEmpty() ? QString() : Q(ds.AsString(i));
}

// A look-up's drop-down list: column editing by right 860000, settings kept per control.
void SetUpLookup(TMyEditGrid* lookup, const QString& name) {
    lookup->setObjectName(name);
    // The settings name is derived from the control's name: ClinicSN gives SearchClinicSN, so
    // renaming a look-up also changes the name its columns are kept under.
    BindColumnSets(lookup, "Search" + name);
}

// The item columns the user does not type: they come with the chosen drug.
const char* const kLookedUpColumns[] = {"名称", "规格", "单位", "价格", "库存"};
// The printed lines of a prescription.
const char* const kPrintedColumns[] = {"编码", "名称", "规格", "数量", "单位", "用法", "用量"};

}  // namespace


// ---- The function.

TRecipeFunction TRecipeFunction::Of(const QString& caption) {
    TRecipeFunction f;
    // Two independent tests on the caption give four functions. A caption such as "中草药处方发药" passes
    // both and leads to ClinicHerbRecipeSend; one that passes neither means writing western
    // prescriptions. The menu captions are thus part of the program's logic and cannot be reworded
    // freely.
    f.Herb = caption.contains(U("中草药"));
    f.Dispensing = caption.endsWith(U("发药"));
    return f;
}

QString TRecipeFunction::PageName() const {
    if (Herb) return Dispensing ? U("ClinicHerbRecipeSend") : U("ClinicHerbRecipe");
    return Dispensing ? U("ClinicRecipeSend") : U("ClinicRecipe");
}

// The form keeps this text in its RecipeKind input, and the prescription query compares against
// the same spelling to tell herbal from western, so both places must agree.
QString TRecipeFunction::RecipeKind() const {
    return Herb ? U("中草药处方") : U("西成药处方");
}

// Unlike PageName this ignores Dispensing: the lines are the same whether a prescription is being
// written or handed out.
QString TRecipeFunction::ItemSet() const {
    return Herb ? U("ClinicHerbRecipe") : U("ClinicRecipe");
}

// ---- The list.

TFormClinicRecipePage::TFormClinicRecipePage(QWidget* parent) : TFormTmpltPage(parent) {
    setObjectName(QStringLiteral("TFormClinicRecipePage"));
    SheetName = QStringLiteral("ClinicRecipe");
    DetailKeyField = U("处方单号");
    DefaultSearchItem = U("日期");
    DetailFormClass = []() -> TFormTmpltDetail* { return new TFormClinicRecipeDetailMix(); };
    ActSend = new QAction(LanguageTexts.Template.RecipeSendDrug, this);
    ActSend->setObjectName(QStringLiteral("ActSend"));
    // Stays hidden until FormShow finds that the list was opened for dispensing.
    ActSend->setVisible(false);
    ToolBarAct->addAction(ActSend);
    // The tool bar creates the button when the action is added, so it can be asked for only after
    // addAction; null means there is none to name.
    if (QWidget* b = ToolBarAct->widgetForAction(ActSend)) b->setObjectName(QStringLiteral("TBtnSend"));
    connect(ActSend, &QAction::triggered, this, [this] { ActSendExecute(); });
}

void TFormClinicRecipePage::FormShow() {
    const TRecipeFunction f = Function();
    // The page name and the date condition are set ahead of the base class's FormShow at the end
    // of this method, so that they are in place when it runs.
    PageName = f.PageName();
    // Today's prescriptions first.
    EdtCondition->setText(DayText(DBDate));
    if (f.Dispensing) {
        for (QAction* a : {ActAdd, ActCopy, ActCor, ActDel}) {
            // Hiding takes the button off the tool bar, and disabling also stops the action from
            // being triggered in other ways, so a dispensing list cannot add, copy, correct or
            // delete.
            a->setVisible(false);
            a->setEnabled(false);
        }
        ActSend->setVisible(true);
    }
    TFormTmpltPage::FormShow();
}

QString TFormClinicRecipePage::Current(const char* column) const {
    return RecordText(GridPage->DataSet(), column);
}

// Rereads the list at the current record's ID. Callers stop when it returns false, so they judge a
// state only after a successful reread.
bool TFormClinicRecipePage::Reload() {
    return RefreshAt(Current("ID"));
}

void TFormClinicRecipePage::ActCorExecute() {
    // The emptiness test comes first because an empty list has no ID to reread. The reread picks
    // up a payment taken since the list was loaded.
    if (GridPage->DataSet().IsEmpty() || !Reload()) return;
    const QString state = Current("收费状态");
    // Correcting needs exactly 未收费; any other state refuses and is quoted in the message.
    if (state != U("未收费")) {
        ShowMessage(state + U("，不能修改"));
        return;
    }
    TFormTmpltPage::ActCorExecute();
}

void TFormClinicRecipePage::ActDelExecute() {
    if (GridPage->DataSet().IsEmpty()) return;
    // Deleting depends on the completion state, a different column from the payment state that
    // guards correcting.
    if (Current("完成状态") == U("已完成")) {
        ShowMessage(U("已完成，不能删除"));
        return;
    }
    TFormTmpltPage::ActDelExecute();
}

void TFormClinicRecipePage::ActSendExecute() {
    // The state as it is now: another pharmacist may have dispensed it meanwhile.
    if (GridPage->DataSet().IsEmpty() || !Reload()) return;
    if (Current("发药状态") == U("已发药")) {
        ShowMessage(U("已发药"));
        return;
    }
    // The form recognises dispensing by a Mode of "ActSend", the same text as this action's object
    // name; the two have to stay equal.
    CreateForm(ActSend);
}

void TFormClinicRecipePage::SetPageFormat() {
    GridPage->SetKeyFields({QStringLiteral("ID")});
    // Unpaid prescriptions where they are written, undispensed ones where they are dispensed.
    const bool dispensing = Function().Dispensing;
    const std::string column = dispensing ? "发药状态" : "收费状态";
    const QString open = dispensing ? U("未发药") : U("未收费");
    // column and open are captured by value because the handler runs at painting time, when the
    // locals of SetPageFormat are gone.
    GridPage->OnPrepareCanvas = [this, column, open](int row, int, QStyleOptionViewItem& option) {
        protocol::TDataSet& ds = GridPage->DataSet();
        const int c = ds.FindColumn(column);
        if (c < 0 || row < 0 || static_cast<std::size_t>(row) >= ds.ViewCount()) return;
        if (Q(ds.ViewString(static_cast<std::size_t>(row), c)) == open)
            option.palette.setColor(QPalette::Text, UnfinishedColor());
    };
}

// ---- The prescription.

TFormClinicRecipeDetailMix::TFormClinicRecipeDetailMix(QWidget* parent)
    : TFormTmpltDetailMix(parent) {
    setObjectName(QStringLiteral("TFormClinicRecipeDetailMix"));
    SheetName = QStringLiteral("ClinicRecipe");
    ReportName = QStringLiteral("ClinicRecipeBill");
    SublistKeyField = U("编码");
    BuildInputs();
}

TMyLabel* TFormClinicRecipeDetailMix::AddLabel(const char* name, const QString& caption) {
    auto* l = new TMyLabel(PnlInput);
    l->setObjectName(QString::fromLatin1(name));
    l->SetLabelCaption(caption);
    PlaceInput(l);
    return l;
}

void TFormClinicRecipeDetailMix::BuildInputs() {
    // edit and list only create the control; placing it is a separate call, which the four hidden
    // inputs further down go without. button does both.
    const auto edit = [this](const char* name, const char* label, TDataType type, bool required) {
        auto* e = NewInput<TMyEdit>(PnlInput, name, label, required);
        e->SetDataType(type);
        e->SetEnter2Tab(true);
        return e;
    };
    const auto list = [this](const char* name, const char* label, const char* dict, bool required) {
        return NewList(PnlInput, name, label, dict, required);
    };
    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, PnlInput);
        b->setObjectName(QString::fromLatin1(name));
        PlaceInput(b);
        return b;
    };

    ClinicSN = new TMyEditGrid(PnlInput);
    SetUpLookup(ClinicSN, QStringLiteral("ClinicSN"));
    ClinicSN->SetLabelCaption(U("门诊编号"));
    ClinicSN->SetNotNull(true);
    ClinicSN->OnChange = [this] { ClinicSNChange(); };
    ClinicSN->OnSetedValue = [this] { ClinicSNSetedValue(); };
    PlaceInput(ClinicSN);
    LblSN = AddLabel("LblSN", U("处方单号"));
    LblName = AddLabel("LblName", U("姓名"));
    LblSex = AddLabel("LblSex", U("性别"));
    LblAge = AddLabel("LblAge", U("年龄"));
    LblAddress = AddLabel("LblAddress", U("地址"));
    LblRegisterOffice = AddLabel("LblRegisterOffice", U("挂号科室"));
    LblRegisterDoctor = AddLabel("LblRegisterDoctor", U("挂号医生"));

    RecipeDate = new TMyDate(PnlInput);
    RecipeDate->setObjectName(QStringLiteral("RecipeDate"));
    RecipeDate->SetLabelCaption(U("处方日期"));
    RecipeDate->SetNotNull(true);
    PlaceInput(RecipeDate);
    // Whoever writes the prescription: the doctor, or the pharmacist typing a paper one.
    PersonnelID = list("PersonnelID", "操作员", "人员", false);
    PlaceInput(PersonnelID);
    OfficeID = list("OfficeID", "科室", "临床科室科室", true);
    PlaceInput(OfficeID);
    DoctorID = list("DoctorID", "医生", "医生", true);
    PlaceInput(DoctorID);
    Diagnosis = edit("Diagnosis", "临床诊断", TDataType::Str, false);
    PlaceInput(Diagnosis, 2);
    Pairs = edit("Pairs", "副数", TDataType::Int, true);
    // Together the two settings demand a value above 0, which BtnSetPairsClick checks through
    // IsValid before it copies the number to the lines.
    Pairs->SetConstraintType(QStringLiteral(">"));
    Pairs->SetConstraintValue(QStringLiteral("0"));
    PlaceInput(Pairs);
    BtnSetPairs = button("BtnSetPairs", U("设定"));
    Memo = edit("Memo", "备注", TDataType::Str, false);
    PlaceInput(Memo);
    // Starts with the staff of the western pharmacy; SetCtrls sets the dictionary again once it is
    // known whether the prescription is herbal.
    SenderID = list("SenderID", "发药员", "西药房人员启用", false);
    PlaceInput(SenderID);
    EdtName = edit("EdtName", "姓名", TDataType::Str, false);
    PlaceInput(EdtName);
    CbbSex = list("CbbSex", "性别", "Sex", false);
    PlaceInput(CbbSex);
    CbbGHY = list("CbbGHY", "挂号员", "人员启用", false);
    PlaceInput(CbbGHY);
    BtnGh = button("BtnGh", U("非医保免挂号"));

    // These four carry state and not user input: PresetCtrls, SetCtrls, SaveBill and BtnSendClick
    // write them, so they are hidden and never placed.
    IsFinish = edit("IsFinish", "完成状态", TDataType::Int, false);
    RecipeKind = edit("RecipeKind", "处方类别", TDataType::Str, false);
    IsSend = edit("IsSend", "发药状态", TDataType::Int, false);
    VerNo = edit("VerNo", "版本号", TDataType::Int, false);
    for (TMyEdit* e : {IsFinish, RecipeKind, IsSend, VerNo}) e->hide();

    RecipeDrugCode = new TMyEditGrid(PnlInput);
    SetUpLookup(RecipeDrugCode, QStringLiteral("RecipeDrugCode"));
    RecipeDrugCode->SetLabelCaption(U("编码"));
    RecipeDrugCode->OnChange = [this] { RecipeDrugCodeChange(); };
    RecipeDrugCode->OnSetedValue = [this] { RecipeDrugCodeSetedValue(); };
    // Essential drugs stand out in the list.
    RecipeDrugCode->SetOnGridPrepareCanvas([this](int row, int, QStyleOptionViewItem& option) {
        protocol::TDataSet& ds = RecipeDrugCode->SearchGrid()->DataSet();
        const int c = ds.FindColumn("基本药物");
        if (c < 0 || row < 0 || static_cast<std::size_t>(row) >= ds.ViewCount()) return;
        if (Q(ds.ViewString(static_cast<std::size_t>(row), c)) == U("是"))
            option.backgroundBrush = QColor(0xC6, 0xEF, 0xCE);
    });
    // Not placed on the input panel like the other controls: this look-up is handed over as an
    // editor for the cells of the line grid.
    AddGridEditor(RecipeDrugCode);

    BtnSend = new QPushButton(LanguageTexts.Template.RecipeSendDrug, PnlBtns);
    BtnSend->setObjectName(QStringLiteral("BtnSend"));
    // Index 1 makes it the second item of the button row. With another kind of layout the cast
    // yields null and the button is simply not inserted.
    if (auto* btns = qobject_cast<QHBoxLayout*>(PnlBtns->layout())) btns->insertWidget(1, BtnSend);
    BtnSend->hide();

    // activated fires for a choice made by the user, not for setCurrentIndex. Code that changes
    // the office itself therefore has to call FillDoctors, as ClinicSNSetedValue does.
    connect(OfficeID, &QComboBox::activated, this, [this] { OfficeIDSelect(); });
    connect(BtnSetPairs, &QPushButton::clicked, this, [this] { BtnSetPairsClick(); });
    connect(BtnGh, &QPushButton::clicked, this, [this] { BtnGhClick(); });
    connect(BtnSend, &QPushButton::clicked, this, [this] { BtnSendClick(); });
}

// A copy counts as adding: it has no stored record of its own yet, so it gets today's visits, the
// enabled doctors and a fresh version number like a new prescription.
bool TFormClinicRecipeDetailMix::Adding() const {
    return Mode == QLatin1String("ActAdd") || Mode == QLatin1String("ActCopy");
}

// Reads the loaded record and not the controls, so it still gives the stored value after the user
// has changed an input.
QString TFormClinicRecipeDetailMix::Stored(const char* column) const {
    return RecordText(BDSDetail, column);
}

void TFormClinicRecipeDetailMix::FormShow() {
    ReportName = QStringLiteral("ClinicRecipeBill");
    TFormTmpltDetailMix::FormShow();
    const bool sending = Mode == QLatin1String("ActSend");
    BtnSend->setVisible(sending);
    if (!sending) return;
    // Dispensing changes nothing but the dispenser.
    LockInputs(PnlInput);
    LockInputs(PnlBtns);
    LockInputs(this);
    // These two come after the locks on purpose: the panels and the form were locked as a whole,
    // and a lock placed later would disable them again.
    SenderID->setEnabled(true);
    BtnSend->setEnabled(true);
    BtnPrint->show();
    BtnDesign->show();
}

// Start values of a new prescription: one pair, not finished and not dispensed. The version stays
// empty until SaveBill sets it.
void TFormClinicRecipeDetailMix::PresetCtrls() {
    RecipeDate->SetDate(DateOf(DBDate));
    Pairs->setText(QStringLiteral("1"));
    IsFinish->setText(QStringLiteral("0"));
    IsSend->setText(QStringLiteral("0"));
    VerNo->clear();
    LblSN->clear();
    CbbGHY->SetKey(Q(LoginInfo.PersonnelID));
}

// Adapts the form to the function and the record. The office must already be set when this runs,
// because FillDoctors builds the doctors' list from its text; the lines are loaded last.
void TFormClinicRecipeDetailMix::SetCtrls() {
    const TRecipeFunction f = Function();
    RecipeKind->setText(f.RecipeKind());
    // A copy shows no number instead of KeyValue; DoAfterSave writes the number once the copy is
    // stored.
    LblSN->setText(Mode == QLatin1String("ActCopy") ? QString() : KeyValue);
    // A western prescription is held at 1 whatever was loaded, and the input and its button are
    // disabled below, so the number cannot change.
    if (!f.Herb) Pairs->setText(QStringLiteral("1"));
    Pairs->setEnabled(f.Herb);
    BtnSetPairs->setEnabled(f.Herb);
    // The dictionary is switched first, then the list is filled from it, and the stored key is set
    // last, since it has to be found among the new entries.
    SenderID->SetFieldName(f.Herb ? U("中草药房人员启用") : U("西药房人员启用"));
    FillDictCombos(SenderID);
    SenderID->SetKey(Stored("SenderID"));
    // The pharmacist at the counter dispenses, unless the prescription names someone.
    if (Mode == QLatin1String("ActSend") && SenderID->Key().isEmpty())
        SenderID->SetKey(Q(LoginInfo.PersonnelID));
    // A new prescription has no stored doctor, so the key already in the box is kept. Other modes,
    // copying included, go back to the doctor of the loaded record.
    FillDoctors(Mode == QLatin1String("ActAdd") ? DoctorID->Key() : Stored("DoctorID"));
    SetGridSublist();
}

void TFormClinicRecipeDetailMix::FillDoctors(const QString& key) {
    const QString office = OfficeID->currentText();
    // The dictionary name is put together from the office's text: 内科 gives 内科医生启用 while adding and
    // 内科医生 otherwise; without an office it is 医生. The wider list for stored prescriptions lets a
    // doctor who is no longer enabled still be shown.
    DoctorID->SetFieldName(office.isEmpty() ? U("医生")
                                            : office + (Adding() ? U("医生启用") : U("医生")));
    FillDictCombos(DoctorID);
    DoctorID->SetKey(key);
}

void TFormClinicRecipeDetailMix::OfficeIDSelect() {
    // The key is read before the list is refilled, so a doctor who also belongs to the new office
    // can stay chosen.
    FillDoctors(DoctorID->Key());
}

// Loads the lines and prepares them in a fixed order: the stored lines, the status marks of a
// copy, the blank filler lines, then the read-only columns. An exception on the way is shown to
// the user and skips the remaining steps.
void TFormClinicRecipeDetailMix::SetGridSublist() {
    const TRecipeFunction f = Function();
    SublistParam = {f.ItemSet().toStdString(), RecordID.toStdString(), "", ""};
    try {
        LoadSublist();
        protocol::TDataSet& ds = GridSublist->DataSet();
        if (Mode == QLatin1String("ActCopy")) {
            // A copy inserts the lines anew under its own header.
            const int status = ds.ColumnIndex(protocol::kUpdateStatusColumn);
            // Runs before the filler lines are appended, so only lines that were really copied are
            // marked as inserted here.
            for (ds.First(); !ds.Eof(); ds.Next()) {
                ds.Edit();
                ds.SetString(status, std::to_string(protocol::kStatusInserted));
                ds.Post();
            }
            ds.First();
        }
        // Fillers begin with "0" in their numeric columns. RecipeDrugCodeSetedValue relies on
        // this: it takes a 副数 of 0 as not yet set.
        AppendFillerLines([](protocol::TDataSet& line) {
            for (const char* c : {"数量", "副数", "注射费", "观察费", "库存"})
                line.SetString(line.ColumnIndex(c), "0");
        });
        for (const char* c : kLookedUpColumns) {
            if (auto column = GridSublist->ColumnByField(U(c))) column->SetReadOnly(true);
        }
        // A western line is one course; only herbal prescriptions are made up in pairs.
        if (auto column = GridSublist->ColumnByField(U("副数"))) column->SetReadOnly(!f.Herb);
        GridSublist->Refresh();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TFormClinicRecipeDetailMix::ClinicSNChange() {
    protocol::TGetSearchParam p;
    p.SearchName = "ClinicSNAll";
    // A new prescription is written for a visit of today, while a stored one may belong to an
    // earlier day, so its range stays open.
    p.Range = Adding() ? "Today" : "";
    p.ActMode = Mode.toStdString();
    p.Condition1 = ClinicSN->text().toStdString();
    ClinicSN->SearchGrid()->LoadData(GetSearch(p));
}

void TFormClinicRecipeDetailMix::ClinicSNSetedValue() {
    // A stored prescription keeps the office and doctor it was written with, even if another visit
    // is chosen.
    if (!Adding()) return;
    // The visit's office and doctor are where the prescription usually comes from.
    const int office = OfficeID->findText(LblRegisterOffice->text());
    // A visit without an office, or with one that is not in the list, leaves both boxes as they
    // are.
    if (LblRegisterOffice->text().isEmpty() || office < 0) return;
    OfficeID->setCurrentIndex(office);
    // The list must hold the new office's doctors before the visit's doctor is searched by name. A
    // name that is not found leaves the box as FillDoctors set it.
    FillDoctors(QString());
    const int doctor = DoctorID->findText(LblRegisterDoctor->text());
    if (doctor >= 0) DoctorID->setCurrentIndex(doctor);
}

void TFormClinicRecipeDetailMix::RecipeDrugCodeChange() {
    protocol::TGetSearchParam p;
    p.SearchName = Function().Herb ? "ClinicHerbRecipeCode" : "ClinicRecipeCode";
    p.ActMode = Mode.toStdString();
    p.Condition1 = RecipeDrugCode->text().toStdString();
    RecipeDrugCode->SearchGrid()->LoadData(GetSearch(p));
}

void TFormClinicRecipeDetailMix::RecipeDrugCodeSetedValue() {
    protocol::TDataSet& ds = GridSublist->DataSet();
    // A line without a drug code, such as a filler, has nothing to complete.
    if (ds.IsEmpty() || RecordText(ds, "编码").isEmpty()) return;
    // A new line is made up as often as the prescription (once for western drugs).
    const QString pairs = RecordText(ds, "副数");
    // A number already present is kept: with 7 in Pairs, a herbal line at 0 becomes 7 while one at
    // 3 stays at 3. Text that is not a number converts to 0 and is replaced as well.
    if (pairs.isEmpty() || pairs.toDouble() == 0) {
        ds.Edit();
        ds.SetString(ds.ColumnIndex("副数"),
                     (Function().Herb ? Pairs->text() : QStringLiteral("1")).toStdString());
        // The cell was set by code and not by typing, so the end of editing has to be signalled by
        // hand.
        GridSublistEditingDone();
    }
    bool number = false;
    const double price = RecordText(ds, "价格").toDouble(&number);
    if (number && price == 99999) ShowMessage(U("价格为99999，请调整"));
}

void TFormClinicRecipeDetailMix::BtnSetPairsClick() {
    if (!Pairs->IsValid()) {
        Pairs->setFocus();
        ShowMessage(LanguageTexts.Common.PleaseFill + Pairs->LabelCaption());
        return;
    }
    protocol::TDataSet& ds = GridSublist->DataSet();
    const int pairs = ds.ColumnIndex("副数");
    const int status = ds.ColumnIndex(protocol::kUpdateStatusColumn);
    // The loop moves the grid's current record, so its position is remembered and restored
    // afterwards; a position of 0 is not restored.
    const std::size_t keep = ds.RecNo();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ds.Edit();
        ds.SetString(pairs, Pairs->text().toStdString());
        // Only unchanged lines become modified. An inserted line must keep its status, or it would
        // be saved as a change to a line that was never stored.
        if (ds.AsInteger(status) == protocol::kStatusUnchanged)
            ds.SetString(status, std::to_string(protocol::kStatusModified));
        ds.Post();
    }
    if (keep > 0) ds.SetRecNo(keep);
    GridSublist->Refresh();
}

void TFormClinicRecipeDetailMix::SaveBill(QPushButton* sender) {
    // BtnSave is the finishing button; a call from another button stores the prescription as
    // unfinished, with IsFinish at 0.
    const bool finish = sender == BtnSave;
    IsFinish->setText(finish ? QStringLiteral("1") : QStringLiteral("0"));
    IsSend->setText(QStringLiteral("0"));
    // Every finishing save is a new version, counted from the stored one (a failed save
    // leaves it as it was).
    bool number = false;
    const int stored = (Adding() ? QString() : Stored("VerNo")).toInt(&number);
    // While adding, the text is empty, the conversion fails and the version starts at 0. A stored
    // 3 becomes 4 on a finishing save and stays 3 on an unfinished one.
    if (!number)
        VerNo->setText(QStringLiteral("0"));
    else
        VerNo->setText(QString::number(finish ? stored + 1 : stored));
    // The hidden inputs have to hold their final values before the base class saves the form.
    TFormTmpltDetailMix::SaveBill(sender);
}

void TFormClinicRecipeDetailMix::DoAfterSave() {
    // The visit's registration shows where it was treated.
    try {
        UpdateRegiserOffice(OfficeID->Key().toStdString(), DoctorID->Key().toStdString(),
                            ClinicSN->text().toStdString());
    } catch (const std::exception& e) {
        // The prescription is already stored at this point, so a failure here is shown but does
        // not undo or hide the save.
        ShowError(QString::fromUtf8(e.what()));
    }
    // A new or copied prescription had no number on the form until now; after the save KeyValue
    // supplies it.
    LblSN->setText(KeyValue);
}

void TFormClinicRecipeDetailMix::BtnGhClick() {
    const TCommonTexts& t = LanguageTexts.Common;
    // A name made of blanks counts as missing, and the trimmed text is also what is passed on to
    // RecipeGH.
    if (EdtName->text().trimmed().isEmpty()) {
        EdtName->setFocus();
        ShowMessage(t.PleaseFill + EdtName->LabelCaption());
        return;
    }
    // Checked in this order, so the focus lands on the first list without a choice and only one
    // message appears per click.
    for (TMyComboBox* c : {CbbSex, CbbGHY}) {
        if (c->Key().isEmpty()) {
            c->setFocus();
            ShowMessage(t.PleaseSelect + c->LabelCaption());
            return;
        }
    }
    try {
        RecipeGH(EdtName->text().trimmed().toStdString(), CbbSex->Key().toStdString(),
                 CbbGHY->Key().toStdString(),
                 DayText(GetDBDate()).toStdString());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // Reached only on success, so after an error the typed name is still there for another try.
    // The focus moves to the visit look-up, the next input to fill.
    EdtName->clear();
    ClinicSN->setFocus();
}

void TFormClinicRecipeDetailMix::BtnSendClick() {
    IsFinish->setText(QStringLiteral("1"));
    IsSend->setText(QStringLiteral("1"));
    if (SenderID->Key().isEmpty()) {
        SenderID->setFocus();
        ShowMessage(LanguageTexts.Common.PleaseSelect + SenderID->LabelCaption());
        return;
    }
    try {
        // Only the dispenser's key and the record's ID are sent. SaveBill is not involved, which
        // fits the locks FormShow puts on the other inputs.
        RecipeDrugSend(SenderID->Key().toStdString(), RecordID.toStdString());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    ShowMessage(U("已发药"));
    // The list is refreshed if the form was opened from one; a form opened by itself has no
    // PageForm.
    if (PageForm) PageForm->ActSearchExecute();
    // Printing comes before close because it reads the form's controls and lines.
    BtnPrintClick();
    close();
}

// Takes the printed lines from the grid as it stands on the form, not from storage. Names, numeric
// flags and the cells of each row follow the order of kPrintedColumns, so the three stay aligned
// by position.
report::TReportData TFormClinicRecipeDetailMix::ReportData() {
    std::vector<QString> names;
    std::vector<bool> numeric;
    for (const char* c : kPrintedColumns) {
        names.push_back(U(c));
        // Wrapped in QByteArray so that the contents are compared; == on two plain char pointers
        // would compare addresses.
        numeric.push_back(QByteArray(c) == QByteArray("数量"));
    }
    std::vector<std::vector<QString>> rows;
    protocol::TDataSet& ds = GridSublist->DataSet();
    const std::size_t keep = ds.RecNo();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        // Filler lines have no code and are left off the paper: four drugs among ten lines give
        // four rows. continue still runs Next, so the loop moves on.
        if (RecordText(ds, "编码").trimmed().isEmpty()) continue;
        std::vector<QString> row;
        // RecordText returns an empty text for a missing column, so each row has as many cells as
        // there are names.
        for (const char* c : kPrintedColumns) row.push_back(RecordText(ds, c));
        rows.push_back(std::move(row));
    }
    if (keep > 0) ds.SetRecNo(keep);
    return report::TReportData(std::move(names), std::move(rows), std::move(numeric));
}

bool TFormClinicRecipeDetailMix::frReport1GetValue(const QString& name, QString& value) {
    // Read from the controls on each call, so the print shows the form's present contents. 副数
    // becomes a text such as "7副" for herbal prescriptions and stays empty for western ones.
    const std::pair<const char*, QString> values[] = {
        {"医院名称", HospitalName()},
        {"报表标题", U("处方笺")},
        {"类别", RecipeKind->text()},
        {"处方单号", KeyValue},
        {"姓名", LblName->text()},
        {"性别", LblSex->text()},
        {"年龄", LblAge->text()},
        {"地址", LblAddress->text()},
        {"门诊编号", ClinicSN->text()},
        {"科室", OfficeID->currentText()},
        {"临床诊断", Diagnosis->text()},
        {"日期", RecipeDate->text()},
        {"医生", DoctorID->currentText()},
        {"发药员", SenderID->currentText()},
        {"副数", Function().Herb ? Pairs->text() + U("副") : QString()},
    };
    for (const auto& [key, v] : values) {
        if (name == U(key)) {
            value = v;
            return true;
        }
    }
    return TFormTmpltDetailMix::frReport1GetValue(name, value);
}

// ---- Registration: the list serves the four functions; the form opens by itself as an add.

ORVANE_REGISTER_SCREEN(TFormClinicRecipePage);
// No list page stands behind a form opened this way, so its mode and caption are set here. The
// caption has to be the function's own, because TRecipeFunction::Of tells herbal from western by
// it.
ORVANE_REGISTER_SCREEN_FACTORY("TFormClinicRecipeDetailMix", [](const TScreenContext& c) -> QWidget* {
    auto* form = new TFormClinicRecipeDetailMix();
    form->Mode = QStringLiteral("ActAdd");
    form->PageCaption = c.Function;
    return form;
});

}  // namespace orvane::client::outpatient
