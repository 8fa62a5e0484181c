#pragma once
// Lines of plain text drawn from the glyphs and advances that shaping gave for the same font,
// characters and neighbours before, so that a grid's cells need not shape their texts again.

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QTextLayout;
class QTextLine;

namespace orvane::client {

class TTextGlyphs {
  public:
    // One table for the whole program while any grid holds it.
    static std::shared_ptr<TTextGlyphs> Shared();

    enum class Composed {
        Yes,
        Unknown,  // a character, neighbour or mix of fonts not learnt yet
        Never,    // text this cannot lay out, or whose shaping did not follow its characters
    };
    // Lays the text out on one line from what was learnt.
    Composed Compose(const QString& text, const QFont& font);
    // The composed line, as QTextLine gives them.
    qreal Width() const { return static_cast<qreal>(width_) / 64; }
    qreal Height() const { return height_; }
    // Draws the composed line: `left` and `top` are the line's, aligned in a line `line_width`
    // wide as QTextLayout aligns it.
    void Draw(QPainter* painter, int left, int top, int line_width, Qt::Alignment align);

    // Forgets all that was learnt.
    void Forget();

    // Learns from the text shaped by `layout` into its one `line` (left to right, laid out with
    // the alignment of its text option).
    void Learn(const QString& text, const QFont& font, const QTextLayout& layout,
               const QTextLine& line);

  private:
    struct Glyph {
        quint32 index = 0;
        quint8 engine = 0;
        bool stable = true;
    };
    struct Metrics {
        qint32 baseline = 0;  // 1/64 pixel below the line's top
        qreal height = 0;
        bool stable = true;
    };
    struct FontTable {
        QList<QRawFont> engines;
        QHash<quint32, Glyph> glyphs;     // script, character
        QHash<quint64, qint32> advances;  // script, character, next character: 1/64 pixel
        QHash<quint32, qint32> last;      // script, character ending its item or the text
        QHash<quint64, Metrics> metrics;  // scripts used, fonts used
    };
    struct Placed {
        quint32 index;
        quint8 engine;
        qint32 x;  // 1/64 pixel
    };

    FontTable& Table(const QFont& font);

    std::vector<std::pair<QFont, std::unique_ptr<FontTable>>> tables_;
    QFont last_font_;
    FontTable* last_table_ = nullptr;
    // The composed line.
    std::vector<quint8> scripts_;
    std::vector<Placed> placed_;
    FontTable* table_ = nullptr;
    qint32 width_ = 0;
    qint32 baseline_ = 0;
    qreal height_ = 0;
    // Drawing buffers.
    std::vector<quint32> indexes_;
    std::vector<QPointF> positions_;
    QGlyphRun run_;
};

}  // namespace orvane::client
