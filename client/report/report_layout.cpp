/*
 * Turns a report layout into JSON text and back, and holds the rules a layout must meet before it
 * is stored or used. LoadLayout reads members through Reader, which knows JSON types and integer
 * ranges, fills a TReportLayout and then passes it to ValidateLayout for the rules that span
 * several members. SaveLayout runs the same ValidateLayout first and then writes the text by hand
 * in a fixed member order, so equal layouts give equal bytes. Enum names go through one function
 * per enum in both directions. A broken rule ends in a TReportError thrown by Fail, so callers
 * never get a half-read layout.
 */
#include "client/report/report_layout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace orvane::client::report {
namespace {

// Written as "format" by SaveLayout and compared exactly by LoadLayout; changing it makes stored
// layouts unreadable.
constexpr const char* kMarker = "orvane-report";
// Written into saved layouts and also the highest version LoadLayout accepts, so raising it makes
// new files unreadable to programs that still have the lower number.
constexpr int kVersion = 1;
constexpr int kMaxLength = 100000;  // 10 m: anything larger is a corrupt value

// Being noreturn lets FromName and the Reader checks end in Fail without returning a value. The
// text is shown to users, hence the common prefix.
[[noreturn]] void Fail(const QString& what) {
    throw TReportError(QStringLiteral("报表格式错误：%1").arg(what).toStdString());
}

// Inverts to_name by trying each listed value, so reading and writing share one spelling. The
// match is exact and case-sensitive: "Left" is refused where "left" is accepted.
template <typename E, std::size_t N>
E FromName(const QString& name, const E (&values)[N], QString (*to_name)(E), const QString& what) {
    for (E v : values)
        if (to_name(v) == name) return v;
    Fail(QStringLiteral("%1 \"%2\" 无效").arg(what, name));
}

// These tables are what FromName can recognise. A new enum value needs an entry here as well as a
// case in its name function, or it could be saved but not loaded again.
constexpr THAlign kHAligns[] = {THAlign::Left, THAlign::Center, THAlign::Right};
constexpr TVAlign kVAligns[] = {TVAlign::Top, TVAlign::Middle, TVAlign::Bottom};
constexpr TObjectType kTypes[] = {TObjectType::Text, TObjectType::Line, TObjectType::Box};
constexpr TBandAuto kAutos[] = {TBandAuto::None, TBandAuto::Columns, TBandAuto::Record};

QString HAlignName(THAlign a) {
    switch (a) {
        case THAlign::Left:
            return QStringLiteral("left");
        case THAlign::Center:
            return QStringLiteral("center");
        case THAlign::Right:
            return QStringLiteral("right");
    }
    // Reached only by a value that has no case above; it yields an empty name instead of undefined
    // behaviour.
    return {};
}
QString VAlignName(TVAlign a) {
    switch (a) {
        case TVAlign::Top:
            return QStringLiteral("top");
        case TVAlign::Middle:
            return QStringLiteral("middle");
        case TVAlign::Bottom:
            return QStringLiteral("bottom");
    }
    return {};
}
QString TypeName(TObjectType t) {
    switch (t) {
        case TObjectType::Text:
            return QStringLiteral("text");
        case TObjectType::Line:
            return QStringLiteral("line");
        case TObjectType::Box:
            return QStringLiteral("box");
    }
    return {};
}
QString AutoName(TBandAuto a) {
    switch (a) {
        case TBandAuto::None:
            return QStringLiteral("none");
        case TBandAuto::Columns:
            return QStringLiteral("columns");
        case TBandAuto::Record:
            return QStringLiteral("record");
    }
    return {};
}

// ---- Reading: every member is checked for its JSON type and range.
class Reader {
  public:
    // The where text starts each error message of this reader, so it should name the element the
    // user has to look for.
    Reader(const QJsonObject& o, QString where) : o_(o), where_(std::move(where)) {}

