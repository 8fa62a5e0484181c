// orvane-demo: creates a site database with a small demo hospital.
//   orvane-demo --db FILE [--credentials FILE] [--scale N] [--force] [--schema-dir DIR]
//   orvane-demo --driver NAME --source SRC [--database NAME] [--user NAME] [--credentials FILE]
//               [--scale N]
// --db makes the embedded database file (--force replaces one that exists). --driver fills a server
// database (driver, source, database and user as the server's settings name them; the password
// from ORVANE_DB_PASSWORD), which must exist and hold no site; the tables are made where it has
// none. Every statement goes through the server's database interface, so each backend gets the
// same site. --schema-dir reads <backend>.sql and functions.sql from DIR instead of the schema
// built into the program.
// The administrator (user key 1, rights "All") gets ORVANE_ADMIN_PASSWORD when it is set,
// otherwise a random password that is printed once. Every generated password is written to the
// credentials file (mode 0600) when one is given. --scale N adds N patients with their visits,
// one charge bill of ten lines each and an admission for every twentieth; from N = 5000 also a
// store of 5,000 drugs with two years of daily stock movements (for benchmarks).

#include <fcntl.h>
#include <gcrypt.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "protocol/cipher.h"
#include "protocol/fixed_point.h"
#include "server/db/database.h"
#include "server/db/sqlite/functions.h"
#include "server/host/credentials.h"
#include "server/host/site_schema.h"
#include "server/schema/catalog.h"
#include "server/schema/functions.h"
#include "server/schema/texts.h"
#include "tools/demo_names.h"

#ifndef ORVANE_SCHEMA_DIR
#define ORVANE_SCHEMA_DIR "server/schema"
#endif

namespace {

using Int = std::int64_t;

using orvane::db::Connection;
using orvane::db::Param;

// One statement of the T-SQL subset, run with its "?" values bound in order. The connection
// keeps the prepared statement of each text for its next run.
class Stmt {
  public:
    // The connection is held by reference and must outlive the statement; the SQL text is moved in
    // and owned, so callers may pass a text pasted together on the spot, as the price sheets of
    // Catalogues do.
    Stmt(Connection& c, std::string sql) : c_(c), sql_(std::move(sql)) {}

    // Each argument goes through the Bind overload for its static type, and the values fill the
    // "?" marks from left to right. Nothing here compares their number with the marks in the text,
    // so when a column is added to a statement, every Run and Insert of it must change along with
    // it.
    template <typename... Args>
    void Run(const Args&... args) {
        c_.Execute(sql_, {Bind(args)...});
    }
    // Runs an insert and answers the new row's identity.
    template <typename... Args>
    Int Insert(const Args&... args) {
        Run(args...);
        // The identity is read from the connection, not from the statement, so it has to be
        // fetched right after the insert, before another insert on the same connection replaces
        // it.
        return c_.LastIdentity();
    }
    // Every column of every row as text; read to the end, so the next statement may run.
    template <typename... Args>
    std::vector<std::vector<std::string>> Rows(const Args&... args) {
        std::vector<std::vector<std::string>> out;
        // The cursor is local and goes away when the method returns. Values are copied out as
        // text, which is why callers turn keys and quantities back into numbers with stoll or
        // stod.
        const auto cur = c_.Open(sql_, {Bind(args)...});
        const int columns = static_cast<int>(cur->Columns().size());
        while (cur->Next()) {
            auto& row = out.emplace_back();
            for (int c = 0; c < columns; ++c) row.push_back(cur->Text(c));
        }
        return out;
    }
    // Every column of the first row as text (empty when there is no row).
    template <typename... Args>
    std::vector<std::string> Row(const Args&... args) {
        auto rows = Rows(args...);
        // The whole result is read even though one row is kept, so queries used through Row or
        // Text are best written to yield few rows.
        return rows.empty() ? std::vector<std::string>{} : std::move(rows.front());
    }
    // First column of the first row as text (empty when there is none).
    template <typename... Args>
    std::string Text(const Args&... args) {
        const std::vector<std::string> row = Row(args...);
        // An empty answer can mean no row or an empty value. Many callers hand the text straight
        // to std::stoll, which throws std::invalid_argument on an empty string, so a missing
        // dictionary entry ends the run instead of turning into key 0.
        return row.empty() ? std::string() : row.front();
    }

  private:
    // A literal nullptr picks this overload and becomes null. A const char* variable that holds
    // null at run time would go to the string overload instead, so RegistrationDesk branches on
    // its memo and passes a literal nullptr.
    static Param Bind(std::nullptr_t) { return Param::Null(); }
    // The int, long and long long overloads are all needed: Int is long on some platforms and long
    // long on others, and with one of them missing the call would be ambiguous between the
    // remaining conversions.
    static Param Bind(int v) { return Param::Int(v); }
    static Param Bind(long v) { return Param::Int(v); }
    static Param Bind(long long v) { return Param::Int(v); }
    static Param Bind(double v) { return Param::Real(v); }
    static Param Bind(const std::string& v) { return Param::Str(v); }
    static Param Bind(const char* v) { return Param::Str(v); }
    // Lets a caller build the parameter itself when no plain C++ type says enough, as
    // MedicalRecords does with Param::Bytes for an enciphered document.
    static Param Bind(Param v) { return v; }

    Connection& c_;
    std::string sql_;
};

// Reads the file in one go, in binary mode so that line ends stay as they are. A file that cannot
// be opened throws; an empty one gives an empty string.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Draws strong random bytes in blocks of 32 and maps the accepted ones onto the alphabet until len
// characters are there. libgcrypt has to be set up first, which main does by calling InitCrypto
// before the first password is made.
std::string RandomPassword(std::size_t len = 16) {
    // The alphabet leaves out I, O, l, 0 and 1, which are easily misread when a password is copied
    // by hand. That leaves 24 capitals, 25 small letters and 8 digits, 57 characters.
    static const std::string_view alphabet =
        "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::string out;
    // Bytes left over in a block are dropped. Another block is drawn only when rejections have
    // left the password short of len.
    while (out.size() < len) {
        unsigned char b[32];
        gcry_randomize(b, sizeof b, GCRY_STRONG_RANDOM);
        // With 57 characters, 256 % 57 is 28, so bytes 228 to 255 are thrown away. The remaining
        // 228 values are four full rounds of the alphabet, so each character is reached by exactly
        // four byte values; a plain modulo would favour the first 28.
        for (unsigned char c : b) {
            // Rejection sampling keeps every character equally likely.
            if (c < 256 - 256 % alphabet.size() && out.size() < len)
                out += alphabet[c % alphabet.size()];
        }
    }
    return out;
}

// Formats in the machine's local time zone. The fields have fixed width, so the texts sort in time
// order, which the serials and the "order by HandleSN" queries build on. The callers ask for the
// bare date and append a time of day such as " 08:00:00" themselves.
std::string DateText(std::time_t t, bool with_time) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, with_time ? "%Y-%m-%d %H:%M:%S" : "%Y-%m-%d", &tm);
    return buf;
}

// Only the first ten characters count, so a date with a time behind it gives the same result:
// "2026-03-05 10:00:00" becomes "20260305".
std::string Compact(const std::string& date) {  // yyyy-mm-dd -> yyyymmdd
    std::string out;
    for (char c : date.substr(0, 10))
        if (c != '-') out += c;
    return out;
}

struct Options {
    orvane::db::Config db;   // the embedded database unless --driver names another
    std::string schema_dir;  // empty: the schema built into the program
    // An empty path means that no credentials file is written; main then says that the other
    // users' passwords are not kept.
    std::string credentials;
    // Patients makes at least twenty patients whatever stands here, because later steps look
    // patients up by keys 1 to 20.
    Int scale = 0;
    bool force = false;
};

// The driver name is compared without regard to case, so "SQLite" counts as embedded too. This
// decides in ParseArgs and main whether --force is allowed, whether a password is needed and
// whether a file may be removed.
bool IsEmbedded(const orvane::db::Config& c) {
    return strcasecmp(c.driver.c_str(), "sqlite") == 0;
}

// Collects all options first and checks their combinations afterwards, so their order on the
// command line does not matter. Every problem is thrown as an exception, which main prints before
// it returns 1.
Options ParseArgs(int argc, char** argv) {
    Options o;
    // Kept apart from o.db.source until the end, so that --db given together with --source can be
    // noticed instead of one silently replacing the other.
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Captures i by reference and steps it past the value, so the loop does not see the value
        // as an option. The next argument is taken as it is, even when it starts with dashes.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
            return argv[++i];
        };
        if (a == "--db")
            file = value();
        else if (a == "--driver")
            o.db.driver = value();
        else if (a == "--source")
            o.db.source = value();
        else if (a == "--database")
            o.db.database = value();
        else if (a == "--user")
            o.db.user = value();
        else if (a == "--password")  // a command line shows in ps
            throw std::invalid_argument(
                "the database password is read from ORVANE_DB_PASSWORD, not from the command line");
        else if (a == "--schema-dir")
            o.schema_dir = value();
        else if (a == "--credentials")
            o.credentials = value();
        else if (a == "--scale")
            o.scale = std::stoll(value());
        else if (a == "--force")
            o.force = true;
        else
            throw std::invalid_argument("unknown option " + a);
    }
    if (!file.empty()) {
        // Refuses "--driver postgresql --db x" as well as "--db x --source y": in both cases two
        // options would claim to name the database.
        if (!IsEmbedded(o.db) || !o.db.source.empty())
            throw std::invalid_argument(
                "--db FILE names the embedded database; a server database is given by --driver "
                "and --source");
        o.db.source = file;
    }
    if (o.db.source.empty())
        throw std::invalid_argument("--db FILE (or --driver NAME --source SRC) is required");
    // Text that does not start with a number has already made std::stoll throw inside the loop,
    // and that ends in main's handler like the errors here.
    if (o.scale < 0) throw std::invalid_argument("--scale must not be negative");
    // From here on the checks concern server databases only; for the embedded file neither the
    // password nor the environment variable is looked at.
    if (!IsEmbedded(o.db)) {
        if (o.force)
            throw std::invalid_argument("--force replaces only an embedded database file: drop and "
                                        "recreate the database " + o.db.database + " on " +
                                        o.db.source + " to make it anew");
        const char* password = std::getenv("ORVANE_DB_PASSWORD");
        // A variable that is set but empty counts as missing, so the run stops here with a clear
        // message instead of going to the server without a password.
        if (!password || !*password)
            throw std::invalid_argument("--driver " + o.db.driver +
                                        " needs the database password in the environment variable "
                                        "ORVANE_DB_PASSWORD");
        o.db.password = password;
    }
    return o;
}

// Carries a password in clear from Users to the credentials file; the database receives only the
// hashed form. The first entry is the administrator.
struct Account {
    Int id;
    std::string name;
    std::string password;
};

// Each step writes its rows and notes the new keys by name in the maps below, where later steps
// find them through Id. The builder opens no transaction of its own: MakeSite wraps Build and
// SerialCounters in one, so a step that throws leaves nothing committed by the builder.
class DemoBuilder {
  public:
    // The seed is fixed, so one build of the program makes the same random choices each time,
    // while the dates move with the day of the run. A draw added anywhere shifts all later draws
    // from rng_.
    DemoBuilder(Connection& db, Int scale) : db_(db), scale_(scale), rng_(20260101) {
        const std::time_t now = std::time(nullptr);
        today_ = DateText(now, false);
        // Index d is the moment d days before the start, so past_[0] is now and past_[400] the
        // oldest entry. The day lambdas index this list directly and must stay within 0 to 400.
        for (int d = 0; d <= 400; ++d) past_.push_back(now - static_cast<std::time_t>(d) * 86400);
    }

    // The order matters. Dictionaries and Organisation supply keys for everything else, Users
    // needs the staff, Catalogues the keeper and the offices, Patients the price codes. Recipes
    // and the desks read patients back, and OrderDesks, ImagingSurgeryBirth and MedicalRecords
    // look up stays that Wards has written.
    std::vector<Account> Build(const std::string& admin_password) {
        Dictionaries();
        Organisation();
        std::vector<Account> accounts = Users(admin_password);
        Catalogues();
        Settings();
        Patients();
        Recipes();
        ChargeDesk();
        RegistrationDesk();
        // Runs ahead of OrderDesks, which looks for western drugs with a pharmacy stock of at
        // least 50 and throws when it finds fewer than two.
        StockDesk();
        Wards();
        OrderDesks();
        ImagingSurgeryBirth();
        MedicalRecords();
        // Copies whatever codes exist at this moment. The benchmark drugs of StockYears come later
        // and therefore get no catalogue entries and no scheme codes.
        InsuranceCatalogues();
        // Compared with the number of patients asked for: --scale 4999 leaves the stock movements
        // out, --scale 5000 brings them in.
        if (scale_ >= kStockScale) StockYears();
        return accounts;
    }

  private:
    // Throws on an unknown name rather than returning 0, so a typing error in the demo tables
    // stops the run instead of writing a row that points at nothing. With operator[] on the map
    // the error would pass unnoticed.
    Int Id(const std::map<std::string, Int>& m, const std::string& k) const {
        const auto it = m.find(k);
        if (it == m.end()) throw std::logic_error("demo data: unknown " + k);
        return it->second;
    }
    // A serial as the server issues them, for a demo record of the given day.
    std::string Serial(const std::string& table, const std::string& date) {
        // Table and date together form the key, so every table counts from 1 again on each day.
        // SerialCounters later splits these keys apart and relies on the date being the last ten
        // characters.
        const std::string key = table + date;
        const Int seq = ++seeds_[key];
        std::string digits = std::to_string(seq);
        // Pads to four digits, 7 becoming "0007". From 10000 on the number simply gets longer, so
        // serials stay unique, though they then no longer sort as text in the order of issue.
        if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
        // The third patient of 2026-03-05 gets "20260305", the prefix of the table and "0003".
        // Because the date leads, sorting or taking the maximum of serials goes by day first.
        return Compact(date) + prefix_[table] + digits;
    }
    // Picks a day between days_ago_min and 365 days back, both included: PastDate(300) lies 300 to
    // 365 days ago. The minimum must not exceed 365, or the distribution's precondition is broken.
    std::string PastDate(Int days_ago_min = 1) {
        std::uniform_int_distribution<Int> d(days_ago_min, 365);
        return DateText(past_[static_cast<std::size_t>(d(rng_))], false);
    }

    void Dictionaries() {
        Stmt ins(db_, "insert into DictList(ListName,ListKey,ListValue,ListOrder) values(?,?,?,?)");
        // The server's own fixed lists come first; Wards later reads keys out of DictList by list
        // name and value, such as the insurance kind of a stay.
        for (const auto& e : orvane::server::FixedLists()) ins.Run(e.list, e.key, e.value, e.order);

        // Inserts the names in the given order and, when a map is passed, remembers each key. The
        // table name is pasted into the SQL because a table cannot be a bound value, so it must be
        // a literal of this code.
        auto names = [&](const char* table, std::vector<std::string> values,
                         std::map<std::string, Int>* ids) {
            Stmt s(db_, std::string("insert into ") + table + "(Name) values(?)");
            for (const auto& v : values) {
                const Int id = s.Insert(v);
                if (ids) (*ids)[v] = id;
            }
        };
        names("DictDepartment",
              {"临床科室", "住院病区", "医技科室", "药剂科", "手术麻醉科", "行政后勤"}, &dept_);
        names("DictPersonnelType", {"医生", "护士", "药师", "收费人员", "医技人员", "管理人员"},
              &ptype_);
        names("DictDrugKind", {"西药", "中成药", "中草药"}, &drug_kind_);
        names("DictDrugForm", {"片剂", "胶囊剂", "颗粒剂", "注射剂", "口服液", "丸剂", "饮片"},
              &drug_form_);
        names("DictDrugStat", {"抗菌药物", "基本药物", "心血管用药", "消化系统用药", "解热镇痛药"},
              nullptr);
        names("DictStuffKind", {"卫生材料", "一次性耗材"}, &stuff_kind_);
        names("DictStuffStat", {"高值耗材", "低值耗材"}, nullptr);
        names("DictBedKind", {"普通床位", "双人间", "单人间"}, &bed_kind_);
        names("DictBedStat", {"床位费"}, nullptr);
        names("DictChargeKind",
              {"诊查费", "检查费", "化验费", "放射费", "治疗费", "护理费", "手术费", "麻醉费",
               "特殊检查费", "其他费"},
              &charge_kind_);
        names("DictChargeStat", {"医技收入", "治疗收入", "手术收入", "护理收入"}, nullptr);
        names("DictNightKind", {"医生夜班", "护士夜班", "药房夜班"}, &night_kind_);
        names("DictAnaesthesia", {"全身麻醉", "椎管内麻醉", "局部麻醉", "神经阻滞麻醉"}, nullptr);
        names("DictIncisionKind", {"Ⅰ类切口", "Ⅱ类切口", "Ⅲ类切口"}, nullptr);
        names("DictImagingKind", {"X线", "CT", "B超", "心电图"}, &imaging_kind_);
        names("DictNcYbKind", {"门诊统筹", "住院统筹"}, nullptr);

        Stmt rk(db_,
                "insert into DictRegisterKind(Name,FeeRegister,FeeCheck,FeeBook) values(?,?,?,?)");
        // 1 + 5 + 1 makes the 7 that Patients, Recipes and ChargeDesk write as fixed amounts in
        // their registrations. A changed fee has to be repeated there and in the kinds table of
        // RegistrationDesk.
        rk.Run("普通门诊", 1.0, 5.0, 1.0);
        rk.Run("专家门诊", 2.0, 15.0, 1.0);
        rk.Run("急诊", 2.0, 10.0, 1.0);
        rk.Run("免挂号", 0.0, 0.0, 0.0);
        Stmt am(db_,
                "insert into DictAdministrationMethod(Name,SendKind,ExecBillKind,Memo) "
                "values(?,?,?,?)");
        // Has to stay the first row: the charge orders of Patients and Wards write 1 as their
        // route key, which is meant to be this entry. A row put in front of it would give those
        // orders another route.
        am.Run("无", "不摆药", nullptr, nullptr);
        am.Run("口服", "口服", "口服", nullptr);
        am.Run("静脉滴注", "输液", "输液", nullptr);
        am.Run("肌肉注射", "非口服", "注射", nullptr);
        am.Run("皮下注射", "非口服", "注射", nullptr);
        am.Run("煎服", "中草药", "口服", nullptr);
        am.Run("ivd", "输液", "输液", "静脉滴注，写明滴速");
        // RateDay is a rate per day and CycleDays the length of the cycle, so their product is the
        // number of times in one cycle: 0.5 times 2 gives one for every second day.
        Stmt ef(db_, "insert into DictExecuteFreq(Name,RateDay,CycleDays,Memo) values(?,?,?,?)");
        // Also fixed in first place, since the same orders of Patients and Wards write 1 as their
        // frequency key.
        ef.Run("qd", 1.0, 1, "每日一次");
        ef.Run("bid", 2.0, 1, "每日两次");
        ef.Run("tid", 3.0, 1, "每日三次");
        ef.Run("qid", 4.0, 1, "每日四次");
        ef.Run("st", 1.0, 1, "立即");
        ef.Run("qod", 0.5, 2, "隔日一次");
        Stmt pv(db_, "insert into DictProvider(Name,Address,Contacter,Tel) values(?,?,?,?)");
        pv.Run("华东医药供应链有限公司", "杭州市拱墅区莫干山路1号", "王经理", "0571-88000001");
        pv.Run("国药控股分销中心", "上海市普陀区长寿路2号", "刘经理", "021-62000002");
        Stmt mf(db_, "insert into DictManufacturer(Name,Address) values(?,?)");
        // The key of this one manufacturer is kept and used for the drugs and warehouse lines of
        // the demo; the others only fill the list.
        manufacturer_ = mf.Insert("华北制药股份有限公司", "石家庄市");
        mf.Run("同仁堂科技发展股份有限公司", "北京市");
        mf.Run("扬子江药业集团有限公司", "泰州市");
        Stmt nc(db_,
                "insert into DictNcYbCountySet(Name,Line,Proportion,HighProportion,PartProportion) "
                "values(?,?,?,?,?)");
        nc.Run("城关镇", 300.0, 0.6, 0.7, 0.5);
        nc.Run("东乡", 300.0, 0.55, 0.65, 0.5);
    }

