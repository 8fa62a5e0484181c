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
