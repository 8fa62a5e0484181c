/*
 * Builds a check-box group laid out to fit its height and a tree of tri-state nodes loaded from a
 * data set, and turns the state of both into comma-separated text and back. The group reads and
 * sets its boxes directly. The tree keeps the last text given to SetValue in value_, so LoadTree
 * can apply it to new nodes whichever of the two calls comes first, while Value reads the check
 * states themselves. Code here that changes existing nodes raises updating_ first, because a
 * change signals OnItemChanged, which would otherwise treat it as a user's click.
 */
#include "client/controls/my_check.h"

#include <QHash>

#include <QCheckBox>
#include <QGridLayout>
#include <algorithm>
#include <functional>

#include "protocol/dataset.h"

namespace orvane::client {

namespace {

constexpr int kIdRole = Qt::UserRole;
constexpr int kCodeRole = Qt::UserRole + 1;

// Visits a node before its children, which gives Value its tree order. A null item is accepted, so
// callers can pass the Root() of an empty tree.
void ForEach(QTreeWidgetItem* item, const std::function<void(QTreeWidgetItem*)>& f) {
    if (!item) return;
    f(item);
    for (int i = 0; i < item->childCount(); ++i) ForEach(item->child(i), f);
}

// Children first, so that a parent sees the final states of its children.
void ForEachPostOrder(QTreeWidgetItem* item, const std::function<void(QTreeWidgetItem*)>& f) {
    if (!item) return;
    for (int i = 0; i < item->childCount(); ++i) ForEachPostOrder(item->child(i), f);
    f(item);
}

}  // namespace

// ---- TMyCheckGroup

TMyCheckGroup::TMyCheckGroup(QWidget* parent) : QGroupBox(parent) {
    InitBound(this);
    auto* grid = new QGridLayout(this);
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
}

// Deleting the old boxes also takes them out of the layout. The new ones start unchecked, so a
// value has to be set again after the items change.
void TMyCheckGroup::SetItems(const QStringList& captions) {
    qDeleteAll(boxes_);
    boxes_.clear();
    for (const QString& c : captions) {
        boxes_.push_back(new QCheckBox(c, this));
        boxes_.back()->setProperty("orvaneData", true);  // dictionary entries, and the value
    }
    Arrange();
}

void TMyCheckGroup::resizeEvent(QResizeEvent* e) {
    QGroupBox::resizeEvent(e);
    Arrange();
}

void TMyCheckGroup::Arrange() {
    auto* grid = static_cast<QGridLayout*>(layout());
    // Taking a box out of the grid does not delete it; it only frees the old cell before the box
    // gets a new one.
    for (QCheckBox* b : boxes_) grid->removeWidget(b);
    if (boxes_.isEmpty()) return;
    // The group's height is set by the form; a row less than a box tall squeezes the boxes
    // into each other, so more items go into more columns instead.
    const QMargins m = grid->contentsMargins();
    const int free = contentsRect().height() - m.top() - m.bottom();
    const int row = boxes_.front()->sizeHint().height() + std::max(grid->verticalSpacing(), 0);
    // The last row has no gap below it, so one spacing is added to the free height before
    // dividing. With 100 pixels free, boxes 18 high and a spacing of 6, a row takes 24 and (100 +
    // 6) / 24 gives 4 rows; the tenth box (i = 9) then lands in row 1, column 2.
    const int rows = std::max(1, (free + std::max(grid->verticalSpacing(), 0)) / std::max(row, 1));
    for (int i = 0; i < boxes_.size(); ++i) grid->addWidget(boxes_[i], i % rows, i / rows);
}

QStringList TMyCheckGroup::Items() const {
    QStringList out;
    for (const QCheckBox* b : boxes_) out << b->text();
    return out;
}

bool TMyCheckGroup::Checked(int i) const {
    return boxes_.at(i)->isChecked();
}

void TMyCheckGroup::SetChecked(int i, bool on) {
    boxes_.at(i)->setChecked(on);
}

QString TMyCheckGroup::Value() const {
    QString v = QStringLiteral(",");
    for (const QCheckBox* b : boxes_) {
        if (b->isChecked()) v += b->text() + ",";
    }
    return v;
}

// Compares whole parts, so ",AB," leaves a box captioned "A" as it was. Boxes are only switched on
// here; a caller that wants exactly this value must clear the others first.
void TMyCheckGroup::SetValue(const QString& value) {
    const QStringList parts = value.split(',');
    for (QCheckBox* b : boxes_) {
        if (parts.contains(b->text())) b->setChecked(true);
    }
}

// ---- TMyCheckTree

TMyCheckTree::TMyCheckTree(QWidget* parent) : QTreeWidget(parent) {
    InitBound(this);
    setColumnCount(1);
    setHeaderHidden(true);
    connect(this, &QTreeWidget::itemChanged, this, &TMyCheckTree::OnItemChanged);
}

QString TMyCheckTree::CodeOf(const QTreeWidgetItem* item) {
    return item->data(0, kCodeRole).toString();
}
QString TMyCheckTree::IdOf(const QTreeWidgetItem* item) {
    return item->data(0, kIdRole).toString();
}

// LoadTree runs this for each node it makes, so a locked tree stays locked after a reload. Without
// the checkable flag a click no longer changes the mark, but setCheckState still does.
void TMyCheckTree::SetFlags(QTreeWidgetItem* item) {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!locked_) f |= Qt::ItemIsUserCheckable;
    item->setFlags(f);
}