    bool Has(const char* key) const { return o_.contains(QLatin1String(key)); }
    // Only a missing member fails here. An explicit JSON null is not undefined, so it passes and
    // is refused by the type check of the caller.
    QJsonValue Need(const char* key) const {
        const QJsonValue v = o_.value(QLatin1String(key));
        if (v.isUndefined()) Fail(QStringLiteral("%1缺少 \"%2\"").arg(where_, key));
        return v;
    }
    QString Str(const char* key) const {
        const QJsonValue v = Need(key);
        if (!v.isString()) Fail(QStringLiteral("%1 \"%2\" 应为文本").arg(where_, key));
        return v.toString();
    }
    bool Bool(const char* key) const {
        const QJsonValue v = Need(key);
        if (!v.isBool()) Fail(QStringLiteral("%1 \"%2\" 应为 true 或 false").arg(where_, key));
        return v.toBool();
    }
    // Checks the type but no range; font sizes read this way get their limits later from
    // CheckFont.
    double Number(const char* key) const {
        const QJsonValue v = Need(key);
        if (!v.isDouble()) Fail(QStringLiteral("%1 \"%2\" 应为数字").arg(where_, key));
        return v.toDouble();
    }
    int Int(const char* key, int lo, int hi) const { return CheckInt(Need(key), key, lo, hi); }
    // Takes the value itself rather than looking it up, so that array elements, which have no key
    // of their own, can be checked too; key then serves only the message.
    int CheckInt(const QJsonValue& v, const char* key, int lo, int hi) const {
        // A value that is not a number becomes NaN, which fails every comparison, so the single
        // negated range test below covers wrong type and wrong range together.
        const double d = v.isDouble() ? v.toDouble() : NAN;
        if (!(d >= lo && d <= hi) || d != std::floor(d))
            Fail(QStringLiteral("%1 \"%2\" 应为 %3 到 %4 的整数").arg(where_, key).arg(lo).arg(hi));
        // The cast comes after the range test because converting a double that does not fit an int
        // is undefined. 12.0 arrives here as 12, while 12.5 has already failed the floor test.
        return static_cast<int>(d);
    }
    QJsonObject Object(const char* key) const {
        const QJsonValue v = Need(key);
        if (!v.isObject()) Fail(QStringLiteral("%1 \"%2\" 应为对象").arg(where_, key));
        return v.toObject();
    }
    QJsonArray Array(const char* key) const {
        const QJsonValue v = Need(key);
        if (!v.isArray()) Fail(QStringLiteral("%1 \"%2\" 应为数组").arg(where_, key));
        return v.toArray();
    }
    const QString& where() const { return where_; }

  private:
    QJsonObject o_;
    QString where_;
};

// All five members are required. An empty family or a size such as 500 passes here and is refused
// by ValidateLayout at the end of loading.
TReportFont ReadFont(const QJsonObject& o, const QString& where) {
    Reader r(o, where);
    TReportFont f;
    f.Family = r.Str("family");
    f.Size = r.Number("size");
    f.Bold = r.Bool("bold");
    f.Italic = r.Bool("italic");
    f.Underline = r.Bool("underline");
    return f;
}

// Which members are required depends on the type: text objects need the text, alignment and format
// members, the others need only a pen. Members that do not belong to the type are ignored.
TReportObject ReadObject(const QJsonValue& v, const QString& where) {
    if (!v.isObject()) Fail(where + QStringLiteral("应为对象"));
    Reader r(v.toObject(), where);
    TReportObject o;
    o.Type = FromName(r.Str("type"), kTypes, TypeName, where + QStringLiteral("类型"));
    o.X = r.Int("x", -kMaxLength, kMaxLength);
    o.Y = r.Int("y", -kMaxLength, kMaxLength);
    // Negative sizes are let through because a line may have them; ValidateLayout refuses them for
    // the other types.
    o.W = r.Int("w", -kMaxLength, kMaxLength);
    o.H = r.Int("h", -kMaxLength, kMaxLength);
    if (o.Type == TObjectType::Text) {
        o.Text = r.Str("text");
        // The font is the one optional member. When it is absent o.Font stays unset, and
        // ObjectText then omits it again, so the difference between no own font and an own font
        // survives a round trip.
        if (r.Has("font")) o.Font = ReadFont(r.Object("font"), where + QStringLiteral("字体"));
        o.Align = FromName(r.Str("align"), kHAligns, HAlignName, where + QStringLiteral("对齐"));
        o.VAlign = FromName(r.Str("valign"), kVAligns, VAlignName, where + QStringLiteral("对齐"));
        o.Format = r.Str("format");
        o.Frame = r.Bool("frame");
        o.Wrap = r.Bool("wrap");
    } else {
        o.Pen = r.Int("pen", 0, 100);
    }
    return o;
}

// ---- Writing.
QString Quote(const QString& s) {
    // Builds a complete JSON string including the surrounding quotes, so format strings that take
    // its result must not add their own.
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        switch (c.unicode()) {
            case '"':
                out += QStringLiteral("\\\"");
                break;
            case '\\':
                out += QStringLiteral("\\\\");
                break;
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            case '\t':
                out += QStringLiteral("\\t");
                break;
            default:
                if (c.unicode() < 0x20)
                    out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else
                    out += c;
        }
    }
    return out + QLatin1Char('"');
}
QString Bool(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}
QString Num(double d) {
    // Up to 15 significant digits without trailing zeros: 9 is written as 9 and 10.5 as 10.5.
    // QString::number ignores the locale, so the decimal sign stays a point as JSON requires.
    return QString::number(d, 'g', 15);
}

