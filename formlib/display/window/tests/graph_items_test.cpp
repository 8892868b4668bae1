// Graph items with the simulated graph library (outside/w7agraph): the
// library loaded once a session, its failures, and the bars of its data
// where the fixed space puts them on the item's background.
#include <fstream>

#include "raster_fixture.h"

namespace {

using md10_test::ModulePath;
using md10_test::Raster;
using md10_test::Session;

constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr BYTE kYellowSlot = 3;

typedef void (*FailInit)(int);
typedef void (*Calls)(int*, int*, int*);

// A shown I/O window with 10 x 10-pixel cells and an item of 20 x 10
// cells (200 x 100 pixels) on a yellow background.
class GraphItems : public testing::Test {
 protected:
  void SetUp() override {
    session_->drawing.colours[kYellowSlot] = kYellow;
    ShowWindow(session_->frameWindow, SW_SHOWNORMAL);
    block_ = session_.addIoWindow();
    MoveWindow(block_->window, 0, 0, 240, 160, FALSE);
    block_->draw.window = block_->window;
    block_->cellWidth = 10;
    block_->cellHeight = 10;
    block_->originColumn = 1;
    block_->originLine = 1;
    std::memcpy(item_.links.tag, "PICT", 4);
    item_.column = 1;
    item_.row = 1;
    item_.columns = 20;
    item_.rows = 10;
    item_.background = kYellowSlot;
    data_ = std::string(ZUN_TEST_OUT_DIR) + "/md10_graph_data.txt";
    std::ofstream(data_) << "2500\n5000\n";
  }
  void TearDown() override {
    MdwFreeGraphPicture(&item_.graph);
    if (session_->graphLibrary) MdwFreeGraph(session_.get());
  }
  LONG load(const std::string& data, char code[2]) {
    return MdwLoadGraph(block_->window, &item_, &item_.graph, nullptr, data.c_str(), code);
  }

  Session session_{2};
  PCT* block_ = nullptr;
  MdPictureItem item_{};
  std::string data_;
};

TEST_F(GraphItems, WithoutTheLibraryTheFirstGraphFails) {
  ModulePath none("no_such_folder");
  char code[2] = {' ', ' '};
  EXPECT_EQ(load(data_, code), -1);
  EXPECT_EQ(session_->graphLibrary, nullptr);
  EXPECT_EQ(session_->graphWork, nullptr);
  EXPECT_EQ(item_.graph.memoryDc, nullptr);
  // A form without graph items shows as usual: its repaint draws nothing
  // of a graph.
  InvalidateRect(block_->window, nullptr, FALSE);
  UpdateWindow(block_->window);
  EXPECT_EQ(MdwFreeGraph(session_.get()), -1);
}

TEST_F(GraphItems, BarsStandInTheFixedSpaceOnTheBackground) {
  ModulePath graph("graph");
  char code[2] = {' ', ' '};
  ASSERT_EQ(load(data_, code), 0);
  ASSERT_NE(item_.graph.memoryDc, nullptr);
  MdfListAppend(&block_->images, &item_.links);
  ASSERT_EQ(MdwDrawImageItem(block_, &item_), 0);
  const Raster r = md10_test::windowRaster(block_->window, "md10_graph_bars");
  MdfListUnlink(&block_->images, &item_.links);
  ASSERT_EQ(r.width, 240);
  // Logical (0, 0) is the item's centre (100, 50), y upward: the bar of
  // 2500 rises a quarter of the height, the bar of 5000 to the top.
  EXPECT_EQ(r.at(50, 40), kBlack);
  EXPECT_EQ(r.at(50, 20), kYellow);
  EXPECT_EQ(r.at(150, 5), kBlack);
  EXPECT_EQ(r.at(150, 45), kBlack);
  for (POINT p : {POINT{50, 60}, POINT{150, 60}, POINT{10, 40}, POINT{100, 40}, POINT{190, 5}})
    EXPECT_EQ(r.at(p.x, p.y), kYellow) << p.x << "," << p.y;
  const md10_test::Box box =
      md10_test::trimmedBox(md10_test::savedPng(block_->window, "md10_graph_box"), 0, 0, 200, 100);
  EXPECT_EQ(box.y, 0);
  EXPECT_EQ(box.x, 25);
  EXPECT_LE(box.y + box.height, 50);
}

TEST_F(GraphItems, OneLoadASessionAndTheLibrarysOwnCodes) {
  ModulePath graph("graph");
  char code[2] = {' ', ' '};
  session_->codeKind = 2;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(load(data_, code), 0) << i;
  HMODULE library = GetModuleHandleA("w7agraph.dll");
  ASSERT_EQ(library, session_->graphLibrary);
  int inits = 0, generates = 0, mode = 0;
  MdwBindEntry<Calls>(library, "ZunSimGraphCalls")(&inits, &generates, &mode);
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(generates, 3);
  EXPECT_EQ(mode, 1);  // code kind 2
  // A missing data file: the library's code in the caller's area.
  EXPECT_EQ(load(data_ + ".missing", code), -4);
  EXPECT_EQ(std::string(code, 2), "GX");
  session_->codeKind = 0;
  ASSERT_EQ(load(data_, code), 0);
  MdwBindEntry<Calls>(library, "ZunSimGraphCalls")(&inits, &generates, &mode);
  EXPECT_EQ(mode, 2);
  // One free unloads it: the session held one reference for all items.
  EXPECT_EQ(MdwFreeGraph(session_.get()), 0);
  EXPECT_EQ(GetModuleHandleA("w7agraph.dll"), nullptr);
}

TEST_F(GraphItems, AFailedInitialisationGivesMinusThree) {
  ModulePath graph("graph");
  HMODULE own = LoadLibraryA("w7agraph.dll");
  ASSERT_NE(own, nullptr);
  MdwBindEntry<FailInit>(own, "ZunSimGraphFailInit")(1);
  char code[2] = {' ', ' '};
  EXPECT_EQ(load(data_, code), -3);
  EXPECT_EQ(session_->graphLibrary, nullptr);
  MdwBindEntry<FailInit>(own, "ZunSimGraphFailInit")(0);
  EXPECT_EQ(load(data_, code), 0);
  FreeLibrary(own);
}

}  // namespace
