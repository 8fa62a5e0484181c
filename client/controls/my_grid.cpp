/*
 * Shows a data set in a table view with per-field titles, formats and visibility, and builds on
 * that grid a line edit with a drop-down list to choose a row from. LoadData fills the data set
 * and the field properties, the model reads both for painting, and typed text returns through
 * setData. The view's current cell and the data set's current record must agree: currentChanged
 * carries the view's moves to the data, and SyncCurrent the data's moves to the view. Data,
 * properties and model columns go by field number, while the public column indexes are visual
 * positions in the header.
 */
#include "client/controls/my_grid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

#include "client/controls/bound_label.h"
#include "client/controls/grid_text.h"
#include "client/controls/my_date.h"
#include "client/controls/my_misc.h"
#include "client/core/calls.h"
#include "protocol/fixed_point.h"

namespace orvane::client {

using protocol::TDataSet;
using protocol::TDataSetState;
using protocol::TFieldType;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

bool IsNumeric(TFieldType t) {
    return t == TFieldType::Integer || t == TFieldType::BCD;
}

// Delphi-style date-time tokens to Qt's: "mm" after an hour means minutes, "nn" minutes.
QString DateFormatToQt(const QString& format) {
    // Turns "yyyy-mm-dd hh:mm:ss" into "yyyy-MM-dd HH:mm:ss". Runs of one letter, in either case,
    // are taken whole, so each run becomes a single token.
    QString out;
    bool after_hour = false;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        int n = 1;
        while (i + n < format.size() && format[i + n].toLower() == c.toLower()) ++n;
        const QChar l = c.toLower();
        QString token;
        if (l == 'y') {
            token = QString(n, 'y');
        } else if (l == 'm') {
            token = QString(n, after_hour ? 'm' : 'M');
            // An hour makes just the next run of m mean minutes, whatever separators stand
            // between. In "hh:mm dd/mm" the first mm becomes minutes and the second is a month
            // again.
            after_hour = false;
        } else if (l == 'd') {
            token = QString(n, 'd');
        } else if (l == 'h') {
            token = QString(n, 'H');
            after_hour = true;
        } else if (l == 'n') {
            token = QString(n, 'm');
        } else if (l == 's') {
            token = QString(n, 's');
        } else if (l == 'z') {
            token = QString(n, 'z');
        } else {
            token = QString(n, c);
        }
        out += token;
        i += n;
    }
    return out;
}

// The value's digits with `places` decimals: exactly from its decimal text when the places fit
// the fixed-point amounts, otherwise from the floating-point value.
QString NumberDigits(const QString& text, double v, bool negate, int places) {
    if (places <= protocol::kFixedPlaces) {
        // Working from the decimal text avoids the rounding of a double. Text that ParseFixed
        // turns down falls through to the floating-point value.
        if (const auto fixed = protocol::ParseFixed(text.toStdString()))
            return Q(protocol::FixedText(negate ? -*fixed : *fixed, places));
    }
    return QString::number(negate ? -v : v, 'f', places);
}

// Traced for "1234.5" with "#,##0.00": there is no literal text around the digits, two fixed
// places give "1234.50", and the comma before the point asks for grouping, so the result is
// "1,234.50".
QString FormatNumber(const QString& value, double v, const QString& format) {
    // "positive;negative": the second section shows negative amounts without their sign.
    const QString f = format.contains(';') ? format.split(';').value(v < 0 ? 1 : 0) : format;
    // Literal text around the digits ("(0.00)", "0.00元") stays as it is.
    int begin = 0, end = static_cast<int>(f.size());
    // The digit pattern starts at the first 0, #, comma or point, and ends after the last 0 or #.
    // "(0.00)" splits into "(", "0.00" and ")".
    while (begin < end && f[begin] != '0' && f[begin] != '#' && f[begin] != ',' && f[begin] != '.')
        ++begin;
    while (end > begin && f[end - 1] != '0' && f[end - 1] != '#') --end;
    const QString prefix = f.left(begin);
    const QString suffix = f.mid(end);
    const QString digits = f.mid(begin, end - begin);
    const int dot = digits.indexOf('.');
    int fixed = 0, optional = 0;
    if (dot >= 0) {
        for (int i = dot + 1; i < digits.size(); ++i) {
            if (digits[i] == '0')
                ++fixed;
            else if (digits[i] == '#')
                ++optional;
            else
                break;
        }
    }
    const bool grouped = digits.left(dot < 0 ? digits.size() : dot).contains(',');
    QString text = NumberDigits(value, v, format.contains(';') && v < 0, fixed + optional);
    // The number was made with all the places, and the optional ones now lose their trailing
    // zeros. With "0.0##", 2.5 comes as "2.500" and stops at "2.5", because one place is fixed.
    // With "0.##", 3 goes from "3.00" to "3." and the next line drops the point.
    if (optional > 0) {
        while (text.endsWith('0') && text.size() - text.indexOf('.') - 1 > fixed) text.chop(1);
        if (text.endsWith('.')) text.chop(1);
    }
    if (grouped) {
        // The sign is set aside while grouping, or "-123" would count as four digits and become
        // "-,123".
        const bool neg = text.startsWith('-');
        if (neg) text.remove(0, 1);
        const int point = text.indexOf('.');
        QString whole = point < 0 ? text : text.left(point);
        const QString rest = point < 0 ? QString() : text.mid(point);
        // Going from the right keeps the positions still to come valid: "1234567" becomes
        // "1234,567", then "1,234,567".
        for (int i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, ',');
        text = (neg ? "-" : "") + whole + rest;
    }
    return prefix + text + suffix;
}

}  // namespace

// Wider than the flags LoadData sets: the row number column counts here too, though the grid
// treats it as an ordinary column. This test keeps it out of the column chooser and out of the
// values a pop-up list hands over.
bool IsBookkeepingField(const QString& name) {
    return name == Q(std::string(protocol::kRowNoColumn)) ||
           name.compare(QLatin1String("UpdateStatus"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("NoSort"), Qt::CaseInsensitive) == 0;
}

// A letter in the format selects the date reading, otherwise the number reading. Text that cannot
// be read in the selected way is returned unchanged, so a wrong format never hides a value.
// "2024-03-05 14:07:00" with "mm-dd hh:mm" gives "03-05 14:07".
QString FormatDisplay(const QString& text, const QString& format) {
    if (format.isEmpty() || text.isEmpty()) return text;
    bool has_letters = false;
    for (QChar c : format) has_letters = has_letters || c.isLetter();
    if (!has_letters) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v)) return text;
        return FormatNumber(text, v, format);
    }
    for (const char* f : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm",
                          "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime t = QDateTime::fromString(text.trimmed(), QString::fromLatin1(f));
        if (t.isValid()) return t.toString(DateFormatToQt(format));
    }
    return text;
}

// ---- TGridColumn

QString TGridColumn::FieldName() const {
    return Q(grid_->data_.Column(field_).Name);
}

// The position counts hidden columns too, so hiding a column does not renumber the others.
int TGridColumn::Index() const {
    return grid_->horizontalHeader()->visualIndex(field_);
}

void TGridColumn::SetIndex(int index) {
    const int last = grid_->ColumnCount() - 1;
    // The last allowed position is the last ordinary column, which keeps the bookkeeping fields
    // behind it. With no ordinary column `last` is -1, and the inner max keeps the bounds of clamp
    // in order.
    index = std::clamp(index, 0, std::max(last, 0));
    QHeaderView* h = grid_->horizontalHeader();
    h->moveSection(h->visualIndex(field_), index);
}

