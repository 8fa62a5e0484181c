// orvane-load: simulated users against a server on this machine. Each user logs in, then runs a
// weighted mix of commands, one connection per call as the client does, until the time or the
// call count runs out. Prints throughput, latency percentiles per command and the errors; exits
// non-zero when any call failed.
//   orvane-load [--host H] [--port P] [--users N] [--seconds T] [--count N] [--user KEY]
//               [--password TEXT] [--key PHRASE] [--mix name=weight,...] [--seed N]
//               [--scenario clinic-day] [--think MS]
// The clinic-day scenario walks patients through the outpatient day instead of the mix: look a
// patient up, register a visit, write and finish a prescription, charge it, dispense it; each
// step is timed as one (all the calls a desk makes for it). --think waits a random time of that
// mean (milliseconds) before every call or step.

#include <arpa/inet.h>
#include <gcrypt.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "protocol/cipher.h"
#include "protocol/dataset.h"
#include "protocol/envelope.h"
#include "protocol/frame.h"
#include "protocol/socket.h"
#include "tools/demo_names.h"

using namespace orvane::protocol;
using Clock = std::chrono::steady_clock;

namespace {

// Runs one thread per simulated user and merges their figures once all have ended. Parse fills one
// Options that each User reads by reference; main refuses a non-loopback host, sets up the crypto
// library and wire key, then logs the users in before the clock starts. Each User loops in Run
// until the deadline, sending one weighted call or a whole Patient per turn, and Timed wraps each
// call or step, turning exceptions and failed answers into counts. A User writes only to its own
// Stats, so no lock is needed, and main reads them only after the joins.
struct Options {
    std::string host = "127.0.0.1";
    std::uint16_t port = 1311;
    int users = 10;
    double seconds = 10;
    long count = 0;  // calls per user; 0: only the time bounds the run
    std::string user = "1";
    std::string password;
    std::string key;
    std::string mix =
        "search=40,GetSingleSheet=15,AddSingleSheet=10,UpdateRs=10,DirectUpdate=10,GetDBDate=15";
    unsigned seed = 1;
    bool clinic_day = false;
    double think_ms = 0;
};

constexpr double kMaxSeconds = 3600;  // a run never lasts longer, whatever was asked

// Being noreturn, it lets the parsers treat a bad value as the end of the path, with no error
// value to pass back. It is called only before the user threads start, so exiting here leaves no
// thread running.
[[noreturn]] void Usage(const std::string& why) {
    if (!why.empty()) std::cerr << "orvane-load: " << why << "\n";
    std::cerr << "Usage: orvane-load [--host H] [--port P] [--users N] [--seconds T] [--count N]\n"
                 "                   [--user KEY] [--password TEXT] [--key PHRASE]\n"
                 "                   [--mix search=W,GetSingleSheet=W,AddSingleSheet=W,UpdateRs=W,"
                 "DirectUpdate=W,GetDBDate=W] [--seed N]\n"
                 "                   [--scenario clinic-day] [--think MS]\n";
    std::exit(2);
}

// Every address the name stands for must be a loopback address.
bool IsLoopback(const std::string& host) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    // A name that does not resolve counts as not loopback, so main refuses it instead of trying to
    // connect.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
    bool all = true;
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET) {
            const auto a = ntohl(reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr);
            all = all && (a >> 24) == 127;
        } else if (ai->ai_family == AF_INET6) {
            const auto& a6 = reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr;
            const bool mapped = IN6_IS_ADDR_V4MAPPED(&a6) && a6.s6_addr[12] == 127;
            all = all && (IN6_IS_ADDR_LOOPBACK(&a6) || mapped);
        } else {
            all = false;
        }
    }
    freeaddrinfo(res);
    return all;
}

// Gives 32 upper-case hex digits, the form in which Login sends the password. It uses libgcrypt,
// so main calls InitCrypto before the first login.
std::string Md5Hex(const std::string& text) {
    unsigned char digest[16];
    gcry_md_hash_buffer(GCRY_MD_MD5, digest, text.data(), text.size());
    static const char* d = "0123456789ABCDEF";
    std::string out;
    // Each byte gives its high half first: 0x3F becomes "3F".
    for (unsigned char b : digest) out += {d[b >> 4], d[b & 15]};
    return out;
}

