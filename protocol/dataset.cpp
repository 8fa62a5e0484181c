/*
 * Holds a table in memory, lets one row at a time be edited, sorts it and converts it to and from
 * a byte packet. Cells sit encoded in arena_; rows_ gives each row id its place there, base_ lists
 * the live ids in natural order and view_ in sorted order. Packet and arena share one cell
 * encoding, so LoadRows checks the bytes once and copies them, and SaveTo copies them back. Edit,
 * Append or Insert fills buffer_, the setters change it, and Post encodes it at the arena's end.
 * Moving the cursor, sorting or saving posts a pending edit first.
 */
#include "protocol/dataset.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "protocol/codepage.h"

namespace orvane::protocol {
namespace {

constexpr std::string_view kTag = "BinBufDataset";
constexpr unsigned char kRowMarker = 0xFE;
// The largest value needed: the zigzag form of the lowest 32-bit integer is 2^32 - 1, and
// PutInteger adds one.
constexpr std::uint64_t kMaxVarint = 0x100000000ULL;  // 2^32

// Seven bits a byte, lowest first, with the high bit set when more follow: 300 becomes AC 02.
void PutVarint(Bytes& out, std::uint64_t v) {
    char buf[10];
    int n = 0;
    while (v >= 0x80) {
        buf[n++] = static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    buf[n++] = static_cast<char>(v);
    out.append(buf, static_cast<std::size_t>(n));
}

// At most five bytes and at most 2^32; false when cut off or too large.
bool GetVarint(const unsigned char*& p, const unsigned char* end, std::uint64_t& v) {
    v = 0;
    // Five rounds can carry 35 bits, so the size still has to be tested at the last byte. On
    // failure p stays where reading stopped; LoadRows uses that to choose its message.
    for (int shift = 0; shift < 35; shift += 7) {
        if (p == end) return false;
        const unsigned char b = *p++;
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return v <= kMaxVarint;
    }
    return false;
}

// Internal rows were checked on the way in: no bounds to test here.
std::uint64_t GetVarintTrusted(const unsigned char*& p) {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char b = *p++;
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return v;
    }
}

// Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
// become 0, 1, 2, 3.
std::uint64_t ZigZag(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return static_cast<std::uint32_t>((u << 1) ^ static_cast<std::uint32_t>(v >> 31));
}

std::int32_t UnZigZag(std::uint64_t z) {
    const auto u = static_cast<std::uint32_t>(z);
    // The mask is all ones for odd input: 1 gives 0 ^ 0xFFFFFFFF, which is -1.
    return static_cast<std::int32_t>((u >> 1) ^ (0u - (u & 1u)));
}

// The added one keeps the code 0 free for null: 0 is stored as 1, -1 as 2 and 1 as 3.
void PutInteger(Bytes& out, std::int32_t v) {
    PutVarint(out, ZigZag(v) + 1);
}

// The prefix is the length plus one, so empty text (01) differs from null (00); "ab" becomes 03 61
// 62.
void PutText(Bytes& out, std::string_view s) {
    PutVarint(out, static_cast<std::uint64_t>(s.size()) + 1);
    out.append(s);
}


std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// AddColumn and LoadFrom both ask here, so a new field type must be added to this list or both
// will refuse it.
bool IsKnownType(std::uint16_t code) {
    return code == 1 || code == 3 || code == 8 || code == 16;
}

std::optional<std::int64_t> ParseInteger(std::string_view s) {
    s = Trim(s);
    // from_chars takes no leading plus sign, so it is removed first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up: "12a" gives no value, nor does a number beyond 64 bits.
    // Callers still have to test the 32-bit range.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// from_chars expects a point as decimal separator whatever the locale. Text whose value does not
// fit a double gives no result.
std::optional<double> ParseNumber(std::string_view s) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string NumberText(double v) {
    char buf[64];
    // Gives the shortest text that reads back as the same double, so 0.1 becomes "0.1".
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc() ? end : buf);
}

std::string Quote(std::string_view s) {
    return "“" + std::string(s) + "”";
}

}  // namespace

// Tests the shape without converting, so the number of digits is not limited by a double's
// precision. "5.", ".5" and "-1.2e+3" pass; ".", "1e" and text with blanks around it do not.
bool IsDecimalText(std::string_view s) {
    const std::size_t n = s.size();
    std::size_t i = 0;
    auto digit = [&](std::size_t k) { return k < n && s[k] >= '0' && s[k] <= '9'; };
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (digit(i)) ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (digit(i)) ++i, ++digits;
    }
    // Digits before and after the point are counted together, so one side may be empty but not
    // both.
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (digit(i)) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == n;
}

// ---- TPacketWriter

TPacketWriter::TPacketWriter(Bytes& out, const std::vector<TColumnDef>& columns, std::uint32_t seed)
    : out_(out) {
    // The packet stores the column count in 16 bits; a larger one would be cut silently.
    if (columns.size() > 0xFFFF) throw DataSetError("字段太多");
    // Tag, count, columns and seed go out in the order LoadFrom reads them.
    out_.append(kTag);
    ByteWriter w(out_);
    w.U16(static_cast<std::uint16_t>(columns.size()));
    for (const TColumnDef& c : columns) {
        w.Text(c.Name);
        w.Text(c.DisplayName);
        w.U16(c.Size);
        w.U16(static_cast<std::uint16_t>(c.DataType));
        w.U8(c.ReadOnly ? 1 : 0);
    }
    w.U32(seed);
}