bool TGridColumn::Visible() const {
    return !grid_->isColumnHidden(field_);
}

void TGridColumn::SetVisible(bool on) {
    // Bookkeeping fields stay hidden whatever is asked. Leaving early when nothing changes also
    // protects the remembered width: hiding a hidden column again would store its size of 0.
    if (grid_->bookkeeping_[static_cast<std::size_t>(field_)] || on == Visible()) return;
    auto& p = grid_->props_[static_cast<std::size_t>(field_)];
    if (on) {
        grid_->setColumnHidden(field_, false);
        if (p.hidden_width > 0) grid_->horizontalHeader()->resizeSection(field_, p.hidden_width);
    } else {
        // Must be read before hiding, because the header gives 0 as the size of a hidden section.
        p.hidden_width = grid_->horizontalHeader()->sectionSize(field_);
        grid_->setColumnHidden(field_, true);
    }
}

int TGridColumn::Width() const {
    if (!Visible()) return grid_->props_[static_cast<std::size_t>(field_)].hidden_width;
    return grid_->horizontalHeader()->sectionSize(field_);
}

// A width set while the column is hidden is only remembered, and SetVisible applies it when the
// column is shown. ApplyColumnsSets depends on this when it sets the width after the visibility.
void TGridColumn::SetWidth(int width) {
    width = std::max(width, 0);
    if (!Visible())
        grid_->props_[static_cast<std::size_t>(field_)].hidden_width = width;
    else
        grid_->horizontalHeader()->resizeSection(field_, width);
}

QString TGridColumn::DisplayFormat() const {
    return grid_->props_[static_cast<std::size_t>(field_)].display_format;
}

void TGridColumn::SetDisplayFormat(const QString& format) {
    grid_->props_[static_cast<std::size_t>(field_)].display_format = format;
    grid_->viewport()->update();
}

// DisplayText looks a stored value up here and shows its name instead. The edit role still gives
// the stored value, so a cell editor opens on the key and not on the name.
void TGridColumn::SetDisplayNames(const QHash<QString, QString>& names) {
    grid_->props_[static_cast<std::size_t>(field_)].display_names = names;
    grid_->viewport()->update();
}

QString TGridColumn::Title() const {
    return grid_->props_[static_cast<std::size_t>(field_)].title;
}

void TGridColumn::SetTitle(const QString& title) {
    grid_->props_[static_cast<std::size_t>(field_)].title = title;
    emit grid_->model_->headerDataChanged(Qt::Horizontal, field_, field_);
}

bool TGridColumn::ReadOnly() const {
    return grid_->props_[static_cast<std::size_t>(field_)].read_only ||
           grid_->data_.Column(field_).ReadOnly;
}

// Turning this off does not free a column that the data set itself marks read-only, since ReadOnly
// joins the two.
void TGridColumn::SetReadOnly(bool on) {
    grid_->props_[static_cast<std::size_t>(field_)].read_only = on;
}

QString TGridColumn::ValueChecked() const {
    return grid_->props_[static_cast<std::size_t>(field_)].value_checked;
}

void TGridColumn::SetValueChecked(const QString& value) {
    grid_->props_[static_cast<std::size_t>(field_)].value_checked = value;
}

// The "value checked" property doubles as a marker: with this word in it, Enter passes over the
// column on its way along a row, while Tab still stops there.
bool TGridColumn::SkipNext() const {
    return ValueChecked().compare(QLatin1String("SkipNext"), Qt::CaseInsensitive) == 0;
}

// ---- TGridModel

TGridModel::TGridModel(TMyGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

// Gives the count last announced to the view and not the data set's own. The data set can gain or
// lose rows by itself, and a view must be told through the begin and end calls, which Refresh
// makes.
int TGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant TGridModel::data(const QModelIndex& index, int role) const {
    const TDataSet& ds = grid_->data_;
    // Checked against the data set and not against rows_, because the two can differ until the
    // next Refresh, and a row the view still knows may be gone.
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= ds.ViewCount() ||
        index.column() >= ds.ColumnCount())
        return {};
    switch (role) {
        case Qt::DisplayRole:
            return grid_->DisplayText(index.row(), index.column());
        // The stored text, without display names or format, so that committing an untouched editor
        // writes back what was there.
        case Qt::EditRole:
            return Q(ds.ViewString(static_cast<std::size_t>(index.row()), index.column()));
        case Qt::TextAlignmentRole:
            if (IsNumeric(ds.Column(index.column()).DataType))
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical || role != Qt::DisplayRole) return {};
    if (section < 0 || static_cast<std::size_t>(section) >= grid_->props_.size()) return {};
    return grid_->props_[static_cast<std::size_t>(section)].title;
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A cell can be edited only if the grid is editable, rows are not selected whole, the column
    // is not read-only and the screen's hook does not object to this cell.
    if (grid_->editable_ && !grid_->RowSelect() && !TGridColumn(grid_, index.column()).ReadOnly() &&
        !(grid_->OnCellReadOnly && grid_->OnCellReadOnly(index.row(), index.column())))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    if (grid_->OnCellReadOnly && grid_->OnCellReadOnly(index.row(), index.column())) return false;
    TDataSet& ds = grid_->data_;
    try {
        // Edit and SetString work on the current record, so the data set must stand on the edited
        // row first.
        if (static_cast<std::size_t>(index.row()) != ds.ViewCurrent())
            grid_->SetRecNoFromView(index.row());
        // Leaving here keeps the field null, where going on would store an empty text and put the
        // record into editing for nothing.
        if (ds.ViewIsNull(ds.ViewCurrent(), index.column()) && value.toString().isEmpty())
            return true;  // nothing typed into an empty cell
        ds.Edit();
        ds.SetString(index.column(), value.toString().toStdString());
    } catch (const std::exception& e) {
        ShowControlMessage(QString::fromUtf8(e.what()));
        return false;
    }
    grid_->RowChanged();
    return true;
}

// ---- Delegate: cell colours, the screens' pop-up editors, and the keys of the cell editor.