void TMyCheckTree::LoadTree(const protocol::Bytes& stream, const QString& caption_column,
                            const QString& parent_column) {
    protocol::TDataSet ds;
    protocol::StreamToDataSet(stream, ds);
    const int id_col = ds.ColumnIndex("ID");
    const int code_col = ds.ColumnIndex("Code");
    const int caption_col = ds.ColumnIndex(caption_column.toStdString());
    const int parent_col = parent_column.isEmpty() ? -1 : ds.ColumnIndex(parent_column.toStdString());
    QHash<QString, QTreeWidgetItem*> by_id;

    updating_ = true;
    clear();
    auto make = [this](QTreeWidgetItem* parent, const QString& id, const QString& code,
                       const QString& caption) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setText(0, caption);
        item->setData(0, kIdRole, id);
        item->setData(0, kCodeRole, code);
        SetFlags(item);
        item->setCheckState(0, Qt::Unchecked);
        return item;
    };
    // The root's ID "0" lets rows whose parent value is "0" hang directly under it.
    QTreeWidgetItem* root = make(nullptr, "0", "999999", root_caption_);
    by_id.insert(QStringLiteral("0"), root);
    QTreeWidgetItem* level1 = nullptr;
    QTreeWidgetItem* level2 = nullptr;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const QString code = QString::fromStdString(ds.AsString(code_col));
        const QString id = QString::fromStdString(ds.AsString(id_col));
        const QString caption = QString::fromStdString(ds.AsString(caption_col));
        // Only nodes already made can be found, so a parent row has to come before its children in
        // the stream. A row without a match falls through to the code rules below.
        QTreeWidgetItem* parent = parent_col >= 0 ? by_id.value(QString::fromStdString(ds.AsString(parent_col))) : nullptr;
        if (parent) {
            QTreeWidgetItem* item = make(parent, id, code, caption);
            if (!by_id.contains(id)) by_id.insert(id, item);
        } else if (code.contains("0000")) {
            // Here the code decides the level: "010000" goes under the root, "010200" contains
            // only "00" and goes under that node, and "010203" contains neither and goes under
            // "010200". This depends on the rows arriving in code order.
            level1 = make(root, id, code, caption);
            // A new first-level node ends the previous second level; otherwise later rows could
            // hang in the wrong branch.
            level2 = nullptr;
            if (!by_id.contains(id)) by_id.insert(id, level1);
        } else if (code.contains("00")) {
            level2 = make(level1 ? level1 : root, id, code, caption);
        } else {
            // A function without its module row hangs under the nearest node above it.
            make(level2 ? level2 : level1 ? level1 : root, id, code, caption);
        }
    }
    updating_ = false;
    expandAll();
    ApplyValue();
}

QString TMyCheckTree::Value() const {
    QTreeWidgetItem* root = Root();
    if (!root) return QString();
    if (root->checkState(0) == Qt::Checked) return QStringLiteral("All");
    QString v;
    // Starts below the root, so the root's own "999999" is not listed when it is partly checked.
    for (int i = 0; i < root->childCount(); ++i) {
        ForEach(root->child(i), [&v](QTreeWidgetItem* item) {
            if (item->checkState(0) != Qt::Unchecked) v += CodeOf(item) + ",";
        });
    }
    return v;
}

void TMyCheckTree::SetValue(const QString& value) {
    value_ = value;
    ApplyValue();
}

void TMyCheckTree::ApplyValue() {
    updating_ = true;
    const bool all = value_.compare("All", Qt::CaseInsensitive) == 0;
    ForEach(Root(), [&](QTreeWidgetItem* item) {
        // An empty code has to be ruled out first, since every string contains the empty string
        // and such a node would be checked by any value.
        const bool on = all || (!CodeOf(item).isEmpty() && value_.contains(CodeOf(item)));
        item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    });
    // A parent whose children disagree with it shows them partly.
    ForEachPostOrder(Root(), [](QTreeWidgetItem* item) {
        // With the value "010203," only that node starts checked; "010200", then "010000", then
        // the root each find a child that differs and become partly checked. The children-first
        // order carries the mark all the way up.
        const Qt::CheckState self = item->checkState(0);
        for (int i = 0; i < item->childCount(); ++i) {
            const Qt::CheckState c = item->child(i)->checkState(0);
            if ((self == Qt::Unchecked && c != Qt::Unchecked) ||
                (self == Qt::Checked && c != Qt::Checked)) {
                item->setCheckState(0, Qt::PartiallyChecked);
                break;
            }
        }
    });
    updating_ = false;
}

void TMyCheckTree::SetLocked(bool on) {
    locked_ = on;
    // Changing an item's flags also signals itemChanged, so the guard is needed although no check
    // mark changes.
    updating_ = true;
    ForEach(Root(), [this](QTreeWidgetItem* item) { SetFlags(item); });
    updating_ = false;
}

void TMyCheckTree::OnItemChanged(QTreeWidgetItem* item) {
    if (updating_) return;
    updating_ = true;
    // A user's click: the subtree follows, the ancestors summarise their children.
    const Qt::CheckState state =
        item->checkState(0) == Qt::PartiallyChecked ? Qt::Checked : item->checkState(0);
    // The subtree gets one definite state, since a partly checked item was taken as checked above.
    ForEach(item, [state](QTreeWidgetItem* i) { i->setCheckState(0, state); });
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) {
        // Partly checked children count in neither number. With two of three children checked and
        // one partial, checked is 2 and unchecked is 0, so the parent becomes partial. Going
        // upwards, each parent reads children that are already up to date.
        int checked = 0, unchecked = 0;
        for (int i = 0; i < p->childCount(); ++i) {
            const Qt::CheckState c = p->child(i)->checkState(0);
            if (c == Qt::Checked)
                ++checked;
            else if (c == Qt::Unchecked)
                ++unchecked;
        }
        p->setCheckState(0, checked == p->childCount()     ? Qt::Checked
                            : unchecked == p->childCount() ? Qt::Unchecked
                                                           : Qt::PartiallyChecked);
    }
    updating_ = false;
}

}  // namespace orvane::client
