/*
 * Keeps a caption label beside an input control and sets the colours that show whether its value
 * is required or wrong. InitBound creates the label and its TLabelLink and has to run before the
 * position or spacing is used. From then on the link watches the events of both widgets: changes
 * of state go through Follow, which ends in Place, while moves and resizes go to Place directly.
 * The label may be destroyed first, so caption and label colour are reached through BoundLabel,
 * which is then null.
 */
#include "client/controls/bound_label.h"

#include "client/core/language.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace orvane::client {

TLabelLink::TLabelLink(QWidget* control, QLabel* label)
    : QObject(control), control_(control), label_(label) {
    control_->installEventFilter(this);
    label_->installEventFilter(this);
    Follow();
}

TLabelLink::~TLabelLink() {
    // The label belongs to its control and goes with it.
    if (label_) delete label_.data();
}

void TLabelLink::SetPosition(TLabelPosition p) {
    position_ = p;
    Place();
}

void TLabelLink::SetSpacing(int s) {
    spacing_ = s;
    Place();
}

// Works in the parent's coordinates, so both widgets need the same parent. For lpLeft, a control
// at (100, 10) that is 24 high, a 40 by 14 label and spacing 3 put the label at (57, 15).
void TLabelLink::Place() {
    if (!label_) return;
    const QRect c = control_->geometry();
    const QSize l = label_->size();
    switch (position_) {
        case lpAbove:
            label_->move(c.x(), c.y() - spacing_ - l.height());
            break;
        case lpBelow:
            label_->move(c.x(), c.y() + c.height() + spacing_);
            break;
        case lpLeft:
            label_->move(c.x() - spacing_ - l.width(), c.y() + (c.height() - l.height()) / 2);
            break;
        case lpRight:
            label_->move(c.x() + c.width() + spacing_, c.y() + (c.height() - l.height()) / 2);
            break;
    }
}

void TLabelLink::Follow() {
    if (!label_) return;
    // Reparenting hides a widget, so it is done only on a real change and before the visibility is
    // set.
    if (label_->parentWidget() != control_->parentWidget()) {
        label_->setParent(control_->parentWidget());
    }
    // Only a label with a parent may be shown; a top-level label would become a window.
    label_->setVisible(control_->parentWidget() && !control_->isHidden());
    // Reads the control's own disabled flag. isEnabled would also be false when just the parent is
    // disabled, and the label would then be disabled in its own right.
    label_->setEnabled(!control_->testAttribute(Qt::WA_ForceDisabled));
    label_->setLayoutDirection(control_->layoutDirection());
    Place();
}

bool TLabelLink::eventFilter(QObject* watched, QEvent* event) {
    // A label being destroyed still sends events from its QWidget part, when it is no QLabel any
    // more: isNull looks at it without a cast.
    if (label_.isNull()) return false;
    if (watched == control_) {
        switch (event->type()) {
            case QEvent::ParentChange:
            // Sent even while the parent is hidden, when plain Show and Hide events would not
            // come.
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
            case QEvent::EnabledChange:
            case QEvent::LayoutDirectionChange:
                Follow();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                Place();
                break;
            default:
                break;
        }
    } else if (event->type() == QEvent::Resize) {  // the label: only it and the control are watched
        Place();
    }
    return false;
}

QString TBoundControl::LabelCaption() const {
    QLabel* l = BoundLabel();
    return l ? SourceText(l, l->text()) : QString();
}

void TBoundControl::SetLabelCaption(const QString& caption) {
    if (QLabel* l = BoundLabel()) {
        // Drops the source text kept for the old caption before the new one is translated.
        l->setProperty(kSourceTextProperty, QVariant());
        l->setText(caption);
        TranslateWidget(l);
        // The new text may need another width, and a label on the left is placed by its width.
        l->adjustSize();
        link_->Place();
    }
}

void TBoundControl::InitBound(QWidget* self) {
    self_ = self;
    auto* label = new QLabel(self->parentWidget());
    label->setObjectName(QString());
    link_ = new TLabelLink(self, label);
    UpdateLabelColor();
    SetColor(WindowColor());
}

void TBoundControl::SetNotNull(bool on) {
    not_null_ = on;
    UpdateLabelColor();
}

void TBoundControl::SetNotNullColor(const QColor& c) {
    not_null_color_ = c;
    UpdateLabelColor();
}

void TBoundControl::UpdateLabelColor() {
    QLabel* l = BoundLabel();
    if (!l) return;
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText,
               not_null_ ? not_null_color_ : QApplication::palette().color(QPalette::WindowText));
    l->setPalette(p);
}

QColor TBoundControl::WindowColor() {
    return QApplication::palette().color(QPalette::Base);
}

QColor TBoundControl::Color() const {
    return self_->palette().color(QPalette::Base);
}

void TBoundControl::SetColor(const QColor& c) {
    QPalette p = self_->palette();
    p.setColor(QPalette::Base, c);
    // Both roles are set, for widgets that paint their background with either; Color reads back
    // Base.
    p.setColor(QPalette::Button, c);
    self_->setPalette(p);
}

bool TBoundControl::Mark(bool valid) {
    SetColor(valid ? WindowColor() : err_color_);
    return valid;
}

}  // namespace orvane::client