// After this the caller must write one value per column, in column order: the row carries no cell
// count, and the reader relies on the column types alone.
void TPacketWriter::BeginRow(TRowState state, std::uint32_t order) {
    out_.push_back(static_cast<char>(kRowMarker));
    out_.push_back(static_cast<char>(state));
    // An unchanged row has a two-byte head; a changed one has six, with its order number.
    if (state != TRowState::None) ByteWriter(out_).U32(order);
}

void TPacketWriter::Null() {
    out_.push_back('\0');
}

void TPacketWriter::Integer(std::int32_t value) {
    PutInteger(out_, value);
}

void TPacketWriter::Text(std::string_view value) {
    PutText(out_, value);
}

// ---- TField

const TColumnDef& TField::Def() const {
    // TField passes its calls to the dataset with its column index, so a kept field shows whatever
    // row is current at the time of the call.
    return ds_->Column(index_);
}
void TField::SetReadOnly(bool on) {
    ds_->SetColumnReadOnly(index_, on);
}
bool TField::IsNull() const {
    return ds_->IsNull(index_);
}
std::string TField::AsString() const {
    return ds_->AsString(index_);
}
std::int32_t TField::AsInteger() const {
    return ds_->AsInteger(index_);
}
double TField::AsFloat() const {
    return ds_->AsFloat(index_);
}
bool TField::AsBoolean() const {
    return ds_->AsBoolean(index_);
}
void TField::SetString(std::string_view value) {
    ds_->SetString(index_, value);
}
void TField::SetInteger(std::int32_t value) {
    ds_->SetInteger(index_, value);
}
void TField::SetFloat(double value) {
    ds_->SetFloat(index_, value);
}
void TField::SetBoolean(bool value) {
    ds_->SetBoolean(index_, value);
}
void TField::SetNull() {
    ds_->SetNull(index_);
}

// ---- TDataSet: structure

void TDataSet::Clear() {
    // Unlike EmptyDataSet alone, this also drops the columns, the sorting, the seed and the change
    // counter.
    EmptyDataSet();
    columns_.clear();
    column_index_.clear();
    seed_ = 1;
    sorted_ = false;
    sort_columns_.clear();
    descending_ = false;
    index_names_.clear();
    change_counter_ = 0;
}

void TDataSet::EmptyDataSet() {
    arena_.clear();
    // clear() keeps the capacity, which MemoryUsage counts, so the memory is asked back
    // separately.
    arena_.shrink_to_fit();
    garbage_ = 0;
    rows_.clear();
    rows_.shrink_to_fit();
    free_.clear();
    base_.clear();
    base_.shrink_to_fit();
    view_.clear();
    view_.shrink_to_fit();
    pos_ = 0;
    eof_ = bof_ = true;
    // An unposted edit is dropped here, not posted.
    state_ = TDataSetState::Browse;
    buffer_.clear();
}

int TDataSet::AddColumn(TColumnDef def) {
    // Stored rows hold one value per column and buffer_ is sized when an edit starts; with a later
    // column, ReadCell would run past the end of a row.
    if (!base_.empty() || state_ != TDataSetState::Browse)
        throw DataSetError("数据集已有记录，不能增加字段");
    if (def.Name.empty()) throw DataSetError("字段名不能为空");
    // Lookup goes through LowerAscii, so names that differ just in ASCII case count as duplicates.
    if (FindColumn(def.Name) >= 0) throw DataSetError("字段名重复：" + def.Name);
    if (columns_.size() >= kMaxColumns) throw DataSetError("字段太多");
    if (!IsKnownType(static_cast<std::uint16_t>(def.DataType)))
        throw DataSetError("未知的字段类型");
    PushColumn(std::move(def));
    return static_cast<int>(columns_.size()) - 1;
}

// Makes no checks of its own; AddColumn and LoadFrom check the definition before they call it.
void TDataSet::PushColumn(TColumnDef def) {
    // Must come before the push: the size is still the new column's index, and the name has not
    // been moved away yet.
    column_index_.emplace(LowerAscii(def.Name), static_cast<int>(columns_.size()));
    columns_.push_back(std::move(def));
}

int TDataSet::AddColumn(std::string name, TFieldType type, std::uint16_t size, bool read_only) {
    TColumnDef def;
    // Copied before the next statement moves name away.
    def.DisplayName = name;
    def.Name = std::move(name);
    def.DataType = type;
    def.Size = size;
    def.ReadOnly = read_only;
    return AddColumn(std::move(def));
}

const TColumnDef& TDataSet::Column(int index) const {
    CheckColumn(index);
    return columns_[static_cast<std::size_t>(index)];
}

// Affects later setter calls and the flag written to packets; stored values stay as they are.
void TDataSet::SetColumnReadOnly(int index, bool on) {
    CheckColumn(index);
    columns_[static_cast<std::size_t>(index)].ReadOnly = on;
}

int TDataSet::FindColumn(std::string_view name) const {
    const auto it = column_index_.find(LowerAscii(name));
    return it == column_index_.end() ? -1 : it->second;
}

int TDataSet::ColumnIndex(std::string_view name) const {
    const int i = FindColumn(name);
    if (i < 0) throw DataSetError("字段不存在：" + std::string(name));
    return i;
}

std::optional<TField> TDataSet::FindField(std::string_view name) {
    const int i = FindColumn(name);
    if (i < 0) return std::nullopt;
    return TField(*this, i);
}

TField TDataSet::Fields(int index) {
    CheckColumn(index);
    return TField(*this, index);
}

