// The forms that work on a chosen stay: transfers, prepayments and the discharge settlement.

#include <QBoxLayout>
#include <QPushButton>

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
#include "client/modules/inpatient/inpatient_screens.h"
#include "client/modules/inpatient/stay.h"
#include "client/templates/template_common.h"
#include "protocol/fixed_point.h"

namespace orvane::client::inpatient {

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Copying makes a new record just as adding does, so both modes take the defaults for new records
// and go through the checks of the stay.
bool Adding(const QString& mode) {
    return mode == QLatin1String("ActAdd") || mode == QLatin1String("ActCopy");
}

// The edit is invisible but still a child of the panel, so LoadInputs can fill it by its object
// name.
TMyEdit* Hidden(QWidget* parent, const char* name) {
    auto* e = new TMyEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->hide();
    return e;
}

TMyEdit* Amount(QWidget* parent, const char* name, const char* label, bool required) {
    auto* e = NewInput<TMyEdit>(parent, name, label, required);
    e->SetDataType(TDataType::Dec);
    return e;
}

// Empty or unreadable text counts as zero, so the sums keep working while an amount is half typed.
std::int64_t Fixed(const QString& text) {
    return protocol::ParseFixed(text.trimmed().toStdString()).value_or(0);
}

// An amount as the settlement shows it: exact, "0" for anything not above zero.
QString Shown(std::int64_t v) {
    // Refund and debt are the same difference with opposite signs, so clipping leaves one of them
    // at "0": with 500 prepaid and a total of 300 the refund shows 200, and the debt of -200 shows
    // "0".
    return v > 0 ? QString::fromStdString(protocol::FixedText(v)) : QStringLiteral("0");
}

QString Money(std::int64_t v) {
    return QString::fromStdString(protocol::FixedText(v, 2));
}

}  // namespace

// ---- What the three forms share.

TFormStayDetail::TFormStayDetail(const char* search, QWidget* parent) : TFormTmpltDetail(parent) {
    Stay = new TStayPicker(PnlInput, search, true, [this](QWidget* w) { PlaceInput(w); });
    Stay->InpatientSN->SetNotNull(true);
    Stay->Mode = [this] { return Mode; };
    Stay->OnChosen = [this] { StayChosen(); };
}

// Outside the detail view, saving is open only while the chosen stay is in the ward, and choosing
// another stay evaluates this again. In ActDetail the button is left as it was.
void TFormStayDetail::StayChosen() {
    if (Mode != QLatin1String("ActDetail")) BtnSave->setEnabled(Stay->InWard());
}

// ---- 转科转床

TFormChangeInpatientDetail::TFormChangeInpatientDetail(QWidget* parent)
    : TFormStayDetail("InpatientSN", parent) {
    setObjectName(QStringLiteral("TFormChangeInpatientDetail"));
    setWindowTitle(U("转科转床详细页"));
    SheetName = QStringLiteral("ChangeInpatient");
    QWidget* p = PnlInput;
    ChangeDate = NewInput<TMyDate>(p, "ChangeDate", "日期", true);
    PlaceInput(ChangeDate);
    OfficeID = NewList(p, "OfficeID", "转至科室", "临床科室科室", true);
    PlaceInput(OfficeID);
    DoctorID = NewList(p, "DoctorID", "医生", "医生", true);
    PlaceInput(DoctorID);
    WardOfficeID = NewList(p, "WardOfficeID", "住院病区", "住院病区科室", true);
    PlaceInput(WardOfficeID);
    BedID = NewList(p, "BedID", "床位编号", "床位", true);
    PlaceInput(BedID);
    PersonnelID = NewList(p, "PersonnelID", "操作员", "人员", true);
    PlaceInput(PersonnelID);
    Memo = NewInput<TMyMemo>(p, "Memo", "备注", false);
    PlaceInput(Memo, 2);
    // The handlers are also called directly in PresetCtrls and SetCtrls, since currentIndexChanged
    // does not fire when the index stays the same.
    connect(OfficeID, &QComboBox::currentIndexChanged, this, [this] { OfficeIDSelect(); });
    connect(WardOfficeID, &QComboBox::currentIndexChanged, this, [this] { WardOfficeIDSelect(); });
}

