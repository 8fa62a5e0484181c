#include "server/commands/operations.h"

#include <strings.h>

#include <map>
#include <optional>
#include <vector>

#include "protocol/codepage.h"
#include "server/commands/common.h"
#include "server/commands/sheets.h"

namespace orvane::server {

using protocol::TTransfeParam;
using protocol::TTransfeParams;
using protocol::WriteLog;

namespace {

// Statement templates: literal text with placeholders {<mode><key>}. The key is a digit n for
// the request value Pn or the name of a value the call produced (SN, NewCode, NewID, A).
// Modes: Q quoted, E quotes doubled but not enclosed, L an ID list (checked), N one ID
// (checked), V as it stands (server values only).
using Args = std::vector<std::string>;  // [0] the operation name, [n] Pn

struct Step {
    const char* sql;
    bool (*when)(const Args&) = nullptr;  // runs only when this holds
    const char* capture = nullptr;        // a query: its first value becomes this named value
    // capture: the failure text when that value is empty; otherwise: when the statement changed
    // no row (the state it expects was taken by another call meanwhile)
    const char* missing = nullptr;
};

// Refuses the operation, before its first step, when the first value of the query's first row
// is greater than 0 (with the message), or, without a message, is a text other than "" and "0"
// (the refusal itself). {Vcodes} is the quoted list of what the codes query lists: a literal list
// keeps a stock query on the codes of one document cheap.
struct Guard {
    const char* sql;
    const char* message = nullptr;
    const char* codes = nullptr;
};

struct Operation {
    const char* name;
    std::vector<Step> steps;
    const char* serial_table = nullptr;  // DirectInsert: issue a serial of this table first
    std::vector<Guard> guards = {};
    std::vector<const char*> answer = {};  // GetStrings: reply columns; "" is the first column
};

// A charge line that is not charged any more, as the cashier is told.
constexpr const char* kLineState =
    "select case IsRed when 1 then '当前记录状态为已取消，无法完成操作' else '当前记录状态为已退费，无法完成操作' end "
    "from ClinicChargeItem where MainID={N4} and ID={N5} and IsRed<>0";
constexpr const char* kLineExists =
    "select case when count(*)=0 then 1 else 0 end from ClinicChargeItem where MainID={N4} and ID={N5}";

// The stay P3 of an order operation: known, and in the ward.
constexpr Guard kStayExists = {
    "select case when count(*)=0 then 1 else 0 end from BookInpatient where HandleSN={Q3}", "住院编号不存在"};
constexpr Guard kStayInWard = {"select '住院编号：'+HandleSN+'已出院' from ViewInpatient where HandleSN={Q3} and IsOut=1"};

// The pharmacy a dispensing bill {N1} takes from: its dispenser's office.
#define ORVANE_SEND_STORE                                                                           \
    "(select O.Name from DoctorAdviceDrugSend M inner join BasePersonnel P on P.ID=M.PersonnelID " \
    "inner join BaseOffice O on O.ID=P.OfficeID where M.ID={N1})"
// That pharmacy's stock per Code of {codes}, as the stock views count it: its own bills, the
// counter it serves and the dispensed orders.
#define ORVANE_SEND_STOCK                                                                            \
    "select F.Code as Code,sum(F.Quantity) as Stock from ViewDrugstoreFlow F "                       \
    "inner join BaseDrugCode C2 on C2.Code=F.Code inner join DictDrugKind K2 on K2.ID=C2.KindID "    \
    "where F.Code in ({Vcodes}) and ("                                                               \
    "(" ORVANE_SEND_STORE "='住院药房' and F.Store in ('住院药房','Ward','WardOrder')) or "           \
    "(" ORVANE_SEND_STORE "='药房' and F.Store in ('药房','Clinic','WardOrder')) or "                \
    "(" ORVANE_SEND_STORE "='西药房' and K2.Name in ('西药','中成药') and "                         \
    "F.Store in ('西药房','Clinic','WardOrder')) or "                                                \
    "(" ORVANE_SEND_STORE "='中草药房' and K2.Name='中草药' and "                                   \
    "F.Store in ('中草药房','Clinic','WardOrder'))) group by F.Code"

bool IsAll(const Args& a) {
    return strcasecmp(a[1].c_str(), "All") == 0;
}
bool IsNotAll(const Args& a) {
    return !IsAll(a);
}
bool FailedAudit(const Args& a) {
    return a[4] == "2";
}

// A drug's stock text in a refusal: "库存不足：名称（编码）在<store>现有 <n> <unit>".
#define ORVANE_SHORT(store, available, unit)                                                    \
    "select top 1 '库存不足：'+C.Name+'（'+C.Code+'）在'+" store "+'现有 '+cast(cast(" available \
    " as float) as varchar(30))+' '+C." unit " "

const std::vector<Operation>& UpdateOperations() {
    static const std::vector<Operation> ops = {
        // A bill is confirmed once; a pharmacy returns to the warehouse only what it holds.
        {"ConfirmWarehouseOut",
         {{"Update WarehouseOut Set IsDrugstoreConfirm=1,Confirmer={Q2} Where ID={Q1} and IsDrugstoreConfirm=0",
           nullptr, nullptr, "已确认"}},
         nullptr,
         {{"select case when count(*)=0 then 1 else 0 end from WarehouseOut where ID={N1}", "单据不存在"},
          {"select count(*) from WarehouseOut where ID={N1} and IsDrugstoreConfirm=1", "已确认"}}},
        {"ConfirmWarehouseIn",
         {{"Update WarehouseIn Set IsDrugstoreConfirm=1,Confirmer={Q2} Where ID={Q1} and IsDrugstoreConfirm=0",
           nullptr, nullptr, "已确认"}},
         nullptr,
         {{"select case when count(*)=0 then 1 else 0 end from WarehouseIn where ID={N1}", "单据不存在"},
          {"select count(*) from WarehouseIn where ID={N1} and IsDrugstoreConfirm=1", "已确认"},
          {ORVANE_SHORT("O.Name", "isnull(S.Stock,0)", "SellUnit")
           "from WarehouseIn M inner join BaseOffice O on O.ID=M.Source "
           "inner join (select Code,sum(Quantity) as Quantity from WarehouseInItem where MainID={N1} group by Code) D "
           "on 1=1 inner join BaseDrugCode C on C.Code=D.Code "
           "left join (select O.ID as OfficeID,F.Code as Code,sum(F.Quantity) as Stock from ViewDrugstoreFlow F "
           "inner join BaseOffice O on O.ID=(select Source from WarehouseIn where ID={N1}) "
           // the stores the views count for the pharmacy the office names
           "where F.Code in ({Vcodes}) and (F.Store=O.Name or (F.Store='Clinic' and O.Name in ('门诊药房','药房','西药房','中草药房')) or "
           "(F.Store='Ward' and O.Name='住院药房') or "
           "(F.Store='WardOrder' and O.Name in ('药房','西药房','中草药房','住院药房'))) "
           "group by O.ID,F.Code) S on S.Code=D.Code "
           "where M.ID={N1} and D.Quantity*C.StoreRate>isnull(S.Stock,0) order by C.Code",
           nullptr, "select Code from WarehouseInItem where MainID={N1}"}}},
        {"UpdateRegiserOffice",
         {{"Update ClinicRegister Set OfficeID={Q1},DoctorID={Q2} Where IsYb=0 and HandleSN={Q3}"},
          {"Update ClinicRegister Set DoctorID={Q2} Where IsYb=1 and HandleSN={Q3}"}}},
        // Only a paid prescription is dispensed, and once.
        {"RecipeDrugSend",
         {{"Update ClinicRecipe Set IsSend=1,SenderID={Q1} Where ID={Q2} and IsSend=0", nullptr, nullptr, "已发药"}},
         nullptr,
         {{"select case when IsSend=1 then '已发药' when IsCharge<>1 or IsRed<>0 then '未收费，不能发药' end "
           "from ClinicRecipe where ID={N2}"},
          {"select case when count(*)=0 then 1 else 0 end from ClinicRecipe where ID={N2}", "处方不存在"}}},
        // A visit is cancelled once, on its day, while nothing was prescribed or charged for it.
        {"RegisterRed",
         {{"Update ClinicRegister Set IsRed=1,RedDate={Q1},RedPersonnelID={Q2},RedCause={Q3} Where "
           "ID={Q4} and IsRed=0",
           nullptr, nullptr, "已退号"}},
         nullptr,
         {{"select case when count(*)=0 then 1 else 0 end from ClinicRegister where ID={N4}", "挂号记录不存在"},
          {"select (select count(*) from ClinicRecipe where ClinicSN=G.HandleSN)+(select count(*) from ClinicCharge "
           "where ClinicSN=G.HandleSN) from ClinicRegister G where G.ID={N4}",
           "已使用，不能退号"},
          {"select count(*) from ClinicRegister where ID={N4} and IsRed=1", "已退号"},
          {"select count(*) from ClinicRegister where ID={N4} and "
           "CONVERT(varchar(10),RegisterDate,23)<>CONVERT(varchar(10),GETDATE(),23)",
           "只能退当日的挂号"}}},
        // A charged line is refunded (or cancelled) once: two cashiers at the same line meet the
        // state the first one left.
        {"ClinicChargeRed",
         {{"Update ClinicCharge Set IsRed=2 Where ID={Q4}"},
          {"Update ClinicChargeItem Set IsRed=2,RedPersonnelID={Q1},RedDate={Q2},RedCause={Q3} "
           "Where MainID={Q4} and ID={Q5} and IsRed=0",
           nullptr, nullptr, "当前记录状态为已退费，无法完成操作"},
          // Only the prescription the line charged comes back (a material line brings none).
          {"Update ClinicRecipe Set IsRed=1 Where ChargeID={Q4} and "
           "HandleSN=(select BillSN from ClinicChargeItem where ID={N5})"}},
         nullptr,
         {{kLineExists, "收费明细不存在"}, {kLineState}}},
        {"ClinicChargeCancel",
         {{"Update ClinicCharge Set IsRed=1 Where ID={Q4}"},
          {"Update ClinicChargeItem Set IsRed=1,RedPersonnelID={Q1},RedDate={Q2},RedCause={Q3} "
           "Where MainID={Q4} and ID={Q5} and IsRed=0",
           nullptr, nullptr, "当前记录状态为已取消，无法完成操作"},
          {"Update ClinicRecipe Set IsCharge=0 Where ChargeID={Q4}"}},
         nullptr,
         {{kLineExists, "收费明细不存在"},
          {kLineState},
          {"select count(*) from ClinicCharge where ID={N4} and "
           "CONVERT(varchar(10),ChargeDate,23)<>CONVERT(varchar(10),GETDATE(),23)",
           "只能取消当日的收费"},
          {"select IsCheckOut from ClinicRecipe where ChargeID={Q4}",
           "收费对应处方药品经过盘点，无法取消收费，只能退费"}}},
        {"DAProofread",
         {{"update DoctorAdviceBook set State=1,ProofreadDate=CONVERT(char(10), GETDATE(), "
           "121),Proofreader={Q1},"
           "IsAudit=1 where ChargeKind not in ('西药','中草药','中成药') and State=0 and "
           "InpatientSN={Q2} and "
           "(ID in ({L3}) or ParentID in ({L3}))"},
          {"update DoctorAdviceBook set State=1,ProofreadDate=CONVERT(char(10), GETDATE(), "
           "121),Proofreader={Q1},"
           "IsAudit={VA} where ChargeKind in ('西药','中草药','中成药') and  State=0 and "
           "InpatientSN={Q2} and "
           "(ID in ({L3}) or ParentID in ({L3}))"}},
         nullptr,
         {{"select count(*) from ViewInpatient where HandleSN={Q2} and IsOut=1", "已出院，无需校对"}}},
        {"DAEnd",
         {{"update DoctorAdviceBook set "
           "State=3,PersonnelEnd={Q2},EndDate=CONVERT(char(10),getdate(),23) "
           "where State>0 and State<3 and InpatientSn={Q3}",
           IsAll},
          {"update DoctorAdviceBook set "
           "State=3,PersonnelEnd={Q2},EndDate=CONVERT(char(10),getdate(),23) "
           "where ID={N1} or ParentID={N1}",
           IsNotAll}},
         nullptr,
         {{"select count(*) from ViewInpatient where HandleSN={Q3} and IsOut=1", "已出院，无需停止"}}},
        {"DADrugAudit",
         {{"update DoctorAdviceBook set AuditDate={Q1},AuditorID={Q2},AuditMemo={Q3},IsAudit={Q4} "
           "where IsAudit=0 "
           "and (ID in ({L5}) or ParentID in ({L5}))"},
          {"update DoctorAdviceBook set "
           "State=3,PersonnelEnd='审核不通过',EndDate=CONVERT(char(10),getdate(),23) "
           "where (ID in ({L5}) or ParentID in ({L5}))",
           FailedAudit}}},
        {"DAExec",
         {{"insert into DoctorAdviceExecute(DoctorAdviceID,ExecuterID,ExecDate) select "
           "DA.ID,{Q1},{Q2} "
           "from DoctorAdviceBook DA left join (select * from DoctorAdviceExecute where "
           "ExecDate={Q2}) E "
           "on E.DoctorAdviceID=DA.ID where DA.State>0 and DA.State<3 and DA.InpatientSN={Q3} and "
           "DA.BeginDate<={Q2} and (DA.EndDate>={Q2} or DA.EndDate='') and "
           "isnull(E.ExecDate,'null')='null' and "
           "(DA.ID in ({L4}) or DA.ParentID in ({L4}))"},
          {"update DoctorAdviceBook set State=3,EndDate={Q2} Where State>0 and State<3 and "
           "InpatientSN={Q3} and "
           "BeginDate<={Q2} and KindID=2 and (ID in ({L4}) or ParentID in ({L4})) "},
          {"update DoctorAdviceBook set State=3 Where State>0 and State<3 and InpatientSN={Q3} and "
           "BeginDate<={Q2} and EndDate={Q2} and (ID in ({L4}) or ParentID in ({L4})) "},
          {"update DoctorAdviceBook set State=2 Where State>0 and State<3 and InpatientSN={Q3} and "
           "BeginDate<={Q2} and (EndDate>{Q2} or EndDate='')  and (ID in ({L4}) or ParentID in "
           "({L4})) "}},
         nullptr,
         {kStayExists, kStayInWard}},
        // Drugs leave the pharmacy once, while the stay is in the ward and the pharmacy holds them;
        // a refunded execution is not dispensed.
        {"DADrugSend",
         {{"update DoctorAdviceExecute set IsSend=1,SendID={Q1} Where ExecDate={Q2} and "
           "DoctorAdviceID in ({L3}) and IsSend=0 and IsRed=0",
           nullptr, nullptr, "已摆药"}},
         nullptr,
         {{"select case when count(*)=0 then 1 else 0 end from DoctorAdviceDrugSend where ID={N1}", "摆药单不存在"},
          {"select top 1 '住院编号：'+B.InpatientSN+'已出院' from DoctorAdviceExecute E "
           "inner join DoctorAdviceBook B on B.ID=E.DoctorAdviceID inner join ViewInpatient V on V.HandleSN=B.InpatientSN "
           "where E.ExecDate={Q2} and E.DoctorAdviceID in ({L3}) and E.IsSend=0 and E.IsRed=0 and V.IsOut=1"},
          {"select case when O.Name is null or O.Name not in ('药房','西药房','中草药房','住院药房') then 1 else 0 end "
           "from DoctorAdviceDrugSend M left join BasePersonnel P on P.ID=M.PersonnelID "
           "left join BaseOffice O on O.ID=P.OfficeID where M.ID={N1}",
           "摆药员不是药房人员"},
          {ORVANE_SHORT(ORVANE_SEND_STORE, "isnull(S.Stock,0)", "SellUnit")
           "from (select B.Code as Code,sum(B.QuantityFact) as Quantity "
           "from DoctorAdviceExecute E inner join DoctorAdviceBook B on B.ID=E.DoctorAdviceID "
           "where E.ExecDate={Q2} and E.DoctorAdviceID in ({L3}) and E.IsSend=0 and E.IsRed=0 and "
           "B.ChargeKind in ('西药','中成药','中草药') group by B.Code) D "
           "inner join BaseDrugCode C on C.Code=D.Code "
           "left join (" ORVANE_SEND_STOCK ") S on S.Code=D.Code "
           "where D.Quantity>isnull(S.Stock,0) order by C.Code",
           nullptr,
           "select distinct B.Code from DoctorAdviceExecute E inner join DoctorAdviceBook B on B.ID=E.DoctorAdviceID "
           "where E.ExecDate={Q2} and E.DoctorAdviceID in ({L3})"}}},
        // An execution is refunded once, while the stay is in the ward.
        {"DARefund",
         {{"update DoctorAdviceExecute set IsRed=1,RedDate={Q1},RedPersonnelID={Q2},RedCause={Q3} "
           "Where ID in ({L4}) and IsRed=0",
           nullptr, nullptr, "已退费"}},
         nullptr,
         {{"select top 1 '住院编号：'+B.InpatientSN+'已出院' from DoctorAdviceExecute E "
           "inner join DoctorAdviceBook B on B.ID=E.DoctorAdviceID inner join ViewInpatient V on V.HandleSN=B.InpatientSN "
           "where E.ID in ({L4}) and V.IsOut=1"},
          {"select count(*) from DoctorAdviceExecute where ID in ({L4}) and IsRed=1", "已退费"}}},
        // Only refunded drugs that were dispensed come back, once.
        {"DADrugRefundSend",
         {{"update DoctorAdviceExecute set IsRedSend=1,RedSendID={Q1} Where RedDate={Q2} and "
           "DoctorAdviceID in ({L3}) and IsRed=1 and IsSend=1 and IsRedSend=0",
           nullptr, nullptr, "已退药"}},
         nullptr,
         {{"select case when count(*)=0 then 1 else 0 end from DoctorAdviceDrugRedSend where ID={N1}",
           "退药单不存在"}}},
        // A surgery line is refunded once, while its stay is in the ward.
        {"SurgeryRefund",
         {{"update SurgeryBookItem set IsRed=1,RedDate={Q1},RedPersonnelID={Q2},RedCause={Q3} "
           "Where ID in ({L4}) and IsRed=0",
           nullptr, nullptr, "已退费"},
          {"update SurgeryBook set IsRed=1 Where ID in (select distinct MainID from "
           "SurgeryBookItem "
           "where ID in ({L4}))"}},
         nullptr,
         {{"select top 1 '住院编号：'+S.PatientSN+'已出院' from SurgeryBookItem I "
           "inner join SurgeryBook S on S.ID=I.MainID inner join ViewInpatient V on V.HandleSN=S.PatientSN "
           "where I.ID in ({L4}) and V.IsOut=1"},
          {"select count(*) from SurgeryBookItem where ID in ({L4}) and IsRed=1", "已退费"}}},
    };
    return ops;
}

const std::vector<Operation>& InsertOperations() {
    static const std::vector<Operation> ops = {
        {"EmrInpatient",
         {{"select case when isnull(max(Code),'null')='null' then substring({Q1},1,2)+'1101' else "
           "max(Code)+1 "
           "end as NewCode from EmrInpatient where InpatientSN={Q2} and Code like "
           "substring({Q1},1,2)+'%'",
           nullptr, "NewCode"},
          {"insert into EmrInpatient (HandleSN,InpatientSN,Name,Code,Author,RecordTime) values "
           "({QSN},{Q2},{Q3},{QNewCode},{Q4},CONVERT(char(19), GETDATE(), 120))"},
          // Saved from a document of the stay (P1 its code): a new version of that document;
          // from a class: a document of its own.
          {"select @@IDENTITY", nullptr, "NewID"},
          {"update EmrInpatient set FirstID=isnull((select max(isnull(FirstID,ID)) from EmrInpatient "
           "where InpatientSN={Q2} and Code={Q1}),{NNewID}) where ID={NNewID}"}},
         "EmrInpatient",
         {{"select case when count(*)=0 then 1 else 0 end from BookInpatient where HandleSN={Q2}",
           "住院编号不存在"},
          {"select case when count(*)=0 then 1 else 0 end from DictEmrKind "
           "where substring(Code,1,2)=substring({Q1},1,2)",
           "病历类别不存在"}}},
        {"RecipeGH",
         {{"insert into ClinicRegister "
           "(HandleSN,Name,SexID,PersonnelID,RegisterDate,YbKindID,RegisterKind) "
           "values ({QSN},{Q1},{Q2},{Q3},{Q4},2,'免挂号')"}},
         "ClinicRegister"},
        {"BuyToOut",
         {{"insert into WarehouseOut "
           "(HandleSN,OutDate,Memo,Destination,Kind,WarehouseID,PersonnelID,"
           "WarehouseKindID) select "
           "{QSN},{Q1},'采购入库单{E2}整单出库',{Q3},'内部出库',WarehouseID,{Q4},"
           "WarehouseKindID from WarehouseIn where HandleSN={Q2}"},
          {"select @@IDENTITY", nullptr, "NewID", "采购入库单不存在"},
          {"insert into WarehouseOutItem (MainID,Code,LocationID,Quantity) select "
           "{NNewID},Code,LocationID,"
           "Quantity from WarehouseInItem where MainID=(select ID from WarehouseIn where "
           "HandleSN={Q2})"}},
         "WarehouseOut",
         // A receipt leaves whole once, and only while the warehouse still holds all of it.
         {{"select count(*) from WarehouseOut where Memo='采购入库单{E2}整单出库'", "采购入库单已整单出库"},
          {ORVANE_SHORT("W.Name", "isnull(S.Stock,0)", "StoreUnit")
           "from WarehouseIn M inner join BaseWarehouse W on W.ID=M.WarehouseID "
           "inner join (select Code,sum(Quantity) as Quantity from WarehouseInItem "
           "where MainID=(select ID from WarehouseIn where HandleSN={Q2}) group by Code) D on 1=1 "
           "inner join BaseDrugCode C on C.Code=D.Code "
           "left join (select WarehouseID,Code,sum(Quantity) as Stock from ViewWarehouseFlow "
           "where Code in ({Vcodes}) group by WarehouseID,Code) S on S.WarehouseID=M.WarehouseID and S.Code=D.Code "
           "where M.HandleSN={Q2} and D.Quantity>isnull(S.Stock,0) order by C.Code",
           nullptr,
           "select Code from WarehouseInItem where MainID=(select ID from WarehouseIn where HandleSN={Q2})"}}},
    };
    return ops;
}

const std::vector<Operation>& StringOperations() {
    static const std::vector<Operation> ops = {
        {"EmrInpatient",
         {{"select Emr from EmrInpatient Where InpatientSN={Q1} and Code={Q2}"}},
         nullptr,
         {},
         {"Emr"}},
        {"InpatientBalance",
         {{"select * from viewinpatientbalance Where InpatientSN={Q1}"}},
         nullptr,
         {},
         {"Prepay", "ChargeUp", "Balance"}},
        {"ChineseCode", {{"select dbo.FGetCode({Q1},{Q2})"}}, nullptr, {}, {""}},
        {"ImagingReportTemplate",
         {{"select CheckView,Diagnosis from BaseImagingReportTemplate where HandleSN={Q1}"}},
         nullptr,
         {},
         {"CheckView", "Diagnosis"}},
        {"NcYbSet",
         {{"select * from DictNcYbCountySet where id={N1}"}},
         nullptr,
         {},
         {"Line", "Proportion", "HighProportion", "PartProportion"}},
    };
    return ops;
}

const std::vector<Operation>& NumeralOperations() {
    static const std::vector<Operation> ops = {
        // "所有处方" (what the charge form asks) is every kind of the visit.
        {"RecipeVerNo",
         {{"select isnull(sum(isnull(verno,0)),0) from ClinicRecipe where ClinicSN={Q1} and "
           "(RecipeKind={Q2} or {Q2}='所有处方') and "
           "IsFinish=1 and IsCharge=0 "}}},
        {"CheckInpatientOut",
         {{"select count(0) as ErrCount from (select "
           "住院编号,医保编码,医保类别,医保名称,单价,sum(数量) as 数量,"
           "sum(金额) as 金额,医保等级,是否药品和非药品,是否医保 from ViewYbInpatient where "
           "住院编号={Q1} "
           "group by 住院编号,医保编码,医保类别,医保名称,单价,医保等级,是否药品和非药品,是否医保 ) "
           "T "
           "where 单价<0 or 数量<0 or 金额<0 "}}},
    };
    return ops;
}

const std::vector<Operation>& BoolOperations() {
    static const std::vector<Operation> ops = {
        {"IsWarehouseChecking",
         {{"select case when count(0)>0 then 1 when count(0)=0 then 0 end as IsChecking from "
           "WarehouseCheck "
           "where IsFinish=0 and WarehouseID={N1}"}}},
        {"IsClinicDrugstoreChecking",
         {{"select case when count(0)>0 then 1 when count(0)=0 then 0 end as IsChecking from "
           "ClinicDrugstoreCheck "
           "where IsFinish=0 and DrugKindID={N1}"}}},
        {"IsWardDrugstoreChecking",
         {{"select case when count(0)>0 then 1 when count(0)=0 then 0 end as IsChecking from "
           "WardDrugstoreCheck "
           "where IsFinish=0 and DrugKindID={N1}"}}},
    };
    return ops;
}

const Operation& Find(const std::vector<Operation>& ops, const std::string& name) {
    for (const auto& op : ops) {
        if (strcasecmp(op.name, name.c_str()) == 0) return op;
    }
    throw CommandError("未知的操作：" + name);
}

// Request values and the values the call produces, as the templates see them.
class Values {
  public:
    Values(Call& call, std::size_t count) : codepage_(call.ctx.settings.CodePage) {
        for (std::size_t i = 0; i <= count; ++i) args_.push_back(call.Arg(i));
    }
    const Args& args() const { return args_; }
    void Set(const std::string& name, std::string value) { named_[name] = std::move(value); }

