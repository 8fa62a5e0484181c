/*
 * Builds report layouts in code, measured in tenths of a millimetre. The layout starts with a
 * title and margins, gets its paper and orientation, and then has its bands added from title to
 * footer. That order matters, because the band helpers read the printable width once and place
 * their objects by it. A list layout is fitted to the columns and rows it is given, while the site
 * layouts are fixed or leave their columns to be arranged at printing. Names in square brackets
 * stay in the texts as placeholders for later values.
 */
#include "client/report/default_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

namespace orvane::client::report {
namespace {

// The object gets no font here, so it follows the layout's default font unless the caller sets one
// afterwards, as AddTitle() does.
TReportObject Text(int x, int y, int w, int h, const QString& text, THAlign align = THAlign::Left) {
    TReportObject o;
    o.Type = TObjectType::Text;
    o.X = x;
    o.Y = y;
    o.W = w;
    o.H = h;
    o.Text = text;
    o.Align = align;
    return o;
}

// No height is given, so the line runs level. The pen of 3 is 0.3 mm.
TReportObject Line(int x, int y, int w) {
    TReportObject o;
    o.Type = TObjectType::Line;
    o.X = x;
    o.Y = y;
    o.W = w;
    o.Pen = 3;
    return o;
}

// Literal text inside a layout: a "[" would start a name.
QString Literal(const QString& s) {
    // Works on a copy because replace() changes the string in place. "A[1]" becomes "A[[1]"; the
    // closing bracket needs no doubling.
    QString out = s;
    return out.replace(QLatin1Char('['), QStringLiteral("[["));
}

// Family, italic and underline carry over from the base, so a heading follows the layout's font in
// all but size and weight.
TReportFont Sized(const TReportFont& base, double size, bool bold) {
    TReportFont f = base;
    f.Size = size;
    f.Bold = bold;
    return f;
}

// Title band: the hospital's name, the title, a rule.
void AddTitle(TReportLayout& l, const QString& title_text) {
    // Paper, orientation and side margins must be final by now; a later change would leave the
    // title centred on the old width.
    const int w = l.PrintableWidth();
    TReportBand& b = l.AddBand(TBandKind::Title, 200);
    TReportObject hospital = Text(0, 0, w, 90, QStringLiteral("[医院名称]"), THAlign::Center);
    hospital.Font = Sized(l.Font, 16, true);
    TReportObject title = Text(0, 95, w, 80, title_text, THAlign::Center);
    title.Font = Sized(l.Font, 13, true);
    // Assigning replaces the band's whole object list, so callers that want more in the title band
    // append after this call.
    b.Objects = {hospital, title};
}

// Page footer: print date on the left, page numbers on the right.
void AddFooter(TReportLayout& l) {
    const int w = l.PrintableWidth();
    TReportBand& b = l.AddBand(TBandKind::PageFooter, 70);
    // The right half takes w - w / 2, so an odd width loses nothing: 1901 splits into 950 and 951.
    b.Objects = {Line(0, 5, w), Text(0, 10, w / 2, 60, QStringLiteral("打印日期：[打印日期]")),
                 Text(w / 2, 10, w - w / 2, 60, QStringLiteral("第 [页码] 页 / 共 [总页数] 页"),
                      THAlign::Right)};
}

// Side margins are 10 mm, top and bottom 12 mm. Paper and orientation keep the defaults of
// TReportLayout until the caller changes them.
TReportLayout BaseLayout(const QString& title) {
    TReportLayout l;
    l.Title = title;
    l.MarginLeft = l.MarginRight = 100;
    l.MarginTop = l.MarginBottom = 120;
    return l;
}

// ---- The outpatient prescription, the prescription query and the doctors' and prescription
// reports. Their lines are the data's columns (the screens choose them); captions and values
// of the header are the screens' variables.

// Captions with their values ("处方单号：[处方单号]") side by side on one line of a band.
void AddFields(TReportBand& b, int y, int w, const std::vector<QString>& names) {
    // names must not be empty, as its size is the divisor. The last field takes the rounding
    // remainder: a width of 1900 with three names gives fields of 633, 633 and 634.
    const int each = w / static_cast<int>(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int x = static_cast<int>(i) * each;
        const int width = i + 1 == names.size() ? w - x : each;
        b.Objects.push_back(Text(x, y, width, 50, names[i] + QStringLiteral("：[") + names[i] + "]"));
    }
}

// Title band with the header lines, the lines as columns, the summary's texts, the footer.
TReportLayout FieldsLayout(const QString& title, TPaper paper, bool landscape,
                           const std::vector<std::vector<QString>>& header,
                           const std::vector<std::vector<QString>>& summary) {
    TReportLayout l = BaseLayout(title);
    l.Paper = paper;
    std::tie(l.PaperWidth, l.PaperHeight) = PaperSize(paper);
    l.Landscape = landscape;
    const int w = l.PrintableWidth();
    // The band prints the title through its placeholder; the text itself is kept only in the
    // layout's Title.
    AddTitle(l, QStringLiteral("[报表标题]"));
    // This reference is used up to the height below and not after the next AddBand(), which may
    // move the bands in memory.
    TReportBand& t = *l.FindBand(TBandKind::Title);
    // The title text ends at 95 + 80 = 175, so header lines start 10 below it. Four lines bring y
    // to 405, the rule to 410 and the band's height to 420.
    int y = 185;
    for (const auto& line : header) {
        AddFields(t, y, w, line);
        y += 55;
    }
    t.Objects.push_back(Line(0, y + 5, w));
    t.Height = y + 15;
    l.AddBand(TBandKind::ColumnHeader, 65).Auto = TBandAuto::Columns;
    l.AddBand(TBandKind::Detail, 60).Auto = TBandAuto::Columns;
    // Two summary lines give a height of 130: they start at 15 and 70, and the second ends at 120.
    TReportBand& s = l.AddBand(TBandKind::Summary, 20 + 55 * static_cast<int>(summary.size()));
    int sy = 15;
    for (const auto& line : summary) {
        // Cells are equal here and the rounding remainder stays unused at the right edge. As in
        // AddFields(), a line needs at least one text.
        const int each = w / static_cast<int>(line.size());
        for (std::size_t i = 0; i < line.size(); ++i)
            s.Objects.push_back(Text(static_cast<int>(i) * each, sy, each, 50, line[i]));
        sy += 55;
    }
    AddFooter(l);
    return l;
}

TReportObject Frame(int x, int y, int w, int h) {
    TReportObject o;
    o.Type = TObjectType::Box;
    o.X = x;
    o.Y = y;
    o.W = w;
    o.H = h;
    o.Pen = 3;
    return o;
}

// The registration receipt (A5 landscape): the visit, its three fees, the total in words, what
// was taken and the change. The registration form supplies 收费单号, 日期, 收费项目一/二/三 and
// 总金额大写; the other names are the form's inputs.
TReportLayout RegisterInvoiceLayout() {
    TReportLayout l = BaseLayout(QStringLiteral("门诊挂号收费票据"));
    l.Paper = TPaper::A5;
    std::tie(l.PaperWidth, l.PaperHeight) = PaperSize(TPaper::A5);
    l.Landscape = true;
    l.MarginTop = l.MarginBottom = 100;
    AddTitle(l, l.Title);
    const int w = l.PrintableWidth();
    // With a printable width of 1900 this is 640: columns start at 0, 640 and 1280, and each is
    // 620 wide.
    const int third = (w + 20) / 3;  // three columns 20 apart
    // Takes the object by value, so a Text() result can be wrapped in place and come back with two
    // decimals set as its format.
    const auto money = [](TReportObject o) {
        o.Format = QStringLiteral("0.00");
        return o;
    };
    TReportBand& b = l.AddBand(TBandKind::Detail, 700);
    // The frame spans 240 to 540, and the line at 340 parts the fees from the totals. The total in
    // words ends at w - 600 and the amount starts at w - 580, ending 20 inside the frame. The
    // lowest texts end at 640, within the band's 700.
    b.Objects = {
        Text(0, 0, w / 2, 60, QStringLiteral("收费单号：[收费单号]")),
        Text(w / 2, 0, w - w / 2, 60, QStringLiteral("日期：[日期]"), THAlign::Right),
        Line(0, 70, w),
        Text(0, 90, third - 20, 60, QStringLiteral("病案编号：[病案编号]")),
        Text(third, 90, third - 20, 60, QStringLiteral("姓名：[姓名]")),
        Text(2 * third, 90, w - 2 * third, 60, QStringLiteral("性别：[性别]　年龄：[年龄]")),
        Text(0, 160, third - 20, 60, QStringLiteral("科室：[科室]")),
        Text(third, 160, third - 20, 60, QStringLiteral("医生：[医生]")),
        Text(2 * third, 160, w - 2 * third, 60, QStringLiteral("挂号类别：[挂号类别]")),
        Frame(0, 240, w, 300),
        Text(20, 260, third - 40, 60, QStringLiteral("[收费项目一]")),
        Text(third, 260, third - 20, 60, QStringLiteral("[收费项目二]")),
        Text(2 * third, 260, w - 2 * third - 20, 60, QStringLiteral("[收费项目三]")),
        Line(0, 340, w),
        Text(20, 360, w - 620, 60, QStringLiteral("合计（大写）：[总金额大写]")),
        money(Text(w - 580, 360, 560, 60, QStringLiteral("￥[应收金额]"), THAlign::Right)),
        money(Text(20, 450, w / 2 - 20, 60, QStringLiteral("实收：[实收金额]"))),
        money(Text(w / 2, 450, w - w / 2 - 20, 60, QStringLiteral("找零：[找零金额]"))),
        Text(0, 580, w / 2, 60, QStringLiteral("收费员：[收费员]")),
        Text(w / 2, 580, w - w / 2, 60, QStringLiteral("医疗类别：[医疗类别]"), THAlign::Right),
    };
    // The receipt has a footer of its own, with the print time and a note to the patient where
    // AddFooter() would put page numbers.
    TReportBand& f = l.AddBand(TBandKind::PageFooter, 70);
    f.Objects = {Line(0, 5, w), Text(0, 10, w, 60,
                                     QStringLiteral("打印时间：[打印日期] [打印时间]　"
                                                    "请妥善保管，当日有效"))};
    return l;
}

// A patient's visits (A4 landscape): whose they are, one line per visit, the count and the sum
// charged.
TReportLayout PatientRecordLayout() {
    TReportLayout l = BaseLayout(QStringLiteral("就诊记录"));
    // Set before AddTitle(), which reads the printable width that the orientation changes.
    l.Landscape = true;
    AddTitle(l, l.Title);
    const int w = l.PrintableWidth();
    TReportBand& title = *l.FindBand(TBandKind::Title);
    // The patient line added below ends at 185 + 60 = 245, past the 200 that AddTitle() gives the
    // band.
    title.Height = 260;
    title.Objects.push_back(
        Text(0, 185, w, 60, QStringLiteral("病案编号：[病案编号]　姓名：[姓名]　性别：[性别]")));
    l.AddBand(TBandKind::ColumnHeader, 70).Auto = TBandAuto::Columns;
    l.AddBand(TBandKind::Detail, 60).Auto = TBandAuto::Columns;
    l.AddBand(TBandKind::Summary, 70).Objects = {
        Text(0, 10, w, 60, QStringLiteral("就诊 [COUNT()] 次，收费合计 [SUM(收费金额)] 元"))};
    AddFooter(l);
    return l;
}

void AddRecipeLayouts(std::vector<TSiteLayout>& out) {
    // Takes the literals as UTF-8, so the compiler must store narrow strings in that encoding.
    const auto q = [](const char* s) { return QString::fromUtf8(s); };
    // These entries leave out the third member, so AnyData stays false: each layout belongs to one
    // screen. Six header lines make this title band 185 + 330 + 15 = 530 high.
    out.push_back({q("ClinicRecipeBill"),
                   FieldsLayout(q("处方笺"), TPaper::A5, false,
                                {{q("类别"), q("日期")},
                                 {q("处方单号"), q("门诊编号")},
                                 {q("姓名"), q("性别"), q("年龄")},
                                 {q("科室")},
                                 {q("地址")},
                                 {q("临床诊断")}},
                                {{q("[副数]")}, {q("医生：[医生]"), q("发药员：[发药员]")}})});
    // Shared by the two prescription queries, so a change here alters both headers.
    const std::vector<std::vector<QString>> recipe = {
        {q("处方单号"), q("门诊编号"), q("处方日期")},
        {q("姓名"), q("性别"), q("年龄")},
        {q("科室"), q("医生"), q("收费状态")},
        {q("临床诊断")}};
    out.push_back({q("ClinicRecipeDetail"), FieldsLayout(q("门诊处方查询"), TPaper::A4, false, recipe,
                                                         {{q("合计金额：[SUM(金额)]")}})});
    out.push_back({q("ClinicHerbRecipeDetail"),
                   FieldsLayout(q("门诊中草药处方查询"), TPaper::A4, false, recipe,
                                {{q("合计金额：[SUM(金额)]")}})});
    // Shared by the three statistics below. Their SUM() names differ, because each must match a
    // column of its own screen's data.
    const std::vector<std::vector<QString>> range = {{q("开始日期"), q("截止日期")}};
    out.push_back({q("ClinicRecipeSum"),
                   FieldsLayout(q("门诊处方统计"), TPaper::A4, false, range,
                                {{q("共 [COUNT()] 条记录"), q("合计：[SUM(合计)]")}})});
    out.push_back({q("ClinicDoctorSum"),
                   FieldsLayout(q("门诊医生工作量统计"), TPaper::A4, true, range,
                                {{q("共 [COUNT()] 条记录"), q("合计：[SUM(合计)]")}})});
    out.push_back({q("ClinicDrugSum"),
                   FieldsLayout(q("门诊药品结算"), TPaper::A4, false, range,
                                {{q("共 [COUNT()] 条记录"), q("合计金额：[SUM(金额)]")}})});
}

}  // namespace

// Fits the columns twice: first at their natural widths to settle orientation and font size, then
// to the final printable width.
TReportLayout DefaultListLayout(const QString& title, const std::vector<TReportColumn>& columns,
                                const TReportData& data) {
    TReportLayout l = BaseLayout(title);
    // Natural widths at the default size decide the orientation, then the font size.
    const std::vector<int> natural = FitColumnWidths(columns, data, 0, l.Font.Size);
    const int total = std::accumulate(natural.begin(), natural.end(), 0);
    if (total > l.PrintableWidth()) l.Landscape = true;
    // The width is read again, now for landscape if the page was turned. Size 10 with 2700
    // printable and 3200 needed gives 8.44, rounded down to the half point 8.0; rounding up could
    // overflow the page. Below 7 it does not shrink further.
    if (total > l.PrintableWidth())
        l.Font.Size = std::max(7.0, std::floor(l.Font.Size * l.PrintableWidth() / total * 2) / 2);
    const int w = l.PrintableWidth();
    const std::vector<int> widths = FitColumnWidths(columns, data, w, l.Font.Size);

    AddTitle(l, Literal(title));
    // Six units per point: a 10 point font gives rows of 60, which is 6 mm.
    const int row_h = static_cast<int>(std::lround(l.Font.Size * 6));  // 1.7 lines of the font
    l.AddBand(TBandKind::ColumnHeader, row_h + 10);
    l.AddBand(TBandKind::Detail, row_h);
    // References only after every insertion into the band list.
    TReportBand& header = *l.FindBand(TBandKind::ColumnHeader);
    TReportBand& detail = *l.FindBand(TBandKind::Detail);
    int x = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        TReportObject h =
            Text(x, 0, widths[i], header.Height, Literal(columns[i].Caption), THAlign::Center);
        h.Frame = true;
        h.Font = Sized(l.Font, l.Font.Size, true);
        header.Objects.push_back(h);
        // The name goes in without Literal(), since here the brackets must work as a placeholder.
        // A column 金额 yields "[金额]".
        TReportObject d =
            Text(x, 0, widths[i], detail.Height, QStringLiteral("[%1]").arg(columns[i].Name),
                 columns[i].Numeric ? THAlign::Right : THAlign::Left);
        d.Frame = true;
        detail.Objects.push_back(d);
        // Cells touch without a gap, so header and detail frames line up as one grid.
        x += widths[i];
    }
    l.AddBand(TBandKind::Summary, 70).Objects = {
        Text(0, 10, w, 60, QStringLiteral("共 [COUNT()] 条记录"))};
    AddFooter(l);
    return l;
}

