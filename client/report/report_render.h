#pragma once
// Prints a layout over the rows of a data set: pagination, values, drawing onto any painter
// (printer, PDF, preview, the designer's canvas).

#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "client/report/report_layout.h"

class QPainter;
class QPrinter;
class QWidget;
class QPointF;

namespace orvane::protocol {
class TDataSet;
}

namespace orvane::client::report {

// The screen's variables: sets value and answers true for the names it knows.
using TGetValue = std::function<bool(const QString& name, QString& value)>;

// A column printed by the automatic bands and the default layouts.
struct TReportColumn {
    QString Name;
    QString Caption;
    bool Numeric = false;
    int Width = 0;  // 0.1 mm; 0: sized from the captions and values
};

// The rows a report prints, read once from a data set (values as text).
class TReportData {
  public:
    TReportData() = default;
    // Reads every row; the data set's current row is kept.
    explicit TReportData(protocol::TDataSet& ds);
    TReportData(std::vector<QString> columns, std::vector<std::vector<QString>> rows,
                std::vector<bool> numeric = {});

    const std::vector<QString>& ColumnNames() const { return names_; }
    bool IsNumeric(int column) const { return numeric_[column]; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const QString& Value(int row, int column) const { return rows_[row][column]; }
    // Column index ignoring ASCII case, or -1.
    int FindColumn(const QString& name) const;
    // Every column but the bookkeeping ones ("UpdateStatus", "NoSort"), captions = names.
    std::vector<TReportColumn> VisibleColumns() const;

  private:
    std::vector<QString> names_;
    std::vector<bool> numeric_;
    std::vector<std::vector<QString>> rows_;
};

// Display width of a text in half-width characters (CJK counts two).
int TextUnits(const QString& text);
// Widths in 0.1 mm for the columns, filling `width` exactly (fixed widths keep their share);
// width 0 gives the natural widths.
std::vector<int> FitColumnWidths(const std::vector<TReportColumn>& columns, const TReportData& data,
                                 int width, double font_size);

// A value formatted by an object's format (see report_layout.h).
QString FormatValue(const QString& value, const QString& format);

// Draws one object whose band's top-left corner is `origin` (0.1 mm); `text` is what a text
// object shows; px is device pixels per 0.1 mm.
void DrawObject(QPainter& p, const TReportObject& o, const QPointF& origin,
                const TReportFont& default_font, double px, const QString& text);

class TReportRenderer {
  public:
    TReportRenderer(TReportLayout layout, TReportData data, TGetValue get_value = {});

    // Columns of the automatic bands (default: the data's visible columns).
    void SetColumns(std::vector<TReportColumn> columns);
    const TReportLayout& Layout() const { return layout_; }
    const TReportData& Data() const { return data_; }

    int PageCount() const { return static_cast<int>(pages_.size()); }
    // Paints page `page` (0-based) with the paper's top-left corner at the painter's origin.
    void PaintPage(QPainter& p, int page, double px_per_unit) const;
    // A text with its bracketed names replaced, as printed in that row on that page.
    QString Expand(const QString& text, const QString& format, int row, int page) const;

    // Gives the printer the layout's paper, orientation and a full-page coordinate system.
    static void SetUpPrinter(QPrinter& printer, const TReportLayout& layout);
    // Prints every page, or the printer's page range; raises TReportError when it cannot start.
    void Print(QPrinter& printer) const;
    void ExportPdf(const QString& path) const;
    // The preview window (with its print button); returns when it is closed.
    void Preview(QWidget* parent) const;
    // The print dialog, then printing; false when the user cancelled.
    bool PrintWithDialog(QWidget* parent) const;

  private:
    struct Placement {
        const TReportBand* band;
        int y;    // 0.1 mm from the paper's top
        int row;  // the row whose values the band shows, -1 for none
    };
    void Paginate();
    int BandHeight(const TReportBand& band) const;
    QString Resolve(const QString& name, int row, int page) const;
    QString Sum(int column) const;
    void DrawAutoCells(QPainter& p, const TReportBand& band, int y, int row, double px) const;

    TReportLayout layout_;
    TReportData data_;
    TGetValue get_value_;
    std::vector<TReportColumn> columns_;
    std::vector<int> column_widths_;
    std::vector<std::vector<Placement>> pages_;
    mutable std::map<int, QString> sums_;
};

}  // namespace orvane::client::report