class TGridDelegate : public QStyledItemDelegate {
  public:
    explicit TGridDelegate(TMyGrid* grid)
        : QStyledItemDelegate(grid), grid_(grid), glyphs_(TTextGlyphs::Shared()) {}

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Runs after the base class has filled the option, so that the screen's colours and fonts
        // replace the model's.
        if (grid_->OnPrepareCanvas) grid_->OnPrepareCanvas(index.row(), index.column(), *option);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // PaintPlainText refuses before it touches the painter, so the style can then draw the
        // cell from a clean start.
        if (!PaintPlainText(painter, opt)) {
            const QWidget* w = opt.widget;
            (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        }
        // Called after either way of drawing, so whatever the screen adds lies on top of the
        // finished cell.
        if (grid_->OnDrawColumnCell)
            grid_->OnDrawColumnCell(option.rect, index.row(), index.column(),
                                    index == grid_->currentIndex());
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            const bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && grid_->Enter2Next()) {
                // The text is committed before the move, while the edited row is still the current
                // one. The base filter is not reached, so the view does not also act on the key.
                Finish(editor);
                grid_->MoveToNextEditableCell();
                return true;
            }
            // The base filter would answer Tab by opening an editor in the next cell. This goes to
            // the next visible cell without opening one.
            if (k->key() == Qt::Key_Tab && plain && !(k->modifiers() & Qt::ShiftModifier)) {
                Finish(editor);
                grid_->MoveToNextVisibleCell();
                return true;
            }
            if (k->key() == Qt::Key_Backspace && plain && !grid_->RowSelect()) {
                // Deletes the character before the cursor as Left and Delete do.
                QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
                QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
                QCoreApplication::sendEvent(editor, &left);
                QCoreApplication::sendEvent(editor, &del);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

  private:
    // A cell of one line of text that fits, without icon or check box, as the style draws
    // it but with its text laid out once instead of three times (size, elision, drawing), or not
    // at all when its characters were shaped before: the first paint of a large page is mostly
    // text layout. Anything else is left to the style.
    bool PaintPlainText(QPainter* painter, const QStyleOptionViewItem& opt) const {
        constexpr auto kOthers = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration |
                                 QStyleOptionViewItem::WrapText;
        // Each of these needs drawing that the short way below does not do: check box, icon,
        // wrapping, an open editor or several lines.
        if ((opt.features & kOthers) || (opt.state & QStyle::State_Editing) ||
            opt.text.contains(QLatin1Char('\n')))
            return false;
        const QWidget* w = opt.widget;
        const QStyle* style = w ? w->style() : QApplication::style();
        // The same side margin as the style gives item text. AutoSizeColumns adds the same amount,
        // so a column sized there has room for the text drawn here.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
        const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
        const Qt::Alignment align = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
        // Without the selection filling the cell, the style centres the text in a box of its own.
        if ((align & Qt::AlignHCenter) && !opt.showDecorationSelected) return false;
        // Composed lines are placed as QTextLayout places a left-to-right line.
        const bool composable = opt.direction == Qt::LeftToRight && !(align & Qt::AlignJustify);
        // Yes needs no layout at all. Unknown lays the text out below and then learns from it, so
        // that a later paint can be composed. Never lays it out at each paint and learns nothing.
        const auto composed =
            composable ? glyphs_->Compose(opt.text, opt.font) : TTextGlyphs::Composed::Never;
        std::optional<QTextLayout> layout;
        QTextLine line;
        qreal width = 0, height = 0;
        if (composed == TTextGlyphs::Composed::Yes) {
            width = glyphs_->Width();
            height = glyphs_->Height();
        } else {
            layout.emplace(opt.text, opt.font);
            layout->setCacheEnabled(true);  // keeps the shaped glyphs for the drawing
            QTextOption to(align);
            // Keeps the text on one line even when it is too long, so that its natural width can
            // be compared with the cell below.
            to.setWrapMode(QTextOption::ManualWrap);
            to.setTextDirection(opt.direction);
            layout->setTextOption(to);
            layout->beginLayout();
            line = layout->createLine();
            if (line.isValid()) {
                line.setLineWidth(textRect.width());
                line.setPosition(QPointF(0, 0));
                width = line.naturalTextWidth();
                height = line.height();
            }
            layout->endLayout();
            if (!opt.text.isEmpty() && !line.isValid()) return false;
        }
        // Only the style shortens text with an ellipsis. This must stay before anything is drawn,
        // or the cell would be painted twice.
        if (!opt.text.isEmpty() && width > textRect.width()) return false;  // to be elided
        if (composed == TTextGlyphs::Composed::Unknown)
            glyphs_->Learn(opt.text, opt.font, *layout, line);
        painter->save();
        painter->setClipRect(opt.rect);
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, w);
        if (!opt.text.isEmpty()) {
            QPalette::ColorGroup cg = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
            if (cg == QPalette::Normal && !(opt.state & QStyle::State_Active)) cg = QPalette::Inactive;
            painter->setPen(opt.palette.color(cg, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
            const QSize size = QSizeF(width, height).toSize();
            // Only the vertical part is applied here. The layout, or Draw, aligns the text
            // horizontally within the width of textRect, and doing it here as well would shift it
            // twice.
            const QRect placed = QStyle::alignedRect(opt.direction, opt.displayAlignment & Qt::AlignVertical_Mask, size, textRect);
            if (layout)
                layout->draw(painter, QPointF(textRect.x(), placed.top()));
            else
                glyphs_->Draw(painter, textRect.x(), placed.top(), textRect.width(), align);
        }
        if (opt.state & QStyle::State_HasFocus) {  // the current cell's frame, as the style adds it
            QStyleOptionFocusRect focus;
            // Copies just the common base part, so the focus option keeps its own type while
            // taking state, direction and palette from the cell.
            focus.QStyleOption::operator=(opt);
            focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, w);
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            const QPalette::ColorGroup cg =
                opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
            focus.backgroundColor = opt.palette.color(
                cg, opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, w);
        }
        painter->restore();
        return true;
    }

    void Finish(QWidget* editor) {
        // The commit comes first because the view reads the text from the editor, which the next
        // signal closes. NoHint leaves the choice of the next cell to the caller.
        emit const_cast<TGridDelegate*>(this)->commitData(editor);
        emit const_cast<TGridDelegate*>(this)->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

    TMyGrid* grid_;
    std::shared_ptr<TTextGlyphs> glyphs_;
};

// ---- Footer: drawn under the viewport, one cell per visible column.

class TGridFooter : public QWidget {
  public:
    // A child of the grid and not of its viewport, so scrolling does not carry it away. The price
    // is that updateGeometries must place it and paintEvent must follow the horizontal scroll by
    // itself.
    explicit TGridFooter(TMyGrid* grid) : QWidget(grid), grid_(grid) {
        setObjectName(QStringLiteral("GridFooter"));
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QHeaderView* h = grid_->horizontalHeader();
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        p.setPen(palette().color(QPalette::ButtonText));
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        // Header positions are relative to the viewport and the painter works in the footer's own
        // coordinates. With the footer at 0 and the viewport at 13, a column at 100 is drawn from
        // 113.
        const int left = grid_->viewport()->x() - x();
        for (int i = 0; i < grid_->ColumnCount(); ++i) {
            TGridColumn c = grid_->Column(i);
            if (!c.Visible()) continue;
            const QString text = grid_->FooterText(c.FieldName());
            if (text.isEmpty()) continue;
            const QRect cell(left + h->sectionViewportPosition(c.Field()), 0,
                             h->sectionSize(c.Field()), height());
            // Totals go to the right, under right-aligned amounts, and a caption goes to the left.
            const bool number = protocol::ParseFixed(text.toStdString()).has_value();
            p.drawText(cell.adjusted(3, 0, -3, 0),
                       (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
        }
    }

  private:
    TMyGrid* grid_;
};

// ---- The indicator column at the left: as wide as it is set, so its size is never measured from
// the contents of the rows (two hundred of them after every load).

class TIndicatorHeader : public QHeaderView {
  public:
    explicit TIndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
        setSectionsClickable(true);  // as the table view's own
        setHighlightSections(true);
    }
    QSize sizeHint() const override { return QSize(width(), defaultSectionSize()); }
};

// ---- TMyGrid

TMyGrid::TMyGrid(QWidget* parent) : QTableView(parent) {
    setVerticalHeader(new TIndicatorHeader(this));
    model_ = new TGridModel(this);
    setModel(model_);
    setItemDelegate(new TGridDelegate(this));
    setSortingEnabled(false);  // a title click never reorders rows
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultSectionSize(kDefaultColumnWidth);
    horizontalHeader()->setResizeContentsPrecision(100);
    // The narrow indicator column at the left; its top cell opens the column chooser.
    QHeaderView* v = verticalHeader();
    v->setSectionResizeMode(QHeaderView::Fixed);
    v->setDefaultSectionSize(fontMetrics().height() + 6);
    v->setFixedWidth(12);
    // QTableView offers no call for its corner button, so it is found as the button directly under
    // the grid. Its mouse events then come to eventFilter.
    corner_ = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (corner_) corner_->installEventFilter(this);
    SetEditable(true);

    chooser_ = new QWidget(this, Qt::Tool);
    chooser_->setWindowTitle(QString::fromUtf8("列设置"));
    chooser_->resize(100, 200);
    auto* layout = new QVBoxLayout(chooser_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    chooser_save_ = new QPushButton(QString::fromUtf8("保存列设置"), chooser_);
    chooser_list_ = new QListWidget(chooser_);
    layout->addWidget(chooser_save_);
    layout->addWidget(chooser_list_, 1);
    // Also fires when the program ticks an item, which is why ShowColumnChooser blocks the list's
    // signals while it fills it.
    connect(chooser_list_, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { ChooserItemChanged(item); });
    connect(chooser_save_, &QPushButton::clicked, this, [this] {
        if (OnSaveColumnsSets) OnSaveColumnsSets();
        chooser_->close();
    });
}

TMyGrid::~TMyGrid() = default;

QString TMyGrid::Version() const {
    return kControlVersion;
}

void TMyGrid::LoadData(std::string_view stream) {
    // The reset opens before the data set changes, so the view holds no index into the old rows
    // while they are replaced.
    model_->beginResetModel();
    try {
        data_.LoadFrom(stream);
    } catch (...) {
        // A stream that fails leaves an empty grid. The reset is still closed before the error
        // goes on, because a view left inside an open reset would no longer follow its model.
        props_.clear();
        bookkeeping_.clear();
        model_->rows_ = model_->columns_ = 0;
        model_->endResetModel();
        throw;
    }
    const int n = data_.ColumnCount();
    // Every load starts with fresh properties: formats, display names, read-only marks and hidden
    // widths set earlier are gone, and must be set again after the load or in OnLoadColumnsSets.
    props_.assign(static_cast<std::size_t>(n), ColumnProps{});
    bookkeeping_.assign(static_cast<std::size_t>(n), false);
    for (int c = 0; c < n; ++c) {
        const auto& def = data_.Column(c);
        props_[static_cast<std::size_t>(c)].title =
            Q(def.DisplayName.empty() ? def.Name : def.DisplayName);
        const QString name = Q(def.Name);
        bookkeeping_[static_cast<std::size_t>(c)] =
            name.compare(QLatin1String("UpdateStatus"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("NoSort"), Qt::CaseInsensitive) == 0;
    }
    model_->rows_ = static_cast<int>(data_.ViewCount());
    model_->columns_ = n;
    model_->endResetModel();

    // The bookkeeping fields sit hidden behind every grid column.
    QHeaderView* h = horizontalHeader();
    for (int c = 0; c < n; ++c) {
        if (!bookkeeping_[static_cast<std::size_t>(c)]) continue;
        // Moving each one to the end leaves the ordinary columns at positions 0 to ColumnCount() -
        // 1. For A, UpdateStatus, B, NoSort the order becomes A, B, NoSort, UpdateStatus and then
        // A, B, UpdateStatus, NoSort. Loops over Column(i) depend on this.
        h->moveSection(h->visualIndex(c), n - 1);
        setColumnHidden(c, true);
    }
    // Needs the order made above, since ColumnByField looks only at the ordinary positions. It
    // comes before the sizing, which skips hidden columns.
    SetKeyFields(key_fields_);
    if (OnLoadColumnsSets)
        OnLoadColumnsSets();
    else
        AutoSizeColumns();
    // Last, because the current cell should go to a column that is still visible after all the
    // hiding.
    SyncCurrent();
}

// The names are kept and applied again at each load, and names the data lacks are passed over.
// Hiding is the only effect: a column dropped from the list later is not shown again by this call.
void TMyGrid::SetKeyFields(const QStringList& names) {
    key_fields_ = names;
    for (const QString& name : names) {
        if (auto c = ColumnByField(name)) c->SetVisible(false);
    }
}

void TMyGrid::Close() {
    model_->beginResetModel();
    data_.Clear();
    props_.clear();
    bookkeeping_.clear();
    model_->rows_ = model_->columns_ = 0;
    model_->endResetModel();
}

// Brings the view in line with a changed data set without a reset, which would drop the current
// cell. Rows are added or removed only at the end, and then all are reported as changed. If the
// third of five rows was deleted, the view loses its fifth and repaints the other four with their
// new contents.
void TMyGrid::Refresh() {
    const int want = static_cast<int>(data_.ViewCount());
    const int have = model_->rows_;
    if (want > have) {
        model_->beginInsertRows(QModelIndex(), have, want - 1);
        model_->rows_ = want;
        model_->endInsertRows();
    } else if (want < have) {
        model_->beginRemoveRows(QModelIndex(), want, have - 1);
        model_->rows_ = want;
        model_->endRemoveRows();
    }
    if (want > 0 && model_->columns_ > 0)
        emit model_->dataChanged(model_->index(0, 0),
                                 model_->index(want - 1, model_->columns_ - 1));
    SyncCurrent();
}

// The cheap way after an edit of one record. It holds only while the number of rows is the same,
// otherwise Refresh does the whole work.
void TMyGrid::RowChanged() {
    if (model_->rows_ != static_cast<int>(data_.ViewCount()) || model_->columns_ == 0) {
        Refresh();
        return;
    }
    const int row = static_cast<int>(data_.ViewCurrent());
    if (row < model_->rows_)
        emit model_->dataChanged(model_->index(row, 0), model_->index(row, model_->columns_ - 1));
}

// Counts hidden ordinary columns as well, and leaves out just the flagged bookkeeping fields.
int TMyGrid::ColumnCount() const {
    int n = 0;
    for (bool b : bookkeeping_) n += b ? 0 : 1;
    return n;
}

int TMyGrid::LogicalAt(int index) const {
    return horizontalHeader()->logicalIndex(index);
}

TGridColumn TMyGrid::Column(int index) {
    return TGridColumn(this, LogicalAt(index));
}

// Searches the ordinary columns by position, ignoring case. The flagged bookkeeping fields lie
// behind those positions and are therefore not found.
std::optional<TGridColumn> TMyGrid::ColumnByField(const QString& name) {
    for (int i = 0; i < ColumnCount(); ++i) {
        TGridColumn c = Column(i);
        if (c.FieldName().compare(name, Qt::CaseInsensitive) == 0) return c;
    }
    return std::nullopt;
}

namespace {

// The width of a line of text as the sum of its characters' advances, each measured once per
// font: what the style's text layout gives for the scripts a grid shows (no shaping across
// characters), at a small fraction of its cost.
qreal TextWidth(QStringView text, const QFontMetricsF& metrics, QHash<char32_t, qreal>& advances) {
    qreal w = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(text[i].unicode(), text[++i].unicode());
        auto it = advances.constFind(c);
        if (it == advances.constEnd()) {
            const char32_t one[1] = {c};
            it = advances.insert(c, metrics.horizontalAdvance(QString::fromUcs4(one, 1)));
        }
        w += *it;
    }
    return w;
}

}  // namespace

void TMyGrid::AutoSizeColumns() {
    // As wide as the header and the first rows' texts: never every row's.
    constexpr int kSizedRows = 100;
    const int rows = std::min({model_->rows_, static_cast<int>(data_.ViewCount()), kSizedRows});
    const int columns = std::min(model_->columns_, data_.ColumnCount());
    // The cached advances are keyed by character alone, so they hold for one font and must go when
    // the font changes.
    if (font() != advances_font_) {
        advances_font_ = font();
        advances_.clear();
    }
    const QFontMetricsF metrics(advances_font_);
    // Both side margins as PaintPlainText takes them, and a pixel for the grid line. Any less and
    // a text measured to fit would be shortened when painted.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + (showGrid() ? 1 : 0);
    QHeaderView* h = horizontalHeader();
    for (int c = 0; c < columns; ++c) {
        if (isColumnHidden(c)) continue;
        qreal text = 0;
        for (int r = 0; r < rows; ++r)
            text = std::max(text, TextWidth(DisplayText(r, c), metrics, advances_));
        // Rounded up, as a fraction too little would already shorten the text. A text of 41.3
        // pixels with a focus margin of 2 gives 42 + 2 * 3 + 1 = 49. Without rows only the header
        // decides.
        const int content = rows ? static_cast<int>(std::ceil(text)) + margins : 0;
        h->resizeSection(c, std::max(content, h->isHidden() ? 0 : h->sectionSizeHint(c)));
    }
}

int TMyGrid::SelectedIndex() const {
    const QModelIndex cur = currentIndex();
    return cur.isValid() ? horizontalHeader()->visualIndex(cur.column()) : -1;
}

void TMyGrid::SetSelectedIndex(int index) {
    if (model_->rows_ == 0 || index < 0 || index >= ColumnCount()) return;
    const QModelIndex cur = currentIndex();
    SelectCell(cur.isValid() ? cur.row() : static_cast<int>(data_.ViewCurrent()), index);
}

// Going through the model adds its range checks, which DisplayText lacks: a row or field outside
// the table gives an empty text here.
QString TMyGrid::CellText(int row, int field) const {
    return model_->data(model_->index(row, field), Qt::DisplayRole).toString();
}

// A display name wins over the format, so a value that has a name is shown by it unformatted. The
// row and field must exist, since nothing is checked here.
QString TMyGrid::DisplayText(int row, int field) const {
    const QString text = Q(data_.ViewString(static_cast<std::size_t>(row), field));
    const auto& props = props_[static_cast<std::size_t>(field)];
    if (const auto name = props.display_names.constFind(text);
        name != props.display_names.constEnd())
        return *name;
    return props.display_format.isEmpty() ? text : FormatDisplay(text, props.display_format);
}

void TMyGrid::SetFooter(const QString& caption_field, const QString& caption,
                        const QStringList& sum_fields) {
    footer_caption_field_ = caption_field;
    footer_caption_ = caption;
    footer_sums_ = sum_fields;
    // The widget and its connections are made once, and later calls only change what it shows. The
    // connections cover whatever moves or alters a total: the data, the rows, the column widths
    // and order, and horizontal scrolling.
    if (!footer_) {
        footer_ = new TGridFooter(this);
        const auto repaint = [this] { footer_->update(); };
        connect(model_, &QAbstractItemModel::dataChanged, footer_, repaint);
        connect(model_, &QAbstractItemModel::rowsInserted, footer_, repaint);
        connect(model_, &QAbstractItemModel::rowsRemoved, footer_, repaint);
        connect(model_, &QAbstractItemModel::modelReset, footer_, repaint);
        connect(horizontalHeader(), &QHeaderView::sectionResized, footer_, repaint);
        connect(horizontalHeader(), &QHeaderView::sectionMoved, footer_, repaint);
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, footer_, repaint);
    }
    // Pixel scrolling: scrolled to the end, the last row stops above the footer (scrolling by
    // rows would pin it to the bottom edge, under the footer).
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    footer_->show();
    updateGeometries();
    footer_->update();
}

// Adds whole fixed-point numbers, so no rounding builds up. It runs over every row of the data
// set's view, skips nulls and texts that are not numbers, and gives 0 for an unknown field.
std::int64_t TMyGrid::ColumnSum(const QString& field) const {
    const int column = data_.FindColumn(field.toStdString());
    if (column < 0) return 0;
    std::int64_t sum = 0;
    for (std::size_t r = 0; r < data_.ViewCount(); ++r) {
        if (data_.ViewIsNull(r, column)) continue;
        if (const auto v = protocol::ParseFixed(data_.ViewString(r, column))) sum += *v;
    }
    return sum;
}

QString TMyGrid::FooterText(const QString& field) const {
    if (!footer_) return QString();
    // The caption comes first, so a field named both for the caption and for a sum shows the
    // caption.
    if (field == footer_caption_field_) return footer_caption_;
    if (!footer_sums_.contains(field)) return QString();
    const int column = data_.FindColumn(field.toStdString());
    if (column < 0) return QString();
    const QString& format = props_[static_cast<std::size_t>(column)].display_format;
    const std::int64_t sum = ColumnSum(field);
    if (!format.isEmpty()) return FormatDisplay(Q(protocol::FixedText(sum)), format);
    // As many places as the values carry.
    int places = 0;
    // With "1.5" and "2.25" two places are needed and the total shows as "3.75", while whole
    // numbers give a total without a point. The places are capped at what fixed-point amounts can
    // hold.
    for (std::size_t r = 0; r < data_.ViewCount(); ++r) {
        if (!data_.ViewIsNull(r, column))
            places = std::max(places, protocol::DecimalPlaces(data_.ViewString(r, column)));
    }
    return Q(protocol::FixedText(sum, std::min(places, protocol::kFixedPlaces)));
}

void TMyGrid::updateGeometries() {
    QTableView::updateGeometries();
    if (!footer_) return;
    // The footer covers the bottom strip of the rows' area; the scroll range grows so that the
    // last rows can still be brought above it.
    const int row_height = verticalHeader()->defaultSectionSize();
    const int h = row_height + 2;
    const QRect area = viewport()->geometry();
    footer_->setGeometry(0, area.bottom() + 1 - h, width(), h);
    footer_->raise();
    QScrollBar* v = verticalScrollBar();
    // The range the rows need when the footer's height is taken from the page. For 400 pixels of
    // rows in an area of 200 with a footer of 22, it is 400 - 178 = 222, where the base class
    // gives 200.
    const int wanted = verticalHeader()->length() - std::max(area.height() - h, 0);
    // The range is only ever widened, so the one the base class has just set stays when it is
    // large enough.
    if (wanted > v->maximum()) v->setRange(v->minimum(), wanted);
}

// Remembers the wish apart from the triggers. Selecting whole rows turns the triggers off, and
// SetRowSelect calls this again with the remembered value, so editing comes back when row
// selection ends.
void TMyGrid::SetEditable(bool on) {
    editable_ = on;
    setEditTriggers(on && !RowSelect()
                        ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed
                        : QAbstractItemView::NoEditTriggers);
}

bool TMyGrid::RowSelect() const {
    return selectionBehavior() == QAbstractItemView::SelectRows;
}

void TMyGrid::SetRowSelect(bool on) {
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    SetEditable(editable_);
}

void TMyGrid::SelectCell(int row, int index) {
    setCurrentIndex(model_->index(row, LogicalAt(index)));
}

// Moves the view's current cell to the data set's record. The column stays unless it is hidden or
// there is none, and then the first visible one is taken.
void TMyGrid::SyncCurrent() {
    if (model_->rows_ == 0 || model_->columns_ == 0) return;
    const int row = std::min(static_cast<int>(data_.ViewCurrent()), model_->rows_ - 1);
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    if (column < 0 || isColumnHidden(column)) {
        column = LogicalAt(0);
        for (int i = 0; i < ColumnCount(); ++i) {
            if (!isColumnHidden(LogicalAt(i))) {
                column = LogicalAt(i);
                break;
            }
        }
    }
    // setCurrentIndex calls currentChanged at once. The flag keeps that from sending the move back
    // to the data set, which would post the record on the way.
    syncing_ = true;
    setCurrentIndex(model_->index(row, column));
    syncing_ = false;
}

void TMyGrid::SetRecNoFromView(int row) {
    try {
        // Taken before Post, which ends the editing and with it the state asked for here. If
        // something was being edited, all rows are repainted below, not just the one that was
        // left.
        const bool moved = data_.State() != TDataSetState::Browse;
        data_.Post();
        // Record numbers start at 1 and view rows at 0, so row 4 is record 5. Posting may have
        // changed the number of records, hence the check after it.
        if (static_cast<std::size_t>(row) < data_.RecordCount())
            data_.SetRecNo(static_cast<std::size_t>(row) + 1);
        if (moved && model_->rows_ > 0)
            emit model_->dataChanged(model_->index(0, 0),
                                     model_->index(model_->rows_ - 1, model_->columns_ - 1));
    } catch (const std::exception& e) {
        ShowControlMessage(QString::fromUtf8(e.what()));
    }
}

void TMyGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (syncing_ || !current.isValid()) return;
    // Moving sideways in the same row changes no record, so it posts nothing.
    if (static_cast<std::size_t>(current.row()) != data_.ViewCurrent())
        SetRecNoFromView(current.row());
}

// Writes to the current record without asking the grid's own read-only settings, which hold back
// only the user's typing. RowChanged runs after a failure too, so the view shows what the record
// really holds.
void TMyGrid::SetCurrentText(const QString& column, const QString& value) {
    try {
        data_.Edit();
        data_.SetString(data_.ColumnIndex(column.toStdString()), value.toStdString());
    } catch (const std::exception& e) {
        ShowControlMessage(QString::fromUtf8(e.what()));
    }
    RowChanged();
}

void TMyGrid::MoveToNextEditableCell() {
    MoveToNext(true);
}

void TMyGrid::MoveToNextVisibleCell() {
    MoveToNext(false);
}

void TMyGrid::MoveToNext(bool editable_only) {
    const int rows = model_->rows_;
    const int count = ColumnCount();
    if (rows == 0 || count == 0) return;
    const QModelIndex cur = currentIndex();
    const int row =
        cur.isValid() ? cur.row() : std::min(static_cast<int>(data_.ViewCurrent()), rows - 1);
    const int pos = cur.isValid() ? horizontalHeader()->visualIndex(cur.column()) : -1;

    // Keeps the rows below in view while the user works down the grid.
    if (rows - 1 - row >= 15)
        scrollTo(model_->index(row + 15, cur.isValid() ? cur.column() : LogicalAt(0)));

    // Where the next row will start: its first column that qualifies, or position 0 if none does.
    int first = 0;
    for (int i = 0; i < count; ++i) {
        TGridColumn c = Column(i);
        if (c.Visible() && (!editable_only || !c.ReadOnly())) {
            first = i;
            break;
        }
    }
    // Looks for a later cell in the same row, and without a current cell begins at position 0.
    // Only when there is none does the code below go to the next record.
    for (int i = pos + 1; i < count; ++i) {
        TGridColumn c = Column(i);
        if (c.Visible() && (!editable_only || (!c.ReadOnly() && !c.SkipNext()))) {
            SelectCell(row, i);
            setFocus();
            return;
        }
    }
    try {
        // The data set must stand on the row the view shows before Next, or the step would start
        // from another record.
        if (static_cast<std::size_t>(row) != data_.ViewCurrent()) SetRecNoFromView(row);
        data_.Next();
    } catch (const std::exception& e) {
        ShowControlMessage(QString::fromUtf8(e.what()));
    }
    // Tells the view about any change in the number of rows before a cell of the new row is
    // selected.
    Refresh();
    syncing_ = true;
    SelectCell(static_cast<int>(data_.ViewCurrent()), first);
    syncing_ = false;
    setFocus();
}

bool TMyGrid::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // QWidget::event treats Tab as a focus key before keyPressEvent could see it, so it has to
        // be caught here.
        if (k->key() == Qt::Key_Tab &&
            !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
            k->accept();
            MoveToNextVisibleCell();
            return true;
        }
    }
    return QTableView::event(e);
}