TReportLayout DefaultListLayout(const QString& title, const TReportData& data) {
    // Hidden columns drop out here; the three-argument form prints whatever columns it is handed.
    return DefaultListLayout(title, data.VisibleColumns(), data);
}

TReportLayout LayoutOrDefault(const QByteArray& stored, const QString& title,
                              const TReportData& data) {
    // A null array counts as empty too. The title and data serve only this branch; a stored layout
    // is returned as it was loaded.
    if (stored.isEmpty()) return DefaultListLayout(title, data);
    return LoadLayout(stored);
}

std::vector<TSiteLayout> SiteLayouts() {
    std::vector<TSiteLayout> out;
    {
        // The name 列表 is only the layout's own title. The band uses the placeholder, so one layout
        // can head any list.
        TReportLayout l = BaseLayout(QStringLiteral("列表"));
        AddTitle(l, QStringLiteral("[报表标题]"));
        l.AddBand(TBandKind::ColumnHeader, 70).Auto = TBandAuto::Columns;
        l.AddBand(TBandKind::Detail, 60).Auto = TBandAuto::Columns;
        l.AddBand(TBandKind::Summary, 70).Objects = {
            Text(0, 10, l.PrintableWidth(), 60, QStringLiteral("共 [COUNT()] 条记录"))};
        AddFooter(l);
        out.push_back({QStringLiteral("DefaultList"), l, true});
    }
    {
        // Has no column header, because its detail band sets out a record as caption and value
        // lines.
        TReportLayout l = BaseLayout(QStringLiteral("详细内容"));
        AddTitle(l, QStringLiteral("[报表标题]"));
        l.AddBand(TBandKind::Detail, 70).Auto = TBandAuto::Record;
        AddFooter(l);
        out.push_back({QStringLiteral("DefaultDetail"), l, true});
    }
    AddRecipeLayouts(out);
    out.push_back({QStringLiteral("RegisterInvoice"), RegisterInvoiceLayout()});
    out.push_back({QStringLiteral("PatientRecord"), PatientRecordLayout()});
    return out;
}

}  // namespace orvane::client::report
