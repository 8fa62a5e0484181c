/*
 * Implements a text field and a date-time picker for year-month-day dates, with shared helpers for
 * parsing, date keys, Enter and messages. In both controls a key press is tried as a date step
 * first, then as Enter, and only then goes to the Qt base class. With a related grid, losing focus
 * checks the input: a valid value is written to the grid, the control hides and the grid moves on,
 * while an invalid one shows a message and takes the focus back.
 */
#include "client/controls/my_date.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>

#include "client/controls/my_edit.h"
#include "client/controls/related_grid.h"

namespace orvane::client {
namespace {

void DefaultMessage(const QString& text) {
    QMessageBox::information(nullptr, QString(), text);
}

// Shared by all controls that report through ShowControlMessage. It is never null, because the
// setter puts DefaultMessage in place of a null handler.
TMessageHandler g_message = DefaultMessage;

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Enter in a date field: back to the grid it edits for, or on to the next input.
bool HandleEnter(QWidget* self, QKeyEvent* e, TRelatedGrid* related, bool enter2tab) {
    if (!IsEnter(e->key())) return false;
    // Enter is used up here even with neither a grid nor enter2tab, so it does not reach the base
    // class. A grid takes precedence over enter2tab.
    e->accept();
    if (related) {
        if (QWidget* g = related->GridWidget()) g->setFocus();
    } else if (enter2tab) {
        PostTab(self);
    }
    return true;
}

// Lets a text of only blanks and separators, such as "  -  -  ", count as empty.
QString Stripped(QString text) {
    text.remove(' ');
    text.remove(QLatin1Char(kDateSeparator));
    return text;
}

}  // namespace

void ShowControlMessage(const QString& text) {
    g_message(text);
}

// Returns the previous handler so that the caller can put it back later.
TMessageHandler SetControlMessageHandler(TMessageHandler handler) {
    TMessageHandler old = g_message;
    g_message = handler ? handler : DefaultMessage;
    return old;
}

QDate ParseDate(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return {};
    // The pattern checks only the shape; QDate rejects impossible days, so "2024-2-30" matches but
    // gives an invalid date. The year is taken as written: "24-1-5" is the year 24.
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

QDate StepDate(const QDate& d, int key) {
    switch (key) {
        case Qt::Key_Down:
            return d.addDays(1);
        case Qt::Key_Up:
            return d.addDays(-1);
        case Qt::Key_PageDown:
            // A day the target month lacks becomes its last day: 2024-01-31 steps to 2024-02-29,
            // and PageUp from there gives 2024-01-29, not the 31st.
            return d.addMonths(1);
        case Qt::Key_PageUp:
            return d.addMonths(-1);
        default:
            // The invalid date tells the key handlers that this key is not a date step.
            return {};
    }
}

// ---- TMyDate

TMyDate::TMyDate(QWidget* parent) : QLineEdit(parent) {
    InitBound(this);
    resize(100, height());
    QAction* calendar = addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                  QLineEdit::TrailingPosition);
    connect(calendar, &QAction::triggered, this, &TMyDate::PopupCalendar);
}

// An invalid date has an empty text form, so passing one clears the field.
void TMyDate::SetDate(const QDate& d) {
    setText(d.toString(QStringLiteral("yyyy-MM-dd")));
}

void TMyDate::SetDefaultValue(const QString& v) {
    default_value_ = v;
    setText(v);
}

bool TMyDate::IsValid() {
    if (Date().isValid()) return Mark(true);
    // Reached only when the text is no date; it then passes only if the field is optional and
    // holds nothing but blanks and separators.
    return Mark(!NotNull() && Stripped(text()).trimmed().isEmpty());
}

void TMyDate::PopupCalendar() {
    auto* cal = new QCalendarWidget(this);
    cal->setWindowFlags(Qt::Popup);
    // Each press of the button makes a new calendar, which deletes itself when closed.
    cal->setAttribute(Qt::WA_DeleteOnClose);
    if (Date().isValid()) cal->setSelectedDate(Date());
    connect(cal, &QCalendarWidget::clicked, this, [this, cal](const QDate& d) {
        SetDate(d);
        cal->close();
    });
    cal->move(mapToGlobal(QPoint(0, height())));
    cal->show();
}

void TMyDate::keyPressEvent(QKeyEvent* e) {
    const QDate base = Date();
    // An empty or unreadable text has no date to step from, so the arrow keys then go to
    // QLineEdit.
    const QDate stepped = base.isValid() ? StepDate(base, e->key()) : QDate();
    if (stepped.isValid()) {
        SetDate(stepped);
        e->accept();
        return;
    }
    if (HandleEnter(this, e, related_, enter2tab_)) return;
    QLineEdit::keyPressEvent(e);
}

void TMyDate::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // The calendar pop-up takes the focus while it is open; that is no leaving.
    if (!related_ || isHidden() || e->reason() == Qt::PopupFocusReason) return;
    if (IsValid()) {
        // Writes the date in padded form, so "2024-1-5" reaches the grid as "2024-01-05". An empty
        // optional field writes an empty text, which clears the cell.
        const QString value =
            Stripped(text()).isEmpty() ? QString() : Date().toString(QStringLiteral("yyyy-MM-dd"));
        related_->SetCurrentText(LabelCaption(), value);
        hide();
        related_->MoveOn();
    } else {
        ShowControlMessage(QString::fromUtf8("无效的日期格式，请重新输入"));
        // The focus change is still under way inside this handler, so taking the focus back waits
        // for the event loop. With this as context, the call is dropped if the control is
        // destroyed first.
        QTimer::singleShot(0, this, [this] { setFocus(); });
    }
}

