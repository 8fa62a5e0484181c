#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <algorithm>

#include "client/controls/grid_text.h"
#include "client/controls/my_date.h"
#include "client/controls/my_grid.h"
#include "client/controls/my_misc.h"
#include "client/core/call_server.h"
#include "client/core/calls.h"
#include "protocol/dataset.h"
#include "tests/support/test_server.h"

// The grid and the look-up edit: real widgets on the offscreen platform; column settings against
// a real server.

namespace orvane::client {
namespace {

using protocol::TColumnDef;
using protocol::TFieldType;

// These three lead every packet in this order, and Packet writes three integers per row to match
// them. Changing one side alone would shift the values of each row.
const TColumnDef kRowNo{"序号", "序号", 0, TFieldType::Integer, false};
const TColumnDef kStatus{"UpdateStatus", "UpdateStatus", 0, TFieldType::Integer, false};
const TColumnDef kNoSort{"NoSort", "NoSort", 0, TFieldType::Integer, false};

TColumnDef Text(const char* name) {
    return {name, name, 0, TFieldType::String, false};
}
// Packet writes decimals as text as well; only the declared column type differs from Text.
TColumnDef Dec(const char* name) {
    return {name, name, 0, TFieldType::BCD, false};
}

// A transfer packet: the bookkeeping columns, then the given ones; rows hold the given values
// ("" = null) after a row number.
std::string Packet(const std::vector<TColumnDef>& own,
                   const std::vector<std::vector<std::string>>& rows) {
    // Each row must hold at least as many values as there are own columns, since r[i] is not
    // checked. Row numbers start at 1, and the other two bookkeeping values are 0.
    std::vector<TColumnDef> cols{kRowNo, kStatus, kNoSort};
    cols.insert(cols.end(), own.begin(), own.end());
    std::string out;
    protocol::TPacketWriter w(out, cols);
    int n = 0;
    for (const auto& r : rows) {
        w.BeginRow();
        w.Integer(++n);
        w.Integer(0);
        w.Integer(0);
        for (std::size_t i = 0; i < own.size(); ++i) {
            if (r[i].empty())
                w.Null();
            else
                w.Text(r[i]);
        }
    }
    return out;
}

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Goes by the grid's own column positions, which leave out UpdateStatus and NoSort but still
// include columns that are merely switched off.
std::vector<QString> ShownOrder(TMyGrid& g) {
    std::vector<QString> names;
    for (int i = 0; i < g.ColumnCount(); ++i) names.push_back(g.Column(i).FieldName());
    return names;
}

class GridTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The handler captures nothing and reaches the list through a static function. That list
        // outlives a single test, so it is cleared before each one.
        old_ = SetControlMessageHandler([](const QString& t) { Messages().push_back(t); });
        Messages().clear();
        form.resize(800, 600);
        grid = new TMyGrid(&form);
        grid->setGeometry(0, 0, 780, 300);
        form.show();
        form.activateWindow();
        // Key presses and focus changes need an active window, so the tests wait for it here.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    void TearDown() override { SetControlMessageHandler(old_); }
    static std::vector<QString>& Messages() {
        static std::vector<QString> m;
        return m;
    }

    // 名称, 数量, 金额, 备注 with n rows.
    void LoadItems(int n) {
        // Row i holds 药品i, i and 2i.50: the third row has quantity 2 and amount 4.50. The last
        // column is null throughout.
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < n; ++i)
            rows.push_back(
                {"药品" + std::to_string(i), std::to_string(i), std::to_string(i * 2) + ".50", ""});
        grid->LoadData(Packet({Text("名称"), Dec("数量"), Dec("金额"), Text("备注")}, rows));
    }

    // currentIndex counts the data set's columns, including the hidden ones, so the name is looked
    // up there and not by shown position.
    QString CurrentField() {
        return grid->DataSet().Column(grid->currentIndex().column()).Name.c_str();
    }

    QWidget form;
    TMyGrid* grid = nullptr;
    TMessageHandler old_ = nullptr;
};

TEST_F(GridTest, LoadDataHidesTheBookkeepingAndSizesColumnsWithoutSettings) {
    grid->LoadData(Packet({Text("名称"), Text("备注")},
                          {{"阿莫西林胶囊（0.25g×24粒）进口分装特别长的名称", "x"}, {"x", "y"}}));
    // The packet has five columns: three for bookkeeping and two of its own. Only 序号 of the first
    // three counts as a grid column.
    EXPECT_EQ(grid->ColumnCount(), 3);
    EXPECT_EQ(ShownOrder(*grid), (std::vector<QString>{U("序号"), U("名称"), U("备注")}));
    const int status = grid->DataSet().FindColumn("UpdateStatus");
    const int nosort = grid->DataSet().FindColumn("NoSort");
    EXPECT_TRUE(grid->isColumnHidden(status));
    EXPECT_TRUE(grid->isColumnHidden(nosort));
    // Sized to contents: the long names make their column much wider than the short one.
    EXPECT_GT(grid->ColumnByField("名称")->Width(), 2 * grid->ColumnByField("备注")->Width());
    EXPECT_EQ(grid->CellText(0, grid->DataSet().FindColumn("备注")), "x");

    // With a handler, the handler decides about the layout.
    int calls = 0;
    grid->OnLoadColumnsSets = [&] { ++calls; };
    grid->LoadData(Packet({Text("名称")}, {{"a"}}));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(grid->ColumnCount(), 2);
    // Bookkeeping columns cannot be shown.
    TGridColumn hidden(grid, grid->DataSet().FindColumn("NoSort"));
    hidden.SetVisible(true);
    EXPECT_FALSE(hidden.Visible());
}