QString FontText(const TReportFont& f) {
    // The values go in through one arg call, which replaces all markers in a single pass. With
    // chained calls a family name containing "%2" would itself be substituted.
    return QStringLiteral(
               "{\"family\": %1, \"size\": %2, \"bold\": %3, \"italic\": %4, "
               "\"underline\": %5}")
        .arg(Quote(f.Family), Num(f.Size), Bool(f.Bold), Bool(f.Italic), Bool(f.Underline));
}

// Writes the members that ReadObject requires for the same type; a change to one function needs
// the matching change in the other.
QString ObjectText(const TReportObject& o) {
    QString s = QStringLiteral("{\"type\": \"%1\", \"x\": %2, \"y\": %3, \"w\": %4, \"h\": %5")
                    .arg(TypeName(o.Type))
                    .arg(o.X)
                    .arg(o.Y)
                    .arg(o.W)
                    .arg(o.H);
    if (o.Type == TObjectType::Text) {
        // Appended rather than passed through arg, so percent signs in the user's text stay
        // untouched.
        s += QStringLiteral(", \"text\": ") + Quote(o.Text);
        if (o.Font) s += QStringLiteral(", \"font\": ") + FontText(*o.Font);
        // One arg call again, because Format is free text and may contain something like "%4".
        s += QStringLiteral(
                 ", \"align\": \"%1\", \"valign\": \"%2\", \"format\": %3, "
                 "\"frame\": %4, \"wrap\": %5}")
                 .arg(HAlignName(o.Align), VAlignName(o.VAlign), Quote(o.Format), Bool(o.Frame),
                      Bool(o.Wrap));
    } else {
        s += QStringLiteral(", \"pen\": %1}").arg(o.Pen);
    }
    return s;
}

void CheckFont(const TReportFont& f, const QString& where) {
    if (f.Family.trimmed().isEmpty()) Fail(where + QStringLiteral("字体名称为空"));
    if (!(f.Size >= 1 && f.Size <= 200) || std::round(f.Size * 10) != f.Size * 10)
        Fail(where + QStringLiteral("字号应为 1 到 200 磅，至多一位小数"));
}

}  // namespace

// These names are part of the stored format and are matched again by FromName, so renaming one
// breaks existing layouts. The captions below are display text only.
QString BandKindName(TBandKind kind) {
    switch (kind) {
        case TBandKind::Title:
            return QStringLiteral("title");
        case TBandKind::PageHeader:
            return QStringLiteral("pageHeader");
        case TBandKind::ColumnHeader:
            return QStringLiteral("columnHeader");
        case TBandKind::GroupHeader:
            return QStringLiteral("groupHeader");
        case TBandKind::Detail:
            return QStringLiteral("detail");
        case TBandKind::Summary:
            return QStringLiteral("summary");
        case TBandKind::PageFooter:
            return QStringLiteral("pageFooter");
    }
    return {};
}

// Used for messages here, never for the stored text, so the wording can change freely as far as
// loading is concerned.
QString BandKindCaption(TBandKind kind) {
    switch (kind) {
        case TBandKind::Title:
            return QStringLiteral("报表标题");
        case TBandKind::PageHeader:
            return QStringLiteral("页眉");
        case TBandKind::ColumnHeader:
            return QStringLiteral("列标题");
        case TBandKind::GroupHeader:
            return QStringLiteral("分组标题");
        case TBandKind::Detail:
            return QStringLiteral("明细");
        case TBandKind::Summary:
            return QStringLiteral("汇总");
        case TBandKind::PageFooter:
            return QStringLiteral("页脚");
    }
    return {};
}

