/*
 * Draws single-line text from remembered glyphs, advances and line metrics, so that a text whose
 * parts were seen before needs no shaping. Compose looks a text up and, on Yes, leaves the placed
 * glyphs, width and baseline in members that Draw then uses, so Draw must directly follow a
 * successful Compose. Unknown means an entry is missing, which Learn can supply from a finished
 * QTextLayout; Never leaves the text to shaping. Tables are kept per font, and an entry observed
 * with two different values is marked unstable and no longer used. Positions are whole numbers of
 * 1/64 pixel.
 */
#include "client/controls/grid_text.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::client {

namespace {

constexpr int kMaxLength = 256;
// Sets of engines are kept as bits of a quint32, so 32 is the most that can be told apart.
constexpr int kMaxEngines = 32;
constexpr int kMaxFonts = 8;
constexpr qsizetype kMaxPairs = 100000;
// Cannot clash with a learnt advance, because Learn records only positive ones.
constexpr qint32 kUnstable = std::numeric_limits<qint32>::min();

// Scripts whose characters the font's shaping maps one to one onto glyphs, left to right,
// changed at most by their neighbours' kerning; the bit of each in a set of them.
int PlainScriptBit(QChar::Script s) {
    // The numbers are bit positions in a quint32 set and also part of the metrics key; a text with
    // Latin and Han gives 1 << 1 | 1 << 4 = 18.
    switch (s) {
        case QChar::Script_Common:
            return 0;
        case QChar::Script_Latin:
            return 1;
        case QChar::Script_Greek:
            return 2;
        case QChar::Script_Cyrillic:
            return 3;
        case QChar::Script_Han:
            return 4;
        case QChar::Script_Hiragana:
            return 5;
        case QChar::Script_Katakana:
            return 6;
        case QChar::Script_Hangul:
            return 7;
        case QChar::Script_Bopomofo:
            return 8;
        default:
            return -1;
    }
}

// The script that shaping gives each character of a text this can lay out, as QTextLayout splits
// a text into items (characters of no script of their own go with the item before them, or the
// first one), and the set of them; false for text left to shaping.
bool ItemScripts(const QString& text, std::vector<quint8>& scripts, quint32& set) {
    const qsizetype n = text.size();
    // The empty test must come before back(). A trailing space is refused because QTextLine's
    // natural width leaves it out, so the last advance could not be derived.
    if (n == 0 || n > kMaxLength || text.back().isSpace()) return false;
    scripts.resize(static_cast<std::size_t>(n));
    set = 0;
    QChar::Script current = QChar::Script_Common;
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        // Marks and format characters break the rule of one glyph per character. Refusing
        // surrogates also means that one char16_t identifies a whole character in the keys.
        switch (ch.category()) {
            case QChar::Mark_NonSpacing:
            case QChar::Mark_SpacingCombining:
            case QChar::Mark_Enclosing:
            case QChar::Other_Control:
            case QChar::Other_Format:
            case QChar::Other_Surrogate:
            case QChar::Other_PrivateUse:
            case QChar::Other_NotAssigned:
            case QChar::Separator_Line:
            case QChar::Separator_Paragraph:
                return false;
            default:
                break;
        }
        // Right-to-left text would break the left-to-right order that Compose and Learn rely on.
        const QChar::Direction d = ch.direction();
        if (d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN) return false;
        const QChar::Script s = ch.script();
        const int bit = PlainScriptBit(s);
        if (bit < 0) return false;
        set |= 1u << bit;
        // Common characters count in the set but don't end an item. In "ab 中文" the space stays
        // Latin: at index 3 the fill gives 0 to 2 Latin, and the last fill gives 3 and 4 Han. In
        // "(中" the bracket becomes Han too.
        if (s == current || s == QChar::Script_Common) continue;
        if (current != QChar::Script_Common)
            std::fill(scripts.begin() + start, scripts.begin() + i, quint8(current)), start = i;
        current = s;
    }
    std::fill(scripts.begin() + start, scripts.end(), quint8(current));
    return true;
}

