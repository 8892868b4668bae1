// QR Code model 1 symbols drawn through the entry and read back.
#include <string>

#include "qr_support.h"

namespace {

using namespace bcodtest;

// zxing-wasm's answer for a PNG; empty when the package is not installed.
std::string zxingWasm(const std::string& png) {
  return run("node " + std::string(ZUN_TEST_SOURCE_DIR) + "/tests/qr/read_qr.mjs " + png + " 2>/dev/null");
}

bool zxingWasmInstalled() {
  return run("cd \"${ZUN_NODE_MODULES:-.}\" && node -e \"require.resolve('zxing-wasm/reader')\" 2>/dev/null && echo "
             "yes") == "yes";
}

TEST(QrModelOne, ReadBackByZxingWasm) {
  if (!zxingWasmInstalled()) GTEST_SKIP() << "zxing-wasm not found (set ZUN_NODE_MODULES)";
  struct Case {
    std::string data;
    int version, ecc;
  };
  // Versions 1 to 6 at every level; the larger versions are not read back
  // yet (see docs/barcodes.md).
  const Case cases[] = {{"MODEL ONE 1", 1, 15},  {std::string(60, '3'), 2, 7},  {"Model one 3", 3, 25},
                        {"MODEL ONE, 4", 4, 30}, {std::string(80, 'Q'), 5, 15}, {"model one: six", 6, 7}};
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
    const std::string png = savePng(canvas.dc, "qr_model1_" + std::to_string(c.version));
    EXPECT_EQ(zxingWasm(png), c.data) << c.version;
  }
}

}  // namespace