void TMyGrid::keyPressEvent(QKeyEvent* e) {
    // Enter with no editor open. While a cell is being edited, the delegate's event filter takes
    // the key first.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && enter2next_) {
        e->accept();
        MoveToNextEditableCell();
        return;
    }
    QTableView::keyPressEvent(e);
}

bool TMyGrid::eventFilter(QObject* watched, QEvent* e) {
    if (watched == corner_) {
        if (e->type() == QEvent::MouseButtonRelease) {
            ShowColumnChooser();
            return true;
        }
        // The press is swallowed so that the button does not select the whole table, which is its
        // usual work. The chooser opens on the release.
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
            return true;
    }
    return QTableView::eventFilter(watched, e);
}

void TMyGrid::ShowColumnChooser() {
    if (!enabled_column_sets_ || ColumnCount() == 0) return;
    {
        // Setting the check marks would otherwise run ChooserItemChanged for each new item, which
        // would set columns to its fixed width while the list is only being filled.
        const QSignalBlocker block(chooser_list_);
        chooser_list_->clear();
        for (int i = 0; i < ColumnCount(); ++i) {
            TGridColumn c = Column(i);
            if (IsBookkeepingField(c.FieldName()) || IsKeyField(c.FieldName())) continue;
            // The item carries the field name and not the title, because ChooserItemChanged finds
            // the column again by this text.
            auto* item = new QListWidgetItem(c.FieldName(), chooser_list_);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            item->setCheckState(c.Visible() ? Qt::Checked : Qt::Unchecked);
        }
    }
    chooser_->move(mapToGlobal(QPoint(0, 16)));
    chooser_->show();
    chooser_->raise();
}