// The script is part of the key because the same character, a digit say, may get another glyph in
// an item of another script.
quint32 CharKey(int script, char16_t c) {
    return quint32(script) << 16 | c;
}
quint64 PairKey(int script, char16_t a, char16_t b) {
    return quint64(script) << 32 | quint64(a) << 16 | b;
}
quint64 MetricsKey(quint32 scripts, quint32 engines) {
    return quint64(scripts) << 32 | engines;
}

// Where QTextLayout puts a line `width` wide in one `line_width` wide (both 1/64 pixel).
qint32 AlignOffset(Qt::Alignment align, qint32 line_width, qint32 width) {
    // With a line of 6400 (100 pixels) and a text of 2560 (40 pixels), right gives 3840 and centre
    // 1920. A text wider than its line gives a negative offset.
    if (align & Qt::AlignRight) return line_width - width;
    if (align & Qt::AlignHCenter) return (line_width - width) / 2;
    return 0;
}

// A position in 1/64 pixel, when it is one exactly (shaping's positions are).
bool Fixed(qreal v, qint32& out) {
    // 1.5 scales to 96 and passes; 0.01 scales to 0.64 and fails. The bound keeps the rounded
    // value within qint32.
    const qreal scaled = v * 64;
    if (!std::isfinite(scaled) || std::fabs(scaled) > (1 << 30)) return false;
    out = static_cast<qint32>(std::lround(scaled));
    return out == scaled;
}

}  // namespace

// Holds only a weak reference, so the tables live as long as some user keeps the pointer and are
// built anew after the last one lets go.
std::shared_ptr<TTextGlyphs> TTextGlyphs::Shared() {
    static std::weak_ptr<TTextGlyphs> shared;
    std::shared_ptr<TTextGlyphs> p = shared.lock();
    if (!p) {
        p = std::make_shared<TTextGlyphs>();
        shared = p;
        // Fonts added or removed may change which font draws a character.
        if (qApp)
            QObject::connect(qApp, &QGuiApplication::fontDatabaseChanged, qApp,
                             [w = std::weak_ptr<TTextGlyphs>(p)] {
                                 // The connection lasts as long as qApp, possibly longer than the
                                 // tables; the weak pointer neither keeps them alive nor reaches
                                 // them once gone.
                                 if (const auto glyphs = w.lock()) glyphs->Forget();
                             });
    }
    return p;
}

// Both raw pointers lead into tables_, so they are reset with it; a new Compose is needed before
// the next Draw.
void TTextGlyphs::Forget() {
    tables_.clear();
    last_table_ = nullptr;
    table_ = nullptr;
}

// Repeated calls with one font skip the search. Each table sits behind its own unique_ptr, so
// growing the vector doesn't move it.
TTextGlyphs::FontTable& TTextGlyphs::Table(const QFont& font) {
    if (last_table_ && font == last_font_) return *last_table_;
    auto it = std::find_if(tables_.begin(), tables_.end(),
                           [&](const auto& t) { return t.first == font; });
    if (it == tables_.end()) {
        // Clearing leaves last_table_ dangling until it is set again below. A table_ from an
        // earlier Compose dangles as well, so no call that looks up a font may come between
        // Compose and Draw.
        if (tables_.size() >= kMaxFonts) tables_.clear();
        tables_.emplace_back(font, std::make_unique<FontTable>());
        it = tables_.end() - 1;
    }
    last_font_ = font;
    last_table_ = it->second.get();
    return *last_table_;
}

