-- The server's named operations and item sets of doctor's orders.

local book = {"150400", "150500", "190200"}                         -- 长期/临时医嘱登记, 医技申请
local audit = {"140700", "150600", "211600", "221400", "231400"}    -- 用药医嘱审核
local send = {"140800", "150900", "211700", "221500", "231500"}     -- 医嘱摆药
local return_ = {"140900", "151100", "211800", "221600", "231600"}  -- 医嘱退药
ServerRights.UpdateRs.DoctorAdviceBookItem = {write = book}
ServerRights.DirectUpdate.DAProofread = {write = book}
ServerRights.DirectUpdate.DAEnd = {write = book}
ServerRights.DirectUpdate.DADrugAudit = {write = audit}
ServerRights.DirectUpdate.DAExec = {write = {"150700", "190300"}}  -- 医嘱执行, 医技执行
ServerRights.DirectUpdate.DADrugSend = {write = send}
ServerRights.DirectUpdate.DARefund = {write = {"151000", "190400"}}  -- 医嘱退费, 医技退费
ServerRights.DirectUpdate.DADrugRefundSend = {write = return_}
