-- The balance of a stay, and the discharge check of its insurance lines.
ServerRights.GetStrings.InpatientBalance = {read = InpatientStay}
ServerRights.GetNumerals.CheckInpatientOut = {read = {"170700"}}  -- 出院结算
-- The printed admission slip, prepayment receipt and discharge invoice.
ServerRights.Report.BookInpatient = {read = Inpatient.Book}
ServerRights.Report.InpatientPrepay = {read = Inpatient.Prepay}
ServerRights.Report.InpatientInvoice = {read = Inpatient.Out}