TTransfeParam S(std::string s) {
    return TTransfeParam::String(std::move(s));
}

// One request on a new connection, as the client sends it.
TTransfeParams CallOnce(const Options& o, const std::string& command, const TTransfeParams& in) {
    Socket conn = Socket::Connect(o.host, o.port, 5000);
    conn.SetIdleTimeout(60000);
    SendStream(conn, SetOutStream(command, in));
    auto reply = ReceiveStream(conn);
    if (!reply) throw std::runtime_error("answer rejected");
    std::string name;
    TTransfeParams out;
    GetInParams(*reply, name, out);
    return out;
}

// The commands of the mix, then the steps of the clinic day (which no mix names).
enum Kind {
    kSearch, kGetSheet, kAddSheet, kUpdateRs, kDirectUpdate, kDbDate, kMixKinds,
    kLookup = kMixKinds, kRegister, kPrescribe, kCharge, kDispense, kKinds
};
const char* const kNames[kKinds] = {"search",     "GetSingleSheet", "AddSingleSheet", "UpdateRs",
                                    "DirectUpdate", "GetDBDate",     "lookup",         "register",
                                    "prescribe",  "charge",         "dispense"};

// Returns one weight per mix command in the order of Kind. Commands left out keep weight 0 and a
// repeated name takes its last weight. "search=3,GetDBDate=1" gives {3,0,0,0,0,1}, so about three
// calls in four are searches.
std::vector<int> ParseMix(const std::string& text) {
    std::vector<int> w(kMixKinds, 0);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(pos, end - pos);
        const auto eq = item.find('=');
        if (eq == std::string::npos) Usage("bad mix item: " + item);
        const std::string name = item.substr(0, eq);
        // Searches only the first kMixKinds names, which is why a clinic step such as "lookup" is
        // reported as unknown.
        const auto it = std::find_if(std::begin(kNames), std::begin(kNames) + kMixKinds,
                                     [&](const char* n) { return name == n; });
        if (it == std::begin(kNames) + kMixKinds) Usage("unknown command in mix: " + name);
        const int weight = std::stoi(item.substr(eq + 1));
        if (weight < 0) Usage("negative weight: " + item);
        w[static_cast<std::size_t>(it - std::begin(kNames))] = weight;
        // Steps over the comma. After a trailing comma pos equals the text size and the loop ends;
        // two commas in a row give an empty item, which is refused for having no '='.
        pos = end + 1;
    }
    int total = 0;
    for (int x : w) total += x;
    // With all weights at zero there would be nothing to draw from; an empty mix text ends here
    // too.
    if (total == 0) Usage("the mix has no command");
    return w;
}

Bytes DepartmentSheet(const std::string& name) {
    TDataSet ds;
    ds.AddColumn("Name", TFieldType::String, 200);
    ds.AddColumn("Memo", TFieldType::String, 200);
    ds.Append();
    ds.SetString(0, name);
    ds.SetString(1, "orvane-load");
    ds.Post();
    return ds.SaveToBytes();
}

// A one-row packet of text columns (a sheet, or item rows marked as inserted).
Bytes Rows(const std::vector<std::vector<std::pair<std::string, std::string>>>& rows, bool items) {
    TDataSet ds;
    if (items) ds.AddColumn(std::string(kUpdateStatusColumn), TFieldType::Integer);
    for (const auto& [name, value] : rows.front()) ds.AddColumn(name, TFieldType::String, 200);
    for (const auto& row : rows) {
        ds.Append();
        if (items) ds.FieldByName(kUpdateStatusColumn).SetInteger(kStatusInserted);
        for (const auto& [name, value] : row) ds.FieldByName(name).SetString(value);
        ds.Post();
    }
    return ds.SaveToBytes();
}

