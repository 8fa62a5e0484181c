#pragma once
// The in-memory data set both programs use, and its "BinBufDataset" packet.
//
// Packet layout (integers little-endian):
//   "BinBufDataset"                      13 bytes
//   column count                         u16
//   per column: name, display name       each u32 length + bytes (UTF-8)
//               size                     u16 (bytes for text columns; 0 = unbounded)
//               data type                u16: 1 text, 3 32-bit integer, 8 decimal, 16 long text
//               read-only                u8: 1 or 0
//   seed                                 u32 (next auto-increment value)
//   rows, until the end:                 0xFE, row state u8 (0 none, 1 inserted, 2 modified),
//                                        u32 update order when the state is not 0,
//                                        then one value per column, in column order.
//
// Value encoding inside a row: every value starts with an unsigned LEB128 varint v
// (7 bits per byte, low group first, high bit = more follows; at most 5 bytes).
//   v == 0                 the value is null (in every column type).
//   (v is at most 2^32: an integer column needs the full 32-bit zigzag range plus one.)
//   integer column (3):    the value is zigzag-decoded (v - 1): 0,-1,1,-2 ... <- 0,1,2,3 ...
//   text (1), decimal (8), long text (16): v - 1 bytes of UTF-8 text follow. A decimal is its
//                          plain decimal text ("-12.50", ".5", "1e-3"); an empty text is v == 1.
// A text value never exceeds the size of its text column (0 = no limit).
// Rows keep these bytes as they are in memory, so loading and saving copy them in bulk.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "protocol/bytes.h"

namespace orvane::protocol {

enum class TFieldType : std::uint16_t {
    String = 1,   // text of at most Size bytes
    Integer = 3,  // 32-bit signed integer
    BCD = 8,      // exact decimal, kept as its decimal text
    Memo = 16,    // long text
};

struct TColumnDef {
    std::string Name;
    std::string DisplayName;
    std::uint16_t Size = 0;
    TFieldType DataType = TFieldType::String;
    bool ReadOnly = false;
    bool operator==(const TColumnDef&) const = default;
};

// The bookkeeping columns of every transfer data set.
inline constexpr std::string_view kRowNoColumn = "序号";
inline constexpr std::string_view kUpdateStatusColumn = "UpdateStatus";
inline constexpr std::string_view kNoSortColumn = "NoSort";

// The program's own change marks, carried in the "UpdateStatus" column.
enum UpdateStatus : std::int32_t {
    kStatusUnchanged = 0,
    kStatusInserted = 1,
    kStatusModified = 2,
    kStatusDeleted = 3,
};

// The data set's own change log state of a row (the row-state byte of the packet).
enum class TRowState : std::uint8_t { None = 0, Inserted = 1, Modified = 2 };

enum class TDataSetState { Browse, Edit, Insert };

// Misuse of a data set (unknown field, not in edit state, a value the field cannot hold).
class DataSetError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "[+-]digits[.digits][e[+-]digits]" (".5" and "5." too): what a decimal column holds.
bool IsDecimalText(std::string_view s);

// Writes a packet straight into a byte buffer, for producers that have no data set to save.
// The caller writes exactly one value per column for every row, matching the column types.
class TPacketWriter {
  public:
    // Appends the tag, the columns and the seed to out.
    TPacketWriter(Bytes& out, const std::vector<TColumnDef>& columns, std::uint32_t seed = 1);

    void BeginRow(TRowState state = TRowState::None, std::uint32_t order = 0);
    void Null();
    void Integer(std::int32_t value);
    // Text, decimal or long text; the caller keeps it within the column size.
    void Text(std::string_view value);

  private:
    Bytes& out_;
};

class TDataSet;

// Columns of one data set (and of one packet): room for the widest cross tab, and a bound on
// what a crafted packet can make the reader do.
inline constexpr std::size_t kMaxColumns = 4096;

// A handle on one column of a data set; values are those of the current row.
class TField {
  public:
    TField(TDataSet& ds, int index) : ds_(&ds), index_(index) {}