void TFormChangeInpatientDetail::OfficeIDSelect() {
    FillStaff(DoctorID, OfficeID->currentText(), "医生", Adding(Mode));
}

void TFormChangeInpatientDetail::WardOfficeIDSelect() {
    FillStaff(PersonnelID, WardOfficeID->currentText(), "人员", Adding(Mode));
    FillStaff(BedID, WardOfficeID->currentText(), "床位", false);
}

void TFormChangeInpatientDetail::PresetCtrls() {
    ChangeDate->SetDate(DateOf(DBDate));
    OfficeIDSelect();
    WardOfficeIDSelect();
}

void TFormChangeInpatientDetail::SetCtrls() {
    if (Adding(Mode)) return;
    // The lists are filled for the present office and ward before the record is loaded; when
    // LoadInputs moves either combo to the stored entry, its handler refills the dependent lists
    // for that entry.
    OfficeIDSelect();
    WardOfficeIDSelect();
    LoadInputs(BDSDetail, PnlInput, true, BindByName);
    // Setting the number to its own loaded text is done to run the look-up, which fills in the
    // summary of the stay.
    Stay->InpatientSN->SetValue(Stay->InpatientSN->text());
}

// ---- 住院预交费

TFormInpatientPrepayDetail::TFormInpatientPrepayDetail(QWidget* parent)
    : TFormStayDetail("InpatientSNAll", parent) {
    setObjectName(QStringLiteral("TFormInpatientPrepayDetail"));
    setWindowTitle(U("预交费详细页"));
    SheetName = QStringLiteral("InpatientPrepay");
    ReportName = QStringLiteral("InpatientPrepay");
    QWidget* p = PnlInput;
    PrepayDate = NewInput<TMyDate>(p, "PrepayDate", "日期", true);
    PlaceInput(PrepayDate);
    // The member Amount hides the function of that name inside this class, so the call has to name
    // the namespace.
    Amount = inpatient::Amount(p, "Amount", "金额", true);
    Amount->SetConstraintType(QStringLiteral(">"));
    Amount->SetConstraintValue(QStringLiteral("0"));
    PlaceInput(Amount);
    PersonnelID = NewList(p, "PersonnelID", "收费员", "收费人员", true);
    PlaceInput(PersonnelID);
    Memo = NewInput<TMyMemo>(p, "Memo", "备注", false);
    PlaceInput(Memo, 2);
}

void TFormInpatientPrepayDetail::PresetCtrls() {
    PrepayDate->SetDate(DateOf(DBDate));
    FillEnabled(PersonnelID, Adding(Mode));
}

void TFormInpatientPrepayDetail::SetCtrls() {
    if (Adding(Mode)) return;
    FillEnabled(PersonnelID, Adding(Mode));
    LoadInputs(BDSDetail, PnlInput, true, BindByName);
    Stay->InpatientSN->SetValue(Stay->InpatientSN->text());
}

void TFormInpatientPrepayDetail::DoAfterSave() {
    BtnPrintClick();
}

// Names are resolved in three steps, and the first match wins: the form's own fields, then the
// captions of the stay picker, then the template.
bool TFormInpatientPrepayDetail::frReport1GetValue(const QString& name, QString& value) {
    if (name == U("住院编号")) {
        value = Stay->InpatientSN->text();
    } else if (name == U("日期")) {
        value = PrepayDate->Date().toString(QStringLiteral("yyyy-MM-dd"));
    } else if (name == U("金额")) {
        value = Money(Fixed(Amount->text()));
    } else if (name == U("收费员")) {
        value = PersonnelID->currentText();
    } else if (name == U("预交单号")) {
        value = KeyValue;
    } else {
        for (const char* caption : TStayPicker::kCaptions) {
            if (name != U(caption)) continue;
            value = Stay->Value(caption);
            return true;
        }
        return TFormTmpltDetail::frReport1GetValue(name, value);
    }
    return true;
}