// Columns sized from their texts' measured characters come out as wide as the style's own
// layout of the same texts makes them.
TEST_F(GridTest, AutoSizedColumnsAreAsWideAsTheStylesLayoutOfTheirTexts) {
    grid->LoadData(Packet({Text("名称"), Text("规格"), Dec("金额"), Text("备注"), Text("空")},
                          {{"阿莫西林胶囊（进口分装）", "0.25g×24粒", "1234567.89", "WAVE Ty AV 7", ""},
                           {"维生素C片", "100mg*100片/瓶", "0.50", "门诊 O'Brien", ""},
                           {"0.9%氯化钠注射液", "250ml:2.25g", "-12.00", "", ""}}));
    // The grid's own widths are kept before resizeColumnsToContents overwrites them with the
    // style's, so that both can be compared.
    std::vector<int> ours;
    for (int c = 0; c < grid->ColumnCount(); ++c) ours.push_back(grid->Column(c).Width());
    grid->resizeColumnsToContents();
    for (int c = 0; c < grid->ColumnCount(); ++c) {
        SCOPED_TRACE(grid->Column(c).FieldName().toStdString());
        // Never narrower (no text is cut); wider by what kerning takes back ("AV", "Ty").
        EXPECT_GE(ours[static_cast<std::size_t>(c)] + 1, grid->Column(c).Width());
        EXPECT_LE(ours[static_cast<std::size_t>(c)], grid->Column(c).Width() + 5);
    }
}

// Every kind of cell looks exactly as the style draws it: plain, right-aligned numbers, centred,
// selected, coloured or bold by the screen, too long (elided) and with the focus; Chinese, kana,
// Hangul, Greek, kerned Latin ("AV", "Ty"), ligatures ("ffi") and scripts mixed in one cell. Each
// cell is drawn twice, shaped the first time and from the learnt glyphs the second, onto images of
// the view's and of the backing store's pixel formats, the second painted at an offset as a
// widget inside a window is, and on a screen of two device pixels a pixel, with the selection
// filling the cell as a table view has it; the last row is drawn only the second time, from
// characters and neighbours that other cells brought.
TEST_F(GridTest, CellsLookAsTheStyleDrawsThem) {
    const std::vector<std::vector<std::string>> rows{
        {"阿莫西林胶囊", "1234.50", "门诊 O'Brien"},
        {"维生素C片（进口分装）特别长特别长特别长特别长特别长特别长的名称", "-0.50", ""},
        {"WAVE Ty AV 7", "12.3400", "0.25g×24粒"},
        {"office fi ffl", "-1234567.89", "Ελληνικά Кириллица"},
        {"ひらがな カタカナ 한국어", "0", "100mg*100片/瓶"},
        {"AV 7", "234.50", "西林胶囊"},
    };
    grid->LoadData(Packet({Text("名称"), Dec("金额"), Text("备注")}, rows));
    const int name = grid->DataSet().FindColumn("名称");
    const int amount = grid->DataSet().FindColumn("金额");
    const int note = grid->DataSet().FindColumn("备注");
    grid->setColumnWidth(name, 150);
    grid->setColumnWidth(amount, 91);
    grid->setColumnWidth(note, 133);
    grid->OnPrepareCanvas = [=](int row, int field, QStyleOptionViewItem& option) {
        if (row == 0 && field == name) option.backgroundBrush = QColor(0xFF, 0xFF, 0xC0);
        if (row == 1 && field == amount) option.palette.setColor(QPalette::Text, Qt::red);
        if (row == 3 && field == amount) option.displayAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
        if (row == 4 && field == note) option.font.setBold(true);
    };
    grid->selectionModel()->select(grid->model()->index(1, name), QItemSelectionModel::Select);
    for (int f : {name, amount, note})
        grid->selectionModel()->select(grid->model()->index(2, f), QItemSelectionModel::Select);
    grid->setCurrentIndex(grid->model()->index(0, amount));
    grid->setFocus();
    QApplication::processEvents();

    // The style's own drawing of the same option.
    struct StyleOnly : QStyledItemDelegate {
        using QStyledItemDelegate::QStyledItemDelegate;
        using QStyledItemDelegate::initStyleOption;
    } style_only(grid);
    struct Target {
        QImage::Format format;
        QPoint offset;
        qreal ratio;  // device pixels per pixel
    };
    const std::vector<Target> targets[] = {
        {{QImage::Format_ARGB32, QPoint(0, 0), 1}},
        {{QImage::Format_ARGB32_Premultiplied, QPoint(7, 3), 1},
         {QImage::Format_ARGB32_Premultiplied, QPoint(0, 0), 2}},
    };
    int checked = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int row = 0; row < static_cast<int>(rows.size()) - 1 + pass; ++row) {
            for (const int field : {name, amount, note}) {
                const QModelIndex index = grid->model()->index(row, field);
                QStyleOptionViewItem option;
                option.initFrom(grid->viewport());
                option.widget = grid;
                option.rect = QRect(QPoint(0, 0), grid->visualRect(index).size());
                option.state &= ~QStyle::State_HasFocus;  // the view's, not the cell's
                option.state |= QStyle::State_Active | QStyle::State_Enabled;
                if (grid->selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
                if (index == grid->currentIndex()) option.state |= QStyle::State_HasFocus;
                option.showDecorationSelected = pass == 1;  // as a table view sets it
                const auto& text = rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(field - name)];
                for (const Target& target : targets[pass]) {
                    SCOPED_TRACE("pass " + std::to_string(pass) + ", ratio " +
                                 std::to_string(target.ratio) + ", " + text);
                    const QSize size =
                        (option.rect.size() + QSize(target.offset.x(), target.offset.y())) *
                        target.ratio;
                    QImage ours(size, target.format), theirs(size, target.format);
                    ours.setDevicePixelRatio(target.ratio);
                    theirs.setDevicePixelRatio(target.ratio);
                    ours.fill(Qt::white);
                    theirs.fill(Qt::white);
                    {
                        QPainter p(&ours);
                        p.translate(target.offset);
                        grid->itemDelegate()->paint(&p, option, index);
                    }
                    {
                        QStyleOptionViewItem opt = option;
                        style_only.initStyleOption(&opt, index);
                        grid->OnPrepareCanvas(index.row(), index.column(), opt);
                        QPainter p(&theirs);
                        p.translate(target.offset);
                        grid->style()->drawControl(QStyle::CE_ItemViewItem, &opt, &p, grid);
                    }
                    EXPECT_TRUE(ours == theirs);
                    ++checked;
                }
            }
        }
    }
    EXPECT_EQ(checked, 15 + 2 * 18);

    // The second pass drew these from learnt glyphs, without shaping; ligatures are always shaped.
    const auto glyphs = TTextGlyphs::Shared();
    QFont bold = grid->font();
    bold.setBold(true);
    for (const char* text : {"阿莫西林胶囊", "1234.50", "门诊 O'Brien", "WAVE Ty AV 7", "0.25g×24粒",
                             "ひらがな カタカナ 한국어", "AV 7", "234.50", "西林胶囊"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(glyphs->Compose(U(text), grid->font()), TTextGlyphs::Composed::Yes);
    }
    EXPECT_EQ(glyphs->Compose(U("100mg*100片/瓶"), bold), TTextGlyphs::Composed::Yes);
    EXPECT_NE(glyphs->Compose(U("100mg*100片/瓶"), grid->font()), TTextGlyphs::Composed::Yes);
    EXPECT_NE(glyphs->Compose(U("office fi ffl"), grid->font()), TTextGlyphs::Composed::Yes);
}