void TMyGrid::ChooserItemChanged(QListWidgetItem* item) {
    const std::optional<TGridColumn> c = ColumnByField(item->text());
    if (!c) return;
    const bool on = item->checkState() == Qt::Checked;
    TGridColumn column = *c;
    column.SetVisible(on);
    // After SetVisible, so that it replaces the remembered width: a column ticked here comes back
    // 50 wide, however wide it was.
    if (on) column.SetWidth(50);
}

// ---- Column settings

void ApplyColumnsSets(TMyGrid* grid, const protocol::TColumnsSets& sets) {
    if (sets.empty()) {
        grid->AutoSizeColumns();
        return;
    }
    // The field numbers are collected first because SetIndex below reorders the positions. Walking
    // by position could then skip one column and meet another twice.
    std::vector<int> fields;
    for (int i = 0; i < grid->ColumnCount(); ++i) fields.push_back(grid->Column(i).Field());
    for (int field : fields) {
        TGridColumn column(grid, field);
        // Columns without a stored setting keep this default width, and their place, visibility,
        // title and format stay as they were.
        column.SetWidth(kDefaultColumnWidth);
        const std::string name = column.FieldName().toStdString();
        for (const protocol::TColumnSets& s : sets) {
            if (s.ColumnName != name) continue;
            bool ok = false;
            const int index = QString::fromStdString(s.ColumnIndex).trimmed().toInt(&ok);
            // Blank or unreadable numbers leave that one attribute alone, and the others of the
            // same setting still apply.
            if (ok) column.SetIndex(index);
            const long long visible = QString::fromStdString(s.IsVisible).trimmed().toLongLong(&ok);
            // A key field stays hidden even when its stored setting says visible.
            if (ok) column.SetVisible(visible != 0 && !grid->IsKeyField(column.FieldName()));
            const int width = QString::fromStdString(s.Width).trimmed().toInt(&ok);
            if (ok) column.SetWidth(std::min(width, kMaxColumnWidth));
            // Format and title have no such check and are taken as stored, even when empty.
            column.SetDisplayFormat(QString::fromStdString(s.DisplayFormat));
            column.SetTitle(QString::fromStdString(s.Caption));
            break;
        }
    }
}

