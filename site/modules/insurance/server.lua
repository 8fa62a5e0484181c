-- Insurance code mapping (药品, 材料, 床位, 收费项目编码) and the rural scheme's county settings.
-- A scheme's code names one kind of item: a row mapped to a code of another kind (a bed code on a
-- drug, a herbal code on a western drug) is refused, naming the code. Codes the catalogue does not
-- hold yet are taken as typed.
local function WrongKind(k)
  local rules = {}
  for _, s in ipairs(Insurance.Schemes) do
    local from = " from " .. k.table .. " C inner join BaseYbCatalogue Y on Y.Scheme=" .. Q(s.prefix) ..
      " and Y.Code=C." .. s.column
    local says = "'" .. s.prefix .. "编码 '+Y.Code+' 是'+"
    if k.by_kind then
      from = from .. " inner join DictDrugKind D on D.ID=C.KindID"
      table.insert(rules, {"select " .. says .. "Y.ItemKind+'编码，不能对应'+D.Name" .. from ..
        " where C.ID={id} and Y.ItemKind<>" .. Q(k.item)})
      table.insert(rules, {"select " .. says .. "K.Name+'编码，不能对应'+D.Name" .. from ..
        " inner join DictDrugKind K on K.ID=Y.DrugKindID where C.ID={id} and Y.ItemKind=" .. Q(k.item) ..
        " and Y.DrugKindID<>C.KindID"})
    else
      table.insert(rules, {"select " .. says .. "Y.ItemKind+'编码，不能对应" .. k.item .. "'" .. from ..
        " where C.ID={id} and Y.ItemKind<>" .. Q(k.item)})
    end
  end
  return rules
end
for _, k in ipairs(Insurance.Kinds) do
  ServerRights.UpdateRs[k.page] = {write = {k.code}, refuse = {Saved = WrongKind(k)}}
end
ServerRights.GetStrings.NcYbSet = {read = {"110600", "170700"}}  -- settled at the cashier and at discharge
