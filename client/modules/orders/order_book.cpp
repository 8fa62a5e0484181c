/*
 * Shows a stay's medical orders as a list that can be filtered, ticked for proofreading and
 * stopped, and edits their lines in a grid. In the list, choosing a stay or a range makes
 * RefreshList build a condition, and the current row's state decides whether an order can be
 * changed. Function, handed from the list to the entry form, selects long-term, temporary or
 * technology orders in both. The entry form chooses the stay first, since its staff lists and line
 * defaults derive from it. Its SaveBill checks the lines, copies the header into them and lets the
 * template save.
 */
#include "client/modules/orders/order_book.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionViewItem>
#include <QToolBar>
#include <set>

#include "client/controls/container_ops.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_grid.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/language.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "client/modules/inpatient/stay.h"
#include "client/modules/orders/order_names.h"
#include "client/templates/template_common.h"
#include "protocol/fixed_point.h"

namespace orvane::client::orders {

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// These texts must equal those in the 医嘱状态 column: the rules for correcting, deleting and stopping
// compare with them, and RefreshList puts them into its condition.
const QString kUnproofread = QStringLiteral("未校对");
const QString kStopped = QStringLiteral("已停止");
// The captions are also the keys that RefreshList compares, so a change here needs the same change
// there. 所有 matches none of its branches and so adds no range condition.
const char* const kRanges[] = {"本用户", "未校对", "已校对", "已停止", "父子", "放射费", "化验费", "检查费", "所有"};

// The frequency look-up shows a line's frequency by its name, though the line keeps its key.
class TFreqEdit : public TMyEditGrid {
  public:
    using TMyEditGrid::TMyEditGrid;
    // Filled from the dictionary in SetGridSublist, key to name. A text that is no key is shown as
    // it is.
    QHash<QString, QString> names;
    void LoadFieldText(const QString& text) override { TMyEditGrid::LoadFieldText(names.value(text, text)); }
};

// A column that does not exist, an empty dataset and a null all give an empty text. Otherwise it
// reads the current record, which has to be positioned first.
QString Text(const protocol::TDataSet& ds, const char* column) {
    const int c = ds.FindColumn(column);
    return c < 0 || ds.IsEmpty() || ds.IsNull(c) ? QString() : Q(ds.AsString(c));
}

}  // namespace

// ---- The list.

