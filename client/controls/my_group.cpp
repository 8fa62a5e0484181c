/*
 * Builds a foldable group: a coloured title bar above a vertical toolbar with one checkable button
 * for each visible action of a category. The constructor creates the widgets once, while
 * ShowFunctions throws the buttons away and rebuilds them for the category it is given. The title
 * setters store their value and push it to the widgets, the colours and font size through
 * StyleTitle. Mouse releases on the title's labels reach TitleClicked through the event filter,
 * which folds or unfolds the group.
 */
#include "client/controls/my_group.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvane::client {

TMyGroup::TMyGroup(QWidget* parent) : QFrame(parent) {
    title_color_ = QApplication::palette().color(QPalette::Base);
    title_background_ = QApplication::palette().color(QPalette::Highlight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    title_ = new QWidget(this);
    title_->setAutoFillBackground(true);
    auto* title_layout = new QHBoxLayout(title_);
    title_layout->setContentsMargins(0, 0, 2, 0);
    title_label_ = new QLabel(title_);
    title_image_ = new QLabel(title_);
    title_image_->setPixmap(style()->standardIcon(QStyle::SP_TitleBarShadeButton).pixmap(16, 16));
    title_layout->addWidget(title_label_, 1);
    title_layout->addWidget(title_image_);
    title_label_->installEventFilter(this);
    title_image_->installEventFilter(this);
    layout->addWidget(title_);

    toolbar_ = new QToolBar(this);
    toolbar_->setOrientation(Qt::Vertical);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar_->setMovable(false);
    // The buttons are as wide as the group: were the toolbar's frame allowed to widen the
    // group, each rebuild of the buttons would widen it again.
    toolbar_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(toolbar_);
    layout->addStretch(1);

    group_ = new QButtonGroup(this);
    group_->setExclusive(true);

    // Pushes the members' initial values into the widgets, so this has to follow the creation of
    // the title and its label.
    SetTitleHeight(title_height_);
    SetTitleCaption(title_caption_);
    StyleTitle();
}

void TMyGroup::SetTitleHeight(int h) {
    title_height_ = h;
    title_->setFixedHeight(h);
}

void TMyGroup::SetTitleCaption(const QString& caption) {
    title_caption_ = caption;
    title_label_->setText(" " + caption);
}

void TMyGroup::SetTitleFontSize(int size) {
    title_font_size_ = size;
    StyleTitle();
}

void TMyGroup::SetTitleColor(const QColor& c) {
    title_color_ = c;
    StyleTitle();
}

void TMyGroup::SetTitleBackground(const QColor& c) {
    title_background_ = c;
    StyleTitle();
}

// The label gets the palette as well as the bar, so the text colour is set on the widget that
// draws it; the bar fills itself with the Window colour.
void TMyGroup::StyleTitle() {
    QFont f = title_label_->font();
    f.setPointSize(title_font_size_);
    title_label_->setFont(f);
    QPalette p = title_->palette();
    p.setColor(QPalette::Window, title_background_);
    p.setColor(QPalette::WindowText, title_color_);
    title_->setPalette(p);
    title_label_->setPalette(p);
}

void TMyGroup::ShowFunctions(const QList<QAction*>& actions, const QString& category,
                             const QString& language) {
    toolbar_->hide();
    for (QToolButton* b : buttons_) {
        group_->removeButton(b);
        delete b;
    }
    // The pointers were just deleted; left in the list, they would be deleted again by the next
    // call.
    buttons_.clear();
    toolbar_->clear();
    category_ = category;

    QList<QAction*> shown;
    for (QAction* a : actions) {
        if (a->isVisible() &&
            a->property("Category").toString().compare(category, Qt::CaseInsensitive) == 0) {
            shown << a;
        }
    }
    // Byte lengths of the UTF-8 captions: a Chinese character is three bytes and about two
    // blanks wide, a Latin letter one byte and about two blanks wide in pairs.
    qsizetype widest = 0;
    for (QAction* a : shown) widest = std::max(widest, a->text().toUtf8().size());
    const int divisor = language.compare("ChineseSimplified", Qt::CaseInsensitive) == 0 ? 3 : 2;

    // Taken from the group's width at the time of the call and kept at zero or above, as a widget
    // cannot have a negative size.
    const int width = std::max(0, this->width() - 5);
    for (QAction* a : shown) {
        const QString caption = a->text().trimmed();
        // Blanks that bring shorter captions to about the width of the widest. With a widest of 12
        // bytes and a caption of 6, divisor 3 gives 6 * 2 / 3 = 4 blanks and divisor 2 gives 6.
        const qsizetype pad = (widest - caption.toUtf8().size()) * 2 / divisor;
        auto* b = new QToolButton(toolbar_);
        b->setText(caption + QString(std::max<qsizetype>(pad, 0), ' '));
        b->setIcon(a->icon());
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setFixedSize(width, item_height_);
        b->setProperty("Action", QVariant::fromValue(static_cast<QObject*>(a)));
        // The action is also the connection's context, so the lambda is dropped with it and cannot
        // trigger a deleted action.
        connect(b, &QToolButton::clicked, a, [a] { a->trigger(); });
        group_->addButton(b);
        toolbar_->addWidget(b);
        buttons_ << b;
    }
    toolbar_->show();
}

void TMyGroup::TitleClicked() {
    if (!can_close_) return;
    folded_ = !folded_;
    if (folded_) {
        setFixedHeight(title_height_ + 4);
    } else {
        // Folding fixed both the minimum and the maximum height, so both must be released before
        // the resize can take effect.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        resize(width(), sizeHint().height());
    }
}

bool TMyGroup::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == title_label_ || watched == title_image_) &&
        event->type() == QEvent::MouseButtonRelease) {
        // The release is consumed even when the group may not close.
        TitleClicked();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace orvane::client
