/*
 * Fills the detail rows of a new document from fixed SQL (InitRs) and saves the rows a client
 * edited in its grid (UpdateRs). Both look the record set's name up in a static table, and that
 * entry decides which tables and columns are touched; an unlisted name is refused. Each then does
 * its checks and writes on one borrowed connection inside one transaction, and commits as the last
 * step, so an exception on the way leaves the commit undone. For UpdateRs the row-level SQL is
 * built by DetailWriter, while the site's rules are enforced around it, before and after the
 * writes.
 */
#include "server/commands/recordsets.h"

#include <strings.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "protocol/dataset.h"
#include "server/commands/common.h"

namespace orvane::server {

using protocol::TTransfeParams;
using protocol::WriteLog;

namespace {


// ---------------------------------------------------------------------------------------------
// InitRs: statements per record set; {MainID} is the master record's ID, checked to be one ID.

struct InitDef {
    const char* name;
    // Run in the listed order. Each may contain {MainID}, which InitRs replaces before running any
    // of them.
    std::vector<std::string> statements;
    // The master record filled once (it has IsFinish) and its item table.
    const char* master = nullptr;
    // Must be set whenever master is set: InitRs looks here for existing rows of the document.
    // With master null, both checks of the document are skipped.
    const char* items = nullptr;
};

// One item per enabled drug code, in stock or not. The left join keeps codes the stock view does
// not list: a stock of 12 gives quantities 12 and 12, no stock row gives 0 and 0. The checked
// quantity thus starts equal to the book quantity and is corrected later by the client.
std::string CheckItems(const std::string& view, const std::string& item_table) {
    return "insert into " + item_table +
           "(MainID,Code,AccountQuantity,CheckQuantity) select "
           "{MainID},C.Code,isnull(S.Stock,0),isnull(S.Stock,0) "
           "from BaseDrugCode C Left join " +
           view + " S on C.Code=S.Code where C.Enabled=1 Order by C.Code ";
}

// Stamps the warehouse issues of one office with this stock-take. The IsDrugstoreCheck=0 condition
// keeps rows already stamped by an earlier stock-take with their old ID. The office name is
// spliced in as a literal, so it has to be a fixed name from this file.
std::string WarehouseInStamp(const std::string& office) {
    return "update WarehouseIn set IsDrugstoreCheck=1,DrugstoreCheckID={MainID} Where "
           "IsDrugstoreCheck=0 and "
           "Source=(select ID from BaseOffice where Name='" +
           office + "')";
}

// The counterpart for WarehouseOut, where the office is matched by Destination instead of Source.
std::string WarehouseOutStamp(const std::string& office) {
    return "update WarehouseOut set IsDrugstoreCheck=1,DrugstoreCheckID={MainID} Where "
           "IsDrugstoreCheck=0 and "
           "Destination=(select ID from BaseOffice where Name='" +
           office + "')";
}

// This and the three statements below end inside their Where clause, so KindCheck can append " and
// ..." to narrow them. Adding an Order by or a closing part here would break those longer
// statements.
const char* const kRecipeCheckIn =
    "update ClinicRecipe set IsCheckIn=1,CheckInID={MainID} Where IsRed=1 and IsCheckIn=0";
const char* const kRecipeCheckOut =
    "update ClinicRecipe set IsCheckOut=1,CheckOutID={MainID} Where IsCharge=1 and IsCheckOut=0";
// The isnull comparison leaves out rows without an ExecDate: a null turns into the text 'null' and
// fails the test.
const char* const kExecuteCheckIn =
    "update DoctorAdviceExecute set IsCheckIn=1,CheckInID={MainID} Where "
    "isnull(ExecDate,'null')<>'null' and "
    "IsRed=1 and IsCheckIn=0";
const char* const kExecuteCheckOut =
    "update DoctorAdviceExecute set IsCheckOut=1,CheckOutID={MainID} Where "
    "isnull(ExecDate,'null')<>'null' and "
    "IsCheckOut=0";

// The stock-take of one pharmacy of a drug-kind group: kinds is the quoted name list.
std::vector<std::string> KindCheck(const std::string& view, const std::string& kinds,
                                   const std::string& recipe_kind, const std::string& office) {
    // An execution row is tied to a drug kind through its order, so the filter goes by the
    // ChargeKind of the DoctorAdviceBook row.
    const std::string orders =
        "DoctorAdviceID in (select ID from DoctorAdviceBook where ChargeKind in (" + kinds + "))";
    // Stock movements carry a kind ID instead of a kind name, so the same name list is resolved
    // through DictDrugKind here.
    const std::string drug_kinds =
        "DrugKindID in (select ID from DictDrugKind where Name in (" + kinds + "))";
    // kinds goes unchanged into the "in (...)" lists and must bring its own quotes, as in
    // "'西药','中成药'". Every statement is narrowed to the group or office, so a stock-take of one
    // pharmacy leaves the unstamped rows of the other one for its own stock-take.
    return {
        "insert into ClinicDrugstoreCheckItem(MainID,Code,AccountQuantity,CheckQuantity) select "
        "{MainID},C.Code,"
        "isnull(S.Stock,0),isnull(S.Stock,0) from BaseDrugCode C Left join " +
            view +
            " S on C.Code=S.Code where C.Enabled=1 and C.KindID in (select top 100 ID from "
            "DictDrugKind "
            "where Name in (" +
            kinds + ")) Order by C.Code ",
        std::string(kRecipeCheckIn) + " and RecipeKind='" + recipe_kind + "'",
        std::string(kRecipeCheckOut) + " and RecipeKind='" + recipe_kind + "'",
        std::string(kExecuteCheckIn) + " and " + orders,
        std::string(kExecuteCheckOut) + " and " + orders,
        "update ClinicDrugstoreIn set IsCheck=1,CheckID={MainID} Where IsCheck=0 and " + drug_kinds,
        "update ClinicDrugstoreOut set IsCheck=1,CheckID={MainID} Where IsCheck=0 and " +
            drug_kinds,
        WarehouseInStamp(office),
        WarehouseOutStamp(office),
    };
}

// Makes one price line per code of the same kindid as the price document {MainID}. With kind
// "Drug" it fills PriceDrugItem from BaseDrugCode and takes the current price from
// ViewCurPriceDrug. A code without a current price gets 99999 instead of a null.
std::string PriceItems(const std::string& kind, const std::string& code_table,
                       const std::string& id_column) {
    return "insert into Price" + kind + "Item(MainID," + id_column +
           ",SellPrice) select {MainID},C.ID,"
           "isnull(P.SellPrice,99999) from " +
           code_table + " C Left join ViewCurPrice" + kind + " P on C.ID=P." + id_column +
           " where C.kindid=(select kindid from Price" + kind +
           " where id={MainID})Order by ID Desc ";
}

// Built on the first call and kept for the life of the process, so InitRs may hold a pointer into
// it. The DrugstoreCheck variants share the ClinicDrugstoreCheck document and its item table, and
// differ in the stock view and the rows they stamp. WarehouseValidityCheck names no master: its
// insert creates the records itself, and the two updates after it take the ID from @@IDENTITY, so
// they must directly follow that insert and stamp nothing while it is null or 0.
const std::vector<InitDef>& InitDefs() {
    static const std::vector<InitDef> defs = {
        {"ClinicDrugstoreCheck",
         {CheckItems("ViewCurClinicDrugstoreStock", "ClinicDrugstoreCheckItem"), kRecipeCheckIn,
          kRecipeCheckOut,
          "update ClinicDrugstoreIn set IsCheck=1,CheckID={MainID} Where IsCheck=0",
          "update ClinicDrugstoreOut set IsCheck=1,CheckID={MainID} Where IsCheck=0",
          WarehouseInStamp("门诊药房"), WarehouseOutStamp("门诊药房")}, "ClinicDrugstoreCheck", "ClinicDrugstoreCheckItem"},
        {"DrugstoreCheck",
         {CheckItems("ViewCurDrugstoreStock", "ClinicDrugstoreCheckItem"), kRecipeCheckIn,
          kRecipeCheckOut, kExecuteCheckIn, kExecuteCheckOut,
          "update ClinicDrugstoreIn set IsCheck=1,CheckID={MainID} Where IsCheck=0",
          "update ClinicDrugstoreOut set IsCheck=1,CheckID={MainID} Where IsCheck=0",
          WarehouseInStamp("药房"), WarehouseOutStamp("药房")}, "ClinicDrugstoreCheck", "ClinicDrugstoreCheckItem"},
        {"DrugstoreCheckXyf",
         KindCheck("ViewCurDrugstoreStockXyf", "'西药','中成药'", "西成药处方", "西药房"), "ClinicDrugstoreCheck", "ClinicDrugstoreCheckItem"},
        {"DrugstoreCheckZyf",
         KindCheck("ViewCurDrugstoreStockZyf", "'中草药'", "中草药处方", "中草药房"), "ClinicDrugstoreCheck", "ClinicDrugstoreCheckItem"},
        {"WardDrugstoreCheck",
         {CheckItems("ViewCurWardDrugstoreStock", "WardDrugstoreCheckItem"), kExecuteCheckIn,
          kExecuteCheckOut, "update WardDrugstoreIn set IsCheck=1,CheckID={MainID} Where IsCheck=0",
          "update WardDrugstoreOut set IsCheck=1,CheckID={MainID} Where IsCheck=0",
          WarehouseInStamp("住院药房"), WarehouseOutStamp("住院药房")}, "WardDrugstoreCheck", "WardDrugstoreCheckItem"},
        {"WarehouseValidityCheck",
         {"insert into "
          "WarehouseValidityCheck(CheckDate,WarehouseID,Code,ExpireDate,QuantityIn,QuantityOut) "
          "select "
          "CONVERT(varchar(100),GETDATE(),23),WarehouseID,Code,ExpireDate,InQuantity,OutQuantity "
          "from "
          "ViewCurWarehouseValidity Order by WarehouseID,Code,ExpireDate ",
          "update WarehouseIn set IsValidityCheck=1,ValidityCheckID=@@IDENTITY Where "
          "IsValidityCheck=0 and "
          "isnull(@@IDENTITY,0)<>0",
          "update WarehouseOut set IsValidityCheck=1,ValidityCheckID=@@IDENTITY Where "
          "IsValidityCheck=0 and "
          "isnull(@@IDENTITY,0)<>0"}},
        {"WarehouseCheck",
         {"insert into "
          "WarehouseCheckItem(MainID,Code,AccountQuantity,CheckQuantity,AmountBuy,AmountRefund,"
          "QuantityBuy,QuantityRefund) select {MainID},C.Code,isnull(S.Stock,0),isnull(S.Stock,0),"
          "isnull(S.AmountBuy,0),isnull(S.AmountRefund,0),isnull(S.QuantityBuy,0),isnull(S."
          "QuantityRefund,0) "
          "from BaseDrugCode C inner join BaseWarehouse W on W.KindID=C.KindID inner join "
          "WarehouseCheck Ck on "
          "Ck.WarehouseID=W.ID Left join ViewCurWarehouseStock S on S.WarehouseID=CK.WarehouseID "
          "and S.Code=C.Code "
          "where Ck.id={MainID} and C.Enabled=1 Order by C.Code ",
          "update WarehouseIn set IsCheck=1,CheckID={MainID} from WarehouseIn M inner join "
          "WarehouseCheck Ck on "
          "Ck.WarehouseID=M.WarehouseID Where M.IsCheck=0 and Ck.ID={MainID}",
          "update WarehouseOut set IsCheck=1,CheckID={MainID} from WarehouseOut M inner join "
          "WarehouseCheck Ck on "
          "Ck.WarehouseID=M.WarehouseID Where M.IsCheck=0 and Ck.ID={MainID}"}, "WarehouseCheck", "WarehouseCheckItem"},
        {"PriceDrug", {PriceItems("Drug", "BaseDrugCode", "DrugID")}, "PriceDrug", "PriceDrugItem"},
        {"PriceStuff", {PriceItems("Stuff", "BaseStuffCode", "StuffID")}, "PriceStuff", "PriceStuffItem"},
        {"PriceBed", {PriceItems("Bed", "BaseBedCode", "BedID")}, "PriceBed", "PriceBedItem"},
        {"PriceCharge", {PriceItems("Charge", "BaseChargeCode", "ChargeID")}, "PriceCharge", "PriceChargeItem"},
    };
    return defs;
}

// ---------------------------------------------------------------------------------------------
// UpdateRs: the detail table written for each record set.

enum class Target {
    // For this target the table field must be set; the other two build the name from the record
    // set and leave table null.
    Fixed,          // table names the table
    NameItem,       // the record set name as sent, then "Item"
    ClinicNameItem  // "Clinic", the name as sent, "Item"
};

struct DetailDef {
    // Compared with SameName, so letter case does not matter. FindDetail takes the first entry
    // that matches, so a name should appear in one entry.
    std::vector<const char*> names;
    Target target;
    const char* table;           // Fixed only
    // Comma-separated items, each either a bare column or a column, one space and a quoted client
    // name. ParseColumns splits on the commas and on the first space, so no name may contain a
    // comma.
    const char* columns;         // the column list as sent to the database
    // This is the name in the client's data set, such as "编码", and not the table's column. It is
    // tested for inserted rows only.
    const char* reference;       // a new row without a value here is a spare grid line
    const char* bill = nullptr;  // charge pre-pass: the column holding the charged bill's serial
    bool link_groups = false;    // doctor's orders: point grouped orders to their parent
    // Code tables: only the listed columns of stored rows change; the site's rules hold per row.
    bool codes_only = false;
    // A stored row is corrected or deleted only while it meets this condition; otherwise the
    // write is refused with the state text + "，不能修改" / "，不能删除".
    const char* editable = nullptr;
    // Has to be given together with editable, because Editable puts it at the start of the
    // refusal.
    const char* state = nullptr;
};

constexpr const char* kChargeAll =
    "MainID,Code \"编码\",Price \"价格\",Quantity \"数量\",FeeTotal \"总额\",ChargeKind "
    "\"收费类别\",BillSN \"单据编号\","
    "FeeDrugW \"西药费\",FeeDrugC \"中成药费\",FeeInject \"注射费\",FeeLook \"观察费\"";
constexpr const char* kCheckColumns =
    "MainID,Code \"编码\",AccountQuantity \"账面数量\",CheckQuantity \"盘点数量\"";
constexpr const char* kMoveColumns = "MainID,Code \"编码\",Quantity \"数量\"";
// Has no MainID, unlike most lists here: code tables have no master record, and UpdateRs tests for
// that prefix before it reads a stored row's master.
constexpr const char* kYbColumns = "CodeYb \"医保编码\",CodeNb \"农保编码\"";

// Several entries may write the same table under different client names.
// ClinicChargeItem.FeeTotal, for example, is filled from "总额" for ClinicChargeRecipe but from
// "中草药费" for ClinicChargeHerbRecipe. The initialisers are positional, so a new field in DetailDef
// belongs at the end or every entry shifts.
const std::vector<DetailDef>& DetailDefs() {
    static const std::vector<DetailDef> defs = {
        {{"ClinicCharge"}, Target::Fixed, "ClinicChargeItem", kChargeAll, "编码", "单据编号"},
        {{"ClinicChargeRecipe"},
         Target::Fixed,
         "ClinicChargeItem",
         "MainID,BillSN \"处方编号\",FeeTotal \"总额\",FeeInject \"注射费\",FeeLook "
         "\"观察费\",FeeDrugW \"西药费\","
         "FeeDrugC \"中成药费\",ChargeKind \"收费类别\"",
         "处方编号",
         "处方编号"},
        {{"ClinicChargeHerbRecipe"},
         Target::Fixed,
         "ClinicChargeItem",
         "MainID,BillSN \"处方编号\",FeeTotal \"中草药费\",ChargeKind \"收费类别\"",
         "处方编号",
         "处方编号"},
        {{"ClinicChargeStuff", "ClinicChargeBed", "ClinicChargeOther"},
         Target::Fixed,
         "ClinicChargeItem",
         "MainID,Code \"编码\",Price \"价格\",Quantity \"数量\",FeeTotal \"总额\",ChargeKind "
         "\"收费类别\"",
         "编码"},
        {{"ClinicRecipe", "ClinicHerbRecipe"},
         Target::Fixed,
         "ClinicRecipeItem",
         "MainID,Code \"编码\",Price \"价格\",Quantity \"数量\",Pairs \"副数\",Stock "
         "\"库存\",FeeLook \"观察费\","
         "FeeInject \"注射费\",Usage \"用法\",Dosage \"用量\"",
         "编码"},
        {{"ClinicDrugstoreCheck", "WardDrugstoreCheck"},
         Target::NameItem,
         nullptr,
         kCheckColumns,
         "编码"},
        {{"DrugstoreCheck"}, Target::ClinicNameItem, nullptr, kCheckColumns, "编码"},
        {{"ClinicDrugstoreIn", "ClinicDrugstoreOUt", "WardDrugstoreIn", "WardDrugstoreOUt"},
         Target::NameItem,
         nullptr,
         kMoveColumns,
         "编码"},
        {{"DrugstoreIn", "DrugstoreOUt"}, Target::ClinicNameItem, nullptr, kMoveColumns, "编码"},
        {{"WarehouseCheck"}, Target::Fixed, "WarehouseCheckItem", kCheckColumns, "编码"},
        {{"WarehouseIn", "WarehouseOut"},
         Target::NameItem,
         nullptr,
         "MainID,Code \"编码\",LocationID \"库位\",Price \"单价\",Quantity \"数量\",ExpireDate "
         "\"有效期\","
         "BatchNo \"批号\",ManufacturerID \"生产企业\",LicenseNo \"批准文号\"",
         "编码"},
        {{"PriceDrug"},
         Target::Fixed,
         "PriceDrugItem",
         "MainID,SellPrice \"零售价格\",DrugId",
         "DrugId"},
        {{"PriceStuff"},
         Target::Fixed,
         "PriceStuffItem",
         "MainID,SellPrice \"零售价格\",StuffId",
         "StuffId"},
        {{"PriceBed"}, Target::Fixed, "PriceBedItem", "MainID,SellPrice \"价格\",BedId", "BedId"},
        {{"PriceCharge"},
         Target::Fixed,
         "PriceChargeItem",
         "MainID,SellPrice \"价格\",ChargeId",
         "ChargeId"},
        {{"DoctorAdviceBookItem"},
         Target::Fixed,
         "DoctorAdviceBook",
         "InpatientSN,KindID,IsYJ,IsParent,GroupGuid,ChargeKind,PersonnelID,AdviceDate,Code "
         "\"编码\",Price \"价格\","
         "AdministrationMethodID \"给药方式\",ExecuteFreqID \"执行频率\",Quantity "
         "\"一次用量\",QuantityFact \"实际用量\","
         "Advice \"嘱托\",FeeFlag \"费用标志\",DoctorID \"医生\",BeginDate \"开始日期\",EndDate "
         "\"停止日期\"",
         "编码",
         nullptr,
         true,
         false,
         "State=0",
         "已校对"},
        {{"SurgeryBookItem"},
         Target::Fixed,
         "SurgeryBookItem",
         "MainID,Kind \"类别\",Code \"编码\",Price \"价格\",Quantity \"数量\"",
         "编码",
         nullptr,
         false,
         false,
         "IsRed=0",
         "已退费"},
        {{"YbCodeDrug"}, Target::Fixed, "BaseDrugCode", kYbColumns, "药品编码", nullptr, false, true},
        {{"YbCodeStuff"}, Target::Fixed, "BaseStuffCode", kYbColumns, "材料编码", nullptr, false, true},
        {{"YbCodeBed"}, Target::Fixed, "BaseBedCode", kYbColumns, "床位编号", nullptr, false, true},
        {{"YbCodeCharge"}, Target::Fixed, "BaseChargeCode", kYbColumns, "项目编码", nullptr, false, true},
        {{"BaseComboCharge"}, Target::Fixed, "BaseComboChargeItem", kMoveColumns, "编码"},
    };
    return defs;
}

// One item of a column list: the table's column and the name the client's data set uses.
struct Item {
    // For the list item Code "编码", column is Code and name is 编码. SQL is built from column, values
    // are looked up by name.
    std::string column;
    std::string name;
};

// Turns MainID,Code "编码" into {MainID, MainID} and {Code, 编码}. The order is kept, because column
// names, parameter marks, column types and values are later matched by position.
std::vector<Item> ParseColumns(std::string_view list) {
    std::vector<Item> items;
    std::size_t pos = 0;
    // After the last item pos is size + 1, which ends the loop. For "A,B" (size 3) pos goes 0, 2,
    // 4.
    while (pos <= list.size()) {
        std::size_t end = list.find(',', pos);
        if (end == std::string_view::npos) end = list.size();
        const std::string_view item = list.substr(pos, end - pos);
        const std::size_t space = item.find(' ');
        if (space == std::string_view::npos) {
            items.push_back({std::string(item), std::string(item)});
        } else {
            // Drops the first and last character of the alias, which are its quotes.
            const std::string_view alias = item.substr(space + 1);
            items.push_back({std::string(item.substr(0, space)),
                             std::string(alias.substr(1, alias.size() - 2))});
        }
        pos = end + 1;
    }
    return items;
}

// Writes the client's rows into one detail table.
class DetailWriter {
  public:
    // The definition and the code page are kept by reference, so both must outlive the writer.
    // UpdateRs passes an entry of the static table and the settings' own string.
    DetailWriter(db::Connection& c, const DetailDef& def, std::string table,
                 const std::string& codepage)
        : c_(c),
          def_(def),
          table_(std::move(table)),
          codepage_(codepage),
          items_(ParseColumns(def.columns)) {}