QString PaperName(TPaper paper) {
    switch (paper) {
        case TPaper::A3:
            return QStringLiteral("A3");
        case TPaper::A4:
            return QStringLiteral("A4");
        case TPaper::A5:
            return QStringLiteral("A5");
        case TPaper::B5:
            return QStringLiteral("B5");
        case TPaper::Letter:
            return QStringLiteral("Letter");
        case TPaper::Custom:
            return QStringLiteral("Custom");
    }
    return {};
}

// Width and height in 0.1 mm, upright, so A4 is 2100 by 2970. Custom has no fixed size and returns
// zeros; its real size is kept in the layout.
std::pair<int, int> PaperSize(TPaper paper) {
    switch (paper) {
        case TPaper::A3:
            return {2970, 4200};
        case TPaper::A4:
            return {2100, 2970};
        case TPaper::A5:
            return {1480, 2100};
        case TPaper::B5:
            return {1760, 2500};
        case TPaper::Letter:
            return {2159, 2794};
        case TPaper::Custom:
            return {0, 0};
    }
    return {0, 0};
}

// Returns null when the layout has no such band. The pointer refers into Bands, so adding or
// removing a band can invalidate it.
TReportBand* TReportLayout::FindBand(TBandKind kind) {
    for (TReportBand& b : Bands)
        if (b.Kind == kind) return &b;
    return nullptr;
}

// The cast is harmless because the other overload changes nothing itself, and the result is const
// again.
const TReportBand* TReportLayout::FindBand(TBandKind kind) const {
    return const_cast<TReportLayout*>(this)->FindBand(kind);
}

// Keeps one band per kind: an existing band is returned unchanged and height is then ignored.
TReportBand& TReportLayout::AddBand(TBandKind kind, int height) {
    if (TReportBand* b = FindBand(kind)) return *b;
    // Inserting before the first band of a later kind keeps Bands in enum order, which
    // ValidateLayout demands. This relies on the list being ordered already; with no later kind
    // the band goes at the end.
    const auto at = std::find_if(Bands.begin(), Bands.end(),
                                 [&](const TReportBand& b) { return b.Kind > kind; });
    TReportBand band;
    band.Kind = kind;
    band.Height = height;
    return *Bands.insert(at, band);
}

// The band's objects go with it. Returns false and changes nothing when the kind is absent.
bool TReportLayout::RemoveBand(TBandKind kind) {
    const auto it = std::find_if(Bands.begin(), Bands.end(),
                                 [&](const TReportBand& b) { return b.Kind == kind; });
    if (it == Bands.end()) return false;
    Bands.erase(it);
    return true;
}

