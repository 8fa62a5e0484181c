-- The catalogue look-ups of the mapping screens ("YbDrugCode", "NbDrugCode", ...): a scheme's codes
-- of one kind of item, by code or name. Drug codes are offered within the drug kind of the row
-- being mapped (Condition2).
for _, k in ipairs(Insurance.Kinds) do
  for _, s in ipairs(Insurance.Schemes) do
    local p = s.prefix
    local sql = "select Y.Code as " .. p .. "编码,Y.Name as " .. p .. "名称,Y.Category as " .. p .. "类别," ..
      "Y.Specification as " .. p .. "规格,Y.Grade as " .. p .. "等级," ..
      "case when Y.IsCovered=1 then '是' else '否' end as 是否" .. p
    local match = "(" .. p .. "编码 like {like1} or " .. p .. "名称 like {like1})"
    if k.by_kind then
      sql = sql .. ",K.Name as 药品类别 from BaseYbCatalogue Y left join DictDrugKind K on K.ID=Y.DrugKindID"
      match = match .. " and 药品类别={cond2}"
    else
      sql = sql .. " from BaseYbCatalogue Y"
    end
    Searches[s.lookup .. k.name .. "Code"] = {
      sql = sql .. " where Y.Scheme=" .. Q(p) .. " and Y.ItemKind=" .. Q(k.item),
      match = match,
      order = p .. "编码",
      top = 50,
      read = {k.code},
    }
  end
end