    void Organisation() {
        Stmt off(db_, "insert into BaseOffice(Name,DepartmentID) values(?,?)");
        // Later steps find offices by these exact names, and the second column must be one of the
        // departments from Dictionaries, otherwise Id throws. The three wards are offices too, so
        // a bed or a nurse refers to them like any other office.
        const std::vector<std::pair<std::string, std::string>> offices = {
            {"内科", "临床科室"},         {"外科", "临床科室"},     {"妇产科", "临床科室"},
            {"儿科", "临床科室"},         {"内科病区", "住院病区"}, {"外科病区", "住院病区"},
            {"妇产科病区", "住院病区"},   {"影像科", "医技科室"},   {"检验科", "医技科室"},
            {"门诊药房", "药剂科"},       {"药房", "药剂科"},       {"西药房", "药剂科"},
            {"中草药房", "药剂科"},       {"住院药房", "药剂科"},   {"药库", "药剂科"},
            {"手术麻醉室", "手术麻醉科"}, {"收费处", "行政后勤"},   {"信息科", "行政后勤"},
        };
        for (const auto& [name, dept] : offices) office_[name] = off.Insert(name, Id(dept_, dept));

        Stmt per(db_,
                 "insert into BasePersonnel(Name,SexID,OfficeID,PersonnelTypeID,IsSurgery,Enabled) "
                 "values(?,?,?,?,?,?)");
        struct P {
            const char* name;
            int sex;
            const char* office;
            const char* type;
            int surgery;
            int enabled;
        };
        // person_ is keyed by the name alone, so names must stay unique in this table: a second
        // row with the same name would take over the key for every later lookup. One doctor is
        // disabled and so gives the staff list an entry out of use.
        const P staff[] = {
            {"系统管理员", 1, "信息科", "管理人员", 0, 1},
            {"张建国", 1, "内科", "医生", 0, 1},
            {"李秀英", 2, "内科", "医生", 0, 1},
            {"王志强", 1, "外科", "医生", 1, 1},
            {"刘洋", 1, "外科", "医生", 2, 1},
            {"陈静", 2, "妇产科", "医生", 1, 1},
            {"杨帆", 1, "儿科", "医生", 0, 1},
            {"赵丽", 2, "内科病区", "护士", 0, 1},
            {"黄敏", 2, "外科病区", "护士", 0, 1},
            {"周婷", 2, "妇产科病区", "护士", 0, 1},
            {"吴磊", 1, "影像科", "医生", 0, 1},
            {"徐娜", 2, "检验科", "医技人员", 0, 1},
            {"孙伟", 1, "西药房", "药师", 0, 1},
            {"马丽华", 2, "中草药房", "药师", 0, 1},
            {"朱红", 2, "住院药房", "药师", 0, 1},
            {"胡军", 1, "药库", "药师", 0, 1},
            {"郭芳", 2, "收费处", "收费人员", 0, 1},
            {"何平", 1, "收费处", "收费人员", 0, 1},
            {"高峰", 1, "手术麻醉室", "医生", 2, 1},
            {"林燕", 2, "手术麻醉室", "护士", 0, 1},
            {"罗斌", 1, "门诊药房", "药师", 0, 1},
            {"梁晓", 2, "药房", "药师", 0, 1},
            {"宋涛", 1, "内科", "医生", 0, 0},
            {"何静", 2, "妇产科", "医生", 0, 1},
        };
        for (const auto& p : staff) {
            person_[p.name] = per.Insert(p.name, p.sex, Id(office_, p.office), Id(ptype_, p.type),
                                         p.surgery, p.enabled);
        }
    }

    // Rights lists of the groups: every code of the named modules, trailing comma included.
    std::string RightsOf(const std::vector<std::string>& modules) {
        // A module is a BaseFunction row whose code ends in 0000, and the first two characters of
        // that code tie its functions to it. The result holds the module's own code too.
        // BaseFunction must be filled by now, which MakeSite sees to before Build.
        std::string rights;
        Stmt q(db_,
               "select F.Code from BaseFunction F where substring(F.Code,1,2)="
               "(select substring(M.Code,1,2) from BaseFunction M where M.Code like '%0000' and "
               "M.Name=?) order by F.Code");
        for (const auto& m : modules) {
            const auto codes = q.Rows(m);
            // A misspelled or missing module would otherwise go unnoticed and leave a group with
            // fewer rights than intended.
            if (codes.empty()) throw std::logic_error("demo data: no module " + m);
            // The comma after the last code lets lists be joined by plain concatenation, both here
            // and where Users appends one more code.
            for (const auto& c : codes) rights += c[0] + ",";
        }
        return rights;
    }

    std::vector<Account> Users(const std::string& admin_password) {
        Stmt grp(db_, "insert into DictUserGroup(Name,RightsList) values(?,?)");
        const Int admins = grp.Insert("系统管理员", "All");
        // The appended 850000 is one single code: unlike RightsOf it does not bring in the codes
        // that share its first two digits. The pharmacy group gets 860000 in the same way.
        const Int doctors =
            grp.Insert("门诊医生", RightsOf({"门诊医生", "报表统计", "用户中心"}) + "850000,");
        const Int cashiers = grp.Insert("收费员", RightsOf({"门诊收费", "住院收费", "用户中心"}));
        const Int pharmacists = grp.Insert(
            "药房", RightsOf({"西药房管理", "中草药房管理", "住院药房", "用户中心"}) + "860000,");
        const Int nurses =
            grp.Insert("护士站", RightsOf({"医嘱管理", "住院管理", "住院病历", "用户中心"}));
        const Int warehouse = grp.Insert("药库", RightsOf({"药库管理", "价格管理", "用户中心"}));
        const Int technology = grp.Insert("医技科", RightsOf({"医技管理", "用户中心"}));
        const Int theatre = grp.Insert("手术室", RightsOf({"手术管理", "用户中心"}));
        const Int obstetrics =
            grp.Insert("妇产科", RightsOf({"妇产科管理", "住院病历", "用户中心"}));
        const Int ward_doctors = grp.Insert("病房医生", RightsOf({"住院病历", "用户中心"}));

        struct U {
            const char* login;
            const char* person;
            Int group;
        };
        // The administrator must stay first: the first insert into an empty BaseUser is meant to
        // get key 1, and the first account is the one that receives the administrator's password.
        const U users[] = {
            {"admin", "系统管理员", admins}, {"zhangjg", "张建国", doctors},
            {"liuyang", "刘洋", doctors},    {"guofang", "郭芳", cashiers},
            {"sunwei", "孙伟", pharmacists}, {"zhaoli", "赵丽", nurses},
            {"hujun", "胡军", warehouse},
            {"wulei", "吴磊", technology},   {"gaofeng", "高峰", theatre},
            {"hejing", "何静", obstetrics},
            {"lixiuying", "李秀英", ward_doctors},
        };
        Stmt ins(db_,
                 "insert into BaseUser(Name,Password,UserGroupID,PersonnelID) values(?,?,?,?)");
        std::vector<Account> accounts;
        for (const auto& u : users) {
            // accounts is empty only in the first round, so the given password goes to the
            // administrator and each other user gets a random one.
            const std::string password = accounts.empty() ? admin_password : RandomPassword();
            // The password is first turned into a digest and the digest is then hashed. What is
            // stored is the hash, so the clear text survives only in the returned accounts.
            const std::string stored = orvane::server::HashPassword(orvane::server::PasswordDigest(password));
            const Int id = ins.Insert(u.login, stored, u.group, Id(person_, u.person));
            accounts.push_back({id, u.login, password});
        }
        return accounts;
    }

    // Fills warehouse_ and the three code lists that nearly all later steps draw from, then gives
    // the codes their prices and the pharmacies their first stock.
    void Catalogues() {
        Stmt wh(db_, "insert into BaseWarehouse(Name,KindID) values(?,?)");
        Stmt loc(db_, "insert into BaseWarehouseLocation(Name,WarehouseID) values(?,?)");
        // One warehouse per drug kind, remembered under the name of the kind; the stock steps walk
        // this map and give each warehouse the drugs of its own kind.
        for (const auto& [name, kind] : std::vector<std::pair<std::string, std::string>>{
                 {"西药库", "西药"}, {"中成药库", "中成药"}, {"中草药库", "中草药"}}) {
            const Int id = wh.Insert(name, Id(drug_kind_, kind));
            warehouse_[kind] = id;
            for (const char* l : {"A区", "B区"}) loc.Run(std::string(l), id);
        }

        // Drugs: code, name, kind, form, specification, sell unit, store unit, rate, price.
        struct D {
            const char* code;
            const char* name;
            const char* kind;
            const char* form;
            const char* spec;
            const char* sell;
            const char* store;
            double rate;
            double price;
        };
        // The rate is how many sell units make up one store unit: 1000 for herbs sold by the gram
        // and stored by the kilogram. The order counts as well, since several later steps take the
        // first western drug they meet and StockDesk the last.
        const D drugs[] = {
            {"X0001", "阿莫西林胶囊", "西药", "胶囊剂", "0.25g*24粒", "盒", "箱", 50, 12.5},
            {"X0002", "头孢克肟分散片", "西药", "片剂", "0.1g*6片", "盒", "箱", 100, 18.6},
            {"X0003", "布洛芬缓释胶囊", "西药", "胶囊剂", "0.3g*20粒", "盒", "箱", 100, 15.8},
            {"X0004", "复方甘草片", "西药", "片剂", "100片", "瓶", "箱", 50, 6.5},
            {"X0005", "0.9%氯化钠注射液", "西药", "注射剂", "250ml", "瓶", "箱", 30, 4.2},
            {"X0006", "5%葡萄糖注射液", "西药", "注射剂", "250ml", "瓶", "箱", 30, 4.5},
            {"X0007", "维生素C片", "西药", "片剂", "0.1g*100片", "瓶", "箱", 100, 3.2},
            {"X0008", "阿司匹林肠溶片", "西药", "片剂", "100mg*30片", "盒", "箱", 100, 9.8},
            {"X0009", "硝苯地平缓释片", "西药", "片剂", "20mg*30片", "盒", "箱", 100, 22.0},
            {"X0010", "盐酸二甲双胍片", "西药", "片剂", "0.25g*48片", "盒", "箱", 100, 8.9},
            {"X0011", "奥美拉唑肠溶胶囊", "西药", "胶囊剂", "20mg*14粒", "盒", "箱", 100, 16.4},
            {"X0012", "甲硝唑片", "西药", "片剂", "0.2g*100片", "瓶", "箱", 50, 5.6},
            {"X0013", "地塞米松磷酸钠注射液", "西药", "注射剂", "5mg:1ml", "支", "盒", 10, 0.8},
            {"X0014", "注射用青霉素钠", "西药", "注射剂", "80万单位", "支", "盒", 50, 1.2},
            {"Z0001", "板蓝根颗粒", "中成药", "颗粒剂", "10g*20袋", "包", "箱", 60, 14.0},
            {"Z0002", "感冒清热颗粒", "中成药", "颗粒剂", "12g*10袋", "盒", "箱", 60, 16.5},
            {"Z0003", "六味地黄丸", "中成药", "丸剂", "200丸", "瓶", "箱", 80, 23.0},
            {"Z0004", "双黄连口服液", "中成药", "口服液", "10ml*10支", "盒", "箱", 40, 19.8},
            {"Z0005", "复方丹参滴丸", "中成药", "丸剂", "27mg*180丸", "瓶", "箱", 100, 28.5},
            {"Z0006", "藿香正气水", "中成药", "口服液", "10ml*10支", "盒", "箱", 60, 9.5},
            {"C0001", "当归", "中草药", "饮片", "片", "克", "千克", 1000, 0.12},
            {"C0002", "黄芪", "中草药", "饮片", "片", "克", "千克", 1000, 0.09},
            {"C0003", "党参", "中草药", "饮片", "段", "克", "千克", 1000, 0.15},
            {"C0004", "甘草", "中草药", "饮片", "片", "克", "千克", 1000, 0.05},
            {"C0005", "金银花", "中草药", "饮片", "花蕾", "克", "千克", 1000, 0.3},
            {"C0006", "连翘", "中草药", "饮片", "果实", "克", "千克", 1000, 0.1},
            {"C0007", "白术", "中草药", "饮片", "片", "克", "千克", 1000, 0.08},
            {"C0008", "茯苓", "中草药", "饮片", "块", "克", "千克", 1000, 0.07},
            {"C0009", "川芎", "中草药", "饮片", "片", "克", "千克", 1000, 0.11},
            {"C0010", "陈皮", "中草药", "饮片", "丝", "克", "千克", 1000, 0.04},
        };
        Stmt drug(
            db_,
            "insert into "
            "BaseDrugCode(KindID,FormID,Code,Name,CodePy,CodeWb,Specification,SellUnit,StoreUnit,"
            "StoreRate,StoreMin,StoreMax,Enabled,ManufacturerID,IsBase,StatItem) "
            "values(?,?,?,?,dbo.FGetCode(?,'Py'),dbo.FGetCode(?,'Wb86'),?,?,?,?,10,1000,1,?,?,?)");
        std::map<std::string, std::vector<std::pair<Int, double>>> drug_prices;
        for (const auto& d : drugs) {
            // The codes are compared as text. X0001 to X0009 are below "X0010", and so are all
            // herbs because "C" sorts before "X"; X0010 and the codes with Z are not. So nine
            // western drugs and ten herbs are marked as base drugs.
            const bool base = std::string_view(d.code) < "X0010";
            // The name is bound three times: once as Name and twice as input of dbo.FGetCode,
            // which works out the two search codes inside the insert.
            const Int id =
                drug.Insert(Id(drug_kind_, d.kind), Id(drug_form_, d.form), std::string(d.code),
                            std::string(d.name), std::string(d.name), std::string(d.name),
                            std::string(d.spec), std::string(d.sell), std::string(d.store), d.rate,
                            manufacturer_, base ? 1 : 0, std::string(base ? "基本药物," : ""));
            // Two views of the same drug: the price sheets need the row key and are made per kind,
            // whereas bills, stock lines and orders refer to the code.
            drug_prices[d.kind].push_back({id, d.price});
            drug_codes_.push_back({d.code, d.price, d.kind});
        }

        struct S {
            const char* code;
            const char* name;
            const char* spec;
            const char* unit;
            double price;
        };
        const S stuffs[] = {
            {"M0001", "一次性注射器", "5ml", "支", 0.6},
            {"M0002", "一次性输液器", "带针", "套", 2.5},
            {"M0003", "医用纱布", "8cm*10cm", "包", 1.8},
            {"M0004", "医用胶带", "1.25cm*9.1m", "卷", 3.0},
            {"M0005", "导尿管", "双腔16Fr", "根", 12.0},
            {"M0006", "静脉留置针", "22G", "支", 8.5},
        };
        Stmt stuff(db_,
                   "insert into "
                   "BaseStuffCode(KindID,Code,Name,Specification,CodePy,CodeWb,SellUnit,StoreUnit,"
                   "StoreRate,Enabled) "
                   "values(?,?,?,?,dbo.FGetCode(?,'Py'),dbo.FGetCode(?,'Wb86'),?,?,1,1)");
        std::vector<std::pair<Int, double>> stuff_prices;
        for (const auto& s : stuffs) {
            stuff_prices.push_back({stuff.Insert(Id(stuff_kind_, "一次性耗材"), s.code, s.name,
                                                 s.spec, s.name, s.name, s.unit, s.unit),
                                    s.price});
            // The kind kept here is the charge kind printed on bill lines, not the material kind
            // the row was inserted under.
            stuff_codes_.push_back({s.code, s.price, "材料费"});
        }

        Stmt bed(db_,
                 "insert into BaseBedCode(KindID,OfficeID,Code,Specification,Enabled) "
                 "values(?,?,?,?,1)");
        std::vector<std::pair<Int, double>> bed_prices;
        // Bed codes run from 01 to 10 in every ward, so a code alone does not identify a bed.
        // Wards and OrderDesks therefore work with ward and code or with the key.
        for (const char* ward : {"内科病区", "外科病区", "妇产科病区"}) {
            for (int i = 1; i <= 10; ++i) {
                char code[8];
                std::snprintf(code, sizeof code, "%02d", i);
                // Beds 09 and 10 are the twin rooms at 45 yuan; 01 to 08 cost 25, the daily rate
                // that Wards charges as 2500 cents.
                const bool twin = i > 8;
                bed_prices.push_back(
                    {bed.Insert(Id(bed_kind_, twin ? "双人间" : "普通床位"), Id(office_, ward),
                                std::string(code), std::string(twin ? "双人间" : "六人间")),
                     twin ? 45.0 : 25.0});
            }
        }

        struct C {
            const char* code;
            const char* name;
            const char* kind;
            const char* unit;
            double price;
        };
        // Patients takes the nursing fee by position, entry 11 counted from 0, which is F0012. New
        // rows belong behind it, or that index has to follow.
        const C charges[] = {
            {"F0001", "普通门诊诊查费", "诊查费", "次", 5.0},
            {"F0002", "血常规", "化验费", "项", 20.0},
            {"F0003", "尿常规", "化验费", "项", 10.0},
            {"F0004", "肝功能检查", "化验费", "项", 60.0},
            {"F0005", "胸部正位片", "放射费", "次", 50.0},
            {"F0006", "头颅CT平扫", "特殊检查费", "次", 260.0},
            {"F0007", "腹部B超", "检查费", "次", 80.0},
            {"F0008", "常规心电图", "检查费", "次", 25.0},
            {"F0009", "静脉输液", "治疗费", "次", 6.0},
            {"F0010", "肌肉注射", "治疗费", "次", 2.0},
            {"F0011", "大换药", "治疗费", "次", 30.0},
            {"F0012", "一级护理", "护理费", "日", 20.0},
            {"F0013", "二级护理", "护理费", "日", 12.0},
            {"F0014", "阑尾切除术", "手术费", "次", 900.0},
            {"F0015", "全身麻醉", "麻醉费", "次", 600.0},
            {"F0016", "病历工本费", "其他费", "本", 1.0},
        };
        Stmt charge(db_,
                    "insert into "
                    "BaseChargeCode(KindID,Code,Name,Specification,CodePy,CodeWb,SellUnit,Enabled) "
                    "values(?,?,?,?,dbo.FGetCode(?,'Py'),dbo.FGetCode(?,'Wb86'),?,1)");
        // Collected by kind because a price sheet covers one kind and the loop below writes one
        // sheet for each.
        std::map<std::string, std::vector<std::pair<Int, double>>> charge_prices;
        for (const auto& c : charges) {
            // The unit serves twice, as the specification and as the sell unit.
            const Int id = charge.Insert(Id(charge_kind_, c.kind), c.code, c.name, c.unit, c.name,
                                         c.name, c.unit);
            charge_prices[c.kind].push_back({id, c.price});
            charge_codes_.push_back({c.code, c.price, c.kind});
        }

        // Taken out of use, history kept: the code lists show them on red.
        db_.Execute("update BaseDrugCode set Enabled=0 where Code='X0012'");
        // The three disabled codes remain in the code lists in memory, so the price sheets below
        // still price them and later steps can still put them on bills.
        db_.Execute("update BaseStuffCode set Enabled=0 where Code='M0005'");
        db_.Execute("update BaseChargeCode set Enabled=0 where Code='F0013'");

        Stmt combo(
            db_,
            "insert into BaseComboCharge(ComboCode,ComboName,Enabled,UseRange) values(?,?,1,?)");
        Stmt combo_item(db_, "insert into BaseComboChargeItem(MainID,Code,Quantity) values(?,?,?)");
        // ImagingSurgeryBirth finds this combination by its code 10 and expects the four lines
        // below in it, so code and lines must change together.
        const Int c1 =
            combo.Insert(std::string("10"), std::string("入院常规检查"), std::string("住院,"));
        for (const char* code : {"F0002", "F0003", "F0004", "F0008"})
            combo_item.Run(c1, std::string(code), 1.0);

        // Imaging report templates: findings and diagnosis the report screens start from.
        Stmt tpl(db_,
                 "insert into BaseImagingReportTemplate(HandleSN,Name,KindID,CheckView,Diagnosis) "
                 "values(?,?,?,?,?)");
        const std::string tpl_date = DateText(std::time(nullptr) - 300 * 86400L, false);
        // ImagingSurgeryBirth looks these templates up by name, both to set their body part and
        // method and to copy their findings into reports. A renamed template would be passed over
        // there without an error.
        for (const auto& [name, kind, view, diagnosis] :
             std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
                 {"胸部正位片正常", "X线", "胸廓对称，双肺纹理清晰，未见实质性病变。心影大小形态正常。",
                  "心肺膈未见明显异常。"},
                 {"肝胆脾超声正常", "B超", "肝脏大小形态正常，包膜光整，实质回声均匀。胆囊、脾脏未见异常。",
                  "肝胆脾未见明显异常。"},
                 {"头颅CT平扫正常", "CT", "脑实质内未见异常密度影，脑室系统未见扩大，中线结构居中。",
                  "颅脑CT平扫未见明显异常。"}})
            tpl.Run(Serial("BaseImagingReportTemplate", tpl_date), name, Id(imaging_kind_, kind), view,
                    diagnosis);

