#pragma once
// Layouts made by the program: a plain table for a screen whose report has no stored layout
// yet, and the layouts the site ships (site/reports).

#include <QByteArray>
#include <QString>
#include <vector>

#include "client/report/report_layout.h"
#include "client/report/report_render.h"

namespace orvane::client::report {

// A table of the columns: title band with [医院名称] and the title, column header with the
// captions, one detail line per row, page footer with [打印日期] and "第 [页码] 页 / 共 [总页数]
// 页". Wide tables turn the page to landscape and then shrink the font.
TReportLayout DefaultListLayout(const QString& title, const std::vector<TReportColumn>& columns,
                                const TReportData& data);
// The same for the data's visible columns.
TReportLayout DefaultListLayout(const QString& title, const TReportData& data);

// The stored layout, or the default table when nothing is stored yet (empty bytes).
// Raises TReportError for stored bytes that are no valid layout.
TReportLayout LayoutOrDefault(const QByteArray& stored, const QString& title,
                              const TReportData& data);

struct TSiteLayout {
    QString Name;  // ReportName
    TReportLayout Layout;
    bool AnyData = false;  // arranges whatever columns it is given (not one screen's)
};
// The layouts of the default site: "DefaultList" (any list, columns arranged when printed),
// "DefaultDetail" (one record as caption/value lines), and the screens' own: "RegisterInvoice"
// (the registration receipt), "PatientRecord" (a patient's visits).
std::vector<TSiteLayout> SiteLayouts();

}  // namespace orvane::client::report