// Throws at the first broken rule and never repairs anything. Both loading and saving depend on
// it, so a rule tightened here also refuses layouts that were stored earlier.
void ValidateLayout(const TReportLayout& l) {
    // SaveLayout writes width and height only for custom paper, so a differing size under a
    // standard name would be lost on the next load.
    if (l.Paper != TPaper::Custom) {
        const auto [w, h] = PaperSize(l.Paper);
        if (l.PaperWidth != w || l.PaperHeight != h)
            Fail(
                QStringLiteral("纸张 %1 的尺寸应为 %2 x %3").arg(PaperName(l.Paper)).arg(w).arg(h));
    }
    if (l.PaperWidth < 200 || l.PaperHeight < 200 || l.PaperWidth > 20000 || l.PaperHeight > 20000)
        Fail(QStringLiteral("纸张尺寸应在 20 到 2000 毫米之间"));
    for (int m : {l.MarginLeft, l.MarginTop, l.MarginRight, l.MarginBottom})
        if (m < 0) Fail(QStringLiteral("页边距不能为负"));
    // Checked after the margins are known not to be negative; otherwise a negative margin could
    // make up for one that is too large.
    if (l.PrintableWidth() < 100 || l.PrintableHeight() < 100)
        Fail(QStringLiteral("页边距过大，可打印区域不足 10 毫米"));
    CheckFont(l.Font, QStringLiteral("报表"));
    // Sum of the heights of all bands except detail and summary, compared with the printable
    // height after the loop.
    int total = 0;
    for (std::size_t i = 0; i < l.Bands.size(); ++i) {
        const TReportBand& b = l.Bands[i];
        const QString where = BandKindCaption(b.Kind);
        // Requiring strictly rising kinds catches a duplicate and a wrong order with one
        // comparison, since an equal neighbour fails as well.
        if (i > 0 && l.Bands[i - 1].Kind >= b.Kind)
            Fail(QStringLiteral("栏目重复或次序错误：%1").arg(where));
        if (b.Height < 0 || b.Height > l.PrintableHeight())
            Fail(QStringLiteral("%1栏高度应在 0 到 %2 之间").arg(where).arg(l.PrintableHeight()));
        if (b.Kind != TBandKind::Detail && b.Kind != TBandKind::Summary) total += b.Height;
        if (b.Auto == TBandAuto::Record && b.Kind != TBandKind::Detail)
            Fail(where + QStringLiteral("栏不能按记录自动排列"));
        if (b.Auto == TBandAuto::Columns && b.Kind != TBandKind::Detail &&
            b.Kind != TBandKind::ColumnHeader)
            Fail(where + QStringLiteral("栏不能按列自动排列"));
        // True in both faulty cases: a group header without a column (true == true) and another
        // band that names one (false == false). A name of blanks counts as empty.
        if ((b.Kind == TBandKind::GroupHeader) == b.Group.trimmed().isEmpty())
            Fail(b.Kind == TBandKind::GroupHeader ? where + QStringLiteral("栏应指定分组列")
                                                  : where + QStringLiteral("栏不能指定分组列"));
        for (const TReportObject& o : b.Objects) {
            // A line's width and height may be negative; text and boxes need a proper rectangle.
            if (o.Type != TObjectType::Line && (o.W < 0 || o.H < 0))
                Fail(where + QStringLiteral("栏中有宽度或高度为负的对象"));
            if (o.Font) CheckFont(*o.Font, where + QStringLiteral("栏对象"));
            if (o.Pen < 0 || o.Pen > 100)
                Fail(where + QStringLiteral("栏对象线宽应在 0 到 100 之间"));
        }
    }
    // Headers and footers that fill a page would leave no room for rows.
    if (total >= l.PrintableHeight())
        Fail(QStringLiteral("标题、页眉、列标题和页脚的总高度超过了可打印区域"));
}

// Refuses input in stages: empty bytes, JSON syntax, format marker, version, single members and
// finally the layout as a whole. Unknown members are ignored.
TReportLayout LoadLayout(const QByteArray& bytes) {
    if (bytes.isEmpty()) Fail(QStringLiteral("内容为空"));
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError)
        Fail(QStringLiteral("不是有效的 JSON（位置 %1：%2）")
                 .arg(err.offset)
                 .arg(err.errorString()));
    if (!doc.isObject()) Fail(QStringLiteral("不是报表格式对象"));
    const QJsonObject root = doc.object();
    Reader r(root, QStringLiteral("报表"));
    // Read directly instead of through Reader, so a missing, non-text or different marker all lead
    // to the same message.
    if (root.value(QLatin1String("format")).toString() != QLatin1String(kMarker))
        Fail(QStringLiteral("缺少格式标记 \"%1\"").arg(kMarker));
    // Checked before the other members, so that a file from a newer program is reported as such
    // and not as having some odd or missing member.
    const int version = r.Int("version", 1, 1000000);
    if (version > kVersion)
        Fail(QStringLiteral("版本 %1 高于本程序支持的版本 %2").arg(version).arg(kVersion));

    TReportLayout l;
    l.Title = r.Str("title");
    l.Paper = FromName(r.Str("paper"), kAllPapers, PaperName, QStringLiteral("纸张"));
    // The range here only rules out corrupt numbers; ValidateLayout applies the real paper limits.
    // Standard sizes come from the table, and any width or height in the file is ignored.
    if (l.Paper == TPaper::Custom) {
        l.PaperWidth = r.Int("width", 0, kMaxLength);
        l.PaperHeight = r.Int("height", 0, kMaxLength);
    } else {
        std::tie(l.PaperWidth, l.PaperHeight) = PaperSize(l.Paper);
    }
    const QString orientation = r.Str("orientation");
    if (orientation != QLatin1String("portrait") && orientation != QLatin1String("landscape"))
        Fail(QStringLiteral("方向 \"%1\" 无效").arg(orientation));
    l.Landscape = orientation == QLatin1String("landscape");
    const QJsonArray margins = r.Array("margins");
    if (margins.size() != 4) Fail(QStringLiteral("\"margins\" 应有四个数"));
    // The order left, top, right, bottom is part of the format and must match the order in which
    // SaveLayout writes the margins.
    int* const m[] = {&l.MarginLeft, &l.MarginTop, &l.MarginRight, &l.MarginBottom};
    for (int i = 0; i < 4; ++i) *m[i] = r.CheckInt(margins[i], "margins", 0, kMaxLength);
    l.Font = ReadFont(r.Object("font"), QStringLiteral("报表字体"));

    const QJsonArray bands = r.Array("bands");
    for (const QJsonValue& bv : bands) {
        if (!bv.isObject()) Fail(QStringLiteral("栏目应为对象"));
        // The kind is not known yet, so this reader can only speak of a band in general. Once the
        // kind is read, a second reader over the same object names the band in its messages.
        Reader br(bv.toObject(), QStringLiteral("栏目"));
        TReportBand b;
        b.Kind = FromName(br.Str("kind"), kAllBandKinds, BandKindName, QStringLiteral("栏目"));
        const QString where = BandKindCaption(b.Kind) + QStringLiteral("栏");
        Reader named(bv.toObject(), where);
        b.Height = named.Int("height", 0, kMaxLength);
        // Read for group headers only; a "group" member on another band is dropped rather than
        // refused.
        if (b.Kind == TBandKind::GroupHeader) b.Group = named.Str("group");
        b.Auto = FromName(named.Str("auto"), kAutos, AutoName, where + QStringLiteral("自动排列"));
        const QJsonArray objects = named.Array("objects");
        // Messages count objects from 1, so the element at index 0 is reported as number 1.
        for (int i = 0; i < objects.size(); ++i)
            b.Objects.push_back(
                ReadObject(objects[i], where + QStringLiteral("对象%1").arg(i + 1)));
        l.Bands.push_back(std::move(b));
    }
    // Must come after everything is filled in, since it compares bands with each other and with
    // the printable area.
    ValidateLayout(l);
    return l;
}