    // Marks the prescriptions this charge pays, whatever the rows' change marks.
    void ChargePrePass(protocol::TDataSet& ds) {
        // Needs a definition with a bill column; UpdateRs calls this method for no other. It runs
        // before any detail row is written.
        const int bill = ds.ColumnIndex(def_.bill);
        const int main = ds.ColumnIndex("MainID");
        for (ds.First(); !ds.Eof(); ds.Next()) {
            // A line without a serial pays no prescription and is passed over.
            if (ds.IsNull(bill) || ds.AsString(bill).empty()) continue;
            WriteLog("判断必填字段");
            // A prescription is charged once, and only when the doctor has finished it.
            const std::string sn = ds.AsString(bill), main_id = ds.AsString(main);
            auto state = FirstRow(c_, "select IsCharge,IsFinish,ChargeID from ClinicRecipe where HandleSN=" +
                                          Quoted(Db(sn)));
            if (!state) throw CommandError("处方不存在：" + sn);
            // A prescription already charged by this same MainID passes, so a charge can be saved
            // again. With ChargeID 7 stored, a row of charge 7 goes on and one of charge 8 is
            // refused.
            if (state->Int(0) != 0 && state->Text(2) != main_id) throw CommandError("处方已收费，不能重复收费：" + sn);
            if (state->Int(1) == 0) throw CommandError("处方未完成，不能收费：" + sn);
            // Lets go of the fetched row before the update runs on the same connection.
            state.reset();
            const std::string sql =
                "update ClinicRecipe set IsCharge=1,ChargeID=" + Quoted(Db(ds.AsString(main))) +
                " where HandleSN=" + Quoted(Db(ds.AsString(bill)));
            LogSql("Tmpsql:", sql);
            c_.Execute(sql);
        }
    }

