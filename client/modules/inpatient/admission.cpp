// Admission with bed assignment, and night duty.

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "client/controls/container_ops.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/controls/my_misc.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/main_window.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "client/modules/inpatient/inpatient_screens.h"
#include "client/templates/template_common.h"

namespace orvane::client::inpatient {

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Ending of a dictionary name that selects its enabled entries only; FillEnabled adds and removes
// it.
const QString kEnabled = QStringLiteral("启用");

}  // namespace

// Switches a list between the full and the enabled form of its dictionary and refills it. The
// ending is removed first so that repeated calls do not stack it: 医生启用 becomes 医生 and then, with
// enabled true, 医生启用 again.
void FillEnabled(TMyComboBox* list, bool enabled) {
    QString name = list->FieldName();
    if (name.endsWith(kEnabled)) name.chop(kEnabled.size());
    list->SetFieldName(name + (enabled ? kEnabled : QString()));
    // Refilling replaces the items, so the key is saved before and set again afterwards to keep
    // the selection.
    const QString key = list->Key();
    FillDictCombos(list);
    list->SetKey(key);
}

// Builds the dictionary name from the owner's displayed text and the kind: 内科 with 医生 and enabled
// true gives 内科医生启用. An empty owner leaves 医生启用, which is not narrowed to one office.
void FillStaff(TMyComboBox* list, const QString& owner, const char* kind, bool enabled) {
    list->SetFieldName(owner + U(kind));
    FillEnabled(list, enabled);
}

// ---- 入院登记

TFormInpatientDetail::TFormInpatientDetail(QWidget* parent) : TFormTmpltDetail(parent) {
    setObjectName(QStringLiteral("TFormInpatientDetail"));
    setWindowTitle(U("入院登记详细页"));
    SheetName = QStringLiteral("BookInpatient");
    ReportName = QStringLiteral("BookInpatient");
    QWidget* p = PnlInput;
    auto edit = [&](const char* name, const char* label, bool required = false) {
        auto* e = NewInput<TMyEdit>(p, name, label, required);
        PlaceInput(e);
        return e;
    };
    auto list = [&](const char* name, const char* label, const char* dict, bool required) {
        auto* c = NewList(p, name, label, dict, required);
        PlaceInput(c);
        return c;
    };

    LBLSN = new QLabel(p);
    LBLSN->setObjectName(QStringLiteral("LBLSN"));
    PlaceInput(LBLSN);
    LblBalance = NewInput<TMyLabel>(p, "LblBalance", "账户余额", false);
    PlaceInput(LblBalance);
    PatientID = NewInput<TMyEditGrid>(p, "PatientID", "病案编号", false);
    // The lambda reads Mode at the time of the look-up, because the mode is assigned only after
    // the constructor has finished.
    BindLookup(PatientID, QStringLiteral("PatientID"),
               [this](protocol::TGetSearchParam& s) { s.ActMode = Mode.toStdString(); });
    PatientID->OnSetedValue = [this] { PatientIDSetedValue(); };
    PlaceInput(PatientID);
    Name = edit("_Name", "姓名", true);
    BookDate = NewInput<TMyDate>(p, "BookDate", "日期", true);
    PlaceInput(BookDate);
    SexID = list("SexID", "性别", "Sex", true);
    Age = edit("Age", "年龄");
    Address = edit("Address", "住址");
    PostCode = edit("PostCode", "邮编");
    Tel = edit("Tel", "电话");
    Native = edit("Native", "籍贯");
    OfficeID = list("OfficeID", "科室", "临床科室科室", false);
    ApplyDoctorID = list("ApplyDoctorID", "开卡医生", "医生启用", false);
    DoctorID = list("DoctorID", "经管医生", "医生启用", false);
    WardOfficeID = list("WardOfficeID", "住院病区", "住院病区科室", false);
    BedID = list("BedID", "床位编号", "床位", false);
    InsuranceKindID = list("InsuranceKindID", "保险类别", "InsuranceKind", true);
    YbKindID = list("YbKindID", "医疗类别", "ZyYlKind", true);
    PersonnelID = list("PersonnelID", "登记员", "收费人员", true);
    IDCardNo = edit("IDCardNo", "身份证号");
    Householder = edit("Householder", "户主姓名");
    ChangeNo = edit("ChangeNo", "转诊证号");
    NCMSNo = edit("NCMSNo", "新农合证号");
    YbCardNo = edit("YbCardNo", "医保卡号");
    YbNo = edit("YbNo", "医保编号");
    YbSN = edit("YbSN", "医保住院号");
    Memo = edit("Memo", "备注");
    DiagnosisIn = NewInput<TMyMemo>(p, "DiagnosisIn", "入院诊断", false);
    PlaceInput(DiagnosisIn, 2);

    // What the patient look-up fills: one hidden label per column, copied into the inputs.
    const std::pair<QWidget*, const char*> copied[] = {
        {InsuranceKindID, "保险类别"}, {SexID, "性别"},          {Name, "姓名"},       {Age, "年龄"},
        {Address, "地址"},             {PostCode, "邮编"},       {Tel, "电话"},        {Native, "籍贯"},
        {IDCardNo, "身份证号"},        {YbNo, "医保号"},         {YbCardNo, "医保卡号"}, {Householder, "户主姓名"},
        {NCMSNo, "新农合证号"},        {nullptr, "就诊卡号"},    {nullptr, "办卡日期"}, {nullptr, "民族"},
        {nullptr, "证件类型"},
    };
    // Counts every entry, including those without an input, so the labels are named LblPatient0 to
    // LblPatient16 in table order. Inserting an entry renumbers those behind it.
    int i = 0;
    for (const auto& [input, column] : copied) {
        auto* label = new TMyLabel(p);
        label->setObjectName(QStringLiteral("LblPatient%1").arg(i++));
        label->SetLabelCaption(U(column));
        label->hide();
        // Entries with a null input get a label but are not copied into the form.
        if (input) patient_labels_.emplace_back(input, label);
        // The document type is kept apart because PatientIDSetedValue uses it to decide whether
        // the number may go into IDCardNo.
        if (QString::fromUtf8(column) == U("证件类型")) id_type_ = label;
    }

    btnYbCard = new QPushButton(U("医保刷卡"), PnlBtns);
    btnYbCard->setObjectName(QStringLiteral("btnYbCard"));
    BtnYb = new QPushButton(U("医保登记"), PnlBtns);
    BtnYb->setObjectName(QStringLiteral("BtnYb"));
    BtnYb->hide();
    if (auto* btns = qobject_cast<QBoxLayout*>(PnlBtns->layout())) btns->insertWidget(0, btnYbCard);
    connect(btnYbCard, &QPushButton::clicked, this, [] { InsuranceCardClick(); });
    // Connected once all inputs exist, since the handlers refill DoctorID and BedID.
    connect(OfficeID, &QComboBox::currentIndexChanged, this, [this] { OfficeIDSelect(); });
    connect(WardOfficeID, &QComboBox::currentIndexChanged, this, [this] { WardOfficeIDSelect(); });
}

