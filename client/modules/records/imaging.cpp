// Imaging report templates and imaging reports.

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
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "client/modules/records/records_screens.h"
#include "client/templates/template_common.h"

namespace orvane::client::records {

namespace {

// Provides the forms for imaging report templates and for imaging reports, together with the list
// definitions that open them. The part and method lists depend on the imaging type, so they are
// refilled whenever the type changes and before stored keys are set. In a report, choosing a
// patient copies the looked-up details into editable fields, and choosing a template fills the
// type, part, method and both texts. The report's print values come from the inputs, not from the
// look-up labels.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Points the list at a dictionary and fills it, keeping the chosen key when the list has it.
void Refill(TMyComboBox* list, const QString& dict) {
    // The key must be read before the list is refilled, since the filling replaces the entries it
    // belongs to.
    const QString key = list->Key();
    list->SetFieldName(dict);
    FillDictCombos(list);
    list->SetKey(key);
}

}  // namespace

// Builds the dictionary names from the type's shown text: a type shown as CT leads to CT影像部位 for
// the parts and CT影像方法 for the methods. Renaming a type therefore means renaming its two
// dictionaries as well.
void FillImagingLists(TMyComboBox* kind, TMyComboBox* part, TMyComboBox* method) {
    // Without a type the lists offer nothing: a part belongs to one type.
    const QString type = kind->currentIndex() >= 0 ? kind->currentText() : QStringLiteral("-");
    Refill(part, type + U("影像部位"));
    Refill(method, type + U("影像方法"));
}

// ---- 影像报告模板设置

TFormImagingReportTemplateDetail::TFormImagingReportTemplateDetail(QWidget* parent) : TFormTmpltDetail(parent) {
    setObjectName(QStringLiteral("TFormImagingReportTemplateDetail"));
    setWindowTitle(U("影像报告模板详细页"));
    SheetName = QStringLiteral("BaseImagingReportTemplate");
    ReportName = QStringLiteral("DefaultDetail");
    QWidget* p = PnlInput;
    Name = NewInput<TMyEdit>(p, "_Name", "模板名称", true);
    PlaceInput(Name);
    KindID = NewList(p, "KindID", "影像类型", "影像类型", true);
    PlaceInput(KindID);
    // The part and method lists start on the dictionary "-" because their real one is known only
    // once a type is chosen.
    PartID = NewList(p, "PartID", "检查部位", "-", true);
    PlaceInput(PartID);
    MethodID = NewList(p, "MethodID", "检查方法", "-", true);
    PlaceInput(MethodID);
    CheckView = NewInput<TMyMemo>(p, "CheckView", "检查所见", true);
    PlaceInput(CheckView, 2);
    Diagnosis = NewInput<TMyMemo>(p, "Diagnosis", "诊断结论", true);
    PlaceInput(Diagnosis, 2);
    // Connected after the dependent lists exist, because the handler works on them. The signal
    // also comes when code changes the index, not only when the user does.
    connect(KindID, &QComboBox::currentIndexChanged, this, [this] { KindIDSelect(); });
}

// The dependent lists are put in step with the type before the stored values are loaded. In ActAdd
// there is no record to load.
void TFormImagingReportTemplateDetail::SetCtrls() {
    KindIDSelect();
    if (Mode != QLatin1String("ActAdd")) LoadInputs(BDSDetail, PnlInput, true, BindByName);
}

// ---- 影像检查报告

TFormImagingReportDetail::TFormImagingReportDetail(QWidget* parent) : TFormTmpltDetail(parent) {
    setObjectName(QStringLiteral("TFormImagingReportDetail"));
    setWindowTitle(U("影像报告详细页"));
    SheetName = QStringLiteral("ImagingReport");
    ReportName = QStringLiteral("ImagingReport");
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
    PatientSN = NewInput<TMyEditGrid>(p, "PatientSN", "患者编号", true);
    // The look-up sends the form's mode along, and a new report asks only for the range "Today".
    // Opening an existing report sets no range, so its patient is not limited to that day.
    BindLookup(PatientSN, QStringLiteral("PatientSN"), [this](protocol::TGetSearchParam& s) {
        s.ActMode = Mode.toStdString();
        if (Mode == QLatin1String("ActAdd")) s.Range = "Today";
    });
    PatientSN->OnSetedValue = [this] { PatientSNSetedValue(); };
    PlaceInput(PatientSN);
    // What the look-up shows of the patient, by caption.
    for (const char* caption : {"姓名", "性别", "年龄", "住址", "电话", "科室", "医生", "床位编号", "患者类别", "在院状态"}) {
        auto* l = new TMyLabel(p);
        // The number is the map's size before this label is added, so the ten labels are named
        // LblPatient0 to LblPatient9. Adding to labels_ first would shift every name by one.
        l->setObjectName(QStringLiteral("LblPatient%1").arg(labels_.size()));
        l->SetLabelCaption(U(caption));
        labels_[U(caption)] = l;
        PlaceInput(l);
    }
    // From here on come the report's own copies of the patient details. They can be edited and are
    // kept with the report, whereas the labels above only show the look-up.
    Name = edit("_Name", "姓名", true);
    SexID = list("SexID", "性别", "Sex", false);
    Age = edit("Age", "年龄");
    Office = edit("Office", "科室");
    Doctor = edit("Doctor", "医生", true);
    BedCode = edit("BedCode", "床位编号");
    Address = edit("Address", "住址");
    Tel = edit("Tel", "电话");
    PatientKind = edit("PatientKind", "患者类别");
    ImagingTemplateSN = NewInput<TMyEditGrid>(p, "ImagingTemplateSN", "模板编号", false);
    BindLookup(ImagingTemplateSN, QStringLiteral("ImagingReportTemplate"));
    ImagingTemplateSN->OnSetedValue = [this] { ImagingTemplateSNSetedValue(); };
    PlaceInput(ImagingTemplateSN);
    KindID = list("KindID", "影像类型", "影像类型", true);
    // As in the template form, part and method wait for a type and begin with the "-" dictionary.
    PartID = list("PartID", "检查部位", "-", true);
    MethodID = list("MethodID", "检查方法", "-", true);
    ImagingID = edit("ImagingID", "影像ID");
    ImagingNo = edit("ImagingNo", "影像片号");
    Distance1 = edit("Distance1", "层距");
    Distance2 = edit("Distance2", "距厚", true);
    Distance3 = edit("Distance3", "螺距");
    CheckDate = NewInput<TMyDate>(p, "CheckDate", "检查日期", false);
    PlaceInput(CheckDate);
    ReportDate = NewInput<TMyDate>(p, "ReportDate", "报告日期", true);
    PlaceInput(ReportDate);
    ReportDoctorID = list("ReportDoctorID", "报告医生", "影像科医生", true);
    AuditDoctorID = list("AuditDoctorID", "审核医生", "影像科医生", false);
    CheckView = NewInput<TMyMemo>(p, "CheckView", "检查所见", true);
    PlaceInput(CheckView, 2);
    Diagnosis = NewInput<TMyMemo>(p, "Diagnosis", "诊断结论", true);
    PlaceInput(Diagnosis, 2);
    connect(KindID, &QComboBox::currentIndexChanged, this, [this] { KindIDSelect(); });
}

// Reads a looked-up value by its caption. A caption that has no label gives an empty string, which
// PatientSNSetedValue treats like an empty value.
QString TFormImagingReportDetail::Shown(const char* caption) const {
    const auto it = labels_.find(U(caption));
    return it == labels_.end() ? QString() : it->second->text();
}

void TFormImagingReportDetail::PresetCtrls() {
    CheckDate->SetDate(DateOf(DBDate));
    ReportDate->SetDate(DateOf(DBDate));
    // The logged-in person is proposed as the reporting doctor and can be changed.
    ReportDoctorID->SetKey(QString::fromStdString(LoginInfo.PersonnelID));
    LBLSN->clear();
    // Saving may still be switched off from a patient who was not in hospital, so a new report
    // starts with it on.
    BtnSave->setEnabled(true);
}

// For an existing report the stored values go in first and the patient look-up is repeated
// afterwards. While loading_ is set, PatientSNSetedValue refreshes the save button but copies
// nothing, so the values just loaded are not replaced.
void TFormImagingReportDetail::SetCtrls() {
    KindIDSelect();
    if (Mode == QLatin1String("ActAdd")) return;
    LoadInputs(BDSDetail, PnlInput, true, BindByName);
    LBLSN->setText(U("报告单号：") + KeyValue);
    // The patient's summary as it stands now; the report keeps what it stored.
    loading_ = true;
    PatientSN->SetValue(PatientSN->text());
    loading_ = false;
}

void TFormImagingReportDetail::PatientSNSetedValue() {
    const QString state = Shown("在院状态");
    // Saving is allowed when the state is 在院 or unknown; any other state, such as 已出院, switches it
    // off. This runs before the loading_ test, so it also applies when an existing report is
    // opened.
    BtnSave->setEnabled(state.isEmpty() || state == U("在院"));
    if (loading_) return;
    Name->setText(Shown("姓名"));
    // findText gives -1 when the list has no such text, which clears the choice instead of leaving
    // the previous patient's sex.
    SexID->setCurrentIndex(SexID->findText(Shown("性别")));
    Office->setText(Shown("科室"));
    Doctor->setText(Shown("医生"));
    BedCode->setText(Shown("床位编号"));
    Age->setText(Shown("年龄"));
    Address->setText(Shown("住址"));
    Tel->setText(Shown("电话"));
    PatientKind->setText(Shown("患者类别"));
}

// Takes over a chosen template. An empty number changes nothing. If fetching the texts fails, the
// error is shown and both memos keep their content, while type, part and method have already been
// set.
void TFormImagingReportDetail::ImagingTemplateSNSetedValue() {
    const QString sn = ImagingTemplateSN->text().trimmed();
    if (sn.isEmpty()) return;
    KindID->SetKey(ImagingTemplateSN->ChosenValue(QStringLiteral("KindID")));
    // Called directly because the index signal stays silent when the type was already the chosen
    // one. The part and method keys below need the lists of this type to be in place.
    KindIDSelect();
    PartID->SetKey(ImagingTemplateSN->ChosenValue(QStringLiteral("PartID")));
    MethodID->SetKey(ImagingTemplateSN->ChosenValue(QStringLiteral("MethodID")));
    try {
        const TImagingReportTemplate t = ImagingReportTemplate(sn.toStdString());
        CheckView->setPlainText(QString::fromStdString(t.CheckView));
        Diagnosis->setPlainText(QString::fromStdString(t.Diagnosis));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// Answers one report variable: the first matching name wins and unknown names go to the template.
// The captions here differ in places from those on the form, for example 床号 for the bed and 家庭住址
// for the address.
bool TFormImagingReportDetail::frReport1GetValue(const QString& name, QString& value) {
    // An invalid date formats as an empty string, so an empty check date prints as blank.
    const auto day = [](const TMyDate* d) { return d->Date().toString(QStringLiteral("yyyy-MM-dd")); };
    const std::pair<const char*, QString> values[] = {
        {"报告单号", KeyValue},
        {"患者编号", PatientSN->text()},
        {"姓名", Name->text()},
        {"性别", SexID->currentText()},
        {"年龄", Age->text()},
        {"家庭住址", Address->text()},
        {"联系电话", Tel->text()},
        {"科室", Office->text()},
        {"医生", Doctor->text()},
        {"床号", BedCode->text()},
        {"影像类型", KindID->currentText()},
        {"影像ID", ImagingID->text()},
        {"影像片号", ImagingNo->text()},
        {"检查部位", PartID->currentText()},
        {"检查方法", MethodID->currentText()},
        {"层距", Distance1->text()},
        {"距厚", Distance2->text()},
        {"螺距", Distance3->text()},
        {"检查所见", CheckView->toPlainText()},
        {"诊断结论", Diagnosis->toPlainText()},
        {"检查日期", day(CheckDate)},
        {"报告日期", day(ReportDate)},
        {"报告医生", ReportDoctorID->currentText()},
        {"审核医生", AuditDoctorID->currentIndex() >= 0 ? AuditDoctorID->currentText() : QString()},
    };
    for (const auto& [n, v] : values) {
        if (name == U(n)) {
            value = v;
            return true;
        }
    }
    return TFormTmpltDetail::frReport1GetValue(name, value);
}

namespace {

// The definitions are a static inside the function, so they are built on the first call and are
// ready when kRegistered is initialised. Each entry ends with the factory for its detail form.
const std::vector<outpatient::TListDef>& Lists() {
    static const std::vector<outpatient::TListDef> defs = {
        {"TFormImagingReportTemplatePage", "影像报告模板设置列表页", "BaseImagingReportTemplate",
         "BaseImagingReportTemplate", "模板编号", {"ID"}, {}, nullptr, {},
         []() -> TFormTmpltDetail* { return new TFormImagingReportTemplateDetail(); }},
        {"TFormImagingReportPage", "影像检查报告列表页", "ImagingReport", "ImagingReport", "报告单号", {"ID"}, {},
         nullptr, {}, []() -> TFormTmpltDetail* { return new TFormImagingReportDetail(); }},
    };
    return defs;
}

// Initialising this constant is what registers the two lists.
const bool kRegistered = outpatient::RegisterLists(Lists());

}  // namespace

}  // namespace orvane::client::records
