-- Insurance code mapping (药品, 材料, 床位, 收费项目编码) and the rural scheme's county settings.
ServerRights.UpdateRs.YbCodeDrug = {write = {"260100"}}
ServerRights.UpdateRs.YbCodeStuff = {write = {"260200"}}
ServerRights.UpdateRs.YbCodeBed = {write = {"260300"}}
ServerRights.UpdateRs.YbCodeCharge = {write = {"260400"}}
ServerRights.GetStrings.NcYbSet = {read = {"110600", "170700"}}  -- settled at the cashier and at discharge
