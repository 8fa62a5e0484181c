/*
 * Builds the patient form from a table: the constructor walks kInputs, creates the control that
 * each row's kind calls for and gives it the row's object name, caption and required flag.
 * PresetCtrls later finds two of these controls again by object name, and SetCtrls shows the
 * record's number once there is one. The factory at the end opens the form on its own, in add
 * mode.
 */
#include "client/modules/outpatient/patient.h"

#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_misc.h"
#include "client/core/globals.h"
#include "client/core/main_window.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"

namespace orvane::client::outpatient {

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// List and TextList both become a combo box; they differ in the flag passed to SetValueKeys, which
// is true for TextList alone.
enum class TKind { Text, Date, Memo, List, TextList };

struct TPatientInput {
    const char* name;
    const char* label;
    bool required;
    TKind kind;
    // The dictionary of the two combo kinds. Other rows leave it null, and their cases in the
    // constructor do not read it.
    const char* dict = nullptr;
};

// The record's fields in the order of the form. Nation and document type store their text.
const TPatientInput kInputs[] = {
    {"_Name", "姓名", true, TKind::Text},
    {"SexID", "性别", true, TKind::List, "Sex"},
    {"Age", "年龄", false, TKind::Text},
    {"BirthDate", "出生日期", false, TKind::Date},
    {"Nation", "民族", false, TKind::TextList, "Nation"},
    {"Native", "籍贯", false, TKind::Text},
    {"IDType", "证件类型", false, TKind::TextList, "IDType"},
    {"IDCardNo", "证件号码", false, TKind::Text},
    {"Address", "地址", false, TKind::Text},
    {"PostCode", "邮编", false, TKind::Text},
    {"Tel", "电话", false, TKind::Text},
    {"InsuranceKindID", "保险类别", false, TKind::List, "InsuranceKind"},
    {"YbNo", "医保编号", false, TKind::Text},
    {"YbCardNo", "医保卡号", false, TKind::Text},
    {"NCMSNo", "新农合证号", false, TKind::Text},
    {"Householder", "户主姓名", false, TKind::Text},
    {"CardNo", "就诊卡号", false, TKind::Text},
    {"CardDate", "办卡日期", false, TKind::Date},
    {"Memo", "备注", false, TKind::Memo},
};

}  // namespace

TFormPatientDetail::TFormPatientDetail(QWidget* parent) : TFormTmpltDetail(parent) {
    setObjectName(QStringLiteral("TFormPatientDetail"));
    setWindowTitle(U("患者信息"));
    SheetName = QStringLiteral("Patient");
    ReportName = QStringLiteral("DefaultDetail");
    LBLSN = new QLabel(PnlInput);
    LBLSN->setObjectName(QStringLiteral("LBLSN"));
    PlaceInput(LBLSN);
    btnYbCard = new QPushButton(U("医保刷卡"), PnlInput);
    btnYbCard->setObjectName(QStringLiteral("btnYbCard"));
    PlaceInput(btnYbCard);
    connect(btnYbCard, &QPushButton::clicked, this, [this] { btnYbCardClick(); });
    for (const TPatientInput& in : kInputs) {
        // Two views of the same control: w serves the QWidget calls and bound the TBoundControl
        // ones. Each case must set both, because they are dereferenced after the switch without a
        // test; a new TKind needs its own case here.
        QWidget* w = nullptr;
        TBoundControl* bound = nullptr;
        switch (in.kind) {
            case TKind::Text: {
                auto* e = new TMyEdit(PnlInput);
                e->SetEnter2Tab(true);
                w = e;
                bound = e;
                break;
            }
            case TKind::Date: {
                auto* d = new TMyDate(PnlInput);
                w = d;
                bound = d;
                break;
            }
            case TKind::Memo: {
                auto* m = new TMyMemo(PnlInput);
                w = m;
                bound = m;
                break;
            }
            case TKind::List:
            case TKind::TextList: {
                auto* c = new TMyComboBox(PnlInput);
                c->SetFieldName(U(in.dict));
                c->SetValueKeys(in.kind == TKind::TextList);
                w = c;
                bound = c;
                break;
            }
        }
        w->setObjectName(QString::fromLatin1(in.name));
        bound->SetLabelCaption(U(in.label));
        bound->SetNotNull(in.required);
        PlaceInput(w, in.kind == TKind::Memo ? 2 : 1);
    }
}

void TFormPatientDetail::PresetCtrls() {
    for (const auto& [name, text] :
         {std::pair{"Nation", "汉族"}, std::pair{"IDType", "居民身份证"}}) {
        // findChild goes by the object name the constructor took from kInputs and returns null for
        // an unknown one, which the next line would dereference. Renaming Nation or IDType in the
        // table means renaming it here too.
        auto* c = PnlInput->findChild<TMyComboBox*>(QString::fromLatin1(name));
        // findText returns -1 if the list lacks the text, and index -1 leaves the box without a
        // selection; the lists therefore have to be filled before this runs.
        c->setCurrentIndex(c->findText(U(text)));
    }
}

void TFormPatientDetail::SetCtrls() {
    // Modes other than ActAdd and ActCopy count as a stored record. A copy has no number of its
    // own yet, so its label stays blank.
    const bool stored = Mode != QLatin1String("ActAdd") && Mode != QLatin1String("ActCopy");
    LBLSN->setText(stored ? U("病案编号：") + KeyValue : QString());
}

void TFormPatientDetail::btnYbCardClick() {
    InsuranceCardClick();
}

namespace {

ORVANE_REGISTER_SCREEN_FACTORY("TFormPatientDetail", [](const TScreenContext&) -> QWidget* {
    auto* form = new TFormPatientDetail();
    // Set before the form is handed out, since SetCtrls reads Mode to tell a new record from a
    // stored one.
    form->Mode = QStringLiteral("ActAdd");
    return form;
});

}  // namespace

}  // namespace orvane::client::outpatient
