// The table list in its two orders, the code-pair masks, and the copying
// of the built-in layout tables into a call's work areas.
#include <cstring>

#include "layout_data.h"
#include "reader.h"

namespace fdr {
namespace {

// Order B, the numbering of the in-memory form.
const TableRow kOrderB[kTables] = {
    {0, 0, 1, 0, 2, 0, 0x3800, 0},  // 0
    {140, 136, 4, 0, 1, 0, 0x2000, 0},  // 1
    {324, 262, 0, 0, 0, 0, 0x0000, 0},  // 2
    {348, 376, 5, 0, 3, 0, 0x1000, 0},  // 3
    {352, 378, 7, 0, 1, 0, 0x1000, 0},  // 4
    {328, 260, 8, 0, 1, 0, 0x1000, 0},  // 5
    {160, 224, 9, 0, 13, 0, 0x3000, 0},  // 6
    {164, 226, 10, 1, 1, 0, 0x3000, 0},  // 7
    {168, 228, 11, 1, 1, 0, 0x3000, 0},  // 8
    {176, 232, 12, 1, 1, 0, 0x1000, 0},  // 9
    {180, 234, 13, 1, 2, 0, 0xF000, 0},  // 10
    {184, 236, 21, 1, 5, 0, 0xF000, 0},  // 11
    {188, 238, 24, 1, 3, 0, 0x1000, 0},  // 12
    {192, 240, 27, 1, 2, 0, 0x1000, 0},  // 13
    {332, 368, 31, 1, 2, 0, 0x1000, 0},  // 14
    {336, 370, 0, 2, 6, 0, 0xF600, 0},  // 15
    {300, 356, 34, 1, 1, 0, 0x1000, 0},  // 16
    {304, 358, 35, 1, 1, 0, 0x2000, 0},  // 17
    {272, 380, 36, 1, 1, 0, 0x1000, 0},  // 18
    {276, 382, 0, 2, 7, 0, 0x6400, 0},  // 19
    {212, 250, 37, 2, 4, 0, 0x3000, 0},  // 20
    {148, 0, 44, 2, 8, 0, 0xE000, 0},  // 21
    {196, 242, 45, 1, 15, 0, 0xB000, 0},  // 22
    {216, 252, 47, 1, 3, 0, 0x3000, 0},  // 23
    {220, 254, 49, 1, 3, 0, 0x1000, 0},  // 24
    {340, 372, 0, 0, 9, 0, 0x6C00, 0},  // 25
    {344, 374, 0, 0, 9, 0, 0x6C00, 0},  // 26
    {308, 360, 51, 1, 1, 0, 0x1000, 0},  // 27
    {200, 244, 54, 1, 2, 0, 0x1000, 0},  // 28
    {320, 318, 60, 1, 1, 0, 0x1000, 0},  // 29
    {268, 362, 61, 1, 11, 0, 0x9400, 0},  // 30
    {128, 132, 62, 0, 12, 0, 0x9400, 0},  // 31
    {64, 0, 0, 0, 0, 0, 0x0000, 0},  // 32
    {512, 768, 90, 0, 3, 0, 0x1000, 0},  // 33
    {516, 770, 92, 0, 14, 0, 0x9000, 0},  // 34
    {520, 772, 94, 0, 3, 0, 0x1000, 0},  // 35
    {524, 774, 96, 0, 1, 0, 0x1000, 0},  // 36
    {528, 776, 97, 0, 1, 0, 0x1000, 0},  // 37
    {532, 778, 98, 0, 16, 0, 0x8000, 0},  // 38
    {536, 780, 100, 0, 16, 0, 0x8000, 0},  // 39
    {540, 782, 102, 0, 3, 0, 0x1000, 0},  // 40
    {544, 784, 104, 2, 16, 0, 0x9000, 0},  // 41
    {548, 786, 107, 0, 2, 0, 0x3800, 0},  // 42
    {552, 788, 109, 2, 16, 0, 0xB000, 0},  // 43
    {556, 790, 112, 2, 16, 0, 0xB000, 0},  // 44
    {560, 792, 115, 2, 16, 0, 0xB000, 0},  // 45
    {564, 794, 118, 2, 16, 0, 0x9000, 0},  // 46
    {568, 796, 121, 2, 16, 0, 0xB000, 0},  // 47
    {572, 798, 123, 2, 16, 0, 0xB000, 0},  // 48
    {576, 800, 126, 2, 16, 0, 0x9000, 0},  // 49
    {580, 802, 128, 2, 16, 0, 0xB000, 0},  // 50
    {584, 804, 131, 2, 16, 0, 0xB000, 0},  // 51
    {588, 806, 134, 2, 16, 0, 0xB000, 0},  // 52
    {592, 808, 137, 2, 16, 0, 0x9000, 0},  // 53
    {596, 810, 139, 2, 16, 0, 0x9000, 0},  // 54
    {600, 812, 141, 2, 3, 0, 0x1000, 0},  // 55
    {604, 814, 143, 2, 3, 0, 0x3000, 0},  // 56
    {608, 816, 145, 2, 16, 0, 0x9000, 0},  // 57
    {612, 818, 147, 2, 16, 0, 0x9000, 0},  // 58
    {616, 820, 149, 2, 3, 0, 0x3000, 0},  // 59
    {620, 822, 151, 2, 1, 0, 0x1000, 0},  // 60
    {624, 824, 152, 2, 18, 0, 0x9000, 0},  // 61
    {628, 826, 154, 2, 16, 0, 0x9000, 0},  // 62
    {0, 0, 0, 3, 10, 0, 0xFFFF, 0},  // 63
    {280, 264, 63, 1, 1, 0, 0x3000, 0},  // 64
    {284, 260, 64, 1, 1, 0, 0x0000, 0},  // 65
    {204, 246, 65, 2, 17, 0, 0xF000, 0},  // 66
    {288, 312, 72, 1, 4, 0, 0x7000, 0},  // 67
    {208, 248, 83, 1, 1, 0, 0x3000, 0},  // 68
    {292, 314, 84, 1, 3, 0, 0x1000, 0},  // 69
    {296, 316, 87, 1, 3, 0, 0x1000, 0},  // 70
    {0, 0, 0, 3, 10, 0, 0xFFFF, 0},  // 71
};

// 0x0000 for two VUD codes, 0x0400 within one of the families {3, 7}, {4},
// {5, 6}, 0xE400 for every other pair.
int family(int code) { return code <= 2 ? 0 : code == 3 || code == 7 ? 1 : code == 4 ? 2 : 3; }
// The test for two VUD codes has to come first: family puts codes 0 to 2 together, so the
// comparison alone would give such a pair 0x0400 instead of 0x0000.
WORD pairMask(int file, int target) {
  if (file <= 2 && target <= 2) return 0x0000;
  return family(file) == family(target) ? 0x0400 : 0xE400;
}

}  // namespace

// Points the context at work areas that the caller owns. This must run before fcrlayouttbl and
// fcrtbllist, which write through these pointers, and the pointers must be dropped before the
// areas go away; fcwmain keeps them on its stack and clears the pointers on its way out.
void zeroWorkAreas(FormDefContext* context, WorkAreas* work) {
  std::memset(work, 0, sizeof *work);
  context->tableList = work->rows;
  context->layouts = work->layouts;
  context->templates = work->templates;
  context->pairMasks = work->pairMasks;
}

// Fills the layouts and templates by plain copies of the built-in tables and computes the pair
// masks. The sizes come from the built-in tables, so the work areas must be at least as large.
INT fcrlayouttbl(FormDefContext* context) {
  std::memcpy(context->layouts, kBuiltinLayouts, sizeof kBuiltinLayouts);
  std::memcpy(context->templates, kBuiltinTemplates, sizeof kBuiltinTemplates);
  // The masks form an 8 by 8 grid, file code first: file 4 with target 3 is entry 4 * 8 + 3 = 35
  // and gets 0xE400, because the two codes are in different families.
  WORD* masks = pairMasks(context);
  for (int f = 0; f < 8; ++f)
    for (int t = 0; t < 8; ++t) masks[f * 8 + t] = pairMask(f, t);
  context->loadTables = 0;
  return 0;
}

// Order A holds table 68 at row 63 and tables 63 to 67 one row later; rows
// 30 to 32 end with class 2.
INT fcrtbllist(FormDefContext* context, int orderA) {
  // The list is rebuilt from the constant order B on each call, so calling again, with the same
  // order or the other one, never shifts rows twice.
  TableRow* r = rows(context);
  std::memcpy(r, kOrderB, sizeof kOrderB);
  if (orderA == 1) {
    // After this, row 63 has position slot 208, row 64 has no slots and row 65 has slot 280. That
    // is why the slot functions add the order flag to the row numbers 63 to 65.
    r[63] = kOrderB[68];
    // The source is kOrderB and not r: moving rows up by one inside r in this direction would copy
    // the already replaced row 63 into all the rows after it.
    for (int t = 63; t <= 67; ++t) r[t + 1] = kOrderB[t];
    // Rows 30 to 32 lie outside the moved range, so they keep their numbers in both orders and
    // differ just in this class.
    for (int t = 30; t <= 32; ++t) r[t].endClass = 2;
  }
  // The result is 1 for either order and tells the caller nothing about which list was built.
  return 1;
}

}  // namespace fdr