// Counts reserved capacity, not bytes in use, and leaves out the columns and the edit buffer.
std::size_t TDataSet::MemoryUsage() const {
    return arena_.capacity() + rows_.capacity() * sizeof(Row) +
           (free_.capacity() + base_.capacity() + view_.capacity()) * sizeof(std::uint32_t);
}

void TDataSet::CheckColumn(int column) const {
    if (column < 0 || static_cast<std::size_t>(column) >= columns_.size())
        throw DataSetError("字段序号超出范围：" + std::to_string(column));
}

// ---- Navigation

void TDataSet::First() {
    // Comes before the cursor is set, because posting a pending row moves pos_ itself.
    CheckBrowseMode();
    pos_ = 0;
    bof_ = true;
    eof_ = base_.empty();
}

void TDataSet::Last() {
    CheckBrowseMode();
    pos_ = base_.empty() ? 0 : base_.size() - 1;
    eof_ = true;
    bof_ = base_.empty();
}

void TDataSet::Next() {
    CheckBrowseMode();
    // Adding to pos_ rather than subtracting from the size keeps an empty dataset from wrapping
    // around. On the last row pos_ stays and just eof_ is set, so that row remains current.
    if (pos_ + 1 < base_.size()) {
        ++pos_;
        bof_ = false;
        eof_ = false;
    } else {
        eof_ = true;
    }
}

void TDataSet::Prior() {
    CheckBrowseMode();
    if (pos_ > 0 && !base_.empty()) {
        --pos_;
        bof_ = false;
        eof_ = false;
    } else {
        // At the first row the position is kept and only the flag changes, as Next does at the
        // other end.
        bof_ = true;
    }
}

void TDataSet::SetRecNo(std::size_t rec_no) {
    CheckBrowseMode();
    // Record numbers count from 1, while pos_ counts from 0.
    if (rec_no < 1 || rec_no > base_.size())
        throw DataSetError("记录号超出范围：" + std::to_string(rec_no));
    pos_ = rec_no - 1;
    eof_ = bof_ = false;
}

// Scans from the first row in the current order and leaves the cursor alone when nothing matches.
// An empty value finds null as well as empty text. Values are compared as text, so "007" does not
// find the integer 7, nor "1.0" a decimal stored as "1".
bool TDataSet::Locate(std::string_view column, std::string_view value) {
    CheckBrowseMode();
    const int c = ColumnIndex(column);
    const bool integer = columns_[static_cast<std::size_t>(c)].DataType == TFieldType::Integer;
    const auto& order = Order();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Cell cell = ReadCell(rows_[order[i]], c);
        bool match;
        if (cell.null)
            match = value.empty();
        else if (integer)
            match = std::to_string(cell.integer) == value;
        else
            match = cell.text == value;
        if (match) {
            pos_ = i;
            eof_ = bof_ = false;
            return true;
        }
    }
    return false;
}

std::uint32_t TDataSet::CurrentId() const {
    // Needs at least one row; callers test base_.empty() first.
    return Order()[pos_];
}

// ---- Values

TDataSet::Cell TDataSet::ReadCell(const Row& row, int column) const {
    // Cell positions are not stored, so reading walks from the first column. For 5, "ab", null the
    // bytes are 0B 03 61 62 00; column 2 is reached by passing 0B, then 03 and its two bytes. The
    // loop has no end test, so column must be valid.
    const auto* p = reinterpret_cast<const unsigned char*>(arena_.data() + row.offset);
    Cell cell;
    for (int c = 0;; ++c) {
        const std::uint64_t v = GetVarintTrusted(p);
        const bool integer = columns_[static_cast<std::size_t>(c)].DataType == TFieldType::Integer;
        if (c == column) {
            // A new Cell starts out null, so it can be returned as it is.
            if (v == 0) return cell;
            cell.null = false;
            if (integer)
                cell.integer = UnZigZag(v - 1);
            else
                cell.text = std::string_view(reinterpret_cast<const char*>(p), v - 1);
            return cell;
        }
        // An integer is complete in its varint; text has v - 1 further bytes to pass over.
        if (v != 0 && !integer) p += v - 1;
    }
}

TDataSet::Cell TDataSet::CurrentCell(int column) const {
    CheckColumn(column);
    // During an edit the values come from buffer_, so callers see what they have set before it is
    // posted.
    if (state_ != TDataSetState::Browse) {
        const EditValue& e = buffer_[static_cast<std::size_t>(column)];
        Cell cell;
        cell.null = e.null;
        cell.integer = e.integer;
        cell.text = e.text;
        return cell;
    }
    // With no rows a null cell is returned, and the As functions then give their empty value
    // instead of failing.
    if (base_.empty()) return Cell{};
    return ReadCell(rows_[CurrentId()], column);
}

std::size_t TDataSet::ViewCount() const {
    // A row being inserted counts already; a row being edited replaces its stored self and adds
    // nothing.
    return base_.size() + (state_ == TDataSetState::Insert ? 1 : 0);
}

std::size_t TDataSet::ViewCurrent() const {
    // The new row is shown at the end when appending, otherwise at pos_, in front of the current
    // row.
    if (state_ == TDataSetState::Insert && (appending_ || base_.empty())) return base_.size();
    return pos_;
}