// Validation comes first, so a layout that breaks a rule throws before any text exists. Member
// order and line breaks are fixed; changing them changes the bytes of layouts whose content is the
// same.
QByteArray SaveLayout(const TReportLayout& l) {
    ValidateLayout(l);
    QString s = QStringLiteral("{\n");
    s += QStringLiteral("  \"format\": \"%1\",\n  \"version\": %2,\n").arg(kMarker).arg(kVersion);
    s += QStringLiteral("  \"title\": %1,\n").arg(Quote(l.Title));
    s += QStringLiteral("  \"paper\": \"%1\",\n").arg(PaperName(l.Paper));
    if (l.Paper == TPaper::Custom)
        s += QStringLiteral("  \"width\": %1,\n  \"height\": %2,\n")
                 .arg(l.PaperWidth)
                 .arg(l.PaperHeight);
    s += QStringLiteral("  \"orientation\": \"%1\",\n")
             .arg(l.Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    s += QStringLiteral("  \"margins\": [%1, %2, %3, %4],\n")
             .arg(l.MarginLeft)
             .arg(l.MarginTop)
             .arg(l.MarginRight)
             .arg(l.MarginBottom);
    s += QStringLiteral("  \"font\": %1,\n").arg(FontText(l.Font));
    s += QStringLiteral("  \"bands\": [");
    for (std::size_t i = 0; i < l.Bands.size(); ++i) {
        const TReportBand& b = l.Bands[i];
        // The comma goes before every band but the first, because JSON allows none after the last.
        s += i ? QStringLiteral(",\n    ") : QStringLiteral("\n    ");
        s += QStringLiteral("{\"kind\": \"%1\", \"height\": %2, ")
                 .arg(BandKindName(b.Kind))
                 .arg(b.Height);
        if (b.Kind == TBandKind::GroupHeader)
            s += QStringLiteral("\"group\": %1, ").arg(Quote(b.Group));
        s += QStringLiteral("\"auto\": \"%1\", \"objects\": [").arg(AutoName(b.Auto));
        for (std::size_t j = 0; j < b.Objects.size(); ++j)
            s += (j ? QStringLiteral(",\n      ") : QStringLiteral("\n      ")) +
                 ObjectText(b.Objects[j]);
        // An empty list closes on the same line as "[]"; otherwise the bracket goes on its own
        // line below the objects.
        s += b.Objects.empty() ? QStringLiteral("]}") : QStringLiteral("\n    ]}");
    }
    s += l.Bands.empty() ? QStringLiteral("]\n}\n") : QStringLiteral("\n  ]\n}\n");
    return s.toUtf8();
}

}  // namespace orvane::client::report