// ---- 出院结算

TFormInpatientOutDetail::TFormInpatientOutDetail(QWidget* parent) : TFormStayDetail("InpatientSNNotYb", parent) {
    setObjectName(QStringLiteral("TFormInpatientOutDetail"));
    setWindowTitle(U("出院结算详细页"));
    SheetName = QStringLiteral("InpatientOut");
    ReportName = QStringLiteral("InpatientInvoice");
    QWidget* p = PnlInput;
    LblSN = NewInput<TMyLabel>(p, "LblSN", "出院单号", false);
    PlaceInput(LblSN);
    OutDate = NewInput<TMyDate>(p, "OutDate", "出院日期", true);
    PlaceInput(OutDate);
    AmountDerate = Amount(p, "AmountDerate", "减免金额", true);
    PlaceInput(AmountDerate);
    LblTotal = NewInput<TMyLabel>(p, "LblTotal", "费用合计", false);
    PlaceInput(LblTotal);
    AmountAdd = Amount(p, "AmountAdd", "出院补交", true);
    PlaceInput(AmountAdd);
    AmountFact = Amount(p, "AmountFact", "实收金额", true);
    PlaceInput(AmountFact);
    AmountChange = Amount(p, "AmountChange", "找零金额", true);
    AmountChange->setReadOnly(true);
    PlaceInput(AmountChange);
    LblRefund = NewInput<TMyLabel>(p, "LblRefund", "出院退回", false);
    PlaceInput(LblRefund);
    LblOwe = NewInput<TMyLabel>(p, "LblOwe", "欠费", false);
    PlaceInput(LblOwe);
    PersonnelID = NewList(p, "PersonnelID", "结算员", "收费人员", true);
    PlaceInput(PersonnelID);
    YbOutCauseID = NewList(p, "YbOutCauseID", "出院原因", "市医保出院原因", true);
    PlaceInput(YbOutCauseID);
    Diagnosis = NewInput<TMyMemo>(p, "Diagnosis", "出院诊断", false);
    PlaceInput(Diagnosis, 2);
    // These hold figures the settlement works with but does not show in inputs of its own: Cash
    // the total after the reduction, AmountChargeUp and AmountPrepay copies of the stay's figures
    // taken when it is chosen.
    Cash = Hidden(p, "Cash");
    AmountChargeUp = Hidden(p, "AmountChargeUp");
    AmountPrepay = Hidden(p, "AmountPrepay");
    for (TMyEdit* e : {Cash, AmountChargeUp, AmountPrepay}) e->SetDataType(TDataType::Dec);
    IsYb = Hidden(p, "IsYb");
    IsRed = Hidden(p, "IsRed");
    YbPrepaySn = Hidden(p, "YbPrepaySn");
    YbRedPrepaySn = Hidden(p, "YbRedPrepaySn");
    YbChargeSn = Hidden(p, "YbChargeSn");
    YbRedChargeSn = Hidden(p, "YbRedChargeSn");

    BtnDetail = new QPushButton(U("记账费用"), p);
    BtnDetail->setObjectName(QStringLiteral("BtnDetail"));
    PlaceInput(BtnDetail);
    GridItem = new TMyGrid(p);
    GridItem->setObjectName(QStringLiteral("GridItem"));
    GridItem->setMinimumHeight(160);
    // The title is part of the key under which the column layout is kept, so it must be set before
    // this line.
    const QString sets = U("Detail") + windowTitle();
    GridItem->OnLoadColumnsSets = [this, sets] { LoadColumnsSets(sets, GridItem); };
    GridItem->OnSaveColumnsSets = [this, sets] { SaveColumnsSets(sets, GridItem); };
    GridItem->SetFooter(U("序号"), U("合计"), {U("记账金额")});
    PlaceInput(GridItem, 2);

    connect(BtnDetail, &QPushButton::clicked, this, [this] { BtnDetailClick(); });
    // Each amount feeds the next: the reduction recalculates everything, the extra payment sets
    // the received amount and the debt, and the received amount sets the change. Setting a text in
    // code fires these handlers too, hence calculating_.
    connect(AmountDerate, &QLineEdit::textChanged, this, [this] { CalcAmount(); });
    connect(AmountAdd, &QLineEdit::textChanged, this, [this] { AmountAddChange(); });
    connect(AmountFact, &QLineEdit::textChanged, this, [this] { AmountFactChange(); });
    // The check of the stay's charges comes before the template's save.
    disconnect(BtnSave, nullptr, nullptr, nullptr);
    // With the button's other connections dropped, a click reaches BtnSaveClick just once, through
    // the check. Connected alongside the template's handler, it would save twice, the first time
    // unchecked.
    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClickChecked(); });
}