TDataSet::Cell TDataSet::ViewCell(std::size_t index, int column) const {
    CheckColumn(column);
    if (index >= ViewCount()) throw DataSetError("记录号超出范围：" + std::to_string(index + 1));
    if (state_ != TDataSetState::Browse && index == ViewCurrent()) return CurrentCell(column);
    // Rows behind the unposted one are shifted by one. With A, B, C and an insert at position 1
    // the view is A, new, B, C, so index 2 becomes 1 and reads B.
    if (state_ == TDataSetState::Insert && index > ViewCurrent()) --index;
    return ReadCell(rows_[Order()[index]], column);
}

bool TDataSet::ViewIsNull(std::size_t index, int column) const {
    return ViewCell(index, column).null;
}

std::string TDataSet::ViewString(std::size_t index, int column) const {
    const Cell cell = ViewCell(index, column);
    // Null and empty text look the same here; ViewIsNull tells them apart.
    if (cell.null) return {};
    if (columns_[static_cast<std::size_t>(column)].DataType == TFieldType::Integer)
        return std::to_string(cell.integer);
    return std::string(cell.text);
}

bool TDataSet::IsNull(int column) const {
    return CurrentCell(column).null;
}

std::string TDataSet::AsString(int column) const {
    const Cell cell = CurrentCell(column);
    if (cell.null) return {};
    if (columns_[static_cast<std::size_t>(column)].DataType == TFieldType::Integer)
        return std::to_string(cell.integer);
    return std::string(cell.text);
}

std::int32_t TDataSet::AsInteger(int column) const {
    const Cell cell = CurrentCell(column);
    if (cell.null) return 0;
    const TColumnDef& def = columns_[static_cast<std::size_t>(column)];
    if (def.DataType == TFieldType::Integer) return cell.integer;
    // Parsed in 64 bits first, so a number beyond the 32-bit range is noticed instead of wrapped.
    if (const auto v = ParseInteger(cell.text); v &&
                                                *v >= std::numeric_limits<std::int32_t>::min() &&
                                                *v <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(*v);
    // "12.7" gives 12 and "-12.7" gives -12 in a BCD column; the same text in a String column
    // throws.
    if (def.DataType == TFieldType::BCD) {
        // A decimal read as an integer drops its fraction.
        if (const auto d = ParseNumber(cell.text); d && std::fabs(*d) < 2147483648.0)
            return static_cast<std::int32_t>(*d);
    }
    throw DataSetError(Quote(cell.text) + "不是有效的整数");
}

double TDataSet::AsFloat(int column) const {
    const Cell cell = CurrentCell(column);
    if (cell.null) return 0;
    if (columns_[static_cast<std::size_t>(column)].DataType == TFieldType::Integer)
        return cell.integer;
    if (const auto v = ParseNumber(cell.text)) return *v;
    throw DataSetError(Quote(cell.text) + "不是有效的数值");
}

bool TDataSet::AsBoolean(int column) const {
    const Cell cell = CurrentCell(column);
    if (cell.null) return false;
    const TFieldType type = columns_[static_cast<std::size_t>(column)].DataType;
    if (type == TFieldType::Integer) return cell.integer != 0;
    // Compared as a number, so "0.00" is false like "0".
    if (type == TFieldType::BCD) return AsFloat(column) != 0;
    const std::string_view t = Trim(cell.text);
    for (std::string_view yes : {"1", "true", "t", "yes", "y"})
        if (SameName(t, yes)) return true;
    for (std::string_view no : {"", "0", "false", "f", "no", "n"})
        if (SameName(t, no)) return false;
    throw DataSetError(Quote(cell.text) + "不是有效的布尔值");
}

TDataSet::EditValue& TDataSet::Writable(int column) {
    // The setters reach buffer_ through this function, which is where the edit state and the
    // read-only flag are enforced.
    CheckColumn(column);
    if (state_ == TDataSetState::Browse) throw DataSetError("数据集不在编辑状态");
    const TColumnDef& def = columns_[static_cast<std::size_t>(column)];
    if (def.ReadOnly) throw DataSetError("字段" + Quote(def.Name) + "只读，不能修改");
    return buffer_[static_cast<std::size_t>(column)];
}

void TDataSet::SetString(int column, std::string_view value) {
    EditValue& e = Writable(column);
    const TColumnDef& def = columns_[static_cast<std::size_t>(column)];
    switch (def.DataType) {
        case TFieldType::String:
            // Size counts bytes, and 0 means no limit. With Size 5, two three-byte characters are
            // cut to the first one. LoadRows refuses wider values, so the cut keeps a saved packet
            // loadable.
            e.text = def.Size > 0 ? CutUtf8(value, def.Size) : value;
            e.null = false;
            break;
        case TFieldType::Memo:
            e.text = value;
            e.null = false;
            break;
        case TFieldType::Integer: {
            // Blank input means null for Integer and BCD, whereas String and Memo keep it as text.
            if (Trim(value).empty()) {
                SetNull(column);
                break;
            }
            const auto v = ParseInteger(value);
            if (!v || *v < std::numeric_limits<std::int32_t>::min() ||
                *v > std::numeric_limits<std::int32_t>::max())
                throw DataSetError(Quote(value) + "不是有效的整数");
            e.integer = static_cast<std::int32_t>(*v);
            e.null = false;
            break;
        }
        case TFieldType::BCD: {
            const std::string_view t = Trim(value);
            if (t.empty()) {
                SetNull(column);
                break;
            }
            // The text is kept and not converted, so "1.50" keeps its last zero and long decimals
            // lose no digits.
            if (!IsDecimalText(t)) throw DataSetError(Quote(value) + "不是有效的数值");
            e.text = t;
            e.null = false;
            break;
        }
    }
}

void TDataSet::SetInteger(int column, std::int32_t value) {
    EditValue& e = Writable(column);
    if (columns_[static_cast<std::size_t>(column)].DataType == TFieldType::Integer) {
        e.integer = value;
        e.null = false;
    } else {
        // Goes through SetString so that the width limit and the checks of the column's type
        // apply.
        SetString(column, std::to_string(value));
    }
}

void TDataSet::SetFloat(int column, double value) {
    EditValue& e = Writable(column);
    // Infinity and NaN have no form that IsDecimalText accepts, and no integer value either.
    if (!std::isfinite(value)) throw DataSetError("不是有效的数值");
    if (columns_[static_cast<std::size_t>(column)].DataType == TFieldType::Integer) {
        // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3. The range is tested on
        // the rounded value, since casting an out-of-range double is undefined.
        const double r = std::round(value);
        if (r < std::numeric_limits<std::int32_t>::min() ||
            r > std::numeric_limits<std::int32_t>::max())
            throw DataSetError(NumberText(value) + "超出整数范围");
        e.integer = static_cast<std::int32_t>(r);
        e.null = false;
    } else {
        // Large values may come out as "1e+20", which IsDecimalText accepts.
        SetString(column, NumberText(value));
    }
}

void TDataSet::SetBoolean(int column, bool value) {
    Writable(column);
    switch (columns_[static_cast<std::size_t>(column)].DataType) {
        case TFieldType::Integer:
            SetInteger(column, value ? 1 : 0);
            break;
        case TFieldType::BCD:
            SetString(column, value ? "1" : "0");
            break;
        default:
            SetString(column, value ? "True" : "False");
            break;
    }
}

void TDataSet::SetNull(int column) {
    EditValue& e = Writable(column);
    e.null = true;
    // The old value is wiped along with the flag, because CurrentCell copies these members even
    // for null.
    e.integer = 0;
    e.text.clear();
}

TRowState TDataSet::RowState() const {
    // An unposted new row already counts as inserted, while an edited row keeps its stored state
    // until Post.
    if (state_ == TDataSetState::Insert) return TRowState::Inserted;
    if (base_.empty()) return TRowState::None;
    return rows_[CurrentId()].state;
}

// ---- Editing

void TDataSet::CheckBrowseMode() {
    // Ends a pending edit by posting it, so callers must expect pos_ to move or Post to throw.
    if (state_ != TDataSetState::Browse) Post();
}

void TDataSet::Edit() {
    // A second call during an edit or insert changes nothing, so values already set survive.
    if (state_ != TDataSetState::Browse) return;
    // With no row to edit, a new one is started instead.
    if (base_.empty()) {
        Append();
        return;
    }
    const Row& row = rows_[CurrentId()];
    // The values are decoded into copies of their own, since views into arena_ would not outlive
    // the append in Post.
    buffer_.assign(columns_.size(), EditValue{});
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const Cell cell = ReadCell(row, static_cast<int>(c));
        buffer_[c].null = cell.null;
        buffer_[c].integer = cell.integer;
        buffer_[c].text.assign(cell.text);
    }
    state_ = TDataSetState::Edit;
}