void TFormInpatientDetail::FormShow() {
    // While the base class shows the form, PatientIDSetedValue returns at once. Otherwise a
    // patient number set from the record would let the look-up labels overwrite the admission's
    // own name, age or address.
    loading_ = true;
    TFormTmpltDetail::FormShow();
    loading_ = false;
    ReportName = QStringLiteral("BookInpatient");
    if (Mode != QLatin1String("ActSetBed")) return;
    // Assigning a bed fills only what is missing; what the admission set stays.
    for (TMyComboBox* c : {OfficeID, DoctorID, ApplyDoctorID, WardOfficeID, BedID}) {
        c->SetNotNull(true);
        // An index of -1 means nothing is chosen, so that list stays open. An admission with an
        // office but no bed shows OfficeID locked and BedID free, both required. This has to
        // follow the base call, which loads the record.
        c->SetLock(c->currentIndex() >= 0);
    }
}

// Defaults for the inputs. Doctors in charge are narrowed to the chosen office, while applying
// doctors are offered from all offices.
void TFormInpatientDetail::PresetCtrls() {
    LBLSN->clear();
    BookDate->SetDate(DateOf(DBDate));
    FillEnabled(PersonnelID, true);
    FillStaff(DoctorID, OfficeID->currentText(), "医生", true);
    FillStaff(ApplyDoctorID, QString(), "医生", true);
    // findText returns -1 if the dictionary lacks this entry, and the list is then left without a
    // choice.
    YbKindID->setCurrentIndex(YbKindID->findText(U("普通住院")));
}

