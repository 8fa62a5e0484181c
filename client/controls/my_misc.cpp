#include "client/controls/my_misc.h"

namespace orvane::client {

TMyLabel::TMyLabel(QWidget* parent) : QLabel(parent) {
    InitBound(this);
    setProperty("orvaneData", true);  // shows a value, never relabelled
    SetNotNull(true);  // the caption label of a shown value is always blue
    if (QLabel* l = BoundLabel()) {
        QFont f = l->font();
        f.setFamily(font().family());
        f.setPointSize(font().pointSize());
        l->setFont(f);
    }
    setAutoFillBackground(false);
    resize(100, (BoundLabel() ? BoundLabel()->sizeHint().height() : 0) + 3);
}

void TMyLabel::SetDefaultValue(const QString& v) {
    default_value_ = v;
    setText(v);
}

TMyMemo::TMyMemo(QWidget* parent) : QPlainTextEdit(parent) {
    InitBound(this);
}

void TMyMemo::SetDefaultValue(const QString& v) {
    default_value_ = v;
    setPlainText(v);
}

}  // namespace orvane::client