// A line composed from learnt glyphs is placed and drawn as QTextLayout places and draws the same
// text, in every alignment and in lines of odd and even widths; texts never shaped as a whole are
// composed from the characters and neighbours of others.
TEST(TextGlyphsTest, ComposedLinesAreDrawnAsTheirLayout) {
    TTextGlyphs glyphs;
    const QFont font = QApplication::font();
    const auto layout_of = [&](const QString& text, Qt::Alignment align, int width,
                               QTextLayout& layout) {
        layout.setText(text);
        layout.setFont(font);
        layout.setCacheEnabled(true);
        QTextOption option(align);
        option.setWrapMode(QTextOption::ManualWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        return line;
    };
    for (const char* text : {"WAVE Ty AV 7", "1234.50", "阿莫西林胶囊", "0.25g×24粒", "Kerning: LTAVToWa."}) {
        QTextLayout layout;
        const QTextLine line = layout_of(U(text), Qt::AlignLeft, 300, layout);
        EXPECT_EQ(glyphs.Compose(U(text), font), TTextGlyphs::Composed::Unknown);
        glyphs.Learn(U(text), font, layout, line);
    }
    const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    for (const char* text : {"AV 7", "y AV 7", "234.50", "西林胶囊", "0.25g×24粒", "LTAVToWa.", "WAV 7"}) {
        for (const Qt::Alignment align : aligns) {
            for (const int width : {140, 141}) {
                SCOPED_TRACE(std::string(text) + " " + std::to_string(align) + " " + std::to_string(width));
                ASSERT_EQ(glyphs.Compose(U(text), font), TTextGlyphs::Composed::Yes);
                QTextLayout layout;
                const QTextLine line = layout_of(U(text), align | Qt::AlignAbsolute, width, layout);
                EXPECT_EQ(glyphs.Width(), line.naturalTextWidth());
                EXPECT_EQ(glyphs.Height(), line.height());
                QImage ours(160, 30, QImage::Format_ARGB32_Premultiplied), theirs = ours;
                ours.fill(Qt::white);
                theirs.fill(Qt::white);
                {
                    QPainter p(&ours);
                    p.setPen(Qt::black);
                    glyphs.Draw(&p, 5, 4, width, align);
                }
                {
                    QPainter p(&theirs);
                    p.setPen(Qt::black);
                    layout.draw(&p, QPointF(5, 4));
                }
                EXPECT_TRUE(ours == theirs);
            }
        }
    }
    // Neither a pair never seen nor text of a script shaped with joining forms is composed.
    EXPECT_EQ(glyphs.Compose(U("7 VA"), font), TTextGlyphs::Composed::Unknown);
    EXPECT_EQ(glyphs.Compose(U("مرحبا"), font), TTextGlyphs::Composed::Never);
    EXPECT_EQ(glyphs.Compose(U("tab\there"), font), TTextGlyphs::Composed::Never);
}

TEST_F(GridTest, ColumnSettingsRoundTripThroughTheServer) {
    // The server has to be listening before Login, and the settings calls further down work with
    // the session that Login opens.
    test::SiteServer site;
    ServerHost = "127.0.0.1";
    ServerPort = site.port();
    Login("1", test::Md5Hex(test::kAdminPassword));

    LoadItems(3);
    // Never saved: automatic sizing, every column visible.
    LoadColumnsSets(U("Page网格测试"), grid);
    for (int i = 0; i < grid->ColumnCount(); ++i) EXPECT_TRUE(grid->Column(i).Visible());

    // Each entry gives field, position, visible flag, width, display format and title, all as
    // text. 已删除的列 matches no column of the grid and has to be ignored without disturbing the
    // others.
    SetColumnsSets("Page网格测试", {{"金额", "1", "1", "900", "#,##0.00", "总金额"},
                                    {"数量", "2", "0", "60", "", "数量"},
                                    {"已删除的列", "0", "1", "80", "", "旧"}});
    LoadItems(3);
    // The order of applying matters. From 序号, 名称, 数量, 金额, 备注, moving 数量 to 2 changes nothing, and
    // then 金额 to 1 gives the expected order. Taking 金额 first would end with 数量 ahead of 名称.
    LoadColumnsSets(U("Page网格测试"), grid);
    // Applied in the grid's order: 数量 goes to 2, then 金额 to 1, pushing the others right.
    EXPECT_EQ(ShownOrder(*grid),
              (std::vector<QString>{U("序号"), U("金额"), U("名称"), U("数量"), U("备注")}));
    TGridColumn amount = *grid->ColumnByField("金额");
    EXPECT_EQ(amount.Width(), kMaxColumnWidth);  // 900 is taken as 600
    EXPECT_EQ(amount.Title(), U("总金额"));
    EXPECT_EQ(grid->model()->headerData(amount.Field(), Qt::Horizontal).toString(), U("总金额"));
    EXPECT_EQ(grid->CellText(2, amount.Field()), "4.50");
    // Record numbers start at 1, so this is the row CellText calls 0. The value is set through
    // Edit and Post, and Refresh brings it to the screen in the stored format.
    grid->DataSet().SetRecNo(1);
    grid->DataSet().Edit();
    grid->DataSet().SetString(amount.Field(), "12345.5");
    grid->DataSet().Post();
    grid->Refresh();
    EXPECT_EQ(grid->CellText(0, amount.Field()), "12,345.50");
    EXPECT_FALSE(grid->ColumnByField("数量")->Visible());
    EXPECT_EQ(grid->ColumnByField("数量")->Width(), 60);
    // Columns without a setting keep their place, stay visible and get 75 pixels.
    EXPECT_TRUE(grid->ColumnByField("备注")->Visible());
    EXPECT_EQ(grid->ColumnByField("备注")->Width(), kDefaultColumnWidth);

    // Saving writes the present layout, widths capped.
    grid->ColumnByField("备注")->SetWidth(1000);
    SaveColumnsSets(U("Page网格测试"), grid);
    const protocol::TColumnsSets saved = GetColumnsSets("Page网格测试");
    // An ASSERT, because the next lines index into the list. 数量 was stored at position 2 and is
    // saved at 3, where 金额 pushed it; hidden columns are saved too, with their flag at 0.
    ASSERT_EQ(saved.size(), 5u);
    EXPECT_EQ(saved[1], (protocol::TColumnSets{"金额", "1", "1", "600", "#,##0.00", "总金额"}));
    EXPECT_EQ(saved[3], (protocol::TColumnSets{"数量", "3", "0", "60", "", "数量"}));
    EXPECT_EQ(saved[4], (protocol::TColumnSets{"备注", "4", "1", "600", "", "备注"}));
    // The token is global; clearing it keeps later tests from running with a session of a server
    // that is gone.
    SessionToken.clear();
}

TEST_F(GridTest, ColumnChooserListsOnlyRealColumnsAndSavesThroughTheHandler) {
    LoadItems(2);
    QWidget* corner = grid->CornerCell();
    ASSERT_NE(corner, nullptr);
    QTest::mouseClick(corner, Qt::LeftButton);
    EXPECT_FALSE(grid->ColumnChooser()->isVisible());  // not enabled

    grid->SetEnabledColumnSets(true);
    // Hidden beforehand so that the chooser has an unchecked entry to show. It must list hidden
    // columns too, or they could not be brought back.
    grid->ColumnByField("备注")->SetVisible(false);
    QTest::mouseClick(corner, Qt::LeftButton);
    ASSERT_TRUE(grid->ColumnChooser()->isVisible());
    EXPECT_EQ(grid->ColumnChooser()->windowTitle(), U("列设置"));
    QListWidget* list = grid->ColumnChooserList();
    std::vector<QString> names;
    for (int i = 0; i < list->count(); ++i) names.push_back(list->item(i)->text());
    EXPECT_EQ(names, (std::vector<QString>{U("名称"), U("数量"), U("金额"), U("备注")}));
    EXPECT_EQ(list->item(3)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    // The corner click selects nothing.
    EXPECT_EQ(grid->selectionModel()->selectedIndexes().size(), 1);

    list->item(3)->setCheckState(Qt::Checked);
    EXPECT_TRUE(grid->ColumnByField("备注")->Visible());
    // A column switched on in the chooser gets a width of 50, not the 75 given to columns without
    // a setting.
    EXPECT_EQ(grid->ColumnByField("备注")->Width(), 50);
    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(grid->ColumnByField("名称")->Visible());

    int saves = 0;
    grid->OnSaveColumnsSets = [&] { ++saves; };
    // The button calls the handler and closes the window. Where the settings go is left to the
    // handler, so without one set by the test nothing could be counted.
    QTest::mouseClick(grid->ColumnChooserSave(), Qt::LeftButton);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(grid->ColumnChooser()->isVisible());
}

// A key the screen works with ("ID" of a list) stays out of sight: after a reload, in the
// chooser, and against stored settings that would show it.
TEST_F(GridTest, KeyFieldsAreNeverShownNorOffered) {
    LoadItems(2);
    grid->SetKeyFields({U("数量")});
    EXPECT_FALSE(grid->ColumnByField("数量")->Visible());
    LoadItems(3);
    EXPECT_FALSE(grid->ColumnByField("数量")->Visible());
    // The first setting asks for the key column to be visible. The second shows that the rest of
    // the list is still applied.
    ApplyColumnsSets(grid, {{"数量", "1", "1", "80", "", "数量"}, {"备注", "2", "1", "80", "", "备注"}});
    EXPECT_FALSE(grid->ColumnByField("数量")->Visible());
    EXPECT_TRUE(grid->ColumnByField("备注")->Visible());

    grid->SetEnabledColumnSets(true);
    grid->ShowColumnChooser();
    QListWidget* list = grid->ColumnChooserList();
    std::vector<QString> names;
    for (int i = 0; i < list->count(); ++i) names.push_back(list->item(i)->text());
    // Both lists are sorted because the settings above moved columns, and only the set of names
    // matters here.
    std::sort(names.begin(), names.end());
    std::vector<QString> want{U("名称"), U("金额"), U("备注")};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
}

TEST_F(GridTest, EnterPassesOverReadOnlyAndSkipNextAndTabOverNothing) {
    // Forty rows are more than fit, which the scrolling part below relies on.
    LoadItems(40);
    grid->resize(780, 500);
    grid->ColumnByField("序号")->SetReadOnly(true);
    grid->ColumnByField("数量")->SetReadOnly(true);
    // "skipnext" makes Enter pass over the column although it can be edited. Together with the two
    // read-only columns, Enter stops only at 名称 and 备注.
    grid->ColumnByField("金额")->SetValueChecked("skipnext");
    grid->SetSelectedIndex(1);
    ASSERT_EQ(CurrentField(), "名称");

    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(CurrentField(), "备注");
    EXPECT_EQ(grid->currentIndex().row(), 0);
    QTest::keyClick(grid, Qt::Key_Return);  // last editable cell: first editable of the next row
    EXPECT_EQ(CurrentField(), "名称");
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(grid->DataSet().RecNo(), 2u);

    // Deeper down, the 15 rows ahead are scrolled into view.
    const auto shown = [&](int row) {
        const QRect r = grid->visualRect(grid->model()->index(row, grid->currentIndex().column()));
        return grid->viewport()->rect().contains(r);
    };
    const int last_shown = grid->rowAt(grid->viewport()->height() - 1);
    // These bounds keep the row numbers below valid whatever the font height. The furthest row
    // looked at is last_shown + 10, which is at most 39, the last of the 40 rows.
    ASSERT_GT(last_shown, 15);
    ASSERT_LT(last_shown, 30);
    const int start = last_shown - 5;
    // 备注 is the last stop in a row, so the next Enter moves down a row. The row 15 further on is
    // 10 below the last shown one, and it has to be in view afterwards.
    grid->setCurrentIndex(grid->model()->index(start, grid->ColumnByField("备注")->Field()));
    ASSERT_FALSE(shown(start + 15));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex().row(), start + 1);
    EXPECT_TRUE(shown(start + 15));
    EXPECT_TRUE(shown(start + 1));
    // Back near the top for Tab, which visits every shown column, read-only or not, and goes on
    // from 备注 to 序号 of the next row.
    grid->setCurrentIndex(grid->model()->index(1, grid->ColumnByField("名称")->Field()));

    for (const char* expected : {"数量", "金额", "备注", "序号"}) {
        QTest::keyClick(grid, Qt::Key_Tab);
        EXPECT_EQ(CurrentField(), expected);
    }
    EXPECT_EQ(grid->currentIndex().row(), 2);

    // Typing edits the cell; Enter commits it and moves on.
    grid->SetSelectedIndex(1);
    // The first key opens the editor and is also its first character. From then on the editor has
    // the focus, so the keys are sent to the focus widget; "y" is removed again by Backspace and
    // "x" remains.
    QTest::keyClick(grid, 'x');
    ASSERT_NE(QApplication::focusWidget(), grid);  // the cell editor
    QTest::keyClicks(QApplication::focusWidget(), "y");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(CurrentField(), "备注");
    // Enter brought the cell's text into the record, and Post closes the edit so that the stored
    // value can be checked.
    grid->DataSet().Post();
    EXPECT_EQ(grid->DataSet().AsString(grid->DataSet().ColumnIndex("名称")), "x");
    EXPECT_EQ(grid->CellText(2, grid->DataSet().ColumnIndex("名称")), "x");

    // Without Enter2Next, Enter stays.
    grid->SetEnter2Next(false);
    QTest::keyClick(grid, Qt::Key_Return);
    // The current cell is 备注, from where Enter would otherwise lead to 名称 of the next row.
    EXPECT_NE(CurrentField(), "名称");
}

TEST_F(GridTest, ATitleClickDoesNotSortAndThePopupEditorsWriteTheCurrentRow) {
    grid->LoadData(Packet({Text("名称")}, {{"c"}, {"a"}, {"b"}}));
    const int name = grid->DataSet().ColumnIndex("名称");
    QHeaderView* h = grid->horizontalHeader();
    // Five pixels into the section hits the title itself and stays clear of the edge used for
    // resizing.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(name) + 5, h->height() / 2));
    EXPECT_EQ(grid->CellText(0, name), "c");
    EXPECT_EQ(grid->CellText(1, name), "a");

    // The sort rule of the data set does reorder, once the screen refreshes.
    grid->DataSet().SetIndexFieldNames("名称");
    grid->Refresh();
    EXPECT_EQ(grid->CellText(0, name), "a");

    // Popup editors know the grid only as TRelatedGrid, so the test goes through that type. Record
    // 2 is row 1 on screen.
    TRelatedGrid* related = grid;
    grid->DataSet().SetRecNo(2);
    grid->Refresh();
    related->SetCurrentText(U("名称"), U("新值"));
    EXPECT_EQ(grid->CellText(1, name), U("新值"));
    related->SetCurrentText(U("没有的列"), U("x"));
    // An unknown column must end in exactly one message to the user, caught by the fixture's
    // handler.
    ASSERT_EQ(Messages().size(), 1u);
}

// ---- TMyEditGrid

class EditGridTest : public GridTest {
  protected:
    // The base SetUp creates the form, which is the parent of all three controls made here.
    void SetUp() override {
        GridTest::SetUp();
        edit = new TMyEditGrid(&form);
        // The caption ties the edit to the list column of the same name, whose value becomes its
        // text, and KeyName does the same for the key. The label is tied to 余额 in the same way and
        // is filled when a row is taken.
        edit->SetLabelCaption(U("名称"));
        edit->SetKeyName("ID");
        edit->setGeometry(100, 350, 150, 22);
        other = new QLineEdit(&form);
        other->setGeometry(300, 350, 100, 22);
        balance = new TMyLabel(&form);
        balance->SetLabelCaption(U("余额"));
        balance->setGeometry(100, 400, 100, 20);
        edit->show();
        other->show();
        balance->show();
        // Takes the place of a screen's search: it has to fill SearchGrid itself. With SearchByKey
        // the ID must match exactly, otherwise the typed text may stand anywhere in the name. An
        // empty text is found in every name, so it lists everything.
        edit->OnChange = [this] {
            ++searches;
            std::vector<std::vector<std::string>> rows;
            for (const auto& r : data)
                if (edit->SearchByKey()
                        ? r[0] == edit->KeyValue().toStdString()
                        : r[1].find(edit->text().toStdString()) != std::string::npos)
                    rows.push_back(r);
            edit->SearchGrid()->LoadData(Packet({Text("ID"), Text("名称"), Dec("余额")}, rows));
        };
    }

    std::vector<std::vector<std::string>> data{{"7", "张三", "-12.5"}, {"8", "李四", "30"}};
    TMyEditGrid* edit = nullptr;
    QLineEdit* other = nullptr;
    TMyLabel* balance = nullptr;
    int searches = 0;
};

TEST_F(EditGridTest, ThreeQuickKeysMakeOneSearchAndEnterTakesTheRow) {
    edit->setFocus();
    QApplication::processEvents();
    searches = 0;  // entering the empty field listed everything
    edit->SearchGrid()->hide();
    QTest::keyClicks(edit, "abc");
    EXPECT_EQ(searches, 0);
    // The search starts a moment after the last key. The extra wait that follows gives a wrongly
    // started second search time to show up in the counter.
    EXPECT_TRUE(QTest::qWaitFor([&] { return searches > 0; }, 2000));
    QTest::qWait(150);
    EXPECT_EQ(searches, 1);
    EXPECT_TRUE(edit->ListShown());

    // Change the search to find 张三 and take it with Enter.
    edit->clear();
    edit->insert(U("张"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return searches == 2; }, 2000));
    ASSERT_TRUE(edit->ListShown());
    // Placed below the field, as wide as the form allows.
    EXPECT_EQ(edit->SearchGrid()->parentWidget(), &form);
    EXPECT_EQ(edit->SearchGrid()->y(), edit->y() + edit->height());
    // With the geometry from SetUp the list starts at y = 372 (350 + 22) and is 680 wide (800 -
    // 100 - 20).
    EXPECT_EQ(edit->SearchGrid()->width(), form.width() - edit->x() - 20);
    int seted = 0;
    edit->OnSetedValue = [&] { ++seted; };
    // While the list is open, Enter takes its current row: text, key and label are filled,
    // OnSetedValue fires once and the list closes.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), U("张三"));
    EXPECT_EQ(edit->KeyValue(), "7");
    EXPECT_EQ(edit->FieldText(), "7");
    EXPECT_EQ(seted, 1);
    EXPECT_FALSE(edit->ListShown());
    // The negative balance shows in red.
    EXPECT_EQ(balance->text(), "-12.5");
    EXPECT_EQ(balance->palette().color(QPalette::WindowText), QColor(Qt::red));

    // Setting a key runs the search by key and takes the row found, so text and label follow. The
    // red of the negative balance has to go with it.
    edit->SetKeyValue("8");
    EXPECT_EQ(edit->text(), U("李四"));
    EXPECT_EQ(balance->text(), "30");
    EXPECT_NE(balance->palette().color(QPalette::WindowText), QColor(Qt::red));
    edit->SetKeyValue("");  // nothing happens without a key
    EXPECT_EQ(edit->KeyValue(), "8");
}

