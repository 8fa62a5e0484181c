#pragma once
// Report layouts: the model, and its stored form (the bytes kept in ControlReport.ReportL).
//
// Stored form: UTF-8 JSON, written in one canonical form (fixed key order, two-space indent,
// one object per line, "\n" line ends, a final newline). Saving a layout that was loaded from
// canonical bytes gives the same bytes; the designer keeps the loaded bytes and hands them back
// unchanged when nothing was edited, whatever their form.
//
// Units: every length is an integer in tenths of a millimetre (0.1 mm); font sizes are points.
//
//   {
//     "format": "orvane-report",         required marker
//     "version": 1,                       layouts newer than this program are refused
//     "title": "药品编码列表",             ReportTitle, also the variable [报表标题]
//     "paper": "A4",                      A3, A4, A5, B5, Letter or Custom
//     "width": 2100, "height": 2970,      portrait paper size; written (and needed) for Custom
//     "orientation": "portrait",          or "landscape" (swaps width and height)
//     "margins": [150, 150, 150, 150],    left, top, right, bottom
//     "font": {...},                      default font of every text object
//     "bands": [ {band}, ... ]            at most one band of each kind, printed as described below
//   }
//
//   font:  {"family": "WenQuanYi Micro Hei", "size": 10, "bold": false, "italic": false,
//           "underline": false}           size 1 to 200 points, at most one decimal
//
//   band:  {"kind": "detail", "height": 60, "auto": "none", "objects": [ {object}, ... ]}
//     kind   "title"          once, at the top of the first page
//            "pageHeader"     at the top of every page (below the title on the first)
//            "columnHeader"   below the page header on every page
//            "groupHeader"    before the first row and before every row whose value of the
//                             band's "group" column differs from the row before it (written
//                             after "height": {"kind": "groupHeader", "height": 60,
//                             "group": "编码", ...}); it shows that row and is never left
//                             alone at the foot of a page
//            "detail"         once per data row, as many as fit on a page
//            "summary"        once, after the last row
//            "pageFooter"     at the bottom margin of every page
//     height band height; objects are placed relative to the band's top-left corner, which
//            sits on the left margin
//     auto   "none"; "columns": the band also gets one cell per printed column of the data,
//            side by side across the printable width (column header: the captions; detail: the
//            row's values), so one layout prints any list; "record" (detail only): every
//            column becomes one line "caption | value" of the band's height, for one-record
//            prints. Auto cells use the layout font (bold in the column header), a frame, and
//            right alignment for numeric columns.
//
//   object: {"type": "text", "x": 0, "y": 0, "w": 600, "h": 60, "text": "金额：[金额]",
//            "font": {...} (optional: the layout font when absent), "align": "left",
//            "valign": "middle", "format": "0.00", "frame": false, "wrap": false}
//           {"type": "line", "x": 0, "y": 55, "w": 1800, "h": 0, "pen": 3}
//           {"type": "box", "x": 0, "y": 0, "w": 1800, "h": 60, "pen": 3}
//     A line runs from (x, y) to (x + w, y + h); w and h may be negative for lines only.
//     pen: line width in 0.1 mm (0: the thinnest line the device draws).
//     align "left" | "center" | "right"; valign "top" | "middle" | "bottom".
//
// Text: brackets insert values, "[[" prints a "[". A name is looked up in this order:
//   [页码], [总页数]            page number and page count
//   [SUM(列)], [COUNT()]        sum of a column over all rows (decimals as in the data), row count
//   a column of the data set    the current row (detail band); the first row of the page
//                               (title, page and column headers); the last printed row
//                               (summary, page footer)
//   the screen's variables      the get-value callback ("医院名称", "开始日期", "截止日期", ...)
//   [打印日期], [打印时间], [报表标题]  today's date, now, the layout title, when the screen
//                               supplies nothing else
// An unknown name prints nothing.
//
// format (applied to each inserted value, never to the literal text around it):
//   ""                    the value as it is
//   "0", "0.00", "#,##0.00"  numbers: as many decimals as characters after ".", thousands
//                         separators when "," is present; text that is no number is unchanged
//   "yyyy-MM-dd", "yyyy年M月d日", "yyyy-MM-dd hh:mm"  dates and times (MM month, mm minute);
//                         values that are no date ("yyyy-MM-dd[ hh:mm[:ss[.zzz]]]") are unchanged

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

