/*
 * Tests that carry report layouts through the code that saves, loads, prints and edits them,
 * comparing exact bytes, extracted page text or the resulting layout. Helpers near the top build a
 * full sample layout, a drug list and a variable lookup, and read a PDF back through external
 * programs. Most checks go through SaveLayout and LoadLayout, so a change to the stored form shows
 * up in nearly every group, including the sample strings that the malformed-input cases search
 * for. The printing tests need the programs pdfinfo and pdftotext on the path. The server test
 * sets process-wide connection variables before it logs in, and the designer tests need a running
 * QApplication.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <random>

#include "client/core/call_server.h"
#include "client/core/calls.h"
#include "client/core/utils.h"
#include "client/report/default_layout.h"
#include "client/report/report_designer.h"
#include "client/report/report_layout.h"
#include "client/report/report_render.h"
#include "protocol/dataset.h"
#include "tests/support/test_server.h"

// Report layouts: the stored form, printing to PDF (read back with pdftotext), the designer on
// the offscreen platform, and layouts stored on a real server.

namespace orvane::client::report {
namespace {

// The literals here are UTF-8, so they must be decoded explicitly; a Latin-1 conversion would
// garble the Chinese text and make the comparisons with extracted PDF text fail.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

// A layout that uses every part of the format.
TReportLayout FullLayout() {
    TReportLayout l;
    // The title holds a quote, a backslash, a newline, a tab and a control character, each of
    // which needs escaping in JSON.
    l.Title = U("全功能 \"测试\" \\ 报表\n第二行\t\x01");
    l.Paper = TPaper::Custom;
    // MalformedBytesFailWithAReason searches the saved text for these numbers, such as "width":
    // 2410 and the margins [50, 60, 70, 80] in left, top, right, bottom order. Changing one here
    // means changing the matching case there. Lengths are in tenths of a millimetre, so 2410 is
    // 241 mm.
    l.PaperWidth = 2410;
    l.PaperHeight = 1400;
    l.Landscape = true;
    l.MarginLeft = 50;
    l.MarginTop = 60;
    l.MarginRight = 70;
    l.MarginBottom = 80;
    // A half size must survive saving, while the malformed cases show that 18.25 is refused.
    l.Font.Size = 10.5;
    // The reference is used up before the next AddBand call, because adding a band may move the
    // ones already stored.
    TReportBand& title = l.AddBand(TBandKind::Title, 150);
    TReportObject t;
    // A doubled bracket stands for a literal one, so [[字面] is plain text between two real names.
    t.Text = U("[医院名称] [[字面] [开始日期]");
    t.Font = TReportFont{U("WenQuanYi Micro Hei"), 18, true, true, true};
    t.Align = THAlign::Center;
    t.VAlign = TVAlign::Bottom;
    t.W = 1000;
    t.H = 80;
    t.Format = U("yyyy年M月d日");
    t.Frame = true;
    t.Wrap = true;
    title.Objects.push_back(t);
    TReportObject line;
    line.Type = TObjectType::Line;
    line.X = 1000;
    line.Y = 140;
    // A negative width makes the line run leftwards from its start, here from 1000 to 500. The
    // round trip test checks that the sign is kept.
    line.W = -500;
    line.H = 0;
    line.Pen = 0;
    title.Objects.push_back(line);
    l.AddBand(TBandKind::PageFooter, 50);
    // After the last AddBand the order is title, column header, detail, page footer, at indexes 0
    // to 3. The round trip test relies on those indexes, not on the order of the calls here.
    TReportBand& detail = l.AddBand(TBandKind::Detail, 60);  // inserted in kind order
    detail.Auto = TBandAuto::Record;
    TReportObject box;
    box.Type = TObjectType::Box;
    box.W = 300;
    box.H = 60;
    // This is the one object written with pen 5, which lets a malformed case strip exactly this
    // entry to provoke the missing "pen" error.
    box.Pen = 5;
    detail.Objects.push_back(box);
    l.AddBand(TBandKind::ColumnHeader, 0).Auto = TBandAuto::Columns;
    return l;
}

// Rows of a list: code, name (Chinese), quantity, amount, date.
protocol::TDataSet DrugRows(int count) {
    // The first three columns are bookkeeping: they are added through protocol constants but
    // filled by literal name below, so the two must agree. The printing test for the site layouts
    // checks that UpdateStatus does not reach the page.
    protocol::TDataSet ds;
    ds.AddColumn(std::string(protocol::kRowNoColumn), protocol::TFieldType::Integer);
    ds.AddColumn(std::string(protocol::kUpdateStatusColumn), protocol::TFieldType::Integer);
    ds.AddColumn(std::string(protocol::kNoSortColumn), protocol::TFieldType::Integer);
    ds.AddColumn("编码", protocol::TFieldType::String, 20);
    ds.AddColumn("名称", protocol::TFieldType::String, 60);
    ds.AddColumn("数量", protocol::TFieldType::Integer);
    ds.AddColumn("金额", protocol::TFieldType::BCD);
    ds.AddColumn("日期", protocol::TFieldType::String, 20);
    for (int i = 1; i <= count; ++i) {
        ds.Append();
        ds.FieldByName("序号").SetInteger(i);
        ds.FieldByName("UpdateStatus").SetInteger(0);
        ds.FieldByName("NoSort").SetInteger(0);
        // Codes are padded to four digits, so row 7 gives YP0007 and no code is part of another.
        // The tests count occurrences in the PDF text and would miscount with YP1 and YP10.
        ds.FieldByName("编码").SetString(
            QStringLiteral("YP%1").arg(i, 4, 10, QLatin1Char('0')).toStdString());
        ds.FieldByName("名称").SetString(QStringLiteral("阿莫西林胶囊%1号").arg(i).toStdString());
        ds.FieldByName("数量").SetInteger(i * 3);
        // The fraction repeats the row number modulo 100: row 5 gives 5.05, row 99 gives 99.99 and
        // row 100 gives 100.00. The total in the hundred-row test is computed by the same rule.
        ds.FieldByName("金额").SetString(
            QStringLiteral("%1.%2").arg(i).arg(i % 100, 2, 10, QLatin1Char('0')).toStdString());
        ds.FieldByName("日期").SetString("2024-03-05");
        ds.Post();
    }
    return ds;
}

// Stands in for the screen that supplies variables. Returning false tells the renderer that the
// name is unknown here, and value is then left untouched.
TGetValue HospitalValues() {
    return [](const QString& name, QString& value) {
        if (name == U("医院名称"))
            value = U("示范县人民医院");
        else if (name == U("开始日期"))
            value = U("2024-01-01");
        else if (name == U("截止日期"))
            value = U("2024-01-31");
        else
            return false;
        return true;
    };
}

// The page count comes from pdfinfo and the texts from pdftotext, one entry per page, so
// page_text[0] is page 1. The combined text serves checks that something prints exactly once in
// the whole document.
struct PdfText {
    int pages = 0;
    std::vector<QString> page_text;  // per page
    QString all;
};

// Runs a program to its end and returns its standard output as UTF-8. It waits up to 60 seconds.
// The checks are EXPECT because the ASSERT macros return without a value and cannot be used in a
// function that returns one, so after a failure the caller still gets whatever output there was.
QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " "
                               << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

PdfText ReadPdf(const QString& path) {
    PdfText out;
    // Without a "Pages:" line the count stays 0 and no text is read, so callers compare the count
    // before they index page_text.
    const QString info = Run(QStringLiteral("pdfinfo"), {path});
    for (const QString& line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:"))) out.pages = line.mid(6).trimmed().toInt();
    // Spaces are left out: the extraction keeps them between words only where it sees a gap.
    for (int i = 1; i <= out.pages; ++i) {
        // Passing the same number as first and last page extracts a single page, and the final
        // dash sends the text to standard output instead of a file.
        QString page = Run(QStringLiteral("pdftotext"),
                           {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(i),
                            QStringLiteral("-l"), QString::number(i), path, QStringLiteral("-")});
        // Expected strings must therefore be written without spaces, even where the layout text
        // has them. Line breaks stay.
        page.remove(QLatin1Char(' '));
        out.page_text.push_back(page);
        out.all += page + QLatin1Char('\n');
    }
    return out;
}

// An empty result means the bytes loaded. Exceptions other than TReportError are not caught, so
// they fail the calling test instead of passing as an ordinary format error.
std::string ErrorOf(const QByteArray& bytes) {
    try {
        LoadLayout(bytes);
    } catch (const TReportError& e) {
        return e.what();
    }
    return {};
}

// ---- Stored form.

TEST(ReportLayoutTest, LayoutsRoundTripByteIdentical) {
    protocol::TDataSet ds = DrugRows(5);
    const TReportData data(ds);
    // The three sources cover different ground: every feature of the format, a layout generated
    // from columns, and a layout with no bands at all.
    std::vector<TReportLayout> layouts = {FullLayout(), DefaultListLayout(U("药品目录"), data),
                                          TReportLayout{}};
    for (const TSiteLayout& s : SiteLayouts()) layouts.push_back(s.Layout);
    for (const TReportLayout& l : layouts) {
        const QByteArray bytes = SaveLayout(l);
        const TReportLayout back = LoadLayout(bytes);
        // Equality of the objects and equality of the bytes are separate checks: the first finds a
        // field lost on the way, the second finds output that is not stable from one save to the
        // next.
        EXPECT_TRUE(back == l) << bytes.toStdString();
        EXPECT_EQ(SaveLayout(back), bytes);
    }
    // The values that need care in text survive exactly.
    const TReportLayout back = LoadLayout(SaveLayout(FullLayout()));
    EXPECT_EQ(back.Title, FullLayout().Title);
    EXPECT_EQ(back.Font.Size, 10.5);
    // The page footer was added second but sits at index 3, which shows that band order follows
    // the kind and survives storage.
    EXPECT_EQ(back.Bands[3].Kind, TBandKind::PageFooter);
    EXPECT_EQ(back.Bands[1].Kind, TBandKind::ColumnHeader);
    EXPECT_EQ(back.Bands[0].Objects[1].W, -500);
}

TEST(ReportLayoutTest, ShippedSiteLayoutsAreCurrentAndCanonical) {
    const QDir dir(QStringLiteral(ORVANE_SOURCE_DIR "/site/reports"));
    const std::vector<TSiteLayout> site = SiteLayouts();
    for (const TSiteLayout& s : site) {
        QFile f(dir.filePath(s.Name + QStringLiteral(".layout")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << s.Name.toStdString();
        const QByteArray bytes = f.readAll();
        // The files must match what SiteLayouts and SaveLayout produce now, so a change to either
        // one requires the shipped files to be written again.
        EXPECT_EQ(bytes, SaveLayout(s.Layout)) << s.Name.toStdString();
        EXPECT_EQ(SaveLayout(LoadLayout(bytes)), bytes);
    }
    // The screens' own layouts are shipped as written: each loads and is in canonical form.
    const QStringList files = dir.entryList({QStringLiteral("*.layout")}, QDir::Files);
    EXPECT_GE(files.size(), static_cast<qsizetype>(site.size()));
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = f.readAll();
        EXPECT_EQ(SaveLayout(LoadLayout(bytes)), bytes) << name.toStdString();
    }
}

TEST(ReportLayoutTest, MalformedBytesFailWithAReason) {
    const QByteArray good = SaveLayout(FullLayout());
    // Makes one broken variant of the good text. It checks first that the searched text is
    // present, because otherwise the replacement would do nothing and the case would test valid
    // bytes. Every occurrence is replaced, so a search text should match only the intended place.
    auto replaced = [&](const char* from, const char* to) {
        QByteArray b = good;
        EXPECT_TRUE(b.contains(from)) << from;
        return b.replace(from, to);
    };
    // Each case pairs damaged bytes with a fragment of the message they must produce. Fragments
    // rather than whole messages leave room for wording, but still show that the intended check
    // fired and not an earlier one.
    const struct {
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {QByteArray(), "内容为空"},
        {QByteArray("not json at all"), "不是有效的 JSON"},
        {QByteArray("[1,2]"), "不是报表格式对象"},
        {QByteArray("{\"format\": \"other\"}"), "缺少格式标记"},
        {replaced("\"version\": 1", "\"version\": 7"), "版本 7"},
        {replaced("\"version\": 1", "\"version\": 1.5"), "\"version\" 应为"},
        {replaced("\"Custom\"", "\"A9\""), "纸张 \"A9\" 无效"},
        {replaced("\"width\": 2410", "\"width\": 50"), "纸张尺寸"},
        {replaced("[50, 60, 70, 80]", "[50, 60, 70]"), "四个数"},
        {replaced("[50, 60, 70, 80]", "[50, 60, 70, 1e300]"), "margins"},
        {replaced("[50, 60, 70, 80]", "[50, 60, 1300, 80]"), "页边距过大"},
        {replaced("\"kind\": \"detail\"", "\"kind\": \"footer\""), "栏目 \"footer\" 无效"},
        {replaced("\"kind\": \"detail\"", "\"kind\": \"title\""), "栏目重复或次序错误"},
        {replaced("\"height\": 150", "\"height\": -1"), "\"height\" 应为 0 到"},
        {replaced("\"height\": 150", "\"height\": \"150\""), "应为"},
        {replaced("\"size\": 18", "\"size\": 0"), "字号"},
        {replaced("\"size\": 18", "\"size\": 18.25"), "字号"},
        {replaced("\"type\": \"box\"", "\"type\": \"circle\""), "类型 \"circle\" 无效"},
        {replaced("\"align\": \"center\"", "\"align\": 3"), "应为文本"},
        {replaced("\"frame\": true", "\"frame\": 1"), "true 或 false"},
        {replaced("\"auto\": \"record\"", "\"auto\": \"sideways\""), "自动排列"},
        {replaced("\"kind\": \"columnHeader\", \"height\": 0, \"auto\": \"columns\"",
                  "\"kind\": \"columnHeader\", \"height\": 0, \"auto\": \"record\""),
         "不能按记录自动排列"},
        {replaced(", \"pen\": 5}", "}"), "缺少 \"pen\""},
    };
    for (const auto& c : cases) {
        const std::string error = ErrorOf(c.bytes);
        // rfind with position 0 can only match at the start, so this tests for the common prefix
        // that every format error carries.
        EXPECT_EQ(error.rfind("报表格式错误：", 0), 0u) << c.reason << " -> " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.reason << " -> " << error;
    }
}

TEST(ReportLayoutTest, DamagedBytesNeverCrash) {
    const QByteArray good = SaveLayout(FullLayout());
    // Every cut of the text fails cleanly (all but the final newline).
    for (int n = 0; n < good.size() - 1; ++n) EXPECT_FALSE(ErrorOf(good.left(n)).empty()) << n;
    // Random damage either still reads as a valid layout or fails with TReportError.
    std::mt19937 gen(11);
    for (int round = 0; round < 2000; ++round) {
        QByteArray b = good;
        for (int k = 0; k < 3; ++k)
            b[static_cast<int>(gen() % b.size())] = static_cast<char>(gen() & 0xFF);
        // Both outcomes are accepted, since three changed bytes may fall inside a text and leave
        // the layout valid. Any other exception fails the test, and a layout that loads must still
        // give at least one page.
        try {
            const TReportLayout l = LoadLayout(b);
            TReportRenderer r(l, TReportData());  // a layout that loads also paginates
            EXPECT_GE(r.PageCount(), 1);
        } catch (const TReportError&) {
        }
    }
}

TEST(ReportLayoutTest, SavingAnInvalidLayoutIsRefused) {
    TReportLayout l;
    l.MarginLeft = 2000;
    EXPECT_THROW(SaveLayout(l), TReportError);
    l = TReportLayout{};
    // Pushing straight into Bands bypasses AddBand and its ordering, which is how the duplicate
    // detail band gets in. The renderer must refuse such a layout too, since one built in memory
    // may never pass through SaveLayout.
    l.Bands.push_back({TBandKind::Detail, 60, TBandAuto::None, {}, {}});
    l.Bands.push_back({TBandKind::Detail, 60, TBandAuto::None, {}, {}});
    EXPECT_THROW(SaveLayout(l), TReportError);
    EXPECT_THROW(TReportRenderer(l, TReportData()), TReportError);
    // A group header names its column; no other band has one.
    l = TReportLayout{};
    l.AddBand(TBandKind::GroupHeader, 60);
    EXPECT_THROW(SaveLayout(l), TReportError);
    // Naming the column is the only change between the refused save above and the accepted one
    // below, so it isolates the rule.
    l.FindBand(TBandKind::GroupHeader)->Group = U("编码");
    EXPECT_NO_THROW(SaveLayout(l));
    l.AddBand(TBandKind::Detail, 60).Group = U("编码");
    EXPECT_THROW(SaveLayout(l), TReportError);
}

// ---- Values.

TEST(ReportRenderTest, FormatsValues) {
    // The value is text in both directions, and the format decides whether it is read as a number
    // or as a date. A value that cannot be read that way comes back unchanged, as "abc" does with
    // 0.00. Halves round away from zero here, so 2.5 with format 0 gives 3, where rounding to even
    // would give 2.
    const struct {
        const char *value, *format, *expected;
    } cases[] = {
        {"1234.5", "#,##0.00", "1,234.50"},
        {"-1234567.891", "#,##0.00", "-1,234,567.89"},
        {"1234.5", "0.00", "1234.50"},
        {"2.5", "0", "3"},
        {"abc", "0.00", "abc"},
        {"", "0.00", ""},
        {"12", "", "12"},
        {"2024-03-05", "yyyy年M月d日", "2024年3月5日"},
        {"2024-03-05 14:07:09", "yyyy-MM-dd hh:mm", "2024-03-05 14:07"},
        {"2024-03-05 14:07:09.120", "hh:mm:ss", "14:07:09"},
        {"not a date", "yyyy-MM-dd", "not a date"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatValue(U(c.value), U(c.format)), U(c.expected))
            << c.value << " " << c.format;
}

TEST(ReportRenderTest, ExpandsNamesInTheirOrder) {
    // The rows have two cells for three columns, so 医院名称 exists as a column without a value. That
    // is what lets a case below show that a column hides a variable of the same name even when its
    // cell is missing.
    TReportData data({U("编码"), U("金额"), U("医院名称")},
                     {{U("A1"), U("1.5")}, {U("A2"), U("2.25")}, {U("A3"), U("x")}},
                     {false, true, false});
    TReportLayout l;
    l.Title = U("标题");
    l.AddBand(TBandKind::Detail, 60);
    int calls = 0;
    // Answers a single name and declines the rest, so 报表标题 falls back to the layout's own title
    // and 未知名称 becomes empty text.
    TReportRenderer r(l, data, [&](const QString& name, QString& value) {
        ++calls;
        if (name == U("开始日期")) {
            value = U("2024-01-01");
            return true;
        }
        return false;
    });
    // Row -1 means no current row: a column then expands to nothing, while SUM and COUNT still
    // cover all rows. SUM(金额) adds 1.5 and 2.25 and skips the x, giving 3.75, or 3.8 with format
    // 0.0. An unclosed bracket is left as it stands.
    const struct {
        const char *text, *format;
        int row;
        const char* expected;
    } cases[] = {
        {"[编码]", "", 1, "A2"},
        {"[ 编码 ]", "", 0, "A1"},  // names are trimmed
        {"[医院名称]", "", 0, ""},  // a column wins over the screen's variables
        {"[开始日期]", "yyyy年M月d日", 0, "2024年1月1日"},
        {"第[页码]页/共[总页数]页", "", 0, "第1页/共1页"},
        {"[SUM(金额)]", "", -1, "3.75"},
        {"[sum(金额)]", "0.0", -1, "3.8"},
        {"[COUNT()]", "", -1, "3"},
        {"[SUM(无此列)]", "", -1, ""},
        {"[[编码]", "", 0, "[编码]"},
        {"金额：[金额] 元", "0.00", 2, "金额：x 元"},
        {"[未知名称]", "", 0, ""},
        {"[报表标题]", "", 0, "标题"},
        {"未闭合 [编码", "", 0, "未闭合 [编码"},
        {"[编码]", "", -1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.Expand(U(c.text), U(c.format), c.row, 0), U(c.expected)) << c.text;
    EXPECT_GT(calls, 0);
    EXPECT_EQ(r.Expand(U("[打印日期]"), {}, 0, 0), QDate::currentDate().toString(Qt::ISODate));
}

// ---- Printing.

TEST(ReportRenderTest, HundredRowsToPdfGiveSeveralPagesWithValues) {
    protocol::TDataSet ds = DrugRows(100);
    // Moves off the first row so that the check below can tell a restored position from one that
    // was simply reset.
    ds.SetRecNo(42);
    const TReportData data(ds);
    EXPECT_EQ(ds.RecNo(), 42u);  // reading the rows keeps the screen's current row
    ASSERT_EQ(data.RowCount(), 100);

    TReportLayout l = DefaultListLayout(U("药品目录"), data);
    TReportBand* title = l.FindBand(TBandKind::Title);
    ASSERT_NE(title, nullptr);
    TReportObject range;
    range.Text = U("统计期间：[开始日期] 至 [截止日期]");
    range.Y = 175;
    range.W = 1200;
    range.H = 60;
    // The added range line ends at 175 + 60 = 235, so the band is raised to 240 to hold it.
    title->Height = 240;
    // FindBand returns a pointer into the layout. It stays usable here because no band is added
    // afterwards, only objects.
    title->Objects.push_back(range);
    TReportBand* summary = l.FindBand(TBandKind::Summary);
    ASSERT_NE(summary, nullptr);
    TReportObject total;
    total.Text = U("合计金额：[SUM(金额)]");
    total.X = 1000;
    total.W = 800;
    total.H = 60;
    summary->Objects.push_back(total);
    // Round trip first: what prints is what is stored.
    const TReportRenderer r(LoadLayout(SaveLayout(l)), data, HospitalValues());
    // With fewer than three pages there would be no middle page to check for the repeated header
    // and footer.
    ASSERT_GE(r.PageCount(), 3);

    const test::TempDir dir;
    const QString pdf = QString::fromStdString(dir.str()) + QStringLiteral("list.pdf");
    r.ExportPdf(pdf);
    const PdfText text = ReadPdf(pdf);
    // Must come before the page texts are indexed, since a failed extraction leaves them empty.
    ASSERT_EQ(text.pages, r.PageCount());

    // Adds up in whole cents to avoid rounding: 5050 x 100 for the integer parts plus 4950 for the
    // fractions is 509950, printed as 5099.50.
    long long cents = 0;
    for (int i = 1; i <= 100; ++i) cents += i * 100 + i % 100;
    const QString sum =
        QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
    // The total belongs to the summary band, which prints after the last row and so must be on the
    // last page.
    EXPECT_TRUE(text.page_text.back().contains(U("合计金额：") + sum))
        << text.page_text.back().toStdString();
    EXPECT_TRUE(text.page_text.back().contains(U("共100条记录")));
    EXPECT_TRUE(text.page_text[0].contains(U("示范县人民医院")));
    EXPECT_TRUE(text.page_text[0].contains(U("统计期间：2024-01-01至2024-01-31")));
    EXPECT_TRUE(text.page_text[0].contains(U("药品目录")));
    EXPECT_EQ(text.all.count(U("示范县人民医院")), 1);  // the title prints once
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    for (int p = 0; p < text.pages; ++p) {
        const QString& page = text.page_text[p];
        EXPECT_TRUE(page.contains(U("第%1页/共%2页").arg(p + 1).arg(text.pages))) << p;
        EXPECT_TRUE(page.contains(U("打印日期：") + today)) << p;
        EXPECT_TRUE(page.contains(U("名称")) && page.contains(U("金额"))) << p;  // column header
    }
    // Every row prints exactly once, with its Chinese name and amount.
    for (int i = 1; i <= 100; ++i) {
        const QString code = QStringLiteral("YP%1").arg(i, 4, 10, QLatin1Char('0'));
        EXPECT_EQ(text.all.count(code), 1) << code.toStdString();
        EXPECT_TRUE(text.all.contains(U("阿莫西林胶囊%1号").arg(i))) << i;
    }
    // Rows stay in order across pages: the first page starts with row 1, the last ends with 100.
    EXPECT_TRUE(text.page_text[0].contains(QStringLiteral("YP0001")));
    EXPECT_TRUE(text.page_text.back().contains(QStringLiteral("YP0100")));
}

TEST(ReportRenderTest, SiteLayoutsArrangeAnyColumns) {
    protocol::TDataSet ds = DrugRows(30);
    const TReportData data(ds);
    const test::TempDir dir;
    int generic = 0;
    for (const TSiteLayout& s : SiteLayouts()) {
        if (!s.AnyData) continue;  // a screen's own layout prints that screen's data
        ++generic;
        const bool detail = s.Name == QLatin1String("DefaultDetail");
        // The detail layout gets a single record and the list layout gets thirty rows. Both
        // contain drug 7, so the same name can be looked for in either PDF.
        TReportData rows =
            detail ? TReportData({U("编码"), U("名称")}, {{U("YP0007"), U("阿莫西林胶囊7号")}})
                   : data;
        TReportRenderer r(s.Layout, rows, [](const QString& name, QString& value) {
            // The title comes from the lookup, so the heading on the page must be this text and
            // not the generic title stored in the layout.
            if (name != U("报表标题")) return false;
            value = U("药品编码列表");
            return true;
        });
        const QString pdf = QString::fromStdString(dir.str()) + s.Name + QStringLiteral(".pdf");
        r.ExportPdf(pdf);
        const PdfText text = ReadPdf(pdf);
        EXPECT_EQ(text.pages, r.PageCount());
        EXPECT_TRUE(text.all.contains(U("药品编码列表"))) << s.Name.toStdString();
        EXPECT_TRUE(text.all.contains(U("阿莫西林胶囊7号"))) << s.Name.toStdString();
        if (!detail) {
            // The columns come from the data: captions, values, bookkeeping columns left out.
            EXPECT_TRUE(text.page_text[0].contains(U("编码")) &&
                        text.page_text[0].contains(U("日期")));
            EXPECT_TRUE(text.all.contains(QStringLiteral("YP0030")));
            EXPECT_FALSE(text.all.contains(QStringLiteral("UpdateStatus")));
        } else {
            EXPECT_TRUE(text.all.contains(U("名称")));
            EXPECT_TRUE(text.all.contains(QStringLiteral("YP0007")));
        }
    }
    // Guards the loop itself: if the AnyData flags were lost, every layout would be skipped and
    // the test would pass without checking anything.
    EXPECT_EQ(generic, 2);  // DefaultList and DefaultDetail
}

// A master row printed once above its detail rows: the group header shows the first row of
// each run of equal values of its column, and never stays behind alone at the foot of a page.
TEST(ReportRenderTest, GroupHeadersPrintOncePerGroupAndMoveWithTheirFirstRow) {
    TReportLayout l;
    l.AddBand(TBandKind::GroupHeader, 100).Group = U("编码");
    l.AddBand(TBandKind::Detail, 60);
    TReportObject head;
    head.Text = U("药品[排名]：[名称]");
    head.W = 1500;
    head.H = 60;
    l.FindBand(TBandKind::GroupHeader)->Objects.push_back(head);
    TReportObject line;
    line.Text = U("医生：[医生]");
    line.W = 1500;
    line.H = 60;
    l.FindBand(TBandKind::Detail)->Objects.push_back(line);
    // The layout is replaced by its loaded copy, so pointers to its bands must be fetched again
    // after this line.
    l = LoadLayout(SaveLayout(l));  // the group column is stored
    ASSERT_EQ(l.FindBand(TBandKind::GroupHeader)->Group, U("编码"));

    // A page holds 2670: nine groups of three rows (9 x (100 + 180)) end at 2520, where the
    // tenth group's header would still fit but not its first row.
    std::vector<std::vector<QString>> rows;
    for (int g = 1; g <= 10; ++g)
        for (int d = 1; d <= 3; ++d)
            rows.push_back({QString::number(g), U("Y%1").arg(g), U("药%1").arg(g), U("医生%1-%2").arg(g).arg(d)});
    const TReportRenderer r(l, TReportData({U("排名"), U("编码"), U("名称"), U("医生")}, rows));
    // After nine groups 2520 is used. The tenth header would end at 2620, within 2670, but its
    // first row would need 2680, so both must move to page 2.
    ASSERT_EQ(r.PageCount(), 2);
    const test::TempDir dir;
    const QString pdf = QString::fromStdString(dir.str()) + QStringLiteral("groups.pdf");
    r.ExportPdf(pdf);
    const PdfText text = ReadPdf(pdf);
    for (int g = 1; g <= 10; ++g) {
        // One arg call fills both %1 places. The colon after the number keeps group 1 from
        // matching inside group 10.
        EXPECT_EQ(text.all.count(U("药品%1：药%1").arg(g)), 1) << g;
        for (int d = 1; d <= 3; ++d) EXPECT_EQ(text.all.count(U("医生：医生%1-%2").arg(g).arg(d)), 1);
    }
    ASSERT_EQ(text.pages, 2);
    EXPECT_TRUE(text.page_text[0].contains(U("医生：医生9-3")));
    EXPECT_FALSE(text.page_text[0].contains(U("药品10：")));
    EXPECT_TRUE(text.page_text[1].contains(U("药品10：药10")));
}

TEST(ReportRenderTest, PaginationEdges) {
    // No rows: one page with the title, header, summary and footer.
    TReportLayout l = DefaultListLayout(U("空表"), TReportData({U("编码")}, {}));
    // Even an empty list must give a page, so that the user sees the title and the headings.
    EXPECT_EQ(TReportRenderer(l, TReportData({U("编码")}, {})).PageCount(), 1);
    // A detail band as tall as the room on a page: one row per page, never an endless loop.
    TReportLayout tall;
    // Each row fills the page exactly, so five rows need five pages. If a full-height row never
    // counted as fitting, the renderer would keep starting new pages.
    tall.AddBand(TBandKind::Detail, tall.PrintableHeight());
    std::vector<std::vector<QString>> rows(5, {U("x")});
    EXPECT_EQ(TReportRenderer(tall, TReportData({U("a")}, rows)).PageCount(), 5);
    // A zero-height detail band prints nothing and takes no room.
    TReportLayout flat;
    flat.AddBand(TBandKind::Detail, 0);
    EXPECT_EQ(TReportRenderer(flat, TReportData({U("a")}, rows)).PageCount(), 1);
    // A wide table turns the page.
    std::vector<QString> many;
    // Fourteen long captions are too wide for portrait paper, and the single short column below
    // shows that landscape is not the general default.
    for (int i = 0; i < 14; ++i) many.push_back(U("很长的列标题%1").arg(i));
    const TReportLayout wide = DefaultListLayout(U("宽表"), TReportData(many, {}));
    EXPECT_TRUE(wide.Landscape);
    EXPECT_TRUE(DefaultListLayout(U("窄表"), TReportData({U("编码")}, {})).Landscape == false);
    // An unwritable PDF path is a clear error.
    EXPECT_THROW(
        TReportRenderer(l, TReportData()).ExportPdf(QStringLiteral("/nonexistent/dir/x.pdf")),
        TReportError);
}

TEST(ReportRenderTest, LayoutOrDefault) {
    const TReportData data({U("编码"), U("名称")}, {{U("1"), U("甲")}});
    // Empty bytes mean that nothing is stored, so a list layout is generated from the columns,
    // with one detail object for each of the two columns.
    const TReportLayout d = LayoutOrDefault({}, U("门诊收费统计"), data);
    ASSERT_NE(d.FindBand(TBandKind::Detail), nullptr);
    EXPECT_EQ(d.FindBand(TBandKind::Detail)->Objects.size(), 2u);
    EXPECT_EQ(d.FindBand(TBandKind::Detail)->Objects[1].Text, U("[名称]"));
    EXPECT_EQ(d.FindBand(TBandKind::Title)->Objects[1].Text, U("门诊收费统计"));
    const QByteArray stored = SaveLayout(FullLayout());
    // With stored bytes the title argument and the data have no effect: the result equals the
    // stored layout.
    EXPECT_TRUE(LayoutOrDefault(stored, U("x"), data) == FullLayout());
    // Damaged bytes raise an error instead of falling back to the default, so a broken stored
    // layout is not silently hidden.
    EXPECT_THROW(LayoutOrDefault("{", U("x"), data), TReportError);
}

// ---- Designer.

// A layout with one text object at a known place in the title band.
TReportLayout DesignLayout() {
    // The drag tests calculate from these numbers: the object starts at 100, 20 and the detail
    // band is 300 high.
    TReportLayout l;
    l.Title = U("设计测试");
    TReportBand& t = l.AddBand(TBandKind::Title, 200);
    TReportObject o;
    o.Text = U("[医院名称]");
    o.X = 100;
    o.Y = 20;
    o.W = 600;
    o.H = 80;
    t.Objects.push_back(o);
    l.AddBand(TBandKind::Detail, 300);
    return l;
}

// Positions are widget pixels, rounded to whole ones. The stop halfway gives the canvas more than
// one move event, as a real drag would.
void Drag(QWidget* w, QPointF from, QPointF to) {
    QTest::mousePress(w, Qt::LeftButton, {}, from.toPoint());
    QTest::mouseMove(w, ((from + to) / 2).toPoint());
    QTest::mouseMove(w, to.toPoint());
    QTest::mouseRelease(w, Qt::LeftButton, {}, to.toPoint());
}

TEST(ReportDesignerTest, MovingAnObjectWithTheMouseSavesTheNewPosition) {
    const TReportLayout l = DesignLayout();
    const QByteArray original = SaveLayout(l);
    TReportDesigner designer(l, original, true);
    designer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
    TReportCanvas* canvas = designer.findChild<TReportCanvas*>(QStringLiteral("Canvas"));
    ASSERT_NE(canvas, nullptr);
    // Scale is pixels per layout unit. It is read once the window is exposed, and the distances
    // below are multiplied by it so that they hold at any window size.
    const double k = canvas->Scale();
    ASSERT_GT(k, 0);

    // 300 units right and 50 down, snapped to whole millimetres.
    const QPointF start = canvas->ObjectRect(0, 0).center();
    // The object starts at 100, 20, so the drag must bring it to 400, 70.
    Drag(canvas, start, start + QPointF(300 * k, 50 * k));
    EXPECT_EQ(canvas->Selection(), (TSelection{0, 0}));
    EXPECT_TRUE(designer.IsModified());

    QByteArray stored;
    QString stored_title;
    // Save hands the bytes and title to this callback, and the designer itself does no storing.
    // Once the callback returns normally, the layout counts as unmodified.
    designer.OnSave = [&](const QByteArray& bytes, const QString& title) {
        stored = bytes;
        stored_title = title;
    };
    QString error;
    ASSERT_TRUE(designer.Save(&error)) << error.toStdString();
    const TReportLayout saved = LoadLayout(stored);
    EXPECT_EQ(saved.Bands[0].Objects[0].X, 400);
    EXPECT_EQ(saved.Bands[0].Objects[0].Y, 70);
    EXPECT_EQ(stored_title, U("设计测试"));
    EXPECT_FALSE(designer.IsModified());

    // Dragging it down into the detail band moves it there.
    const QPointF at = canvas->ObjectRect(0, 0).topLeft() + QPointF(5, 5);
    const QPointF into_detail(at.x(), canvas->BandTop(1) + 100 * k + 5);
    Drag(canvas, at, into_detail);
    EXPECT_TRUE(designer.Layout().Bands[0].Objects.empty());
    ASSERT_EQ(designer.Layout().Bands[1].Objects.size(), 1u);
    const int y = designer.Layout().Bands[1].Objects[0].Y;  // 10 mm down, to the nearest mm
    EXPECT_EQ(y % 10, 0);
    // Whole pixels do not fall exactly on tenths of a millimetre, so the result may be one
    // snapping step away from 100.
    EXPECT_NEAR(y, 100, 10);
    EXPECT_EQ(canvas->Selection(), (TSelection{1, 0}));

    // Dragging the band's lower edge changes its height.
    const double edge = canvas->BandTop(1) + 300 * k;
    Drag(canvas, QPointF(canvas->ObjectRect(1, 0).right() + 40, edge),
         QPointF(canvas->ObjectRect(1, 0).right() + 40, edge + 100 * k));
    EXPECT_EQ(designer.Layout().Bands[1].Height, 400);
}

TEST(ReportDesignerTest, UnchangedLayoutSavesTheLoadedBytes) {
    // Bytes in another valid form (reformatted JSON) come back exactly as they were loaded.
    const QByteArray loaded =
        QJsonDocument::fromJson(SaveLayout(DesignLayout())).toJson(QJsonDocument::Indented);
    // Without this difference the test could not tell bytes that were kept from bytes that were
    // written anew.
    ASSERT_NE(loaded, SaveLayout(DesignLayout()));
    // The designer takes both the layout and the bytes it came from, and returns those bytes as
    // long as nothing has been edited.
    TReportDesigner designer(LoadLayout(loaded), loaded, true);
    EXPECT_FALSE(designer.IsModified());
    QByteArray stored;
    designer.OnSave = [&](const QByteArray& bytes, const QString&) { stored = bytes; };
    ASSERT_TRUE(designer.Save());
    EXPECT_EQ(stored, loaded);

    // A generated layout (no bytes yet) counts as changed and saves in canonical form.
    TReportDesigner fresh(DesignLayout(), {}, true);
    EXPECT_TRUE(fresh.IsModified());
    EXPECT_EQ(fresh.LayoutBytes(), SaveLayout(DesignLayout()));
}

TEST(ReportDesignerTest, EditingThroughTheToolsAndThePropertyPanel) {
    TReportDesigner designer(DesignLayout(), SaveLayout(DesignLayout()), true);
    designer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
    TReportCanvas* canvas = designer.Canvas();

    // Click the object, then type its new text in the panel.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->ObjectRect(0, 0).center().toPoint());
    EXPECT_EQ(canvas->Selection(), (TSelection{0, 0}));
    auto* text = designer.findChild<QLineEdit*>(QStringLiteral("ObjectText"));
    ASSERT_NE(text, nullptr);
    text->selectAll();
    // A single key event carries the whole text, which the line edit inserts in place of the
    // selection. The layout must follow at once, without Enter or a change of focus.
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, U("打印日期：[打印日期]"));
    QApplication::sendEvent(text, &typed);
    EXPECT_EQ(designer.Layout().Bands[0].Objects[0].Text, U("打印日期：[打印日期]"));

    // Arrow keys nudge, Delete removes.
    QTest::keyClick(canvas, Qt::Key_Right);
    // One key press moves the object by 10 units, a whole millimetre, from 100 to 110.
    EXPECT_EQ(designer.Layout().Bands[0].Objects[0].X, 110);
    designer.AddObject(TObjectType::Line);
    EXPECT_EQ(designer.Layout().Bands[0].Objects.size(), 2u);
    // A new object goes into the selected band and becomes the selection itself, so the Delete key
    // that follows removes the line and not the text.
    EXPECT_EQ(canvas->Selection(), (TSelection{0, 1}));
    QTest::keyClick(canvas, Qt::Key_Delete);
    EXPECT_EQ(designer.Layout().Bands[0].Objects.size(), 1u);

    // Bands: added in their place, at most one of a kind; removing the selected one.
    designer.AddBand(TBandKind::PageFooter);
    designer.AddBand(TBandKind::ColumnHeader);
    // The second column header must be ignored: title, column header, detail and page footer make
    // four bands, not five.
    designer.AddBand(TBandKind::ColumnHeader);
    ASSERT_EQ(designer.Layout().Bands.size(), 4u);
    EXPECT_EQ(designer.Layout().Bands[1].Kind, TBandKind::ColumnHeader);
    EXPECT_EQ(designer.Layout().Bands[3].Kind, TBandKind::PageFooter);
    // An object index of -1 selects the band itself. With the column header removed, the detail
    // band moves up to index 1.
    canvas->Select({1, -1});
    designer.RemoveSelectedBand();
    EXPECT_EQ(designer.Layout().Bands.size(), 3u);
    designer.AddObject(TObjectType::Box);  // nothing selected: into the detail band
    EXPECT_EQ(designer.Layout().Bands[1].Objects.size(), 1u);
    EXPECT_EQ(designer.Layout().Bands[1].Objects[0].Type, TObjectType::Box);

    QByteArray stored;
    designer.OnSave = [&](const QByteArray& bytes, const QString&) { stored = bytes; };
    ASSERT_TRUE(designer.Save());
    const TReportLayout back = LoadLayout(stored);
    EXPECT_TRUE(back == designer.Layout());
}

TEST(ReportDesignerTest, SavingNeedsTheRightAndReportsFailures) {
    // The last constructor argument says whether the user may save. With false, Save fails with a
    // message and does not call OnSave.
    TReportDesigner viewer(DesignLayout(), SaveLayout(DesignLayout()), false);
    bool called = false;
    viewer.OnSave = [&](const QByteArray&, const QString&) { called = true; };
    QString error;
    EXPECT_FALSE(viewer.Save(&error));
    EXPECT_FALSE(called);
    EXPECT_FALSE(error.isEmpty());
    bool save_visible = false;
    // The action's own visible flag is read, which works although the window is never shown.
    for (QAction* a : viewer.findChildren<QAction*>())
        if (a->text() == U("保存")) save_visible = a->isVisible();
    EXPECT_FALSE(save_visible);

    TReportDesigner designer(DesignLayout(), {}, true);
    // Save must catch what the callback throws, return false and pass the text on as UTF-8, and
    // the layout stays modified so the user can try again.
    designer.OnSave = [](const QByteArray&, const QString&) {
        throw std::runtime_error("网络错误，请重试：连接失败");
    };
    EXPECT_FALSE(designer.Save(&error));
    EXPECT_EQ(error, U("网络错误，请重试：连接失败"));
    EXPECT_TRUE(designer.IsModified());
}

// ---- Layouts on the server.

TEST(ReportServerTest, LayoutsRoundTripThroughTheServerByteIdentical) {
    // The report name contains an apostrophe and a space, so it tests quoting in the rights
    // script, in the SQL and in the calls. The script entry sets the read right for that name.
    test::SiteServer site("", {{"GetRs", "ServerRights.Report[\"药师's 报表\"] = {read = Anyone}\n"}});
    ServerHost = "127.0.0.1";
    ServerPort = site.port();
    // The connection settings are global, so a token left by an earlier test must be cleared
    // before logging in to this new server.
    SessionToken.clear();
    Login("1", Md5Hex(QString::fromUtf8(test::kAdminPassword)).toStdString());

    // The demo site holds the shipped layouts.
    QFile shipped(QStringLiteral(ORVANE_SOURCE_DIR "/site/reports/DefaultList.layout"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray shipped_bytes = shipped.readAll();
    const protocol::Bytes got = GetReportFormat("DefaultList");
    // Compares with the file on disk, so any change of encoding or line ends on the way through
    // the database would show.
    EXPECT_EQ(QByteArray::fromStdString(got), shipped_bytes);
    EXPECT_EQ(site.Value("select ReportTitle from ControlReport where ReportName='DefaultList'"), "列表");

    // A report without a layout yet answers nothing: the screen prints the default table.
    site.Exec("insert into ControlReport(ReportName,ReportTitle,ReportL) values('药师''s 报表','',null)");
    const protocol::Bytes empty = GetReportFormat("药师's 报表");
    EXPECT_TRUE(empty.empty());
    const TReportData data({U("编码")}, {{U("1")}});
    const TReportLayout fallback =
        LayoutOrDefault(QByteArray::fromStdString(empty), U("药师报表"), data);

    // Designed and stored under the name with a quote, read back byte for byte.
    TReportDesigner designer(fallback, {}, true);
    designer.OnSave = [](const QByteArray& bytes, const QString& title) {
        SetReportFormat("药师's 报表", title.toStdString(), bytes.toStdString());
    };
    ASSERT_TRUE(designer.Save());
    const QByteArray sent = designer.LayoutBytes();
    EXPECT_EQ(QByteArray::fromStdString(GetReportFormat("药师's 报表")), sent);
    EXPECT_TRUE(LoadLayout(sent) == fallback);

    // Storing a changed shipped layout replaces it whole.
    TReportLayout changed = LoadLayout(shipped_bytes);
    changed.Landscape = true;
    changed.Title = U("横向列表");
    const QByteArray changed_bytes = SaveLayout(changed);
    // This layout already has a stored value and the title 列表, so the two checks below show that
    // both the bytes and the title are overwritten.
    SetReportFormat("DefaultList", changed.Title.toStdString(), changed_bytes.toStdString());
    EXPECT_EQ(QByteArray::fromStdString(GetReportFormat("DefaultList")), changed_bytes);
    EXPECT_EQ(site.Value("select ReportTitle from ControlReport where ReportName='DefaultList'"), "横向列表");
}

}  // namespace
}  // namespace orvane::client::report
