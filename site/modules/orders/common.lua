-- The functions of doctor's orders, in every module whose function list names them.
Orders = {
  Book = {"150400", "150500", "190200"},                         -- 长期/临时医嘱登记, 医技申请
  Audit = {"140700", "150600", "211600", "221400", "231400"},    -- 用药医嘱审核
  Exec = {"150700", "190300"},                                   -- 医嘱执行, 医技执行
  Refund = {"151000", "190400"},                                 -- 医嘱退费, 医技退费
  Send = {"140800", "150900", "211700", "221500", "231500"},     -- 医嘱摆药
  Return = {"140900", "151100", "211800", "221600", "231600"},   -- 医嘱退药
  ExecBill = {"150800"},                                         -- 执行单打印
}

-- The code lists given, as one list.
function Orders.Codes(...)
  local out = {}
  for _, list in ipairs({...}) do
    for _, code in ipairs(list) do table.insert(out, code) end
  end
  return out
end

-- What an order line names (B is the DoctorAdviceBook row): the drug, material, charge item or
-- bed of its kind, and its route, frequency and doctor.
Orders.Drugs = "('西药','中草药','中成药')"
Orders.ItemJoins =
  " left join BaseDrugCode XD on XD.Code=B.Code and B.ChargeKind in " .. Orders.Drugs ..
  " left join BaseStuffCode XS on XS.Code=B.Code and B.ChargeKind='材料费'" ..
  " left join BaseChargeCode XC on XC.Code=B.Code and B.ChargeKind not in " .. Orders.Drugs ..
  " and B.ChargeKind not in ('材料费','普通床位','婴儿床位')" ..
  " left join DictAdministrationMethod XM on XM.ID=B.AdministrationMethodID" ..
  " left join DictExecuteFreq XF on XF.ID=B.ExecuteFreqID"
Orders.ItemName = "case when B.ChargeKind in ('普通床位','婴儿床位') then B.Code+'床' " ..
  "else coalesce(XD.Name,XS.Name,XC.Name,'') end"
Orders.ItemSpec = "coalesce(XD.Specification,XS.Specification,XC.Specification,'')"
Orders.ItemUnit = "case when B.ChargeKind in ('普通床位','婴儿床位') then '日' " ..
  "else coalesce(XD.SellUnit,XS.SellUnit,XC.SellUnit,'') end"
-- An order's states as the lists show them.
Orders.StateText = "case B.State when 0 then '未校对' when 3 then '已停止' else '已校对' end"
Orders.LevelText = "case when B.IsParent=1 then '父' when B.GroupGuid<>'' then '子' else '' end"
Orders.AuditText = "case when B.ChargeKind not in " .. Orders.Drugs .. " then '' when B.IsAudit=0 then '未审核' " ..
  "when B.IsAudit=1 then '通过' else '未通过' end"
