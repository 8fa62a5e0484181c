#pragma once
// Date and date-time inputs: year-month-day order, Up/Down by a day, PageUp/PageDown by a month.

#include <QDate>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QLineEdit>

#include "client/controls/bound_label.h"

namespace orvane::client {

class TRelatedGrid;

// The system date separator of this program's date texts.
inline constexpr char kDateSeparator = '-';

// A date as "yyyy-mm-dd"-ordered text (one- or two-digit month and day); invalid otherwise.
QDate ParseDate(const QString& text);

// Shows "无效的日期格式，请重新输入" and other control messages; replaceable (tests, screens).
void ShowControlMessage(const QString& text);
using TMessageHandler = void (*)(const QString&);
TMessageHandler SetControlMessageHandler(TMessageHandler handler);

// A date edit with a calendar button; its text may be empty.
class TMyDate : public QLineEdit, public TBoundControl {
    Q_OBJECT
  public:
    explicit TMyDate(QWidget* parent = nullptr);

    QDate Date() const { return ParseDate(text()); }
    void SetDate(const QDate& d);
    QString DefaultValue() const { return default_value_; }
    void SetDefaultValue(const QString& v);
    bool Enter2Tab() const { return enter2tab_; }
    void SetEnter2Tab(bool on) { enter2tab_ = on; }
    TRelatedGrid* RelatedCtrl() const { return related_; }
    void SetRelatedCtrl(TRelatedGrid* grid) { related_ = grid; }

    bool IsValid();
    void Reset() { setText(default_value_); }

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    void PopupCalendar();

    QString default_value_;
    bool enter2tab_ = false;
    TRelatedGrid* related_ = nullptr;
};

enum class TDateTimeKind { dtkDateTime, dtkDate, dtkTime };

// A date-time picker showing year-month-day and hours:minutes.
class TMyDateTime : public QDateTimeEdit, public TBoundControl {
    Q_OBJECT
  public:
    explicit TMyDateTime(QWidget* parent = nullptr);

    TDateTimeKind Kind() const { return kind_; }
    void SetKind(TDateTimeKind k);
    QString DefaultValue() const { return default_value_; }
    void SetDefaultValue(const QString& v);
    bool Enter2Tab() const { return enter2tab_; }
    void SetEnter2Tab(bool on) { enter2tab_ = on; }
    TRelatedGrid* RelatedCtrl() const { return related_; }
    void SetRelatedCtrl(TRelatedGrid* grid) { related_ = grid; }

    bool IsValid();
    void Reset();

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    QString default_value_;
    bool enter2tab_ = false;
    TRelatedGrid* related_ = nullptr;
    TDateTimeKind kind_ = TDateTimeKind::dtkDateTime;
};

// The date keys: the new date for a key press, or an invalid date for other keys.
QDate StepDate(const QDate& d, int key);

}  // namespace orvane::client