namespace orvane::client::report {

// A layout that cannot be read or is not valid; the message says why.
class TReportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kDefaultFontFamily = "WenQuanYi Micro Hei";

struct TReportFont {
    QString Family = QString::fromUtf8(kDefaultFontFamily);
    double Size = 10;  // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool operator==(const TReportFont&) const = default;
};

enum class TObjectType { Text, Line, Box };
enum class THAlign { Left, Center, Right };
enum class TVAlign { Top, Middle, Bottom };

struct TReportObject {
    TObjectType Type = TObjectType::Text;
    int X = 0, Y = 0, W = 0, H = 0;  // 0.1 mm, relative to the band
    // Text objects.
    QString Text;
    std::optional<TReportFont> Font;  // the layout font when empty
    THAlign Align = THAlign::Left;
    TVAlign VAlign = TVAlign::Middle;
    QString Format;
    bool Frame = false;
    bool Wrap = false;
    // Lines and boxes.
    int Pen = 3;
    bool operator==(const TReportObject&) const = default;
};

enum class TBandKind { Title, PageHeader, ColumnHeader, GroupHeader, Detail, Summary, PageFooter };
enum class TBandAuto { None, Columns, Record };

struct TReportBand {
    TBandKind Kind = TBandKind::Detail;
    int Height = 60;
    TBandAuto Auto = TBandAuto::None;
    QString Group;  // group header: the column whose change starts a group
    std::vector<TReportObject> Objects;
    bool operator==(const TReportBand&) const = default;
};

enum class TPaper { A3, A4, A5, B5, Letter, Custom };

struct TReportLayout {
    QString Title;
    TPaper Paper = TPaper::A4;
    int PaperWidth = 2100, PaperHeight = 2970;  // portrait size; kept in step with Paper
    bool Landscape = false;
    int MarginLeft = 150, MarginTop = 150, MarginRight = 150, MarginBottom = 150;
    TReportFont Font;
    std::vector<TReportBand> Bands;  // in kind order, at most one of each kind

    bool operator==(const TReportLayout&) const = default;

    // Page size as printed (orientation applied) and the printable width.
    int PageWidth() const { return Landscape ? PaperHeight : PaperWidth; }
    int PageHeight() const { return Landscape ? PaperWidth : PaperHeight; }
    int PrintableWidth() const { return PageWidth() - MarginLeft - MarginRight; }
    int PrintableHeight() const { return PageHeight() - MarginTop - MarginBottom; }

    TReportBand* FindBand(TBandKind kind);
    const TReportBand* FindBand(TBandKind kind) const;
    // Adds a band of that kind in its place (or returns the existing one). The reference is
    // valid until the next change of the band list.
    TReportBand& AddBand(TBandKind kind, int height);
    bool RemoveBand(TBandKind kind);
};

// Reads stored bytes; raises TReportError for anything that is not a valid layout.
TReportLayout LoadLayout(const QByteArray& bytes);
// The canonical bytes of a layout; raises TReportError when the layout is not valid.
QByteArray SaveLayout(const TReportLayout& layout);
// Raises TReportError naming the first problem (sizes, margins, duplicate bands, fonts).
void ValidateLayout(const TReportLayout& layout);

// Names used in the stored form and shown in the designer.
QString BandKindName(TBandKind kind);     // "title", "pageHeader", ...
QString BandKindCaption(TBandKind kind);  // "报表标题", "页眉", ...
QString PaperName(TPaper paper);          // "A4", ...
// Portrait size of a named paper in 0.1 mm (Custom: 0 x 0).
std::pair<int, int> PaperSize(TPaper paper);
inline constexpr TBandKind kAllBandKinds[] = {
    TBandKind::Title,  TBandKind::PageHeader, TBandKind::ColumnHeader, TBandKind::GroupHeader,
    TBandKind::Detail, TBandKind::Summary,    TBandKind::PageFooter};
inline constexpr TPaper kAllPapers[] = {TPaper::A3, TPaper::A4,     TPaper::A5,
                                        TPaper::B5, TPaper::Letter, TPaper::Custom};

}  // namespace orvane::client::report
