/*
 * Turns a report layout and a table of text values into pages and paints them on a printer, a PDF
 * file or a preview. Data is copied out of the data set first, then columns get widths, and
 * pagination fixes which band sits where and which row it shows. Painting only reads that result,
 * expanding bracketed text and drawing at a given scale, so pages can be painted repeatedly and in
 * any order. Lengths stay in 0.1 mm until drawing, where the factor px (device pixels per 0.1 mm)
 * is applied. A change of columns has to pass through SetColumns, since widths, page breaks and
 * cached sums depend on it.
 */
#include "client/report/report_render.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "protocol/dataset.h"
#include "protocol/fixed_point.h"

namespace orvane::client::report {
namespace {

// An inch is 72 points or 254 units, so a 10 point font is about 35.3 units high.
constexpr double kUnitsPerPoint = 254.0 / 72.0;  // 0.1 mm per typographic point
constexpr int kCellPad = 8;                      // 0.8 mm inside text boxes
constexpr int kFramePen = 2;                     // 0.2 mm cell frames

// The size is set in pixels and not in points, so text scales with px like the boxes around it,
// whatever resolution the device reports. Example: 10 points at 300 dpi (px = 300 / 254) gives
// 41.67, rounded to 42 pixels. The lower bound of 1 is needed because Qt rejects a pixel size of
// 0, which a strongly reduced scale could produce.
QFont MakeFont(const TReportFont& f, double px) {
    QFont font(f.Family);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(f.Size * kUnitsPerPoint * px))));
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    font.setUnderline(f.Underline);
    return font;
}

Qt::Alignment Flags(THAlign h, TVAlign v) {
    Qt::Alignment a;
    a |= h == THAlign::Left     ? Qt::AlignLeft
         : h == THAlign::Center ? Qt::AlignHCenter
                                : Qt::AlignRight;
    a |= v == TVAlign::Top      ? Qt::AlignTop
         : v == TVAlign::Middle ? Qt::AlignVCenter
                                : Qt::AlignBottom;
    return a;
}

// Counts the digits straight after the first point, stopping at anything else: "12.50" gives 2,
// "12" gives 0. Sum uses it to print a total as finely as its data.
int Decimals(const QString& number) {
    const int dot = number.indexOf(QLatin1Char('.'));
    if (dot < 0) return 0;
    int n = 0;
    for (int i = dot + 1; i < number.size() && number[i].isDigit(); ++i) ++n;
    return n;
}

}  // namespace

// ---- Data.

TReportData::TReportData(protocol::TDataSet& ds) {
    // Only Integer and BCD columns count as numeric; the flag later decides the right alignment of
    // automatic detail cells.
    for (const protocol::TColumnDef& c : ds.Columns()) {
        names_.push_back(QString::fromStdString(c.Name));
        numeric_.push_back(c.DataType == protocol::TFieldType::Integer ||
                           c.DataType == protocol::TFieldType::BCD);
    }
    // Reading the rows moves the data set's cursor, so the position is kept here and put back
    // after the loop. A position of 0 is not restored.
    const std::size_t keep = ds.RecNo();
    rows_.reserve(ds.RecordCount());
    for (ds.First(); !ds.Eof(); ds.Next()) {
        std::vector<QString> row;
        row.reserve(names_.size());
        for (int c = 0; c < ds.ColumnCount(); ++c)
            row.push_back(QString::fromStdString(ds.AsString(c)));
        rows_.push_back(std::move(row));
    }
    if (keep > 0) ds.SetRecNo(keep);
}

TReportData::TReportData(std::vector<QString> columns, std::vector<std::vector<QString>> rows,
                         std::vector<bool> numeric)
    : names_(std::move(columns)), numeric_(std::move(numeric)), rows_(std::move(rows)) {
    // Brings flags and rows to the number of columns: missing flags become false, short rows are
    // filled with empty strings, surplus values are dropped. Later code indexes both by column
    // number and relies on this.
    numeric_.resize(names_.size(), false);
    for (auto& r : rows_) r.resize(names_.size());
}