    void Insert(protocol::TDataSet& ds) {
        // The condition 1=0 returns no rows; the select is run for its column types alone, which
        // decide how each value is bound.
        const std::string sql =
            Db("Select " + std::string(def_.columns) + " from " + table_ + " Where 1=0");
        LogSql("Tmpsql:", sql);
        const auto types = Types(sql, 0);
        std::vector<db::Param> values = Values(ds, types);
        // Builds both lists in the order of items_, the order Values used. Two items MainID and
        // Code give "(MainID,Code) values (?,?)".
        std::string names, marks;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            names += (i ? "," : "") + items_[i].column;
            marks += i ? ",?" : "?";
        }
        c_.Execute("insert into " + table_ + " (" + names + ") values (" + marks + ")", values);
    }

    // An update of a row that is gone inserts it anew (a code table's row is never made here).
    // Answers the row's ID.
    std::int64_t Update(protocol::TDataSet& ds, const std::string& id) {
        std::vector<db::ColumnInfo> types;
        // types is filled even when the row is gone, so the re-insert below can bind its values
        // without a second select.
        const auto found = Find(id, types);
        if (!found && def_.codes_only) throw CommandError("要修改的记录不存在：ID=" + id);
        // Tested before the write, as the update itself could change the column the condition
        // looks at.
        if (found) Editable(*found, "，不能修改");
        if (!found) {
            std::vector<db::Param> values = Values(ds, types);
            std::string names, marks;
            for (std::size_t i = 0; i < items_.size(); ++i) {
                names += (i ? "," : "") + items_[i].column;
                marks += i ? ",?" : "?";
            }
            c_.Execute("insert into " + table_ + " (" + names + ") values (" + marks + ")", values);
            // The new row gets an ID from the database, so the caller must go on with this one
            // instead of the ID the client sent.
            return c_.LastIdentity();
        }
        // Writes every listed column, changed or not, so the client has to send complete rows.
        std::vector<db::Param> values = Values(ds, types);
        std::string sets;
        for (std::size_t i = 0; i < items_.size(); ++i)
            sets += (i ? "," : "") + items_[i].column + "=?";
        // The ID belongs to the last mark, "where ID=?", so it is added after the column values.
        values.push_back(db::Param::Int(*found));
        c_.Execute("update " + table_ + " set " + sets + " where ID=?", values);
        return *found;
    }