// One new charge line on a bill, as the charge screen sends it.
Bytes ChargeLines(int bill, int line) {
    TDataSet ds;
    ds.AddColumn(std::string(kUpdateStatusColumn), TFieldType::Integer);
    ds.AddColumn("ID", TFieldType::Integer);
    ds.AddColumn("MainID", TFieldType::Integer);
    for (const char* c : {"编码", "收费类别", "单据编号"}) ds.AddColumn(c, TFieldType::String, 60);
    for (const char* c : {"价格", "数量", "总额", "西药费", "中成药费", "注射费", "观察费"}) {
        ds.AddColumn(c, TFieldType::BCD, 8);
    }
    ds.Append();
    ds.FieldByName(kUpdateStatusColumn).SetInteger(kStatusInserted);
    ds.FieldByName("MainID").SetInteger(bill);
    ds.FieldByName("编码").SetString("LOAD" + std::to_string(line % 1000));
    ds.FieldByName("收费类别").SetString("检查费");
    ds.FieldByName("价格").SetString("12.50");
    ds.FieldByName("数量").SetString("2");
    ds.FieldByName("总额").SetString("25.00");
    for (const char* c : {"西药费", "中成药费", "注射费", "观察费"})
        ds.FieldByName(c).SetString("0");
    ds.Post();
    return ds.SaveToBytes();
}

// The figures of one user, or in main the sum of all. The arrays are indexed by Kind. A failed
// call leaves both a time in ms and a count in errors, so the size of ms is the number of calls
// made, not of those that succeeded.
struct Stats {
    std::vector<double> ms[kKinds];
    long errors[kKinds] = {};
    std::vector<std::string> messages;  // the first few failures
};

class User {
  public:
    // Keeps references to the options, weights and stats, which must outlive the user and stay
    // where they are in memory.
    User(const Options& o, int index, const std::vector<int>& weights, Stats& stats)
        : o_(o),
          index_(index),
          rng_(o.seed * 7919u + static_cast<unsigned>(index)),
          weights_(weights),
          stats_(stats) {}

    // A user whose login failed has no token and makes no calls. The deadline is tested only
    // between turns, so a call already under way finishes after it. In the clinic day a turn is
    // one patient, so count then bounds patients, not calls.
    void Run(Clock::time_point deadline) {
        if (token_.empty()) return;
        std::discrete_distribution<int> pick(weights_.begin(), weights_.end());
        for (long n = 0; (o_.count == 0 || n < o_.count) && Clock::now() < deadline; ++n) {
            if (o_.clinic_day) {
                Patient(deadline);
            } else {
                const int kind = pick(rng_);
                Timed(kind, [&] { return Call(kind); });
            }
        }
    }

    // Must run before Run, which does nothing without the token. Failures are recorded under kind
    // -1, because a login has no row in the table of commands.
    bool Login() {
        try {
            const TTransfeParams out = CallOnce(o_, "Login", {S(o_.user), S(Md5Hex(o_.password))});
            // The token is taken from the last parameter, and only from a successful answer with
            // at least eight parameters whose last one is a string. Anything else counts as a
            // failed login.
            if (IsSuccess(out) && out.size() >= 8 && out.back().DataKind == DKString) {
                token_ = out.back().Text;
                return true;
            }
            Fail(-1, "Login: " + FailureMessage(out));
        } catch (const std::exception& e) {
            Fail(-1, std::string("Login: ") + e.what());
        }
        return false;
    }