TFormDABookPage::TFormDABookPage(const QString& function, QWidget* parent)
    : TFormTmpltPage(parent), Function(function) {
    setObjectName(QStringLiteral("TFormDABookPage"));
    setWindowTitle(U("医嘱登记列表页"));
    PageName = SheetName = QStringLiteral("DoctorAdviceBook");
    DetailKeyField = U("住院编号");
    NoSearchOnShow = true;
    DetailFormClass = [this]() -> TFormTmpltDetail* { return new TFormDABookDetailMix(Function); };
    PnlSearch->hide();

    // The stay and the range of its orders take the search bar's place.
    PnlInput = new QWidget(this);
    PnlInput->setObjectName(QStringLiteral("PnlInput"));
    int placed = 0;
    // The callback counts with a local captured by reference, so the picker may use it only during
    // its construction. Four inputs fit in a row: the sixth finds placed at 5 and lands at 80 +
    // 230 = 310 across and 8 + 30 = 38 down.
    Stay = new inpatient::TStayPicker(PnlInput, "InpatientSN", false, [&placed](QWidget* w) {
        w->setGeometry(80 + (placed % 4) * 230, 8 + (placed / 4) * 30, 140, 24);
        ++placed;
    });
    Stay->InpatientSN->SetNotNull(true);
    Stay->OnChosen = [this] {
        if (!Stay->InpatientSN->text().isEmpty()) RefreshList();
    };
    RgRange = new QGroupBox(U("显示记录范围"), PnlInput);
    RgRange->setObjectName(QStringLiteral("RgRange"));
    auto* row = new QHBoxLayout(RgRange);
    for (const char* r : kRanges) {
        auto* b = new QRadioButton(U(r), RgRange);
        row->addWidget(b);
        ranges_ << b;
        // The clicked signal answers the user alone; the setChecked calls in SetRange do not emit
        // it, so presetting the range on show starts no request here.
        connect(b, &QRadioButton::clicked, this, [this] {
            if (!Stay->InpatientSN->text().isEmpty()) RefreshList();
        });
    }
    const int rows = (placed + 3) / 4;
    RgRange->setGeometry(8, 8 + rows * 30, 900, 48);
    PnlInput->setMinimumHeight(16 + rows * 30 + 48);
    if (auto* v = qobject_cast<QVBoxLayout*>(layout())) v->insertWidget(v->indexOf(PnlSearch) + 1, PnlInput);

    const TTemplateTexts& t = LanguageTexts.Template;
    const auto action = [this](const char* name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        ToolBarAct->addAction(a);
        return a;
    };
    ActProofread = action("ActProofread", t.DAProofread);
    ActEnd = action("ActEnd", t.DAStop);
    ActEndAll = action("ActEndAll", t.DAStopAll);
    connect(ActProofread, &QAction::triggered, this, [this] { ActProofreadExecute(); });
    connect(ActEnd, &QAction::triggered, this, [this] { ActEndExecute(); });
    connect(ActEndAll, &QAction::triggered, this, [this] { ActEndAllExecute(); });
    // Only orders not yet proofread are ticked, one click at a time.
    connect(GridPage, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        protocol::TDataSet& ds = GridPage->DataSet();
        const int tick = ds.FindColumn("选择");
        if (tick < 0 || !index.isValid()) return;
        // The clicked row becomes the current record before Current and AsBoolean read it. Rows
        // count from 0, record numbers from 1.
        ds.SetRecNo(static_cast<std::size_t>(index.row()) + 1);
        ds.Edit();
        ds.SetInteger(tick, Current("医嘱状态") == kUnproofread && !ds.AsBoolean(tick) ? 1 : 0);
        ds.Post();
        GridPage->RowChanged();
    });
}

QString TFormDABookPage::Current(const char* column) const {
    return Text(GridPage->DataSet(), column);
}

// Returns the caption's source text, so the comparisons in RefreshList hold when the screen is
// translated; empty if no button is checked.
QString TFormDABookPage::Range() const {
    for (QRadioButton* b : ranges_)
        if (b->isChecked()) return SourceText(b, b->text());
    return QString();
}

void TFormDABookPage::SetRange(const QString& range) {
    for (QRadioButton* b : ranges_) b->setChecked(SourceText(b, b->text()) == range);
}

void TFormDABookPage::FormShow() {
    // A request desk sees its own requests first; English users always see all.
    SetRange(Function == kTechnology && Language != QLatin1String("English") ? U("本用户") : U("所有"));
    TFormTmpltPage::FormShow();
}

// Adds up the conditions for the stay, the range and the kind of order. For long-term orders in
// the range 未校对 it asks for the stay's rows with 医嘱状态 未校对, IsYJ 0 and 医嘱类别 长期. Without a valid
// stay number no request goes out.
void TFormDABookPage::RefreshList() {
    if (!InputsValid(PnlInput)) return;
    const QString range = Range();
    QString where = U("where 住院编号=") + QuotedStr(Stay->InpatientSN->text());
    if (range == U("本用户")) {
        where += U(" and 登记员=") + QuotedStr(LoginInfo.TrueName.c_str());
    } else if (range == kUnproofread || range == U("已校对") || range == kStopped) {
        where += U(" and 医嘱状态=") + QuotedStr(range);
    } else if (range == U("父子")) {
        where += U(" and 级别 in (") + QuotedStr(U("父")) + "," + QuotedStr(U("子")) + ")";
    } else if (range == U("放射费") || range == U("化验费")) {
        where += U(" and 项目类别 in (") + QuotedStr(range) + ")";
    } else if (range == U("检查费")) {
        where += U(" and 项目类别 in (") + QuotedStr(U("检查费")) + "," + QuotedStr(U("特殊检查费")) + ")";
    }
    if (Function == kLongTerm)
        where += U(" and IsYJ=0 and 医嘱类别=") + QuotedStr(U("长期"));
    else if (Function == kTemporary)
        where += U(" and IsYJ=0 and 医嘱类别=") + QuotedStr(U("临时"));
    else if (Function == kTechnology)
        where += U(" and IsYJ=1 and 医嘱类别=") + QuotedStr(U("临时"));
    FixedWhere = where;
    ActSearchExecute();
}

