// Ward dispensing and returns: the pharmacy lists a ward's executed (or refunded) drug lines of a
// day, saves a bill for them, has the server link the lines to the bill, and prints it.

#include <QBoxLayout>
#include <QPushButton>

#include "client/controls/container_ops.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "client/modules/orders/order_desks.h"
#include "client/modules/orders/order_names.h"
#include "client/templates/template_common.h"
#include "client/templates/tmplt_page.h"

namespace orvane::client::orders {

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// A copy counts as a new bill here: it has no linked lines yet, so its lines are chosen by state
// and not by bill.
bool Adding(const QString& mode) {
    return mode == QLatin1String("ActAdd") || mode == QLatin1String("ActCopy");
}

// The dispensing kinds of a pharmacy module.
QStringList KindsOf(const QString& module) {
    // The result is never empty, which lets the list page put it straight into an "in (...)"
    // condition. A module not named here gets all four kinds.
    if (module == U("西药房管理")) return {U("口服"), U("非口服"), U("输液")};
    if (module == U("中草药房管理")) return {U("中草药")};
    return {U("口服"), U("非口服"), U("输液"), U("中草药")};
}

// The dispensers of a module: the pharmacy's staff.
QString DispensersOf(const QString& module) {
    if (module == U("西药房管理")) return U("西药房人员");
    if (module == U("中草药房管理")) return U("中草药房人员");
    if (module == U("药房管理")) return U("药房人员");
    return U("住院药房人员");
}

// A record set's rows into a data set (the print's rows).
void LoadRows(protocol::TDataSet& ds, const protocol::TGetRsParam& p) {
    // The stream is kept in a named local because the string_view only points into it; it has to
    // outlive the LoadFrom call.
    const protocol::Bytes stream = GetRs(p).Stream;
    ds.LoadFrom(std::string_view(stream.data(), stream.size()));
}

// Quotes each value and joins them with commas. An empty list gives an empty string, which would
// make "in ()", so callers pass at least one value.
QString InList(const QStringList& values) {
    QStringList quoted;
    for (const QString& v : values) quoted << QuotedStr(v);
    return quoted.join(',');
}

}  // namespace

// ---- The lists.

TFormDoctorAdviceDrugSendPage::TFormDoctorAdviceDrugSendPage(QWidget* parent) : TFormOutpatientPage(parent) {
    setObjectName(QStringLiteral("TFormDoctorAdviceDrugSendPage"));
    setWindowTitle(U("医嘱摆药列表页"));
    PageName = SheetName = QStringLiteral("DoctorAdviceDrugSend");
    DetailKeyField = U("摆药单号");
    HiddenColumns = {QStringLiteral("ID")};
    // The page creates its detail form through this function, which ties the list to the matching
    // bill class.
    DetailFormClass = []() -> TFormTmpltDetail* { return new TFormDoctorAdviceDrugSendDetail(); };
    // A bill is its linked lines: it is neither corrected nor deleted.
    ActCor->setVisible(false);
    ActDel->setVisible(false);
    ActCopy->setVisible(false);
}

void TFormDoctorAdviceDrugSendPage::FormShow() {
    // The module name travels in the "Hint" property. Only the two single-kind pharmacies narrow
    // the list, and the condition has to be set before the base FormShow runs.
    const QString module = property("Hint").toString();
    if (module == U("西药房管理") || module == U("中草药房管理"))
        ExtraWhere = "摆药类别 in (" + InList(KindsOf(module)) + ")";
    TFormOutpatientPage::FormShow();
}

TFormDoctorAdviceDrugRedSendPage::TFormDoctorAdviceDrugRedSendPage(QWidget* parent) : TFormOutpatientPage(parent) {
    setObjectName(QStringLiteral("TFormDoctorAdviceDrugRedSendPage"));
    setWindowTitle(U("医嘱退药列表页"));
    PageName = SheetName = QStringLiteral("DoctorAdviceDrugRedSend");
    DetailKeyField = U("退药单号");
    HiddenColumns = {QStringLiteral("ID")};
    DetailFormClass = []() -> TFormTmpltDetail* { return new TFormDoctorAdviceDrugRedSendDetail(); };
    ActCor->setVisible(false);
    ActDel->setVisible(false);
    ActCopy->setVisible(false);
}

// ---- What the two bills share.