void TDataSet::Append() {
    // An earlier pending row must be posted before the next line overwrites buffer_. The cursor
    // does not move until Post, so Cancel leaves it on the row it was on.
    CheckBrowseMode();
    buffer_.assign(columns_.size(), EditValue{});
    appending_ = true;
    state_ = TDataSetState::Insert;
}

void TDataSet::Insert() {
    CheckBrowseMode();
    buffer_.assign(columns_.size(), EditValue{});
    // Post will put the row in front of the current one in natural order, or at the end if there
    // are no rows.
    appending_ = false;
    state_ = TDataSetState::Insert;
}

void TDataSet::Cancel() {
    // Nothing else needs undoing: the setters touched buffer_ alone.
    state_ = TDataSetState::Browse;
    buffer_.clear();
}

// Writes the values at the arena's end and points the row at them; old bytes are not overwritten
// but counted as garbage. With reuse the id stays, so base_ and view_ remain valid. Otherwise a
// freed id is taken before rows_ grows.
std::uint32_t TDataSet::StoreRow(const std::vector<EditValue>& values, std::uint32_t reuse_id,
                                 bool reuse) {
    std::uint32_t id;
    if (reuse) {
        id = reuse_id;
        garbage_ += rows_[id].length;
    } else if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
        rows_[id] = Row{};
    } else {
        if (rows_.size() >= std::numeric_limits<std::uint32_t>::max())
            throw DataSetError("记录太多");
        id = static_cast<std::uint32_t>(rows_.size());
        rows_.push_back(Row{});
    }
    const std::size_t start = arena_.size();
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const EditValue& e = values[c];
        // This must stay the encoding TPacketWriter produces, as SaveTo copies these bytes
        // straight into the packet.
        if (e.null)
            arena_.push_back('\0');
        else if (columns_[c].DataType == TFieldType::Integer)
            PutInteger(arena_, e.integer);
        else
            PutText(arena_, e.text);
    }
    // Row::length is 32 bits wide, so a longer row cannot be recorded.
    if (arena_.size() - start > std::numeric_limits<std::uint32_t>::max()) {
        arena_.resize(start);
        throw DataSetError("记录太大");
    }
    rows_[id].offset = start;
    rows_[id].length = static_cast<std::uint32_t>(arena_.size() - start);
    return id;
}