// Sums the learnt advances to place each glyph. Any early return leaves placed_ partly filled and
// the other results from an earlier text, so they count only after Yes.
TTextGlyphs::Composed TTextGlyphs::Compose(const QString& text, const QFont& font) {
    quint32 set = 0;
    if (!ItemScripts(text, scripts_, set)) return Composed::Never;
    FontTable& t = Table(font);
    placed_.clear();
    qint32 x = 0;
    quint32 engines = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const int script = scripts_[static_cast<std::size_t>(i)];
        const char16_t c = text[i].unicode();
        const auto g = t.glyphs.constFind(CharKey(script, c));
        if (g == t.glyphs.constEnd()) return Composed::Unknown;
        if (!g->stable) return Composed::Never;
        // Kerning reaches the next character only in the same item.
        qint32 advance;
        if (i + 1 < n && scripts_[static_cast<std::size_t>(i + 1)] == script) {
            const auto a = t.advances.constFind(PairKey(script, c, text[i + 1].unicode()));
            if (a == t.advances.constEnd()) return Composed::Unknown;
            advance = *a;
        } else {
            // The last character of an item has no neighbour to kern with, so its advance is kept
            // by character alone.
            const auto a = t.last.constFind(CharKey(script, c));
            if (a == t.last.constEnd()) return Composed::Unknown;
            advance = *a;
        }
        if (advance == kUnstable) return Composed::Never;
        placed_.push_back({g->index, g->engine, x});
        // With a pair advance of 640 and a last advance of 576, the glyphs stand at 0 and 640 and
        // the width is 1216, or 19 pixels.
        x += advance;
        engines |= 1u << g->engine;
    }
    // Baseline and height belong to the line as a whole, so they are looked up by all the scripts
    // and fonts found in it.
    const auto m = t.metrics.constFind(MetricsKey(set, engines));
    if (m == t.metrics.constEnd()) return Composed::Unknown;
    if (!m->stable) return Composed::Never;
    table_ = &t;
    width_ = x;
    baseline_ = m->baseline;
    height_ = m->height;
    return Composed::Yes;
}

void TTextGlyphs::Draw(QPainter* painter, int left, int top, int line_width, Qt::Alignment align) {
    const qint32 offset = AlignOffset(align, line_width * 64, width_);
    const QPointF origin(left + offset / 64.0, top);
    const std::size_t n = placed_.size();
    indexes_.resize(n);
    positions_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        indexes_[i] = placed_[i].index;
        positions_[i] = QPointF(placed_[i].x / 64.0, baseline_ / 64.0);
    }
    // A run for each stretch of one font, in the order of the text, as the layout draws them.
    for (std::size_t begin = 0; begin < n;) {
        // Engines 0, 0, 1, 0 give three runs: only neighbours are joined, which keeps the text's
        // order.
        std::size_t end = begin + 1;
        while (end < n && placed_[end].engine == placed_[begin].engine) ++end;
        run_.setRawFont(table_->engines[placed_[begin].engine]);
        // setRawData doesn't copy, so the arrays must outlive the run; that is why they are
        // members and reach their full size before the first run.
        run_.setRawData(indexes_.data() + begin, positions_.data() + begin,
                        static_cast<int>(end - begin));
        painter->drawGlyphRun(origin, run_);
        begin = end;
    }
}

