-- The functions of imaging reports, surgery and birth certificates.
Records = {
  ImagingReport = {"190800"},                 -- 影像检查报告
  ImagingTemplate = {"190900"},               -- 影像报告模板设置
  Surgery = {"180200"},                       -- 手术登记
  SurgeryRefund = {"180300"},                 -- 手术退费
  Birth = {"310100"},                         -- 出生证
  SurgerySum = {"102000", "180100", "200500"},     -- 手术统计 (报表统计, 手术管理, 院长查询)
  TechnologySum = {"102100", "190100", "200600"},  -- 医技统计 (报表统计, 医技管理, 院长查询)
}

-- A surgery line's name, specification, unit and maker by its kind (I: SurgeryBookItem): drugs
-- from the drug table (G), materials (S), anything else a charge item (C).
Records.LineJoins = " left join BaseDrugCode G on G.Code=I.Code and I.Kind in ('西药','中成药','中草药')" ..
  " left join BaseStuffCode S on S.Code=I.Code and I.Kind='材料费'" ..
  " left join BaseChargeCode C on C.Code=I.Code and I.Kind not in ('西药','中成药','中草药','材料费')" ..
  " left join DictManufacturer MF on MF.ID=G.ManufacturerID"
Records.LineTexts = "coalesce(G.Name,S.Name,C.Name,'') as 名称,coalesce(G.Specification,S.Specification," ..
  "C.Specification,'') as 规格型号,coalesce(G.SellUnit,S.SellUnit,C.SellUnit,'') as 单位"
-- The money of a line, to the cent.
Records.LineAmount = "cast(round(I.Price*I.Quantity,2) as decimal(18,2))"

-- The functions of medical records.
Records.Emr = {"300100"}                      -- 病历登记
Records.EmrTemplate = {"300200"}              -- 病历模板
