-- The balance of a stay, and the discharge check of its insurance lines.
ServerRights.GetStrings.InpatientBalance = {read = InpatientStay}
ServerRights.GetNumerals.CheckInpatientOut = {read = {"170700"}}  -- 出院结算
