// Loading a 100 000-row packet into a shown grid against decoding the same packet alone.
// Prints the medians of interleaved rounds (argument: how many, 25 by default); runs offscreen.

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "client/controls/client_style.h"
#include "client/controls/my_grid.h"
#include "protocol/dataset.h"

namespace {

using orvane::protocol::TColumnDef;
using orvane::protocol::TFieldType;

// Builds the packet that both the bare decode and the grid load read, so the two timings differ
// only in what the grid adds. Each row must write one value per column in the order of cols, ten
// in all; a column added there needs its own write in the loop.
std::string MakePacket(int rows) {
    const std::vector<TColumnDef> cols{
        {"序号", "序号", 0, TFieldType::Integer, false},
        {"UpdateStatus", "UpdateStatus", 0, TFieldType::Integer, false},
        {"NoSort", "NoSort", 0, TFieldType::Integer, false},
        {"编码", "编码", 20, TFieldType::String, false},
        {"名称", "名称", 100, TFieldType::String, false},
        {"规格", "规格", 50, TFieldType::String, false},
        {"数量", "数量", 0, TFieldType::BCD, false},
        {"单价", "单价", 0, TFieldType::BCD, false},
        {"金额", "金额", 0, TFieldType::BCD, false},
        {"备注", "备注", 0, TFieldType::Memo, false},
    };
    std::string out;
    orvane::protocol::TPacketWriter w(out, cols);
    for (int i = 0; i < rows; ++i) {
        w.BeginRow();
        w.Integer(i + 1);
        w.Integer(0);
        w.Integer(0);
        // Codes run from YP100000 to YP199999 for 100 000 rows, so no two rows share one and all
        // are eight characters long.
        w.Text("YP" + std::to_string(100000 + i));
        // Names repeat after 977 rows: row 977 gets the same name as row 0.
        w.Text("阿莫西林胶囊" + std::to_string(i % 977));
        w.Text("0.25g×24粒");
        w.Text(std::to_string(i % 50 + 1));
        w.Text("12.3400");
        // The amount is quantity times price as six-decimal text: i = 1 has quantity 2 and gives
        // 24.680000.
        w.Text(std::to_string((i % 50 + 1) * 12.34));
        // Rows 0, 3, 6 and so on have a null memo, so the null path is measured along with the
        // text path.
        if (i % 3 == 0)
            w.Null();
        else
            w.Text("门诊处方");
    }
    return out;
}

template <typename F>
double Ms(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

// Takes a copy, so sorting leaves the caller's rounds in order. An even count averages the middle
// two: {9, 1, 4, 2} gives 3. The list must not be empty; main runs at least one round.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is constructed, which is when Qt picks its platform plugin. A
    // value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    orvane::client::InstallClientStyle();  // as the program does
    const int rows = 100000;
    const std::string packet = MakePacket(rows);

    orvane::client::TMyGrid grid;
    grid.resize(1000, 700);
    grid.show();
    // Handles the events of showing the window now, so that they don't fall into the first round.
    QApplication::processEvents();

    // Rounds alternate the two, so that both see the same load of a shared machine; medians.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
    std::vector<double> decodes, loads, paints, scrolls;
    orvane::protocol::TDataSet ds;
    for (int r = 0; r < rounds; ++r) {
        decodes.push_back(Ms([&] { ds.LoadFrom(packet); }));
        double paint = 0;
        // The inner paint timer runs inside the outer one, so the load time includes the paint: 40
        // ms with a 5 ms paint leaves 35 ms for LoadData.
        loads.push_back(Ms([&] {
            grid.LoadData(packet);
            paint = Ms([&] { grid.repaint(); });  // one full paint of the visible rows
        }));
        paints.push_back(paint);
        // Scrolling to the end and painting there reads only the rows shown.
        scrolls.push_back(Ms([&] {
            grid.scrollToBottom();
            grid.repaint();
            // Ends the round at the top, so the next load starts from the same scroll position.
            grid.scrollToTop();
            grid.repaint();
        }));
    }
    const double decode = Median(decodes), load = Median(loads), paint = Median(paints),
                 scroll = Median(scrolls);

    std::printf("rows                         %d\n", rows);
    std::printf("rounds (medians)             %d\n", rounds);
    std::printf("packet size                  %.1f MB\n", packet.size() / 1e6);
    std::printf("decode alone                 %.2f ms\n", decode);
    std::printf("LoadData into a shown grid   %.2f ms (of which the first paint %.2f ms)\n", load,
                paint);
    std::printf("load / decode                %.2f\n", load / decode);
    std::printf("scroll end and back, painted %.2f ms\n", scroll);
    return 0;
}
