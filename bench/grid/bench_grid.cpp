// Loading a 100 000-row packet into a shown grid against decoding the same packet alone.
// Prints the figures; runs offscreen.

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <string>

#include "client/controls/my_grid.h"
#include "protocol/dataset.h"

namespace {

using orvane::protocol::TColumnDef;
using orvane::protocol::TFieldType;

// Builds the one packet that both the decoding and the loading runs read, before any timer starts.
// The calls for a row must give one value per column, in the order of cols.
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
        w.Text("YP" + std::to_string(100000 + i));
        w.Text("阿莫西林胶囊" + std::to_string(i % 977));
        w.Text("0.25g×24粒");
        // Quantity runs from 1 to 50, and the amount below uses the same expression: i = 4 gives
        // quantity 5 and amount 5 * 12.34, written as 61.700000.
        w.Text(std::to_string(i % 50 + 1));
        w.Text("12.3400");
        w.Text(std::to_string((i % 50 + 1) * 12.34));
        if (i % 3 == 0)
            w.Null();
        else
            w.Text("门诊处方");
    }
    return out;
}

template <typename F>
double BestMs(int runs, F&& f) {
    // Starts above any real timing, so the first run replaces it. The minimum is kept because
    // other load on the machine can only lengthen a run.
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication is constructed, which picks the platform plugin; a value
    // already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = 100000;
    const std::string packet = MakePacket(rows);

    const double decode = BestMs(5, [&] {
        // A new data set for each run, so freeing the rows falls inside the timing as well.
        orvane::protocol::TDataSet ds;
        ds.LoadFrom(packet);
    });

    orvane::client::TMyGrid grid;
    grid.resize(1000, 700);
    grid.show();
    // Handles the events queued by show() now, so that they do not fall into the first timed load.
    QApplication::processEvents();
    double paint = 0;
    const double load = BestMs(5, [&] {
        grid.LoadData(packet);
        // The inner timer covers only the repaint, while BestMs times the load and the repaint
        // together.
        QElapsedTimer t;
        t.start();
        grid.repaint();  // one full paint of the visible rows
        paint = t.nsecsElapsed() / 1e6;
    });
    // Scrolling to the end and painting there reads only the rows shown.
    const double scroll = BestMs(5, [&] {
        // Works on the rows left by the last LoadData. Each run ends at the top, so the next one
        // starts from the same place.
        grid.scrollToBottom();
        grid.repaint();
        grid.scrollToTop();
        grid.repaint();
    });

    std::printf("rows                         %d\n", rows);
    std::printf("packet size                  %.1f MB\n", packet.size() / 1e6);
    std::printf("decode alone                 %.2f ms\n", decode);
    std::printf("LoadData into a shown grid   %.2f ms (of which the first paint %.2f ms)\n", load,
                paint);
    std::printf("load / decode                %.2f\n", load / decode);
    std::printf("scroll end and back, painted %.2f ms\n", scroll);
    return 0;
}