// Case is ignored and the first match wins, so of two columns whose names differ only in case the
// second cannot be reached by name. Returns -1 when nothing matches.
int TReportData::FindColumn(const QString& name) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

// Leaves out the two internal columns, but only from the automatic cells: FindColumn still finds
// them, so a text object can print them by name. The caption starts as the column name, and width
// 0 asks FitColumnWidths to measure the content.
std::vector<TReportColumn> TReportData::VisibleColumns() const {
    std::vector<TReportColumn> out;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const std::string n = names_[i].toStdString();
        if (n == protocol::kUpdateStatusColumn || n == protocol::kNoSortColumn) continue;
        out.push_back({names_[i], names_[i], numeric_[i], 0});
    }
    return out;
}

int TextUnits(const QString& text) {
    int n = 0;
    // Characters from U+2E80 upwards, where the CJK blocks begin, take two half-width cells: "编码A"
    // counts 5.
    for (QChar c : text) n += c.unicode() >= 0x2E80 ? 2 : 1;
    return n;
}

// Works out a wanted width per column, then scales these to fill the given width exactly. Example
// at 10 points: texts of 4 and 20 units want 93.6 and 404.1; for a width of 1800 the first becomes
// floor(338.6) = 338 and the last takes the remaining 1462. Explicit widths are scaled too, so
// they act as proportions unless width is 0 or less.
std::vector<int> FitColumnWidths(const std::vector<TReportColumn>& columns, const TReportData& data,
                                 int width, double font_size) {
    std::vector<int> out(columns.size(), 0);
    if (columns.empty()) return out;
    // A half-width character of the font is about 0.55 em; cells add their padding.
    const double unit = font_size * kUnitsPerPoint * 0.55;
    std::vector<double> want(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].Width > 0) {
            want[i] = columns[i].Width;
            continue;
        }
        int chars = TextUnits(columns[i].Caption);
        const int col = data.FindColumn(columns[i].Name);
        // Only the first 200 rows are measured, which bounds the cost on long lists; a longer
        // value further down is clipped to its cell. A column absent from the data is sized by its
        // caption alone.
        for (int r = 0; col >= 0 && r < std::min(data.RowCount(), 200); ++r)
            chars = std::max(chars, TextUnits(data.Value(r, col)));
        // The clamp keeps very short columns readable and stops one long text from squeezing the
        // others. The padding is counted twice, for the left and right side.
        want[i] = std::clamp(chars, 4, 40) * unit + 2 * kCellPad;
    }
    if (width <= 0) {  // natural widths
        for (std::size_t i = 0; i < want.size(); ++i) out[i] = static_cast<int>(std::ceil(want[i]));
        return out;
    }
    const double total = std::accumulate(want.begin(), want.end(), 0.0);
    int used = 0;
    for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
        out[i] = static_cast<int>(std::floor(want[i] * width / total));
        used += out[i];
    }
    // The last column absorbs what rounding down left over, so the cells end exactly at the right
    // margin.
    out.back() = width - used;
    return out;
}

// A fixed caption of a layout in the interface language (the client installs the translator).
static QString Caption(const QString& text) {
    // Blank text is returned as it is, which keeps spacing between two fields. Other text is the
    // lookup key exactly as it stands, including spaces and punctuation.
    if (text.trimmed().isEmpty()) return text;
    return QCoreApplication::translate("ORVANE", text.toUtf8().constData());
}