        // One finished price sheet per kind gives every code its current price.
        const std::string date = PastDate(300);
        // Writes one price sheet, a header in the given table and one line per item in the table
        // of the same name with "Item" added. Table and column names are pasted into the SQL and
        // come from the literal calls below.
        auto sheet = [&](const std::string& table, const std::string& item_col, Int kind,
                         const std::vector<std::pair<Int, double>>& items) {
            Stmt m(db_, "insert into " + table +
                            "(HandleSN,PriceDate,KindID,PersonnelID,IsFinish) values(?,?,?,?,1)");
            Stmt it(db_, "insert into " + table + "Item(MainID," + item_col +
                             ",SellPrice) values(?,?,?)");
            const Int main =
                m.Insert(Serial(table, date), date + " 08:00:00", kind, Id(person_, "胡军"));
            for (const auto& [id, price] : items) it.Run(main, id, price);
        };
        // The maps are keyed by the name of the kind, so each round gives one sheet with the
        // prices of that kind only.
        for (const auto& [kind, items] : drug_prices)
            sheet("PriceDrug", "DrugID", Id(drug_kind_, kind), items);
        sheet("PriceStuff", "StuffID", Id(stuff_kind_, "一次性耗材"), stuff_prices);
        // All beds go on one sheet under the ordinary bed kind, the twin rooms included; each line
        // still carries the price of its own bed.
        sheet("PriceBed", "BedID", Id(bed_kind_, "普通床位"), bed_prices);
        for (const auto& [kind, items] : charge_prices)
            sheet("PriceCharge", "ChargeID", Id(charge_kind_, kind), items);

