// The export table: every entry answers by name and by its ordinal.
#include <string>

#include "test_support.h"
#include "w32base/module.h"

namespace {

// Loads the built module at run time and checks its export table from both sides: each listed name
// and ordinal must lead to one address, the ordinals must form an unbroken run, and the numbers
// next to that run and an internal name must not resolve. A short image session then runs through
// function pointers taken by ordinal alone, so that a number bound to the wrong function shows up
// in behaviour too. The module has to stay loaded until the last of those pointers has been
// called.
struct Export {
  const char* name;
  WORD ordinal;
};

// The entry at ordinal of the loaded module, as the type of the function f.
template <class F>
F* entryAt(HMODULE module, WORD ordinal, F*) {
  // The third argument only lets the compiler deduce F, its value is ignored: passing &Ipi004
  // yields a pointer of that signature. The step through void* converts between function pointer
  // types that are otherwise unrelated.
  return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCE(ordinal))));
}

// Rows need not follow the order of the ordinals (Ipi704 at 97 comes after Ipi705w at 103), but
// together they fill 2 to 106 without a gap.
const Export kExports[] = {
    {"Ipi000", 2},   {"Ipi000a", 3},   {"Ipi000b", 4},  {"Ipi000c", 5},  {"Ipi000d", 6},   {"Ipi000e", 7},
    {"Ipi000f", 8},  {"Ipi000g", 9},   {"Ipi000h", 10}, {"Ipi000i", 11}, {"Ipi000j", 12},  {"Ipi000k", 13},
    {"Ipi000l", 14}, {"Ipi000m", 15},  {"Ipi000n", 16}, {"Ipi000o", 17}, {"Ipi000p", 18},  {"Ipi000p2", 19},
    {"Ipi000q", 20}, {"Ipi000q2", 21}, {"Ipi000z", 22}, {"Ipi001", 23},  {"Ipi002", 24},   {"Ipi003b", 25},
    {"Ipi004", 26},  {"Ipi005", 27},   {"Ipi005a", 28}, {"Ipi006", 29},  {"Ipi006a", 30},  {"Ipi007", 31},
    {"Ipi007a", 32}, {"Ipi008", 33},   {"Ipi008a", 34}, {"Ipi010", 35},  {"Ipi011", 36},   {"Ipi097", 37},
    {"Ipi098", 38},  {"Ipi099", 39},   {"Ipi600", 84},  {"Ipi601", 85},  {"Ipi603", 86},   {"Ipi605", 87},
    {"Ipi609", 88},  {"Ipi700", 89},   {"Ipi701", 90},  {"Ipi702", 91},  {"Ipi702x", 92},  {"Ipi702z", 93},
    {"Ipi703", 94},  {"Ipi703x", 95},  {"Ipi703z", 96}, {"Ipi705", 98},  {"Ipi703w", 101}, {"Ipi705w", 103},
    {"Ipi704", 97},  {"Ipi704w", 102}, {"Ipi102", 40},  {"Ipi103", 41},  {"Ipi104", 42},   {"Ipi105", 43},
    {"Ipi105a", 44}, {"Ipi106", 45},   {"Ipi132", 62},  {"Ipi135", 99},  {"Ipi101", 100},  {"Ipi136", 104},
    {"Ipi137", 105}, {"Ipi107", 46},   {"Ipi200", 65},  {"Ipi201", 66},  {"Ipi202", 67},   {"Ipi203", 68},
    {"Ipi109", 48},  {"Ipi110", 49},   {"Ipi112", 51},  {"Ipi111", 50},  {"Ipi115", 52},   {"Ipi108", 47},
    {"Ipi120", 53},  {"Ipi130", 61},   {"Ipi121", 54},  {"Ipi122", 55},  {"Ipi125", 56},   {"Ipi125a", 57},
    {"Ipi126", 58},  {"Ipi127", 59},   {"Ipi129", 60},  {"Ipi133", 63},  {"Ipi134", 64},   {"Ipi501", 70},
    {"Ipi502", 71},  {"Ipi503", 72},   {"Ipi508", 75},  {"Ipi506", 73},  {"Ipi507", 74},   {"Ipi500", 69},
    {"Ipi509", 106}, {"Ipi561", 76},   {"Ipi562", 77},  {"Ipi563", 78},  {"Ipi564", 79},   {"Ipi565", 80},
    {"Ipi566", 81},  {"Ipi567", 82},   {"Ipi568", 83},
};

TEST(Exports, EveryEntryAnswersByNameAndOrdinal) {
  HMODULE module = LoadLibraryA(ZUN_TEST_BIN_DIR "/q9tvipid.so");
  ASSERT_NE(module, nullptr);
  for (const Export& entry : kExports) {
    FARPROC byName = GetProcAddress(module, entry.name);
    EXPECT_NE(byName, nullptr) << entry.name;
    // Two failed lookups would compare equal here, so the null check above is what catches an
    // entry missing both ways.
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(entry.ordinal)), byName) << entry.name;
  }
  // The whole table: 105 names at the ordinals 2 to 106.
  EXPECT_EQ(std::size(kExports), 105u);
  // A repeated ordinal in the table would still leave 105 rows, so the module is asked for each
  // number on its own.
  for (WORD ordinal = 2; ordinal <= 106; ++ordinal) {
    EXPECT_NE(GetProcAddress(module, MAKEINTRESOURCE(ordinal)), nullptr) << ordinal;
  }
  // An export added at the end takes 107 and fails here until the table and the limits are
  // extended.
  for (WORD unbuilt : {1, 107}) {
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(unbuilt)), nullptr) << unbuilt;
  }
  EXPECT_EQ(GetProcAddress(module, "imgAlloc"), nullptr) << "internal helpers stay hidden";

  // The converter's road through the loaded module: open, create, set, read, delete, close.
  auto open = entryAt(module, 26, &Ipi004);
  // The compiler cannot check that number and function belong together, so each pair here must
  // match its row in kExports.
  auto create = entryAt(module, 4, &Ipi000b);
  auto setAttributes = entryAt(module, 29, &Ipi006);
  auto getAttributes = entryAt(module, 27, &Ipi005);
  auto remove = entryAt(module, 24, &Ipi002);
  auto close = entryAt(module, 23, &Ipi001);
  ImgContext context = open(nullptr);
  ASSERT_NE(context, nullptr);
  ImgObject image = create(context, nullptr, nullptr, nullptr, 0);
  ASSERT_NE(image, nullptr);
  const ImgAttr bmp[] = {{"fileFormat", 225}, {"xResolution", 3780}};
  EXPECT_EQ(setAttributes(context, image, bmp, 2), 0);
  std::intptr_t resolution = 0;
  // For a read, the value field carries the address that receives the result. It starts at 0, so
  // 3780 can only come from the call.
  const ImgAttr read{"xResolution", reinterpret_cast<std::intptr_t>(&resolution)};
  EXPECT_EQ(getAttributes(context, image, &read, 1), 0);
  EXPECT_EQ(resolution, 3780);
  EXPECT_EQ(remove(context, image), 0);
  EXPECT_EQ(close(context), 0);
  // The pointers above lead into the module, so unloading it comes last.
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
