#pragma once
// The data grid of the control pack (TMyGrid) over its own in-memory data set, with per-user
// column settings kept on the server, and the look-up edit (TMyEditGrid) that drops down a
// grid of matches while the user types.

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "client/controls/my_edit.h"
#include "client/controls/related_grid.h"
#include "protocol/dataset.h"
#include "protocol/records.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace orvane::client {

class TMyGrid;

using TNotify = std::function<void()>;
// Lets a screen colour one cell: the view row, the data-set column and the drawing options.
using TPrepareCanvas = std::function<void(int row, int field, QStyleOptionViewItem& option)>;
// Called for every drawn cell; screens place their pop-up editors over the focused one.
using TDrawColumnCell = std::function<void(const QRect& rect, int row, int field, bool focused)>;
// Whether one cell of an editable column is read-only (lines of a kind of their own).
using TCellReadOnly = std::function<bool(int row, int field)>;

// True for "序号", "UpdateStatus" and "NoSort", the columns of the transfer bookkeeping.
bool IsBookkeepingField(const QString& name);
// The value as a display format shows it ("0.00", "#,##0.00", "yyyy-mm-dd hh:nn"); texts that
// do not fit the format are shown as they are.
QString FormatDisplay(const QString& text, const QString& format);

// One grid column: a field of the data set with its title, format and flags. A handle; it stays
// valid until the grid loads other data.
class TGridColumn {
  public:
    TGridColumn(TMyGrid* grid, int field) : grid_(grid), field_(field) {}

    int Field() const { return field_; }
    QString FieldName() const;
    // Position among the grid's columns.
    int Index() const;
    void SetIndex(int index);
    bool Visible() const;
    void SetVisible(bool on);
    int Width() const;
    void SetWidth(int width);
    QString DisplayFormat() const;
    void SetDisplayFormat(const QString& format);
    QString Title() const;
    void SetTitle(const QString& title);
    // Shows the name of each key value (a column of keys picked from a list); other values
    // as they are.
    void SetDisplayNames(const QHash<QString, QString>& names);
    // The column's own flag or its field's.
    bool ReadOnly() const;
    void SetReadOnly(bool on);
    // "SkipNext" (any case) makes Enter pass the column over.
    QString ValueChecked() const;
    void SetValueChecked(const QString& value);
    bool SkipNext() const;

  private:
    TMyGrid* grid_;
    int field_;
};

// The model over the grid's data set: reads the values in place, so a million rows cost nothing
// until they are drawn.
class TGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit TGridModel(TMyGrid* grid);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  private:
    friend class TMyGrid;
    TMyGrid* grid_;
    int rows_ = 0;
    int columns_ = 0;
};

class TMyGrid : public QTableView, public TRelatedGrid {
    Q_OBJECT
  public:
    explicit TMyGrid(QWidget* parent = nullptr);
    ~TMyGrid() override;

    protocol::TDataSet& DataSet() { return data_; }
    const protocol::TDataSet& DataSet() const { return data_; }
    TGridModel* Model() const { return model_; }

    // Replaces the data with a data-set stream, hides the bookkeeping columns, then applies the
    // column settings (OnLoadColumnsSets) or sizes the columns to their contents.
    void LoadData(std::string_view stream);
    // Empties the grid: no columns, no rows.
    void Close();
    // After the program changed the data set (rows added, removed, moved, values set).
    void Refresh();
    // After values of the current row changed.
    void RowChanged();

    // ---- Columns, in their current order (the bookkeeping "UpdateStatus" and "NoSort" are no
    // grid columns).
    int ColumnCount() const;
    TGridColumn Column(int index);
    std::optional<TGridColumn> ColumnByField(const QString& name);
    void AutoSizeColumns();
    // Columns the screen works with but never shows ("ID", "HandleSN"): hidden now and after
    // every load, never offered by the column chooser, never shown by stored column settings.
    void SetKeyFields(const QStringList& names);
    bool IsKeyField(const QString& name) const { return key_fields_.contains(name); }
    // Position of the current cell's column, -1 without a current cell.
    int SelectedIndex() const;
    void SetSelectedIndex(int index);
    // The text a cell shows (display format applied).
    QString CellText(int row, int field) const;