void TFormInpatientOutDetail::PresetCtrls() {
    LblSN->clear();
    OutDate->SetDate(DateOf(DBDate));
    YbOutCauseID->setCurrentIndex(YbOutCauseID->findText(U("康复")));
    AmountDerate->setText(QStringLiteral("0"));
    IsYb->setText(QStringLiteral("0"));
    IsRed->setText(QStringLiteral("0"));
    FillEnabled(PersonnelID, Adding(Mode));
    // Rows of an earlier stay must not remain in the grid, because the invoice sums its fee kinds
    // from them.
    GridItem->DataSet().Clear();
    GridItem->Refresh();
}

void TFormInpatientOutDetail::SetCtrls() {
    LblSN->setText(KeyValue);
    if (Adding(Mode)) return;
    FillEnabled(PersonnelID, Adding(Mode));
    LoadInputs(BDSDetail, PnlInput, false, BindByName);
    // A stored settlement shows what it took; the stay's summary comes with the look-up.
    calculating_ = true;
    // StayChosen returns at once for a stored settlement, so the look-up refreshes the picker but
    // does not overwrite the stored charges and prepayment with the current ones.
    Stay->InpatientSN->SetValue(Stay->InpatientSN->text());
    // With a total of 1200, a prepayment of 1000 and 150 paid at discharge, the refund is 1000 -
    // 1200, shown as "0", and the debt is 1200 - 1000 - 150 = 50.
    const std::int64_t total = Fixed(Cash->text()), prepay = Fixed(AmountPrepay->text());
    LblTotal->setText(Shown(total));
    LblRefund->setText(Shown(prepay - total));
    LblOwe->setText(Shown(total - prepay - Fixed(AmountAdd->text())));
    calculating_ = false;
    BtnDetailClick();
    if (Mode != QLatin1String("ActCancel")) return;
    // Cancelling takes no input from the user, so everything is locked. The save button is enabled
    // after the locks, because it carries out the cancellation and must remain usable whatever
    // they disabled.
    LockInputs(PnlInput);
    LockInputs(this);
    IsRed->setText(QStringLiteral("1"));
    BtnSave->setText(LanguageTexts.Template.CancelOut);
    BtnSave->setEnabled(true);
    BtnDetail->setEnabled(false);
}

void TFormInpatientOutDetail::StayChosen() {
    if (!Adding(Mode)) return;
    TFormStayDetail::StayChosen();
    AmountPrepay->setText(Stay->LblPrepay->text());
    AmountChargeUp->setText(Stay->LblChargeUp->text());
    CalcAmount();
}

