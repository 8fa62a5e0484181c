/*
 * Runs the outpatient registration desk: a list of visits, and a form that records a visit, takes
 * its fees, prints the receipt and cancels a visit on the day it was made. The list checks whether
 * a visit may be edited or cancelled before the form opens, and the form's Mode then decides which
 * inputs are shown, filled or locked. Look-ups write into labels, and their handlers copy the
 * patient's data and the fees from there into inputs. From then on the amounts follow each other
 * through text-change signals. While the form is being shown, loading_ holds the look-up handlers
 * back so that stored values stay as they were.
 */
#include "client/modules/outpatient/register.h"

#include <QHBoxLayout>
#include <QToolBar>

#include "client/controls/container_ops.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "protocol/fixed_point.h"
#include "client/templates/template_common.h"

namespace orvane::client::outpatient {

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}


TMyEdit* Amount(QWidget* parent, const char* name, const char* label, bool required) {
    auto* e = NewInput<TMyEdit>(parent, name, label, required);
    e->SetDataType(TDataType::Dec);
    return e;
}


// A hidden input that carries a field of the record.
TMyEdit* Hidden(QWidget* parent, const char* name) {
    auto* e = new TMyEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->hide();
    return e;
}

// Text that can't be parsed, such as an empty field, counts as 0, so use this only where a missing
// amount may be treated as nothing. Code that must tell the two apart calls ParseFixed directly.
std::int64_t FixedOr0(const QString& text) {
    return protocol::ParseFixed(text.toStdString()).value_or(0);
}

// An amount as the form shows it.
QString Money(std::int64_t ten_thousandths) {
    // Amounts are whole numbers of ten-thousandths, so sums and differences are exact: 125000 is
    // shown as 12.50.
    return QString::fromStdString(protocol::FixedText(ten_thousandths, 2));
}

}  // namespace

// ---- The list.

TFormRegisterPage::TFormRegisterPage(QWidget* parent) : TFormOutpatientPage(parent) {
    setObjectName(QStringLiteral("TFormRegisterPage"));
    setWindowTitle(U("门诊挂号"));
    PageName = QStringLiteral("ClinicRegister");
    SheetName = QStringLiteral("ClinicRegister");
    DetailKeyField = U("门诊编号");
    DefaultSearchItem = U("日期");
    DetailFormClass = []() -> TFormTmpltDetail* { return new TFormRegisterDetail(); };
    // Hidden from the user but still needed: ActRedExecute reads both columns from the data set.
    HiddenColumns = {QStringLiteral("ID"), QStringLiteral("IsUsed")};
    StateColumn = U("状态");
    // ActCorExecute and ActRedExecute compare the state column with this same text, so all three
    // places must change together.
    StateValues = {U("已退号")};
    MoneyColumns = {U("应收金额"), U("实收金额"), U("找零金额")};
    // A visit holds money taken: it is cancelled, never deleted.
    ActDel->setVisible(false);
    ActRed = new QAction(LanguageTexts.Template.CancelRegister, this);
    ActRed->setObjectName(QStringLiteral("ActRed"));
    ToolBarAct->addAction(ActRed);
    // The toolbar creates the button when the action is added, so it can be looked up and named
    // only after addAction.
    if (QWidget* b = ToolBarAct->widgetForAction(ActRed))
        b->setObjectName(QStringLiteral("TBtnRed"));
    connect(ActRed, &QAction::triggered, this, [this] { ActRedExecute(); });
}

// The search condition is set to the current day before the base class shows the page, so it is
// already in place when the base code runs. It goes with 日期 as the default search item.
void TFormRegisterPage::FormShow() {
    EdtCondition->setText(DayText(DBDate));
    TFormOutpatientPage::FormShow();
}

// A cancelled visit can't be edited. An empty list skips the check, as there is no current record
// to read, and is left to the base class.
void TFormRegisterPage::ActCorExecute() {
    if (GridPage->DataSet().RecordCount() > 0 && Current("状态") == U("已退号")) {
        ShowMessage(U("已退号，不能修改"));
        return;
    }
    TFormOutpatientPage::ActCorExecute();
}