    // Checks every request value the steps place unquoted, before any statement runs.
    void Check(const std::vector<const Step*>& steps, const std::vector<Guard>& guards) const {
        checking_ = true;
        for (const Step* s : steps) Render(s->sql);
        for (const Guard& g : guards) {
            Render(g.sql);
            if (g.codes) Render(g.codes);
        }
        checking_ = false;
    }

    std::string Render(const char* tmpl) const {
        return RenderSql(tmpl, codepage_, [this](std::string_view p) { return Value(p); });
    }

  private:
    std::string Value(std::string_view placeholder) const {
        const char mode = placeholder.front();
        const std::string key(placeholder.substr(1));
        std::string v;
        if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') {
            const std::size_t n = static_cast<std::size_t>(key[0] - '0');
            v = n < args_.size() ? args_[n] : std::string();
        } else if (auto it = named_.find(key); it != named_.end()) {
            v = it->second;
        } else if (checking_) {
            return {};  // produced later by the call itself
        } else {
            throw std::logic_error("no value for {" + std::string(placeholder) + "}");
        }
        switch (mode) {
            case 'Q':
                return Quoted(v);
            case 'E': {
                const std::string q = Quoted(v);
                return q.substr(1, q.size() - 2);
            }
            case 'L':
                return RequireIdList(v);
            case 'N':
                return RequireIdList(v, 1);
            default:
                return v;
        }
    }

