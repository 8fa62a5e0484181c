/*
 * Handles the inputs of a form as a group: tab order, validation, reset, dictionary lists,
 * locking, and copying values to and from a data-set record. The functions look at the container's
 * direct children only, so inputs in a nested panel need a call of their own. ArrangeTabOrder
 * stores a number on each input, and FirstInput and CheckInputs read it through TabOrderOf to
 * decide which control comes first. LoadInputs and SaveInputs find a control's column through
 * BoundColumn, so both need the same by_name for one form.
 */
#include "client/controls/container_ops.h"

#include <QWidget>
#include <climits>
#include <stdexcept>
#include <vector>

#include "client/controls/my_check.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_misc.h"
#include "client/controls/related_grid.h"
#include "client/core/globals.h"
#include "protocol/codepage.h"

namespace orvane::client {
namespace {

constexpr const char* kTabOrder = "TabOrder";

// Direct child widgets in Qt's child order. The isWidgetType test is what makes the static_cast
// valid, since children also holds plain objects such as layouts and label links.
std::vector<QWidget*> Children(QWidget* container) {
    std::vector<QWidget*> out;
    for (QObject* o : container->children()) {
        if (o->isWidgetType()) out.push_back(static_cast<QWidget*>(o));
    }
    return out;
}

bool Shown(QWidget* w) {
    // Looks at the widget's own hidden state, so a control counts as shown even while its form is
    // not on screen. CanFocus is stricter and needs the whole chain of parents visible and
    // enabled.
    return !w->isHidden();
}
bool Enabled(QWidget* w) {
    return !w->testAttribute(Qt::WA_ForceDisabled);
}
bool CanFocus(QWidget* w) {
    return w->focusPolicy() != Qt::NoFocus && w->isVisible() && w->isEnabled();
}

TBoundControl* Bound(QWidget* w) {
    // A dynamic_cast, because TBoundControl is no QObject and qobject_cast cannot find it. Null
    // for a widget without the mixin.
    return dynamic_cast<TBoundControl*>(w);
}

}  // namespace

int TabOrderOf(QWidget* w) {
    const QVariant v = w->property(kTabOrder);
    if (v.isValid()) return v.toInt();
    // Not arranged: after the arranged ones, in creation order.
    QWidget* parent = w->parentWidget();
    // The third child of its parent gets 10002, behind arranged inputs as long as these number
    // fewer than 10000.
    return parent ? 10000 + static_cast<int>(parent->children().indexOf(w)) : 10000;
}

QString BoundColumn(QWidget* control, bool by_name) {
    if (by_name) {
        QString name = control->objectName();
        // Just one underscore is removed: "_Name" binds to Name, "__Name" to _Name.
        if (name.startsWith('_')) name.remove(0, 1);
        return name;
    }
    TBoundControl* b = Bound(control);
    return b ? b->LabelCaption() : QString();
}

// Numbers the inputs from top to bottom and, at equal height, from left to right, and chains Qt's
// tab order to match. Positions are read at the time of the call, so it has to run again after
// controls are moved.
void ArrangeTabOrder(QWidget* container) {
    static const char* const kKinds[] = {"Edit",     "ComboBox", "Date",   "Memo",
                                         "CheckBox", "ListBox",  "Button", "BitBtn"};
    std::vector<QWidget*> inputs;
    for (QWidget* w : Children(container)) {
        const QString cls = QString::fromLatin1(w->metaObject()->className());
        for (const char* k : kKinds) {
            // A part of the class name is enough, so "Date" also takes in TMyDateTime. A class
            // that matches no entry gets no number and sorts behind the arranged ones.
            if (cls.contains(QLatin1String(k))) {
                inputs.push_back(w);
                break;
            }
        }
    }
    QWidget* previous = nullptr;
    std::vector<bool> done(inputs.size(), false);
    for (std::size_t n = 0; n < inputs.size(); ++n) {
        std::size_t best = inputs.size();
        long long best_key = LLONG_MAX;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            // The row outweighs the column while x stays below 10000: a control at x 300, y 20 has
            // key 200300 and comes before one at x 10, y 50 with 500010. A single pixel of height
            // therefore decides before x does. Equal keys keep child order, because the comparison
            // is strict.
            const long long key = static_cast<long long>(inputs[i]->y()) * 10000 + inputs[i]->x();
            if (!done[i] && key < best_key) {
                best_key = key;
                best = i;
            }
        }
        // best is a valid index here: each pass marks one input, so pass n still finds at least
        // one unmarked.
        done[best] = true;
        QWidget* w = inputs[best];
        w->setProperty(kTabOrder, static_cast<int>(n));
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// Returns the focusable child with the lowest tab order, or null when none can take the focus, for
// instance while the form is not yet visible.
QWidget* FirstInput(QWidget* container) {
    QWidget* found = nullptr;
    int lowest = INT_MAX;
    for (QWidget* w : Children(container)) {
        if (!CanFocus(w)) continue;
        const int order = TabOrderOf(w);
        if (order < lowest) {
            lowest = order;
            found = w;
        }
    }
    return found;
}

// Validates every shown and enabled edit, memo, date and combo box, then reports one of the
// failures by exception. The loop does not stop at the first failure, so IsValid runs on all of
// them and the control with the lowest tab order is named, whatever the child order. Returns
// normally when all are valid.
void CheckInputs(QWidget* container) {
    QWidget* first = nullptr;
    int lowest = INT_MAX;
    bool is_combo = false;
    for (QWidget* w : Children(container)) {
        if (!Shown(w) || !Enabled(w)) continue;
        bool valid = true;
        if (auto* e = qobject_cast<TMyEdit*>(w))
            valid = e->IsValid();
        else if (auto* m = qobject_cast<TMyMemo*>(w))
            valid = m->IsValid();
        else if (auto* d = qobject_cast<TMyDate*>(w))
            valid = d->IsValid();
        else if (auto* c = qobject_cast<TMyComboBox*>(w))
            valid = c->IsValid();
        // Kinds not tested above keep valid true and never fail the check.
        if (valid) continue;
        const int order = TabOrderOf(w);
        if (order < lowest) {
            lowest = order;
            first = w;
            is_combo = qobject_cast<TMyComboBox*>(w) != nullptr;
        }
    }
    if (!first) return;
    // The focus is moved before the throw; a control that cannot take it is still reported.
    if (CanFocus(first)) first->setFocus();
    const QString prefix =
        is_combo ? LanguageTexts.Common.PleaseSelect : LanguageTexts.Common.PleaseFill;
    throw std::runtime_error((prefix + Bound(first)->LabelCaption()).toStdString());
}

void ResetInputs(QWidget* container, const QString& skip) {
    for (QWidget* w : Children(container)) {
        // The control named by skip and those the user cannot see or change keep their values.
        if (w->objectName() == skip || !Shown(w) || !Enabled(w)) continue;
        if (auto* e = qobject_cast<TMyEdit*>(w))
            e->ResetQuietly();
        else if (auto* m = qobject_cast<TMyMemo*>(w))
            m->Reset();
        else if (auto* d = qobject_cast<TMyDate*>(w))
            d->Reset();
        else if (auto* c = qobject_cast<TMyComboBox*>(w))
            c->Reset();
        else if (auto* l = qobject_cast<TMyLabel*>(w))
            l->Reset();
    }
}

namespace {

// Replaces the combo's items with the entries of its dictionary, whose name is compared without
// regard to case. An entry with key 1 and value 启用 shows 启用 and has key 1, or 启用 as its key too
// when values serve as keys. The object name then decides on a preselected item.
void FillCombo(TMyComboBox* combo, bool keys_are_values) {
    combo->Clear();
    const std::string dict = combo->DictName().toStdString();
    for (const protocol::TDict& d : Dicts) {
        if (QString::fromStdString(d.ListName)
                .compare(QString::fromStdString(dict), Qt::CaseInsensitive) != 0)
            continue;
        const QString value = QString::fromStdString(d.ListValue);
        combo->AddItem(value, keys_are_values || combo->ValueKeys()
                                  ? value
                                  : QString::fromStdString(d.ListKey));
    }
    const QString name = combo->objectName();
    if (name.compare("_Enabled", Qt::CaseInsensitive) == 0) {
        // A dictionary without this entry leaves the selection as it is.
        const int i = combo->findText(QString::fromUtf8("启用"), Qt::MatchExactly);
        if (i >= 0) combo->setCurrentIndex(i);
    }
    if (name.contains("Personnel")) {
        const QString me = QString::fromStdString(LoginInfo.TrueName);
        // A control for personnel starts with the logged-in user and is locked to him. If he is
        // missing from the list, nothing is selected and the combo is still locked, except for the
        // administrator.
        const int i = combo->findText(me, Qt::MatchExactly);
        if (i >= 0) {
            combo->setCurrentIndex(i);
            combo->SetLock(true);
        } else if (me != QString::fromUtf8("系统管理员")) {
            // Only the administrator may pick someone else when he is not in the list.
            combo->SetLock(true);
        }
    }
}

}  // namespace

// The target may be a combo itself or a container whose direct child combos are filled.
void FillDictCombos(QWidget* target, bool keys_are_values) {
    if (auto* combo = qobject_cast<TMyComboBox*>(target)) {
        FillCombo(combo, keys_are_values);
        return;
    }
    for (QWidget* w : Children(target)) {
        if (auto* combo = qobject_cast<TMyComboBox*>(w)) FillCombo(combo, keys_are_values);
    }
}

void SetCombosDropDownList(QWidget* container) {
    for (QWidget* w : Children(container)) {
        if (auto* combo = qobject_cast<TMyComboBox*>(w)) {
            // Remembered and set again, so that the switch to a plain list does not lose the
            // selected item.
            const int i = combo->currentIndex();
            combo->setEditable(false);
            combo->setCurrentIndex(i);
        }
    }
}

// Makes a form read-only by disabling its children. A disabled panel disables everything inside
// it; the panels listed here stay enabled, and the controls in them are not touched.
void LockInputs(QWidget* container) {
    static const char* const kKeep[] = {"BtnPrint", "BtnDesign", "BtnCancel",
                                        "PnlInput", "PnlBtns",   "PnlSearch"};
    for (QWidget* w : Children(container)) {
        bool keep = false;
        for (const char* k : kKeep)
            keep = keep || w->objectName().compare(QLatin1String(k), Qt::CaseInsensitive) == 0;
        // Disabling comes first, so the grid and tree branches can enable their widget again:
        // these two are locked by their own means and stay usable for scrolling and reading.
        if (!keep) w->setEnabled(false);
        if (auto* grid = dynamic_cast<TRelatedGrid*>(w)) {
            grid->SetRowSelect(true);
            grid->ClearDrawCellHandler();
            w->setEnabled(true);
        } else if (auto* tree = qobject_cast<TMyCheckTree*>(w)) {
            tree->SetLocked(true);
            w->setEnabled(true);
        }
    }
}

void LoadInputs(protocol::TDataSet& record, QWidget* container, bool combos_only, bool by_name) {
    for (QWidget* w : Children(container)) {
        try {
            if (!Bound(w) || qobject_cast<TMyLabel*>(w)) continue;
            // The column is looked up only when a branch asks for the text, and inside the try, so
            // a failed lookup costs just this control its value.
            const auto text = [&] {
                return QString::fromStdString(
                    record.AsString(record.ColumnIndex(BoundColumn(w, by_name).toStdString())));
            };
            if (auto* c = qobject_cast<TMyComboBox*>(w)) {
                c->SetKey(text());
                continue;
            }
            // Placed after the combo branch: with combos_only set, combos are loaded and
            // everything else is passed over.
            if (combos_only) continue;
            if (auto* e = qobject_cast<TMyEdit*>(w)) {
                e->LoadFieldText(text());
            } else if (auto* m = qobject_cast<TMyMemo*>(w)) {
                m->setText(text());
            } else if (auto* d = qobject_cast<TMyDate*>(w)) {
                // A date column may hold a time of day as well: the date input shows the day.
                const QDate date =
                    QDate::fromString(text().trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
                // "2026-03-05 14:30:00" is cut to "2026-03-05" above. Empty or unreadable text
                // gives an invalid date, and the input keeps what it had.
                if (date.isValid()) d->SetDate(date);
            } else if (auto* dt = qobject_cast<TMyDateTime*>(w)) {
                const QString t = text().trimmed();
                // The whole text has to match a format, so the longest is tried first: "2026-03-05
                // 14:30" fails with seconds and fits the second one. If none fits, the control is
                // left unchanged.
                for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
                    const QDateTime v = QDateTime::fromString(t, QString::fromLatin1(f));
                    if (v.isValid()) {
                        dt->setDateTime(v);
                        break;
                    }
                }
            } else if (auto* g = qobject_cast<TMyCheckGroup*>(w)) {
                g->SetValue(text());
            } else if (auto* tree = qobject_cast<TMyCheckTree*>(w)) {
                tree->SetValue(text());
            }
        } catch (const std::exception&) {
            // This control keeps its value; the others still load.
        }
    }
}

void SaveInputs(QWidget* container, protocol::TDataSet& record, bool by_name) {
    // A record that is only being browsed is put into edit state first; one already being edited
    // or added is taken as it is. Nothing is posted here, which leaves that to the caller.
    if (record.State() == protocol::TDataSetState::Browse) record.Edit();
    for (QWidget* w : Children(container)) {
        try {
            if (!Bound(w) || qobject_cast<TMyLabel*>(w)) continue;
            const auto column = [&] {
                return record.ColumnIndex(BoundColumn(w, by_name).toStdString());
            };
            const auto put = [&](const QString& value) {
                // The record takes its strings in the ANSI code page, while the controls' text
                // arrives here as UTF-8.
                record.SetString(column(), protocol::Utf8ToAnsi(value.toStdString()));
            };
            if (auto* e = qobject_cast<TMyEdit*>(w)) {
                put(e->FieldText());
            } else if (auto* m = qobject_cast<TMyMemo*>(w)) {
                put(m->text());
            } else if (auto* d = qobject_cast<TMyDate*>(w)) {
                // An invalid date turns into an empty string, and that is what gets stored.
                put(d->Date().toString(QStringLiteral("yyyy-MM-dd")));
            } else if (auto* dt = qobject_cast<TMyDateTime*>(w)) {
                // Only these two kinds are written; for any other the record's column stays
                // unchanged.
                if (dt->Kind() == TDateTimeKind::dtkDateTime) {
                    put(dt->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                } else if (dt->Kind() == TDateTimeKind::dtkDate) {
                    put(dt->date().toString(QStringLiteral("yyyy-MM-dd")));
                }
            } else if (auto* c = qobject_cast<TMyComboBox*>(w)) {
                // No selection is stored as null rather than as empty text.
                if (c->Key().isEmpty())
                    record.SetNull(column());
                else
                    put(c->Key());
            } else if (auto* g = qobject_cast<TMyCheckGroup*>(w)) {
                put(g->Value());
            } else if (auto* tree = qobject_cast<TMyCheckTree*>(w)) {
                put(tree->Value());
            }
        } catch (const std::exception&) {
            // A column this record lacks is left alone.
        }
    }
}

}  // namespace orvane::client
