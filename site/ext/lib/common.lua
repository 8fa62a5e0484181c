-- Helpers shared by every site script; the build puts this file in front of each script,
-- followed by the modules' definitions of that script's kind (site/modules/*/<kind>.lua).

-- Definitions by the request that uses them. Every definition states who may use it:
--   read  = function codes (BaseFunction.Code) whose users may read it,
--   write = function codes whose users may write it (writing includes reading).
-- Anyone is every logged-in user. The server refuses everybody else with "权限不足", and
-- refuses to start while a definition states no rights.
-- State rules: a sheet may state refuse = {Cor = {{sql, message}, ...}, Del = {...}}, an item set
-- of ServerRights.UpdateRs refuse = {Save = {...}}: the server runs sql with {id} (the record's
-- ID) or {main} (each MainID of the rows) in the write's transaction, and a first value above 0
-- refuses the write with message.
Pages, Searches, RecordSets, Pivots, Sublists, Sheets = {}, {}, {}, {}, {}, {}
-- The server's own named definitions (named operations, Init/Update sets, report layouts,
-- blob columns "Table.Column"): only their rights are the site's.
ServerRights = {InitRs = {}, UpdateRs = {}, DirectUpdate = {}, DirectInsert = {}, GetStrings = {},
                GetNumerals = {}, GetBool = {}, Report = {}, Blob = {}}
Anyone = {"*"}

-- An amount of money as reports show it: two decimals, fixed point.
function Money(expression, name)
  return "cast(round(" .. expression .. ",2) as decimal(18,2)) as " .. name
end

-- A report's definition in defs (RecordSets or Pivots), and its stored layout of the same name
-- for the same functions.
function AddReport(defs, name, def)
  defs[name] = def
  ServerRights.Report[name] = {read = def.read}
end

-- The rights of every definition of this script, for the server to read at start:
-- kind -> name -> {read = {...}, write = {...}}.
function Catalogue()
  local kinds = {GetPage = Pages, GetSearch = Searches, GetRs = RecordSets, GetPivotRs = Pivots,
                 GetSublist = Sublists, SingleSheet = Sheets}
  for kind, defs in pairs(ServerRights) do kinds[kind] = defs end
  local out = {}
  for kind, defs in pairs(kinds) do
    local entries = {}
    for name, d in pairs(defs) do
      entries[name] = {read = d.read, write = d.write, condition = d.condition, refuse = d.refuse, master = d.master}
    end
    out[kind] = entries
  end
  return out
end

-- A text value as a T-SQL literal: quoted, with embedded quotes doubled.
function Q(value)
  return "'" .. string.gsub(tostring(value or ""), "'", "''") .. "'"
end

-- An integer value or nil (for IDs the scripts insert unquoted).
function Int(value)
  local s = tostring(value or "")
  if string.match(s, "^%s*%-?%d+%s*$") then return tonumber(s) end
  return nil
end

-- "top n " from a row limit; "-1", empty or bad values mean no limit.
function Top(limit)
  local n = Int(limit)
  if n == nil or n < 0 then return "" end
  return "top " .. n .. " "
end

-- Looks a definition up by name, ignoring ASCII letter case.
function Find(defs, name)
  if name == nil then return nil end
  local d = defs[name]
  if d then return d end
  local lower = string.lower(name)
  for k, v in pairs(defs) do
    if string.lower(k) == lower then return v end
  end
  return nil
end

-- A definition's SQL with the client's condition applied to its columns: the definition is
-- a derived table, so conditions use the names the client sees.
function Filtered(sql, condition, order, limit)
  local s = "select " .. Top(limit) .. "* from (" .. sql .. ") T"
  if condition ~= nil and condition ~= "" then s = s .. " " .. condition end
  if order ~= nil and order ~= "" and not string.find(string.lower(condition or ""), "order%s+by") then
    s = s .. " order by " .. order
  end
  return s
end

-- Fills {name} placeholders of a definition from a table of already quoted values.
function Fill(sql, values)
  return (string.gsub(sql, "{(%w+)}", function(k)
    local v = values[k]
    if v == nil then error("missing value " .. k) end
    return v
  end))
end

-- A column name as a bracketed identifier (both databases read it).
function Ident(text)
  return "[" .. string.gsub(tostring(text), "%]", "]]") .. "]"
end

-- A cross tab by CASE aggregation, valid on SQLite and SQL Server alike:
-- rows grouped by `keys`, one column per value in `columns` of `pivot`, summing `value`;
-- with `others`, one more column for the values outside the list; "合计" sums them all unless
-- `total` is false (columns of unlike measures have no total).
-- With `cast` (a type such as "decimal(18,2)") every sum is given that type.
function CrossTab(source, keys, pivot, value, columns, others, cast, total)
  local function sum(expression)
    local s = "sum(" .. expression .. ")"
    if cast ~= nil then return "cast(" .. s .. " as " .. cast .. ")" end
    return s
  end
  local parts, listed = {}, {}
  for _, c in ipairs(columns) do
    table.insert(parts, sum("case when " .. pivot .. "=" .. Q(c) .. " then " .. value ..
      " else 0 end") .. " as " .. Ident(c))
    table.insert(listed, Q(c))
  end
  if others ~= nil and #listed > 0 then
    table.insert(parts, sum("case when " .. pivot .. " in (" .. table.concat(listed, ",") ..
      ") then 0 else " .. value .. " end") .. " as " .. Ident(others))
  end
  if total ~= false then table.insert(parts, sum(value) .. " as " .. Ident("合计")) end
  return "select " .. keys .. "," .. table.concat(parts, ",") .. " from (" .. source .. ") S group by " ..
    keys .. " order by " .. keys
end

-- "启用"/"停用" for a 0/1 column, as the lists show and colour it.
function EnabledText(column, name)
  return "case when " .. column .. "=1 then '启用' else '停用' end as " .. name
end

-- A fixed pick list's value for a key column (DictList keys are texts).
function ListJoin(alias, list, column)
  return " left join DictList " .. alias .. " on " .. alias .. ".ListName=" .. Q(list) ..
    " and " .. alias .. ".ListKey=cast(" .. column .. " as varchar(20))"
end

-- Stock rules: the first drug a document leaves short, as "库存不足：名称（编码）在<store>现有
-- <n> <unit>". lines: the document's quantity per Code (D: Code, Quantity); stock: the store's
-- stock per Code (S: Code, Stock), kept to the document's {codes}; short: when D leaves S short;
-- store, available: texts over C (BaseDrugCode), K (its kind), D and S; unit: a BaseDrugCode unit.
function StockShort(t)
  return "select top 1 '库存不足：'+C.Name+'（'+C.Code+'）在'+" .. t.store .. "+'" .. (t.says or "现有 ") ..
         "'+cast(cast(" .. t.available .. " as float) as varchar(30))+' '+C." .. t.unit .. " " ..
         "from (" .. t.lines .. ") D inner join BaseDrugCode C on C.Code=D.Code " ..
         "inner join DictDrugKind K on K.ID=C.KindID left join (" .. t.stock .. ") S on S.Code=D.Code " ..
         "where " .. t.short .. " order by C.Code"
end

-- The outpatient pharmacy of a drug: the herbal one for 中草药, the western one otherwise.
OutpatientStore = "(case when K.Name='中草药' then '中草药房' else '西药房' end)"
-- Its stock per Code of {codes}, as the views count it (ViewCurDrugstoreStockXyf/Zyf).
OutpatientStock = "select F.Code as Code,sum(F.Quantity) as Stock from ViewDrugstoreFlow F " ..
                  "inner join BaseDrugCode C2 on C2.Code=F.Code inner join DictDrugKind K2 on K2.ID=C2.KindID " ..
                  "where F.Code in ({codes}) and (F.Store in ('Clinic','WardOrder') or " ..
                  "F.Store=(case when K2.Name='中草药' then '中草药房' else '西药房' end)) group by F.Code"