    std::string codepage_;
    Args args_;
    std::map<std::string, std::string> named_;
    mutable bool checking_ = false;
};

std::vector<const Step*> StepsToRun(const Operation& op, const Args& args) {
    std::vector<const Step*> steps;
    for (const auto& s : op.steps) {
        if (!s.when || s.when(args)) steps.push_back(&s);
    }
    return steps;
}

// DirectUpdate and DirectInsert: every step in one transaction.
TTransfeParams RunWrite(Call& call, const std::vector<Operation>& table, std::size_t arg_count,
                        bool insert) {
    const std::string label = insert ? "TmpSql:" : "tempsql:";
    Values values(call, arg_count);
    WriteLog("取得参数");
    const Operation& op = Find(table, values.args()[0]);
    const auto steps = StepsToRun(op, values.args());
    values.Set("A", call.ctx.common_sets.Get().AutoAuditDrug ? "1" : "0");
    values.Check(steps, op.guards);

    // The serial is issued on a connection of its own and stays used even if the insert fails.
    if (op.serial_table) values.Set("SN", MakeSN(call, op.serial_table, 4));

    auto conn = Borrow(call);
    db::Connection& c = conn.connection();
    db::Transaction tx(c);
    for (const Guard& g : op.guards) {
        if (g.codes) {
            const std::string sql = values.Render(g.codes);
            LogSql(label, sql);
            std::string list;
            for (auto rows = c.Open(sql); rows->Next();)
                if (!rows->IsNull(0)) list += (list.empty() ? "" : ",") + Quoted(rows->Text(0));
            values.Set("codes", list.empty() ? "NULL" : list);  // in (NULL) matches nothing
        }
        const std::string sql = values.Render(g.sql);
        LogSql(label, sql);
        auto row = FirstRow(c, sql);
        if (!row || !Refuses(*row, g.message != nullptr)) continue;
        throw CommandError(g.message ? g.message : protocol::ToUtf8(row->Text(0), call.ctx.settings.CodePage));
    }
    for (const Step* s : steps) {
        const std::string sql = values.Render(s->sql);
        LogSql(label, sql);
        if (!s->capture) {
            if (c.Execute(sql) == 0 && s->missing) throw CommandError(s->missing);
            continue;
        }
        std::string value;
        if (auto row = FirstRow(c, sql)) value = row->Text(0);
        if (value.empty() && s->missing) throw CommandError(s->missing);
        values.Set(s->capture, value);
    }
    TTransfeParams out;
    if (insert) {
        const std::string sql = "select @@IDENTITY";
        LogSql(label, sql);
        auto row = FirstRow(c, sql);
        out.push_back(TTransfeParam::String(row ? row->Text(0) : std::string()));
    }
    tx.Commit();
    WriteLog("Commit");
    return protocol::Success(std::move(out));
}

// The look-ups: one query, no transaction; answer builds the reply from its first row (null
// when the query gave none).
template <typename Answer>
TTransfeParams RunLookup(Call& call, const std::vector<Operation>& table, Answer answer) {
    Values values(call, 2);
    WriteLog("取得参数");
    const Operation& op = Find(table, values.args()[0]);
    const auto steps = StepsToRun(op, values.args());
    values.Check(steps, {});
    const std::string sql = values.Render(steps.front()->sql);
    auto conn = Borrow(call);
    LogSql("tempsql:", sql);
    auto row = FirstRow(conn.connection(), sql);
    return protocol::Success(answer(op, row.get()));
}

}  // namespace