TFormWardDrugBill::TFormWardDrugBill(QWidget* parent) : TFormTmpltDetail(parent) {
    // Builds the inputs both bills have. PersonnelID and Memo are left to the derived
    // constructors, which must create them, since FormShow and the report values use them without
    // a check.
    QWidget* p = PnlInput;
    WardOfficeID = NewList(p, "WardOfficeID", "住院病区", "住院病区科室", true);
    PlaceInput(WardOfficeID);
    SendDate = NewInput<TMyDate>(p, "SendDate", "日期", true);
    PlaceInput(SendDate);
    // The bed filter and the lines sit below the header: they are not part of the record.
    auto* lines = new QWidget(this);
    lines->setObjectName(QStringLiteral("PnlLines"));
    auto* box = new QVBoxLayout(lines);
    auto* bar = new QHBoxLayout();
    // The filter's parent is the lines panel, not PnlInput, so the checks made on PnlInput do not
    // concern it.
    BedFilter = NewInput<TMyComboBox>(lines, "BedFilter", "床位编号", false);
    BtnDetail1 = new QPushButton(U("待处理"), lines);
    BtnDetail1->setObjectName(QStringLiteral("BtnDetail1"));
    BtnDetail2 = new QPushButton(U("已处理"), lines);
    BtnDetail2->setObjectName(QStringLiteral("BtnDetail2"));
    bar->addWidget(BedFilter);
    bar->addWidget(BtnDetail1);
    bar->addWidget(BtnDetail2);
    bar->addStretch(1);
    box->addLayout(bar);
    GridItem = new TMyGrid(lines);
    GridItem->setObjectName(QStringLiteral("GridItem"));
    GridItem->setProperty("Tag", 860000);
    // The title is read when the callback runs, not here. The derived constructors set it later,
    // so each kind of bill keeps its column settings under its own name.
    GridItem->OnLoadColumnsSets = [this] { LoadColumnsSets("Detail" + windowTitle(), GridItem); };
    GridItem->OnSaveColumnsSets = [this] { SaveColumnsSets("Detail" + windowTitle(), GridItem); };
    box->addWidget(GridItem, 1);
    // Places the panel right after the header with stretch 1, so the grid takes up the spare
    // height. With a layout that is not a box layout the panel is not inserted.
    if (auto* form = qobject_cast<QBoxLayout*>(layout())) form->insertWidget(form->indexOf(PnlInput) + 1, lines, 1);
    connect(WardOfficeID, &QComboBox::currentIndexChanged, this, [this] { WardOfficeIDSelect(); });
    connect(BtnDetail1, &QPushButton::clicked, this, [this] { BtnDetail1Click(); });
    connect(BtnDetail2, &QPushButton::clicked, this, [this] { BtnDetail2Click(); });
}

// A bill opened from a list takes the module of that list; one opened without a list reads its own
// "Hint".
QString TFormWardDrugBill::Module() const {
    return PageForm ? PageForm->property("Hint").toString() : property("Hint").toString();
}

void TFormWardDrugBill::FormShow() {
    // The staff list depends on the module, which is not known in the constructor. It replaces the
    // dictionary given there and has to be set before the base method runs.
    PersonnelID->SetFieldName(DispensersOf(Module()));
    TFormTmpltDetail::FormShow();
}

void TFormWardDrugBill::WardOfficeIDSelect() {
    OfferWardBeds(BedFilter, WardOfficeID->currentText());
}

// A new bill starts on the current day with an empty grid, so the user has to list lines before
// saving.
void TFormWardDrugBill::PresetCtrls() {
    SendDate->SetDate(DateOf(DBDate));
    WardOfficeIDSelect();
    GridItem->Close();
}

// The beds are refilled first, which sets the filter to "全部"; the lines of the stored bill are
// then listed without a bed restriction.
void TFormWardDrugBill::SetCtrls() {
    if (Adding(Mode)) return;
    // A stored bill shows its own lines.
    WardOfficeIDSelect();
    ListLines(true);
}