    // Looks the row up first, so deleting a missing row is an error instead of a silent no-op. The
    // statement then uses the ID read from the table, not the client's text.
    void Delete(const std::string& id) {
        std::vector<db::ColumnInfo> types;
        const auto found = Find(id, types);
        if (!found) throw CommandError("要删除的记录不存在：ID=" + id);
        Editable(*found, "，不能删除");
        c_.Execute("delete from " + table_ + " where ID=?", {db::Param::Int(*found)});
    }

    // Counts the row if it fails the condition. With "State=0" a row in state 2 gives a count of 1
    // and the refusal "已校对，不能修改"; a row in state 0 gives 0 and passes. Definitions without a
    // condition allow every stored row.
    void Editable(long long id, const char* refusal) {
        if (!def_.editable) return;
        const auto row = FirstRow(c_, "select count(*) from " + table_ + " where ID=" + std::to_string(id) +
                                          " and not (" + def_.editable + ")");
        if (row && row->Int(0) > 0) throw CommandError(std::string(def_.state) + refusal);
    }

    // The order of the two statements matters. The first gives rows with ParentID 0 the ID of the
    // IsParent row of the same non-empty GroupGuid: with parent 10, its group member 11 gets
    // ParentID 10. The second sets the zeros that are left to null; run first, it would leave the
    // other nothing to match. Both work on the whole table, not just on the rows of this save.
    void LinkGroups() {
        for (const char* sql : {"update DoctorAdviceBook set ParentID=B.ParentID from "
                                "DoctorAdviceBook A inner join ( select "
                                "GroupGuid,ID as ParentID from DoctorAdviceBook where IsParent=1 "
                                "and GroupGuid<>'' ) B on "
                                "A.GroupGuid=B.GroupGuid where A.ParentID=0",
                                "Update DoctorAdviceBook Set ParentID=null Where ParentID=0 "}) {
            LogSql("Tmpsql:", sql);
            c_.Execute(sql);
        }
    }

