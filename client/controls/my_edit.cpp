/*
 * Validates a line edit as text, whole number or decimal, optionally against a constraint made of
 * an operator and a value. IsValid runs Check, lets an empty optional field pass and marks the
 * result, while Enter can be turned into a Tab through PostTab.
 */
#include "client/controls/my_edit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <cmath>

namespace orvane::client {
namespace {

// Surrounding blanks are allowed, but an empty text or "12.0" fails.
bool ToInt64(const QString& s, qint64& v) {
    bool ok = false;
    v = s.trimmed().toLongLong(&ok);
    return ok;
}

bool ToDouble(const QString& s, double& v) {
    bool ok = false;
    v = s.trimmed().toDouble(&ok);
    return ok && std::isfinite(v);
}

template <typename T>
bool Compare(const QString& op, T a, T b) {
    if (op == ">") return a > b;
    if (op == ">=") return a >= b;
    if (op == "=") return a == b;
    if (op == "<=") return a <= b;
    if (op == "<") return a < b;
    if (op == "<>") return a != b;
    return true;  // no constraint
}

}  // namespace

// The events are queued, so the Tab is handled after the current key handler has returned. The
// event queue owns and deletes them.
void PostTab(QWidget* w) {
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier));
}

TMyEdit::TMyEdit(QWidget* parent) : QLineEdit(parent) {
    InitBound(this);
    resize(100, height());
}

void TMyEdit::SetDefaultValue(const QString& v) {
    default_value_ = v;
    setText(v);
}

void TMyEdit::Reset() {
    setText(default_value_);
}

bool TMyEdit::Check() const {
    const QString t = text();
    switch (data_type_) {
        case TDataType::Str:
            if (NotNull() && t.isEmpty()) return false;
            // Text knows only "=" and "<>", both ignoring case; any other operator leaves it
            // unconstrained.
            if (constraint_type_.compare("=", Qt::CaseInsensitive) == 0) {
                return t.compare(constraint_value_, Qt::CaseInsensitive) == 0;
            }
            if (constraint_type_ == "<>")
                return t.compare(constraint_value_, Qt::CaseInsensitive) != 0;
            return true;
        case TDataType::Int: {
            qint64 v = 0, c = 0;
            if (!ToInt64(t, v)) return false;
            if (constraint_type_.isEmpty()) return true;
            // A constraint value that is no number fails the field. With ">" and "0", the input
            // "5" passes and "0" does not.
            return ToInt64(constraint_value_, c) && Compare(constraint_type_, v, c);
        }
        case TDataType::Dec: {
            double v = 0, c = 0;
            if (!ToDouble(t, v)) return false;
            if (constraint_type_.isEmpty()) return true;
            return ToDouble(constraint_value_, c) && Compare(constraint_type_, v, c);
        }
    }
    return false;
}

bool TMyEdit::IsValid() {
    if (Check()) return Mark(true);
    // An empty optional field is always fine.
    if (!NotNull() && text().isEmpty()) return Mark(true);
    return Mark(false);
}

void TMyEdit::keyPressEvent(QKeyEvent* event) {
    if (enter2tab_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        PostTab(this);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace orvane::client
