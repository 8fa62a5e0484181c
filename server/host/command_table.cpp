#include "server/host/command.h"

#include <array>

#include "server/commands/conn_db.h"
#include "server/commands/files.h"
#include "server/commands/login.h"
#include "server/commands/operations.h"
#include "server/commands/queries.h"
#include "server/commands/recordsets.h"
#include "server/commands/sheets.h"

namespace orvane::server {

// Matched in this order, ignoring ASCII case; the first equal name wins. Only the commands a
// client calls before logging in go without a session. The access column is checked before the
// handler runs: the definition a command names must grant the session's rights (Read/Write,
// kinds of the site's rights catalogue), or the session must hold the function right.
std::span<const CommandEntry> CommandTable() {
    static const std::array table{
        CommandEntry{"PutFile", PutFile, true, NeedsRight("All")},
        CommandEntry{"GetFile", GetFile, false},
        CommandEntry{"GetFileInfo", GetFileInfo, false},
        CommandEntry{"GetConnDB", GetConnDB, false},
        CommandEntry{"Login", Login, false},
        CommandEntry{"CorPwd", CorPwd, true},
        CommandEntry{"GetDBDate", GetDBDate, false},
        CommandEntry{"GetDict", GetDict, false},
        CommandEntry{"GetPage", GetPage, true, Reads("GetPage")},
        CommandEntry{"GetSearch", GetSearch, true, Reads("GetSearch")},
        CommandEntry{"GetRs", GetRs, true, Reads("GetRs")},
        CommandEntry{"GetPivotRs", GetPivotRs, true, Reads("GetPivotRs")},
        CommandEntry{"GetSublist", GetSublist, true, Reads("GetSublist")},
        CommandEntry{"GetSingleSheet", GetSingleSheet, true, Reads("SingleSheet")},
        CommandEntry{"AddSingleSheet", AddSingleSheet, true, Writes("SingleSheet", 1)},
        CommandEntry{"CorSingleSheet", CorSingleSheet, true, Writes("SingleSheet", 1)},
        CommandEntry{"DelSingleSheet", DelSingleSheet, true, Writes("SingleSheet", 1)},
        CommandEntry{"GetReportFormat", GetReportFormat, true, Reads("Report")},
        CommandEntry{"SetReportFormat", SetReportFormat, true, NeedsRight("850000")},
        CommandEntry{"GetBlob", GetBlob, true, Reads("Blob", 0, 1)},
        CommandEntry{"SetBlob", SetBlob, true, Writes("Blob", 0, 1)},
        CommandEntry{"GetStrings", GetStrings, true, Reads("GetStrings")},
        CommandEntry{"GetNumerals", GetNumerals, true, Reads("GetNumerals")},
        CommandEntry{"GetBool", GetBool, true, Reads("GetBool")},
        CommandEntry{"GetSpRs", GetSpRs, true},
        CommandEntry{"DirectUpdate", DirectUpdate, true, Writes("DirectUpdate")},
        CommandEntry{"DirectInsert", DirectInsert, true, Writes("DirectInsert")},
        CommandEntry{"GetColumnsSets", GetColumnsSets, true},
        CommandEntry{"SetColumnsSets", SetColumnsSets, true, NeedsRight("860000")},
        CommandEntry{"GetCommonSets", GetCommonSets, false},
        CommandEntry{"InitRs", InitRs, true, Writes("InitRs")},
        CommandEntry{"UpdateRs", UpdateRs, true, Writes("UpdateRs")},
    };
    return table;
}

}  // namespace orvane::server
