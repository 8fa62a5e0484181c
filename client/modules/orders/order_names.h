#pragma once
// The names the order screens share: the functions that open them and the kinds of order lines.

#include <QString>

namespace orvane::client {
class TMyComboBox;
}

namespace orvane::client::orders {

// The functions of the order book.
inline const QString kLongTerm = QStringLiteral("长期医嘱登记");
inline const QString kTemporary = QStringLiteral("临时医嘱登记");
inline const QString kTechnology = QStringLiteral("医技申请");

// Drug lines: "西药", "中草药", "中成药".
bool IsDrugKind(const QString& kind);

// The beds of a ward (its dictionary "<ward>床位") after "全部", which adds no condition.
void OfferWardBeds(TMyComboBox* beds, const QString& ward);

}  // namespace orvane::client::orders