// The format itself decides how the value is read: one made only of 0, #, commas and a point is a
// number format, anything else is taken as a date format. A value that does not fit the chosen
// kind comes back unchanged.
QString FormatValue(const QString& value, const QString& format) {
    if (format.isEmpty() || value.isEmpty()) return value;
    static const QRegularExpression number_pattern(QStringLiteral("^[0#,]*(\\.[0#]*)?$"));
    if (number_pattern.match(format).hasMatch()) {
        bool ok = false;
        const double d = value.trimmed().toDouble(&ok);
        if (!ok) return value;
        const int dot = format.indexOf(QLatin1Char('.'));
        // Everything after the point counts as a decimal place, so "#" there prints a digit just
        // like "0": "0.0#" gives two places.
        const int decimals = dot < 0 ? 0 : static_cast<int>(format.size()) - dot - 1;
        const bool grouped = format.contains(QLatin1Char(','));
        // Amounts print exactly from their decimal text.
        const auto fixed = protocol::ParseFixed(value.toStdString());
        if (fixed && decimals <= protocol::kFixedPlaces) {
            QString text = QString::fromStdString(protocol::FixedText(*fixed, decimals));
            if (grouped) {
                // The sign is taken off first because it would count as a digit position:
                // "-123456" would otherwise become "-,123,456".
                const bool negative = text.startsWith(QLatin1Char('-'));
                if (negative) text.remove(0, 1);
                const int point = text.indexOf(QLatin1Char('.'));
                // Starts three places left of the point and works leftwards, so an insertion does
                // not shift the positions still to come. "1234567.50" gets commas at 4 and then 1,
                // giving "1,234,567.50".
                for (int i = (point < 0 ? text.size() : point) - 3; i > 0; i -= 3)
                    text.insert(i, QLatin1Char(','));
                if (negative) text.prepend(QLatin1Char('-'));
            }
            return text;
        }
        // Reached when the value has no fixed-point form or the format asks for more places than
        // fixed point keeps; here the digits come from the double. The C locale keeps the
        // separators independent of the user's settings.
        QLocale c = QLocale::c();
        c.setNumberOptions(grouped ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
        return c.toString(d, 'f', decimals);
    }
    static const char* const kDateForms[] = {"yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-dd hh:mm:ss",
                                             "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd hh:mm",
                                             "yyyy-MM-dd"};
    const QString v = value.trimmed();
    for (const char* form : kDateForms) {
        // The whole text has to match a form, so "2024-03-05 14:30" passes only the one ending in
        // minutes; with "yyyy年M月d日" it prints 2024年3月5日. A plain date is read as midnight.
        const QDateTime dt = QDateTime::fromString(v, QLatin1String(form));
        if (dt.isValid()) return QLocale::c().toString(dt, format);
    }
    return value;
}

// Origin is the band's top-left corner in 0.1 mm. The text to print is passed in ready expanded;
// o.Text is not read here. Save and restore keep pen, font and clip from reaching the next object.
void DrawObject(QPainter& p, const TReportObject& o, const QPointF& origin,
                const TReportFont& default_font, double px, const QString& text) {
    const double x = (origin.x() + o.X) * px, y = (origin.y() + o.Y) * px;
    p.save();
    switch (o.Type) {
        case TObjectType::Line:
            // The flat cap ends the line exactly at its end points; Qt's default square cap would
            // lengthen it by half the pen width at both ends.
            p.setPen(QPen(Qt::black, o.Pen * px, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(x, y), QPointF(x + o.W * px, y + o.H * px));
            break;
        case TObjectType::Box:
            p.setPen(QPen(Qt::black, o.Pen * px));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(x, y, o.W * px, o.H * px));
            break;
        case TObjectType::Text: {
            const QRectF r(x, y, o.W * px, o.H * px);
            // The frame is drawn before the clip is set, because its pen straddles the edge of the
            // rectangle and the clip would cut off the outer half.
            if (o.Frame) {
                p.setPen(QPen(Qt::black, kFramePen * px));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
            }
            // Text that is too long is cut at its box and cannot run into the neighbouring cell.
            // Intersecting leaves a clip set by the caller in force.
            p.setClipRect(r, Qt::IntersectClip);
            p.setPen(Qt::black);
            p.setFont(MakeFont(o.Font ? *o.Font : default_font, px));
            const int flags = static_cast<int>(Flags(o.Align, o.VAlign)) |
                              (o.Wrap ? Qt::TextWordWrap : Qt::TextSingleLine);
            p.drawText(r.adjusted(kCellPad * px, 0, -kCellPad * px, 0), flags, text);
            break;
        }
    }
    p.restore();
}

// ---- Renderer.

TReportRenderer::TReportRenderer(TReportLayout layout, TReportData data, TGetValue get_value)
    : layout_(std::move(layout)), data_(std::move(data)), get_value_(std::move(get_value)) {
    // Validation comes before widths and page breaks are computed from the layout; an invalid
    // layout raises TReportError, and no renderer is created.
    ValidateLayout(layout_);
    SetColumns(data_.VisibleColumns());
}

// The order matters: widths are fitted to the new columns, and pagination needs their number
// because a record band grows by one line per column.
void TReportRenderer::SetColumns(std::vector<TReportColumn> columns) {
    columns_ = std::move(columns);
    column_widths_ = FitColumnWidths(columns_, data_, layout_.PrintableWidth(), layout_.Font.Size);
    Paginate();
}

int TReportRenderer::BandHeight(const TReportBand& band) const {
    // A record band's height is that of one line: 60 with 12 columns takes 720 units.
    if (band.Auto == TBandAuto::Record) return band.Height * static_cast<int>(columns_.size());
    return band.Height;
}

// Places the bands from top to bottom and starts a new page when a row would pass footer_y.
// Placements hold pointers to bands inside layout_, so a change to its band list requires
// paginating again. Example: A4 portrait, margins 150, a footer of 100, column header and rows of
// 60: footer_y is 2720, rows start at 210, and 41 fit, since the next would end at 2730.
void TReportRenderer::Paginate() {
    pages_.clear();
    sums_.clear();
    const TReportBand* title = layout_.FindBand(TBandKind::Title);
    const TReportBand* header = layout_.FindBand(TBandKind::PageHeader);
    const TReportBand* columns = layout_.FindBand(TBandKind::ColumnHeader);
    const TReportBand* group = layout_.FindBand(TBandKind::GroupHeader);
    const TReportBand* detail = layout_.FindBand(TBandKind::Detail);
    const TReportBand* summary = layout_.FindBand(TBandKind::Summary);
    const TReportBand* footer = layout_.FindBand(TBandKind::PageFooter);
    const int top = layout_.MarginTop;
    const int footer_y =
        layout_.PageHeight() - layout_.MarginBottom - (footer ? footer->Height : 0);
    const int rows = data_.RowCount();

    int y = top;
    int page_rows = 0;  // detail rows on the current page
    // -1 until the page gets its first row; finish_page then uses it to resolve the -2 marks.
    int first_row = -1;
    auto start_page = [&](bool first) {
        pages_.emplace_back();
        y = top;
        page_rows = 0;
        first_row = -1;
        if (first && title) {
            pages_.back().push_back({title, y, -2});
            y += title->Height;
        }
        for (const TReportBand* b : {header, columns}) {
            if (!b) continue;
            pages_.back().push_back({b, y, -2});  // -2: the page's first row, set below
            y += b->Height;
        }
    };
    // Bands placed before a page's rows are known show its first row; the footer its last.
    // A page without rows shows the last row before it (the first row when none was printed).
    auto finish_page = [&](int last_row) {
        const int fallback = rows == 0 ? -1 : last_row >= 0 ? last_row : 0;
        for (Placement& pl : pages_.back())
            if (pl.row == -2) pl.row = first_row >= 0 ? first_row : fallback;
        if (footer) pages_.back().push_back({footer, footer_y, fallback});
    };

    start_page(true);
    int last = -1;
    const int detail_height = detail ? BandHeight(*detail) : 0;
    // If the group column does not exist, the index is -1 and the group header is printed just
    // once, before the first row.
    const int group_column = group ? data_.FindColumn(group->Group) : -1;
    for (int r = 0; detail && r < rows; ++r) {
        // Only neighbouring rows are compared, so unsorted data repeats headers: the values A, A,
        // B, A give three. A group that runs over a page break does not get its header again.
        const bool new_group =
            group && (r == 0 || (group_column >= 0 && data_.Value(r, group_column) !=
                                                         data_.Value(r - 1, group_column)));
        const int group_height = new_group ? group->Height : 0;
        // A band taller than an empty page still gets a page of its own; a group's header
        // moves on with its first row.
        if (y + group_height + detail_height > footer_y && page_rows > 0) {
            finish_page(last);
            start_page(false);
        }
        // Set after the possible page change, so that the row is credited to the page it is
        // printed on.
        if (first_row < 0) first_row = r;
        if (new_group) {
            pages_.back().push_back({group, y, r});
            y += group_height;
        }
        pages_.back().push_back({detail, y, r});
        y += detail_height;
        ++page_rows;
        last = r;
    }
    if (summary) {
        // The summary moves to a new page only if the current one holds rows. Without that
        // condition a summary too tall for an empty page would leave a page with nothing but
        // headers before it.
        if (y + summary->Height > footer_y && page_rows > 0) {
            finish_page(last);
            start_page(false);
        }
        // Uses the last row of the data and not last, which stays -1 when the layout has no detail
        // band; column values in the summary work in that case too.
        pages_.back().push_back({summary, y, rows ? rows - 1 : -1});
    }
    // Closes the page still open. Without this its headers would keep the -2 mark and it would
    // have no footer.
    finish_page(last);
}

// Computed on first use and cached by column index; Paginate empties the cache. The result has as
// many decimals as the most precise value: "1.5" and "2.25" give "3.75".
QString TReportRenderer::Sum(int column) const {
    const auto it = sums_.find(column);
    if (it != sums_.end()) return it->second;
    // Exact: the values are summed in fixed point, never as binary fractions.
    std::int64_t sum = 0;
    int decimals = 0;
    for (int r = 0; r < data_.RowCount(); ++r) {
        const QString& v = data_.Value(r, column);
        const auto fixed = protocol::ParseFixed(v.toStdString());
        // A value that does not parse is left out of the total and also has no influence on the
        // number of decimals.
        if (!fixed) continue;
        sum += *fixed;
        decimals = std::max(decimals, Decimals(v));
    }
    return sums_[column] = QString::fromStdString(
               protocol::FixedText(sum, std::min(decimals, protocol::kFixedPlaces)));
}

QString TReportRenderer::Resolve(const QString& name, int row, int page) const {
    // Pages are counted from 0 internally and printed from 1. The two page names are tested first,
    // so neither a column nor the screen can replace them.
    if (name == QStringLiteral("页码")) return QString::number(page + 1);
    if (name == QStringLiteral("总页数")) return QString::number(PageCount());
    static const QRegularExpression aggregate(
        QStringLiteral("^(SUM|COUNT)\\s*\\(\\s*(.*?)\\s*\\)$"),
        QRegularExpression::CaseInsensitiveOption);
    // The pattern drops spaces around the argument, so "sum( 金额 )" looks up 金额. COUNT ignores its
    // argument and returns the number of rows; SUM of an unknown column prints nothing.
    if (const auto m = aggregate.match(name); m.hasMatch()) {
        if (m.captured(1).compare(QLatin1String("COUNT"), Qt::CaseInsensitive) == 0)
            return QString::number(data_.RowCount());
        const int c = data_.FindColumn(m.captured(2));
        return c < 0 ? QString() : Sum(c);
    }
    // A column name ends the search even when there is no row to show (row is -1 for empty data):
    // the result is blank and the screen is not asked.
    if (const int c = data_.FindColumn(name); c >= 0)
        return row >= 0 && row < data_.RowCount() ? data_.Value(row, c) : QString();
    QString value;
    // The screen is asked before the built-in date, time and title, so it can supply its own
    // values for those names.
    if (get_value_ && get_value_(name, value)) return value;
    if (name == QStringLiteral("打印日期")) return QDate::currentDate().toString(Qt::ISODate);
    if (name == QStringLiteral("打印时间"))
        return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (name == QStringLiteral("报表标题")) return Caption(layout_.Title);
    return {};
}

// Splits the text into captions, which are translated, and fields, which are resolved and
// formatted. With 金额 = 12.5 and format "0.00", "金额：[金额]" looks up the caption "金额：" and appends
// "12.50". Captions on either side of a field are translated separately, each as its own key.
QString TReportRenderer::Expand(const QString& text, const QString& format, int row,
                                int page) const {
    QString out;
    out.reserve(text.size());
    // The fixed captions between the fields follow the interface language.
    QString caption;
    const auto flush = [&] {
        out += Caption(caption);
        caption.clear();
    };
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != QLatin1Char('[')) {
            caption += text[i++];
            continue;
        }
        // Has to come before the search for a closing bracket, or "[[x]" would be read as a field
        // instead of printing "[x]".
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('[')) {
            caption += QLatin1Char('[');
            i += 2;
            continue;
        }
        const qsizetype close = text.indexOf(QLatin1Char(']'), i + 1);
        if (close < 0) {  // an unclosed bracket is plain text
            caption += text.mid(i);
            break;
        }
        // The pending caption has to be written before the value to keep the order of the text.
        flush();
        out += FormatValue(Resolve(text.mid(i + 1, close - i - 1).trimmed(), row, page), format);
        i = close + 1;
    }
    flush();
    return out;
}