  private:
    std::string Db(const std::string& utf8) const { return ToDbCodePage(utf8, codepage_); }

    // The table's ID of the row, with the column types of the select; nothing when it is gone.
    std::optional<std::int64_t> Find(const std::string& id, std::vector<db::ColumnInfo>& types) {
        // ID comes first in the select, ahead of the listed columns, so the row's ID is column 0.
        const std::string sql = Db("Select ID," + std::string(def_.columns) + " from " + table_ +
                                   " Where ID=" + Quoted(id));
        LogSql("Tmpsql:", sql);
        auto cur = c_.Open(sql);
        // Skips the ID column, so that types[i] belongs to items_[i]. This is done before the row
        // is fetched, as callers need the types of a missing row too.
        types.assign(cur->Columns().begin() + 1, cur->Columns().end());
        if (!cur->Next()) return std::nullopt;
        return cur->Int(0);
    }

    // Drops the first skip columns, for selects that put something ahead of the listed ones.
    std::vector<db::ColumnInfo> Types(const std::string& sql, std::size_t skip) {
        auto cur = c_.Open(sql);
        return {cur->Columns().begin() + static_cast<std::ptrdiff_t>(skip), cur->Columns().end()};
    }

    // The client's value for every item, by the item's name in the data set.
    std::vector<db::Param> Values(protocol::TDataSet& ds,
                                  const std::vector<db::ColumnInfo>& types) {
        std::vector<db::Param> values;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            // A missing column is refused instead of being written as null, which would wipe the
            // stored value on an update.
            const int f = ds.FindColumn(items_[i].name);
            if (f < 0) throw CommandError("数据集缺少字段：" + items_[i].name);
            const bool is_null = ds.IsNull(f);
            const std::string text = is_null ? std::string() : Db(ds.AsString(f));
            WriteLog(items_[i].name + ":" + text);
            // An item without a reported type is bound as text.
            const db::ColumnType type = i < types.size() ? types[i].type : db::ColumnType::Text;
            values.push_back(BindAs(type, text, is_null));
        }
        return values;
    }