// Takes apart a layout already made for this text and font and stores what Compose needs. Only a
// single line holding the entire text is used.
void TTextGlyphs::Learn(const QString& text, const QFont& font, const QTextLayout& layout,
                        const QTextLine& line) {
    quint32 set = 0;
    if (!ItemScripts(text, scripts_, set) || layout.lineCount() != 1 || line.textStart() != 0 ||
        line.textLength() != text.size())
        return;
    FontTable& t = Table(font);
    // Starts over in place, so the pointer in last_table_ stays valid.
    if (t.advances.size() > kMaxPairs) t = FontTable{};

    struct Seen {
        qreal x;
        qreal y;
        quint32 index;
        int engine;
    };
    std::vector<Seen> seen;
    bool plain = true;
    for (const QGlyphRun& r : layout.glyphRuns()) {
        if (r.flags() != QGlyphRun::GlyphRunFlags()) plain = false;
        // An engine's index is its place in this list, which only grows while the table lasts, so
        // indexes stored in glyphs keep their meaning.
        int e = static_cast<int>(t.engines.indexOf(r.rawFont()));
        if (e < 0) {
            if (t.engines.size() >= kMaxEngines) return;
            e = static_cast<int>(t.engines.size());
            t.engines.append(r.rawFont());
        }
        const QList<quint32> indexes = r.glyphIndexes();
        const QList<QPointF> positions = r.positions();
        for (qsizetype k = 0; k < indexes.size() && k < positions.size(); ++k)
            seen.push_back({positions[k].x(), positions[k].y(), indexes[k], e});
    }
    const std::size_t n = static_cast<std::size_t>(text.size());
    // Runs come grouped by font, so sorting by x restores the order in which glyph i belongs to
    // character i.
    std::stable_sort(seen.begin(), seen.end(),
                     [](const Seen& a, const Seen& b) { return a.x < b.x; });

    // One glyph for each character, each further right, on one baseline, where the layout's
    // alignment puts the line: anything else (ligatures, marks, offsets) is not learnt, and the
    // neighbours it did not know are left to shaping from now on.
    std::vector<qint32> x(n);
    qint32 baseline = 0, width = 0, line_width = 0;
    // The size test must stand before seen[0]: n is at least 1 here, but the layout may have
    // yielded no glyphs.
    plain = plain && seen.size() == n && Fixed(seen[0].y, baseline) &&
            Fixed(line.naturalTextWidth(), width) && Fixed(line.width(), line_width);
    for (std::size_t i = 0; plain && i < n; ++i) {
        qint32 y;
        plain = Fixed(seen[i].x, x[i]) && Fixed(seen[i].y, y) && y == baseline &&
                (i == 0 || x[i] > x[i - 1]);
    }
    // The second test makes sure that the last glyph gets a positive advance as well.
    plain = plain && x[0] == AlignOffset(layout.textOption().alignment(), line_width, width) &&
            x[0] + width > x[n - 1];
    const auto same_item = [&](std::size_t i) {
        return i + 1 < n && scripts_[i + 1] == scripts_[i];
    };
    if (!plain) {
        // Pairs already known keep their advance. The others become unstable, so Compose answers
        // Never for them instead of Unknown each time.
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const auto key = PairKey(scripts_[i], text[i].unicode(), text[i + 1].unicode());
            if (same_item(i) && !t.advances.contains(key)) t.advances.insert(key, kUnstable);
        }
        return;
    }

    // The first value stands until a different one arrives; from then on the entry stays unstable,
    // as no real advance equals the marker.
    const auto record = [](auto& hash, auto key, qint32 value) {
        const auto it = hash.find(key);
        if (it == hash.end())
            hash.insert(key, value);
        else if (*it != value)
            *it = kUnstable;
    };
    quint32 engines = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int script = scripts_[i];
        const char16_t c = text[i].unicode();
        const Glyph g{seen[i].index, static_cast<quint8>(seen[i].engine), true};
        const auto it = t.glyphs.find(CharKey(script, c));
        if (it == t.glyphs.end())
            t.glyphs.insert(CharKey(script, c), g);
        else if (it->index != g.index || it->engine != g.engine)
            it->stable = false;
        engines |= 1u << g.engine;
        // The distance to the next glyph, or to the end of the line for the last: positions 0 and
        // 640 with width 1216 give 640 and 576.
        const qint32 advance = (i + 1 < n ? x[i + 1] : x[0] + width) - x[i];
        if (same_item(i))
            record(t.advances, PairKey(script, c, text[i + 1].unicode()), advance);
        else
            record(t.last, CharKey(script, c), advance);
    }
    const Metrics m{baseline, line.height(), true};
    // Metrics follow the same rule as glyphs: one disagreement and Compose leaves this combination
    // of scripts and fonts to shaping.
    const auto it = t.metrics.find(MetricsKey(set, engines));
    if (it == t.metrics.end())
        t.metrics.insert(MetricsKey(set, engines), m);
    else if (it->baseline != m.baseline || it->height != m.height)
        it->stable = false;
}

}  // namespace orvane::client
