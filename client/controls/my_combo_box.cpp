/*
 * Keeps a key with each item of an editable combo box and reads or sets the selection by that key.
 * With a related grid it also acts as a pop-up cell editor: gaining focus opens the list, keys
 * move the selection, and losing focus runs LeaveGrid, which writes the key to the grid, hides the
 * box and lets the grid move on. The current index is the state everything relies on, with -1
 * meaning no selection.
 */
#include "client/controls/my_combo_box.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

#include "client/controls/related_grid.h"

namespace orvane::client {

TMyComboBox::TMyComboBox(QWidget* parent) : QComboBox(parent) {
    InitBound(this);
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCurrentIndex(-1);
    resize(100, height());
}

// When several items share a key, the last one's text is kept, whereas ItemIndexOfKey finds the
// first.
QHash<QString, QString> TMyComboBox::Names() const {
    QHash<QString, QString> names;
    for (int i = 0; i < count(); ++i) names.insert(itemData(i).toString(), itemText(i));
    return names;
}

QString TMyComboBox::Key() const {
    const int i = currentIndex();
    return i < 0 ? QString() : itemData(i).toString();
}

int TMyComboBox::ItemIndexOfKey(const QString& key) const {
    for (int i = 0; i < count(); ++i) {
        if (itemData(i).toString() == key) return i;
    }
    return -1;
}

void TMyComboBox::SetKey(const QString& key) {
    setCurrentIndex(ItemIndexOfKey(key));
    // Clears the edit text as well, so that no typed text remains beside an empty selection.
    if (currentIndex() < 0 && isEditable()) setEditText(QString());
}

void TMyComboBox::AddItem(const QString& text, const QString& key) {
    const bool none = currentIndex() < 0;
    addItem(text, key);
    // Adding to an empty list must not select the first item by itself.
    if (none && currentIndex() >= 0) setCurrentIndex(-1);
}

void TMyComboBox::SelectIndex(int index) {
    if (index >= -1 && index < count()) setCurrentIndex(index);
}

// The index is stored even if the list is still too short to select it, so a later Reset can apply
// it once the items are there.
void TMyComboBox::SetDefaultValue(int index) {
    default_value_ = index;
    SelectIndex(index);
}

void TMyComboBox::Reset() {
    SelectIndex(default_value_);
}

// Goes by the selected index, not by the text in the edit, so text alone does not satisfy a
// required field.
bool TMyComboBox::IsValid() {
    return Mark(!(NotNull() && currentIndex() < 0));
}

bool TMyComboBox::event(QEvent* e) {
    if (lock_) {
        switch (e->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::InputMethod:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::NonClientAreaMouseButtonPress:
                // Accepting the event and returning true ends it here, so a wheel turn, for
                // example, is not passed on to the parent. Painting and focus events still reach
                // QComboBox.
                e->accept();
                return true;
            default:
                break;
        }
    }
    return QComboBox::event(e);
}

void TMyComboBox::keyPressEvent(QKeyEvent* e) {
    if (related_) {
        const int last = count() - 1;
        int step = 0;
        switch (e->key()) {
            case Qt::Key_Down:
                step = 1;
                break;
            case Qt::Key_Up:
                step = -1;
                break;
            case Qt::Key_PageDown:
                step = 8;
                break;
            case Qt::Key_PageUp:
                step = -8;
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Ends editing: back to the grid, which runs the leaving step.
                if (QWidget* g = related_->GridWidget()) g->setFocus();
                e->accept();
                return;
            default:
                break;
        }
        if (step != 0) {
            // std::clamp needs its upper bound to be no less than the lower, hence the check for
            // an empty list. With 6 items, PageDown from index 3 gives 11 and stops at 5; Down
            // from -1 selects item 0.
            if (last >= 0) setCurrentIndex(std::clamp(currentIndex() + step, 0, last));
            e->accept();
            return;
        }
    }
    QComboBox::keyPressEvent(e);
}

void TMyComboBox::focusInEvent(QFocusEvent* e) {
    QComboBox::focusInEvent(e);
    if (related_ && !view()->isVisible()) showPopup();
}

void TMyComboBox::focusOutEvent(QFocusEvent* e) {
    QComboBox::focusOutEvent(e);
    // The drop-down list takes the focus while it is open; that is no leaving.
    if (related_ && !isHidden() && e->reason() != Qt::PopupFocusReason && !view()->isVisible()) {
        LeaveGrid();
    }
}

void TMyComboBox::LeaveGrid() {
    // The key must be read before the selection is cleared. An empty key leaves the grid cell as
    // it was.
    const QString key = Key();
    if (!key.isEmpty()) related_->SetCurrentText(LabelCaption(), key);
    setCurrentIndex(-1);
    if (isEditable()) setEditText(QString());
    hide();
    related_->MoveOn();
}

}  // namespace orvane::client
