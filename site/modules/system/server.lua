-- The layouts every list and detail form prints with when it has none of its own.
ServerRights.Report.DefaultList = {read = Anyone}
ServerRights.Report.DefaultDetail = {read = Anyone}