TEST_F(EditGridTest, ListPlacementAndAnEmptySearchEmptiesTextAndKeyWhenLeft) {
    // At y = 450 only 128 pixels remain under the field, too few for the list, which therefore
    // starts at 240.
    edit->move(100, 450);
    edit->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(edit->ListShown());
    // Near the bottom of the form the list opens above the field.
    EXPECT_EQ(edit->SearchGrid()->y(), edit->y() - 210);
    // A row is taken first so that there are a text, a key and a balance to be emptied later.
    edit->SetKeyValue("7");
    ASSERT_EQ(edit->KeyValue(), "7");

    edit->move(100, 20);
    edit->setFocus();
    edit->insert(U("无此人"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->ListShown() && searches >= 2; }, 2000));
    EXPECT_EQ(edit->SearchGrid()->y(), edit->y() + edit->height());
    EXPECT_EQ(edit->SearchGrid()->DataSet().RecordCount(), 0u);
    // Leaving the field while its search found nothing may not leave a text without a matching
    // record behind, so text, key and label are all cleared.
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(edit->KeyValue(), "");
    EXPECT_EQ(balance->text(), "");
}

// A look-up's full list (the server's cap of 200 rows) drops down like a short one: the keys walk
// it to its end, stopping at the last row, and Enter takes that row.
TEST_F(EditGridTest, AListAsLongAsTheLookUpCapIsWalkedToItsEndAndTaken) {
    data.clear();
    for (int i = 0; i < 200; ++i) data.push_back({std::to_string(1000 + i), "患者" + std::to_string(i), "1"});
    edit->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(edit->ListShown());
    ASSERT_EQ(edit->SearchGrid()->DataSet().RecordCount(), 200u);
    for (int i = 0; i < 25; ++i) QTest::keyClick(edit, Qt::Key_PageDown);  // 250 rows' worth
    QTest::keyClick(edit, Qt::Key_Up);
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->KeyValue(), "1199");
    EXPECT_EQ(edit->text(), U("患者199"));
    EXPECT_FALSE(edit->ListShown());
}