    int Index() const { return index_; }
    const TColumnDef& Def() const;
    const std::string& FieldName() const { return Def().Name; }
    TFieldType DataType() const { return Def().DataType; }
    bool ReadOnly() const { return Def().ReadOnly; }
    void SetReadOnly(bool on);

    bool IsNull() const;
    std::string AsString() const;
    std::int32_t AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;

    void SetString(std::string_view value);
    void SetInteger(std::int32_t value);
    void SetFloat(double value);
    void SetBoolean(bool value);
    void SetNull();

  private:
    TDataSet* ds_;
    int index_;
};

class TDataSet {
  public:
    TDataSet() = default;
    TDataSet(const TDataSet&) = default;
    TDataSet& operator=(const TDataSet&) = default;
    TDataSet(TDataSet&&) noexcept = default;
    TDataSet& operator=(TDataSet&&) noexcept = default;

    // ---- Structure.
    // Drops columns, rows, the sort order and any pending edit.
    void Clear();
    // Drops the rows only.
    void EmptyDataSet();
    // Adds a column; only while there are no rows. Names are unique ignoring ASCII case.
    int AddColumn(TColumnDef def);
    int AddColumn(std::string name, TFieldType type, std::uint16_t size = 0,
                  bool read_only = false);
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    const std::vector<TColumnDef>& Columns() const { return columns_; }
    const TColumnDef& Column(int index) const;
    void SetColumnReadOnly(int index, bool on);
    // Index of the column named so (ignoring ASCII case), or -1.
    int FindColumn(std::string_view name) const;
    // As FindColumn, but an unknown name raises DataSetError.
    int ColumnIndex(std::string_view name) const;
    TField FieldByName(std::string_view name) { return TField(*this, ColumnIndex(name)); }
    std::optional<TField> FindField(std::string_view name);
    TField Fields(int index);

    // Bytes the rows hold in memory (value bytes, row table, order vectors), for measurements.
    std::size_t MemoryUsage() const;

    std::uint32_t Seed() const { return seed_; }
    void SetSeed(std::uint32_t seed) { seed_ = seed; }

    // ---- Navigation (each posts a pending edit first).
    std::size_t RecordCount() const { return base_.size(); }
    bool IsEmpty() const { return base_.empty(); }
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return eof_ || base_.empty(); }
    bool Bof() const { return bof_ || base_.empty(); }
    // 1-based position of the current row in the present order; 0 when empty.
    std::size_t RecNo() const { return base_.empty() ? 0 : pos_ + 1; }
    void SetRecNo(std::size_t rec_no);
    // Moves to the first row (in the present order) whose column value, as text, equals value.
    bool Locate(std::string_view column, std::string_view value);

    // ---- Values of the current row (the pending edit while editing). Null reads as "" and 0.
    bool IsNull(int column) const;
    std::string AsString(int column) const;
    std::int32_t AsInteger(int column) const;
    double AsFloat(int column) const;
    bool AsBoolean(int column) const;
    // Setting needs Edit or Insert state and a column that is not read-only. A text longer than
    // its text column is cut to the column size, never inside a UTF-8 character. "" sets an
    // integer or decimal column to null; any other text that is no number raises DataSetError.
    void SetString(int column, std::string_view value);
    void SetInteger(int column, std::int32_t value);
    void SetFloat(int column, double value);
    void SetBoolean(int column, bool value);
    void SetNull(int column);
    TRowState RowState() const;

    // ---- Rows as a view draws them, without moving: the present order, with a row being inserted
    // at the place it takes until posted (the end after Append, before the current row after
    // Insert); the row being edited or inserted shows its pending values.
    std::size_t ViewCount() const;
    std::size_t ViewCurrent() const;
    bool ViewIsNull(std::size_t index, int column) const;
    std::string ViewString(std::size_t index, int column) const;