// Draws the cells that come from the columns and not from the band's objects. One cell object is
// reused, with position, width and alignment changed between draws. Values are printed as stored,
// without FormatValue, and a column missing from the data still gets its empty frame.
void TReportRenderer::DrawAutoCells(QPainter& p, const TReportBand& band, int y, int row,
                                    double px) const {
    const QPointF origin(layout_.MarginLeft, y);
    const bool header = band.Kind == TBandKind::ColumnHeader;
    TReportObject cell;
    cell.Frame = true;
    cell.H = band.Height;
    if (header) {
        TReportFont bold = layout_.Font;
        bold.Bold = true;
        cell.Font = bold;
    }
    if (band.Auto == TBandAuto::Record) {
        // Captions take 30 percent and values the remainder, so no unit is lost to rounding: 1800
        // splits into 540 and 1260.
        const int label_w = layout_.PrintableWidth() * 3 / 10;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const int c = data_.FindColumn(columns_[i].Name);
            // Lines are one band height apart, matching the total that BandHeight reserved during
            // pagination.
            cell.Y = static_cast<int>(i) * band.Height;
            cell.X = 0;
            cell.W = label_w;
            cell.Align = THAlign::Left;
            DrawObject(p, cell, origin, layout_.Font, px, columns_[i].Caption);
            cell.X = label_w;
            cell.W = layout_.PrintableWidth() - label_w;
            DrawObject(p, cell, origin, layout_.Font, px,
                       c >= 0 && row >= 0 ? data_.Value(row, c) : QString());
        }
        return;
    }
    int x = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        cell.X = x;
        cell.W = column_widths_[i];
        x += cell.W;
        if (header) {
            cell.Align = THAlign::Center;
            DrawObject(p, cell, origin, layout_.Font, px, columns_[i].Caption);
            continue;
        }
        const int c = data_.FindColumn(columns_[i].Name);
        cell.Align = columns_[i].Numeric ? THAlign::Right : THAlign::Left;
        DrawObject(p, cell, origin, layout_.Font, px,
                   c >= 0 && row >= 0 ? data_.Value(row, c) : QString());
    }
}

