/*
 * Builds the look-up for a stay with the labels that show its data, and fetches its amounts when a
 * stay is taken. The balance is read before OnChosen runs, so the screen's handler finds the new
 * amounts unless the server call failed. The three amount labels exist together or not at all, and
 * a null LblBalance marks the second case.
 */
#include "client/modules/inpatient/stay.h"

#include "client/controls/my_grid.h"
#include "client/controls/my_misc.h"
#include "client/core/calls.h"
#include "client/core/messages.h"
#include "client/templates/template_common.h"

namespace orvane::client::inpatient {

const char* const TStayPicker::kCaptions[10] = {"姓名",     "性别",     "年龄",     "入院日期", "当前科室",
                                                "医生",     "住院病区", "床位编号", "在院状态", "保险类别"};

namespace {

TMyLabel* Label(QWidget* panel, const QString& name, const QString& caption) {
    auto* l = new TMyLabel(panel);
    l->setObjectName(name);
    l->SetLabelCaption(caption);
    return l;
}

}  // namespace

TStayPicker::TStayPicker(QWidget* panel, const char* search, bool balance,
                         const std::function<void(QWidget*)>& place)
    : QObject(panel) {
    InpatientSN = new TMyEditGrid(panel);
    InpatientSN->setObjectName(QStringLiteral("InpatientSN"));
    InpatientSN->SetLabelCaption(QStringLiteral("住院编号"));
    BindLookup(InpatientSN, QString::fromLatin1(search), [this](protocol::TGetSearchParam& p) {
        // Mode is tested at each search, so a screen may set it after construction; while unset,
        // ActMode is left alone.
        if (Mode) p.ActMode = Mode().toStdString();
    });
    InpatientSN->OnSetedValue = [this] {
        ShowBalance();
        if (OnChosen) OnChosen();
    };
    place(InpatientSN);
    int i = 0;
    for (const char* caption : kCaptions) {
        TMyLabel* l = Label(panel, QStringLiteral("LblStay%1").arg(i++), QString::fromUtf8(caption));
        // The caption is the key that Value looks up, so captions must be distinct.
        labels_[l->LabelCaption()] = l;
        place(l);
    }
    if (!balance) return;
    LblPrepay = Label(panel, QStringLiteral("LblPrepay"), QStringLiteral("住院预交"));
    LblChargeUp = Label(panel, QStringLiteral("LblChargeUp"), QStringLiteral("记账总计"));
    LblBalance = Label(panel, QStringLiteral("LblBalance"), QStringLiteral("余额"));
    for (TMyLabel* l : {LblPrepay, LblChargeUp, LblBalance}) place(l);
}

QString TStayPicker::Value(const char* caption) const {
    const auto it = labels_.find(QString::fromUtf8(caption));
    return it == labels_.end() ? QString() : it->second->text();
}

void TStayPicker::ShowBalance() {
    if (!LblBalance) return;
    // With an empty number this untouched value is shown, so the amounts of the previous stay do
    // not linger.
    TInpatientBalance b;
    if (!InpatientSN->text().isEmpty()) {
        try {
            b = InpatientBalance(InpatientSN->text().toStdString());
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
            return;
        }
    }
    LblPrepay->setText(QString::fromStdString(b.Prepay));
    LblChargeUp->setText(QString::fromStdString(b.ChargeUp));
    LblBalance->setText(QString::fromStdString(b.Balance));
    // A text that is no number keeps the colour it had.
    bool number = false;
    const double v = LblBalance->text().trimmed().toDouble(&number);
    if (!number) return;
    QPalette pal = LblBalance->palette();
    // The normal colour comes from the parent, because the label's own palette may still be red
    // from the last stay: after "-12.50" a "0.00" must turn back.
    pal.setColor(QPalette::WindowText, v < 0 ? QColor(Qt::red) : LblBalance->parentWidget()->palette().color(QPalette::WindowText));
    LblBalance->setPalette(pal);
}

}  // namespace orvane::client::inpatient