// The counterpart of ApplyColumnsSets. Width() gives the remembered width of a hidden column, so
// it is not saved as 0, and the cap matches the one used when applying.
protocol::TColumnsSets CollectColumnsSets(TMyGrid* grid) {
    protocol::TColumnsSets sets;
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        TGridColumn c = grid->Column(i);
        protocol::TColumnSets s;
        s.ColumnName = c.FieldName().toStdString();
        s.ColumnIndex = std::to_string(i);
        s.IsVisible = std::string(1, c.Visible() ? '1' : '0');
        s.Width = std::to_string(std::min(c.Width(), kMaxColumnWidth));
        s.DisplayFormat = c.DisplayFormat().toStdString();
        s.Caption = c.Title().toStdString();
        sets.push_back(std::move(s));
    }
    return sets;
}

void LoadColumnsSets(const QString& grid_name, TMyGrid* grid) {
    ApplyColumnsSets(grid, GetColumnsSets(grid_name.toStdString()));
}

void SaveColumnsSets(const QString& grid_name, TMyGrid* grid) {
    SetColumnsSets(grid_name.toStdString(), CollectColumnsSets(grid));
}

// ---- TMyEditGrid

TMyEditGrid::TMyEditGrid(QWidget* parent) : TMyEdit(parent) {
    // Made without a parent, as ShowList later puts it into the window. It is therefore not
    // reliably a child of this edit, and the destructor deletes it.
    grid_ = new TMyGrid();
    grid_->resize(600, 210);
    grid_->SetRowSelect(true);
    grid_->SetEditable(false);
    // The list never takes the focus, so typing goes on in the edit while it is open, and a click
    // on a row does not first end the entry through focusOutEvent.
    grid_->setFocusPolicy(Qt::NoFocus);
    grid_->viewport()->setFocusPolicy(Qt::NoFocus);
    grid_->hide();
    connect(grid_, &QAbstractItemView::clicked, this, [this](const QModelIndex&) {
        accept_ = true;
        by_mouse_ = true;
        TakeRow();
    });
    timer_.setSingleShot(true);
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { TimerFired(); });
    connect(this, &QLineEdit::textChanged, this, [this] {
        // Each change starts the 100 ms anew, so the search runs once after a pause in typing and
        // not for every character. Texts set by the program are marked quiet and start nothing.
        if (!quiet_ && enable_change_) timer_.start();
    });
}

