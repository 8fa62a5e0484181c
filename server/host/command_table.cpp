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
// client calls before logging in go without a session.
std::span<const CommandEntry> CommandTable() {
    static const std::array table{
        CommandEntry{"PutFile", PutFile, true},
        CommandEntry{"GetFile", GetFile, false},
        CommandEntry{"GetFileInfo", GetFileInfo, false},
        CommandEntry{"GetConnDB", GetConnDB, false},
        CommandEntry{"Login", Login, false},
        CommandEntry{"CorPwd", CorPwd, true},
        CommandEntry{"GetDBDate", GetDBDate, false},
        CommandEntry{"GetDict", GetDict, false},
        CommandEntry{"GetPage", GetPage, true},
        CommandEntry{"GetSearch", GetSearch, true},
        CommandEntry{"GetRs", GetRs, true},
        CommandEntry{"GetPivotRs", GetPivotRs, true},
        CommandEntry{"GetSublist", GetSublist, true},
        CommandEntry{"GetSingleSheet", GetSingleSheet, true},
        CommandEntry{"AddSingleSheet", AddSingleSheet, true},
        CommandEntry{"CorSingleSheet", CorSingleSheet, true},
        CommandEntry{"DelSingleSheet", DelSingleSheet, true},
        CommandEntry{"GetReportFormat", GetReportFormat, true},
        CommandEntry{"SetReportFormat", SetReportFormat, true},
        CommandEntry{"GetBlob", GetBlob, true},
        CommandEntry{"SetBlob", SetBlob, true},
        CommandEntry{"GetStrings", GetStrings, true},
        CommandEntry{"GetNumerals", GetNumerals, true},
        CommandEntry{"GetBool", GetBool, true},
        CommandEntry{"GetSpRs", GetSpRs, true},
        CommandEntry{"DirectUpdate", DirectUpdate, true},
        CommandEntry{"DirectInsert", DirectInsert, true},
        CommandEntry{"GetColumnsSets", GetColumnsSets, true},
        CommandEntry{"SetColumnsSets", SetColumnsSets, true},
        CommandEntry{"GetCommonSets", GetCommonSets, false},
        CommandEntry{"InitRs", InitRs, true},
        CommandEntry{"UpdateRs", UpdateRs, true},
    };
    return table;
}

}  // namespace orvane::server
