-- The code-mapping pages: every item of a code table with its city (医保) and rural (农保) codes
-- and what the scheme's catalogue says of them; an item without a code is "未对应".
local function SchemeColumns(s, alias)
  local p, col = s.prefix, "C." .. s.column
  return col .. " as " .. p .. "编码," .. alias .. ".Category as " .. p .. "类别," ..
    alias .. ".Name as " .. p .. "名称," .. alias .. ".Specification as " .. p .. "规格," ..
    alias .. ".Grade as " .. p .. "等级," ..
    "case when " .. alias .. ".ID is null then '' when " .. alias .. ".IsCovered=1 then '是' else '否' end as 是否" .. p ..
    ",case when isnull(" .. col .. ",'')='' then '未对应' else '已对应' end as " .. p .. "对应状态"
end

for _, k in ipairs(Insurance.Kinds) do
  local sql = "select C.ID," .. k.columns
  local joins = " left join " .. k.kinds .. " K on K.ID=C.KindID" .. (k.joins or "")
  for i, s in ipairs(Insurance.Schemes) do
    local alias = "Y" .. i
    sql = sql .. "," .. SchemeColumns(s, alias)
    joins = joins .. " left join BaseYbCatalogue " .. alias .. " on " .. alias .. ".Scheme=" .. Q(s.prefix) ..
      " and " .. alias .. ".Code=C." .. s.column
  end
  Pages[k.page] = {sql = sql .. " from " .. k.table .. " C" .. joins, order = k.order, read = {k.code}}
end