// Page counts from 0; a number outside the range draws nothing. Text is expanded here and not
// during pagination, because the total page count is only known once all pages have been placed.
void TReportRenderer::PaintPage(QPainter& p, int page, double px) const {
    if (page < 0 || page >= PageCount()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const Placement& pl : pages_[page]) {
        // Automatic cells go first, so the band's own objects lie on top of them.
        if (pl.band->Auto != TBandAuto::None) DrawAutoCells(p, *pl.band, pl.y, pl.row, px);
        const QPointF origin(layout_.MarginLeft, pl.y);
        for (const TReportObject& o : pl.band->Objects)
            DrawObject(
                p, o, origin, layout_.Font, px,
                o.Type == TObjectType::Text ? Expand(o.Text, o.Format, pl.row, page) : QString());
    }
    p.restore();
}

void TReportRenderer::SetUpPrinter(QPrinter& printer, const TReportLayout& l) {
    QPageSize size;
    switch (l.Paper) {
        case TPaper::A3:
            size = QPageSize(QPageSize::A3);
            break;
        case TPaper::A4:
            size = QPageSize(QPageSize::A4);
            break;
        case TPaper::A5:
            size = QPageSize(QPageSize::A5);
            break;
        case TPaper::B5:
            size = QPageSize(QPageSize::B5);
            break;
        case TPaper::Letter:
            size = QPageSize(QPageSize::Letter);
            break;
        case TPaper::Custom:
            // Sizes go from 0.1 mm to millimetres, 2100 becoming 210.0. ExactMatch keeps Qt from
            // replacing the size with a standard one that is merely close.
            size = QPageSize(QSizeF(l.PaperWidth / 10.0, l.PaperHeight / 10.0),
                             QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
            break;
    }
    // The size passed is the portrait one; Qt turns it for landscape, so swapping the sides here
    // would turn it twice. Margins are 0 because the layout's own are already part of the drawing
    // positions.
    printer.setPageLayout(QPageLayout(size,
                                      l.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    // Puts the painter's origin at the corner of the paper instead of the printable area;
    // otherwise the device's margins would be added to the layout's.
    printer.setFullPage(true);
    printer.setDocName(l.Title);
    printer.setCreator(QStringLiteral("ORVANE"));
}

void TReportRenderer::Print(QPrinter& printer) const {
    QPainter p;
    if (!p.begin(&printer)) throw TReportError("无法开始打印：打印机或文件不可用");
    // Dots per inch divided by 254 units per inch: at 1200 dpi a unit is about 4.72 pixels.
    const double px = printer.resolution() / 254.0;
    // The printer's range counts from 1, and 0 means no limit. With 5 pages, a range of 2 to 9
    // becomes the indexes 1 to 4.
    int from = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    int to = printer.toPage() > 0 ? std::min(printer.toPage(), PageCount()) - 1 : PageCount() - 1;
    for (int i = from; i <= to; ++i) {
        // Starting the painter already opens the first sheet, so a new page is requested only
        // between pages; asking before the first would print a blank one.
        if (i > from) printer.newPage();
        PaintPage(p, i, px);
    }
    p.end();
}

void TReportRenderer::ExportPdf(const QString& path) const {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    SetUpPrinter(printer, layout_);
    try {
        Print(printer);
    } catch (const TReportError&) {
        // Replaces the general message from Print with one that names the file.
        throw TReportError(QStringLiteral("无法写入文件：%1").arg(path).toStdString());
    }
}

void TReportRenderer::Preview(QWidget* parent) const {
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, layout_);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印预览 - %1").arg(layout_.Title));
    // No exception may cross the dialog's event loop: the first failure is raised afterwards.
    QString failure;
    // The dialog may ask for the pages more than once, for example after a change of page setup,
    // and Print then runs again from its first page. The captured references stay valid because
    // the dialog runs inside this call.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&](QPrinter* target) {
        try {
            Print(*target);
        } catch (const std::exception& e) {
            if (failure.isEmpty()) failure = QString::fromUtf8(e.what());
        }
    });
    dialog.exec();
    if (!failure.isEmpty()) throw TReportError(failure.toStdString());
}

// Returns false when the user cancels, with nothing printed; a printer that cannot be started
// raises TReportError. The page range chosen in the dialog reaches Print through the printer
// object. Page breaks stay those of the layout, whatever paper is picked there.
bool TReportRenderer::PrintWithDialog(QWidget* parent) const {
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, layout_);
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, std::max(1, PageCount()));
    if (dialog.exec() != QDialog::Accepted) return false;
    Print(printer);
    return true;
}

}  // namespace orvane::client::report
