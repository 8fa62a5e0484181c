// The site schema: creation on an empty database, the SQLite and SQL Server files in step, the
// objects and columns the server relies on, unique keys and foreign keys.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "server/schema/catalog.h"
#include "server/schema/constraints.h"
#include "server/schema/texts.h"
#include "tests/server/schema/test_db.h"

namespace orvane::server::schema::test {
namespace {

// One column in a form that both dialects share. The upgrade test compares whole columns with the
// defaulted operator, which takes in a new field by itself, but the test of the two dialects
// compares field by field and needs a line for it.
struct Column {
    std::string type;
    bool not_null = false;
    // Name of the table a foreign key points to, empty if the column has none.
    std::string references;
    bool cascade = false;
    bool operator==(const Column&) const = default;
};
// A table as Parse reads it. The map finds a column by name but sorts the names, so the order of
// declaration is kept apart.
struct Table {
    std::map<std::string, Column> columns;
    // The order is compared as well. A column added by an upgrade comes last, so a column written
    // in the middle of the current schema file would not match an upgraded table.
    std::vector<std::string> order;
    std::map<std::string, std::string> uniques;  // name -> column list
};
// Tables are held in full, but views and functions only by name, so a difference inside a view's
// body is not seen by these comparisons. Functions are found only in SQL Server's form, with the
// dbo prefix.
struct Schema {
    std::map<std::string, Table> tables;
    std::set<std::string> views;
    std::set<std::string> functions;
};

// The cast is needed because tolower is undefined for negative values, which the bytes of Chinese
// text can be where char is signed.
std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Brings the type names of both dialects to one spelling. A type without a special case is only
// put in lower case, for example VARCHAR(50) becomes varchar(50), so its length must agree in both
// files.
std::string NormaliseType(const std::string& line, std::string type) {
    const std::string l = Lower(line);
    // The whole line is searched and this comes first, because the type word of a numbered key is
    // a plain integer type. Mapped by that word alone, it would look like any other integer
    // column.
    if (l.find("autoincrement") != std::string::npos ||
        l.find("identity(1,1)") != std::string::npos)
        return "identity";
    type = Lower(type);
    if (type == "integer") return "int";
    if (type == "text") return "varchar(max)";
    if (type == "blob") return "varbinary(max)";
    return type;
}

// A column's line of a table's definition: "Name type [not null] [references T(ID)] ...".
void AddColumn(Table& t, const std::string& line) {
    // Only references to a column named ID are recognised. A foreign key to another column would
    // leave the field empty.
    static const std::regex ref_re(R"(references (\w+)\(ID\))", std::regex::icase);
    std::istringstream words(line);
    std::string name, type;
    // The type is a single word that ends at the first space, so a type must be written without
    // spaces inside its brackets.
    words >> name >> type;
    Column c;
    c.type = NormaliseType(line, type);
    c.not_null = Lower(line).find("not null") != std::string::npos;
    std::smatch m;
    if (std::regex_search(line, m, ref_re)) c.references = m[1];
    c.cascade = Lower(line).find("on delete cascade") != std::string::npos;
    t.order.push_back(name);
    // A name defined twice keeps the later definition here but stands twice in the order, which
    // makes the comparison of the orders fail.
    t.columns[name] = c;
}

// Reads a schema by the layout of its text and not as full SQL. A table must start with CREATE
// TABLE in capitals, have one column or constraint on each line, and close with ");" on a line of
// its own.
Schema Parse(const std::string& sql) {
    Schema s;
    // The body is matched as briefly as possible, so it ends at the first closing line. A greedy
    // match would run on to the end of the last table and swallow the tables between.
    static const std::regex table_re(R"(CREATE TABLE (\w+) \(\n([\s\S]*?)\n\);)");
    static const std::regex unique_re(R"(CONSTRAINT (\w+) UNIQUE \(([^)]*)\))");
    for (std::sregex_iterator it(sql.begin(), sql.end(), table_re), end; it != end; ++it) {
        Table t;
        std::istringstream body((*it)[2].str());
        std::string line;
        while (std::getline(body, line)) {
            // Removes the indent and the comma at the end, so "    Name varchar(50) not null,"
            // becomes "Name varchar(50) not null".
            line = std::regex_replace(line, std::regex(R"(^\s+|,\s*$)"), "");
            if (line.empty() || line.rfind("--", 0) == 0) continue;
            std::smatch m;
            // A unique constraint has to be taken out before AddColumn, which would read the word
            // CONSTRAINT as a column name. The text between the brackets is kept as written, so
            // spaces and order in it count.
            if (std::regex_search(line, m, unique_re)) {
                t.uniques[m[1]] = m[2];
                continue;
            }
            AddColumn(t, line);
        }
        s.tables[(*it)[1]] = t;
    }
    static const std::regex view_re(R"(CREATE VIEW (\w+))");
    for (std::sregex_iterator it(sql.begin(), sql.end(), view_re), end; it != end; ++it)
        s.views.insert((*it)[1]);
    static const std::regex func_re(R"(CREATE FUNCTION dbo\.(\w+))");
    for (std::sregex_iterator it(sql.begin(), sql.end(), func_re), end; it != end; ++it)
        s.functions.insert((*it)[1]);
    return s;
}

TEST(SchemaFiles, SqliteAndSqlServerDescribeTheSameTables) {
    const Schema lite = Parse(std::string(SqliteSchemaSql()));
    Schema ms = Parse(ReadFile(SchemaDir() / "mssql.sql"));
    // If the layout changed and the patterns matched nothing, two empty schemas would compare as
    // equal. The lower limit prevents that.
    ASSERT_GT(lite.tables.size(), 80u);
    // The character codes behind dbo.FGetCode live in a table only SQL Server needs.
    ASSERT_TRUE(ms.tables.erase("DictCharCode"));
    EXPECT_EQ(ms.functions, (std::set<std::string>{"FGetCode", "FGetNewSN"}));

    std::set<std::string> lite_names, ms_names;
    for (const auto& [n, t] : lite.tables) lite_names.insert(n);
    for (const auto& [n, t] : ms.tables) ms_names.insert(n);
    // The names are compared first and the test stops on a difference, because the lookups by name
    // below throw for a missing table.
    ASSERT_EQ(lite_names, ms_names);
    for (const auto& [name, t] : lite.tables) {
        SCOPED_TRACE(name);
        const Table& other = ms.tables.at(name);
        EXPECT_EQ(t.order, other.order);
        for (const auto& [col, c] : t.columns) {
            SCOPED_TRACE(col);
            // Stops the test with the column's name in the trace, where at() on the next line
            // would throw.
            ASSERT_TRUE(other.columns.count(col));
            EXPECT_EQ(c.type, other.columns.at(col).type);
            EXPECT_EQ(c.not_null, other.columns.at(col).not_null);
            EXPECT_EQ(c.references, other.columns.at(col).references);
            EXPECT_EQ(c.cascade, other.columns.at(col).cascade);
        }
        EXPECT_EQ(t.uniques, other.uniques);
        // Every table has a numbered ID. The comparison of the types above extends this to the SQL
        // Server side.
        EXPECT_EQ(t.columns.at("ID").type, "identity");
    }
    EXPECT_EQ(lite.views, ms.views);
}

// A schema as an upgrade script leaves it, statement by statement.
void ApplyUpgrade(Schema& s, const std::string& script) {
    static const std::regex drop_table(R"(^DROP TABLE (\w+)$)");
    static const std::regex rename(R"(^ALTER TABLE (\w+) RENAME TO (\w+)$)");
    static const std::regex add_unique(R"(^ALTER TABLE (\w+) ADD CONSTRAINT (\w+) UNIQUE \(([^)]*)\)$)");
    // This pattern also fits ADD CONSTRAINT, with CONSTRAINT taken as a column name. The branch
    // for unique constraints must therefore be tried before the one for columns.
    static const std::regex add_column(R"(^ALTER TABLE (\w+) ADD (?:COLUMN )?(.+)$)");
    static const std::regex create_view(R"(^CREATE VIEW (\w+))");
    static const std::regex drop_view(R"(^DROP VIEW (?:IF EXISTS )?(\w+)$)");
    // Drops comment lines and the batch separator GO, which are not part of a statement. The
    // newline after them is only looked at and not consumed, so that the line that follows can
    // match as well; "$1" puts back the newline before them.
    const std::string text = std::regex_replace(script, std::regex(R"((^|\n)(--[^\n]*|GO)(?=\n))"), "$1");
    std::size_t at = 0;
    while (at < text.size()) {
        // A statement ends at a semicolon that closes its line, so a semicolon in the middle of a
        // line does not split it.
        std::size_t end = text.find(";\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string stmt = std::regex_replace(text.substr(at, end - at), std::regex(R"(^\s+|\s+$)"), "");
        // Skips the semicolon and the newline. After a last statement without them the position
        // lies beyond the end, which ends the loop.
        at = end + 2;
        std::smatch m;
        if (stmt.rfind("CREATE TABLE", 0) == 0) {
            // The split removed the semicolon that Parse needs to find the end of the table, so it
            // is put back.
            for (auto& [name, t] : Parse(stmt + ";").tables) s.tables[name] = t;
        } else if (std::regex_match(stmt, m, drop_table)) {
            s.tables.erase(m[1]);
        } else if (std::regex_match(stmt, m, rename)) {
            // Moves the whole entry to its new name with its columns and keys. The old name must
            // exist. The insertion does not replace an entry, so a script that rebuilds a table
            // has to drop the old one before it renames the new one.
            auto node = s.tables.extract(m[1]);
            node.key() = m[2];
            s.tables.insert(std::move(node));
        } else if (std::regex_match(stmt, m, add_unique)) {
            // at() throws for a table the schema does not hold, so a script that names a wrong
            // table fails the test instead of creating an empty entry.
            s.tables.at(m[1]).uniques[m[2]] = m[3];
        } else if (std::regex_match(stmt, m, add_column)) {
            AddColumn(s.tables.at(m[1]), m[2]);
        } else if (std::regex_search(stmt, m, create_view)) {
            // Searched and not matched whole, because the body of the view follows the name.
            s.views.insert(m[1]);
        } else if (std::regex_match(stmt, m, drop_view)) {
            s.views.erase(m[1]);
        }
    }
}

// Both dialects' upgrades bring the first release's schema to the current one; the embedded
// database is checked by the real thing in the upgrade test.
TEST(SchemaFiles, UpgradesBringTheFirstReleaseToTheCurrentTables) {
    const auto release1 = std::filesystem::path(ORVANE_SOURCE_DIR) / "tests/server/schema/release1";
    for (const std::string dialect : {"sqlite", "mssql"}) {
        SCOPED_TRACE(dialect);
        const std::string old_text = ReadFile(release1 / (dialect + ".sql"));
        Schema upgraded = Parse(old_text);
        // The steps are applied in the order of the list, each on the result of the one before,
        // and each carries a text for both dialects.
        for (const auto& step : SchemaUpgrades()) ApplyUpgrade(upgraded, std::string(dialect == "sqlite" ? step.sqlite : step.mssql));
        const Schema current =
            Parse(dialect == "sqlite" ? std::string(SqliteSchemaSql()) : ReadFile(SchemaDir() / "mssql.sql"));
        std::set<std::string> names, current_names;
        for (const auto& [n, t] : upgraded.tables) names.insert(n);
        for (const auto& [n, t] : current.tables) current_names.insert(n);
        ASSERT_EQ(names, current_names);
        for (const auto& [name, t] : current.tables) {
            SCOPED_TRACE(name);
            const Table& u = upgraded.tables.at(name);
            // Columns, order and keys must all agree, so that a site that was upgraded and a site
            // created today have the same tables.
            EXPECT_EQ(u.order, t.order);
            EXPECT_EQ(u.columns, t.columns);
            EXPECT_EQ(u.uniques, t.uniques);
        }
        EXPECT_EQ(upgraded.views, current.views);
    }
    // The last step must lead to the current version. Adding a step without raising the version,
    // or the reverse, fails here.
    EXPECT_EQ(SchemaUpgrades().back().version, CurrentSchemaVersion());
}

// The keys in the schema text and the list in the code are compared as sets of table, columns and
// name. A key missing on either side fails, and so does a column list that is only spelt
// differently.
TEST(SchemaFiles, UniqueKeyTableListsExactlyTheSchemaKeys) {
    const Schema lite = Parse(std::string(SqliteSchemaSql()));
    std::set<std::tuple<std::string, std::string, std::string>> in_schema, in_table;
    for (const auto& [table, t] : lite.tables)
        for (const auto& [name, cols] : t.uniques) in_schema.insert({table, cols, name});
    for (const auto& k : SiteCatalog()->Keys()) in_table.insert({k.table, k.columns, k.name});
    EXPECT_EQ(in_schema, in_table);
}

// Each test gets a new database with nothing but the created schema. The inserts below depend on
// this: they refer to the first row of a table as 1, the second as 2.
class SchemaDb : public ::testing::Test {
  protected:
    void SetUp() override { db.CreateSchema(); }
    TestDb db;
};

// Every object and column the server's own statements name.
TEST_F(SchemaDb, HasTheObjectsAndColumnsTheServerUses) {
    // Pairs of a table or view and the columns wanted from it. SQLite ignores the case of ASCII
    // letters in names, so a spelling such as UserGroupid finds UserGroupID.
    const std::vector<std::pair<std::string, std::string>> objects = {
        {"BaseUser", "ID,Name,Password,UserGroupid,PersonnelID"},
        {"DictUserGroup", "ID,RightsList"},
        {"BasePersonnel", "ID,Name,PersonnelTypeID,OfficeID"},
        {"DictPersonnelType", "ID,Name"},
        {"BaseOffice", "ID,Name"},
        {"ViewDicts", "ListName,ListKey,ListValue,ListOrder"},
        {"ControlColumnsSets",
         "GridName,ColumnName,ColumnIndex,IsVisible,Width,DisplayFormat,ChineseSimplified,English"},
        {"ControlCommon",
         "PageRecs,SearchRecs,ItemRecs,RecipeItemRecs,RegisterChargeExpireDay,ExpireYear,"
         "ExpireMonth,"
         "ExpireDay,AutoAuditDrug,DefaultPassword,StartDate"},
        {"ControlReport", "ReportName,ReportL,ReportTitle"},
        {"HandleLog", "TableName,Action,HandleID,HandleSql,Handler,ChainHash"},
        {"ControlSn", "sntable,SnDate,SnSeed,SnPre"},
        {"ClinicRegister",
         "ID,HandleSN,Name,SexID,PersonnelID,RegisterDate,YbKindID,RegisterKind,OfficeID,DoctorID,"
         "IsYb,IsRed,RedDate,RedPersonnelID,RedCause"},
        {"ClinicRecipe",
         "ID,HandleSN,ClinicSN,RecipeKind,verno,IsFinish,IsCharge,ChargeID,IsSend,SenderID,IsRed,"
         "IsCheckIn,CheckInID,IsCheckOut,CheckOutID"},
        {"ClinicRecipeItem",
         "MainID,Code,Price,Quantity,Pairs,Stock,FeeLook,FeeInject,Usage,Dosage,ID"},
        {"ClinicCharge", "ID,IsRed"},
        {"ClinicChargeItem",
         "ID,MainID,Code,Price,Quantity,FeeTotal,ChargeKind,BillSN,FeeDrugW,FeeDrugC,FeeInject,"
         "FeeLook,IsRed,RedPersonnelID,RedDate,RedCause"},
        {"BaseDrugCode", "ID,Code,Enabled,KindID,CodeYb,CodeNb"},
        {"BaseStuffCode", "ID,KindID,CodeYb,CodeNb"},
        {"BaseBedCode", "ID,KindID,CodeYb,CodeNb"},
        {"BaseChargeCode", "ID,KindID,CodeYb,CodeNb"},
        {"DictDrugKind", "ID,Name"},
        {"BaseWarehouse", "ID,KindID"},
        {"WarehouseIn",
         "ID,HandleSN,WarehouseID,WarehouseKindID,IsDrugstoreConfirm,Confirmer,IsDrugstoreCheck,"
         "DrugstoreCheckID,IsCheck,CheckID,IsValidityCheck,ValidityCheckID,Source"},
        {"WarehouseOut",
         "ID,HandleSN,WarehouseID,WarehouseKindID,IsDrugstoreConfirm,Confirmer,IsDrugstoreCheck,"
         "DrugstoreCheckID,IsCheck,CheckID,IsValidityCheck,ValidityCheckID,Destination,OutDate,"
         "Memo,"
         "Kind,PersonnelID"},
        {"WarehouseInItem",
         "ID,MainID,Code,LocationID,Price,Quantity,ExpireDate,BatchNo,ManufacturerID,LicenseNo"},
        {"WarehouseOutItem",
         "ID,MainID,Code,LocationID,Price,Quantity,ExpireDate,BatchNo,ManufacturerID,LicenseNo"},
        {"ClinicDrugstoreIn", "IsCheck,CheckID,DrugKindID"},
        {"ClinicDrugstoreOut", "IsCheck,CheckID,DrugKindID"},
        {"ClinicDrugstoreInItem", "ID,MainID,Code,Quantity"},
        {"ClinicDrugstoreOutItem", "ID,MainID,Code,Quantity"},
        {"WardDrugstoreInItem", "ID,MainID,Code,Quantity"},
        {"WardDrugstoreOutItem", "ID,MainID,Code,Quantity"},
        {"WardDrugstoreIn", "IsCheck,CheckID"},
        {"WardDrugstoreOut", "IsCheck,CheckID"},
        {"ClinicDrugstoreCheck", "IsFinish,DrugKindID"},
        {"WardDrugstoreCheck", "IsFinish,DrugKindID"},
        {"ClinicDrugstoreCheckItem", "ID,MainID,Code,AccountQuantity,CheckQuantity"},
        {"WardDrugstoreCheckItem", "ID,MainID,Code,AccountQuantity,CheckQuantity"},
        {"WarehouseCheck", "ID,WarehouseID,IsFinish"},
        {"WarehouseCheckItem",
         "ID,MainID,Code,AccountQuantity,CheckQuantity,AmountBuy,AmountRefund,QuantityBuy,"
         "QuantityRefund"},
        {"WarehouseValidityCheck",
         "ID,CheckDate,WarehouseID,Code,ExpireDate,QuantityIn,QuantityOut"},
        {"ViewCurClinicDrugstoreStock", "Code,Stock"},
        {"ViewCurDrugstoreStock", "Code,Stock"},
        {"ViewCurDrugstoreStockXyf", "Code,Stock"},
        {"ViewCurDrugstoreStockZyf", "Code,Stock"},
        {"ViewCurWardDrugstoreStock", "Code,Stock"},
        {"ViewCurWarehouseStock",
         "WarehouseID,Code,Stock,AmountBuy,AmountRefund,QuantityBuy,QuantityRefund"},
        {"ViewCurWarehouseValidity", "WarehouseID,Code,ExpireDate,InQuantity,OutQuantity"},
        {"PriceDrug", "ID,KindID"},
        {"PriceStuff", "ID,KindID"},
        {"PriceBed", "ID,KindID"},
        {"PriceCharge", "ID,KindID"},
        {"PriceDrugItem", "ID,MainID,SellPrice,DrugID"},
        {"PriceStuffItem", "ID,MainID,SellPrice,StuffID"},
        {"PriceBedItem", "ID,MainID,SellPrice,BedID"},
        {"PriceChargeItem", "ID,MainID,SellPrice,ChargeID"},
        {"ViewCurPriceDrug", "SellPrice,DrugID"},
        {"ViewCurPriceStuff", "SellPrice,StuffID"},
        {"ViewCurPriceBed", "SellPrice,BedID"},
        {"ViewCurPriceCharge", "SellPrice,ChargeID"},
        {"BaseComboChargeItem", "ID,MainID,Code,Quantity"},
        {"DoctorAdviceBook",
         "ID,ParentID,GroupGuid,IsParent,InpatientSN,KindID,IsYJ,ChargeKind,PersonnelID,"
         "AdviceDate,Code,Price,AdministrationMethodID,ExecuteFreqID,Quantity,QuantityFact,Advice,"
         "FeeFlag,DoctorID,BeginDate,EndDate,State,ProofreadDate,Proofreader,IsAudit,AuditDate,"
         "AuditorID,AuditMemo,PersonnelEnd"},
        {"DoctorAdviceExecute",
         "ID,DoctorAdviceID,ExecuterID,ExecDate,IsSend,SendID,IsRed,RedDate,RedPersonnelID,"
         "RedCause,IsRedSend,RedSendID,IsCheckIn,CheckInID,IsCheckOut,CheckOutID"},
        {"EmrInpatient", "ID,HandleSN,InpatientSN,Name,Code,Author,RecordTime,Emr"},
        {"viewinpatientbalance", "InpatientSN,Prepay,ChargeUp,Balance"},
        {"ViewYbInpatient",
         "住院编号,医保编码,医保类别,医保名称,单价,数量,金额,医保等级,是否药品和非药品,是否医保"},
        {"SurgeryBook", "ID,IsRed"},
        {"SurgeryBookItem",
         "ID,MainID,Kind,Code,Price,Quantity,IsRed,RedDate,RedPersonnelID,RedCause"},
        {"BaseImagingReportTemplate", "HandleSN,CheckView,Diagnosis"},
        {"DictNcYbCountySet", "id,Line,Proportion,HighProportion,PartProportion"},
        {"BookInpatient", "ID,HandleSN"},
        {"BaseFunction", "Code,Name,ChineseSimplified,English,IsMain,IsHIS,DrugstoreMode,OnlyYb"},
    };
    for (const auto& [object, columns] : objects) {
        SCOPED_TRACE(object);
        // The condition 1=0 returns no rows, but SQLite must still resolve each name when it
        // prepares the statement. A missing object or column is therefore an error even in an
        // empty table.
        EXPECT_NO_THROW(db.Rows("select " + columns + " from " + object + " where 1=0"));
    }
}

TEST_F(SchemaDb, StatementsOfTheServerRunAsWritten) {
    // These statements use joins, functions and views together, which the list of columns does not
    // cover. Only an error fails the test; the rows returned are not looked at.
    const std::vector<std::string> statements = {
        "SELECT U.Name as LoginName,UG.RightsList as Rights,P.Name as TrueName,ifnull(PT.Name,'') "
        "as PersonnelType,"
        "ifnull(O.Name,'') as Office,U.PersonnelID FROM BaseUser U INNER JOIN DictUserGroup UG ON "
        "UG.ID=U.UserGroupid INNER JOIN BasePersonnel P On P.ID=U.PersonnelID LEFT JOIN "
        "DictPersonnelType PT On "
        "PT.ID=P.PersonnelTypeID LEFT JOIN BaseOffice O On O.ID=P.OfficeID WHERE U.ID='1' and "
        "U.Password='x'",
        "select ListName,ListKey,ListValue from ViewDicts order by ListName,ListOrder,ListValue",
        "select FGetNewSN(0,'BookInpatient','0000') as NewSN",
        "select FGetCode('张三','Py')",
        "insert into "
        "WarehouseValidityCheck(CheckDate,WarehouseID,Code,ExpireDate,QuantityIn,QuantityOut) "
        "select "
        "date('now'),WarehouseID,Code,ExpireDate,InQuantity,OutQuantity from "
        "ViewCurWarehouseValidity Order by "
        "WarehouseID,Code,ExpireDate",
        "insert into ClinicDrugstoreCheckItem(MainID,Code,AccountQuantity,CheckQuantity) select "
        "1,C.Code,"
        "ifnull(S.Stock,0),ifnull(S.Stock,0) from BaseDrugCode C Left join "
        "ViewCurDrugstoreStockXyf S on "
        "C.Code=S.Code where C.Enabled=1 and C.KindID in (select ID from DictDrugKind where Name "
        "in "
        "('西药','中成药')) Order by C.Code",
        "select count(0) as ErrCount from (select "
        "住院编号,医保编码,医保类别,医保名称,单价,sum(数量) as 数量,"
        "sum(金额) as 金额,医保等级,是否药品和非药品,是否医保 from ViewYbInpatient where "
        "住院编号='x' group by "
        "住院编号,医保编码,医保类别,医保名称,单价,医保等级,是否药品和非药品,是否医保) T where "
        "单价<0 or 数量<0 or "
        "金额<0",
    };
    for (const auto& sql : statements) {
        SCOPED_TRACE(sql);
        EXPECT_NO_THROW(db.Rows(sql));
    }
}

TEST_F(SchemaDb, FunctionListPutsEveryModuleBeforeItsFunctions) {
    // The order by Code is what puts a module first: 100000 sorts before 100100.
    const auto rows = db.Rows(
        "select Code,IsMain from BaseFunction where IsHIS=1 And (DrugstoreMode=0 or "
        "DrugstoreMode=22) "
        "And OnlyYb=0 order by Code");
    ASSERT_GT(rows.size(), 150u);
    // The first two digits of the module read last; the functions that follow must share them.
    std::string module;
    int modules = 0;
    for (const auto& r : rows) {
        const std::string& code = r[0];
        // Stops the test on a code of another length, because the parts cut out below assume six
        // digits.
        ASSERT_EQ(code.size(), 6u) << code;
        // Four zeros in a row mark a module, and they must be the last four digits. 100000 passes,
        // while 100001 comes into this branch too and fails the next check.
        if (code.find("0000") != std::string::npos) {
            EXPECT_EQ(code.substr(2), "0000") << code;
            module = code.substr(0, 2);
            ++modules;
        } else {
            // A function listed before its module is caught here. If 110100 came while the module
            // is still 10, the first two digits would differ.
            EXPECT_EQ(code.substr(0, 2), module) << "function " << code << " outside its module";
            EXPECT_EQ(code.substr(4), "00") << code;  // a second-level node of the rights tree
        }
    }
    EXPECT_GE(modules, 15);
    // Rights-only rows stay out of the main window; insurance functions only with an interface.
    EXPECT_EQ(
        db.Value(
            "select count(*) from BaseFunction where IsMain=0 and Code in ('850000','860000')"),
        "2");
    EXPECT_EQ(db.Value("select count(*) from BaseFunction where OnlyYb=1 and Name='药品编码'"),
              "1");
    // Both captions must be filled in, so that no function appears without a name in either
    // language.
    EXPECT_EQ(
        db.Value("select count(*) from BaseFunction where ChineseSimplified='' or English=''"),
        "0");
}

// A duplicate name gives the key name the client translates ("部门名称已存在，无法保存" ...).
TEST_F(SchemaDb, DuplicateEntriesNameTheirUniqueKey) {
    // The rows are inserted from the referenced tables to the referring ones, since the foreign
    // keys are enforced.
    db.Exec("insert into DictDepartment(Name) values('内科系统')");
    db.Exec("insert into BaseOffice(Name,DepartmentID) values('内科',1),('外科',1)");
    db.Exec("insert into DictPersonnelType(Name) values('医生')");
    // Two persons are needed so that a user's name can be repeated below without repeating the
    // person too.
    db.Exec(
        "insert into BasePersonnel(Name,OfficeID,PersonnelTypeID) values('张三',1,1),('李四',1,1)");
    db.Exec("insert into DictUserGroup(Name,RightsList) values('管理员','All')");
    db.Exec("insert into BaseUser(Name,Password,UserGroupID,PersonnelID) values('zs','h',1,1)");
    db.Exec("insert into DictBedKind(Name) values('普通')");
    db.Exec(
        "insert into BaseBedCode(KindID,OfficeID,Code,Specification) values(1,1,'01','六人间')");
    db.Exec("insert into DictNightKind(Name) values('医生夜班')");
    db.Exec("insert into BookNight(PersonnelID,BookDate,KindID) values(1,'2026-01-01',1)");

    // Each statement breaks one key. The second user 'zs' belongs to person 2 and so repeats only
    // the name, while 'ls' belongs to person 1 and repeats only the person.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"insert into DictDepartment(Name) values('内科系统')", "xak2dictdepartment"},
        {"insert into BaseUser(Name,Password,UserGroupID,PersonnelID) values('zs','h',1,2)",
         "xak2baseuser"},
        {"insert into BaseUser(Name,Password,UserGroupID,PersonnelID) values('ls','h',1,1)",
         "xak3baseuser"},
        {"insert into BaseBedCode(KindID,OfficeID,Code,Specification) values(1,1,'01','x')",
         "xak2BaseBedCode"},
        {"update BaseOffice set Name='内科' where Name='外科'", "xak2baseOffice"},
        {"insert into BookNight(PersonnelID,BookDate,KindID) values(1,'2026-01-01',1)",
         "xak2BookNight"},
    };
    for (const auto& [sql, key] : cases) {
        SCOPED_TRACE(sql);
        const std::string err = db.TryExec(sql);
        // TryExec returns the error text, and an empty one means that the duplicate was accepted.
        ASSERT_NE(err, "");
        const std::string translated = TranslateSqliteError(err);
        // SQLite's message gives the table and columns of a broken key but not its name, so the
        // name has to come from the translation. The names are compared without regard to case
        // because their spelling varies.
        EXPECT_NE(Lower(translated).find(Lower(key)), std::string::npos) << translated;
        EXPECT_NE(translated.find("约束"), std::string::npos);
    }
    // A bed of the same number in another ward is fine.
    EXPECT_EQ(
        db.TryExec(
            "insert into BaseBedCode(KindID,OfficeID,Code,Specification) values(1,2,'01','x')"),
        "");
}

TEST(ConstraintMessages, TranslationKeepsUnknownMessages) {
    EXPECT_EQ(TranslateSqliteError("no such table: Foo"), "no such table: Foo");
    // A table that has no key in the list keeps the original message, so the user still sees some
    // cause.
    EXPECT_EQ(TranslateSqliteError("UNIQUE constraint failed: Foo.Bar"),
              "UNIQUE constraint failed: Foo.Bar");
    // Columns of two different tables cannot belong to one key, so this message is left alone as
    // well.
    EXPECT_EQ(TranslateSqliteError("UNIQUE constraint failed: BaseUser.Name, Other.Name"),
              "UNIQUE constraint failed: BaseUser.Name, Other.Name");
    // The lookup ignores case but not the order of the columns. The same two names the other way
    // round find nothing, as the next check shows.
    EXPECT_EQ(FindUniqueKey("basedrugcode", "name,specification"), "xak3BaseDrugCode");
    EXPECT_FALSE(FindUniqueKey("BaseDrugCode", "Specification,Name"));
}

TEST_F(SchemaDb, ReferencedRecordsCannotBeDeletedButBillLinesGoWithTheirBill) {
    db.Exec("insert into DictDepartment(Name) values('临床科室')");
    db.Exec("insert into BaseOffice(Name,DepartmentID) values('内科',1)");
    db.Exec("insert into DictPersonnelType(Name) values('医生')");
    db.Exec("insert into BasePersonnel(Name,OfficeID,PersonnelTypeID) values('张三',1,1)");
    db.Exec("insert into DictUserGroup(Name,RightsList) values('医生组','100000,')");
    db.Exec("insert into BaseUser(Name,Password,UserGroupID,PersonnelID) values('zs','h',1,1)");

    // Each of these rows is used by another: the department by the office, the office and the type
    // by the person, and the person and the group by the user.
    for (const char* sql :
         {"delete from DictDepartment where ID=1", "delete from BaseOffice where ID=1",
          "delete from DictPersonnelType where ID=1", "delete from BasePersonnel where ID=1",
          "delete from DictUserGroup where ID=1"}) {
        SCOPED_TRACE(sql);
        const std::string err = db.TryExec(sql);
        EXPECT_NE(err.find("FOREIGN KEY"), std::string::npos) << err;
        // The sheet delete looks for this word to answer "记录已调用，无法删除".
        EXPECT_NE(TranslateSqliteError(err).find("约束"), std::string::npos);
    }
    // The refused delete must have left the row in place.
    EXPECT_EQ(db.Value("select count(*) from DictDepartment"), "1");
    // A record pointing at a missing one is refused too.
    EXPECT_NE(db.TryExec("insert into BaseOffice(Name,DepartmentID) values('外科',99)"), "");

    db.Exec("insert into ClinicCharge(HandleSN) values('20260101SF0001')");
    db.Exec(
        "insert into ClinicChargeItem(MainID,Code,Price,Quantity) "
        "values(1,'F0001',5,1),(1,'F0002',20,1)");
    // The lines refer to their bill with a cascade, so the delete succeeds although two lines
    // exist, and the count after it shows that they went too.
    EXPECT_EQ(db.TryExec("delete from ClinicCharge where ID=1"), "");
    EXPECT_EQ(db.Value("select count(*) from ClinicChargeItem"), "0");

    // Once the user is gone nothing refers to the group, so the delete refused above is now
    // accepted.
    EXPECT_EQ(db.TryExec("delete from BaseUser; delete from DictUserGroup where ID=1"), "");
}

TEST_F(SchemaDb, StockAndPriceViewsFollowTheBills) {
    db.Exec("insert into DictDepartment(Name) values('药剂科')");
    db.Exec("insert into BaseOffice(Name,DepartmentID) values('西药房',1),('药库',1)");
    db.Exec("insert into DictDrugKind(Name) values('西药'),('中草药')");
    db.Exec("insert into DictDrugForm(Name) values('片剂')");
    // The store rate converts between the units: one 箱 of X1 holds 10 盒. The warehouse counts in
    // the first and the pharmacy in the second.
    db.Exec(
        "insert into "
        "BaseDrugCode(KindID,FormID,Code,Name,Specification,SellUnit,StoreUnit,StoreRate) "
        "values(1,1,'X1','阿司匹林','100mg','盒','箱',10),(2,1,'C1','当归','片','克','千克',1000)");
    db.Exec("insert into BaseWarehouse(Name,KindID) values('西药库',1)");
    db.Exec(
        "insert into WarehouseIn(HandleSN,Kind,WarehouseKindID,WarehouseID) "
        "values('1','采购入库',1,1)");
    db.Exec(
        "insert into WarehouseInItem(MainID,Code,Price,Quantity,ExpireDate) "
        "values(1,'X1',50,8,'2030-01-01')");
    // Of the two issues only the first is confirmed by the pharmacy. Both reduce the warehouse
    // stock, but only the first adds to the pharmacy's.
    db.Exec(
        "insert into "
        "WarehouseOut(HandleSN,Kind,WarehouseKindID,WarehouseID,Destination,IsDrugstoreConfirm) "
        "values('2','内部出库',1,1,1,1),('3','内部出库',1,1,1,0)");
    db.Exec(
        "insert into WarehouseOutItem(MainID,Code,Quantity,ExpireDate) "
        "values(1,'X1',3,'2030-01-01'),"
        "(2,'X1',1,'2030-01-01')");
    // The prescription is marked as charged and nothing more, and it already lowers the pharmacy's
    // stock.
    db.Exec(
        "insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind,IsCharge) "
        "values('R1','V1','西成药处方',1)");
    db.Exec("insert into ClinicRecipeItem(MainID,Code,Quantity,Pairs) values(1,'X1',2,1)");

    // Warehouse: 8 in, 3 + 1 out; pharmacy: only the confirmed issue, in retail units, less
    // dispensed.
    EXPECT_EQ(db.Value("select Stock||'/'||QuantityBuy||'/'||AmountBuy from ViewCurWarehouseStock "
                       "where Code='X1'"),
              "4/8/400");
    // The confirmed issue of 3 at a rate of 10 gives 30, less 2 for the prescription.
    EXPECT_EQ(db.Value("select Stock from ViewCurDrugstoreStockXyf where Code='X1'"), "28");
    // A drug without any bill has no row here, not a row with 0. Statements that need a figure for
    // each drug therefore join the view from the left and use ifnull.
    EXPECT_EQ(db.Rows("select * from ViewCurDrugstoreStockZyf").size(), 0u);
    // The quantity going out is 3 + 1 = 4, so the unconfirmed issue counts for the expiry dates as
    // well.
    EXPECT_EQ(
        db.Value(
            "select InQuantity||'/'||OutQuantity from ViewCurWarehouseValidity where Code='X1'"),
        "8/4");

    // The first and the third price bill are finished, the second is not.
    db.Exec("insert into PriceDrug(KindID,IsFinish) values(1,1),(1,0),(1,1)");
    db.Exec(
        "insert into PriceDrugItem(MainID,DrugID,SellPrice) values(1,1,10),(2,1,99),(3,1,12.5)");
    // The price of 99 is passed over because its bill is unfinished, and of the two finished
    // prices, 10 and 12.5, the later one holds.
    EXPECT_EQ(db.Value("select SellPrice from ViewCurPriceDrug where DrugID=1"), "12.5");
}

}  // namespace
}  // namespace orvane::server::schema::test