    // ---- Footer: a line under the rows with a caption under one column and the sums of others,
    // kept current while the rows change. Sums are exact (fixed point, four places).
    void SetFooter(const QString& caption_field, const QString& caption,
                   const QStringList& sum_fields);
    QWidget* Footer() const { return footer_; }
    // The sum of a column over every row, in ten-thousandths; texts that are no number count 0.
    std::int64_t ColumnSum(const QString& field) const;
    // What the footer shows under a column ("" for none).
    QString FooterText(const QString& field) const;

    // ---- Properties.
    TNotify OnLoadColumnsSets;
    TNotify OnSaveColumnsSets;
    TPrepareCanvas OnPrepareCanvas;
    TDrawColumnCell OnDrawColumnCell;
    TCellReadOnly OnCellReadOnly;
    bool EnabledColumnSets() const { return enabled_column_sets_; }
    void SetEnabledColumnSets(bool on) { enabled_column_sets_ = on; }
    bool Enter2Next() const { return enter2next_; }
    void SetEnter2Next(bool on) { enter2next_ = on; }
    QString Version() const;
    void SetVersion(const QString&) {}  // fixed
    // Whether the user may edit cells (whole-row selection never edits).
    bool Editable() const { return editable_; }
    void SetEditable(bool on);
    bool RowSelect() const;

    // ---- Moving on (Enter, Tab and the pop-up editors).
    void MoveToNextEditableCell();
    void MoveToNextVisibleCell();

    // ---- Column chooser.
    QWidget* ColumnChooser() const { return chooser_; }
    QListWidget* ColumnChooserList() const { return chooser_list_; }
    QPushButton* ColumnChooserSave() const { return chooser_save_; }
    // What a release over the top-left corner does.
    void ShowColumnChooser();
    QWidget* CornerCell() const { return corner_; }

    // ---- TRelatedGrid.
    QWidget* GridWidget() override { return this; }
    void SetCurrentText(const QString& column, const QString& value) override;
    void MoveOn() override { MoveToNextEditableCell(); }
    void SetRowSelect(bool on) override;
    void ClearDrawCellHandler() override { OnDrawColumnCell = nullptr; }

  protected:
    bool event(QEvent* e) override;
    void updateGeometries() override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

  private:
    friend class TGridColumn;
    friend class TGridModel;
    friend class TGridDelegate;

    struct ColumnProps {
        QString title;
        QString display_format;
        QString value_checked;
        QHash<QString, QString> display_names;
        bool read_only = false;
        int hidden_width = 0;
    };

    // What a cell shows, for a row and field in range.
    QString DisplayText(int row, int field) const;
    void MoveToNext(bool editable_only);
    void SelectCell(int row, int index);
    void SyncCurrent();
    void SetRecNoFromView(int row);
    int LogicalAt(int index) const;
    void ChooserItemChanged(QListWidgetItem* item);

    protocol::TDataSet data_;
    TGridModel* model_ = nullptr;
    std::vector<ColumnProps> props_;
    std::vector<bool> bookkeeping_;
    QStringList key_fields_;
    bool enabled_column_sets_ = false;
    bool enter2next_ = true;
    bool editable_ = true;
    bool syncing_ = false;
    QWidget* chooser_ = nullptr;
    QListWidget* chooser_list_ = nullptr;
    QPushButton* chooser_save_ = nullptr;
    QWidget* corner_ = nullptr;
    QWidget* footer_ = nullptr;
    QString footer_caption_field_;
    QString footer_caption_;
    QStringList footer_sums_;
    // Characters' advances in the font they were measured in, for sizing columns.
    QFont advances_font_;
    QHash<char32_t, qreal> advances_;
};