    // The connection is borrowed from UpdateRs, which has the transaction open on it; the writer
    // neither commits nor rolls back.
    db::Connection& c_;
    const DetailDef& def_;
    std::string table_;
    const std::string& codepage_;
    std::vector<Item> items_;
};

// The result refers to the static table and stays valid after the call. A name that matches no
// entry is refused here, before any SQL is built from it.
const DetailDef& FindDetail(const std::string& name) {
    for (const auto& def : DetailDefs()) {
        for (const char* n : def.names) {
            if (SameName(n, name)) return def;
        }
    }
    throw CommandError("未知的记录集：" + name);
}

// "WarehouseIn" becomes WarehouseInItem, "DrugstoreIn" becomes ClinicDrugstoreInItem. The name is
// spliced into SQL as the client sent it, so it must have passed FindDetail first, which limits it
// to the listed names.
std::string DetailTable(const DetailDef& def, const std::string& name) {
    switch (def.target) {
        case Target::NameItem:
            return name + "Item";
        case Target::ClinicNameItem:
            return "Clinic" + name + "Item";
        default:
            return def.table;
    }
}

}  // namespace

// True for the code-table sets, whose rules hold per row instead of per master record. An unknown
// name answers false here and is refused later by UpdateRs.
bool UpdateRsByRow(const std::string& name) {
    for (const auto& def : DetailDefs())
        for (const char* n : def.names)
            if (SameName(n, name)) return def.codes_only;
    return false;
}