QString TFormWardDrugBill::Date() const {
    return SendDate->Date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Prints the grid's rows when rs is null, otherwise the rows of that record set for the current
// bill. If loading fails, the error is shown and nothing prints. The report's rows are cleared
// after printing, while the grid keeps its own.
void TFormWardDrugBill::PrintRows(const char* rs) {
    BDSReport = GridItem->DataSet();
    if (rs) {
        try {
            protocol::TGetRsParam p;
            p.RsName = rs;
            p.SearchStr = Condition(false, Bill()).toStdString();
            LoadRows(BDSReport, p);
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
            return;
        }
    }
    TFormTmpltDetail::BtnPrintClick();
    BDSReport.Clear();
}

bool TFormWardDrugBill::frReport1GetValue(const QString& name, QString& value) {
    if (name == U("住院病区")) value = WardOfficeID->currentText();
    else if (name == U("日期")) value = Date();
    else if (name == U("备注")) value = Memo->text();
    else return TFormTmpltDetail::frReport1GetValue(name, value);
    return true;
}

// Treats "0" like an empty id, so that Condition falls back to the state of the lines when there
// is no stored bill.
QString TFormWardDrugBill::Bill() const {
    return RecordID.isEmpty() || RecordID == QLatin1String("0") ? QString() : RecordID;
}

// The text begins with " and ", so it can only be appended to a condition that already has a term.
// Without a chosen bed it is empty and changes nothing.
QString TFormWardDrugBill::BedCondition() const {
    const QString bed = BedFilter->currentText();
    if (bed.isEmpty() || bed == U("全部")) return {};
    return " and 床位编号=" + QuotedStr(bed);
}

// While adding, done chooses between handled and waiting lines. For a stored bill its id decides
// and done has no effect. The grid is closed before the server is asked, so after a failure it
// does not show the lines of an earlier search.
bool TFormWardDrugBill::ListLines(bool done) {
    try {
        protocol::TGetRsParam p;
        p.RsName = RsName().toStdString();
        p.SearchStr = Condition(done, Adding(Mode) ? QString() : RecordID).toStdString();
        GridItem->Close();
        GridItem->LoadData(GetRs(p).Stream);
        GridItem->DataSet().First();
        GridItem->Refresh();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// Listing waiting lines needs the complete header, because these are the lines a save will take.
void TFormWardDrugBill::BtnDetail1Click() {
    if (!InputsValid(PnlInput)) return;
    ListLines(false);
}

// Looking up handled lines needs the ward alone, so the dispenser may still be blank.
void TFormWardDrugBill::BtnDetail2Click() {
    if (WardOfficeID->currentText().isEmpty()) {
        ShowMessage(U("请先选择住院病区"));
        return;
    }
    ListLines(true);
}

// Collects the ids of the lines in the grid's view, so a bed filter used when listing also limits
// what the bill takes. A missing "医嘱ID" column gives the same empty string as an empty grid, and
// the save stops on it.
QString TFormWardDrugBill::OrderIds() const {
    const protocol::TDataSet& ds = GridItem->DataSet();
    const int c = ds.FindColumn("医嘱ID");
    QStringList ids;
    for (std::size_t i = 0; c >= 0 && i < ds.ViewCount(); ++i)
        ids << QuotedStr(QString::fromStdString(ds.ViewString(i, c)));
    return ids.join(',');
}

// ---- 医嘱摆药

TFormDoctorAdviceDrugSendDetail::TFormDoctorAdviceDrugSendDetail(QWidget* parent) : TFormWardDrugBill(parent) {
    setObjectName(QStringLiteral("TFormDoctorAdviceDrugSendDetail"));
    setWindowTitle(U("医嘱摆药详细页"));
    SheetName = QStringLiteral("DoctorAdviceDrugSend");
    SendKind = NewInput<TMyComboBox>(PnlInput, "SendKind", "摆药类别", true);
    SendKind->SetValueKeys(true);
    PlaceInput(SendKind);
    PersonnelID = NewList(PnlInput, "PersonnelID", "摆药员", "住院药房人员", true);
    PlaceInput(PersonnelID);
    Memo = NewInput<TMyEdit>(PnlInput, "Memo", "备注", false);
    PlaceInput(Memo);
    BtnDetail1->setText(U("未摆药"));
    BtnDetail2->setText(U("已摆药"));
    // All existing connections of the button are dropped, because a second handler would save the
    // bill without the checks of BtnSaveClickChecked.
    disconnect(BtnSave, nullptr, nullptr, nullptr);
    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClickChecked(); });
    // Each kind reads its own record set, so lines listed for the previous kind must not stay in
    // the grid and be saved under the new one.
    connect(SendKind, &QComboBox::currentIndexChanged, this, [this] { GridItem->Close(); });
}

// Refills the kinds for the module and keeps the earlier choice if it is still offered; otherwise
// the first kind is selected.
void TFormDoctorAdviceDrugSendDetail::FillKinds() {
    const QString kind = SendKind->currentText();
    SendKind->Clear();
    for (const QString& k : KindsOf(Module())) SendKind->AddItem(k, k);
    const int i = SendKind->findText(kind);
    SendKind->setCurrentIndex(i < 0 ? 0 : i);
}

void TFormDoctorAdviceDrugSendDetail::PresetCtrls() {
    TFormWardDrugBill::PresetCtrls();
    FillKinds();
}

// The kind must be settled before the base method lists the lines: RsName depends on it, and a
// later change of kind would close the grid again.
void TFormDoctorAdviceDrugSendDetail::SetCtrls() {
    FillKinds();
    // A stored bill lists its lines by its own kind, as the list shows it.
    if (!Adding(Mode) && PageForm) {
        const protocol::TDataSet& ds = PageForm->GridPage->DataSet();
        const int c = ds.FindColumn("摆药类别");
        if (c >= 0 && !ds.IsEmpty()) SendKind->setCurrentIndex(SendKind->findText(QString::fromStdString(ds.AsString(c))));
    }
    TFormWardDrugBill::SetCtrls();
}

// "口服" has no test of its own and shares the last return with an empty choice.
QString TFormDoctorAdviceDrugSendDetail::RsName() const {
    const QString kind = SendKind->currentText();
    if (kind == U("非口服")) return QStringLiteral("DoctorAdviceDrugSendOther");
    if (kind == U("输液")) return QStringLiteral("DoctorAdviceDrugSendIVD");
    if (kind == U("中草药")) return QStringLiteral("DoctorAdviceDrugSendHerb");
    return QStringLiteral("DoctorAdviceDrugSendPO");
}

// With a bill the condition asks for the lines linked to it, without one for the lines in the
// wanted state. For waiting lines of a ward it reads ward, day, 摆药状态 "未摆药" and then the bed, if
// one is chosen.
QString TFormDoctorAdviceDrugSendDetail::Condition(bool done, const QString& bill) const {
    const QString state = bill.isEmpty() ? "摆药状态=" + QuotedStr(done ? U("已摆药") : U("未摆药")) : "摆药ID=" + bill;
    return "where 住院病区=" + QuotedStr(WardOfficeID->currentText()) + " and 执行日期=" + QuotedStr(Date()) +
           " and " + state + BedCondition();
}

// A day after today needs a confirmation, except for infusions, which pass without the question.
void TFormDoctorAdviceDrugSendDetail::BtnSaveClickChecked() {
    if (!InputsValid(PnlInput)) return;
    const QString kind = SendKind->currentText();
    if (SendDate->Date() > DateOf(DBDate) && kind != U("输液") &&
        !ConfirmBox(U("确认提前摆药：") + Date() + " " + kind))
        return;
    // The ids are taken before saving, because DoAfterSave needs exactly the lines that were
    // listed when the user pressed the button.
    ids_ = OrderIds();
    if (ids_.isEmpty()) {
        ShowMessage(U("无数据"));
        return;
    }
    // Carries the kind's suffix over to the layout name: "DoctorAdviceDrugSendIVD" loses its first
    // 20 characters and gives "DoctorAdviceSendIVD".
    ReportName = QStringLiteral("DoctorAdviceSend") + RsName().mid(QStringLiteral("DoctorAdviceDrugSend").size());
    BtnSaveClick();
}

// Saving stores only the header; this step links the lines to it. It runs for new bills alone,
// since the lines of a stored bill are already linked.
void TFormDoctorAdviceDrugSendDetail::DoAfterSave() {
    if (!Adding(Mode)) return;
    try {
        DADrugSend(RecordID.toStdString(), Date().toStdString(), ids_.toStdString());
    } catch (const std::exception& e) {
        // The bill took nothing: it goes again, and the lines stay listed.
        try {
            // A failure of this deletion is swallowed so that the user sees the error that caused
            // it.
            DelSingleSheet(LoginInfo.LoginName, SheetName.toStdString(), RecordID.toStdString());
        } catch (const std::exception&) {
        }
        ShowError(QString::fromUtf8(e.what()));
        if (PageForm) PageForm->ActSearchExecute();
        return;
    }
    // Printing starts from the grid's rows, so the grid may only be closed afterwards.
    BtnPrintClick();
    GridItem->Close();
}

void TFormDoctorAdviceDrugSendDetail::BtnPrintClick() {
    // The layout name is worked out again because printing a stored bill does not pass through the
    // save.
    ReportName = QStringLiteral("DoctorAdviceSend") + RsName().mid(QStringLiteral("DoctorAdviceDrugSend").size());
    const QString kind = SendKind->currentText();
    // Infusions and injections print one line per drug.
    PrintRows(kind == U("输液")     ? "DoctorAdviceDrugSendDetailIVDSum"
              : kind == U("非口服") ? "DoctorAdviceDrugSendOtherSum"
                                    : nullptr);
}

// Answers the values that only this bill has; the base class handles the shared ones.
bool TFormDoctorAdviceDrugSendDetail::frReport1GetValue(const QString& name, QString& value) {
    if (name == U("摆药单号")) value = KeyValue;
    else if (name == U("摆药类别")) value = SendKind->currentText();
    else if (name == U("摆药员")) value = PersonnelID->currentText();
    else return TFormWardDrugBill::frReport1GetValue(name, value);
    return true;
}

// ---- 医嘱退药

TFormDoctorAdviceDrugRedSendDetail::TFormDoctorAdviceDrugRedSendDetail(QWidget* parent) : TFormWardDrugBill(parent) {
    setObjectName(QStringLiteral("TFormDoctorAdviceDrugRedSendDetail"));
    setWindowTitle(U("医嘱退药详细页"));
    SheetName = QStringLiteral("DoctorAdviceDrugRedSend");
    ReportName = QStringLiteral("DoctorAdviceRedSend");
    PersonnelID = NewList(PnlInput, "PersonnelID", "退药员", "住院药房人员", true);
    PlaceInput(PersonnelID);
    Memo = NewInput<TMyEdit>(PnlInput, "Memo", "备注", false);
    PlaceInput(Memo);
    BtnDetail1->setText(U("未退药"));
    BtnDetail2->setText(U("已退药"));
    // As on the dispensing bill, the checked handler has to be the only one left on the button.
    disconnect(BtnSave, nullptr, nullptr, nullptr);
    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClickChecked(); });
}