  private:
    // Waits the think time, then runs one step and records its time; false when it failed.
    template <typename Step>
    bool Timed(int kind, Step step) {
        if (o_.think_ms > 0) {
            // The distribution takes a rate, the inverse of the mean: a think time of 200 ms gives
            // 0.005, so waits average 200 ms while single ones vary widely.
            std::exponential_distribution<double> think(1.0 / o_.think_ms);
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(think(rng_)));
        }
        // Started after the wait, so think time lowers the throughput but does not enter the
        // latencies.
        const auto t0 = Clock::now();
        std::string error;
        try {
            const TTransfeParams out = step();
            if (!IsSuccess(out)) error = IsFailure(out) ? FailureMessage(out) : "answer without a result";
        } catch (const std::exception& e) {
            // Catching here keeps one lost connection from ending the thread, and with it the
            // whole program; the user goes on with the next turn.
            error = e.what();
        }
        // Recorded for failures as well. The report skips kinds without a time, so an error with
        // no time beside it would drop out of the table and the total.
        stats_.ms[kind].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!error.empty()) Fail(kind, error);
        return error.empty();
    }

    // A call whose failure ends the step with the answer.
    TTransfeParams Must(const std::string& command, TTransfeParams in) {
        TTransfeParams out = CallOnce(o_, command, WithToken(std::move(in)));
        if (!IsSuccess(out)) throw std::runtime_error(command + ": " + FailureMessage(out));
        return out;
    }

    // One patient through the outpatient day, each desk's calls as one step.
    void Patient(Clock::time_point deadline) {
        std::string patient_sn, name = names_(rng_);
        std::string visit, recipe_id, recipe_sn;
        const bool found = Timed(kLookup, [&] {
            // Searches by the first three bytes of the name. A Chinese character takes three bytes
            // in UTF-8, so for such a name this is exactly its first character and does not cut
            // one in half.
            TTransfeParams out = Must("GetSearch", {S("PatientID"), S(""), S("ActAdd"),
                                                    S(name.substr(0, std::min<std::size_t>(name.size(), 3))),
                                                    S(""), S("")});
            TDataSet ds;
            StreamToDataSet(out[1].Text, ds);
            // Finding nobody is not a failure: the number then stays empty and registration goes
            // ahead with the generated name. Otherwise the first match replaces both.
            if (ds.RecordCount() > 0) {
                ds.First();
                patient_sn = ds.FieldByName("病案编号").AsString();
                name = ds.FieldByName("姓名").AsString();
            }
            return out;
        });
        if (!found || Clock::now() >= deadline) return;
        const bool registered = Timed(kRegister, [&] {
            // The amounts add up: 1.00 registration, 5.00 check and 1.00 book make the 7.00 due,
            // and 10.00 paid gives 3.00 change.
            TTransfeParams out = Must(
                "AddSingleSheet",
                {S("load"), S("ClinicRegister"), S("0"),
                 StreamToVariant(Rows({{{"HandleSN", ""}, {"PatientID", patient_sn}, {"Name", name},
                                        {"SexID", "1"}, {"Age", "30"}, {"Address", ""}, {"PostCode", ""},
                                        {"Tel", ""}, {"Native", ""}, {"RegisterDate", "Now"},
                                        {"RegisterKind", "普通门诊"}, {"OfficeID", "1"}, {"DoctorID", "1"},
                                        {"AmountShould", "7.00"}, {"AmountFact", "10.00"},
                                        {"AmountChange", "3.00"}, {"AmountRegister", "1.00"},
                                        {"AmountCheck", "5.00"}, {"AmountBook", "1.00"},
                                        {"PersonnelID", "1"}, {"Memo", ""}, {"YbKindID", "1"}, {"IsYb", "0"}}},
                                      false))});
            // The third value of the answer serves as the visit number, sent as ClinicSN by the
            // later sheets.
            visit = out[2].Text;
            return out;
        });
        if (!registered || Clock::now() >= deadline) return;
        const bool prescribed = Timed(kPrescribe, [&] {
            TTransfeParams out = Must(
                "AddSingleSheet",
                {S("load"), S("ClinicRecipe"), S("0"),
                 StreamToVariant(Rows({{{"HandleSN", ""}, {"ClinicSN", visit}, {"RecipeKind", "西成药处方"},
                                        {"RecipeDate", "Now"}, {"OfficeID", "1"}, {"DoctorID", "1"},
                                        {"PersonnelID", "1"}, {"Diagnosis", "上呼吸道感染"}, {"Pairs", "1"},
                                        {"Memo", ""}, {"IsFinish", "1"}, {"VerNo", "1"}, {"IsSend", "0"},
                                        {"SenderID", ""}}},
                                      false))});
            // Two different keys: the id links the item rows through MainID and is what dispensing
            // sends, while the number is what the charge line refers to.
            recipe_id = out[1].Text;
            recipe_sn = out[2].Text;
            std::vector<std::vector<std::pair<std::string, std::string>>> lines;
            // Two lines of 2 at 12.50 come to 50.00, the sum charged in the next step; change the
            // prices or quantities in both places.
            for (const char* code : {"X0001", "X0002"}) {
                lines.push_back({{"MainID", recipe_id}, {"编码", code}, {"价格", "12.50"}, {"数量", "2"},
                                 {"副数", "1"}, {"库存", "0"}, {"观察费", "0"}, {"注射费", "0"},
                                 {"用法", "口服"}, {"用量", "每日三次"}});
            }
            // The lines can go only after the sheet, since each carries the id the server gave it.
            // The same order holds for the charge and its line below.
            Must("UpdateRs", {S("ClinicRecipe"), StreamToVariant(Rows(lines, true))});
            return Must("DirectUpdate", {S("UpdateRegiserOffice"), S("1"), S("1"), S(visit), S(""), S("")});
        });
        if (!prescribed || Clock::now() >= deadline) return;
        const bool charged = Timed(kCharge, [&] {
            // The answer is not used, but the call belongs to the desk's work: its time counts in
            // the step and its failure ends it.
            Must("GetNumerals", {S("RecipeVerNo"), S(visit), S("所有处方")});
            TTransfeParams out = Must(
                "AddSingleSheet",
                {S("load"), S("ClinicCharge"), S("0"),
                 StreamToVariant(Rows({{{"HandleSN", ""}, {"ClinicSN", visit}, {"ChargeDate", "Now"},
                                        {"OfficeID", "1"}, {"DoctorID", "1"}, {"PersonnelID", "1"},
                                        {"AmountShould", "50.00"}, {"AmountFact", "50.00"}, {"AmountChange", "0"},
                                        {"Cash", "50.00"}, {"Memo", ""}, {"IsYb", "0"}}},
                                      false))});
            return Must("UpdateRs",
                        {S("ClinicCharge"),
                         StreamToVariant(Rows({{{"MainID", out[1].Text}, {"编码", recipe_sn}, {"价格", "50.00"},
                                                {"数量", "1"}, {"总额", "50.00"}, {"收费类别", "门诊处方"},
                                                {"单据编号", recipe_sn}, {"西药费", "50.00"}, {"中成药费", "0"},
                                                {"注射费", "0"}, {"观察费", "0"}}},
                                              true))});
        });
        if (!charged || Clock::now() >= deadline) return;
        // The result is dropped because no step follows; Timed has already recorded a failure.
        Timed(kDispense, [&] { return Must("DirectUpdate", {S("RecipeDrugSend"), S("1"), S(recipe_id), S(""), S(""), S("")}); });
    }

    // Counts each failure but keeps the text of only the first five, so a server that is down does
    // not fill memory with messages. Login messages get no prefix here because they already carry
    // one.
    void Fail(int kind, const std::string& message) {
        if (kind >= 0)
            ++stats_.errors[kind];
        else
            ++login_errors;
        if (stats_.messages.size() < 5) {
            stats_.messages.push_back(
                (kind >= 0 ? std::string(kNames[kind]) + ": " : std::string()) + message);
        }
    }

    // The token goes last, after the command's own parameters. Login and GetDBDate are sent
    // without it.
    TTransfeParams WithToken(TTransfeParams in) const {
        in.push_back(S(token_));
        return in;
    }

    // Returns failure answers as they are, for Timed to judge. It also moves on the user's own
    // state: the last department id and the counters behind new names and charge codes.
    TTransfeParams Call(int kind) {
        switch (kind) {
            case kSearch: {
                const std::string name = names_(rng_);
                return CallOnce(o_, "GetPage",
                                WithToken({S("Patient"), S("Where 姓名 like '" + name + "%'")}));
            }
            case kGetSheet:
                // Reads department 1 until this user has added one, then the newest it added.
                return CallOnce(o_, "GetSingleSheet",
                                WithToken({S("DictDepartment"), S(last_id_)}));
            case kAddSheet: {
                // Seed, user and counter keep names apart within a run: the second department of
                // user 3 under seed 1 ends in "1-3-2". A second run with the same seed produces
                // the same names again.
                const std::string name = "负载部门" + std::to_string(o_.seed) + "-" +
                                         std::to_string(index_) + "-" + std::to_string(++added_);
                TTransfeParams out = CallOnce(o_, "AddSingleSheet",
                                              WithToken({S("load"), S("DictDepartment"), S("0"),
                                                         StreamToVariant(DepartmentSheet(name))}));
                // Only a successful answer may change the id; after a failed one the next read
                // still asks for the last known department.
                if (IsSuccess(out) && out.size() > 1) last_id_ = out[1].Text;
                return out;
            }
            case kUpdateRs: {
                // Spreads the users over bills 1 to 20. With more than 20 users some share a bill:
                // users 3 and 23 both write to bill 4, so their writes meet on the same record.
                const int bill = 1 + index_ % 20;
                return CallOnce(
                    o_, "UpdateRs",
                    WithToken({S("ClinicCharge"), StreamToVariant(ChargeLines(bill, ++lines_))}));
            }
            case kDirectUpdate:
                return CallOnce(
                    o_, "DirectUpdate",
                    // A named update through the whole write path (its visit does not exist, so
                    // it can run any number of times).
                    WithToken({S("UpdateRegiserOffice"), S("1"), S("2"), S("LOAD" + std::to_string(rng_() % 20)),
                               S(""), S("")}));
            default:
                return CallOnce(o_, "GetDBDate", {});
        }
    }

    const Options& o_;
    const int index_;
    std::mt19937 rng_;
    orvane::demo::NameMaker names_;
    const std::vector<int>& weights_;
    Stats& stats_;
    std::string token_;
    std::string last_id_ = "1";
    long added_ = 0, lines_ = 0;

  public:
    long login_errors = 0;
};