// Works out the settlement from charges, reduction and prepayment. Charges of 1500 less 100 give a
// total of 1400; with 1000 prepaid, 400 is due, and with 1600 prepaid, 200 goes back. A reduction
// above the charges gives a total of 0.
void TFormInpatientOutDetail::CalcAmount() {
    if (calculating_ || !Adding(Mode)) return;
    calculating_ = true;
    const std::int64_t charged = Fixed(Stay->LblChargeUp->text()), prepay = Fixed(Stay->LblPrepay->text());
    const std::int64_t total = std::max<std::int64_t>(charged - Fixed(AmountDerate->text()), 0);
    LblTotal->setText(Shown(total));
    Cash->setText(Shown(total));
    const std::int64_t add = std::max<std::int64_t>(total - prepay, 0);
    AmountAdd->setText(Shown(add));
    LblRefund->setText(Shown(prepay - total));
    LblOwe->setText(Shown(total - prepay - add));
    calculating_ = false;
    // Setting AmountAdd above fired its handler while the flag was set, so that call did nothing;
    // it is made here once, after all amounts agree.
    AmountAddChange();
}

// Runs when the extra payment is typed or recalculated. For a total of 1400 with 1000 prepaid,
// typing 300 presets the received amount to 300, the change to 0 and the debt to 100.
void TFormInpatientOutDetail::AmountAddChange() {
    if (calculating_ || Mode == QLatin1String("ActDetail")) return;
    calculating_ = true;
    const std::int64_t add = Fixed(AmountAdd->text());
    AmountFact->setText(AmountAdd->text().trimmed().isEmpty() ? QStringLiteral("0") : Shown(add));
    AmountChange->setText(QString::fromStdString(protocol::FixedText(Fixed(AmountFact->text()) - add)));
    // What is not paid now is owed.
    LblOwe->setText(Shown(Fixed(Cash->text()) - Fixed(Stay->LblPrepay->text()) - add));
    // Paying more than is due is no settlement.
    AmountAdd->SetConstraintType(QStringLiteral("<="));
    // The limit moves with the total, so it is set anew each time: 1400 - 1000 allows at most 400,
    // and a prepayment that covers the total allows 0.
    AmountAdd->SetConstraintValue(QString::fromStdString(
        protocol::FixedText(std::max<std::int64_t>(Fixed(Cash->text()) - Fixed(Stay->LblPrepay->text()), 0))));
    AmountFact->SetConstraintType(QStringLiteral(">="));
    AmountFact->SetConstraintValue(AmountAdd->text());
    calculating_ = false;
}

// Receiving 500 for 400 due gives a change of 100. Receiving less gives a negative change, which
// the lower limit set on AmountFact in AmountAddChange rules out.
void TFormInpatientOutDetail::AmountFactChange() {
    if (calculating_) return;
    AmountChange->setText(
        QString::fromStdString(protocol::FixedText(Fixed(AmountFact->text()) - Fixed(AmountAdd->text()))));
}

// A new settlement is refused when the check finds charges below zero, and also when the check
// itself fails. Other modes, such as cancelling, go straight to the save.
void TFormInpatientOutDetail::BtnSaveClickChecked() {
    if (Adding(Mode)) {
        try {
            if (CheckInpatientOut(Stay->InpatientSN->text().toStdString()) > 0) {
                ShowMessage(U("费用清单中，有为负数的记录，请修正后办理出院"));
                return;
            }
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
            return;
        }
    }
    BtnSaveClick();
}

