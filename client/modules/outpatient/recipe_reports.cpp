/*
 * Provides the prescription reports. They share one path: the criteria on the input panel become a
 * condition text, BtnReportClick fills ReportParam with it and calls the base class to run the
 * report, and frReport1GetValue supplies values that a layout asks for by name. Reports that need
 * a date range and nothing more are rows of DateReportDefs served by one class; the drug
 * settlement replaces that class's condition, and the single-prescription query adds its own
 * look-up, column hiding and payment check before printing.
 */
#include "client/modules/outpatient/recipe_reports.h"

#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_grid.h"
#include "client/controls/my_misc.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "client/modules/outpatient/recipe_screens.h"
#include "client/report/report_render.h"
#include "client/templates/template_common.h"

namespace orvane::client::outpatient {

namespace {

constexpr int kCriterionHeight = 24;
// Horizontal room kept before a control for its caption. The start value of next_x_ in the header
// is the same number, so the two have to change together.
constexpr int kLabelRoom = 76;

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Used for the query conditions and for the printed dates alike, so the paper shows the days in
// the form the query received.
QString DateText(const TMyDate* d) {
    return d->Date().toString(QStringLiteral("yyyy-MM-dd"));
}

// A prescription's header columns: shown beside the query, not in its lines.
const char* const kRecipeHeader[] = {"处方编号", "门诊编号", "处方日期", "姓名", "性别", "年龄",
                                      "科室",     "医生",     "临床诊断", "收费状态", "发药状态"};
// Its printed lines (副数 for herbal prescriptions only).
const char* const kRecipeLines[] = {"编码", "名称", "规格", "单位", "价格",
                                     "数量", "副数", "金额", "用法", "用量"};

}  // namespace

const std::vector<TDateReportDef>& DateReportDefs() {
    // Static because the registered factories and the def_ reference of each open form point into
    // this vector; it must not be resized or replaced while the program runs.
    static const std::vector<TDateReportDef> defs = {
        {"TFormClinicRecipeSum", "门诊处方统计详细内容", "ClinicRecipeSum", true},
        {"TFormClinicDoctorSum", "门诊医生工作量统计", "ClinicDoctorSum", true},
    };
    return defs;
}

// ---- Reports over a date range.

TFormDateRangeReport::TFormDateRangeReport(const TDateReportDef& def, QWidget* parent)
    : TFormTmpltReport(parent), def_(def) {
    setObjectName(U(def.ClassName));
    setWindowTitle(U(def.Caption));
    ReportName = U(def.RsName);
    // Both dates start on the server's day, so an untouched form reports on that single day.
    const QDate today = DateOf(DBDate);
    const auto date = [&](const char* name, const char* label) {
        auto* d = NewInput<TMyDate>(PnlInput, name, label, true);
        d->SetDate(today);
        PlaceCriterion(d, 110);
        return d;
    };
    DateBegin = date("DateBegin", "开始日期");
    DateEnd = date("DateEnd", "截止日期");
}

void TFormDateRangeReport::PlaceCriterion(QWidget* control, int width) {
    control->setGeometry(next_x_, 8, width, kCriterionHeight);
    // Steps over the control, the next caption's room and a gap of 16: from 76, a width of 110
    // puts the next control at 76 + 110 + 76 + 16 = 278.
    next_x_ += width + kLabelRoom + 16;
}

QString TFormDateRangeReport::SearchCondition() const {
    return TReportWhere().Between(U("日期"), DateText(DateBegin), DateText(DateEnd)).Text();
}

void TFormDateRangeReport::BtnReportClick() {
    ReportParam.RsName = def_.RsName;
    // SearchCondition is virtual, so a derived screen's extra criteria reach the query without
    // overriding this method.
    ReportParam.SearchStr = SearchCondition().toStdString();
    ReportParam.ParamDate = DateText(DateEnd).toStdString();
    ReportParam.ParamTop = "-1";
    ReportParam.IsPivot = def_.Pivot;
    // ReportParam belongs to the form and survives from one click to the next, so nothing may be
    // left in ParamSub from before.
    ReportParam.ParamSub.clear();
    TFormTmpltReport::BtnReportClick();
}

bool TFormDateRangeReport::frReport1GetValue(const QString& name, QString& value) {
    if (name == U("医院名称")) {
        value = HospitalName();
        return true;
    }
    // One branch answers for both dates; the inner comparison picks the control.
    if (name == U("开始日期") || name == U("截止日期")) {
        value = DateText(name == U("开始日期") ? DateBegin : DateEnd);
        return true;
    }
    // Names not known here are left to the base class, and its answer is returned unchanged.
    return TFormTmpltReport::frReport1GetValue(name, value);
}

// ---- 门诊药品结算.

namespace {
// Kept at namespace scope because the base class stores a reference to it in def_; a temporary
// passed to the constructor would be gone before the first report.
const TDateReportDef kDrugSum = {"TFormClinicDrugSum", "门诊药品结算", "ClinicDrugSum", false};
}

TFormClinicDrugSum::TFormClinicDrugSum(QWidget* parent) : TFormDateRangeReport(kDrugSum, parent) {
    const auto list = [this](const char* name, const char* label, const char* dict) {
        auto* c = NewList(PnlInput, name, label, dict, true);
        // Continues from where the base constructor's two dates ended: the kind stands at 76 + 2 *
        // 202 = 480 and the office at 480 + 212 = 692.
        PlaceCriterion(c, 120);
        return c;
    };
    CbbDrugKind = list("CbbDrugKind", "药品类别", "药品类别");
    CBBOffice = list("CBBOffice", "科室", "临床科室科室");
}

void TFormClinicDrugSum::FormShow() {
    // The base class's own setup comes first, since the calls below change what the two lists
    // offer. Hint is a dynamic property holding the name of the module the screen belongs to; if
    // it is not set, it reads as an empty string.
    TFormDateRangeReport::FormShow();
    OfferAll(CBBOffice);
    // Each pharmacy settles the kinds it keeps.
    OfferModuleKinds(CbbDrugKind, property("Hint").toString());
}

// Replaces the base condition instead of extending it, so the date range is repeated here. The
// lists contribute their displayed texts, not their keys.
QString TFormClinicDrugSum::SearchCondition() const {
    return TReportWhere()
        .Equal(U("类别"), CbbDrugKind->currentText())
        .Between(U("日期"), DateText(DateBegin), DateText(DateEnd))
        .Equal(U("科室"), CBBOffice->currentText())
        .Text();
}

// ---- 门诊处方查询.

TFormClinicRecipeDetail::TFormClinicRecipeDetail(QWidget* parent) : TFormTmpltReport(parent) {
    setObjectName(QStringLiteral("TFormClinicRecipeDetail"));
    setWindowTitle(U("门诊处方查询"));
    ReportName = QStringLiteral("ClinicRecipeDetail");
    RecipeSN = new TMyEditGrid(PnlInput);
    RecipeSN->setObjectName(QStringLiteral("RecipeSN"));
    RecipeSN->SetLabelCaption(U("处方编号"));
    RecipeSN->SetNotNull(true);
    RecipeSN->setGeometry(kLabelRoom, 8, 150, kCriterionHeight);
    BindColumnSets(RecipeSN, QStringLiteral("SearchRecipeSN"));
    RecipeSN->OnChange = [this] { RecipeSNChange(); };
    // The chosen prescription's columns fill the labels of the same captions.
    int x = kLabelRoom + 150 + kLabelRoom;
    // Captures x by reference and advances it, so the calls below must stand in screen order: the
    // first label is at 76 + 150 + 76 = 302, the second at 302 + 90 + 76 = 468.
    const auto label = [&](const char* name, const char* caption, int width) {
        auto* l = new TMyLabel(PnlInput);
        l->setObjectName(QString::fromLatin1(name));
        l->SetLabelCaption(U(caption));
        l->setGeometry(x, 8, width, kCriterionHeight);
        x += width + kLabelRoom;
        return l;
    };
    LblRecipeKind = label("LblRecipeKind", "处方类别", 90);
    LblClinicSN = label("LblClinicSN", "门诊编号", 130);
    LblRecipeDate = label("LblRecipeDate", "处方日期", 90);
    LblName = label("LblName", "姓名", 70);
    LblState = label("LblState", "收费状态", 60);
}

void TFormClinicRecipeDetail::RecipeSNChange() {
    protocol::TGetSearchParam p;
    p.SearchName = "ClinicRecipeSN";
    p.Condition1 = RecipeSN->text().toStdString();
    // The two pharmacies look at the prescriptions they dispense.
    const QString module = property("Hint").toString();
    // In any other module Condition2 keeps its default and the search is not narrowed to a kind.
    // The texts are the ones TRecipeFunction::RecipeKind returns, so a change there has to be made
    // here too.
    if (module == U("西药房管理")) p.Condition2 = "西成药处方";
    if (module == U("中草药房管理")) p.Condition2 = "中草药处方";
    RecipeSN->SearchGrid()->LoadData(GetSearch(p));
}

void TFormClinicRecipeDetail::BtnReportClick() {
    // The kind shown for the chosen prescription selects both the query and the layout. ReportName
    // keeps that choice for BtnPrintClick.
    const bool herb = LblRecipeKind->text() == U("中草药处方");
    ReportParam.RsName = herb ? "ClinicHerbRecipeDetail" : "ClinicRecipeDetail";
    ReportName = QString::fromStdString(ReportParam.RsName);
    ReportParam.SearchStr =
        TReportWhere().Equal(U("处方编号"), RecipeSN->text()).Text().toStdString();
    ReportParam.ParamDate =
        DayText(DBDate).toStdString();
    ReportParam.ParamTop = "-1";
    ReportParam.IsPivot = false;
    ReportParam.ParamSub.clear();
    TFormTmpltReport::BtnReportClick();
    // An empty result stops here, before columns are hidden or the first record is read; LblState
    // then keeps the text it had.
    if (BDSReport.IsEmpty()) return;
    for (const char* c : kRecipeHeader) {
        if (auto column = GridReport->ColumnByField(U(c))) column->SetVisible(false);
    }
    if (!herb) {
        if (auto column = GridReport->ColumnByField(U("副数"))) column->SetVisible(false);
    }
    // The payment state is taken from the record just fetched, which needs a current record, and
    // overwrites the label's earlier text. BtnPrintClick decides by this label, so it should
    // reflect the latest query.
    BDSReport.First();
    LblState->setText(QString::fromStdString(BDSReport.FieldByName("收费状态").AsString()));
}

void TFormClinicRecipeDetail::BtnPrintClick() {
    if (!HasLayout()) return;
    // Only a paid prescription leaves the pharmacy on paper.
    const QString state = LblState->text();
    // Compared with the one text that permits printing, so any other state refuses, an empty one
    // included.
    if (state != U("已收费")) {
        ShowMessage(U("处方状态为：") + state + U("，不能打印"));
        return;
    }
    try {
        // Declared before the renderer that is built on it, so it is destroyed after it.
        const report::TReportData data(BDSReport);
        report::TReportRenderer renderer(
            ReportLayout(), data,
            [this](const QString& name, QString& value) { return frReport1GetValue(name, value); });
        // Taken from ReportName, which BtnReportClick set for the data now loaded, and not from
        // the kind label, which a new look-up can change.
        const bool herb = ReportName == QLatin1String("ClinicHerbRecipeDetail");
        std::vector<report::TReportColumn> lines;
        for (const char* c : kRecipeLines) {
            const QString name = U(c);
            // A column the data lacks is left out instead of being printed empty; 副数 is left out
            // for western prescriptions even if the data has it.
            if ((name == U("副数") && !herb) || data.FindColumn(name) < 0) continue;
            const bool numeric = name == U("价格") || name == U("数量") || name == U("副数") ||
                                 name == U("金额");
            lines.push_back({name, name, numeric, 0});
        }
        renderer.SetColumns(std::move(lines));
        PrintReport(renderer, this);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

bool TFormClinicRecipeDetail::frReport1GetValue(const QString& name, QString& value) {
    // Built anew on each call, so a layout gets what the form shows at the moment it asks.
    const std::pair<const char*, QString> values[] = {
        {"医院名称", HospitalName()},
        {"处方单号", RecipeSN->text()},
        {"门诊编号", LblClinicSN->text()},
        {"处方日期", LblRecipeDate->text()},
    };
    for (const auto& [key, v] : values) {
        if (name == U(key)) {
            value = v;
            return true;
        }
    }
    return TFormTmpltReport::frReport1GetValue(name, value);
}

// ---- Registration.

namespace {

// A lambda called on the spot, so the loop runs once at static initialisation. DateReportDefs
// builds its vector on the first call and is therefore ready even this early.
const bool kRegistered = [] {
    for (const TDateReportDef& def : DateReportDefs()) {
        // Points into the static vector, so the factory still finds its definition when the screen
        // is opened much later.
        const TDateReportDef* d = &def;
        TScreenRegistry::Instance().RegisterClass(
            U(def.ClassName),
            [d](const TScreenContext&) -> QWidget* { return new TFormDateRangeReport(*d); });
    }
    return true;
}();

}  // namespace

ORVANE_REGISTER_SCREEN(TFormClinicDrugSum);
ORVANE_REGISTER_SCREEN(TFormClinicRecipeDetail);

}  // namespace orvane::client::outpatient