void TDataSet::ReleaseRow(std::uint32_t id) {
    // The id must already be out of base_ and view_, because the next StoreRow may hand it to
    // another row.
    garbage_ += rows_[id].length;
    rows_[id] = Row{};
    free_.push_back(id);
}

void TDataSet::MaybeCompact() {
    // Waits for at least 64 KiB of garbage that also makes up half the arena. With 200000 bytes in
    // the arena, 70000 wasted are left alone and 100000 trigger the copy.
    if (garbage_ < (1u << 16) || garbage_ * 2 < arena_.size()) return;
    std::string fresh;
    fresh.reserve(arena_.size() - garbage_);
    // Just the rows in base_ are copied. Offsets change but ids do not, so view_ needs no update.
    for (std::uint32_t id : base_) {
        Row& row = rows_[id];
        const std::size_t offset = fresh.size();
        fresh.append(arena_, row.offset, row.length);
        row.offset = offset;
    }
    arena_.swap(fresh);
    garbage_ = 0;
}

void TDataSet::Post() {
    if (state_ == TDataSetState::Browse) return;
    if (state_ == TDataSetState::Edit) {
        const std::uint32_t id = CurrentId();
        StoreRow(buffer_, id, true);
        Row& row = rows_[id];
        // The first change counts: an inserted row stays Inserted, and a row modified again keeps
        // its order number.
        if (row.state == TRowState::None) {
            row.state = TRowState::Modified;
            row.order = ++change_counter_;
        }
        if (sorted_) {
            // The row's new key may no longer fit its old place. It has to leave view_ before
            // PlaceInView does its binary search, which needs a sorted range.
            view_.erase(view_.begin() + static_cast<std::ptrdiff_t>(pos_));
            pos_ = PlaceInView(id);
        }
    } else {
        const bool had_rows = !base_.empty();
        // pos_ is a place in the shown order, so the row to insert before is remembered by id and
        // searched for in base_.
        const std::uint32_t current = had_rows ? CurrentId() : 0;
        const std::uint32_t id = StoreRow(buffer_, 0, false);
        rows_[id].state = TRowState::Inserted;
        rows_[id].order = ++change_counter_;
        if (appending_ || !had_rows) {
            base_.push_back(id);
        } else {
            auto at = std::find(base_.begin(), base_.end(), current);
            base_.insert(at, id);
        }
        // Sorted rows go where their key puts them. Unsorted, Insert keeps pos_: A, B, C at
        // position 1 becomes A, new, B, C, and position 1 is the new row.
        if (sorted_)
            pos_ = PlaceInView(id);
        else
            pos_ = appending_ || !had_rows ? base_.size() - 1 : pos_;
    }
    eof_ = bof_ = false;
    state_ = TDataSetState::Browse;
    buffer_.clear();
    // Must follow the update of base_: compaction copies the rows listed there, and a row not yet
    // in it would lose its bytes.
    MaybeCompact();
}

void TDataSet::Delete() {
    // The row was never stored, so dropping the buffer is enough.
    if (state_ == TDataSetState::Insert) {
        Cancel();
        return;
    }
    // Unposted changes to the row are dropped, since the row itself goes next.
    Cancel();
    if (base_.empty()) throw DataSetError("数据集为空，不能删除");
    const std::uint32_t id = CurrentId();
    // pos_ indexes view_ directly when sorted, while the place in base_ has to be searched for by
    // id.
    if (sorted_) view_.erase(view_.begin() + static_cast<std::ptrdiff_t>(pos_));
    base_.erase(std::find(base_.begin(), base_.end(), id));
    ReleaseRow(id);
    // pos_ now stands on the row that followed; if the last row went, it steps back to the new
    // last one.
    if (pos_ >= base_.size()) pos_ = base_.empty() ? 0 : base_.size() - 1;
    eof_ = bof_ = base_.empty();
    MaybeCompact();
}

void TDataSet::MergeChangeLog() {
    // Posts first, so that a pending edit is merged with the others.
    CheckBrowseMode();
    for (Row& row : rows_) {
        row.state = TRowState::None;
        row.order = 0;
    }
    // The next change gets order 1 again.
    change_counter_ = 0;
}

// ---- Sorting

bool TDataSet::Less(std::uint32_t a, std::uint32_t b) const {
    // Must order rows exactly as the comparison in ApplySort does, because PlaceInView searches
    // the order made there.
    for (int c : sort_columns_) {
        const Cell x = ReadCell(rows_[a], c);
        const Cell y = ReadCell(rows_[b], c);
        int cmp;
        if (x.null || y.null) {
            // Null ranks below a value: first when ascending, last when descending. Two nulls are
            // equal and leave the decision to the next column.
            cmp = x.null == y.null ? 0 : x.null ? -1 : 1;
        } else {
            switch (columns_[static_cast<std::size_t>(c)].DataType) {
                case TFieldType::Integer:
                    cmp = x.integer < y.integer ? -1 : x.integer > y.integer;
                    break;
                case TFieldType::BCD: {
                    // Compared as numbers, so "9" comes before "10"; as text it would come after.
                    const double dx = ParseNumber(x.text).value_or(0);
                    const double dy = ParseNumber(y.text).value_or(0);
                    cmp = dx < dy ? -1 : dx > dy;
                    break;
                }
                default: {
                    // Texts compare byte by byte, with no language rules.
                    const int r = x.text.compare(y.text);
                    cmp = r < 0 ? -1 : r > 0;
                    break;
                }
            }
        }
        // One direction applies to the whole column list.
        if (cmp != 0) return descending_ ? cmp > 0 : cmp < 0;
    }
    return false;
}

