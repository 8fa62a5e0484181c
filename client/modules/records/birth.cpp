// Birth certificates: the newborn, both parents with the identity check of a national identity
// card, the issuing, and the print of a finished certificate.

#include <QBoxLayout>
#include <QDate>
#include <QPushButton>
#include <QStyleOptionViewItem>

#include "client/controls/container_ops.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/core/globals.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "client/modules/records/records_screens.h"
#include "client/templates/template_common.h"

namespace orvane::client::records {

namespace {

// Drives the list page and entry form for birth certificates and supplies the values of the
// printed form. The page opens the form through DetailFormClass, colours unfinished rows and
// refuses to edit finished ones. In the form, both parents are built by NewParent and checked by
// ParentIDNoExit, which turns an identity card number into an age through IdentityAge. A hidden
// IsFinish field holds "1" or "0": SaveAs writes it before the template's save runs, and
// BtnPrintClick reads it before printing.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

const QString kIdentityCard = QStringLiteral("居民身份证");

}  // namespace

// Checks an 18-character card number and gives the age as a difference of calendar years, so a
// birthday later in the year already counts: born in December 2000, the result for 2024 is 24. A
// wrong length, a non-digit among the first 17 characters, a wrong check character, an impossible
// birth date or a birth year after the given year gives nullopt.
std::optional<int> IdentityAge(const QString& number, int year) {
    if (number.size() != 18) return std::nullopt;
    static const int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char kCheck[] = "10X98765432";
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        const QChar c = number[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        // Each digit counts by the weight of its position, so swapping two unequal digits under
        // different weights changes the sum.
        sum += (c.unicode() - '0') * kWeights[i];
    }
    // The sum modulo 11 indexes kCheck: a sum of 167 leaves 2 and calls for X, a sum of 22 leaves
    // 0 and calls for 1. Upper-casing lets a typed small x pass.
    if (number[17].toUpper() != QLatin1Char(kCheck[sum % 11])) return std::nullopt;
    // The eight characters from index 6 are the birth date. QDate rejects dates that do not exist,
    // such as 20230230, even when the check character fits.
    const QDate born = QDate::fromString(number.mid(6, 8), QStringLiteral("yyyyMMdd"));
    if (!born.isValid()) return std::nullopt;
    const int age = year - born.year();
    if (age < 0) return std::nullopt;
    return age;
}

// ---- 出生证

TFormBirthCertificatePage::TFormBirthCertificatePage(QWidget* parent) : TFormOutpatientPage(parent) {
    setObjectName(QStringLiteral("TFormBirthCertificatePage"));
    setWindowTitle(U("出生证列表页"));
    PageName = SheetName = QStringLiteral("BirthCertificate");
    DetailKeyField = U("出生证编号");
    // The page creates its detail form through this factory, so the template page needs no
    // knowledge of the concrete class.
    DetailFormClass = []() -> TFormTmpltDetail* { return new TFormBirthCertificateDetail(); };
}

void TFormBirthCertificatePage::SetPageFormat() {
    TFormOutpatientPage::SetPageFormat();
    // The hook looks the column up on each call and leaves the default colour when the column is
    // missing. The row must be tested for being negative before the cast, because a negative int
    // would become a huge size_t.
    GridPage->OnPrepareCanvas = [this](int row, int, QStyleOptionViewItem& option) {
        const protocol::TDataSet& ds = GridPage->DataSet();
        const int c = ds.FindColumn("完成状态");
        if (c >= 0 && row >= 0 && static_cast<std::size_t>(row) < ds.ViewCount() &&
            QString::fromStdString(ds.ViewString(static_cast<std::size_t>(row), c)) == U("未完成"))
            option.palette.setColor(QPalette::Text, UnfinishedColor());
    };
}

// A finished certificate stays as it was issued: only an unfinished one reaches the template's
// edit action. The empty list is handled first, as it has no current row to read a state from.
void TFormBirthCertificatePage::ActCorExecute() {
    if (GridPage->DataSet().RecordCount() == 0) return;
    if (Current("完成状态") == U("已完成")) {
        ShowMessage(U("已完成，不能修改"));
        return;
    }
    TFormOutpatientPage::ActCorExecute();
}

// Builds the seven inputs of one parent. The prefix makes the control names and the other word the
// captions: "Mother" and "母亲" give MotherName with the caption 母亲姓名. Both parents must keep the
// same field endings, since the code handles them through one TParent.
TFormBirthCertificateDetail::TParent TFormBirthCertificateDetail::NewParent(const char* prefix, const char* who) {
    QWidget* p = PnlInput;
    const auto name = [prefix](const char* field) { return QByteArray(prefix) + field; };
    const auto label = [who](const char* caption) { return QByteArray(who) + caption; };
    auto edit = [&](const char* field, const char* caption) {
        // The joined QByteArrays are temporaries that live until the end of this statement, so
        // NewInput may use the pointers during the call but must not keep them.
        auto* e = NewInput<TMyEdit>(p, name(field).constData(), label(caption).constData(), false);
        PlaceInput(e);
        return e;
    };
    auto list = [&](const char* field, const char* caption, const char* dict) {
        // The certificate keeps the texts themselves.
        auto* c = NewList(p, name(field).constData(), label(caption).constData(), dict, false);
        c->SetValueKeys(true);
        PlaceInput(c);
        return c;
    };
    TParent parent{};
    parent.Name = edit("Name", "姓名");
    parent.Age = edit("Age", "年龄");
    parent.Country = list("Country", "国籍", "Country");
    parent.Nation = list("Nation", "民族", "Nation");
    parent.Address = edit("Address", "住址");
    parent.IDType = list("IDType", "证件类型", "IDType");
    parent.IDNo = edit("IDNo", "证件号码");
    return parent;
}

TFormBirthCertificateDetail::TFormBirthCertificateDetail(QWidget* parent) : TFormTmpltDetail(parent) {
    setObjectName(QStringLiteral("TFormBirthCertificateDetail"));
    setWindowTitle(U("出生证详细页"));
    SheetName = QStringLiteral("BirthCertificate");
    ReportName = QStringLiteral("BirthCertificate");
    QWidget* p = PnlInput;
    auto edit = [&](const char* name, const char* label, bool required = false) {
        auto* e = NewInput<TMyEdit>(p, name, label, required);
        PlaceInput(e);
        return e;
    };
    Name = edit("_Name", "新生儿姓名", true);
    SexID = NewList(p, "SexID", "性别", "Sex", true);
    PlaceInput(SexID);
    BirthTime = NewInput<TMyDateTime>(p, "BirthTime", "出生时间", true);
    BirthTime->SetKind(TDateTimeKind::dtkDateTime);
    PlaceInput(BirthTime);
    Weeks = edit("Weeks", "出生孕周");
    Weight = edit("Weight", "出生体重");
    Height = edit("_Height", "出生身长");
    Province = edit("Province", "省");
    City = edit("City", "市");
    County = edit("County", "县");
    Hospital = edit("Hospital", "医疗机构");
    CertificateNo = edit("CertificateNo", "出生证编号", true);
    Mother = NewParent("Mother", "母亲");
    Father = NewParent("Father", "父亲");
    DeliverPersonnelID = NewList(p, "DeliverPersonnelID", "接生人员", "妇产科人员", false);
    PlaceInput(DeliverPersonnelID);
    IssuePersonnelID = NewList(p, "IssuePersonnelID", "签发人员", "妇产科人员", false);
    PlaceInput(IssuePersonnelID);
    IssueHospital = edit("IssueHospital", "签发机构");
    IssueDate = NewInput<TMyDate>(p, "IssueDate", "签发日期", false);
    PlaceInput(IssueDate);
    Receiver = edit("Receiver", "领证人员");
    // This field carries the finish marker and is never placed with PlaceInput; hiding it leaves
    // the marker to SaveAs and PresetCtrls.
    IsFinish = NewInput<TMyEdit>(p, "IsFinish", "完成状态", false);
    IsFinish->hide();

    BtnSave->setText(U("完成"));
    BtnTmpSave = new QPushButton(U("临时保存"), PnlBtns);
    BtnTmpSave->setObjectName(QStringLiteral("BtnTmpSave"));
    // Index 1 puts the temporary save second in the button row.
    if (auto* btns = qobject_cast<QBoxLayout*>(PnlBtns->layout())) btns->insertWidget(1, BtnTmpSave);
    // The template's save runs with the finish marker the button gives.
    disconnect(BtnSave, &QPushButton::clicked, this, nullptr);
    // These connections must come after the disconnect above, which drops what the template
    // connected from this button to the form; otherwise one click would also run the template's
    // own slot.
    connect(BtnSave, &QPushButton::clicked, this, [this] { SaveAs(true); });
    connect(BtnTmpSave, &QPushButton::clicked, this, [this] { SaveAs(false); });
    // editingFinished comes on Return or when the field loses the focus, so the number is checked
    // once typing is done and not at each key.
    connect(Mother.IDNo, &QLineEdit::editingFinished, this, [this] { MotherIDNoExit(); });
    connect(Father.IDNo, &QLineEdit::editingFinished, this, [this] { FatherIDNoExit(); });
}

void TFormBirthCertificateDetail::PresetCtrls() {
    for (const TParent* parent : {&Mother, &Father}) {
        // Country and nation can be preset by their text because NewParent switched these lists to
        // value keys.
        parent->Country->SetKey(U("中国"));
        parent->Nation->SetKey(U("汉族"));
    }
    Province->setText(QString::fromStdString(ClientIni.Province));
    City->setText(QString::fromStdString(ClientIni.City));
    County->setText(QString::fromStdString(ClientIni.County));
    Hospital->setText(QString::fromStdString(ClientIni.Hospital));
    IssueHospital->setText(QString::fromStdString(ClientIni.IssueHospital));
    IssueDate->SetDate(DateOf(DBDate));
    // Only the day is a useful guess; the time starts at 00:00 and has to be entered.
    BirthTime->setDateTime(QDateTime(DateOf(DBDate), QTime(0, 0)));
    IsFinish->setText(QStringLiteral("0"));
}

// Shared by both parents. Other document types, or none chosen, are left unchecked and the age
// stays as typed. For an identity card, a valid number overwrites the age, while an invalid one
// puts the focus back and leaves the age alone.
void TFormBirthCertificateDetail::ParentIDNoExit(const TParent& p) {
    if (p.IDType->currentText() != kIdentityCard) return;
    const std::optional<int> age = IdentityAge(p.IDNo->text().trimmed(), DateOf(DBDate).year());
    if (!age) {
        ShowMessage(U("居民身份证号码有误，请重新输入"));
        p.IDNo->setFocus();
        return;
    }
    p.Age->setText(QString::number(*age));
}

// The marker has to be set before BtnSaveClick, so that the save it starts finds the new state in
// the field.
void TFormBirthCertificateDetail::SaveAs(bool finished) {
    IsFinish->setText(finished ? QStringLiteral("1") : QStringLiteral("0"));
    BtnSaveClick();
}

void TFormBirthCertificateDetail::BtnPrintClick() {
    if (IsFinish->text() != QLatin1String("1")) {
        ShowMessage(U("请完成后再打印"));
        return;
    }
    TFormTmpltDetail::BtnPrintClick();
}

// Answers one report variable by name. The whole table is built on each call from the inputs as
// they stand, the first matching name wins, and an unknown name goes on to the template.
bool TFormBirthCertificateDetail::frReport1GetValue(const QString& name, QString& value) {
    const QDateTime born = BirthTime->dateTime();
    const QDate issued = IssueDate->Date();
    // A list without a choice prints as blank.
    const auto list = [](const TMyComboBox* c) { return c->currentIndex() >= 0 ? c->currentText() : QString(); };
    std::vector<std::pair<QString, QString>> values = {
        {U("姓名"), Name->text()},
        {U("性别"), list(SexID)},
        {U("出生年"), born.toString(QStringLiteral("yyyy"))},
        {U("出生月"), born.toString(QStringLiteral("MM"))},
        {U("出生日"), born.toString(QStringLiteral("dd"))},
        {U("出生时"), born.toString(QStringLiteral("hh"))},
        {U("出生分"), born.toString(QStringLiteral("mm"))},
        {U("孕周"), Weeks->text()},
        {U("体重"), Weight->text()},
        {U("身长"), Height->text()},
        {U("省"), Province->text()},
        {U("市"), City->text()},
        {U("县"), County->text()},
        {U("医疗机构"), Hospital->text()},
        {U("签发机构"), IssueHospital->text()},
        {U("签发年"), issued.isValid() ? issued.toString(QStringLiteral("yyyy")) : QString()},
        {U("签发月"), issued.isValid() ? issued.toString(QStringLiteral("MM")) : QString()},
        {U("签发日"), issued.isValid() ? issued.toString(QStringLiteral("dd")) : QString()},
        {U("接生人员"), list(DeliverPersonnelID)},
        {U("签发人员"), list(IssuePersonnelID)},
    };
    // The parents' entries reuse the same names behind 母 or 父, so the mother's name is asked for
    // as 母姓名.
    for (const auto& [who, parent] : {std::pair{U("母"), &Mother}, std::pair{U("父"), &Father}}) {
        const QString type = list(parent->IDType);
        // Of the three document types the one that applies is ticked.
        const QString tick = QStringLiteral("√");
        // At most one box is ticked: a type other than the two named ones ticks 其他, and no chosen
        // type ticks none.
        values.insert(values.end(), {
            {who + U("姓名"), parent->Name->text()},
            {who + U("年龄"), parent->Age->text()},
            {who + U("国籍"), list(parent->Country)},
            {who + U("民族"), list(parent->Nation)},
            {who + U("住址"), parent->Address->text()},
            {who + U("居民身份证"), type == kIdentityCard ? tick : QString()},
            {who + U("护照"), type == U("护照") ? tick : QString()},
            {who + U("其他"), !type.isEmpty() && type != kIdentityCard && type != U("护照") ? tick : QString()},
            {who + U("证件号码"), parent->IDNo->text()},
        });
    }
    for (const auto& [n, v] : values) {
        if (name == n) {
            value = v;
            return true;
        }
    }
    return TFormTmpltDetail::frReport1GetValue(name, value);
}

namespace {

// Only the list page is registered; the detail form is reached through its DetailFormClass.
ORVANE_REGISTER_SCREEN(TFormBirthCertificatePage);

}  // namespace

}  // namespace orvane::client::records