TMyEditGrid::~TMyEditGrid() {
    delete grid_.data();
}

void TMyEditGrid::SetOnGridPrepareCanvas(TPrepareCanvas f) {
    grid_->OnPrepareCanvas = std::move(f);
}

void TMyEditGrid::SetOnGridLoadColumnsSets(TNotify f) {
    grid_->OnLoadColumnsSets = std::move(f);
}

void TMyEditGrid::SetOnGridSaveColumnsSets(TNotify f) {
    grid_->OnSaveColumnsSets = std::move(f);
}

// The flag ends switched off and is not restored to its former value, so a caller that is itself
// quiet is no longer quiet after this call.
void TMyEditGrid::SetTextQuietly(const QString& text) {
    quiet_ = true;
    setText(text);
    quiet_ = false;
}

void TMyEditGrid::RunSearch() {
    if (!OnChange) return;
    try {
        OnChange();
    } catch (const std::exception& e) {
        ShowControlMessage(QString::fromUtf8(e.what()));
    }
}

void TMyEditGrid::TimerFired() {
    timer_.stop();
    RunSearch();
    // After the search, so that the columns are sized from the rows just found.
    ShowList();
}

void TMyEditGrid::ShowList() {
    QWidget* owner = window();
    if (!owner || owner == this) return;
    // Inside the window the list can reach beyond the panel that holds the edit. setParent hides
    // the widget, so it has to be shown again below.
    if (grid_->parentWidget() != owner) grid_->setParent(owner);
    int left = x();
    int top = y() + height();
    QWidget* p = parentWidget();
    if (p && p != owner && !p->isWindow()) {
        left += p->x();
        top += p->y();
    }
    // If the list would pass the bottom of the window, it goes above the edit. With the edit at
    // 400 and 24 high, a list of 210 in a window of 500 moves from 424 to 190 and ends at 400.
    if (top + grid_->height() > owner->height()) top -= grid_->height() + height();
    grid_->move(left, top);
    grid_->resize(std::max(owner->width() - left - 20, 0), grid_->height());
    grid_->show();
    grid_->raise();
    if (auto_width_) grid_->AutoSizeColumns();
}

void TMyEditGrid::MoveList(int delta) {
    TDataSet& ds = grid_->DataSet();
    if (ds.RecordCount() == 0) return;
    try {
        for (int i = 0; i < std::abs(delta); ++i) delta > 0 ? ds.Next() : ds.Prior();
    } catch (const std::exception&) {
        return;
    }
    grid_->Refresh();
}

// Sets the text, runs the search and takes the list's current row without opening the list.
// by_program_ is what lets TakeRow work while no list is shown.
void TMyEditGrid::SetValue(const QString& text) {
    SetTextQuietly(text);
    by_program_ = true;
    RunSearch();
    accept_ = true;
    TakeRow();
}

// An empty key does nothing, so the earlier key and text stay. TakeRow replaces the key with the
// one of the row found, or clears it when the search finds no row. by_key_ is on only during the
// search itself.
void TMyEditGrid::SetKeyValue(const QString& key) {
    if (key_name_.isEmpty() || key.isEmpty()) return;
    key_value_ = key;
    by_program_ = true;
    by_key_ = true;
    RunSearch();
    by_key_ = false;
    accept_ = true;
    TakeRow();
}