// Reads the settings saved for the grid name and applies them (none saved: automatic sizing).
void LoadColumnsSets(const QString& grid_name, TMyGrid* grid);
// Saves the grid's present columns under the grid name.
void SaveColumnsSets(const QString& grid_name, TMyGrid* grid);
// The two halves without the server: applying a list, and the list of the present columns.
void ApplyColumnsSets(TMyGrid* grid, const protocol::TColumnsSets& sets);
protocol::TColumnsSets CollectColumnsSets(TMyGrid* grid);

inline constexpr int kDefaultColumnWidth = 75;
inline constexpr int kMaxColumnWidth = 600;

// An edit that searches while the user types and drops down a grid of matches below itself.
class TMyEditGrid : public TMyEdit {
    Q_OBJECT
  public:
    explicit TMyEditGrid(QWidget* parent = nullptr);
    ~TMyEditGrid() override;

    // The screen's search: it fills SearchGrid() (typically with GetSearch).
    TNotify OnChange;
    TNotify OnSetedValue;
    void SetOnGridPrepareCanvas(TPrepareCanvas f);
    void SetOnGridLoadColumnsSets(TNotify f);
    void SetOnGridSaveColumnsSets(TNotify f);

    bool EnterList() const { return enter_list_; }
    void SetEnterList(bool on) { enter_list_ = on; }
    bool AutoWidth() const { return auto_width_; }
    void SetAutoWidth(bool on) { auto_width_ = on; }
    bool AutoNext() const { return auto_next_; }
    void SetAutoNext(bool on) { auto_next_ = on; }
    bool EnableChange() const { return enable_change_; }
    void SetEnableChange(bool on) { enable_change_ = on; }
    TMyGrid* SearchGrid() const { return grid_; }
    TMyGrid* RelatedCtrl() const { return related_; }
    void SetRelatedCtrl(TMyGrid* grid) { related_ = grid; }
    QString KeyName() const { return key_name_; }
    void SetKeyName(const QString& name) { key_name_ = name; }
    // The KeyName column of the chosen row.
    QString KeyValue() const { return key_value_; }
    // A column of the row the last choice took ("" when it took none or lacks the column); the
    // screens read it in OnSetedValue, after the list is closed.
    QString ChosenValue(const QString& column) const;
    // Set while SetValue or SetKeyValue runs the screen's search.
    bool SetByProgram() const { return by_program_; }
    // Set while SetKeyValue runs the search: the screen searches by KeyValue().
    bool SearchByKey() const { return by_key_; }
    QTimer* SearchTimer() { return &timer_; }
    bool ListShown() const { return grid_ && !grid_->isHidden(); }

    // Puts the text in as if chosen: searches for it and takes the first match.
    void SetValue(const QString& text);
    // Puts the key in as if the row with it was chosen (needs a KeyName and a key).
    void SetKeyValue(const QString& key);
    void ShowList();

    void LoadFieldText(const QString& text) override;
    QString FieldText() const override;
    void ResetQuietly() override;

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    void SetTextQuietly(const QString& text);
    void RunSearch();
    void TimerFired();
    void MoveList(int delta);
    void TakeRow();
    void HandOver(bool empty);

    QPointer<TMyGrid> grid_;
    QTimer timer_;
    TMyGrid* related_ = nullptr;
    QString key_name_;
    QString key_value_;
    protocol::TDataSet chosen_;
    QString last_text_;
    bool enter_list_ = true;
    bool auto_width_ = true;
    bool auto_next_ = true;
    bool enable_change_ = true;
    bool quiet_ = false;
    bool accept_ = false;
    bool by_mouse_ = false;
    bool by_program_ = false;
    bool empty_choice_ = false;
    bool by_key_ = false;
};

}  // namespace orvane::client