std::size_t TDataSet::PlaceInView(std::uint32_t id) {
    // upper_bound puts the row behind those with an equal key.
    const auto at =
        std::upper_bound(view_.begin(), view_.end(), id,
                         [this](std::uint32_t x, std::uint32_t y) { return Less(x, y); });
    // Computed before the insert, which may invalidate the iterator.
    const std::size_t index = static_cast<std::size_t>(at - view_.begin());
    view_.insert(at, id);
    return index;
}

void TDataSet::ApplySort() {
    const bool had_row = !base_.empty();
    // The current row is remembered by id before the order changes, so the cursor can follow the
    // record to its new place.
    const std::uint32_t current = had_row ? CurrentId() : 0;
    // Without sort columns the dataset returns to the natural order in base_.
    if (sort_columns_.empty()) {
        sorted_ = false;
        view_.clear();
        if (had_row)
            pos_ = static_cast<std::size_t>(std::find(base_.begin(), base_.end(), current) -
                                            base_.begin());
        return;
    }
    // Decode every key once; comparing then touches no row bytes.
    struct Key {
        bool null;
        double number;
        std::string_view text;
    };
    const std::size_t k = sort_columns_.size();
    // Addressed by row id, so it is sized by rows_, freed ids included. With k = 2, the second key
    // of id 3 is keys[7].
    std::vector<Key> keys(rows_.size() * k);
    for (std::uint32_t id : base_) {
        for (std::size_t j = 0; j < k; ++j) {
            const int c = sort_columns_[j];
            const Cell cell = ReadCell(rows_[id], c);
            Key& key = keys[id * k + j];
            key.null = cell.null;
            key.number = 0;
            switch (columns_[static_cast<std::size_t>(c)].DataType) {
                case TFieldType::Integer:
                    key.number = cell.integer;
                    break;
                case TFieldType::BCD:
                    key.number = cell.null ? 0 : ParseNumber(cell.text).value_or(0);
                    break;
                default:
                    // A view into arena_, which does not change while sorting.
                    key.text = cell.text;
                    break;
            }
        }
    }
    auto less = [&](std::uint32_t a, std::uint32_t b) {
        for (std::size_t j = 0; j < k; ++j) {
            const Key& x = keys[a * k + j];
            const Key& y = keys[b * k + j];
            int cmp;
            if (x.null || y.null) {
                cmp = x.null == y.null ? 0 : x.null ? -1 : 1;
            } else if (columns_[static_cast<std::size_t>(sort_columns_[j])].DataType ==
                           TFieldType::Integer ||
                       columns_[static_cast<std::size_t>(sort_columns_[j])].DataType ==
                           TFieldType::BCD) {
                // A double holds a 32-bit integer exactly, so integers lose nothing here.
                cmp = x.number < y.number ? -1 : x.number > y.number;
            } else {
                const int r = x.text.compare(y.text);
                cmp = r < 0 ? -1 : r > 0;
            }
            if (cmp != 0) return descending_ ? cmp > 0 : cmp < 0;
        }
        return false;
    };
    // Starting from base_ with a stable sort leaves equal keys in natural order, whatever the
    // previous sorting was.
    view_ = base_;
    std::stable_sort(view_.begin(), view_.end(), less);
    sorted_ = true;
    if (had_row)
        pos_ = static_cast<std::size_t>(std::find(view_.begin(), view_.end(), current) -
                                        view_.begin());
}

void TDataSet::SetIndexFieldNames(std::string_view list) {
    // The ending applies to the whole list: "Name;Age_desc" loses its last five characters and
    // sorts by Name and Age, both descending. An ascending list is stored with kNoSortColumn in
    // front.
    const bool descending = list.find("_desc") != std::string_view::npos;
    std::string stored;
    if (descending)
        stored = std::string(list.substr(0, list.size() >= 5 ? list.size() - 5 : 0));
    else if (!list.empty())
        stored = std::string(kNoSortColumn) + ";" + std::string(list);
    std::vector<int> columns;
    std::string_view rest = stored;
    while (!rest.empty()) {
        const std::size_t semi = rest.find(';');
        const std::string_view name = Trim(rest.substr(0, semi));
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        if (name.empty()) continue;
        const int c = FindColumn(name);
        if (c < 0) {
            // The marker is skipped only after the lookup, so a real column of that name would be
            // sorted by.
            if (SameName(name, kNoSortColumn)) continue;
            throw DataSetError("字段不存在：" + std::string(name));
        }
        columns.push_back(c);
    }
    // Names are resolved before this point, so an unknown one throws with the old sorting intact.
    CheckBrowseMode();
    index_names_ = std::move(stored);
    descending_ = descending;
    sort_columns_ = std::move(columns);
    ApplySort();
}

std::string TDataSet::IndexFieldNames() const {
    // An ascending list comes back with the marker it was stored with, a descending one with its
    // ending restored.
    return descending_ ? index_names_ + "_desc" : index_names_;
}

// ---- Packet

Bytes TDataSet::SaveToBytes() {
    Bytes out;
    SaveTo(out);
    return out;
}

