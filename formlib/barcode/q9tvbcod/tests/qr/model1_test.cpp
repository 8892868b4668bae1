// QR Code model 1 symbols drawn through the entry and read back.
#include <cstdlib>
#include <string>

#include "qr_support.h"

namespace {

using namespace bcodtest;

// The folder whose node_modules hold zxing-wasm: ZUN_NODE_MODULES, else
// the one scripts/setup installs into.
std::string nodeModules() {
  const char* folder = std::getenv("ZUN_NODE_MODULES");
  return folder && *folder ? folder : ZUN_NODE_MODULES_DEFAULT;
}

std::string zxingWasm(const std::string& png) {
  return run("node " + std::string(ZUN_TEST_SOURCE_DIR) + "/tests/qr/read_qr.mjs " + png + " \"" + nodeModules() +
             "\" 2>&1");
}

bool zxingWasmInstalled() {
  return run("cd \"" + nodeModules() + "\" && node -e \"require.resolve('zxing-wasm/reader')\" 2>/dev/null && echo yes") ==
         "yes";
}

// Versions 1 to 12 at every level, single and several blocks. Versions 13
// and 14 are left out: the reader takes their codeword count as the level
// L data and error-correction codewords (540 and 609), while the symbol
// holds 542 and 610 blocks of eight modules, so it refuses them whatever
// they hold.
TEST(QrModelOne, ReadBackByZxingWasm) {
  if (!zxingWasmInstalled()) GTEST_SKIP() << "zxing-wasm not found (scripts/setup installs it)";
  struct Case {
    std::string data;
    int version, ecc;
  };
  const Case cases[] = {
      {"MODEL ONE 1", 1, 15},         {std::string(60, '3'), 2, 7}, {"Model one 3", 3, 25},
      {"MODEL ONE, 4", 4, 30},        {std::string(80, 'Q'), 5, 15}, {"model one: six", 6, 7},
      {"MODEL ONE 7", 7, 7},          {"MODEL ONE 7H", 7, 30},      {"MODEL ONE 8", 8, 15},
      {std::string(150, '8'), 8, 7},  {"MODEL ONE 9", 9, 25},       {"MODEL ONE 10", 10, 30},
      {std::string(300, 'X'), 11, 7}, {"MODEL ONE 11", 11, 15},     {std::string(200, 'z'), 12, 25},
      {"MODEL ONE 12", 12, 30}};
  for (const Case& c : cases) {
    TwoDCodeParam p{};
    p.dwFlags = TDF_VERSION | TDF_ECC | TDF_MODULE_SIZE;
    p.lVersion = c.version;
    p.lEccPercent = c.ecc;
    p.lModuleWidth = p.lModuleHeight = 8;
    const int side = (17 + 4 * c.version + 8) * 8;
    Canvas canvas(side, side);
    RECT r{0, 0, side, side};
    const TwoDCodeSegment s{TDM_AUTO, static_cast<LONG>(c.data.size()), c.data.data()};
    short error = 0;
    ASSERT_TRUE(F2DCodeDraw(canvas.dc, &r, TDK_QR_MODEL1, 1, &s, &p, &error)) << error;
    const std::string png =
        savePng(canvas.dc, "qr_model1_" + std::to_string(c.version) + "_" + std::to_string(c.ecc));
    EXPECT_EQ(zxingWasm(png), c.data) << "version " << c.version << ", " << c.ecc << "%";
  }
}

}  // namespace