TTransfeParams GetStrings(Call& call) {
    return RunLookup(call, StringOperations(), [](const Operation& op, db::Cursor* row) {
        TTransfeParams out;
        for (const char* column : op.answer) {
            std::string text;
            if (row) {
                const int i = *column ? ColumnIndex(*row, column) : 0;
                if (i < 0) throw CommandError(std::string("查询结果缺少字段：") + column);
                text = row->Text(i);
            }
            out.push_back(TTransfeParam::String(text));
        }
        return out;
    });
}

TTransfeParams GetNumerals(Call& call) {
    return RunLookup(call, NumeralOperations(), [](const Operation&, db::Cursor* row) {
        const std::int64_t v = row && !row->IsNull(0) ? row->Int(0) : 0;
        return TTransfeParams{TTransfeParam::Integer(static_cast<std::int32_t>(v))};
    });
}

TTransfeParams GetBool(Call& call) {
    return RunLookup(call, BoolOperations(), [](const Operation&, db::Cursor* row) {
        return TTransfeParams{TTransfeParam::Bool(row && !row->IsNull(0) && row->Int(0) != 0)};
    });
}

TTransfeParams GetSpRs(Call& call) {
    // Named record sets are not served; the answer is an empty stream whatever the name.
    (void)call;
    WriteLog("取得参数");
    return protocol::Success({protocol::StreamToVariant(protocol::Bytes())});
}

TTransfeParams DirectUpdate(Call& call) {
    return RunWrite(call, UpdateOperations(), 5, false);
}

TTransfeParams DirectInsert(Call& call) {
    return RunWrite(call, InsertOperations(), 4, true);
}

}  // namespace orvane::server
