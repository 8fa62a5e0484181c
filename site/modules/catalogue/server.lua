-- Pinyin and wubi codes of a name, filled in by the catalogue code forms.
ServerRights.GetStrings.ChineseCode = {read = {"271500", "271600", "271800"}}  -- 药品/材料/收费项目编码
-- The items of a combination.
ServerRights.UpdateRs.BaseComboCharge = {write = {"271900"}}  -- 组合项目设置