        // Opening stock: a purchase receipt per warehouse, issued on to the pharmacies and
        // confirmed.
        const std::string in_date = PastDate(200);
        Stmt win(db_,
                 "insert into "
                 "WarehouseIn(HandleSN,InDate,Kind,WarehouseKindID,WarehouseID,Source,PersonnelID,"
                 "InvoiceNo,IsFinish) values(?,?,'采购入库',?,?,?,?,?,1)");
        Stmt wini(
            db_,
            "insert into WarehouseInItem(MainID,Code,LocationID,Price,Quantity,ExpireDate,BatchNo,"
            "ManufacturerID,LicenseNo) values(?,?,null,?,?,?,?,?,?)");
        Stmt wout(db_,
                  "insert into "
                  "WarehouseOut(HandleSN,OutDate,Kind,WarehouseKindID,WarehouseID,Destination,"
                  "PersonnelID,IsFinish,IsDrugstoreConfirm,Confirmer) "
                  "values(?,?,'内部出库',?,?,?,?,1,1,?)");
        Stmt wouti(
            db_,
            "insert into WarehouseOutItem(MainID,Code,LocationID,Price,Quantity,ExpireDate,BatchNo,"
            "ManufacturerID,LicenseNo) values(?,?,null,?,?,?,?,?,?)");
        const std::string expire = DateText(std::time(nullptr) + 2 * 365 * 86400L, false);
        // Each warehouse gets one receipt and one issue on the same day, at 09:00 and 10:00, so
        // the goods are in before they go out.
        for (const auto& [kind, wid] : warehouse_) {
            const Int in = win.Insert(Serial("WarehouseIn", in_date), in_date + " 09:00:00",
                                      Id(drug_kind_, kind), wid, Int{1}, Id(person_, "胡军"),
                                      std::string("FP") + Compact(in_date));
            // Herbs go to the herbal pharmacy; western and patent drugs share the western one.
            const std::string dest = kind == "中草药" ? "中草药房" : "西药房";
            const Int out = wout.Insert(Serial("WarehouseOut", in_date), in_date + " 10:00:00",
                                        Id(drug_kind_, kind), wid, Id(office_, dest),
                                        Id(person_, "胡军"), std::string("孙伟"));
            for (const auto& d : drug_codes_) {
                if (d.kind != kind) continue;
                // The issue repeats the batch, expiry date and price of the receipt, so both lines
                // describe the same goods.
                const std::string batch = "B" + Compact(in_date);
                // Bought at 85 % of the selling price: 12.50 gives 10.625. Of the 20 received, 5
                // go on to the pharmacy and 15 stay in the warehouse.
                wini.Run(in, d.code, d.price * 0.85, 20.0, expire, batch, manufacturer_,
                         std::string("国药准字H0001"));
                wouti.Run(out, d.code, d.price * 0.85, 5.0, expire, batch, manufacturer_,
                          std::string("国药准字H0001"));
            }
        }
    }

    void Settings() {
        Stmt common(
            db_,
            "insert into "
            "ControlCommon(PageRecs,SearchRecs,ItemRecs,RecipeItemRecs,RegisterChargeExpireDay,"
            "ExpireYear,ExpireMonth,ExpireDay,AutoAuditDrug,DefaultPassword,StartDate) "
            "values(100,50,12,5,3,2,0,0,0,'',?)");
        // The start date is the first of January of the current year, cut from today's date:
        // "2026-05-14" gives "2026-01-01".
        common.Run(today_.substr(0, 4) + "-01-01");

        Stmt rep(db_, "insert into ControlReport(ReportName,ReportTitle,ReportL) values(?,?,null)");
        for (const char* r : {"RegisterInvoice",
                              "ClinicInvoice",
                              "ClinicRecipeBill",
                              "BookInpatient",
                              "InpatientPrepay",
                              "InpatientInvoice",
                              "WarehouseInBuy",
                              "WarehouseInInner",
                              "WarehouseOutRefund",
                              "WarehouseOutInner",
                              "WarehouseOutLoss",
                              "WarehouseCheck",
                              "ClinicDrugstoreCheck",
                              "DoctorAdviceDrugSendSum",
                              "DoctorAdviceDrugRedSendSum",
                              "BirthCertificate",
                              "ClinicDoctorSum",
                              "ClinicChargeTotal",
                              "ClinicChargeSum",
                              "ClinicRecipeSum",
                              "ClinicRecipeDetail",
                              "ClinicChargeDetail",
                              "ClinicDrugSum",
                              "DrugstoreStock",
                              "DrugstoreSum",
                              "WardDrugstoreStock",
                              "WardDrugstoreSum",
                              "WardDrugStuffSum",
                              "DoctorAdviceDrugView",
                              "DoctorAdviceExecBill",
                              "DoctorAdviceExecBillIVD",
                              "DoctorAdviceExecBillInject",
                              "DoctorAdviceExecBillCard",
                              "InpatientAccount",
                              "InpatientChargeSum",
                              "InpatientDaySum",
                              "InpatientFeeSum",
                              "InAllFeeSum",
                              "InpatientSum",
                              "InpatientOutSum",
                              "InpatientOutSumDays",
                              "OutFeeSum",
                              "WardChargeSum",
                              "WardDoctorSum",
                              "NightSum",
                              "OfficeLoadSum",
                              "NurseLoadSum",
                              "SurgerySum",
                              "MedicalTechnologySum",
                              "UseDrugSum",
                              "UseDrugRank",
                              "UseDrugRankDoctor",
                              "WarehouseStock",
                              "WarehouseSum",
                              "WarehouseBuyPlan",
                              "WarehouseValidityCheck",
                              "PatientRecord"}) {
            // The name doubles as the title. The layout column stays null at this point;
            // StoreReportLayouts, called by MakeSite after Build, supplies the layouts.
            rep.Run(std::string(r), std::string(r));
        }
    }

    // Patients with their visits and charges; N = max(20, scale).
    void Patients() {
        // Twenty is the least the rest can live with: Recipes picks among patients 1 to 20, Wards
        // uses 2 to 13, RegistrationDesk 1 to 12 and ChargeDesk 1 to 9.
        const Int n = std::max<Int>(20, scale_);
        Stmt pat(db_,
                 "insert into "
                 "Patient(HandleSN,Name,SexID,Age,Address,Tel,Nation,IDType,InsuranceKindID) "
                 "values(?,?,?,?,?,?,'汉族','居民身份证',1)");
        Stmt reg(
            db_,
            "insert into "
            "ClinicRegister(HandleSN,PatientID,Name,SexID,Age,RegisterDate,RegisterKind,OfficeID,"
            "DoctorID,AmountShould,AmountFact,AmountRegister,AmountCheck,AmountBook,PersonnelID,"
            "YbKindID,IsYb,"
            "IsRed) values(?,?,?,?,?,?,'普通门诊',?,?,7,7,1,5,1,?,1,0,0)");
        Stmt chg(
            db_,
            "insert into "
            "ClinicCharge(HandleSN,ClinicSN,ChargeDate,OfficeID,DoctorID,PersonnelID,AmountShould,"
            "AmountFact,Cash,IsRed) values(?,?,?,?,?,?,?,?,?,0)");
        Stmt chgi(
            db_,
            "insert into ClinicChargeItem(MainID,Code,Price,Quantity,FeeTotal,ChargeKind,IsRed) "
            "values(?,?,?,?,?,?,0)");
        // The lines need the key of the bill, so the bill is inserted with zero amounts and gets
        // its totals from here once the ten lines are known.
        Stmt chg_total(db_,
                       "update ClinicCharge set AmountShould=?,AmountFact=?,Cash=? where ID=?");
        Stmt inp(db_,
                 "insert into "
                 "BookInpatient(HandleSN,PatientID,Name,BookDate,SexID,Age,OfficeID,DoctorID,"
                 "WardOfficeID,BedID,InsuranceKindID,YbKindID,DiagnosisIn,PersonnelID,State) "
                 "values(?,?,?,?,?,?,?,?,?,?,1,1,?,?,0)");
        Stmt prepay(
            db_,
            "insert into InpatientPrepay(HandleSN,InpatientSN,PrepayDate,Amount,PersonnelID) "
            "values(?,?,?,?,?)");
        Stmt order(
            db_,
            "insert into "
            "DoctorAdviceBook(ParentID,GroupGuid,IsParent,InpatientSN,KindID,ChargeKind,PersonnelID,"
            "AdviceDate,Code,Price,AdministrationMethodID,ExecuteFreqID,Quantity,QuantityFact,"
            "DoctorID,"
            "BeginDate,EndDate,State,IsAudit) values(null,'',0,?,1,?,?,?,?,?,1,1,1,1,?,?,'',2,1)");
        Stmt exec(
            db_,
            "insert into DoctorAdviceExecute(DoctorAdviceID,ExecuterID,ExecDate) values(?,?,?)");

        const std::vector<std::string> clinic = {"内科", "外科", "妇产科", "儿科"};
        const std::map<std::string, std::string> doctor = {
            {"内科", "张建国"}, {"外科", "王志强"}, {"妇产科", "陈静"}, {"儿科", "杨帆"}};
        // There is no children's ward, so children are admitted to the ward of internal medicine.
        const std::map<std::string, std::string> ward = {{"内科", "内科病区"},
                                                         {"外科", "外科病区"},
                                                         {"妇产科", "妇产科病区"},
                                                         {"儿科", "内科病区"}};
        std::vector<Code> fee_codes = charge_codes_;
        // Sixteen charge items and six materials make 22 codes to pick from. Drugs are not among
        // them; Recipes bills those through prescriptions.
        fee_codes.insert(fee_codes.end(), stuff_codes_.begin(), stuff_codes_.end());
        orvane::demo::NameMaker pick_name;
        // The upper bound 3 for the office is the last index of the four clinics above; a fifth
        // clinic would need a wider range here and entries in both maps.
        std::uniform_int_distribution<int> pick_age(1, 90), pick_sex(1, 2),
            pick_office(0, 3);
        std::uniform_int_distribution<std::size_t> pick_fee(0, fee_codes.size() - 1);
        const Int cashier = Id(person_, "郭芳");
        // Each round draws in a fixed order: date, name, sex, age, office, then ten fee codes.
        // Moving one of these lines changes all patients after it, even with the same seed.
        for (Int i = 0; i < n; ++i) {
            const std::string date = PastDate();
            const std::string name = pick_name(rng_);
            const int sex = pick_sex(rng_);
            const std::string age = std::to_string(pick_age(rng_));
            const std::string office = clinic[static_cast<std::size_t>(pick_office(rng_))];
            const Int office_id = Id(office_, office);
            const Int doctor_id = Id(person_, doctor.at(office));

            const std::string patient_sn = Serial("Patient", date);
            // House numbers repeat after 300 patients. The telephone number adds 1000 to 9999 to a
            // fixed start, so it always has eleven digits and repeats after 9000 patients.
            pat.Run(patient_sn, name, sex, age,
                    std::string("本市城关镇") + std::to_string(i % 300 + 1) + "号",
                    std::string("1380000") + std::to_string(1000 + i % 9000));
            const std::string visit = Serial("ClinicRegister", date);
            reg.Run(visit, patient_sn, name, sex, age, date + " 08:30:00", office_id, doctor_id,
                    cashier);

            const Int bill = chg.Insert(Serial("ClinicCharge", date), visit, date + " 09:30:00",
                                        office_id, doctor_id, cashier, 0.0, 0.0, 0.0);
            double total = 0;
            for (int k = 0; k < 10; ++k) {
                const Code& c = fee_codes[pick_fee(rng_)];
                // The quantity alternates between 1 and 2, so five of the ten lines carry a
                // doubled price.
                const double qty = 1 + k % 2;
                chgi.Run(bill, c.code, c.price, qty, c.price * qty, c.kind);
                total += c.price * qty;
            }
            chg_total.Run(total, total, total, bill);

            // Rounds 0, 20, 40 and so on, so the first patient always has such a stay, also with
            // the minimum of twenty. Wards begins with the second patient for that reason.
            if (i % 20 == 0) {
                const std::string stay = Serial("BookInpatient", date);
                // Waiting for a bed: the demo's wards hold stays of their own, one to a bed.
                inp.Run(stay, patient_sn, name, date + " 10:00:00", sex, age, office_id, doctor_id,
                        Id(office_, ward.at(office)), nullptr, std::string("待查"),
                        Id(person_, "何平"));
                prepay.Run(Serial("InpatientPrepay", date), stay, date + " 10:30:00", 2000.0,
                           Id(person_, "何平"));
                const Code& c = charge_codes_[11];  // 一级护理
                // One nursing order with a single execution on the day of admission gives the stay
                // its first charge.
                const Int id =
                    order.Insert(stay, c.kind, doctor_id, date, c.code, c.price, doctor_id, date);
                exec.Run(id, Id(person_, "赵丽"), date);
            }
        }
    }

    // ---- The wards: a dozen stays of the last three weeks, one to a bed, with prepayments and
    // daily charges (bed, nursing, a drug; tests on the first day); two discharged and settled,
    // one whose settlement was cancelled, one transferred, one in arrears; night duties of the
    // last two weeks. Amounts are kept in cents so the settlements add up exactly.
    void Wards() {
        // Keys of the fixed lists are looked up by their wording, so the lists may be reordered on
        // the server's side without touching this code.
        Stmt key(db_, "select ListKey from DictList where ListName=? and ListValue=?");
        Stmt patient(db_, "select HandleSN,Name,SexID,Age,Address from Patient where ID=?");
        Stmt bed(db_, "select ID from BaseBedCode where OfficeID=? and Code=?");
        Stmt inp(db_,
                 "insert into BookInpatient(HandleSN,PatientID,Name,BookDate,SexID,Age,Address,"
                 "OfficeID,ApplyDoctorID,DoctorID,WardOfficeID,BedID,InsuranceKindID,YbKindID,"
                 "DiagnosisIn,PersonnelID,State) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0)");
        Stmt prepay(db_,
                    "insert into InpatientPrepay(HandleSN,InpatientSN,PrepayDate,Amount,PersonnelID,"
                    "IsRed) values(?,?,?,?,?,0)");
        Stmt order(db_,
                   "insert into DoctorAdviceBook(ParentID,GroupGuid,IsParent,InpatientSN,KindID,"
                   "ChargeKind,PersonnelID,AdviceDate,Code,Price,AdministrationMethodID,ExecuteFreqID,"
                   "Quantity,QuantityFact,DoctorID,BeginDate,EndDate,State,IsAudit) "
                   "values(null,'',0,?,?,?,?,?,?,?,1,1,1,1,?,?,?,2,1)");
        Stmt exec(db_,
                  "insert into DoctorAdviceExecute(DoctorAdviceID,ExecuterID,ExecDate) values(?,?,?)");
        // Orders as the nurse enters them: route, frequency, group and state of their own.
        Stmt draft(db_,
                   "insert into DoctorAdviceBook(ParentID,GroupGuid,IsParent,InpatientSN,KindID,ChargeKind,"
                   "PersonnelID,AdviceDate,Code,Price,AdministrationMethodID,ExecuteFreqID,Quantity,QuantityFact,"
                   "DoctorID,BeginDate,EndDate,State,IsAudit) values(?,?,?,?,?,?,?,?,?,?,?,?,1,1,?,?,'',?,0)");
        Stmt method(db_, "select ID from DictAdministrationMethod where Name=?");
        Stmt freq(db_, "select ID from DictExecuteFreq where Name=?");
        const Int drip = std::stoll(method.Text(std::string("静脉滴注")));
        const Int none = std::stoll(method.Text(std::string("无")));
        const Int daily = std::stoll(freq.Text(std::string("qd")));
        Stmt change(db_,
                    "insert into ChangeInpatient(HandleSN,InpatientSN,ChangeDate,OfficeID,DoctorID,"
                    "WardOfficeID,BedID,PersonnelID,Memo) values(?,?,?,?,?,?,?,?,?)");
        Stmt out(db_,
                 "insert into InpatientOut(HandleSN,InpatientSN,OutDate,AmountDerate,AmountAdd,"
                 "AmountFact,AmountChange,Cash,AmountChargeUp,AmountPrepay,PersonnelID,YbOutCauseID,"
                 "Diagnosis,IsYb,IsRed) values(?,?,?,?,?,?,?,?,?,?,?,?,?,0,?)");
        Stmt night(db_,
                   "insert into BookNight(HandleSN,OfficeID,PersonnelID,BookDate,KindID,Memo) "
                   "values(?,?,?,?,?,'')");
        // Turns whole cents into an amount text: 123456 gives "1234.56" and -5 gives "-0.05". The
        // sign is written separately because -5 / 100 is 0 and would lose it.
        auto cents = [](Int c) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%s%lld.%02lld", c < 0 ? "-" : "",
                          static_cast<long long>(std::llabs(c) / 100),
                          static_cast<long long>(std::llabs(c) % 100));
            return std::string(buf);
        };
        // days_ago is an index into past_, so it must lie between 0 and 400; the stays below go
        // back 20 days at most.
        auto day = [this](Int days_ago) { return DateText(past_[static_cast<std::size_t>(days_ago)], false); };
        const Int clerk = Id(person_, "赵丽"), cashier = Id(person_, "郭芳");
        const std::string self_paid = key.Text(std::string("InsuranceKind"), std::string("自费"));
        const std::string ordinary = key.Text(std::string("ZyYlKind"), std::string("普通住院"));
        const std::string recovered = key.Text(std::string("市医保出院原因"), std::string("康复"));
        const Code* drug = nullptr;
        // Takes the first western drug under 30 yuan, which is X0001 at 12.50. The pointer leads
        // into drug_codes_ and stays good because nothing is added to that list while this method
        // runs.
        for (const Code& c : drug_codes_)
            if (c.kind == "西药" && c.price < 30) {
                drug = &c;
                break;
            }
        const Code* blood = nullptr;
        const Code* xray = nullptr;
        const Code* nursing = nullptr;
        for (const Code& c : charge_codes_) {
            // These items are found by code, not by position, so rows may be moved in the charge
            // table without changing what the wards are charged.
            if (c.code == "F0002") blood = &c;
            if (c.code == "F0005") xray = &c;
            if (c.code == "F0012") nursing = &c;
        }
        const Code* drug_b = nullptr;
        // Comparing addresses skips the very entry chosen above, so the drip group below holds two
        // different drugs, X0001 and X0002.
        for (const Code& c : drug_codes_)
            if (c.kind == "西药" && &c != drug) {
                drug_b = &c;
                break;
            }
        // Checked once before any stay is written, so the pointers can be used below without
        // further tests.
        if (!drug || !drug_b || !blood || !xray || !nursing) throw std::logic_error("demo data: ward charges");

        // Selects what follows the common part of a stay: kTransferred adds a move, kDischarged
        // and kCancelled add a settlement, kArrears only withholds the second deposit, and kInWard
        // adds nothing.
        enum Fate { kInWard, kArrears, kTransferred, kDischarged, kCancelled };
        struct Stay {
            const char* office;
            const char* doctor;
            const char* ward;
            const char* bed;
            Int admitted;  // days ago
            Int stayed;    // days in hospital when discharged
            Int prepaid;   // yuan
            const char* diagnosis;
            Fate fate;
        };
        // No bed appears twice within a ward. A stay of 0 days means not discharged, and such a
        // patient is charged up to and including today. Two rows are also recognised below by
        // office and bed 01, so those two should keep their beds.
        const Stay stays[] = {
            {"内科", "张建国", "内科病区", "01", 12, 0, 3000, "社区获得性肺炎", kInWard},
            {"内科", "李秀英", "内科病区", "02", 6, 0, 2000, "2型糖尿病", kInWard},
            {"儿科", "杨帆", "内科病区", "03", 4, 0, 1000, "小儿支气管肺炎", kInWard},
            {"内科", "张建国", "内科病区", "04", 15, 0, 300, "慢性心力衰竭", kArrears},
            {"内科", "李秀英", "内科病区", "05", 9, 0, 2000, "急性胰腺炎", kTransferred},
            {"外科", "王志强", "外科病区", "01", 5, 0, 5000, "急性阑尾炎", kInWard},
            {"外科", "刘洋", "外科病区", "02", 3, 0, 3000, "胫骨骨折", kInWard},
            {"妇产科", "陈静", "妇产科病区", "01", 2, 0, 3000, "足月妊娠", kInWard},
            {"妇产科", "陈静", "妇产科病区", "02", 7, 0, 2000, "子宫肌瘤", kCancelled},
            {"内科", "张建国", "内科病区", "06", 18, 8, 2000, "高血压病3级", kDischarged},
            {"外科", "王志强", "外科病区", "03", 20, 6, 500, "腹股沟疝", kDischarged},
            {"妇产科", "陈静", "妇产科病区", "03", 10, 0, 3000, "先兆流产", kInWard},
        };
        Int patient_id = 2;  // the first patient has a stay of the scale data
        for (const Stay& s : stays) {
            // Twelve stays take patients 2 to 13, one each, which the minimum of twenty patients
            // covers.
            const std::vector<std::string> p = patient.Row(patient_id++);
            const std::string admitted = day(s.admitted);
            const std::string sn = Serial("BookInpatient", admitted);
            const Int office = Id(office_, s.office), ward = Id(office_, s.ward);
            const Int doctor = Id(person_, s.doctor);
            // The ward is part of the lookup because the codes repeat from ward to ward. An
            // unknown bed gives an empty text, and std::stoll then throws.
            const Int bed_id = std::stoll(bed.Text(ward, std::string(s.bed)));
            inp.Run(sn, p[0], p[1], admitted + " 09:30:00", std::stoll(p[2]), p[3], p[4], office, doctor,
                    doctor, ward, bed_id, self_paid, ordinary, std::string(s.diagnosis), clerk);
            // Daily charges up to today, or up to the day before discharge.
            const Int days = s.stayed > 0 ? s.stayed : s.admitted + 1;
            // A patient admitted 12 days ago who is still here is charged 13 days, today included.
            // One admitted 18 days ago who stayed 8 days is charged for days 18 to 11 back and
            // leaves on day 10, which is not charged.
            Int charged = 0;
            // Writes one order and one execution for each charged day, and adds the price for each
            // execution to charged. The settlement below uses this sum, so every charge of a stay
            // has to go through here.
            auto charge = [&](const std::string& kind, const std::string& code, Int price_cents,
                              Int times, int order_kind) {
                const Int id =
                    order.Insert(sn, order_kind, kind, doctor, admitted, code, cents(price_cents),
                                 doctor, admitted, order_kind == 2 ? admitted : std::string());
                // Day 0 is the day of admission, and the executions move forward from there, one
                // day at a time.
                for (Int d = 0; d < times; ++d) {
                    exec.Run(id, clerk, day(s.admitted - d));
                    charged += price_cents;
                }
            };
            // The name of the bed kind stands in for the charge kind and the bed code for the item
            // code. All stays lie in beds 01 to 06, where this rate agrees with the price sheet.
            charge("普通床位", s.bed, 2500, days, 1);  // the six-bed rooms' daily rate
            // Prices are rounded to cents, not cut, because a double may lie just below the amount
            // it stands for. With 20.00 for nursing and 12.50 for the drug, a day costs 57.50
            // including the bed.
            for (const Code* c : {nursing, drug})
                charge(c->kind, c->code, std::llround(c->price * 100), days, 1);
            // Order kind 2 is ended on the day it begins and executed once. The two tests add 20 +
            // 50 = 70 yuan to the stay.
            for (const Code* c : {blood, xray}) charge(c->kind, c->code, std::llround(c->price * 100), 1, 2);
            // The deposit at admission, a second one for the longer stays.
            prepay.Run(Serial("InpatientPrepay", admitted), sn, admitted + " 10:00:00", cents(s.prepaid * 100),
                       cashier);
            Int prepaid = s.prepaid * 100;
            // Stays admitted at least nine days ago pay another 1000 yuan a week after admission.
            // The stay in arrears is left out: 16 days at 57.50 and the tests make 990 yuan
            // against a deposit of 300.
            if (s.admitted >= 9 && s.fate != kArrears) {
                const std::string d = day(s.admitted - 7);
                prepay.Run(Serial("InpatientPrepay", d), sn, d + " 10:00:00", cents(100000), cashier);
                prepaid += 100000;
            }
            // The first stay of internal medicine has a drip group the nurse has yet to proofread,
            // the first of surgery an order the doctor stopped.
            if (std::string(s.office) == "内科" && std::string(s.bed) == "01") {
                const std::string guid = "DEMO-GROUP-1";
                // The parent goes in first because the child needs its key. Both carry the same
                // group text, and state 0 with no audit leaves them for the nurse.
                const Int parent = draft.Insert(
                    0, guid, 1, sn, 1, std::string("西药"), clerk, today_, drug->code,
                    cents(std::llround(drug->price * 100)), drip, daily, doctor, today_, 0);
                draft.Run(parent, guid, 0, sn, 1, std::string("西药"), clerk, today_, drug_b->code,
                          cents(std::llround(drug_b->price * 100)), drip, daily, doctor, today_, 0);
                // A single order outside the group: parent 0, an empty group text and the route
                // that stands for none.
                draft.Run(0, std::string(), 0, sn, 2, blood->kind, clerk, today_, blood->code,
                          cents(std::llround(blood->price * 100)), none, daily, doctor, today_, 0);
            }
            if (std::string(s.office) == "外科" && std::string(s.bed) == "01")
                draft.Run(0, std::string(), 0, sn, 1, nursing->kind, clerk, admitted, nursing->code,
                          cents(std::llround(nursing->price * 100)), none, daily, doctor, admitted, 3);
            if (s.fate == kTransferred) {
                const std::string d = day(s.admitted - 3);
                const Int surgery_ward = Id(office_, "外科病区");
                // Dated three days after admission, into bed 05 of the surgical ward, which none
                // of the stays above uses. The booking row is left as it was; the move is recorded
                // in this row alone.
                change.Run(Serial("ChangeInpatient", d), sn, d + " 14:00:00", Id(office_, "外科"),
                           Id(person_, "王志强"), surgery_ward,
                           std::stoll(bed.Text(surgery_ward, std::string("05"))), clerk, std::string("转外科手术"));
            }
            // Both fates get the same settlement row; the cancelled one differs by its date,
            // yesterday, and by IsRed = 1.
            if (s.fate == kDischarged || s.fate == kCancelled) {
                const std::string d = s.fate == kDischarged ? day(s.admitted - s.stayed) : day(1);
                // A discharged patient with a deposit under 1000 yuan gets 50 yuan off. Among the
                // stays that is the one with 500 yuan.
                const Int derate = s.fate == kDischarged && s.prepaid < 1000 ? 5000 : 0;
                // For that stay, 6 days at 57.50 plus 70 make 415.00, less 50.00 leaves 365.00.
                // The lower bound of 0 keeps a reduction larger than the charges from producing a
                // negative total.
                const Int total = std::max<Int>(charged - derate, 0);
                // What the deposits do not cover has to be paid in addition; with deposits of 1500
                // against 365 that is 0.
                const Int add = std::max<Int>(total - prepaid, 0);
                // Rounds up to the next full hundred yuan: 12345 cents to pay become 20000 handed
                // over and 7655 back. Nothing to pay stays 0, since 9999 / 10000 is 0 in whole
                // numbers.
                const Int fact = (add + 9999) / 10000 * 10000;  // paid in hundreds
                out.Run(Serial("InpatientOut", d), sn, d + " 15:00:00", cents(derate), cents(add), cents(fact),
                        cents(fact - add), cents(total), cents(charged), cents(prepaid), cashier, recovered,
                        std::string(s.diagnosis), s.fate == kCancelled ? 1 : 0);
            }
        }

        // Night duties: the wards' nurses in turn, a doctor on call.
        const Int nurse_kind = Id(night_kind_, "护士夜班"), doctor_kind = Id(night_kind_, "医生夜班");
        const std::pair<const char*, const char*> nurses[] = {
            {"内科病区", "赵丽"}, {"外科病区", "黄敏"}, {"妇产科病区", "周婷"}};
        const char* const doctors[] = {"张建国", "李秀英", "王志强", "刘洋", "陈静"};
        // Ward and nurse change every day in a cycle of three, the doctors in a cycle of five.
        // Both duties of a night are booked under the ward, so each date uses up two serials of
        // BookNight.
        for (Int d = 1; d <= 14; ++d) {
            const std::string date = day(d);
            const auto& [w, n] = nurses[static_cast<std::size_t>(d % 3)];
            night.Run(Serial("BookNight", date), Id(office_, w), Id(person_, n), date, nurse_kind);
            night.Run(Serial("BookNight", date), Id(office_, w), Id(person_, doctors[d % 5]), date, doctor_kind);
        }
    }

    // ---- The order desks on the first two stays of 内科病区: an injection given twice a day for
    // three days, dispensed by the western pharmacy the first two days, the second day's refunded
    // and its drugs returned; today's tablets executed and waiting for the pharmacy; an infusion
    // group and a drug entered today waiting for the pharmacist's audit; one failed audit.
    void OrderDesks() {
        // A serial begins with the compact admission date, so ordering by it puts the longest stay
        // first. The test for a bed leaves out the stays from Patients, which are still waiting
        // for one.
        Stmt stays(
            db_,
            "select top 2 V.HandleSN,V.WardOfficeID,V.DoctorID from ViewInpatient V "
            "join BaseOffice W on W.ID=V.WardOfficeID where W.Name='内科病区' and V.IsOut=0 and "
            "V.BedID is not null order by V.HandleSN");
        Stmt route(db_, "select ID from DictAdministrationMethod where Name=?");
        Stmt freq(db_, "select ID from DictExecuteFreq where Name=?");
        // Western drugs the western pharmacy holds plenty of.
        Stmt stocked(
            db_,
            "select top 2 S.Code,C.Name from ViewCurDrugstoreStockXyf S join BaseDrugCode C on "
            "C.Code=S.Code join DictDrugKind K on K.ID=C.KindID where K.Name='西药' and "
            "S.Stock>=50 order by S.Code");
        // Falls back to a price of 1 when the drug has no current price, so the order never gets
        // an empty price text.
        Stmt price(db_, "select coalesce((select SellPrice from ViewCurPriceDrug P join BaseDrugCode C on "
                        "C.ID=P.DrugID where C.Code=?),1)");
        Stmt order(db_,
                   "insert into DoctorAdviceBook(ParentID,GroupGuid,IsParent,InpatientSN,KindID,ChargeKind,PersonnelID,"
                   "AdviceDate,Code,Price,AdministrationMethodID,ExecuteFreqID,Quantity,QuantityFact,Advice,DoctorID,"
                   "BeginDate,EndDate,State,ProofreadDate,Proofreader,IsAudit,AuditDate,AuditorID,AuditMemo,"
                   "PersonnelEnd) values(?,?,?,?,1,'西药',?,?,?,?,?,?,?,?,?,?,?,?,?,?,'赵丽',?,?,?,?,?)");
        Stmt exec(db_, "insert into DoctorAdviceExecute(DoctorAdviceID,ExecuterID,ExecDate) values(?,?,?)");
        Stmt send(db_,
                  "insert into DoctorAdviceDrugSend(HandleSN,WardOfficeID,SendDate,SendKind,PersonnelID,Memo) "
                  "values(?,?,?,?,?,'')");
        Stmt sent(db_, "update DoctorAdviceExecute set IsSend=1,SendID=? where ID=?");
        Stmt refund(db_,
                    "update DoctorAdviceExecute set IsRed=1,RedDate=?,RedPersonnelID=?,RedCause='停药' where ID=?");
        Stmt back(db_,
                  "insert into DoctorAdviceDrugRedSend(HandleSN,WardOfficeID,SendDate,PersonnelID,Memo) "
                  "values(?,?,?,?,'')");
        Stmt returned(db_, "update DoctorAdviceExecute set IsRedSend=1,RedSendID=? where ID=?");
        auto day = [this](Int days_ago) { return DateText(past_[static_cast<std::size_t>(days_ago)], false); };
        const auto two_stays = stays.Rows(), two_drugs = stocked.Rows();
        // The views depend on what Wards and StockDesk have written; with fewer than two stays or
        // drugs the indexing below would run past the end.
        if (two_stays.size() < 2 || two_drugs.size() < 2)
            throw std::logic_error("demo data: order desks");
        // These are references into the two result lists, which live until the end of the method.
        const std::vector<std::string>&first = two_stays[0], &second = two_stays[1];
        const std::vector<std::string>&injection = two_drugs[0], &tablet = two_drugs[1];
        const Int nurse = Id(person_, "赵丽"), pharmacist = Id(person_, "孙伟");
        const Int ward = std::stoll(first[1]);
        const std::string im = route.Text(std::string("肌肉注射")), oral = route.Text(std::string("口服")),
                          drip = route.Text(std::string("静脉滴注"));
        const std::string bid = freq.Text(std::string("bid")), qd = freq.Text(std::string("qd"));
        // An audited (or waiting, or failed) order: its ID.
        auto add = [&](const std::vector<std::string>& stay, const std::vector<std::string>& drug,
                       const std::string& via, const std::string& how, double per_day, const std::string& begin,
                       int state, int audit, Int parent, const std::string& group, int is_parent) {
            // The audit value decides which fields are filled. 0 leaves the audit date empty and
            // the auditor 0; 1 fills both; 2 also adds the skin test result, the reason, an end
            // date and the note of who ended the order.
            const std::string audited = audit == 0 ? std::string() : begin;
            const Int doctor = std::stoll(stay[2]);
            return order.Insert(
                parent, group, is_parent, stay[0], doctor, begin, drug[0], price.Text(drug[0]), via,
                how, 1.0, per_day, std::string(audit == 2 ? "皮试阳性" : ""), doctor, begin,
                std::string(audit == 2 ? begin : ""), state, begin, audit, audited,
                audit == 0 ? Int{0} : pharmacist, std::string(audit == 2 ? "过敏史，不宜使用" : ""),
                std::string(audit == 2 ? "审核不通过" : ""));
        };
        // Begins three days ago, twice a day, already audited. The three executions below hang on
        // this key.
        const Int shots = add(first, injection, im, bid, 2.0, day(3), 2, 1, 0, "", 0);
        std::vector<Int> runs;
        // Runs from the oldest day to the latest, so runs[0] is three days ago, runs[1] two days
        // ago and runs[2] yesterday. The indexes below rely on that order.
        for (Int d = 3; d >= 1; --d) runs.push_back(exec.Insert(shots, nurse, day(d)));
        // Dispenses runs[0] and runs[1], each on a bill of its own day. Yesterday's run is left
        // without a bill.
        for (std::size_t i = 0; i < 2; ++i) {
            const std::string date = day(3 - static_cast<Int>(i));
            const Int bill = send.Insert(Serial("DoctorAdviceDrugSend", date), ward,
                                         date + " 16:00:00", std::string("非口服"), pharmacist);
            sent.Run(bill, runs[i]);
        }
        // Takes back an execution that already has its dispensing bill. The refund marks the
        // execution and the return bill then records the drugs coming back, so both steps name
        // runs[1].
        refund.Run(day(1), nurse, runs[1]);
        const Int bill = back.Insert(Serial("DoctorAdviceDrugRedSend", day(1)), ward,
                                     day(1) + " 17:00:00", pharmacist);
        returned.Run(bill, runs[1]);
        const Int tablets = add(first, tablet, oral, qd, 1.0, today_, 2, 1, 0, "", 0);
        // Executed but given no dispensing bill, which is what leaves it open for the pharmacy.
        exec.Run(tablets, nurse, today_);
        // Waiting for the pharmacist: an infusion group (parent and child) and a single drug.
        const Int parent = add(second, injection, drip, qd, 1.0, today_, 1, 0, 0, "DEMO-GROUP-1", 1);
        // The child names its parent's key and repeats the group text, so the parent has to be
        // inserted before it.
        add(second, tablet, drip, qd, 1.0, today_, 1, 0, parent, "DEMO-GROUP-1", 0);
        add(second, tablet, oral, bid, 2.0, today_, 1, 0, 0, "", 0);
        // Failed yesterday: ended by the audit.
        add(second, injection, im, bid, 2.0, day(1), 3, 2, 0, "", 0);
    }

    // ---- Prescriptions of the last five days for visits of those days, western and herbal:
    // the older ones charged and dispensed, today's at every stage (temporary, finished, paid,
    // dispensed). A random stream of its own leaves the rest of the demo as it was.
    // Imaging parts and methods of every type with a template each, reports for an outpatient and
    // a stay, a surgery with a combination's lines (one of them refunded), and a birth certificate.
    // Document classes, a template of each with patient fields, and documents of stays in the
    // ward, in the editor's format and enciphered as the client stores them.
    void MedicalRecords() {
        Stmt kind(db_, "insert into DictEmrKind(Code,Name) values(?,?)");
        // Keeps the key of each document class under its code; the templates below refer to the
        // class by that code.
        std::map<std::string, Int> kinds;
        for (const auto& [code, name] : std::vector<std::pair<std::string, std::string>>{
                 {"110000", "入院记录"}, {"120000", "病程记录"}, {"130000", "手术记录"}, {"140000", "出院记录"}})
            kinds[code] = kind.Insert(code, name);
        // A named field as the editor writes it: U+E000 name U+E001 value U+E002.
        const auto field = [](const std::string& name) {
            // The three escapes are the UTF-8 bytes of the private-use characters U+E000 to
            // U+E002. The value starts out as the field's own name in square brackets, so an
            // unfilled field shows what belongs there. In an edit, the character after a \x escape
            // must not be a hex digit, or it becomes part of the escape.
            return "\xEE\x80\x80" + name + "\xEE\x80\x81[" + name + "]\xEE\x80\x82";
        };
        // Opens the html and body elements and leaves them open; sections closes them. A document
        // is therefore always head followed by sections.
        const auto head = [&](const std::string& title) {
            return "ORVANE-EMR 1\n<html><body><h2 align=\"center\">" + title + "</h2><p>姓名：" + field("姓名") +
                   "　性别：" + field("性别") + "　年龄：" + field("年龄") + "　住院编号：" + field("住院编号") +
                   "</p><p>入院日期：" + field("入院日期") + "　科室：" + field("科室") + "　床位编号：" +
                   field("床位编号") + "</p>";
        };
        const auto sections = [](std::initializer_list<const char*> titles) {
            std::string out;
            // Each title is followed by an empty paragraph, the place to write the text of that
            // section.
            for (const char* t : titles) out += std::string("<p><b>") + t + "：</b></p><p></p>";
            return out + "</body></html>";
        };
        const std::vector<std::tuple<std::string, std::string, std::string>> templates = {
            {"入院记录（标准）", "110000",
             head("入院记录") + sections({"主诉", "现病史", "既往史", "个人史", "婚育史", "家族史", "体格检查",
                                          "辅助检查", "初步诊断", "诊疗计划"})},
            {"首次病程记录（标准）", "120000",
             head("首次病程记录") + sections({"病例特点", "拟诊讨论", "鉴别诊断", "诊疗计划"})},
            {"日常病程记录（标准）", "120000", head("日常病程记录") + sections({"病情变化", "查体", "处理意见"})},
            {"手术记录（标准）", "130000",
             head("手术记录") + sections({"术前诊断", "术后诊断", "手术名称", "麻醉方式", "手术经过"})},
            {"出院记录（标准）", "140000",
             head("出院记录") + sections({"入院情况", "诊疗经过", "出院诊断", "出院情况", "出院医嘱"})},
        };
        // Content is written by a second statement after the row exists, since the key is needed
        // first. The text is enciphered with kDefaultWireKey and bound as bytes, not as a string.
        // Table and column are pasted into the SQL and must be literals.
        const auto store = [&](const char* table, const char* column, Int id, const std::string& text) {
            const std::string data = orvane::protocol::EncipherDocument(orvane::protocol::kDefaultWireKey, text);
            Stmt(db_, std::string("update ") + table + " set " + column + "=? where ID=?")
                .Run(Param::Bytes(data), id);
        };
        Stmt tpl(db_, "insert into BaseEmrTemplate(HandleSN,Name,KindID,EmrKindID,Memo) values(?,?,1,?,?)");
        std::map<std::string, std::string> texts;
        for (const auto& [name, code, text] : templates) {
            // kinds[code] would quietly give 0 for a code missing from the list above, because
            // operator[] adds the entry; a new template needs its class there first.
            const Int id = tpl.Insert(Serial("BaseEmrTemplate", today_), name, kinds[code],
                                      std::string("标准模板"));
            store("BaseEmrTemplate", "Template", id, text);
            // Two templates share the code 120000 and the later one wins, so the progress notes
            // below get the text of the daily note, not that of the first note.
            texts[code] = text;
        }
        // Documents of the first two stays in the ward: an admission note, and a progress note
        // saved twice (two versions of one document).
        Stmt doc(db_, "insert into EmrInpatient(HandleSN,InpatientSN,Name,Code,Author,RecordTime,FirstID) "
                      "values(?,?,?,?,?,?,?)");
        // A document's first version points at itself. Its key is not known until the row is in,
        // so FirstID goes in as null and is set right afterwards.
        Stmt own(db_, "update EmrInpatient set FirstID=ID where ID=?");
        // Ordered by key, that is in the order the stays were inserted, and limited to patients
        // who have not left.
        const auto serials =
            Stmt(db_, "select top 2 HandleSN from ViewInpatient where IsOut=0 order by ID").Rows();
        const std::string when = today_ + " 09:00:00";
        for (const auto& row : serials) {
            const std::string& sn = row[0];
            const Int note =
                doc.Insert(Serial("EmrInpatient", today_), sn, std::string("入院记录（标准）"),
                           std::string("111101"), std::string("李秀英"), when, nullptr);
            own.Run(note);
            store("EmrInpatient", "Emr", note, texts["110000"]);
            const Int first =
                doc.Insert(Serial("EmrInpatient", today_), sn, std::string("日常病程记录（标准）"),
                           std::string("121101"), std::string("李秀英"), when, nullptr);
            own.Run(first);
            store("EmrInpatient", "Emr", first, texts["120000"]);
            // The second version passes the key of the first as FirstID, which joins the two rows
            // into one document. It is dated an hour later and has a serial of its own.
            const Int second = doc.Insert(
                Serial("EmrInpatient", today_), sn, std::string("日常病程记录（标准）"),
                std::string("121102"), std::string("李秀英"), today_ + " 10:00:00", first);
            store("EmrInpatient", "Emr", second, texts["120000"]);
        }
    }

    // Has to follow Wards, whose stays it finds by their diagnosis, and Catalogues, whose
    // templates and combination it uses.
    void ImagingSurgeryBirth() {
        Stmt part(db_, "insert into BaseImagingPart(Name,KindID) values(?,?)");
        Stmt method(db_, "insert into BaseImagingMethod(Name,KindID) values(?,?)");
        // Keyed by name alone across all imaging kinds, so a part must not have the same name
        // under two kinds. The chest is "胸部" for X-ray and "胸部CT" for CT for that reason.
        std::map<std::string, Int> parts, methods;
        const std::vector<std::tuple<std::string, std::vector<std::string>, std::vector<std::string>>> kinds = {
            {"X线", {"胸部", "腹部", "四肢"}, {"正位", "正侧位"}},
            {"CT", {"头颅", "胸部CT", "腹部CT"}, {"平扫", "增强"}},
            {"B超", {"肝胆脾", "泌尿系", "子宫附件"}, {"常规超声", "彩色多普勒"}},
            {"心电图", {"常规心电"}, {"12导联"}},
        };
        for (const auto& [kind, ps, ms] : kinds) {
            for (const auto& p : ps) parts[p] = part.Insert(p, Id(imaging_kind_, kind));
            for (const auto& m : ms) methods[m] = method.Insert(m, Id(imaging_kind_, kind));
        }
        Stmt tpl(db_,
                 "insert into BaseImagingReportTemplate(HandleSN,Name,KindID,CheckView,Diagnosis) values(?,?,?,?,?)");
        tpl.Run(Serial("BaseImagingReportTemplate", today_), std::string("常规心电图正常"),
                Id(imaging_kind_, "心电图"), std::string("窦性心律，心率72次/分，各导联ST-T未见明显异常。"),
                std::string("正常心电图。"));
        Stmt place(db_, "update BaseImagingReportTemplate set PartID=?,MethodID=? where Name=?");
        // Three of these templates come from Catalogues and one from just above. Parts and methods
        // go through Id, so a misspelling there throws.
        for (const auto& [name, p, m] : std::vector<std::tuple<std::string, std::string, std::string>>{
                 {"胸部正位片正常", "胸部", "正位"},
                 {"肝胆脾超声正常", "肝胆脾", "常规超声"},
                 {"头颅CT平扫正常", "头颅", "平扫"},
                 {"常规心电图正常", "常规心电", "12导联"}})
            place.Run(Id(parts, p), Id(methods, m), name);

        // Reports: an outpatient's chest film and the abdominal ultrasound of a stay in the ward.
        Stmt report(db_,
                    "insert into ImagingReport(HandleSN,PatientSN,PatientKind,Name,SexID,Age,Address,Tel,Office,Doctor,"
                    "BedCode,KindID,PartID,MethodID,ImagingID,ImagingNo,Distance1,Distance2,Distance3,CheckView,"
                    "Diagnosis,CheckDate,ReportDate,ReportDoctorID,AuditDoctorID,ImagingTemplateSN) "
                    "select ?,?,?,R.Name,R.SexID,R.Age,R.Address,R.Tel,O.Name,D.Name,?,?,?,?,?,?,'', '5mm','',T.CheckView,"
                    "T.Diagnosis,?,?,?,?,T.HandleSN from (select HandleSN,Name,SexID,Age,Address,Tel,OfficeID,DoctorID "
                    "from ClinicRegister union all select HandleSN,Name,SexID,Age,Address,Tel,OfficeID,DoctorID "
                    "from BookInpatient) R left join BaseOffice O on O.ID=R.OfficeID left join BasePersonnel D on "
                    "D.ID=R.DoctorID, BaseImagingReportTemplate T where R.HandleSN=? and T.Name=?");
        // Serials begin with the date, so the greatest one is the last registration of the latest
        // day.
        Stmt visit(db_, "select max(HandleSN) from ClinicRegister");
        // Finds a stay by the wording of its diagnosis in the table of Wards; changing that
        // wording breaks the link, and the check below then throws.
        Stmt stay(db_, "select B.HandleSN from BookInpatient B inner join ViewInpatient V on V.ID=B.ID "
                       "where V.IsOut=0 and B.DiagnosisIn=?");
        const std::string outpatient = visit.Text();
        const std::string appendicitis = stay.Text(std::string("急性阑尾炎"));
        const std::string birth = stay.Text(std::string("足月妊娠"));
        if (outpatient.empty() || appendicitis.empty() || birth.empty())
            throw std::logic_error("demo data: imaging and surgery patients");
        const Int radiologist = Id(person_, "吴磊");
        const std::string date = DateText(past_[1], false);
        // The serial of the visit is bound twice: first as the patient of the report, then to find
        // the name, age, address and doctor that the insert copies. The last value names the
        // template. If either finds nothing, the select is empty and no report is written.
        report.Run(Serial("ImagingReport", date), outpatient, std::string("门诊患者"), std::string(""),
                   Id(imaging_kind_, "X线"), Id(parts, "胸部"), Id(methods, "正位"), std::string("X20001"),
                   std::string("P20001"), date, date, radiologist, radiologist, outpatient,
                   std::string("胸部正位片正常"));
        // Here the auditor is null, so this report is written but not yet audited, while the one
        // above is audited by its own author.
        report.Run(Serial("ImagingReport", today_), appendicitis, std::string("住院患者"), std::string("01"),
                   Id(imaging_kind_, "B超"), Id(parts, "肝胆脾"), Id(methods, "常规超声"), std::string("U20002"),
                   std::string("P20002"), today_, today_, radiologist, nullptr, appendicitis,
                   std::string("肝胆脾超声正常"));

        // The appendectomy: the surgeon's fee, the anaesthesia, the combination's checks as lines, a
        // drug; the anaesthesia line was refunded (the method changed).
        Stmt anaesthesia(db_, "select ID from DictAnaesthesia where Name=?");
        Stmt incision(db_, "select ID from DictIncisionKind where Name=?");
        Stmt surgery(db_,
                     "insert into SurgeryBook(HandleSN,PatientSN,PatientKind,SurgeryDate,Diagnosis,DiagnosisAfter,"
                     "SurgeonID,Assistant1ID,AnesthetistID,AnaesthesiaID,NurseCircuitID,NurseScrubID,PersonnelID,"
                     "IncisionKindID,IsFinish,IsRed) values(?,?,'住院患者',?,'急性阑尾炎','急性化脓性阑尾炎',?,?,?,?,?,?,?,?,1,1)");
        const Int nurse = Id(person_, "林燕");
        // The same nurse stands in for three columns, the circulating nurse, the scrub nurse and
        // the person who entered the booking.
        const Int book =
            surgery.Insert(Serial("SurgeryBook", date), appendicitis, date, Id(person_, "王志强"),
                           Id(person_, "刘洋"), Id(person_, "高峰"),
                           std::stoll(anaesthesia.Text(std::string("椎管内麻醉"))), nurse, nurse,
                           nurse, std::stoll(incision.Text(std::string("Ⅱ类切口"))));
        Stmt line(db_, "insert into SurgeryBookItem(MainID,Kind,Code,Price,Quantity) values(?,?,?,?,?)");
        // Looks a price up by code in one of the lists and throws when the code is absent, so no
        // line is written with a made-up price.
        auto price = [this](const std::vector<Code>& codes, const std::string& code) {
            for (const Code& c : codes)
                if (c.code == code) return c.price;
            throw std::logic_error("demo data: no price of " + code);
        };
        line.Run(book, std::string("手术费"), std::string("F0012"), price(charge_codes_, "F0012"), 1.0);
        // Uses Insert rather than Run because the refund below needs the key of this very line.
        const Int refunded = line.Insert(book, std::string("麻醉费"), std::string("F0012"),
                                         price(charge_codes_, "F0012"), 1.0);
        Stmt combo(db_, "select I.Code,I.Quantity,K.Name from BaseComboChargeItem I inner join BaseComboCharge B on "
                        "B.ID=I.MainID inner join BaseChargeCode C on C.Code=I.Code inner join DictChargeKind K on "
                        "K.ID=C.KindID where B.ComboCode='10' and I.Code=?");
        for (const char* code : {"F0002", "F0003", "F0004", "F0008"}) {
            // Code, quantity and the name of the charge kind come from the combination in the
            // database; the price comes from the list in memory. An empty row means the
            // combination of Catalogues no longer holds the code.
            const std::vector<std::string> r = combo.Row(std::string(code));
            if (r.empty()) throw std::logic_error("demo data: combination line " + std::string(code));
            line.Run(book, r[2], r[0], price(charge_codes_, r[0]), std::stod(r[1]));
        }
        for (const Code& c : drug_codes_) {
            if (c.kind != "西药") continue;
            line.Run(book, std::string("西药"), c.code, c.price, 2.0);
            // Stops after the first western drug; one drug line is enough for the surgery.
            break;
        }
        Stmt red(db_, "update SurgeryBookItem set IsRed=1,RedDate=?,RedPersonnelID=?,RedCause=? where ID=?");
        red.Run(today_, nurse, std::string("改全身麻醉另计"), refunded);

        // The birth on the maternity ward: finished, with both parents' identity cards.
        Stmt mother(db_, "select Name,Age,Address from BookInpatient where HandleSN=?");
        // The stay was found in BookInpatient just above, so the row exists and has its three
        // columns: name, age and address.
        const std::vector<std::string> m = mother.Row(birth);
        Stmt cert(db_,
                  "insert into BirthCertificate(HandleSN,Name,SexID,BirthTime,Weeks,Weight,Height,Province,City,County,"
                  "Hospital,CertificateNo,MotherName,MotherAge,MotherCountry,MotherNation,MotherAddress,MotherIDType,"
                  "MotherIDNo,FatherName,FatherAge,FatherCountry,FatherNation,FatherAddress,FatherIDType,FatherIDNo,"
                  "DeliverPersonnelID,IssuePersonnelID,IssueHospital,IssueDate,Receiver,IsFinish) values(?,?,2,?,"
                  "'39+2','3250','50','浙江省','杭州市','西湖区','ORVANE示范医院','Q330100001',?,?,'中国','汉族',?,"
                  "'居民身份证','330106199503070029','李强','32','中国','汉族',?,'护照','E12345678',?,?,"
                  "'ORVANE示范医院',?,'李强',1)");
        // The mother's address is bound twice, for her and for the father, and the child's name is
        // made from hers.
        cert.Run(Serial("BirthCertificate", date), m[0] + "之女", date + " 08:30:00", m[0], m[1], m[2], m[2],
                 Id(person_, "陈静"), Id(person_, "陈静"), today_);
    }

    void Recipes() {
        // The draws below advance this generator and not rng_, so a draw added here changes the
        // prescriptions and nothing else.
        std::mt19937_64 rng(20260401);
        Stmt patient(db_, "select HandleSN,Name,SexID,Age from Patient where ID=?");
        Stmt reg(db_,
                 "insert into ClinicRegister(HandleSN,PatientID,Name,SexID,Age,RegisterDate,"
                 "RegisterKind,OfficeID,DoctorID,AmountShould,AmountFact,AmountRegister,AmountCheck,"
                 "AmountBook,PersonnelID,YbKindID,IsYb,IsRed) "
                 "values(?,?,?,?,?,?,'普通门诊',?,?,7,7,1,5,1,?,1,0,0)");
        // Prescriptions start out neither charged nor dispensed; the paid and sent updates raise
        // those marks later, depending on the stage.
        Stmt recipe(db_,
                    "insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind,RecipeDate,OfficeID,"
                    "DoctorID,PersonnelID,Diagnosis,Pairs,IsFinish,VerNo,IsCharge,IsSend,IsRed) "
                    "values(?,?,?,?,?,?,?,?,?,?,?,0,0,0)");
        Stmt item(db_,
                  "insert into ClinicRecipeItem(MainID,Code,Price,Quantity,Pairs,Stock,FeeLook,"
                  "FeeInject,Usage,Dosage) values(?,?,?,?,?,?,0,0,?,?)");
        Stmt chg(db_,
                 "insert into ClinicCharge(HandleSN,ClinicSN,ChargeDate,OfficeID,DoctorID,"
                 "PersonnelID,AmountShould,AmountFact,Cash,IsRed) values(?,?,?,?,?,?,?,?,?,0)");
        Stmt chgi(db_,
                  "insert into ClinicChargeItem(MainID,Price,Quantity,FeeTotal,ChargeKind,BillSN,"
                  "FeeDrugW,FeeDrugC,IsRed) values(?,?,1,?,?,?,?,?,0)");
        Stmt paid(db_, "update ClinicRecipe set IsCharge=1,ChargeID=? where ID=?");
        Stmt sent(db_, "update ClinicRecipe set IsSend=1,SenderID=? where ID=?");

        std::vector<const Code*> western, herbs;
        // Patent medicines go into the western list, since both are written on the same kind of
        // prescription; only the bill separates them again.
        for (const Code& c : drug_codes_) (c.kind == "中草药" ? herbs : western).push_back(&c);
        const std::vector<std::string> clinic = {"内科", "外科", "妇产科", "儿科"};
        const std::map<std::string, std::string> doctor = {
            {"内科", "张建国"}, {"外科", "王志强"}, {"妇产科", "陈静"}, {"儿科", "杨帆"}};
        const std::vector<std::string> diagnoses = {"上呼吸道感染", "急性胃肠炎", "高血压",
                                                    "支气管炎", "脾胃虚弱", "失眠"};
        const Int cashier = Id(person_, "郭芳");
        // Answers an index from 0 to n - 1. n must be at least 1, because n - 1 would wrap round
        // for 0.
        const auto pick = [&rng](std::size_t n) {
            return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng));
        };
        // Money in ten-thousandths of a yuan, as the bills hold it.
        const auto units = [](double price) { return static_cast<Int>(std::llround(price * 10000)); };

        for (int day = 4; day >= 0; --day) {
            const std::string date = DateText(past_[static_cast<std::size_t>(day)], false);
            for (int k = 0; k < 4; ++k) {
                // 1 + pick(20) gives keys 1 to 20, which exist because Patients makes no fewer
                // than twenty.
                const std::vector<std::string> p = patient.Row(static_cast<Int>(1 + pick(20)));
                if (p.size() != 4) throw std::logic_error("demo data: prescription patients");
                const std::string &patient_sn = p[0], &name = p[1], &sex = p[2], &age = p[3];
                const std::string office = clinic[pick(clinic.size())];
                const Int office_id = Id(office_, office);
                const Int doctor_id = Id(person_, doctor.at(office));
                const std::string visit = Serial("ClinicRegister", date);
                // Gives 10, 20, 30 and 40 for the four visits. The value always has two digits, so
                // it can be pasted into a time without padding.
                const std::string minute = std::to_string(10 + k * 10);
                reg.Run(visit, patient_sn, name, std::stoll(sex), age, date + " 08:" + minute + ":00",
                        office_id, doctor_id, cashier);

                // Today: the first visit's prescriptions are temporary, the second's finished,
                // the third's paid, the fourth's dispensed; earlier days are all dispensed.
                const int stage = day > 0 ? 3 : k;
                // Remembers what the bill needs from a prescription. The amounts are whole
                // ten-thousandths of a yuan; for a herbal one only total is filled, otherwise
                // total is the sum of western and patent.
                struct Written {
                    Int id;
                    std::string sn;
                    bool herb;
                    Int total, western, patent;
                };
                std::vector<Written> written;
                // A western prescription for the first three visits, a herbal one for the
                // last three.
                for (const bool herb : {false, true}) {
                    // Visit 0 skips the herbal prescription and visit 3 the western one, so the
                    // four visits of a day make six prescriptions.
                    if (herb ? k == 0 : k == 3) continue;
                    const std::string sn = Serial("ClinicRecipe", date);
                    // A herbal prescription is for 3 to 7 doses, and its quantities are per dose;
                    // for the others the factor is 1 and changes nothing.
                    const int pairs = herb ? 3 + static_cast<int>(pick(5)) : 1;
                    const Int id =
                        recipe.Insert(sn, visit, std::string(herb ? "中草药处方" : "西成药处方"),
                                      date + " 09:" + minute + ":00", office_id, doctor_id,
                                      doctor_id, diagnoses[pick(diagnoses.size())], pairs,
                                      stage > 0 ? 1 : 0, stage > 0 ? 1 : 0);
                    Written w{id, sn, herb, 0, 0, 0};
                    const std::vector<const Code*>& from = herb ? herbs : western;
                    const std::size_t lines = herb ? 4 + pick(3) : 1 + pick(3);
                    std::vector<std::size_t> used;
                    // Draws until enough different drugs are found, so no drug appears twice on a
                    // prescription. It ends because at most 6 of the 10 herbs or 3 of the 20 other
                    // drugs are wanted.
                    while (used.size() < lines) {
                        const std::size_t i = pick(from.size());
                        if (std::find(used.begin(), used.end(), i) == used.end()) used.push_back(i);
                    }
                    for (const std::size_t i : used) {
                        const Code& c = *from[i];
                        // Herbs are taken in steps of five from 10 to 30, other drugs one to three
                        // at a time.
                        const int quantity = herb ? 10 + 5 * static_cast<int>(pick(5)) : 1 + static_cast<int>(pick(3));
                        item.Run(id, c.code, c.price, static_cast<double>(quantity), pairs,
                                 herb ? 5000.0 : 250.0, std::string(herb ? "水煎服" : "口服"),
                                 std::string(herb ? "每日一剂" : "每日三次"));
                        // Works in whole numbers, so the sums are exact: a herb at 0.12 yuan is
                        // 1200 units, times 15 times 5 doses makes 90000, which is 9.00 yuan.
                        const Int amount = units(c.price) * quantity * pairs;
                        w.total += amount;
                        (c.kind == "中成药" ? w.patent : w.western) += herb ? 0 : amount;
                    }
                    written.push_back(w);
                }
                // Temporary and merely finished prescriptions of today get no bill.
                if (stage < 2) continue;
                Int total = 0;
                for (const Written& w : written) total += w.total;
                const double yuan = static_cast<double>(total) / 10000;
                const Int bill =
                    chg.Insert(Serial("ClinicCharge", date), visit, date + " 10:" + minute + ":00",
                               office_id, doctor_id, cashier, yuan, yuan, yuan);
                // A prescription's drugs are charged by kind, each line naming the prescription.
                for (const Written& w : written) {
                    // A kind that does not occur on the prescription leaves no line with a zero
                    // amount behind. The last two figures split the amount into western and patent
                    // drugs and are both 0 for herbs.
                    const auto line = [&](const char* kind, Int amount, Int western, Int patent) {
                        if (amount == 0) return;
                        const double fee = static_cast<double>(amount) / 10000;
                        chgi.Run(bill, fee, fee, std::string(kind), w.sn,
                                 static_cast<double>(western) / 10000,
                                 static_cast<double>(patent) / 10000);
                    };
                    if (w.herb) {
                        line("中草药", w.total, 0, 0);
                    } else {
                        line("西药", w.western, w.western, 0);
                        line("中成药", w.patent, 0, w.patent);
                    }
                    paid.Run(bill, w.id);
                    // Stage 3 is paid and dispensed, stage 2 only paid. The dispenser comes from
                    // the herbal or the western pharmacy to match the prescription.
                    if (stage == 3) sent.Run(Id(person_, w.herb ? "马丽华" : "孙伟"), w.id);
                }
            }
        }
    }

    // The cashier's desk of the last three days (today included), whatever the scale: visits of
    // known patients charged with service items and materials; one bill cancelled the same day
    // and two lines refunded. Everything is taken in catalogue order, so every run gives the
    // same bills, and amounts are fixed-point texts.
    void ChargeDesk() {
        Stmt visit(db_,
                   "insert into ClinicRegister(HandleSN,PatientID,Name,SexID,Age,RegisterDate,"
                   "RegisterKind,OfficeID,DoctorID,AmountShould,AmountFact,AmountRegister,"
                   "AmountCheck,AmountBook,PersonnelID,YbKindID,IsYb,IsRed) select ?,HandleSN,"
                   "Name,SexID,Age,?,'普通门诊',?,?,7,7,1,5,1,?,1,0,0 from Patient where ID=?");
        Stmt bill(db_,
                  "insert into ClinicCharge(HandleSN,ClinicSN,ChargeDate,OfficeID,DoctorID,"
                  "PersonnelID,AmountShould,AmountFact,AmountChange,Cash,IsYb,IsRed) "
                  "values(?,?,?,?,?,?,?,?,0,?,0,0)");
        Stmt line(db_,
                  "insert into ClinicChargeItem(MainID,Code,Price,Quantity,FeeTotal,ChargeKind,"
                  "FeeDrugW,FeeDrugC,FeeInject,FeeLook,IsRed) values(?,?,?,?,?,?,0,0,0,0,0)");
        // Serves both kinds of reversal. The last two marks receive the same value: with 0 the
        // first test holds for every line of the bill, and with a key only that line is changed.
        Stmt reverse_lines(db_,
                           "update ClinicChargeItem set IsRed=?,RedPersonnelID=?,RedDate=?,"
                           "RedCause=? where MainID=? and (?=0 or ID=?)");
        Stmt reverse_bill(db_, "update ClinicCharge set IsRed=? where ID=?");

        const auto code = [](const std::vector<Code>& codes, const std::string& wanted) {
            for (const Code& c : codes)
                if (c.code == wanted) return c;
            throw std::logic_error("demo data: unknown code " + wanted);
        };
        const std::vector<std::string> items = {"F0001", "F0002", "F0003", "F0005", "F0007",
                                                "F0008", "F0009", "F0010", "F0011"};
        const std::vector<std::string> materials = {"M0001", "M0002", "M0003", "M0006"};
        const std::vector<std::pair<std::string, std::string>> clinics = {
            {"内科", "张建国"}, {"外科", "王志强"}, {"妇产科", "陈静"}, {"儿科", "杨帆"}};
        const Int cashier = Id(person_, "郭芳");
        // Prices become whole ten-thousandths, the scale that FixedText and MulFixed work in, so
        // no binary rounding reaches the bills.
        const auto fixed = [](double v) { return static_cast<Int>(std::llround(v * 10000)); };

        for (int b = 0; b < 9; ++b) {
            // b / 3 counts the days: bills 0 to 2 lie two days back, 3 to 5 yesterday and 6 to 8
            // today.
            const std::string date = DateText(past_[static_cast<std::size_t>(2 - b / 3)], false);
            const auto& [office, doctor] = clinics[static_cast<std::size_t>(b % 4)];
            const Int office_id = Id(office_, office);
            const Int doctor_id = Id(person_, doctor);
            const std::string sn = Serial("ClinicRegister", date);
            char at[16];
            std::snprintf(at, sizeof at, " %02d:%02d:00", 8 + b % 3, 10 + 5 * b);
            // The patient key is b + 1, so nine patients come once each. Their data is copied by
            // the insert itself; a key that does not exist would insert nothing.
            visit.Run(sn, date + at, office_id, doctor_id, cashier, static_cast<Int>(b + 1));

            // The two service items are four places apart in a list of nine, so they differ on
            // every bill. The material takes its turn among four, once or twice.
            const std::vector<std::pair<Code, Int>> lines = {
                {code(charge_codes_, items[static_cast<std::size_t>(b) % items.size()]), 1},
                {code(charge_codes_, items[static_cast<std::size_t>(b + 4) % items.size()]), 1},
                {code(stuff_codes_, materials[static_cast<std::size_t>(b) % materials.size()]),
                 1 + b % 2}};
            Int total = 0;
            for (const auto& [c, quantity] : lines)
                total += orvane::protocol::MulFixed(fixed(c.price), quantity * 10000);
            // Reuses the buffer for the time of the bill, one hour after the registration. With b
            // at most 8 the minutes reach 50, so they need no carry.
            std::snprintf(at, sizeof at, " %02d:%02d:00", 9 + b % 3, 10 + 5 * b);
            const std::string amount = orvane::protocol::FixedText(total, 2);
            const Int id = bill.Insert(Serial("ClinicCharge", date), sn, date + at, office_id,
                                       doctor_id, cashier, amount, amount, amount);
            Int first = 0, last = 0;
            for (const auto& [c, quantity] : lines) {
                const Int price = fixed(c.price);
                last = line.Insert(id, c.code, orvane::protocol::FixedText(price), quantity,
                                   orvane::protocol::FixedText(
                                       orvane::protocol::MulFixed(price, quantity * 10000)),
                                   c.kind);
                // Identities are never 0 here, so 0 can mean "no line yet". After the loop first
                // and last hold the keys of the first service item and of the material.
                if (first == 0) first = last;
            }
            if (b == 2) {  // keyed in wrongly and cancelled at once
                // Key 0 selects all lines. Lines and bill both get the mark 1, a bill reversed as
                // a whole.
                reverse_lines.Run(1, cashier, date, "收费项目录入错误", id, 0, 0);
                reverse_bill.Run(1, id);
            } else if (b == 4 || b == 7) {  // an examination not done, a material not used
                // Bill 4 starts with the ultrasound F0007 and gives back its first line, bill 7
                // ends with the material M0006 and gives back its last. The mark is 2 here, on the
                // line and on the bill, as opposed to 1 for a full cancellation.
                const Int refunded = b == 4 ? first : last;
                reverse_lines.Run(2, cashier, date, b == 4 ? "检查未做" : "材料未使用", id,
                                  refunded, refunded);
                reverse_bill.Run(2, id);
            }
        }
    }

    // The registration desk of the last three days, today included: visits of the first
    // patients (so that their visit records run over several visits), one cancelled a day, and
    // the outpatient charge combinations.
    void RegistrationDesk() {
        // The patient's data is read first and then written into the visit, address and telephone
        // included.
        Stmt patient(db_, "select HandleSN,Name,SexID,Age,Address,Tel from Patient where ID=?");
        Stmt reg(db_,
                 "insert into "
                 "ClinicRegister(HandleSN,PatientID,Name,SexID,Age,Address,Tel,RegisterDate,"
                 "RegisterKind,OfficeID,DoctorID,AmountShould,AmountFact,AmountChange,"
                 "AmountRegister,AmountCheck,AmountBook,PersonnelID,YbKindID,IsYb,IsRed) "
                 "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,1,0,0)");
        // The person who cancels is copied from the row itself, so it is the cashier who took the
        // registration.
        Stmt cancel(db_,
                    "update ClinicRegister set IsRed=1,RedDate=?,RedPersonnelID=PersonnelID,"
                    "RedCause=? where ID=?");
        struct Kind {
            const char* name;
            int fee_register, fee_check, fee_book;  // whole yuan, as DictRegisterKind holds them
        };
        // These must agree with the fees that Dictionaries puts into DictRegisterKind; they add up
        // to 7, 18 and 13 yuan.
        const Kind kinds[] = {{"普通门诊", 1, 5, 1}, {"专家门诊", 2, 15, 1}, {"急诊", 2, 10, 1}};
        const char* const offices[] = {"内科", "外科", "妇产科", "儿科"};
        const std::map<std::string, std::string> doctor = {
            {"内科", "李秀英"}, {"外科", "刘洋"}, {"妇产科", "陈静"}, {"儿科", "杨帆"}};
        const char* const causes[] = {"患者要求退号", "挂错科室", "医生停诊"};
        const char* const cashiers[] = {"郭芳", "何平"};
        for (int day = 2; day >= 0; --day) {
            const std::string date = DateText(past_[static_cast<std::size_t>(day)], false);
            for (int k = 0; k < 8; ++k) {
                // Steps of two within twelve patients, shifted by the day: two days ago it is
                // patients 3, 5, 7, 9, 11, 1, 3 and 5. The same patients thus return on several
                // days, and some come twice on one day.
                const Int pid = 1 + (k * 2 + day) % 12;  // the first twelve patients
                const std::vector<std::string> p = patient.Row(pid);
                if (p.empty())
                    throw std::logic_error("demo data: no patient " + std::to_string(pid));
                const Kind& kind = kinds[(k + day) % 3];
                const std::string office = offices[k % 4];
                const int due = kind.fee_register + kind.fee_check + kind.fee_book;
                // The patient pays in tens: 7 yuan due become 10, while 13 and 18 become 20. Every
                // third visit hands over ten more, so there are different amounts of change.
                const int paid = (due + 9) / 10 * 10 + (k % 3 == 0 ? 10 : 0);
                const Int cashier = Id(person_, cashiers[k % 2]);
                char time[16];
                // k * 7 % 50 is at most 49, so the minutes stay between 10 and 59; the hours run
                // from 8 to 11.
                std::snprintf(time, sizeof time, " %02d:%02d:00", 8 + k / 2, 10 + k * 7 % 50);
                const Int id =
                    reg.Insert(Serial("ClinicRegister", date), p[0], p[1], std::stoll(p[2]), p[3],
                               p[4], p[5], date + time, std::string(kind.name), Id(office_, office),
                               Id(person_, doctor.at(office)), double(due), double(paid),
                               double(paid - due), double(kind.fee_register),
                               double(kind.fee_check), double(kind.fee_book), cashier);
                // The sixth visit of each day is registered at 10:45 and cancelled at 11:30, with
                // a different cause on each of the three days.
                if (k == 5) cancel.Run(date + " 11:30:00", causes[day % 3], id);
            }
        }

        // Outpatient combinations; one of them no longer in use.
        Stmt combo(db_,
                   "insert into BaseComboCharge(ComboCode,ComboName,Enabled,UseRange,Memo) "
                   "values(?,?,?,?,?)");
        Stmt item(db_, "insert into BaseComboChargeItem(MainID,Code,Quantity) values(?,?,?)");
        struct Combo {
            const char* code;
            const char* name;
            int enabled;
            const char* range;
            const char* memo;
            std::vector<std::pair<const char*, double>> items;
        };
        // A combination may mix charge items, materials and drugs: the infusion holds one of each.
        // The lines refer to codes, not to row keys.
        const Combo combos[] = {
            {"MZ01", "血尿常规", 1, ",门诊,", "发热待查", {{"F0002", 1}, {"F0003", 1}}},
            {"MZ02",
             "静脉输液",
             1,
             ",门诊,住院,",
             "每组",
             {{"F0009", 1}, {"M0002", 1}, {"X0005", 1}}},
            {"MZ03", "清创换药", 1, ",门诊,", nullptr, {{"F0011", 1}, {"M0003", 2}, {"M0004", 1}}},
            {"MZ04",
             "旧版体检套餐",
             0,
             ",门诊,医技,",
             "已由入院常规检查代替",
             {{"F0005", 1}, {"F0007", 1}, {"F0008", 1}}},
        };
        for (const Combo& c : combos) {
            // Two calls are needed because the type of the argument decides between null and a
            // text; the branch with nullptr serves the combination without a memo.
            const Int id = c.memo
                               ? combo.Insert(std::string(c.code), std::string(c.name), c.enabled,
                                              std::string(c.range), std::string(c.memo))
                               : combo.Insert(std::string(c.code), std::string(c.name), c.enabled,
                                              std::string(c.range), nullptr);
            for (const auto& [code, quantity] : c.items) item.Run(id, std::string(code), quantity);
        }
    }

    // A store for the stock benchmarks: 5,000 western drugs, each with a price, and two
    // years of daily movements in 西药库 and 西药房: a purchase receipt, an internal issue to the
    // pharmacy (confirmed) and a pharmacy issue, each of the day's share of the drugs in turn.
    static constexpr Int kStockScale = 5000;
    // The two insurance schemes' catalogues: an entry for each of the hospital's drugs, materials,
    // bed kinds and charge items, and enough further codes of every kind to make a few hundred a
    // scheme; the city scheme maps about two items in three, the rural one about one in three,
    // so both mapping screens show unmapped (red) rows.
    void InsuranceCatalogues() {
        // column and mapped are pieces of SQL that are pasted into the statements below, so they
        // must remain literals of this code.
        struct Scheme {
            const char* name;
            const char* prefix;
            const char* column;
            const char* mapped;  // which items the scheme maps
        };
        // The drug kinds in the order of their keys: the scheme's own codes take them in turn.
        std::vector<Int> drug_kinds;
        for (const auto& row : Stmt(db_, "select ID from DictDrugKind order by ID").Rows())
            drug_kinds.push_back(std::stoll(row[0]));
        // Shared start of all catalogue inserts. The texts appended to it must deliver nine values
        // in exactly this order of columns.
        const std::string head =
            "insert into BaseYbCatalogue(Scheme,ItemKind,Code,Name,Category,Specification,Grade,"
            "IsCovered,DrugKindID) ";
        Stmt listed(db_, head + "values(?,?,?,?,?,'','',1,?)");
        // Pads the number to four digits, so number 7 under "YBD" becomes "YBD0007".
        const auto numbered = [](const std::string& prefix, int i) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%04d", i);
            return prefix + digits;
        };
        for (const Scheme& sc : {Scheme{"医保", "YB", "CodeYb", "ID%3<>0"},
                                 Scheme{"农保", "NB", "CodeNb", "ID%3=1"}}) {
            // Entries made from the hospital's codes get a hyphen after the letter, as in
            // "YBD-X0001", and the invented ones do not, as in "YBD0001". That keeps the two
            // groups from ever having the same code.
            const std::string p = sc.prefix;
            // One statement copies all drugs. The two marks take the scheme and the code prefix;
            // every third key is put in the second category, and the base drugs get the grade.
            Stmt(db_,
                 head +
                     "select ?,'药品',?+Code,Name,case when ID%3=0 then '乙类' else '甲类' end,"
                     "Specification,case when IsBase=1 then '基本' else '' end,1,KindID "
                     "from BaseDrugCode order by ID")
                .Run(sc.name, p + "D-");
            Stmt(db_, head +
                          "select ?,'材料',?+Code,Name,'材料',Specification,'',1,NULL "
                          "from BaseStuffCode order by ID")
                .Run(sc.name, p + "M-");
            // Bed kinds by name, the order their entries have always had.
            Stmt(db_,
                 head +
                     "select ?,'床位',?+CONVERT(varchar(10),ID),Name+'床位费','床位','每日','',"
                     "1,NULL from DictBedKind order by Name")
                .Run(sc.name, p + "B-");
            // Every seventh charge item, by key, is entered as not covered, so the catalogue shows
            // both cases.
            Stmt(db_, head +
                          "select ?,'收费项目',?+Code,Name,'诊疗',Specification,'',"
                          "case when ID%7=0 then 0 else 1 end,NULL from BaseChargeCode order by ID")
                .Run(sc.name, p + "F-");
            // Codes of the scheme no item of this hospital uses (yet): 200 drugs over the drug
            // kinds, 60 materials, 60 charge items.
            for (int i = 1; i <= 200; ++i)
                listed.Run(sc.name, "药品", numbered(p + "D", i), "目录药品" + std::to_string(i),
                           i % 2 == 0 ? "乙类" : "甲类",
                           drug_kinds[static_cast<std::size_t>(i) % drug_kinds.size()]);
            for (int i = 1; i <= 60; ++i)
                listed.Run(sc.name, "材料", numbered(p + "M", i), "目录材料" + std::to_string(i),
                           "材料", nullptr);
            for (int i = 1; i <= 60; ++i)
                listed.Run(sc.name, "收费项目", numbered(p + "F", i),
                           "目录诊疗项目" + std::to_string(i), "诊疗", nullptr);
            // The updates rebuild the catalogue code from the same prefix and the item's own code,
            // so each mapped item points at an entry written above.
            const std::string mapped = std::string(" where ") + sc.mapped;
            const std::string set = std::string(" set ") + sc.column + "=?+";
            Stmt(db_, "update BaseDrugCode" + set + "Code" + mapped).Run(p + "D-");
            Stmt(db_, "update BaseStuffCode" + set + "Code" + mapped).Run(p + "M-");
            // The catalogue has one entry per bed kind, not per bed, so a bed is mapped through
            // its KindID; all beds of a kind share the entry.
            Stmt(db_, "update BaseBedCode" + set + "CONVERT(varchar(10),KindID)" + mapped)
                .Run(p + "B-");
            Stmt(db_, "update BaseChargeCode" + set + "Code" + mapped).Run(p + "F-");
        }
    }

    void StockYears() {
        const Int western = Id(drug_kind_, "西药");
        // Search codes are bound ready-made here instead of being worked out by dbo.FGetCode for
        // thousands of rows.
        Stmt drug(db_,
                  "insert into BaseDrugCode(KindID,FormID,Code,Name,CodePy,CodeWb,Specification,"
                  "SellUnit,StoreUnit,StoreRate,StoreMin,StoreMax,Enabled,ManufacturerID) "
                  "values(?,?,?,?,?,?,'10mg*20片','盒','箱',20,50,2000,1,?)");
        Stmt price(db_, "insert into PriceDrugItem(MainID,DrugID,SellPrice) values(?,?,?)");
        Stmt sheet(db_,
                   "insert into PriceDrug(HandleSN,PriceDate,KindID,PersonnelID,IsFinish) "
                   "values(?,?,?,?,1)");
        // 800 days back lies before the first movement, 730 days back, so the drugs have a price
        // on each day they are moved.
        const std::string price_date = DateText(std::time(nullptr) - 800 * 86400L, false);
        const Int price_sheet =
            sheet.Insert(Serial("PriceDrug", price_date), price_date + " 08:00:00", western,
                         Id(person_, "胡军"));
        auto stocked = std::count_if(drug_codes_.begin(), drug_codes_.end(),
                                     [](const Code& d) { return d.kind == "西药"; });
        const Int form = Id(drug_form_, "片剂");
        // Counts the fourteen western drugs of Catalogues and adds S00001 onwards until there are
        // 5000, which makes 4986 new ones. The check further down needs the number to be a
        // multiple of 40.
        for (Int n = 1; stocked < 5000; ++n, ++stocked) {
            char code[24];
            std::snprintf(code, sizeof code, "S%05lld", static_cast<long long>(n));
            const std::string name = "库存药品" + std::to_string(n);
            // Prices repeat in a cycle from 1 to 97 yuan.
            const double p = 1.0 + static_cast<double>(n % 97);
            const Int id =
                drug.Insert(western, form, std::string(code), name, "KCYP" + std::to_string(n),
                            "YAOP" + std::to_string(n), manufacturer_);
            price.Run(price_sheet, id, p);
            drug_codes_.push_back({code, p, "西药"});
        }

        Stmt win(db_,
                 "insert into WarehouseIn(HandleSN,InDate,Kind,WarehouseKindID,WarehouseID,Source,"
                 "PersonnelID,InvoiceNo,IsFinish) values(?,?,'采购入库',?,?,1,?,?,1)");
        Stmt wout(db_,
                  "insert into WarehouseOut(HandleSN,OutDate,Kind,WarehouseKindID,WarehouseID,"
                  "Destination,PersonnelID,IsFinish,IsDrugstoreConfirm,Confirmer) "
                  "values(?,?,'内部出库',?,?,?,?,1,1,'孙伟')");
        Stmt cout(db_,
                  "insert into ClinicDrugstoreOut(HandleSN,BillDate,Kind,DrugKindID,Destination,"
                  "PersonnelID) values(?,?,'内部出库',?,?,?)");
        // A day's lines are the next forty western drugs in key order, in turn, each bill's taken
        // by one statement: a row a statement would make the database parse the same text a
        // hundred thousand times.
        std::vector<Int> ids;
        // Read back from the database in key order, so the list holds all western drugs, those of
        // Catalogues first.
        for (const auto& row :
             Stmt(db_, "select ID from BaseDrugCode where KindID=? order by ID").Rows(western))
            ids.push_back(std::stoll(row[0]));
        constexpr std::size_t per_day = 40;
        // The window of each day is ids[next] to ids[next + 39]. With a number of drugs that 40
        // does not divide, the last window would reach past the end of the list.
        if (ids.size() % per_day != 0) throw std::logic_error("demo data: stock drugs");
        // The key range may span drugs of other kinds; the test on KindID removes them, so a range
        // from the sorted list matches exactly its forty western drugs.
        const std::string day_drugs =
            " from BaseDrugCode where KindID=? and ID between ? and ? order by ID";
        const std::string item_cols =
            "(MainID,Code,LocationID,Price,Quantity,ExpireDate,BatchNo,ManufacturerID,LicenseNo) "
            "select ?,Code,null,?,?,?,?,?,'国药准字H0001'" +
            day_drugs;
        Stmt wini(db_, "insert into WarehouseInItem" + item_cols);
        Stmt wouti(db_, "insert into WarehouseOutItem" + item_cols);
        Stmt couti(db_, "insert into ClinicDrugstoreOutItem(MainID,Code,Quantity) select ?,Code,?" +
                            day_drugs);
        const Int store = Id(warehouse_, "西药");
        const Int buyer = Id(person_, "胡军");
        const Int pharmacist = Id(person_, "孙伟");
        const std::time_t now = std::time(nullptr);
        std::size_t next = 0;
        // Goes from the oldest day to yesterday, so keys rise with the dates. 5000 drugs at 40 a
        // day come round every 125 days, so each drug moves five or six times in the two years.
        for (int d = 730; d >= 1; --d) {
            const std::time_t t = now - static_cast<std::time_t>(d) * 86400;
            const std::string day = DateText(t, false);
            const std::string expire = DateText(t + 3 * 365 * 86400L, false);
            const std::string batch = "B" + Compact(day);
            const Int in = win.Insert(Serial("WarehouseIn", day), day + " 09:00:00", western, store,
                                      buyer, "FP" + Compact(day));
            const Int out = wout.Insert(Serial("WarehouseOut", day), day + " 10:00:00", western,
                                        store, Id(office_, "西药房"), buyer);
            const Int issue = cout.Insert(Serial("ClinicDrugstoreOut", day), day + " 16:00:00",
                                          western, Id(office_, "内科"), pharmacist);
            const Int first = ids[next], last = ids[next + per_day - 1];
            // next stays a multiple of 40 and returns to 0 after the last window.
            next = (next + per_day) % ids.size();
            // The values follow the order of the marks in item_cols: bill, price, quantity,
            // expiry, batch, manufacturer, then the kind and the two keys of the day's range. Of
            // the 100 received, 20 are issued the same day.
            wini.Run(in, 8.5, 100.0, expire, batch, manufacturer_, western, first, last);
            wouti.Run(out, 8.5, 20.0, expire, batch, manufacturer_, western, first, last);
            couti.Run(issue, 150.0, western, first, last);
        }
    }

  public:
    // Serial counters: one row per table that receives additions; a table with demo serials of
    // today goes on after them, the others start afresh today.
    // The warehouse's last three weeks: purchases every third day (one batch of each close to
    // expiry), internal issues to the pharmacies (the latest still waiting for the pharmacy's
    // confirmation), a loss, a pharmacy's own loss, a finished stocktake with one drug short and
    // a finished price adjustment.
    void StockDesk() {
        Stmt win(db_, "insert into WarehouseIn(HandleSN,InDate,Kind,WarehouseKindID,WarehouseID,Source,"
                      "PersonnelID,InvoiceNo,IsFinish) values(?,?,'采购入库',?,?,?,?,?,1)");
        Stmt wini(db_, "insert into WarehouseInItem(MainID,Code,LocationID,Price,Quantity,ExpireDate,BatchNo,"
                       "ManufacturerID,LicenseNo) values(?,?,null,?,?,?,?,?,'国药准字H0002')");
        Stmt wout(db_, "insert into WarehouseOut(HandleSN,OutDate,Kind,WarehouseKindID,WarehouseID,Destination,"
                       "PersonnelID,IsFinish,IsDrugstoreConfirm,Confirmer) values(?,?,?,?,?,?,?,1,?,?)");
        Stmt wouti(db_, "insert into WarehouseOutItem(MainID,Code,LocationID,Price,Quantity,ExpireDate,BatchNo,"
                        "ManufacturerID,LicenseNo) values(?,?,null,?,?,?,?,?,'国药准字H0002')");
        const Int keeper = Id(person_, "胡军");
        // Seven rounds, 21 to 3 days ago; the last one is the round whose issues stay unconfirmed.
        for (Int days = 21; days >= 3; days -= 3) {
            const std::string date = DateText(std::time(nullptr) - days * 86400L, false);
            const bool latest = days == 3;
            for (const auto& [kind, wid] : warehouse_) {
                const Int kind_id = Id(drug_kind_, kind);
                const Int in = win.Insert(Serial("WarehouseIn", date), date + " 09:00:00", kind_id,
                                          wid, Int{1 + days % 2}, keeper, "FP" + Compact(date));
                const std::string dest = kind == "中草药" ? "中草药房" : "西药房";
                // An issue still waiting gets confirmation 0 and no confirmer; the others name the
                // pharmacist of the pharmacy they went to.
                const Int out = wout.Insert(
                    Serial("WarehouseOut", date), date + " 14:00:00", std::string("内部出库"),
                    kind_id, wid, Id(office_, dest), keeper, Int{latest ? 0 : 1},
                    latest ? std::string() : std::string(kind == "中草药" ? "马丽华" : "孙伟"));
                int n = 0, lines = 0;
                for (const auto& d : drug_codes_) {
                    // n counts only drugs of this kind, as the first test ends the condition for
                    // the others. days is always a multiple of 3 here, so each round takes the
                    // same drugs: the first, fourth, seventh and so on of the kind.
                    if (d.kind != kind || (n++ + days) % 3 != 0) continue;
                    // Every fourth purchase line is a batch that runs out in two months.
                    const bool short_dated = lines++ % 4 == 0;
                    const std::string expire =
                        DateText(std::time(nullptr) + (short_dated ? 60 : 700) * 86400L, false);
                    // n has already been stepped, so the batches of a day end in 1, 4, 7 and so
                    // on, and a receipt never holds the same batch twice.
                    const std::string batch = "B" + Compact(date) + std::to_string(n);
                    // Of the 30 received, 10 go on to the pharmacy, so each round leaves 20 in the
                    // warehouse.
                    wini.Run(in, d.code, d.price * 0.8, 30.0, expire, batch, manufacturer_);
                    wouti.Run(out, d.code, d.price * 0.8, 10.0, expire, batch, manufacturer_);
                }
            }
        }
        // A loss of the western warehouse: a box broken in the store.
        const std::string loss_date = DateText(std::time(nullptr) - 5 * 86400L, false);
        // A std::map sorts by the bytes of its keys, so the first entry is the patent medicine
        // warehouse, 中成药, whatever the order of insertion. The loss and the stocktake below both
        // concern this one.
        const auto& [first_kind, first_wid] = *warehouse_.begin();
        const Int loss = wout.Insert(Serial("WarehouseOut", loss_date), loss_date + " 16:00:00",
                                     std::string("报损出库"), Id(drug_kind_, first_kind), first_wid,
                                     Id(office_, "药库"), keeper, Int{0}, std::string());
        for (const auto& d : drug_codes_) {
            if (d.kind != first_kind) continue;
            wouti.Run(loss, d.code, d.price * 0.8, 1.0, nullptr, std::string(), manufacturer_);  // no expiry known
            break;
        }
        // The western pharmacy's own loss of one retail unit.
        Stmt dout(db_, "insert into ClinicDrugstoreOut(HandleSN,BillDate,Kind,DrugKindID,Destination,PersonnelID,"
                       "Memo) values(?,?,'报损出库',?,?,?,'破损')");
        Stmt douti(db_, "insert into ClinicDrugstoreOutItem(MainID,Code,Quantity) values(?,?,1)");
        // Books the loss in the pharmacy's own issue table, an hour after the warehouse's loss and
        // with a serial of that table.
        const Int dl =
            dout.Insert(Serial("ClinicDrugstoreOut", loss_date), loss_date + " 17:00:00",
                        Id(drug_kind_, "西药"), Id(office_, "西药房"), Id(person_, "孙伟"));
        for (const auto& d : drug_codes_) {
            if (d.kind != "西药") continue;
            douti.Run(dl, d.code);
            break;
        }
        // A stocktake of the first warehouse two days ago: the book as it stood, one box short.
        const std::string check_date = DateText(std::time(nullptr) - 2 * 86400L, false);
        Stmt check(db_, "insert into WarehouseCheck(HandleSN,CheckDate,Kind,WarehouseID,PersonnelID,Memo,IsFinish) "
                        "values(?,?,'盘点',?,?,'月末盘点',1)");
        const Int ck = check.Insert(Serial("WarehouseCheck", check_date), check_date + " 18:00:00",
                                    first_wid, keeper);
        Stmt items(db_, "insert into WarehouseCheckItem(MainID,Code,AccountQuantity,CheckQuantity) "
                        "select ?,Code,Stock,case when Code=(select min(Code) from ViewCurWarehouseStock "
                        "where WarehouseID=? and Stock>0) then Stock-1 else Stock end "
                        "from ViewCurWarehouseStock where WarehouseID=?");
        // The warehouse is bound twice, for the lowest code in stock and for the lines. The lines
        // copy the stock as the view shows it now, so this has to follow the receipts, issues and
        // the loss above.
        items.Run(ck, first_wid, first_wid);
        // A price adjustment of yesterday: the last western drug a tenth dearer.
        const std::string price_date = DateText(std::time(nullptr) - 86400L, false);
        Stmt sheet(db_, "insert into PriceDrug(HandleSN,PriceDate,KindID,PersonnelID,Memo,IsFinish) "
                        "values(?,?,?,?,'进价上调',1)");
        Stmt item(db_, "insert into PriceDrugItem(MainID,DrugID,SellPrice) "
                       "select ?,ID,? from BaseDrugCode where Code=?");
        const Int ps = sheet.Insert(Serial("PriceDrug", price_date), price_date + " 08:30:00",
                                    Id(drug_kind_, "西药"), keeper);
        // Searching from the end finds X0014, because StockYears has not yet added its drugs at
        // this point.
        for (auto d = drug_codes_.rbegin(); d != drug_codes_.rend(); ++d) {
            if (d->kind != "西药") continue;
            // Multiplying by 110, rounding and dividing by 100 adds a tenth and rounds to cents:
            // 1.20 becomes 1.32.
            item.Run(ps, std::round(d->price * 110.0) / 100.0, d->code);
            break;
        }
    }

    // Today's counters of the tables given demo records today; every other table gets its
    // counter with the site's.
    void SerialCounters() {
        // Call it after Build, when the last numbers of today are known; a serial issued later
        // would not be covered by the stored seed.
        Stmt ins(db_, "insert into ControlSn(sntable,SnDate,SnSeed,SnPre) values(?,?,?,?)");
        for (const auto& [key, seed] : seeds_) {
            // Keys are the table name followed by a ten-character date, and only those ending in
            // today's date pass. The length is tested first because the subtraction of sizes is
            // unsigned and would wrap for a shorter key.
            if (key.size() <= today_.size() || key.compare(key.size() - today_.size(), today_.size(), today_) != 0)
                continue;
            const std::string table = key.substr(0, key.size() - today_.size());
            ins.Run(table, today_, seed, prefix_.count(table) ? prefix_.at(table) : std::string());
        }
    }

  private:
    // What later steps need of a drug, material or charge item without asking the database. kind
    // is the text written as charge kind on bill lines; for drugs it is also the name of the drug
    // kind.
    struct Code {
        std::string code;
        double price;
        std::string kind;
    };

    Connection& db_;
    // The number given by --scale, unchanged; Patients raises it to at least twenty, while Build
    // compares it as it is.
    Int scale_;
    // Shared by PastDate and Patients, so a date drawn in Catalogues already influences which
    // patients follow.
    std::mt19937_64 rng_;
    std::string today_;
    std::vector<std::time_t> past_;
    // The last number issued for each table and day, keyed by the two joined together.
    std::map<std::string, Int> seeds_;
    std::map<std::string, std::string> prefix_ = orvane::server::SerialPrefixes();
    // Row keys by name, filled while the rows are inserted; warehouse_ is keyed by the drug kind
    // and not by the name of the warehouse.
    std::map<std::string, Int> dept_, ptype_, office_, person_, drug_kind_, drug_form_, stuff_kind_,
        bed_kind_, charge_kind_, night_kind_, imaging_kind_, warehouse_;
    Int manufacturer_ = 0;
    std::vector<Code> drug_codes_, stuff_codes_, charge_codes_;
};

