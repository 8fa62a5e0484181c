#pragma once
// Who may use what: every definition of the site (page, look-up, record set, cross tab,
// sub-list, sheet, and the server's own named operations, Init/Update sets, report layouts
// and blob columns) names the function rights (BaseFunction codes) that may read or write it.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::server {

class ExtScripts;

// "*" in a definition's rights: every logged-in user.
inline constexpr std::string_view kAnyone = "*";

// True when a user's rights list grants the function code. "All" in any letter case grants
// every right; otherwise the code must appear in the list, as the client's rights filter
// tests it. The code "All" is granted by "All" alone, kAnyone to everybody.
bool HasRight(std::string_view rights, std::string_view code);

// A state rule of the site: a query (with {id}, the sheet's record ID, or {main}, a MainID of
// the item rows) whose first value above 0 refuses the write with the message. Without a
// message, a first value that is not empty and not "0" is the message itself. {codes} in the
// query stands for the values the codes query lists (a literal list keeps a stock query on the
// codes of one document cheap).
struct Refusal {
    std::string sql;
    std::string message;
    std::string codes;
};

struct DefinitionRights {
    std::string kind, name;         // name as the site declares it
    std::vector<std::string> read;  // codes that may read
    std::vector<std::string> write; // codes that may write (and read)
    bool condition = false;         // "GetSublist": Param1 is a client's condition
    // State rules by write: "Cor", "Del" and "Saved" of a sheet, "Save" and "Saved" of an item
    // set ("Saved": after the writes, before the commit).
    std::map<std::string, std::vector<Refusal>> refuse;
    // An item set's rules run once per master record of its rows: the one the rows' column of
    // this name holds (an ID in "MainID"; otherwise a text, quoted into the rules).
    std::string master = "MainID";
};

// May a user with this rights list read (write = false) or write the definition?
bool MayUse(std::string_view rights, const DefinitionRights& d, bool write);

class RightsCatalogue {
public:
    // The kinds a site script may declare, and whether each is read or written.
    static bool IsKnownKind(std::string_view kind);
    // The answer to a name of this kind that the site does not define: the script's refusal
    // for the script kinds, "unknown" for the server's own.
    static std::string Unknown(std::string_view kind, std::string_view name);

    // Reads the catalogue of every site script. Raises an error naming the first definition
    // whose rights are missing or malformed, or that two scripts declare.
    void Load(const ExtScripts& scripts);
    // Adds one definition after the same checks.
    void Add(DefinitionRights d);
    // The definition of this kind and name (ASCII case ignored), or null.
    const DefinitionRights* Find(std::string_view kind, std::string_view name) const;
    std::size_t Size() const { return entries_.size(); }

private:
    std::map<std::string, DefinitionRights> entries_;  // kind + '\n' + lower-case name
};

}  // namespace orvane::server