QString TFormDoctorAdviceDrugRedSendDetail::RsName() const {
    return QStringLiteral("DoctorAdviceDrugRedSend");
}

// A pharmacy that handles only some drugs sees only their refunds, but this limit applies only
// while no bill is given. The lines of a stored bill are found by its id, whichever module opens
// it.
QString TFormDoctorAdviceDrugRedSendDetail::Condition(bool done, const QString& bill) const {
    const QString module = Module();
    QString kinds;
    if (module == U("西药房管理"))
        kinds = "药品类别 in (" + QuotedStr(U("西药")) + "," + QuotedStr(U("中成药")) + ")" + " and ";
    else if (module == U("中草药房管理"))
        kinds = "药品类别 in (" + QuotedStr(U("中草药")) + ")" + " and ";
    const QString state = bill.isEmpty() ? kinds + "退药状态=" + QuotedStr(done ? U("已退药") : U("未退药"))
                                         : "退药ID=" + bill;
    return "where 住院病区=" + QuotedStr(WardOfficeID->currentText()) + " and 日期=" + QuotedStr(Date()) + " and " +
           state + BedCondition();
}

// An empty grid stops the save here, so no bill is stored without lines. The ids are kept for
// DoAfterSave.
void TFormDoctorAdviceDrugRedSendDetail::BtnSaveClickChecked() {
    if (!InputsValid(PnlInput)) return;
    ids_ = OrderIds();
    if (ids_.isEmpty()) {
        ShowMessage(U("无数据"));
        return;
    }
    BtnSaveClick();
}

