-- Helpers shared by every site script; the build puts this file in front of each script.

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
-- with `others`, one more column for the values outside the list; "合计" sums them all.
function CrossTab(source, keys, pivot, value, columns, others)
  local parts, listed = {}, {}
  for _, c in ipairs(columns) do
    table.insert(parts, "sum(case when " .. pivot .. "=" .. Q(c) .. " then " .. value ..
      " else 0 end) as " .. Ident(c))
    table.insert(listed, Q(c))
  end
  if others ~= nil and #listed > 0 then
    table.insert(parts, "sum(case when " .. pivot .. " in (" .. table.concat(listed, ",") ..
      ") then 0 else " .. value .. " end) as " .. Ident(others))
  end
  table.insert(parts, "sum(" .. value .. ") as " .. Ident("合计"))
  return "select " .. keys .. "," .. table.concat(parts, ",") .. " from (" .. source .. ") S group by " ..
    keys .. " order by " .. keys
end