// Takes the nearest rank and does not interpolate: for 100 values and p 0.95, 0.95 * 99 + 0.5 is
// 94.55, so index 94, the 95th smallest. An empty list gives 0. nth_element reorders v in place
// without fully sorting it, so callers must not rely on its order afterwards.
double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    const std::size_t k = std::min(
        v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i on to the value, so the loop does not read it as an option of its own. It must
        // be called once per option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage(a + " needs a value");
            return argv[++i];
        };
        try {
            if (a == "--host")
                o.host = value();
            else if (a == "--port")
                o.port = static_cast<std::uint16_t>(std::stoi(value()));
            else if (a == "--users")
                o.users = std::stoi(value());
            else if (a == "--seconds")
                o.seconds = std::stod(value());
            else if (a == "--count")
                o.count = std::stol(value());
            else if (a == "--user")
                o.user = value();
            else if (a == "--password")
                o.password = value();
            else if (a == "--key")
                o.key = value();
            else if (a == "--mix")
                o.mix = value();
            else if (a == "--seed")
                o.seed = static_cast<unsigned>(std::stoul(value()));
            else if (a == "--scenario") {
                if (value() != "clinic-day") Usage("the only scenario is clinic-day");
                o.clinic_day = true;
            } else if (a == "--think")
                o.think_ms = std::stod(value());
            else
                Usage("unknown option " + a);
        } catch (const std::logic_error&) {
            // The number conversions throw invalid_argument or out_of_range, both logic errors, so
            // text and oversized numbers end here with the option's name.
            Usage("bad value for " + a);
        }
    }
    if (o.users < 1 || o.users > 1000) Usage("--users must be 1..1000");
    if (o.seconds <= 0 && o.count <= 0) Usage("give --seconds or --count");
    // A count without a positive time still gets an end: "--seconds 0 --count 100" stops after 100
    // turns per user or an hour, whichever comes first. With --count alone the default of 10
    // seconds still applies.
    if (o.seconds <= 0 || o.seconds > kMaxSeconds) o.seconds = kMaxSeconds;
    if (o.count < 0) Usage("--count must not be negative");
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    // Checked before anything connects, so a mistyped host does not put load on another machine.
    if (!IsLoopback(o.host)) {
        std::cerr << "orvane-load: refusing " << o.host
                  << ": only a server on this machine (loopback) may be loaded\n";
        return 2;
    }
    InitCrypto();
    if (!o.key.empty()) {
        if (o.key.size() != 24) Usage("--key must be 24 characters");
        WireOptions w;
        w.key = o.key;
        // CallOnce passes no key, so it has to be set here, before the first login and before any
        // thread starts.
        SetWire(w);
    }
    const std::vector<int> weights = ParseMix(o.mix);

    // Sized once and not resized later, because each User holds a reference to its element;
    // growing the vector could move the elements and leave those references dangling.
    std::vector<Stats> stats(static_cast<std::size_t>(o.users));
    std::vector<std::unique_ptr<User>> users;
    for (int i = 0; i < o.users; ++i) {
        users.push_back(std::make_unique<User>(o, i, weights, stats[static_cast<std::size_t>(i)]));
    }
    // One after the other before the clock starts, as desks sign in over the morning: many
    // parallel password checks from one address are what the guessing brake stops.
    for (auto& u : users) u->Login();
    // Taken after the logins, so their time counts neither against the deadline nor in the
    // throughput.
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(o.seconds));
    std::vector<std::thread> threads;
    // The captured reference points at the element in users, which stays unchanged until the joins
    // below.
    for (auto& u : users) threads.emplace_back([&u, deadline] { u->Run(deadline); });
    for (auto& t : threads) t.join();
    // Measured after the last join, so it includes calls that ran past the deadline and can exceed
    // the time asked for.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    // Joins the raw times, not each user's percentiles, since percentiles of parts cannot be
    // combined into one for the whole.
    Stats all;
    long login_errors = 0;
    for (std::size_t i = 0; i < stats.size(); ++i) {
        login_errors += users[i]->login_errors;
        for (int k = 0; k < kKinds; ++k) {
            all.ms[k].insert(all.ms[k].end(), stats[i].ms[k].begin(), stats[i].ms[k].end());
            all.errors[k] += stats[i].errors[k];
        }
        for (const auto& m : stats[i].messages) {
            if (all.messages.size() < 10) all.messages.push_back(m);
        }
    }
    std::printf("%-16s %8s %9s %9s %9s %9s %7s\n", "command", "calls", "calls/s", "p50 ms",
                "p95 ms", "p99 ms", "errors");
    std::vector<double> every;
    long errors = login_errors;
    for (int k = 0; k < kKinds; ++k) {
        auto& v = all.ms[k];
        if (v.empty()) continue;
        every.insert(every.end(), v.begin(), v.end());
        errors += all.errors[k];
        const std::size_t n = v.size();
        std::printf("%-16s %8zu %9.1f %9.2f %9.2f %9.2f %7ld\n", kNames[k], n,
                    static_cast<double>(n) / elapsed, Percentile(v, 0.50), Percentile(v, 0.95),
                    Percentile(v, 0.99), all.errors[k]);
    }
    for (const auto& m : all.messages) std::printf("error: %s\n", m.c_str());
    // Registration to dispensing are the steps that write, and they stand together at the end of
    // Kind. The patients counted are those who reached dispensing, whether or not that step
    // succeeded.
    if (o.clinic_day) {
        std::vector<double> writes;
        for (int k = kRegister; k < kKinds; ++k) writes.insert(writes.end(), all.ms[k].begin(), all.ms[k].end());
        std::printf("clinic day: %.1f patients/s through the day, write steps p95 %.2f ms\n",
                    static_cast<double>(all.ms[kDispense].size()) / elapsed, Percentile(writes, 0.95));
    }
    const std::size_t total = every.size();
    std::printf(
        "summary: users %d, %zu calls in %.1f s, %.1f calls/s, p50 %.2f ms, p95 %.2f ms, p99 %.2f "
        "ms, "
        "errors %ld (login errors %ld)\n",
        o.users, total, elapsed, static_cast<double>(total) / elapsed, Percentile(every, 0.50),
        Percentile(every, 0.95), Percentile(every, 0.99), errors, login_errors);
    // A run without a single call also fails, so a script cannot take an idle run for a good one.
    return errors == 0 && total > 0 ? 0 : 1;
}