    // ---- Editing.
    TDataSetState State() const { return state_; }
    // Edits the current row (an empty data set appends instead).
    void Edit();
    // A new row, all null, placed at the end (Append) or before the current row (Insert) when
    // posted; with a sort order it goes where the order puts it.
    void Append();
    void Insert();
    void Post();
    void Cancel();
    // Deletes the current row; the following row becomes current (the new last at the end).
    void Delete();
    // Forgets the row states (all rows become unchanged).
    void MergeChangeLog();

    // ---- Sort order. A list without "_desc" is stored as "NoSort;" + list and sorts ascending
    // (rows with a non-zero NoSort stay last); a list containing "_desc" loses its last five
    // characters and sorts descending by the rest. Reading gives the stored list, with "_desc"
    // appended for a descending sort. "" returns to the default order (the order of loading and
    // appending). An unknown field raises DataSetError; a missing NoSort column is passed over.
    // Nulls come first ascending; equal rows keep their default order.
    void SetIndexFieldNames(std::string_view list);
    std::string IndexFieldNames() const;

    // ---- Packet. Saving posts a pending edit and writes the rows in the present order.
    Bytes SaveToBytes();
    void SaveTo(Bytes& out);
    // Clears, then loads a packet. A malformed packet raises ReadError and leaves the data set
    // empty.
    void LoadFrom(std::string_view packet);

  private:
    friend class TField;

    struct Row {
        std::uint64_t offset = 0;  // into arena_
        std::uint32_t length = 0;
        std::uint32_t order = 0;  // update order of the change log
        TRowState state = TRowState::None;
    };
    // One value decoded: text points into the arena or the edit buffer.
    struct Cell {
        bool null = true;
        std::int32_t integer = 0;
        std::string_view text;
    };
    struct EditValue {
        bool null = true;
        std::int32_t integer = 0;
        std::string text;
    };

    const std::vector<std::uint32_t>& Order() const { return sorted_ ? view_ : base_; }
    std::uint32_t CurrentId() const;
    Cell ReadCell(const Row& row, int column) const;
    Cell CurrentCell(int column) const;
    Cell ViewCell(std::size_t index, int column) const;
    EditValue& Writable(int column);
    void CheckColumn(int column) const;
    void CheckBrowseMode();
    std::uint32_t StoreRow(const std::vector<EditValue>& values, std::uint32_t reuse_id,
                           bool reuse);
    void ReleaseRow(std::uint32_t id);
    void MaybeCompact();
    void ApplySort();
    bool Less(std::uint32_t a, std::uint32_t b) const;
    std::size_t PlaceInView(std::uint32_t id);
    void LoadRows(std::string_view rows);

    std::vector<TColumnDef> columns_;
    std::unordered_map<std::string, int> column_index_;  // ASCII-lower-case name -> column
    void PushColumn(TColumnDef def);
    std::uint32_t seed_ = 1;

    std::string arena_;                // the value bytes of every row, back to back
    std::size_t garbage_ = 0;          // arena bytes no row refers to any more
    std::vector<Row> rows_;            // slots, addressed by row id
    std::vector<std::uint32_t> free_;  // slots of deleted rows
    std::vector<std::uint32_t> base_;  // row ids in default order
    std::vector<std::uint32_t> view_;  // row ids in sort order (when sorted_)
    bool sorted_ = false;
    std::vector<int> sort_columns_;
    bool descending_ = false;
    std::string index_names_;  // the stored list, without "_desc"

    std::size_t pos_ = 0;
    bool eof_ = true;
    bool bof_ = true;

    TDataSetState state_ = TDataSetState::Browse;
    std::vector<EditValue> buffer_;  // the row being edited or inserted
    bool appending_ = false;         // Append (not Insert) started the pending row
    std::uint32_t change_counter_ = 0;
};

// Clears the data set and loads the packet (raises ReadError for a packet it cannot read).
void StreamToDataSet(std::string_view stream, TDataSet& ds);

}  // namespace orvane::protocol
