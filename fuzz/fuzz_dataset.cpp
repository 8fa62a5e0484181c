// Packet loader: TDataSet::LoadFrom on any bytes. A packet it accepts can be walked, sorted,
// saved and loaded again to the same bytes.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "protocol/bytes.h"
#include "protocol/dataset.h"

using namespace orvane::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    TDataSet ds;
    try {
        ds.LoadFrom(in);
    } catch (const ReadError&) {
        if (ds.ColumnCount() != 0 || ds.RecordCount() != 0) std::abort();  // left empty
        return 0;
    }
    std::size_t text = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        for (int c = 0; c < ds.ColumnCount(); ++c) text += ds.AsString(c).size();
    }
    const Bytes saved = ds.SaveToBytes();
    TDataSet again;
    again.LoadFrom(saved);  // must not throw: it was saved here
    if (again.SaveToBytes() != saved || again.RecordCount() != ds.RecordCount()) std::abort();
    if (ds.ColumnCount() > 0) {
        try {
            ds.SetIndexFieldNames(ds.Column(0).Name);
            ds.First();
            if (!ds.IsEmpty()) (void)ds.AsString(ds.ColumnCount() - 1);
        } catch (const DataSetError&) {
        }
    }
    return text == static_cast<std::size_t>(-1);
}
