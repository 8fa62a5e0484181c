#include "client/modules/orders/order_names.h"

namespace orvane::client::orders {

bool IsDrugKind(const QString& kind) {
    return kind == QStringLiteral("西药") || kind == QStringLiteral("中草药") || kind == QStringLiteral("中成药");
}

}  // namespace orvane::client::orders