TEST_F(EditGridTest, InGridModeWritesTheRowIntoTheRelatedGrid) {
    grid->LoadData(
        Packet({Text("ID"), Text("名称"), Dec("余额"), Text("备注")}, {{"", "", "", ""}}));
    // 余额 is made read-only for the user, yet taking a row still has to fill it.
    grid->DataSet().SetColumnReadOnly(grid->DataSet().ColumnIndex("余额"), true);
    edit->SetRelatedCtrl(grid);
    // Columns are matched by name between the list and the grid's current row. 备注 has no
    // counterpart in the list.
    edit->SetValue(U("李四"));
    grid->DataSet().Post();
    const auto& ds = grid->DataSet();
    EXPECT_EQ(ds.AsString(ds.ColumnIndex("ID")), "8");
    EXPECT_EQ(ds.AsString(ds.ColumnIndex("余额")), "30");
    EXPECT_TRUE(ds.Column(ds.ColumnIndex("余额")).ReadOnly);  // lifted only while writing
    EXPECT_EQ(grid->CellText(0, ds.ColumnIndex("名称")), U("李四"));
    EXPECT_EQ(balance->text(), "");  // labels are not touched in grid mode

    // A click on a list row takes it by mouse and moves the grid on.
    edit->ResetQuietly();
    // Entering the emptied field lists both people again, so the first list row is 张三.
    edit->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(edit->ListShown());
    TMyGrid* list = edit->SearchGrid();
    grid->SetSelectedIndex(0);
    const QRect first =
        list->visualRect(list->model()->index(0, list->DataSet().ColumnIndex("名称")));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(edit->text(), U("张三"));
    // In grid mode the edit is only laid over a cell, so it hides once the value has been taken.
    EXPECT_TRUE(edit->isHidden());
    EXPECT_EQ(grid->DataSet().AsString(grid->DataSet().ColumnIndex("ID")), "7");
}