// Opens the form in cancelling mode once the visit has passed the checks in turn: it still exists,
// is unused, is not yet cancelled and was registered today. The record is refreshed first because
// the checks read the list's own columns, which may be out of date.
void TFormRegisterPage::ActRedExecute() {
    if (GridPage->DataSet().RecordCount() == 0) return;
    // The visit as it stands now: a prescription or a charge may have used it meanwhile.
    if (!RefreshAt(Current("ID"))) return;
    if (GridPage->DataSet().AsBoolean(GridPage->DataSet().ColumnIndex("IsUsed"))) {
        ShowMessage(U("已使用，不能退号"));
        return;
    }
    if (Current("状态") == U("已退号")) {
        ShowMessage(U("已退号"));
        return;
    }
    // The day is fetched again rather than taken from DBDate, because the rule below depends on
    // it. If it can't be fetched, the cancellation stops here.
    double today = DBDate;
    try {
        today = GetDBDate();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // The days are compared as text, so the list's 日期 column must have the format that DayText
    // produces.
    if (Current("日期") != DayText(today)) {
        ShowMessage(U("只能退当日的挂号"));
        return;
    }
    CreateForm(ActRed);
}

// ---- The form.

TFormRegisterDetail::TFormRegisterDetail(QWidget* parent) : TFormTmpltDetail(parent) {
    setObjectName(QStringLiteral("TFormRegisterDetail"));
    setWindowTitle(U("门诊挂号"));
    SheetName = QStringLiteral("ClinicRegister");
    ReportName = QStringLiteral("RegisterInvoice");
    QWidget* p = PnlInput;

    LBLSN = new QLabel(p);
    LBLSN->setObjectName(QStringLiteral("LBLSN"));
    PlaceInput(LBLSN);
    PatientID = NewInput<TMyEditGrid>(p, "PatientID", "病案编号", false);
    // The lambda reads Mode at the time of the search, not now: Mode is still to be set when the
    // constructor runs.
    BindLookup(PatientID, QStringLiteral("PatientID"),
               [this](protocol::TGetSearchParam& s) { s.ActMode = Mode.toStdString(); });
    PatientID->OnSetedValue = [this] { PatientIDSetedValue(); };
    PlaceInput(PatientID);
    Name = NewInput<TMyEdit>(p, "_Name", "姓名", true);
    PlaceInput(Name);
    SexID = NewList(p, "SexID", "性别", "Sex", true);
    PlaceInput(SexID);
    Age = NewInput<TMyEdit>(p, "Age", "年龄", false);
    PlaceInput(Age);
    RegisterDate = NewInput<TMyDate>(p, "RegisterDate", "挂号日期", true);
    PlaceInput(RegisterDate);
    Address = NewInput<TMyEdit>(p, "Address", "地址", false);
    PlaceInput(Address);
    PostCode = NewInput<TMyEdit>(p, "PostCode", "邮编", false);
    PlaceInput(PostCode);
    Tel = NewInput<TMyEdit>(p, "Tel", "电话", false);
    PlaceInput(Tel);
    Native = NewInput<TMyEdit>(p, "Native", "籍贯", false);
    PlaceInput(Native);
    OfficeID = NewList(p, "OfficeID", "科室", "临床科室科室", true);
    PlaceInput(OfficeID);
    DoctorID = NewList(p, "DoctorID", "医生", "医生启用", false);
    PlaceInput(DoctorID);
    RegisterKind = NewInput<TMyEditGrid>(p, "RegisterKind", "挂号类别", true);
    BindLookup(RegisterKind, QStringLiteral("RegisterKind"),
               [this](protocol::TGetSearchParam& s) { s.ActMode = Mode.toStdString(); });
    RegisterKind->OnSetedValue = [this] { RegisterKindSetedValue(); };
    PlaceInput(RegisterKind);
    YbKindID = NewList(p, "YbKindID", "医疗类别", "MzYlKind", false);
    PlaceInput(YbKindID);
    LblFeeRegister = NewInput<TMyLabel>(p, "LblFeeRegister", "挂号费", false);
    PlaceInput(LblFeeRegister);
    LblFeeCheck = NewInput<TMyLabel>(p, "LblFeeCheck", "诊查费", false);
    PlaceInput(LblFeeCheck);
    LblFeeBook = NewInput<TMyLabel>(p, "LblFeeBook", "病历费", false);
    PlaceInput(LblFeeBook);
    PersonnelID = NewList(p, "PersonnelID", "收费员", "收费人员", true);
    PlaceInput(PersonnelID);
    AmountShould = Amount(p, "AmountShould", "应收金额", true);
    AmountShould->setReadOnly(true);  // the register kind's fees
    PlaceInput(AmountShould);
    AmountFact = Amount(p, "AmountFact", "实收金额", true);
    PlaceInput(AmountFact);
    AmountChange = Amount(p, "AmountChange", "找零金额", false);
    AmountChange->setReadOnly(true);
    PlaceInput(AmountChange);
    Memo = NewInput<TMyMemo>(p, "Memo", "备注", false);
    PlaceInput(Memo, 2);
    RedDate = NewInput<TMyDate>(p, "RedDate", "退号日期", false);
    PlaceInput(RedDate);
    RedPersonnelID = NewList(p, "RedPersonnelID", "经手人", "人员启用", false);
    PlaceInput(RedPersonnelID);
    RedCause = NewInput<TMyEdit>(p, "RedCause", "退号原因", false);
    PlaceInput(RedCause, 2);
    // These carry values without showing them. The receipt and ShowStoredFees take the three fees
    // from the hidden amounts, not from the visible fee labels, which RegisterKindSetedValue reads
    // as look-up results.
    IsYb = Hidden(p, "IsYb");
    IsRed = Hidden(p, "IsRed");
    AmountRegister = Hidden(p, "AmountRegister");
    AmountCheck = Hidden(p, "AmountCheck");
    AmountBook = Hidden(p, "AmountBook");
    for (TMyEdit* e : {AmountRegister, AmountCheck, AmountBook}) e->SetDataType(TDataType::Dec);
    // What the patient look-up fills: one hidden label per column, copied into the inputs.
    const std::pair<QWidget*, const char*> copied[] = {
        {Name, "姓名"},     {SexID, "性别"}, {Age, "年龄"},    {Address, "地址"},
        {PostCode, "邮编"}, {Tel, "电话"},   {Native, "籍贯"},
    };
    // Each label's caption is the look-up column it stands for, and the pair kept in
    // patient_labels_ tells PatientIDSetedValue which input receives the value.
    for (const auto& [input, column] : copied) {
        auto* label = new TMyLabel(p);
        label->setObjectName("LblPatient" + input->objectName());
        label->SetLabelCaption(U(column));
        label->hide();
        patient_labels_.emplace_back(input, label);
    }

    BtnRed = new QPushButton(LanguageTexts.Template.CancelRegister, PnlBtns);
    BtnRed->setObjectName(QStringLiteral("BtnRed"));
    BtnRed->hide();
    if (auto* btns = qobject_cast<QHBoxLayout*>(PnlBtns->layout())) btns->insertWidget(1, BtnRed);
    connect(BtnRed, &QPushButton::clicked, this, [this] { BtnRedClick(); });

    // Connected after all inputs exist, since the handlers reach across to other inputs. These
    // signals also fire when code changes a value, so setting an office or an amount in this file
    // runs the handlers too.
    connect(OfficeID, &QComboBox::currentIndexChanged, this, [this] { OfficeIDSelect(); });
    connect(AmountShould, &QLineEdit::textChanged, this, [this] { AmountShouldChange(); });
    connect(AmountFact, &QLineEdit::textChanged, this, [this] { AmountFactChange(); });
}

// A copy counts as adding, so it gets the same doctor list as a new visit.
bool TFormRegisterDetail::Adding() const {
    return Mode == QLatin1String("ActAdd") || Mode == QLatin1String("ActCopy");
}

// The list's name is built from the office's text: for an office 内科 it is 内科医生启用 while adding and
// 内科医生 otherwise, so a stored visit is not limited to the enabled doctors. The key is read before
// the list is refilled and set again afterwards, because refilling replaces the entries.
void TFormRegisterDetail::FillDoctors() {
    DoctorID->SetFieldName(OfficeID->currentText() + (Adding() ? U("医生启用") : U("医生")));
    const QString key = DoctorID->Key();
    FillDictCombos(DoctorID);
    DoctorID->SetKey(key);
}

void TFormRegisterDetail::OfficeIDSelect() {
    FillDoctors();
}

void TFormRegisterDetail::FormShow() {
    // Showing the form may set the patient and register kind from the record. With this flag up,
    // their handlers don't overwrite the stored patient data and fees with look-up values.
    loading_ = true;
    TFormTmpltDetail::FormShow();
    loading_ = false;
}

// Sets the starting values of a visit. The suffix is tested before it is added, so running this or
// SetCtrls again doesn't append 启用 twice. If 普通门诊 is not in the list, findText gives -1 and
// nothing is selected.
void TFormRegisterDetail::PresetCtrls() {
    LBLSN->clear();
    // Only enabled cashiers take money.
    if (!PersonnelID->FieldName().endsWith(U("启用")))
        PersonnelID->SetFieldName(PersonnelID->FieldName() + U("启用"));
    FillDictCombos(PersonnelID);
    FillDoctors();
    RegisterDate->SetDate(DateOf(DBDate));
    YbKindID->setCurrentIndex(YbKindID->findText(U("普通门诊")));
    IsYb->setText(QStringLiteral("0"));
    IsRed->setText(QStringLiteral("0"));
    for (TMyEdit* e : {AmountRegister, AmountCheck, AmountBook}) e->clear();
    for (TMyLabel* l : {LblFeeRegister, LblFeeCheck, LblFeeBook}) l->clear();
}

// Brings the stored amounts to two decimals. An unreadable fee is shown as 0.00, while an
// unreadable total is left as it stands. Setting the totals also fires their change handlers,
// which work out the change again.
void TFormRegisterDetail::ShowStoredFees() {
    LblFeeRegister->setText(Money(FixedOr0(AmountRegister->text())));
    LblFeeCheck->setText(Money(FixedOr0(AmountCheck->text())));
    LblFeeBook->setText(Money(FixedOr0(AmountBook->text())));
    for (TMyEdit* e : {AmountShould, AmountFact, AmountChange}) {
        if (const auto v = protocol::ParseFixed(e->text().toStdString())) e->setText(Money(*v));
    }
}

// Adapts the form to Mode. The cancellation inputs appear only for ActRed; a new visit needs
// nothing more, a copy gets today's date and the enabled lists, and other modes show the stored
// visit with office, doctor and cashier locked.
void TFormRegisterDetail::SetCtrls() {
    const bool red = Mode == QLatin1String("ActRed");
    QWidget* const cancellation[] = {RedDate, RedPersonnelID, RedCause};
    for (QWidget* w : cancellation) w->setVisible(red);
    if (Mode == QLatin1String("ActAdd")) return;
    ShowStoredFees();
    if (Mode == QLatin1String("ActCopy")) {
        // A copy is a new visit of the same patient: today, taken by this cashier.
        if (!PersonnelID->FieldName().endsWith(U("启用")))
            PersonnelID->SetFieldName(PersonnelID->FieldName() + U("启用"));
        FillDictCombos(PersonnelID);
        FillDoctors();
        RegisterDate->SetDate(DateOf(DBDate));
        return;
    }
    LBLSN->setText(U("门诊编号：") + KeyValue);
    FillDoctors();
    // Comes after FillDoctors, because a stored doctor can be selected only once the list for the
    // office holds an entry for them.
    LoadInputs(BDSDetail, PnlInput, true, BindByName);
    for (TMyComboBox* c : {OfficeID, DoctorID, PersonnelID}) c->SetLock(true);
    if (!red) return;
    // Only the cancellation is filled in, all of it.
    LockInputs(PnlInput);
    // Must follow LockInputs, which works on the whole panel and so covers these three as well.
    for (QWidget* w : cancellation) w->setEnabled(true);
    // Makes the three inputs mandatory for the InputsValid check in BtnRedClick.
    RedDate->SetNotNull(true);
    RedPersonnelID->SetNotNull(true);
    RedCause->SetNotNull(true);
    RedDate->SetDate(DateOf(DBDate));
    BtnRed->show();
    BtnRed->setEnabled(true);
    // A cancellation goes through BtnRed and RegisterRed, not through the ordinary save.
    BtnSave->setEnabled(false);
    BtnPrint->hide();
    BtnDesign->hide();
}

// Copies the patient found by the look-up into the inputs, replacing what was typed there. Lists
// are matched by their text, and a text that is not in the list clears the selection. With an
// empty patient number the inputs are left alone, so a patient without a record can be typed in by
// hand.
void TFormRegisterDetail::PatientIDSetedValue() {
    if (loading_ || PatientID->text().isEmpty()) return;
    for (const auto& [input, label] : patient_labels_) {
        if (auto* combo = qobject_cast<TMyComboBox*>(input))
            combo->setCurrentIndex(combo->findText(label->text()));
        else if (auto* edit = qobject_cast<TMyEdit*>(input))
            edit->setText(label->text());
    }
}

// Takes the three fees the look-up put into the labels and derives the amount due. Fees of 5, 10
// and 1.5 give 16.50 due, 16.50 taken and 0.00 change.
void TFormRegisterDetail::RegisterKindSetedValue() {
    // Showing a stored visit keeps the fees it took.
    if (loading_) return;
    const std::optional<std::int64_t> fees[] = {protocol::ParseFixed(LblFeeRegister->text().toStdString()),
                                                protocol::ParseFixed(LblFeeCheck->text().toStdString()),
                                                protocol::ParseFixed(LblFeeBook->text().toStdString())};
    std::int64_t due = 0;
    bool readable = true;
    for (const auto& f : fees) {
        readable = readable && f.has_value();
        due += f.value_or(0);
    }
    // One unreadable fee sets the whole sum to 0, so a partial total is never presented as the
    // amount due.
    if (!readable) due = 0;
    TMyLabel* const labels[] = {LblFeeRegister, LblFeeCheck, LblFeeBook};
    for (int i = 0; i < 3; ++i) {
        if (fees[i]) labels[i]->setText(Money(*fees[i]));
    }
    AmountRegister->setText(Money(fees[0].value_or(0)));
    AmountCheck->setText(Money(fees[1].value_or(0)));
    AmountBook->setText(Money(fees[2].value_or(0)));
    AmountShould->setText(Money(due));
    // AmountShouldChange fills the amount taken only when it is empty, so it is set here to
    // replace the figure left from an earlier register kind.
    AmountFact->setText(AmountShould->text());
}

// Runs when the amount due changes, and renews both the lower limit on the amount taken and the
// change. When the amount due can't be read, the limit is lifted, as there is nothing to compare
// with.
void TFormRegisterDetail::AmountShouldChange() {
    if (AmountFact->text().isEmpty()) AmountFact->setText(AmountShould->text());
    // What is taken must cover what is due.
    const bool due = protocol::ParseFixed(AmountShould->text().toStdString()).has_value();
    AmountFact->SetConstraintType(due ? QStringLiteral(">=") : QString());
    AmountFact->SetConstraintValue(AmountShould->text());
    // Needed even if the amount taken was just filled in above: that ran this handler too, but
    // before the new limit was set.
    AmountFactChange();
}

// Change is taken minus due: 20.00 against 16.50 gives 3.50, and 15.00 gives -1.50 and fails the
// limit. If either amount is unreadable, the change is left blank. IsValid is called for what it
// shows the user; its result is not used.
void TFormRegisterDetail::AmountFactChange() {
    const auto fact = protocol::ParseFixed(AmountFact->text().toStdString());
    const auto should = protocol::ParseFixed(AmountShould->text().toStdString());
    AmountChange->setText(fact && should ? Money(*fact - *should) : QString());
    // Too little taken shows at once, not only when saving.
    if (fact && should) AmountFact->IsValid();
}

// Prints the receipt as if the print button had been pressed.
void TFormRegisterDetail::DoAfterSave() {
    BtnPrintClick();
}

// Supplies the receipt's variables and returns true for those it knows; other names go to the base
// class. A fee line joins name and amount, so a registration fee of 5 prints as 挂号费：5.00元, and an
// empty fee prints as 0.00.
bool TFormRegisterDetail::frReport1GetValue(const QString& name, QString& value) {
    const std::pair<const char*, TMyEdit*> items[] = {
        {"挂号费", AmountRegister}, {"诊查费", AmountCheck}, {"病历费", AmountBook}};
    const char* const item_names[] = {"收费项目一", "收费项目二", "收费项目三"};
    for (int i = 0; i < 3; ++i) {
        if (name == U(item_names[i])) {
            value = U(items[i].first) + U("：") + Money(FixedOr0(items[i].second->text())) +
                    U("元");
            return true;
        }
    }
    if (name == U("收费单号")) {
        value = KeyValue;
    } else if (name == U("日期")) {
        value = RegisterDate->Date().toString(QStringLiteral("yyyy-MM-dd"));
    } else if (name == U("总金额大写")) {
        // The amount in words is the amount due, not the cash handed over.
        value = CapitalAmountFixed(FixedOr0(AmountShould->text()));
    } else {
        return TFormTmpltDetail::frReport1GetValue(name, value);
    }
    return true;
}

// Cancels the visit with the date, person and cause entered. If RegisterRed fails, the error is
// shown and the form stays open with its entries, so the user can try again. The list is searched
// again only after success, and only if the form was opened from one.
void TFormRegisterDetail::BtnRedClick() {
    if (!InputsValid(PnlInput)) return;
    try {
        RegisterRed(RedDate->Date().toString(QStringLiteral("yyyy-MM-dd")).toStdString(),
                    RedPersonnelID->Key().toStdString(), RedCause->text().toStdString(),
                    RecordID.toStdString());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    ShowMessage(U("已退号"));
    if (PageForm) PageForm->ActSearchExecute();
    close();
}

namespace {

ORVANE_REGISTER_SCREEN(TFormRegisterPage);
// Opened by name, the form has no list to give it a Mode, so it starts as a new visit.
ORVANE_REGISTER_SCREEN_FACTORY("TFormRegisterDetail", [](const TScreenContext&) -> QWidget* {
    auto* form = new TFormRegisterDetail();
    form->Mode = QStringLiteral("ActAdd");
    return form;
});

}  // namespace

}  // namespace orvane::client::outpatient