void TFormDABookPage::SetPageFormat() {
    GridPage->SetKeyFields({QStringLiteral("ID"), U("父ID"), QStringLiteral("IsYJ")});
    // Called while painting, for rows that need not be the current one, so the state is read by
    // row number. Unproofread orders get a yellow ground and stopped ones a light red, with black
    // text to stay readable under any palette.
    GridPage->OnPrepareCanvas = [this](int row, int, QStyleOptionViewItem& option) {
        const protocol::TDataSet& ds = GridPage->DataSet();
        const int c = ds.FindColumn("医嘱状态");
        if (c < 0 || row < 0 || static_cast<std::size_t>(row) >= ds.ViewCount()) return;
        const QString state = Q(ds.ViewString(static_cast<std::size_t>(row), c));
        if (state != kUnproofread && state != kStopped) return;
        option.backgroundBrush = state == kUnproofread ? QColor(0xF6, 0xF7, 0x88) : QColor(0xFA, 0x9F, 0x90);
        option.palette.setColor(QPalette::Text, Qt::black);
    };
}

// True means the action must stop and the user has been told why, so callers simply return. Any
// status containing 出院 counts as discharged.
bool TFormDABookPage::Discharged(const QString& message) {
    if (!Stay->Value("在院状态").contains(U("出院"))) return false;
    ShowMessage(message);
    return true;
}

void TFormDABookPage::ActAddExecute() {
    if (Stay->InpatientSN->text().isEmpty()) {
        ShowMessage(U("请先选择住院编号"));
        Stay->InpatientSN->setFocus();
        return;
    }
    if (Discharged(U("已出院，不能增加"))) return;
    AddKeyValue = Stay->InpatientSN->text();
    TFormTmpltPage::ActAddExecute();
}

// Only an order not yet proofread can be corrected, and the state comes from the current row. This
// check precedes the one for discharge, so a proofread order of a discharged stay gives the first
// message.
void TFormDABookPage::ActCorExecute() {
    if (GridPage->DataSet().RecordCount() == 0) return;
    if (Current("医嘱状态") != kUnproofread) {
        ShowMessage(U("已校对，不能修改"));
        return;
    }
    if (Discharged(U("已出院，不能修改"))) return;
    TFormTmpltPage::ActCorExecute();
}

void TFormDABookPage::ActDelExecute() {
    if (GridPage->DataSet().RecordCount() == 0) return;
    if (Current("医嘱状态") != kUnproofread) {
        ShowMessage(U("已校对，不能删除"));
        return;
    }
    if (Discharged(U("已出院，不能删除"))) return;
    TFormTmpltPage::ActDelExecute();
}