void TDataSet::SaveTo(Bytes& out) {
    // Needed because the loop below writes stored rows and does not look at buffer_.
    CheckBrowseMode();
    TPacketWriter w(out, columns_, seed_);
    // Six bytes are the longest row head: marker, state and a four-byte order.
    out.reserve(out.size() + (arena_.size() - garbage_) + base_.size() * 6);
    // Rows go out in the shown order, so a sorted dataset has that order as its natural one after
    // loading.
    for (std::uint32_t id : Order()) {
        const Row& row = rows_[id];
        w.BeginRow(row.state, row.order);
        out.append(arena_, row.offset, row.length);
    }
}

void TDataSet::LoadFrom(std::string_view packet) {
    // The former content is gone even if the packet turns out to be bad; the handler below then
    // clears the half-loaded columns and rows too.
    Clear();
    try {
        ByteReader r(packet);
        if (r.Remaining() < kTag.size() || r.View(kTag.size()) != kTag)
            throw ReadError("不能识别的数据包");
        const std::uint16_t count = r.U16();
        // A column takes at least 13 bytes; the count cannot promise more than the bytes hold.
        if (count > r.Remaining() / 13) throw ReadError("数据不完整");
        if (count > kMaxColumns) throw ReadError("数据格式错误：字段太多");
        columns_.reserve(count);
        for (std::uint16_t i = 0; i < count; ++i) {
            TColumnDef def;
            def.Name = r.Text();
            def.DisplayName = r.Text();
            def.Size = r.U16();
            const std::uint16_t type = r.U16();
            // Checked on the raw number, before it is cast to TFieldType.
            if (!IsKnownType(type))
                throw ReadError("数据格式错误：未知的字段类型 " + std::to_string(type));
            def.DataType = static_cast<TFieldType>(type);
            const std::uint8_t read_only = r.U8();
            if (read_only > 1) throw ReadError("数据格式错误：只读标志错误");
            def.ReadOnly = read_only == 1;
            if (def.Name.empty()) throw ReadError("数据格式错误：字段名为空");
            if (FindColumn(def.Name) >= 0) throw ReadError("数据格式错误：字段名重复 " + def.Name);
            PushColumn(std::move(def));
        }
        seed_ = r.U32();
        // The packet gives no row count: whatever follows the seed is rows, up to the last byte.
        LoadRows(r.View(r.Remaining()));
    } catch (...) {
        Clear();
        throw;
    }
    pos_ = 0;
    bof_ = true;
    eof_ = base_.empty();
}

void TDataSet::LoadRows(std::string_view rows) {
    // Each cell is walked and checked here, because ReadCell later reads the same bytes without a
    // bounds test.
    const std::size_t n = columns_.size();
    std::vector<TFieldType> types(n);
    std::vector<std::uint16_t> sizes(n);
    for (std::size_t c = 0; c < n; ++c) {
        types[c] = columns_[c].DataType;
        sizes[c] = columns_[c].Size;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(rows.data());
    const auto* const end = p + rows.size();
    // Row values are copied as they are: the arena never needs more than the packet holds.
    arena_.reserve(rows.size());
    while (p < end) {
        if (*p++ != kRowMarker) throw ReadError("数据格式错误：行标记错误");
        if (p == end) throw ReadError("数据不完整");
        const std::uint8_t state = *p++;
        if (state > static_cast<std::uint8_t>(TRowState::Modified))
            throw ReadError("数据格式错误：未知的行状态");
        std::uint32_t order = 0;
        if (state != 0) {
            if (end - p < 4) throw ReadError("数据不完整");
            // memcpy is used since p need not be aligned for a 32-bit read.
            std::memcpy(&order, p, 4);
            p += 4;
        }
        // Marks where the cells begin, so the checked bytes can be copied as one piece.
        const unsigned char* values = p;
        for (std::size_t c = 0; c < n; ++c) {
            std::uint64_t v;
            if (!GetVarint(p, end, v))
                throw ReadError(p == end ? "数据不完整" : "数据格式错误：数值编码错误");
            // Null and integers have no bytes after the varint.
            if (v == 0 || types[c] == TFieldType::Integer) continue;
            const std::uint64_t len = v - 1;
            // Compared with the bytes left instead of advancing p first, which could take the
            // pointer past the end.
            if (len > static_cast<std::uint64_t>(end - p)) throw ReadError("数据不完整");
            // The same byte limit to which SetString cuts.
            if (types[c] == TFieldType::String && sizes[c] > 0 && len > sizes[c])
                throw ReadError("数据格式错误：值超出字段宽度");
            if (types[c] == TFieldType::BCD &&
                !IsDecimalText(std::string_view(reinterpret_cast<const char*>(p), len)))
                throw ReadError("数据格式错误：无效的数值");
            p += len;
        }
        const std::size_t length = static_cast<std::size_t>(p - values);
        if (length > std::numeric_limits<std::uint32_t>::max() ||
            rows_.size() >= std::numeric_limits<std::uint32_t>::max())
            throw ReadError("数据格式错误：记录太大");
        Row row;
        row.offset = arena_.size();
        row.length = static_cast<std::uint32_t>(length);
        row.order = order;
        row.state = static_cast<TRowState>(state);
        arena_.append(reinterpret_cast<const char*>(values), length);
        // The id is the size before the push. Clear emptied rows_, so ids simply follow the
        // packet's row order.
        base_.push_back(static_cast<std::uint32_t>(rows_.size()));
        rows_.push_back(row);
        // Later changes continue after the highest order read: with 3 and 7 loaded, the next one
        // gets 8.
        change_counter_ = std::max(change_counter_, order);
    }
}

void StreamToDataSet(std::string_view stream, TDataSet& ds) {
    ds.LoadFrom(stream);
}

}  // namespace orvane::protocol