// Checks the name and the ID, builds the statements, makes sure the document may be filled, then
// runs them in order and commits. The document checks share the transaction with the inserts.
TTransfeParams InitRs(Call& call) {
    WriteLog("InitRs");
    const std::string name = call.Arg(0), main_id = call.Arg(1);
    WriteLog("取得参数");
    const InitDef* def = nullptr;
    for (const auto& d : InitDefs()) {
        if (SameName(d.name, name)) def = &d;
    }
    if (!def) throw CommandError("未知的记录集：" + name);

    // Every statement is built (and MainID checked) before the first one runs.
    std::vector<std::string> statements;
    for (const auto& tmpl : def->statements) {
        // The placeholder's name is ignored: each one is replaced by the checked main ID. A
        // template without a placeholder does not use the ID at all.
        statements.push_back(RenderSql(tmpl, call.ctx.settings.CodePage, [&](std::string_view) {
            return RequireIdList(main_id, 1);
        }));
    }
    auto conn = Borrow(call);
    db::Connection& c = conn.connection();
    db::Transaction tx(c);
    // A document is filled once: never a missing or finished one, never twice.
    if (def->master) {
        const std::string id = RequireIdList(main_id, 1);
        const std::string master = def->master;
        auto row = FirstRow(c, "select IsFinish from " + master + " where ID=" + id);
        if (!row) throw CommandError("单据不存在，不能生成明细");
        // A null IsFinish counts as not finished.
        if (!row->IsNull(0) && row->Int(0) == 1) throw CommandError("单据已完成，不能生成明细");
        row.reset();
        // A single existing item row is enough to refuse. The stamping updates are covered as
        // well, since they run in the same transaction as the items.
        if (FirstRow(c, "select ID from " + std::string(def->items) + " where MainID=" + id))
            throw CommandError("明细已生成，不能重复生成");
    }
    // The item insert is the first statement of each definition, and the updates that stamp the
    // counted movements follow it.
    for (const auto& sql : statements) {
        LogSql("Tmpsql:", sql);
        c.Execute(sql);
    }
    tx.Commit();
    WriteLog("Commit");
    return protocol::Success();
}