void TFormInpatientDetail::SetCtrls() {
    LBLSN->setText(KeyValue);
    // A new admission has no balance to ask for and no stored record to reload.
    if (Mode == QLatin1String("ActAdd")) return;
    try {
        // A failed balance request is reported, but the lists below are still filled so that the
        // record can be seen.
        LblBalance->setText(QString::fromStdString(InpatientBalance(KeyValue.toStdString()).Balance));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    const bool set_bed = Mode == QLatin1String("ActSetBed");
    // Only assigning a bed limits the staff lists to enabled entries. In the other modes the full
    // lists are used, so a record can still show a person who is no longer among the enabled ones.
    // The office and ward texts name the dictionaries, so both inputs must already hold the
    // record's values.
    FillStaff(DoctorID, OfficeID->currentText(), "医生", set_bed);
    FillStaff(ApplyDoctorID, QString(), "医生", set_bed);
    FillStaff(BedID, WardOfficeID->currentText(), "床位", false);
    FillEnabled(PersonnelID, set_bed);
    // The lists were refilled: their keys come from the record again.
    LoadInputs(BDSDetail, PnlInput, true, BindByName);
}

// Runs on every index change, also one made by code. The doctors of the new office are loaded,
// limited to enabled ones when a choice is being made, that is when adding or assigning a bed.
void TFormInpatientDetail::OfficeIDSelect() {
    const bool enabled = Mode.compare(QLatin1String("ActAdd"), Qt::CaseInsensitive) == 0 ||
                         Mode.compare(QLatin1String("ActSetBed"), Qt::CaseInsensitive) == 0;
    FillStaff(DoctorID, OfficeID->currentText(), "医生", enabled);
}

void TFormInpatientDetail::WardOfficeIDSelect() {
    // Beds follow the ward's displayed text: ward 一病区 gives the dictionary 一病区床位.
    FillStaff(BedID, WardOfficeID->currentText(), "床位", false);
}

// Copies the patient's data from the hidden labels into the inputs after a patient is picked. An
// empty number changes nothing, so clearing the look-up does not wipe what was entered.
void TFormInpatientDetail::PatientIDSetedValue() {
    if (loading_ || PatientID->text().isEmpty()) return;
    const bool id_card = id_type_ && id_type_->text() == U("居民身份证");
    for (const auto& [input, label] : patient_labels_) {
        // The number of any other kind of document must not end up in the identity card field, so
        // that input keeps its content.
        if (input == IDCardNo && !id_card) continue;
        // Lists are matched by displayed text, not by key. A text that is not in the list gives
        // index -1 and clears the choice.
        if (auto* combo = qobject_cast<TMyComboBox*>(input))
            combo->setCurrentIndex(combo->findText(label->text()));
        else if (auto* e = qobject_cast<TMyEdit*>(input))
            e->setText(label->text());
    }
}

// Supplies the report's variables by caption. Returning true tells the caller that value has been
// set here; names this form does not know go to the base class.
bool TFormInpatientDetail::frReport1GetValue(const QString& name, QString& value) {
    const std::pair<const char*, QWidget*> fields[] = {
        {"病案编号", PatientID}, {"姓名", Name},        {"性别", SexID},        {"科室", OfficeID},
        {"经管医生", DoctorID},  {"开卡医生", ApplyDoctorID}, {"住院病区", WardOfficeID}, {"床位编号", BedID},
        {"登记员", PersonnelID},
    };
    if (name == U("住院编号")) {
        value = KeyValue;
        return true;
    }
    if (name == U("日期")) {
        value = BookDate->Date().toString(QStringLiteral("yyyy-MM-dd"));
        return true;
    }
    for (const auto& [caption, control] : fields) {
        if (name != U(caption)) continue;
        // A list supplies its displayed text, so the report prints a name and not the stored key.
        if (auto* c = qobject_cast<QComboBox*>(control))
            value = c->currentText();
        else if (auto* e = qobject_cast<QLineEdit*>(control))
            value = e->text();
        return true;
    }
    return TFormTmpltDetail::frReport1GetValue(name, value);
}

// ---- 夜班登记

TFormNightDetail::TFormNightDetail(QWidget* parent) : TFormTmpltDetail(parent) {
    setObjectName(QStringLiteral("TFormNightDetail"));
    setWindowTitle(U("夜班登记详细页"));
    SheetName = QStringLiteral("BookNight");
    QWidget* p = PnlInput;
    OfficeID = NewList(p, "OfficeID", "住院病区", "住院病区科室", true);
    PlaceInput(OfficeID);
    PersonnelID = NewList(p, "PersonnelID", "夜班人员", "人员启用", true);
    PlaceInput(PersonnelID);
    BookDate = NewInput<TMyDate>(p, "BookDate", "夜班日期", true);
    PlaceInput(BookDate);
    KindID = NewList(p, "KindID", "夜班类别", "夜班类别", true);
    PlaceInput(KindID);
    Memo = NewInput<TMyMemo>(p, "Memo", "备注", false);
    PlaceInput(Memo, 2);
    // Connected after PersonnelID has been created, because the handler refills that list.
    connect(OfficeID, &QComboBox::currentIndexChanged, this, [this] { OfficeIDSelect(); });
}

void TFormNightDetail::OfficeIDSelect() {
    // The ward's text selects the staff dictionary: when adding, ward 一病区 gives 一病区人员启用. In other
    // modes the ending is dropped, so staff no longer enabled can still be displayed.
    FillStaff(PersonnelID, OfficeID->currentText(), "人员", Mode == QLatin1String("ActAdd"));
}

void TFormNightDetail::PresetCtrls() {
    BookDate->SetDate(DateOf(DBDate));
    // Called directly because setting the date does not trigger the ward's signal, and the staff
    // list has to match the ward from the start.
    OfficeIDSelect();
}

void TFormNightDetail::SetCtrls() {
    if (Mode == QLatin1String("ActAdd")) return;
    // The staff list is refilled before the inputs are loaded again, so that the record's person
    // is looked for in the list of the right ward. In the reverse order the key would be set
    // against the old items.
    OfficeIDSelect();
    LoadInputs(BDSDetail, PnlInput, true, BindByName);
}

namespace {

ORVANE_REGISTER_SCREEN_FACTORY("TFormInpatientDetail", [](const TScreenContext&) -> QWidget* {
    auto* form = new TFormInpatientDetail();
    // Set after construction and before the form is shown, as FormShow and SetCtrls both branch on
    // the mode.
    form->Mode = QStringLiteral("ActAdd");
    return form;
});

}  // namespace

}  // namespace orvane::client::inpatient