// Sends the 父ID of each ticked row, not its own ID. Rows with 12 and 15 build ,'12','15' and
// mid(1) drops the leading comma; two ticked rows of one group send their parent twice. If the
// tick or parent column is absent, the list stays empty and the user is asked to select.
void TFormDABookPage::ActProofreadExecute() {
    if (Discharged(U("已出院，无需校对"))) return;
    protocol::TDataSet& ds = GridPage->DataSet();
    const int tick = ds.FindColumn("选择");
    const int parent = ds.FindColumn("父ID");
    QString list;
    for (std::size_t r = 0; tick >= 0 && parent >= 0 && r < ds.ViewCount(); ++r) {
        const std::string t = ds.ViewString(r, tick);
        if (t == "1" || t == "True" || t == "true") list += "," + QuotedStr(Q(ds.ViewString(r, parent)));
    }
    if (list.isEmpty()) {
        ShowMessage(LanguageTexts.Common.PleaseSelectRecord);
        return;
    }
    try {
        DAProofread(LoginInfo.TrueName, Stay->InpatientSN->text().toStdString(), list.mid(1).toStdString());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    ShowMessage(U("已校对"));
    RefreshList();
}

void TFormDABookPage::ActEndExecute() {
    if (Discharged(U("已出院，无需停止")) || GridPage->DataSet().RecordCount() == 0) return;
    const QString state = Current("医嘱状态");
    if (state == kUnproofread) {
        ShowMessage(U("未校对，无需停止"));
        return;
    }
    if (state == kStopped) {
        ShowMessage(kStopped);
        return;
    }
    if (!ConfirmBox(U("确认停止医嘱：") + Current("ID"))) return;
    try {
        DAEnd(Current("ID").toStdString(), LoginInfo.TrueName, Stay->InpatientSN->text().toStdString());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    ShowMessage(kStopped);
    RefreshList();
}

void TFormDABookPage::ActEndAllExecute() {
    if (Discharged(U("已出院，无需停止"))) return;
    if (!ConfirmBox(U("确认停止所有医嘱"))) return;
    try {
        // The word All takes the place of an order's ID. No state is checked here, as the call
        // concerns the whole stay and not the current row.
        DAEnd("All", LoginInfo.TrueName, Stay->InpatientSN->text().toStdString());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    ShowMessage(U("已停止所有医嘱"));
    RefreshList();
}

// ---- The order lines.

TFormDABookDetailMix::TFormDABookDetailMix(const QString& function, QWidget* parent)
    : TFormTmpltDetailMix(parent), Function(function) {
    setObjectName(QStringLiteral("TFormDABookDetailMix"));
    setWindowTitle(U("医嘱登记详细页"));
    SheetName = QStringLiteral("DoctorAdviceBook");
    // The header's values travel with the lines: SaveBill copies the stay, the person and the date
    // into each one.
    HeaderNotSaved = true;
    SublistKeyField = U("编码");
    QWidget* p = PnlInput;
    Stay = new inpatient::TStayPicker(p, "InpatientSN", true, [this](QWidget* w) { PlaceInput(w); });
    Stay->InpatientSN->SetNotNull(true);
    Stay->Mode = [this] { return Mode; };
    PersonnelID = NewList(p, "PersonnelID", "执行人员", "人员", true);
    PlaceInput(PersonnelID);
    AdviceDate = NewInput<TMyDate>(p, "AdviceDate", "医嘱日期", true);
    PlaceInput(AdviceDate);

    // The in-grid editors, each over the column its label names.
    EditGridInGrid = NewInput<TMyEditGrid>(p, "EditGridInGrid", "编码", false);
    EditGridInGrid->OnChange = [this] { EditGridInGridChange(); };
    EditGridInGrid->OnSetedValue = [this] { EditGridInGridSetedValue(); };
    auto* freq = new TFreqEdit(p);
    freq->setObjectName(QStringLiteral("EditGridExecFreq"));
    freq->SetLabelCaption(U("执行频率"));
    EditGridExecFreq = freq;
    BindLookup(EditGridExecFreq, QStringLiteral("ExecFreq"));
    EditGridExecFreq->OnSetedValue = [this] { EditGridExecFreqSetedValue(); };
    CbbKind = NewList(p, "CbbKind", "项目类别", Function == kTechnology ? "医技收费类别" : "医嘱收费类别", false);
    CbbLevel = NewList(p, "CbbLevel", "级别", "医嘱级别", false);
    CbbAdministrationMethod = NewList(p, "CbbAdministrationMethod", "给药方式", "给药方式", false);
    CbbFeeFlag = NewList(p, "CbbFeeFlag", "费用标志", "费用标志", false);
    CbbDoctor = NewList(p, "CbbDoctor", "医生", "医生", false);
    DTBeginInGrid = NewInput<TMyDate>(p, "DTBeginInGrid", "开始日期", false);
    DTEndInGrid = NewInput<TMyDate>(p, "DTEndInGrid", "停止日期", false);
    for (QWidget* e : std::initializer_list<QWidget*>{EditGridInGrid, EditGridExecFreq, CbbKind, CbbLevel,
                                                      CbbAdministrationMethod, CbbFeeFlag, CbbDoctor,
                                                      DTBeginInGrid, DTEndInGrid})
        AddGridEditor(e);
}

QString TFormDABookDetailMix::LineText(const char* column) const {
    return Text(GridSublist->DataSet(), column);
}

void TFormDABookDetailMix::FormShow() {
    TFormTmpltDetailMix::FormShow();
    // The list's stay (chosen in SetCtrls) is the entry's.
    Stay->InpatientSN->setEnabled(false);
}

void TFormDABookDetailMix::PresetCtrls() {
    AdviceDate->SetDate(DateOf(DBDate));
}

// The order of steps matters: choose the stay, name and fill the lists after it, take the doctor's
// key, load the record, and build the grid last, because it uses the names in the lists and the
// default doctor.
void TFormDABookDetailMix::SetCtrls() {
    const bool adding = Mode == QLatin1String("ActAdd");
    const QString enabled = adding ? U("启用") : QString();
    // The list's stay, chosen by its serial; then the executing staff: the technology
    // departments' or the ward's nurses.
    if (!KeyValue.isEmpty()) Stay->InpatientSN->SetValue(KeyValue);
    // For a ward called 内科 the list name becomes 内科护士启用 when adding and 内科护士 otherwise. It must be
    // set before FillDictCombos, which fills a list by its field name.
    PersonnelID->SetFieldName(Function == kTechnology ? U("医技科室人员") + enabled
                                                      : Stay->Value("住院病区") + U("护士") + enabled);
    CbbDoctor->SetFieldName(Stay->Value("当前科室") + U("医生") + enabled);
    for (TMyComboBox* c : {PersonnelID, CbbDoctor, CbbKind, CbbLevel, CbbAdministrationMethod, CbbFeeFlag})
        FillDictCombos(c, c == CbbKind || c == CbbLevel || c == CbbFeeFlag);
    CbbDoctor->setCurrentIndex(CbbDoctor->findText(Stay->Value("医生")));
    // If the stay's doctor is not in the list, findText gives -1 and new lines start without a
    // doctor instead of with a wrong one.
    stay_doctor_ = CbbDoctor->currentIndex() >= 0 ? CbbDoctor->Key() : QString();
    if (!adding) LoadInputs(BDSDetail, PnlInput, true, BindByName);
    SetGridSublist();
}

// The doctor is stored as a key, and the grid shows the name. The empty 级别 puts a new line outside
// any parent and child group until one is chosen.
void TFormDABookDetailMix::LineDefaults(protocol::TDataSet& ds) {
    PutField(ds, "费用标志", U("记账"));
    PutField(ds, "医生", stay_doctor_);
    PutField(ds, "开始日期", DayText(DBDate));
    PutField(ds, "级别", QString());
}

void TFormDABookDetailMix::SetGridSublist() {
    const QString id = Mode == QLatin1String("ActAdd") || RecordID.isEmpty() ? QStringLiteral("0") : RecordID;
    SublistParam = {"DoctorAdviceBookItem", id.toStdString(), "", ""};
    LoadSublist();
    for (const char* fixed : {"名称", "规格型号", "单位", "计费系数"}) {
        if (auto c = GridSublist->ColumnByField(U(fixed))) c->SetReadOnly(true);
    }
    if (auto c = GridSublist->ColumnByField(U("给药方式"))) c->SetDisplayNames(CbbAdministrationMethod->Names());
    if (auto c = GridSublist->ColumnByField(U("医生"))) c->SetDisplayNames(CbbDoctor->Names());
    // Frequencies by name, from the dictionary.
    TMyComboBox freqs;
    freqs.SetFieldName(U("执行频率"));
    FillDictCombos(&freqs);
    static_cast<TFreqEdit*>(EditGridExecFreq)->names = freqs.Names();
    if (auto c = GridSublist->ColumnByField(U("执行频率"))) c->SetDisplayNames(freqs.Names());
    for (const char* number : {"价格", "一次用量", "计费系数", "实际用量"}) {
        if (auto c = GridSublist->ColumnByField(U(number))) c->SetDisplayFormat(QStringLiteral("0.####"));
    }
    if (Mode == QLatin1String("ActAdd")) AppendFillerLines([this](protocol::TDataSet& ds) { LineDefaults(ds); });
}

// The kind on the current line decides where the typed code is looked up and what narrows it: a
// drug by its kind, a bed by the stay's ward, a combination by the kind of order. Materials and
// other charges are searched by the text alone.
void TFormDABookDetailMix::EditGridInGridChange() {
    const QString kind = LineText("项目类别");
    protocol::TGetSearchParam p;
    p.ActMode = Mode.toStdString();
    p.Condition1 = EditGridInGrid->text().toStdString();
    QString sets;
    if (IsDrugKind(kind)) {
        p.SearchName = "WardDrugCode";
        p.Condition2 = kind.toStdString();
        sets = QStringLiteral("WardDrugCode");
    } else if (kind == U("材料费")) {
        p.SearchName = "FeeStuffCode";
        sets = QStringLiteral("WardOtherCode");
    } else if (kind == U("普通床位") || kind == U("婴儿床位")) {
        p.SearchName = "WardBedCode";
        p.Condition2 = Stay->Value("住院病区").toStdString();
        sets = QStringLiteral("WardBedCode");
    } else if (kind == U("组合项目")) {
        p.SearchName = "FeeChargeComboCode";
        p.Condition2 = Function == kLongTerm ? "30" : Function == kTemporary ? "40" : "50";
        sets = QStringLiteral("ComboChargeCode");
    } else {
        p.SearchName = "FeeChargeCode";
        sets = QStringLiteral("WardOtherCode");
    }
    BindColumnSets(EditGridInGrid, sets);
    try {
        EditGridInGrid->SearchGrid()->LoadData(GetSearch(p));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TFormDABookDetailMix::EditGridInGridSetedValue() {
    const QString code = LineText("编码");
    if (code.isEmpty()) return;
    if (LineText("项目类别") == U("组合项目")) ExpandCombination(code);
}

void TFormDABookDetailMix::EditGridExecFreqSetedValue() {
    protocol::TDataSet& ds = GridSublist->DataSet();
    if (ds.IsEmpty()) return;
    const QString key = EditGridExecFreq->ChosenValue(QStringLiteral("FreqID"));
    if (key.isEmpty()) return;
    ds.Edit();
    // The editor shows the frequency's name, so the chosen key is written to the line; SaveBill
    // and the column display both translate from the key.
    PutField(ds, "执行频率", key);
    ds.Post();
    GridSublist->RowChanged();
}

void TFormDABookDetailMix::ExpandCombination(const QString& code) {
    protocol::TDataSet items;
    try {
        protocol::TGetRsParam p;
        p.RsName = "ComboCharge";
        p.SearchStr = (U("where 组合项目编码=") + QuotedStr(code)).toStdString();
        p.ParamTop = "-1";
        items.LoadFrom(GetRs(p).Stream);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    protocol::TDataSet& ds = GridSublist->DataSet();
    const std::size_t current = ds.ViewCurrent();
    std::vector<std::size_t> lines{current};
    const int code_col = ds.FindColumn("编码");
    for (std::size_t r = current + 1; r < ds.ViewCount(); ++r)
        if (code_col >= 0 && ds.ViewString(r, code_col).empty()) lines.push_back(r);
    const std::size_t count = items.RecordCount();
    // The room is counted before anything is written, so a combination goes in whole or not at
    // all. Its own code is cleared from the line, which SaveBill then skips; an empty combination
    // is cleared without a message.
    if (count == 0 || count > lines.size()) {
        ds.Edit();
        for (const char* column : {"编码", "名称", "规格型号", "单位", "价格"}) PutField(ds, column, QString());
        ds.Post();
        GridSublist->RowChanged();
        PlaceGridEditors();
        if (count > 0) ShowMessage(U("组合项目内容太多，无法插入"));
        return;
    }
    std::size_t k = 0;
    for (items.First(); !items.Eof(); items.Next(), ++k) {
        ds.SetRecNo(lines[k] + 1);
        ds.Edit();
        PutField(ds, "项目类别", Text(items, "类别"));
        for (const char* column : {"编码", "名称", "规格型号", "单位", "价格"}) PutField(ds, column, Text(items, column));
        PutField(ds, "一次用量", Text(items, "数量"));
        // A line without a doctor is given the defaults; one that has a doctor keeps its fee flag,
        // start date and level.
        if (Text(ds, "医生").isEmpty()) LineDefaults(ds);
        const int status = ds.FindColumn(protocol::kUpdateStatusColumn);
        // An unchanged line must be marked as modified to be written by the save; a line with
        // another status, such as a new one, keeps it.
        if (status >= 0 && ds.AsInteger(status) == protocol::kStatusUnchanged)
            ds.SetInteger(status, protocol::kStatusModified);
        ds.Post();
    }
    ds.SetRecNo(current + 1);
    GridSublist->Refresh();
    PlaceGridEditors();
}

void TFormDABookDetailMix::SaveBill(QPushButton* sender) {
    if (!InputsValid(PnlInput)) return;
    protocol::TDataSet& ds = GridSublist->DataSet();
    // An edit still open in the grid is posted first; otherwise the checks could read the line
    // without its last typed value.
    if (ds.State() != protocol::TDataSetState::Browse) ds.Post();
    const QHash<QString, QString> routes = CbbAdministrationMethod->Names();
    // The columns may hold a key or a name, so both are turned into names before comparing; a text
    // that is no key stays as it is.
    const auto route_of = [&routes](const QString& key) { return routes.value(key, key); };
    const auto freq_of = [this](const QString& key) {
        return static_cast<TFreqEdit*>(EditGridExecFreq)->names.value(key, key);
    };
    const auto stop = [&](std::size_t row, const QString& message) {
        ds.SetRecNo(row + 1);
        GridSublist->Refresh();
        ShowMessage(message);
    };
    // The checks, line by line in order; nothing is written unless every line passes.
    struct Line {
        std::size_t row;
        QString parent, guid;
    };
    std::vector<Line> lines;
    QString group_guid, group_route, group_freq;
    for (std::size_t r = 0; r < ds.ViewCount(); ++r) {
        ds.SetRecNo(r + 1);
        // Filler lines without a code are passed over, also between a parent and its children,
        // where they do not end the group.
        if (Text(ds, "编码").isEmpty()) continue;
        const QString price = Text(ds, "价格");
        const auto price_value = protocol::ParseFixed(price.toStdString()).value_or(0);
        if (price_value == 99999 * protocol::kFixedScale) return stop(r, U("价格为99999，请调整"));
        if (price_value < 0) return stop(r, U("价格不能为负数"));
        const QString kind = Text(ds, "项目类别");
        // An ordinary bed is charged once a day, so its dose must be exactly 1; 婴儿床位 is not held
        // to this.
        if (kind == U("普通床位") &&
            protocol::ParseFixed(Text(ds, "一次用量").toStdString()).value_or(0) != protocol::kFixedScale)
            return stop(r, U("床位费必须每日记账"));
        const QString route = route_of(Text(ds, "给药方式"));
        if (route.compare(QLatin1String("ivd"), Qt::CaseInsensitive) == 0 && Text(ds, "嘱托").isEmpty())
            return stop(r, LanguageTexts.Common.PleaseFill + U("嘱托"));
        if (IsDrugKind(kind) && Text(ds, "给药方式").isEmpty())
            return stop(r, LanguageTexts.Common.PleaseSelect + U("给药方式"));
        const QString level = Text(ds, "级别");
        const QString freq = freq_of(Text(ds, "执行频率"));
        Line line{r, QStringLiteral("0"), QString()};
        // Level 1 opens a group, level 2 joins it and any other level ends it. Levels 1, 2, 2 and
        // none give IsParent 1, 0, 0, 0; the first three share one GUID and the fourth has an
        // empty one. Children must have the parent's route and frequency, compared without regard
        // to case.
        if (level == QLatin1String("1")) {
            group_guid = NewGuidText();
            group_route = route;
            group_freq = freq;
            line = {r, QStringLiteral("1"), group_guid};
        } else if (level == QLatin1String("2")) {
            if (route.compare(group_route, Qt::CaseInsensitive) != 0)
                return stop(r, U("子医嘱的给药方式必须与父医嘱一致"));
            if (freq.compare(group_freq, Qt::CaseInsensitive) != 0)
                return stop(r, U("子医嘱的执行频率必须与父医嘱一致"));
            line.guid = group_guid;
        } else {
            group_guid.clear();
            group_route.clear();
            group_freq.clear();
        }
        if (kind.isEmpty()) return stop(r, U("项目类别不能为空，请检查"));
        lines.push_back(line);
    }
    // The written fields.
    const int none = CbbAdministrationMethod->findText(U("无"));
    const QString no_route = none >= 0 ? CbbAdministrationMethod->itemData(none).toString() : QString();
    for (const Line& l : lines) {
        ds.SetRecNo(l.row + 1);
        ds.Edit();
        PutField(ds, "InpatientSN", Stay->InpatientSN->text());
        PutField(ds, "KindID", Function == kLongTerm ? QStringLiteral("1") : QStringLiteral("2"));
        PutField(ds, "IsYJ", Function == kTechnology ? QStringLiteral("1") : QStringLiteral("0"));
        PutField(ds, "PersonnelID", PersonnelID->Key());
        PutField(ds, "AdviceDate", AdviceDate->Date().toString(QStringLiteral("yyyy-MM-dd")));
        PutField(ds, "IsParent", l.parent);
        PutField(ds, "ChargeKind", Text(ds, "项目类别"));
        PutField(ds, "GroupGuid", l.guid);
        if (Text(ds, "给药方式").isEmpty()) PutField(ds, "给药方式", no_route);
        // An order without end and one outside a group keep empty texts, not none.
        if (const int end = ds.FindColumn("停止日期"); end >= 0 && ds.IsNull(end)) ds.SetString(end, "");
        if (const int guid = ds.FindColumn("GroupGuid"); guid >= 0 && ds.IsNull(guid)) ds.SetString(guid, "");
        const auto fact = protocol::ParseFixed(Text(ds, "实际用量").toStdString()).value_or(0);
        // An amount already entered is kept. Otherwise a rate of 1.5 and a dose of 2 give 3,
        // written with the precision of four decimals.
        if (fact == 0) {
            const auto rate = protocol::ParseFixed(Text(ds, "计费系数").toStdString()).value_or(0);
            const auto dose = protocol::ParseFixed(Text(ds, "一次用量").toStdString()).value_or(0);
            PutField(ds, "实际用量", Q(protocol::FixedText(protocol::MulFixed(rate, dose), 4)));
        }
        // Loaded lines that the user did not touch have just received the header's values as well,
        // so they too are marked to be saved.
        const int status = ds.FindColumn(protocol::kUpdateStatusColumn);
        if (status >= 0 && ds.AsInteger(status) == protocol::kStatusUnchanged)
            ds.SetInteger(status, protocol::kStatusModified);
        ds.Post();
    }
    ds.First();
    TFormTmpltDetailMix::SaveBill(sender);
}

namespace {

// The initializer runs at program start and enters the page in the registry; one class serves the
// different kinds of orders because Function comes from the context at creation.
const bool kRegistered = [] {
    TScreenRegistry::Instance().RegisterClass(QStringLiteral("TFormDABookPage"), [](const TScreenContext& c) -> QWidget* {
        return new TFormDABookPage(c.Function);
    });
    return true;
}();

}  // namespace

}  // namespace orvane::client::orders
