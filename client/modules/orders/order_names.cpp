/*
 * Tells drug order lines from the others by their kind, and fills a bed list from the entries of a
 * ward's dictionary.
 */
#include "client/modules/orders/order_names.h"

#include "client/controls/my_combo_box.h"
#include "client/core/globals.h"

namespace orvane::client::orders {

bool IsDrugKind(const QString& kind) {
    return kind == QStringLiteral("西药") || kind == QStringLiteral("中草药") || kind == QStringLiteral("中成药");
}

// A ward without matching entries still gets "全部", so index 0 exists; refilling drops whichever
// bed was chosen before.
void OfferWardBeds(TMyComboBox* beds, const QString& ward) {
    const QString all = QStringLiteral("全部");
    beds->Clear();
    beds->AddItem(all, all);
    const QString list = ward + QStringLiteral("床位");
    for (const protocol::TDict& d : Dicts) {
        if (QString::fromStdString(d.ListName) != list) continue;
        const QString bed = QString::fromStdString(d.ListValue);
        beds->AddItem(bed, bed);
    }
    beds->setCurrentIndex(0);
}

}  // namespace orvane::client::orders