TEST_F(GridTest, FooterSumsExactlyUnderItsColumnsAndCellsCanBeLockedOneByOne) {
    grid->LoadData(
        Packet({Text("名称"), Dec("数量"), Dec("金额")},
               {{"纱布", "1", "0.1"}, {"棉签", "2", "0.2"}, {"", "", ""}, {"锁定", "1", "0.25"}}));
    EXPECT_EQ(grid->Footer(), nullptr);
    grid->SetFooter(U("序号"), U("合计"), {U("金额"), U("数量")});
    ASSERT_NE(grid->Footer(), nullptr);
    EXPECT_TRUE(grid->Footer()->isVisible());
    // The footer sits at the bottom of the rows' area.
    EXPECT_EQ(grid->Footer()->geometry().bottom(), grid->viewport()->geometry().bottom());
    EXPECT_EQ(grid->FooterText(U("序号")), U("合计"));
    EXPECT_EQ(grid->FooterText(U("名称")), QString());
    // The sum is an integer in ten-thousandths: 0.55 is 5500. Adding integers avoids the small
    // errors that binary fractions would bring, and the empty row adds nothing.
    EXPECT_EQ(grid->ColumnSum(U("金额")), 5500);        // 0.1 + 0.2 + 0.25, exactly
    EXPECT_EQ(grid->FooterText(U("金额")), U("0.55"));  // as many places as the values
    EXPECT_EQ(grid->FooterText(U("数量")), U("4"));
    grid->ColumnByField(U("金额"))->SetDisplayFormat(U("0.000"));
    EXPECT_EQ(grid->FooterText(U("金额")), U("0.550"));
    // An edit is summed at once.
    QAbstractItemModel* m = grid->model();
    ASSERT_TRUE(m->setData(m->index(1, grid->DataSet().ColumnIndex("金额")), U("0.3")));
    // 0.2 was replaced by 0.3, so the sum goes from 0.55 to 0.65, shown with the three places of
    // the format set above.
    EXPECT_EQ(grid->FooterText(U("金额")), U("0.650"));

    // One cell of an editable column refuses edits, the others of the column take them.
    const int amount = grid->DataSet().ColumnIndex("金额");
    // The callback gets the row as shown, so the name is read with ViewString, which takes that
    // same row, and not through the current record.
    grid->OnCellReadOnly = [this](int row, int) {
        return grid->DataSet().ViewString(static_cast<std::size_t>(row),
                                          grid->DataSet().ColumnIndex("名称")) == "锁定";
    };
    // The lock has to hold twice: the flags keep an editor from opening, and setData refuses a
    // value that arrives without one.
    EXPECT_FALSE(m->flags(m->index(3, amount)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(m->index(0, amount)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->setData(m->index(3, amount), U("9")));
    EXPECT_EQ(grid->DataSet().ViewString(3, amount), "0.25");
    EXPECT_TRUE(m->setData(m->index(0, amount), U("9")));

    // Scrolled to the end, the last of many rows shows above the footer.
    std::vector<std::vector<std::string>> many;
    // Sixty rows overflow the grid, and 60 times 0.01 must give 0.60 exactly.
    for (int i = 0; i < 60; ++i) many.push_back({"行" + std::to_string(i), "1", "0.01"});
    grid->LoadData(Packet({Text("名称"), Dec("数量"), Dec("金额")}, many));
    // Layout and scroll range are updated through events, so these are processed before scrolling
    // and again before measuring.
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->FooterText(U("金额")), U("0.60"));
    grid->scrollToBottom();
    QCoreApplication::processEvents();
    const QRect last = grid->visualRect(m->index(59, grid->DataSet().ColumnIndex("名称")));
    ASSERT_TRUE(last.isValid());
    // The row is measured in viewport coordinates and the footer in the grid's, hence the mapping.
    // The row's bottom may touch the footer's top but not pass it.
    EXPECT_LE(grid->viewport()->mapTo(grid, last.bottomLeft()).y(),
              grid->Footer()->geometry().top());
    EXPECT_GE(grid->viewport()->mapTo(grid, last.topLeft()).y(), 0);
}

TEST(FormatDisplayTest, NumbersAndDates) {
    // A second part after ";" is used for negative numbers and replaces the minus sign, "#" drops
    // a trailing zero, and text that is no number passes unchanged. In dates, n stands for minutes
    // and a single m or d has no leading zero. 2.675 is the telling case: as a double it lies
    // slightly below that value and would round to 2.67.
    const std::vector<std::tuple<const char*, const char*, const char*>> cases{
        {"1234.5", "0.00", "1234.50"},
        {"1234567.125", "#,##0.00", "1,234,567.13"},
        {"-3", "0.00;(0.00)", "(3.00)"},
        {"2.50", "0.##", "2.5"},
        {"abc", "0.00", "abc"},
        {"2024-03-05 08:07:09", "yyyy-mm-dd hh:nn", "2024-03-05 08:07"},
        {"2024-03-05", "yyyy年m月d日", "2024年3月5日"},
        {"", "0.00", ""},
        // Amounts are rounded from their decimal text, half away from zero.
        {"2.675", "0.00", "2.68"},
        {"-2.675", "0.00", "-2.68"},
        {"0.30000000000000004", "0.00", "0.30"},
    };
    for (const auto& [text, format, expected] : cases)
        EXPECT_EQ(FormatDisplay(U(text), U(format)), U(expected)) << text << " " << format;
}

}  // namespace
}  // namespace orvane::client
