#pragma once
// The stay a screen works on: the "住院编号" look-up, the summary labels its row fills by caption,
// and the stay's prepayment, charges and balance from the server.

#include <QObject>
#include <QString>
#include <functional>
#include <map>

namespace orvane::client {

class TMyEditGrid;
class TMyLabel;

namespace inpatient {

inline const QString kInWard = QStringLiteral("在院");
inline const QString kDischarged = QStringLiteral("已出院");

class TStayPicker : public QObject {
    Q_OBJECT
  public:
    // The summary captions every stay screen shows.
    static const char* const kCaptions[10];

    // Creates the look-up (search `search`), the summary labels and, with `balance`, the three
    // amount labels on `panel`; `place` lays each control out in order.
    TStayPicker(QWidget* panel, const char* search, bool balance, const std::function<void(QWidget*)>& place);

    TMyEditGrid* InpatientSN = nullptr;
    TMyLabel *LblPrepay = nullptr, *LblChargeUp = nullptr, *LblBalance = nullptr;
    // The screen's mode, sent with the search.
    std::function<QString()> Mode;
    // Runs after a stay was taken (or the choice emptied) and its balance read.
    std::function<void()> OnChosen;

    // A summary label's text ("" for an unknown caption).
    QString Value(const char* caption) const;
    bool InWard() const { return Value("在院状态") == kInWard; }
    // Reads the balance of the stay shown; a server error is shown and leaves the amounts.
    void ShowBalance();

  private:
    std::map<QString, TMyLabel*> labels_;
};

}  // namespace inpatient
}  // namespace orvane::client