// Ends a choice: takes text and key from the list's current row, hands its values over, then
// closes the list. With no rows, or an empty choice, it clears them instead. When no list is open
// and the program did not ask, only the flags are reset and the text stays.
void TMyEditGrid::TakeRow() {
    if (!ListShown() && !by_program_) {
        accept_ = by_mouse_ = empty_choice_ = false;
        return;
    }
    TDataSet& ds = grid_->DataSet();
    const bool empty = ds.RecordCount() == 0 || empty_choice_;
    // Copied because the flags are cleared below, before the mouse case is needed for the last
    // time.
    const bool by_mouse = by_mouse_;
    chosen_.Clear();
    if (empty) {
        SetTextQuietly(QString());
        key_value_.clear();
    } else if (accept_) {
        // A copy, since Close empties the list's data. ChosenValue reads from it afterwards.
        chosen_ = ds;
        for (int i = 0; i < grid_->ColumnCount(); ++i) {
            TGridColumn c = grid_->Column(i);
            // The edit shows the column whose title is the same as its own label, so label and
            // title must match, apart from case.
            if (c.Title().compare(LabelCaption(), Qt::CaseInsensitive) != 0) continue;
            const QString text = Q(ds.AsString(c.Field()));
            SetTextQuietly(text);
            last_text_ = text;
            break;
        }
        if (by_mouse) setFocus();
        if (!key_name_.isEmpty()) {
            const int k = ds.FindColumn(key_name_.toStdString());
            if (k >= 0) key_value_ = Q(ds.AsString(k));
        }
    }
    // Must come before Close, because it reads the chosen row from the list.
    HandOver(empty);
    accept_ = by_mouse_ = by_program_ = empty_choice_ = false;
    grid_->hide();
    grid_->Close();
    if (OnSetedValue) OnSetedValue();
    // Only for a mouse choice: keyPressEvent and focusOutEvent move the grid on themselves, and
    // doing it here too would skip a cell.
    if (related_ && by_mouse && auto_next_) {
        hide();
        related_->MoveToNextEditableCell();
    }
}

QString TMyEditGrid::ChosenValue(const QString& column) const {
    const int c = chosen_.FindColumn(column.toStdString());
    return c < 0 || chosen_.IsEmpty() ? QString() : Q(chosen_.AsString(c));
}

// Spreads the chosen row. Without a related grid it fills the labels beside the edit whose
// captions equal column titles; with one it writes into the fields of the same name in that grid's
// current record.
void TMyEditGrid::HandOver(bool empty) {
    TDataSet& ds = grid_->DataSet();
    if (!related_) {
        QWidget* p = parentWidget();
        if (!p) return;
        for (QObject* o : p->children()) {
            auto* label = qobject_cast<TMyLabel*>(o);
            if (!label) continue;
            for (int i = 0; i < grid_->ColumnCount(); ++i) {
                TGridColumn c = grid_->Column(i);
                if (IsBookkeepingField(c.FieldName()) || c.Title() != label->LabelCaption())
                    continue;
                const QString value = empty ? QString() : Q(ds.AsString(c.Field()));
                label->setText(value);
                bool number = false;
                const double v = value.trimmed().toDouble(&number);
                if (number) {
                    // Both signs set the colour, so a label turned red by a negative amount goes
                    // back to normal with the next positive one. Text that is no number leaves the
                    // colour alone.
                    QPalette pal = label->palette();
                    pal.setColor(QPalette::WindowText,
                                 v < 0 ? QColor(Qt::red) : palette().color(QPalette::WindowText));
                    label->setPalette(pal);
                }
                break;
            }
        }
        return;
    }
    TDataSet& target = related_->DataSet();
    for (int f = 0; f < ds.ColumnCount(); ++f) {
        const QString name = Q(ds.Column(f).Name);
        if (IsBookkeepingField(name)) continue;
        // Each field has its own try, so one that fails does not keep the rest from being filled.
        try {
            target.Edit();
            const int t = target.FindColumn(ds.Column(f).Name);
            if (t < 0) continue;
            const bool read_only = target.Column(t).ReadOnly;
            // Lifted so that a choice can fill columns the user may not type into. The inner catch
            // makes sure the mark is put back even when the value is refused.
            target.SetColumnReadOnly(t, false);
            try {
                if (empty)
                    target.SetNull(t);
                else
                    target.SetString(t, ds.AsString(f));
            } catch (const std::exception&) {
                // A value this column cannot hold is left out.
            }
            target.SetColumnReadOnly(t, read_only);
        } catch (const std::exception&) {
        }
    }
    related_->RowChanged();
}

void TMyEditGrid::keyPressEvent(QKeyEvent* e) {
    const int rows = static_cast<int>(grid_->DataSet().RecordCount());
    switch (e->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_PageDown:
        case Qt::Key_PageUp: {
            // The keys are accepted even with an empty list, so they do not travel on to the
            // parent.
            if (rows > 0) {
                const int step =
                    (e->key() == Qt::Key_PageDown || e->key() == Qt::Key_PageUp) ? 10 : 1;
                MoveList(e->key() == Qt::Key_Down || e->key() == Qt::Key_PageDown ? step : -step);
            }
            e->accept();
            return;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A search still waiting would otherwise run after the choice and open the list again.
            timer_.stop();
            accept_ = true;
            TakeRow();
            if (related_) {
                hide();
                related_->MoveToNextEditableCell();
                e->accept();
                return;
            }
            break;  // Enter2Tab still moves on
        case Qt::Key_Escape:
            timer_.stop();
            e->accept();
            // In a grid Escape closes the list without TakeRow, so the row keeps its values, and
            // the grid still moves on. Elsewhere the last accepted text is searched and taken
            // again, which also refills the labels.
            if (related_) {
                grid_->hide();
                grid_->Close();
                if (OnSetedValue) OnSetedValue();
                hide();
                related_->MoveToNextEditableCell();
            } else {
                SetValue(last_text_);
            }
            return;
        default:
            break;
    }
    TMyEdit::keyPressEvent(e);
}

void TMyEditGrid::focusInEvent(QFocusEvent* e) {
    TMyEdit::focusInEvent(e);
    // The whole list opens on entry only for an empty edit with enter_list_ on. The end of a
    // pop-up such as a context menu does not count as an entry.
    if (text().isEmpty() && enter_list_ && e->reason() != Qt::PopupFocusReason) {
        RunSearch();
        ShowList();
    }
}

void TMyEditGrid::focusOutEvent(QFocusEvent* e) {
    TMyEdit::focusOutEvent(e);
    // A pop-up takes the focus only for a while, so the choice stays open.
    if (e->reason() == Qt::PopupFocusReason || !isVisible()) return;
    QWidget* now = QApplication::focusWidget();
    if (now && grid_ && (now == grid_ || grid_->isAncestorOf(now))) return;
    timer_.stop();
    // Leaving with the text deleted means that nothing is chosen: with the list open, TakeRow then
    // clears the values even though it still has rows.
    if (text().isEmpty()) empty_choice_ = true;
    accept_ = true;
    TakeRow();
    if (related_) {
        hide();
        related_->MoveToNextVisibleCell();
    }
}

// Only a field marked NotNull runs a search and takes a row, by key when there is a key column and
// otherwise by text. Other fields just show the text.
void TMyEditGrid::LoadFieldText(const QString& text) {
    if (!NotNull())
        SetTextQuietly(text);
    else if (!key_name_.isEmpty())
        SetKeyValue(text);
    else
        SetValue(text);
}

// With a key column the stored value is the key and not the text on show, matching how
// LoadFieldText reads it.
QString TMyEditGrid::FieldText() const {
    return key_name_.isEmpty() ? text() : key_value_;
}

void TMyEditGrid::ResetQuietly() {
    quiet_ = true;
    Reset();
    quiet_ = false;
    // The key goes as well, since FieldText would otherwise still give the old one.
    key_value_.clear();
}

}  // namespace orvane::client