// ---- TMyDateTime

TMyDateTime::TMyDateTime(QWidget* parent) : QDateTimeEdit(parent) {
    InitBound(this);
    SetNotNull(true);
    setCalendarPopup(true);
    SetKind(TDateTimeKind::dtkDateTime);
    setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0, 0)));
    resize(100, 20);
}

void TMyDateTime::SetKind(TDateTimeKind k) {
    kind_ = k;
    switch (k) {
        case TDateTimeKind::dtkDateTime:
            setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
            break;
        case TDateTimeKind::dtkDate:
            setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            break;
        case TDateTimeKind::dtkTime:
            setDisplayFormat(QStringLiteral("HH:mm"));
            break;
    }
}

void TMyDateTime::SetDefaultValue(const QString& v) {
    default_value_ = v;
    Reset();
}

void TMyDateTime::Reset() {
    // A format must fit the whole text: "2024-1-5 8:30" fails the first and fits the second, and a
    // date alone gives midnight. If none fits, the current value stays.
    for (const char* f : {"yyyy-M-d H:m:s", "yyyy-M-d H:m", "yyyy-M-d"}) {
        const QDateTime dt =
            QDateTime::fromString(default_value_.trimmed(), QString::fromLatin1(f));
        if (dt.isValid()) {
            setDateTime(dt);
            return;
        }
    }
}

bool TMyDateTime::IsValid() {
    // Only the part before the first blank is parsed as a date. A time-only display has no date
    // part, so that kind passes outright.
    if (ParseDate(text().section(' ', 0, 0)).isValid() || kind_ == TDateTimeKind::dtkTime)
        return Mark(true);
    return Mark(!NotNull() && text().remove(QLatin1Char(kDateSeparator)).trimmed().isEmpty());
}

void TMyDateTime::keyPressEvent(QKeyEvent* e) {
    // The keys move the whole date, not the section under the cursor as QDateTimeEdit would;
    // setDate keeps the time.
    const QDate stepped = StepDate(date(), e->key());
    if (stepped.isValid()) {
        setDate(stepped);
        e->accept();
        return;
    }
    if (HandleEnter(this, e, related_, enter2tab_)) return;
    QDateTimeEdit::keyPressEvent(e);
}

void TMyDateTime::focusOutEvent(QFocusEvent* e) {
    QDateTimeEdit::focusOutEvent(e);
    if (!related_ || isHidden() || e->reason() == Qt::PopupFocusReason) return;
    if (IsValid()) {
        related_->SetCurrentText(LabelCaption(), date().toString(QStringLiteral("yyyy-MM-dd")));
        // Hiding can itself cause a focus loss; the isHidden() test above ends that second call.
        hide();
        related_->MoveOn();
    } else {
        ShowControlMessage(QString::fromUtf8("无效的日期格式，请重新输入"));
        QTimer::singleShot(0, this, [this] { setFocus(); });
    }
}

}  // namespace orvane::client