// The rows loaded here are both for the user to read and for KindAmount to sum on the invoice.
// Without a stay number no request is sent.
void TFormInpatientOutDetail::BtnDetailClick() {
    const QString sn = Stay->InpatientSN->text();
    if (sn.isEmpty()) {
        ShowMessage(U("请先输入住院编号"));
        Stay->InpatientSN->setFocus();
        return;
    }
    try {
        protocol::TGetRsParam p;
        p.RsName = "InpatientOutDetail";
        p.SearchStr = (U("where 住院编号=") + QuotedStr(sn)).toStdString();
        const TRsAnswer rs = GetRs(p);
        GridItem->LoadData(std::string_view(rs.Stream.data(), rs.Stream.size()));
        GridItem->SetKeyFields({U("住院编号"), QStringLiteral("IsInInvoice")});
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    if (Adding(Mode)) BtnSave->setEnabled(Stay->InWard());
}

// A row counts under its own kind if IsInInvoice is 1, and under 其他费 otherwise: a 西药费 row of 100
// with 1 and another of 20 with 0 give 100 and 20. Without an IsInInvoice column all rows go to
// 其他费; without the kind or amount column the sum is 0.
std::int64_t TFormInpatientOutDetail::KindAmount(const QString& kind) const {
    const protocol::TDataSet& ds = GridItem->DataSet();
    const int kind_col = ds.FindColumn("费用类别"), amount_col = ds.FindColumn("记账金额"),
              boxed_col = ds.FindColumn("IsInInvoice");
    if (kind_col < 0 || amount_col < 0) return 0;
    const bool others = kind == U("其他费");
    std::int64_t sum = 0;
    for (std::size_t r = 0; r < ds.ViewCount(); ++r) {
        const bool boxed = boxed_col >= 0 && ds.ViewString(r, boxed_col) == "1";
        const bool match = others ? !boxed : boxed && QString::fromStdString(ds.ViewString(r, kind_col)) == kind;
        if (match) sum += Fixed(QString::fromStdString(ds.ViewString(r, amount_col)));
    }
    return sum;
}

void TFormInpatientOutDetail::DoAfterSave() {
    if (!Adding(Mode)) return;
    LblSN->setText(KeyValue);
    BtnPrintClick();
}

bool TFormInpatientOutDetail::frReport1GetValue(const QString& name, QString& value) {
    // The first ten characters are the date part. A date that cannot be read leaves its fields and
    // the length of stay empty. From 3 March to 8 March counts as 5 days, a same-day discharge as
    // 0.
    const QDate in = QDate::fromString(Stay->Value("入院日期").left(10), QStringLiteral("yyyy-MM-dd"));
    const QDate out = OutDate->Date();
    const std::pair<const char*, QString> texts[] = {
        {"出院单号", KeyValue},
        {"姓名", Stay->Value("姓名")},
        {"月一", in.isValid() ? QString::number(in.month()) : QString()},
        {"日一", in.isValid() ? QString::number(in.day()) : QString()},
        {"月二", out.isValid() ? QString::number(out.month()) : QString()},
        {"日二", out.isValid() ? QString::number(out.day()) : QString()},
        {"住院天数", in.isValid() && out.isValid() ? QString::number(in.daysTo(out)) : QString()},
        {"床位编号", Stay->Value("床位编号")},
        {"结算员", PersonnelID->currentText()},
        {"减免金额", Money(Fixed(AmountDerate->text()))},
        // The hospital settles uninsured stays only: every drug is paid by the patient.
        {"自费药品", Money(KindAmount(U("西药费")) + KindAmount(U("中成药费")) + KindAmount(U("中草药费")))},
        {"费用合计", Money(Fixed(LblTotal->text()))},
        {"大写费用合计", CapitalAmountFixed(Fixed(LblTotal->text()))},
        {"住院预交金", Money(Fixed(AmountPrepay->text()))},
        {"出院补交款", Money(Fixed(AmountAdd->text()))},
        {"出院退回款", Money(Fixed(LblRefund->text()))},
        {"欠费", Money(Fixed(LblOwe->text()))},
    };
    for (const auto& [caption, text] : texts) {
        if (name != U(caption)) continue;
        value = text;
        return true;
    }
    // The template is asked before the fee kinds, because KindAmount accepts any text and gives 0
    // for an unknown one, so nothing after it could be reached.
    if (TFormTmpltDetail::frReport1GetValue(name, value)) return true;
    // Any other name is a fee kind of the charge list.
    value = Money(KindAmount(name));
    return true;
}

}  // namespace orvane::client::inpatient