// Links the refunded lines to the new bill. If that fails, the bill is deleted again, the original
// error is shown and the list page is searched anew.
void TFormDoctorAdviceDrugRedSendDetail::DoAfterSave() {
    if (!Adding(Mode)) return;
    try {
        DADrugRefundSend(RecordID.toStdString(), Date().toStdString(), ids_.toStdString());
    } catch (const std::exception& e) {
        try {
            DelSingleSheet(LoginInfo.LoginName, SheetName.toStdString(), RecordID.toStdString());
        } catch (const std::exception&) {
        }
        ShowError(QString::fromUtf8(e.what()));
        if (PageForm) PageForm->ActSearchExecute();
        return;
    }
    ShowMessage(U("退药单号：") + KeyValue);
    BtnPrintClick();
    GridItem->Close();
}

void TFormDoctorAdviceDrugRedSendDetail::BtnPrintClick() {
    // Refund slips print the rows of this record set, not the grid's, so the bill must be stored
    // before the condition can select by its id.
    PrintRows("DoctorAdviceDrugRedSendSum");
}

bool TFormDoctorAdviceDrugRedSendDetail::frReport1GetValue(const QString& name, QString& value) {
    if (name == U("退药单号")) value = KeyValue;
    else if (name == U("退药员")) value = PersonnelID->currentText();
    else return TFormWardDrugBill::frReport1GetValue(name, value);
    return true;
}

namespace {

ORVANE_REGISTER_SCREEN(TFormDoctorAdviceDrugSendPage);
ORVANE_REGISTER_SCREEN(TFormDoctorAdviceDrugRedSendPage);

}  // namespace

}  // namespace orvane::client::orders