// Reads the rows, collects the master records they touch, enforces the rules on the present state,
// writes row by row by change mark, then enforces the rules on the result. The order matters: the
// first check must see the data before any write and the last one after all of them.
TTransfeParams UpdateRs(Call& call) {
    WriteLog("UpdateRs");
    const std::string name = call.Arg(0);
    // The rows arrive as a stream in the second value; a call without one is refused before a
    // connection is taken.
    if (call.in.size() < 2 || call.in[1].DataKind != protocol::DKStream)
        throw CommandError("参数不合法");
    WriteLog("取得参数");
    const DetailDef& def = FindDetail(name);
    protocol::TDataSet ds;
    protocol::StreamToDataSet(protocol::VariantToStream(call.in[1]), ds);
    WriteLog("载入数据");

    auto conn = Borrow(call);
    db::Connection& c = conn.connection();
    db::Transaction tx(c);
    const std::string table = DetailTable(def, name);
    // The site's state rules hold for every master record the rows belong to: the one each row
    // names and, for a stored row, the one it belongs to now. A master is an ID in "MainID" or a
    // text in the column the definition names.
    const std::string master_column = call.definition ? call.definition->master : "MainID";
    const bool by_id = master_column == "MainID";
    const int main = ds.FindColumn(master_column);
    // Without refusal rules the set of masters stays empty, and the steps that loop over it do
    // nothing.
    const bool has_rules = call.definition && !call.definition->refuse.empty();
    // Code tables are exempt, since their rules are enforced by row ID at the end.
    if (main < 0 && has_rules && !def.codes_only) throw CommandError("数据集缺少字段：" + master_column);
    // Makes a value fit to stand in SQL: an ID must be an integer and is written out again as one,
    // anything else becomes a quoted text.
    const auto literal = [&](const std::string& v) { return by_id ? std::to_string(RequireInteger(v)) : Quoted(v); };
    // A set, so a master named by many rows is checked once.
    std::set<std::string> masters;
    if (main >= 0 && has_rules) {
        const int status = ds.ColumnIndex(protocol::kUpdateStatusColumn);
        const int id = ds.FindColumn("ID");
        // Tells whether the detail table can be asked for a row's master: either the definition
        // names its own column, or the column list starts with MainID.
        const bool stored_master = !by_id || std::string_view(def.columns).starts_with("MainID");
        for (ds.First(); !ds.Eof(); ds.Next()) {
            if (!ds.IsNull(main) && !ds.AsString(main).empty()) masters.insert(literal(ds.AsString(main)));
            const auto st = ds.AsInteger(status);
            // Inserted rows have no stored master yet, and unmodified ones are not written, so
            // neither needs the look-up.
            if (id < 0 || !stored_master || (st != protocol::kStatusModified && st != protocol::kStatusDeleted)) continue;
            if (const auto stored = AsInteger(ds.AsString(id))) {
                // Catches a row being moved. If row 15 belongs to master 7 and the client sends it
                // with MainID 8, both 7 and 8 end up in the set and either can refuse the save.
                auto row = FirstRow(c, "select " + master_column + " from " + table + " where ID=" + std::to_string(*stored));
                if (row && !row->IsNull(0)) masters.insert(literal(row->Text(0)));
            }
        }
    }
    // What the "Saved" rules list for each master before the writes. It has to be taken now, as
    // afterwards it would include the effects of this save; the final check receives it for
    // comparison.
    std::map<std::string, RuleCodes> listed;
    for (const std::string& m : masters) {
        EnforceRefusals(call, c, "Save", "main", m);
        listed[m] = ListRuleCodes(call, c, "Saved", "main", m);
    }
    DetailWriter writer(c, def, table, call.ctx.settings.CodePage);
    // Goes over all rows before the first detail row is written, so one refused prescription stops
    // the whole charge.
    if (def.bill) writer.ChargePrePass(ds);

    WriteLog("Quit");
    const int status = ds.ColumnIndex(protocol::kUpdateStatusColumn);
    std::vector<std::int64_t> corrected;  // code-table rows, for their rules
    ds.First();
    WriteLog("First");
    for (; !ds.Eof(); ds.Next()) {
        const auto st = ds.AsInteger(status);
        // Raised when the loop reaches such a row. Updates made for earlier rows are not committed
        // then.
        if (def.codes_only && (st == protocol::kStatusInserted || st == protocol::kStatusDeleted))
            throw CommandError("只能修改编码对应，不能增加或删除记录");
        switch (st) {
            case protocol::kStatusInserted: {
                WriteLog(std::string("usInserted") + def.reference);
                // An added row whose reference column is null or empty is skipped without an
                // error, so empty lines at the end of a grid do no harm.
                const int ref = ds.ColumnIndex(def.reference);
                if (ds.IsNull(ref) || ds.AsString(ref).empty()) break;  // a spare grid line
                writer.Insert(ds);
                break;
            }
            case protocol::kStatusModified: {
                WriteLog("usModified");
                // Update answers the ID of the row it wrote, which is what the per-row rules need.
                const std::int64_t id = writer.Update(ds, ds.AsString(ds.ColumnIndex("ID")));
                if (def.codes_only) corrected.push_back(id);
                break;
            }
            case protocol::kStatusDeleted: {
                const std::string id = ds.AsString(ds.ColumnIndex("ID"));
                WriteLog("usDeleted" + id);
                writer.Delete(id);
                break;
            }
            // Any other mark writes nothing and leaves just a log line.
            default: {
                const int id = ds.FindColumn("ID");
                WriteLog("usUnmodified" + (id >= 0 ? ds.AsString(id) : std::string()));
                break;
            }
        }
    }
    // Runs after all rows are written, because a group's parent may come later in the data set
    // than its members.
    if (def.link_groups) writer.LinkGroups();
    // Rules on the result (stock, counts) see the writes in this transaction.
    for (const std::string& m : masters) EnforceRefusals(call, c, "Saved", "main", m, listed[m]);
    // Code-table rows are checked one by one by their own ID, with no earlier list to compare
    // with.
    for (std::int64_t id : corrected) EnforceRefusals(call, c, "Saved", "id", std::to_string(id));
    tx.Commit();
    WriteLog("Commit");
    return protocol::Success();
}

}  // namespace orvane::server