#ifndef ORVANE_REPORTS_DIR
// Adjacent literals are joined by the compiler. With the default schema folder this is
// "server/schema/../../site/reports", a path relative to the working directory.
#define ORVANE_REPORTS_DIR ORVANE_SCHEMA_DIR "/../../site/reports"
#endif

void WriteCredentials(const std::string& path, const std::vector<Account>& accounts) {
    // The mode given here applies only when the file is created, and O_TRUNC empties one that
    // exists; fchmod then sets the mode before any password is written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + path);
    ::fchmod(fd, 0600);  // an existing file keeps no wider mode
    std::string text = "# ORVANE demo accounts: user key, login name, password\n";
    for (const auto& a : accounts)
        text += std::to_string(a.id) + "\t" + a.name + "\t" + a.password + "\n";
    // All lines go out in a single write, and a short write counts as a failure. The result is
    // kept so that the descriptor is closed before the exception is thrown.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

// The site's tables in the backend's own dialect: <dir>/<backend>.sql when a folder is given, else
// the text built into the program. A backend is given its schema here.
std::string SchemaScript(std::string_view backend, const std::string& dir) {
    // With a folder, the backend's name picks the file, so "sqlite" reads sqlite.sql, and a
    // backend without a built-in schema can be served in this way.
    if (!dir.empty()) return ReadFile(std::filesystem::path(dir) / (std::string(backend) + ".sql"));
    namespace schema = orvane::server::schema;
    if (backend == "sqlite") return std::string(schema::SqliteSchemaSql());
    // PostgreSQL needs two texts, the tables and the character codes, run as one script in this
    // order.
    if (backend == "postgresql")
        return std::string(schema::PostgresSchemaSql()) + std::string(schema::PostgresCharCodesSql());
    throw std::runtime_error("no " + std::string(backend) +
                             " schema is built into orvane-demo: make the site's tables with the "
                             "database's own scripts (server/schema/README.md) first");
}

// The function list behind the rights (BaseFunction), one text for every backend.
std::string FunctionListScript(const std::string& dir) {
    if (!dir.empty()) return ReadFile(std::filesystem::path(dir) / "functions.sql");
    return std::string(orvane::server::schema::FunctionListSql());
}

// The table name is pasted into the query and must come from this code. A count always returns one
// row, so the conversion has a number to work on.
Int Count(Connection& conn, const std::string& table) {
    return std::stoll(Stmt(conn, "select count(*) from " + table).Text());
}

// Makes the site's tables where there are none; refuses a database that holds a site already or
// tables of another version.
void MakeTables(Connection& conn, const std::string& schema_dir) {
    // Three outcomes let the run go on or stop it: version 0 means no tables, and they are made; a
    // version other than the current one is refused; the current version is accepted only while
    // BaseUser is empty.
    const int version = orvane::server::SchemaVersion(conn);
    const int current = orvane::server::schema::CurrentSchemaVersion();
    if (version == 0) {
        conn.ExecuteScript(SchemaScript(conn.Backend(), schema_dir));
    } else if (version != current) {
        throw std::runtime_error("the database has tables of schema version " +
                                 std::to_string(version) + ", not " + std::to_string(current) +
                                 ": drop and recreate it");
    } else if (Count(conn, "BaseUser") != 0) {
        throw std::runtime_error("the database already holds a site (BaseUser has rows): drop and "
                                 "recreate it to make the demo site there");
    }
}

// Connects, makes the tables, fills them and stores the layouts and counters. On success the data
// is committed and the accounts are returned; any failure leaves as an exception, and main does
// the cleaning up.
std::vector<Account> MakeSite(const orvane::db::Config& config, const Options& o,
                              const std::string& admin_password) {
    auto conn = orvane::db::Connect(config);
    const bool embedded = conn->Backend() == "sqlite";
    // A new file that is removed when the run fails needs no journal while it is filled.
    if (embedded) conn->ExecuteScript("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    MakeTables(*conn, o.schema_dir);
    // Opened after the tables are made, so on a server the transaction covers the rows but not
    // MakeTables. All data from the function list to the counters becomes visible with the one
    // Commit.
    orvane::db::Transaction tx(*conn);
    // The schema's tables may have been made earlier with the list already in them; loading it
    // again would repeat its rows. It has to be there before Build, because RightsOf reads it.
    if (Count(*conn, "BaseFunction") == 0) conn->ExecuteScript(FunctionListScript(o.schema_dir));
    DemoBuilder builder(*conn, o.scale);
    const std::vector<Account> accounts = builder.Build(admin_password);
    // Stores the counters of today's demo serials first; AddSerialCounters further down then
    // supplies those of the other tables.
    builder.SerialCounters();
    // Every layout the site ships becomes its report's stored layout.
    orvane::server::StoreReportLayouts(*conn, ORVANE_REPORTS_DIR, true);
    orvane::server::AddSerialCounters(*conn);
    tx.Commit();
    // Comes after the commit because SQLite cannot switch to WAL inside a transaction. ANALYZE
    // also belongs at the end, when the tables hold the data its statistics describe.
    if (embedded)
        conn->ExecuteScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; ANALYZE;");
    return accounts;
}

void RemoveDatabaseFile(const std::string& path) {
    // The empty suffix is the database itself, the others are the files SQLite keeps beside it.
    // std::filesystem::remove merely returns false for a file that is not there, so missing ones
    // do no harm.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(path + suffix);
}

std::string Where(const orvane::db::Config& c) {
    return IsEmbedded(c) ? c.source : "the database " + c.database + " on " + c.source;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options o = ParseArgs(argc, argv);
        orvane::db::Config config = o.db;
        // Decides about every step below that touches a file; for a server database nothing is
        // removed, neither before nor after a failure.
        const bool embedded = IsEmbedded(config);
        if (embedded) {
            if (std::filesystem::exists(config.source)) {
                if (!o.force)
                    throw std::runtime_error(config.source + " exists (use --force to replace it)");
                // The old file goes before the new one is built, so a failure further on does not
                // bring it back.
                RemoveDatabaseFile(config.source);
            }
            // Asks for the file to be created, which is meant for the embedded database alone; a
            // server database has to exist.
            config.create = true;
        }
        // Must come before RandomPassword just below and before the hashing and enciphering in the
        // builder.
        orvane::protocol::InitCrypto();

        const char* env = std::getenv("ORVANE_ADMIN_PASSWORD");
        // An empty variable is treated like one that is not set, so the administrator never ends
        // up with an empty password.
        const bool from_env = env && *env;
        const std::string admin_password = from_env ? std::string(env) : RandomPassword();

        // The site's functions, names and key wording on every connection.
        orvane::server::schema::UseSiteSchema();
        std::vector<Account> accounts;
        // The inner try exists for the clean-up alone: the exception is passed on, and the outer
        // handler prints it. By the time the files are removed, the connection, a local of
        // MakeSite, has been destroyed.
        try {
            accounts = MakeSite(config, o, admin_password);
        } catch (...) {
            if (embedded) RemoveDatabaseFile(config.source);  // half a site is none
            throw;
        }
        // Runs when the site is already committed. If the file cannot be written, the program
        // returns 1 but the database stays.
        if (!o.credentials.empty()) WriteCredentials(o.credentials, accounts);

        std::cout << "orvane-demo: created " << Where(config) << " (" << accounts.size()
                  << " users)\n";
        // A password taken from the environment is not repeated on the screen; only one made up
        // here is shown.
        if (!from_env)
            std::cout << "Administrator (user key 1, admin) password: " << admin_password << "\n";
        if (o.credentials.empty())
            std::cout
                << "No --credentials file given: the other demo users' passwords are not kept.\n";
        else
            std::cout << "Demo account passwords written to " << o.credentials << "\n";
    } catch (const std::exception& e) {
        // Messages go to the error stream and the exit code is 1, so a calling script can tell a
        // failed run from a finished one.
        std::cerr << "orvane-demo: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
