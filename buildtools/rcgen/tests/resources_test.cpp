// The resource compiler's output as the layer reads it: tests/sample.resources
// is this program's resource table. Its dialogs open where their dialog units
// say, its strings come back in code page 932 as iconv converts the source,
// its bitmap and icon are read by ImageMagick and by the layer alike, and a
// faulty description fails the compiler with its file and line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sample.h"
#include "w32gdi/w32gdi.h"
#include "w32user/commctrl.h"
#include "w32user/w32user.h"

namespace {

// Compares compiled resources with expectations written out here and with what command-line tools
// make of the same bytes. The helpers fetch raw resource bytes, run shell commands and turn
// pictures into maps of pixels; the picture tests put file headers before the raw bytes so that
// the tools can read them. Other tests open dialogs and load strings and pictures by the usual
// calls. The last one runs the compiler itself on small faulty texts. Scratch files go to the
// directory in the environment variable ZUN_HOME, which must be set.
std::string scratch(const std::string& name) { return std::string(std::getenv("ZUN_HOME")) + "/" + name; }

// The status is the exit code, or -1 if the command did not end by exiting.
struct Outcome {
  int status;
  std::string output;
};

// Error output is joined to the normal output, so a test can look for a fault's message. The
// command passes through the shell, which is why callers put paths in single quotes.
Outcome run(const std::string& command) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t n; p && (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  const int status = p ? pclose(p) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// command reads it.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The length is passed along, so n counts no terminating zero. The result has to fit 256 bytes.
std::string cp932(const std::u16string& text) {
  char out[256] = {};
  const int n =
      WideCharToMultiByte(932, 0, text.c_str(), static_cast<int>(text.size()), out, sizeof out, nullptr, nullptr);
  return std::string(out, static_cast<size_t>(n));
}

HMODULE self() { return GetModuleHandleA(nullptr); }

// A resource that is not found gives an empty string, which the tests use to check for absence.
std::string resourceBytes(LPCSTR name, LPCSTR type) {
  HRSRC found = FindResourceA(self(), name, type);
  if (!found) return "";
  return std::string(static_cast<const char*>(LockResource(LoadResource(self(), found))),
                     SizeofResource(self(), found));
}

// Appends the value's bytes as they lie in memory. Bitmap and icon files want the low byte first,
// which a little-endian machine supplies.
template <class T>
void put(std::string& bytes, T value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// ImageMagick's "txt:" listing of a picture: each pixel's #RRGGBB[AA].
std::map<std::pair<int, int>, std::string> pixelsOf(const std::string& file) {
  const Outcome r = run("convert '" + file + "' txt:-");
  EXPECT_EQ(r.status, 0) << r.output;
  std::map<std::pair<int, int>, std::string> pixels;
  std::istringstream in(r.output);
  std::string line;
  while (std::getline(in, line)) {
    int x = 0, y = 0;
    const size_t hash = line.find('#');
    // The listing opens with a line that starts with '#', and error output may be mixed in. Only
    // lines that begin with coordinates and contain a colour count, such as 0,0: (255,0,0) #FF0000
    // red, which yields #FF0000.
    if (line[0] == '#' || hash == std::string::npos || std::sscanf(line.c_str(), "%d,%d:", &x, &y) != 2) continue;
    pixels[{x, y}] = line.substr(hash, line.find(' ', hash) - hash);
  }
  return pixels;
}

// ---- dialogs ------------------------------------------------------------------

RECT mapped(HWND dlg, int x, int y, int cx, int cy) {
  // Holds dialog units until MapDialogRect turns it into pixels in place, by the dialog's font.
  // Expected places thus follow the font in use instead of being fixed pixel numbers.
  RECT r{x, y, x + cx, y + cy};
  EXPECT_TRUE(MapDialogRect(dlg, &r));
  return r;
}

RECT placeInClient(HWND dlg, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  // A RECT is laid out as two points, so both corners go from screen to client coordinates in one
  // call.
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string classOf(HWND h) {
  char name[64] = {};
  GetClassNameA(h, name, sizeof name);
  return name;
}

std::string textOf(HWND h) {
  char text[128] = {};
  GetWindowTextA(h, text, sizeof text);
  return text;
}

// Nonzero for WM_INITDIALOG leaves the first focus to the dialog manager; zero for the rest leaves
// them to its default handling.
INT_PTR CALLBACK quietProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

TEST(CompiledDialogs, OpenWhereTheirDialogUnitsSayWithTheirControlsAsWritten) {
  HWND dlg = CreateDialogParamA(self(), MAKEINTRESOURCEA(IDD_SETTINGS), nullptr, quietProc, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(textOf(dlg), cp932(u"印刷設定"));
  // The place and size written in the description, in dialog units. The checks below demand that
  // they describe the client area, not the outer window with its caption.
  const RECT frame = mapped(dlg, 20, 10, 220, 120);
  POINT origin{0, 0};
  ClientToScreen(dlg, &origin);
  RECT client{};
  GetClientRect(dlg, &client);
  EXPECT_EQ(origin.x, frame.left);
  EXPECT_EQ(origin.y, frame.top);
  EXPECT_EQ(client.right, frame.right - frame.left);
  EXPECT_EQ(client.bottom, frame.bottom - frame.top);

  const struct {
    int id;
    const char* cls;
    std::u16string text;
    int x, y, cx, cy;
    DWORD style, exStyle;  // bits that must be set
    bool visible, enabled;
  } controls[] = {
      {IDC_NAME, "Edit", u"既定", 10, 10, 80, 14, WS_TABSTOP | ES_AUTOHSCROLL, 0, true, true},
      {1001, "Button", u"両面", 10, 30, 80, 12, BS_AUTOCHECKBOX | WS_TABSTOP, 0, true, false},
      {1002, "Static", u"隠し", 10, 46, 80, 10, 0, 0, false, true},
      {IDC_LIST, "SysListView32", u"", 100, 10, 110, 80, LVS_REPORT | WS_TABSTOP, WS_EX_CLIENTEDGE, true, true},
      {IDOK, "Button", u"OK", 60, 100, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, true, true},
      {IDCANCEL, "Button", u"キャンセル", 120, 100, 50, 14, WS_TABSTOP, 0, true, true},
  };
  // The first control must have no sibling before it. Each later one must directly follow the one
  // checked before, so an extra control in between would fail too.
  HWND previous = nullptr;
  for (const auto& c : controls) {
    SCOPED_TRACE(c.id);
    HWND h = GetDlgItem(dlg, c.id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(classOf(h), c.cls);
    EXPECT_EQ(textOf(h), cp932(c.text));
    EXPECT_EQ(GetDlgCtrlID(h), c.id);
    const auto style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    // Masked with the wanted bits, so further bits that the window has do no harm.
    EXPECT_EQ(style & c.style, c.style);
    EXPECT_EQ(style & WS_CHILD, DWORD(WS_CHILD));
    EXPECT_EQ((style & WS_VISIBLE) != 0, c.visible);
    // Control 1001 is the disabled one and 1002 the hidden one; the others check that neither
    // state is set unasked.
    EXPECT_EQ(IsWindowEnabled(h) != FALSE, c.enabled);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(h, GWL_EXSTYLE)) & c.exStyle, c.exStyle);
    const RECT want = mapped(dlg, c.x, c.y, c.cx, c.cy);
    const RECT got = placeInClient(dlg, h);
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
    // The controls come in the order written.
    EXPECT_EQ(GetWindow(h, GW_HWNDPREV), previous);
    previous = h;
  }
  DestroyWindow(dlg);
}

TEST(CompiledDialogs, PlainTemplatesTakeAtomsByNumberNamesAndClassIds) {
  const std::string bytes = resourceBytes("plain", RT_DIALOG);
  ASSERT_FALSE(bytes.empty());
  // The length is given because the literal contains a zero byte, where a plain C string would
  // end.
  EXPECT_NE(bytes.substr(0, 4), std::string("\x01\x00\xFF\xFF", 4));  // not the extended form
  // The contained control's class id is in the template as its text.
  const std::u16string classId = u"{8856F961-340A-11D0-A96B-00C04FD705A2}";
  // The template holds UTF-16, so the search compares bytes, two for each character.
  EXPECT_NE(bytes.find(std::string(reinterpret_cast<const char*>(classId.data()), classId.size() * 2)),
            std::string::npos);

  // A class that cannot be made is passed over (DS_NOFAILCREATE).
  HWND dlg = CreateDialogParamA(self(), "PLAIN", nullptr, quietProc, 0);
  ASSERT_NE(dlg, nullptr);
  const std::pair<int, const char*> classes[] = {{10, "ListBox"}, {11, "ComboBox"}, {14, "Static"}};
  for (const auto& [id, cls] : classes) {
    HWND h = GetDlgItem(dlg, id);
    ASSERT_NE(h, nullptr) << id;
    EXPECT_EQ(classOf(h), cls) << id;
  }
  // The dialog opened above although the control with id 13 has no window.
  EXPECT_EQ(GetDlgItem(dlg, 13), nullptr);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(GetDlgItem(dlg, 10), GWL_STYLE)) & (LBS_NOTIFY | WS_VSCROLL),
            DWORD(LBS_NOTIFY | WS_VSCROLL));
  DestroyWindow(dlg);
}

// ---- strings ------------------------------------------------------------------

// The text in quotes on the source line of the string with the name.
std::string sourceText(const std::string& name) {
  std::ifstream in(std::string(ZUN_TEST_SOURCE_DIR) + "/tests/sample.resources");
  for (std::string line; std::getline(in, line);) {
    // The name must be followed by a blank and a quote, so a line that merely defines it is
    // skipped.
    const size_t at = line.find(name + " \"");
    if (at == std::string::npos) continue;
    const size_t open = line.find('"', at);
    // Cuts from the first quote to the last and resolves no escapes, so it suits only strings
    // written without them.
    return line.substr(open + 1, line.rfind('"') - open - 1);
  }
  return "";
}

TEST(CompiledStrings, ComeBackInCodePage932AsIconvConvertsTheSource) {
  const std::string utf8 = sourceText("IDS_TRAIL");
  ASSERT_FALSE(utf8.empty());
  writeFile(scratch("trail.txt"), utf8);
  // An outside converter supplies the expected bytes, so a mistake in the layer's own conversion
  // cannot cancel itself out.
  const Outcome iconv = run("iconv -f UTF-8 -t CP932 '" + scratch("trail.txt") + "'");
  ASSERT_EQ(iconv.status, 0) << iconv.output;
  char text[64] = {};
  // LoadStringA returns the length without the terminating zero, which makes it comparable with
  // the size of the output.
  ASSERT_EQ(LoadStringA(self(), IDS_TRAIL, text, sizeof text), static_cast<int>(iconv.output.size()));
  EXPECT_EQ(std::string(text), iconv.output);
  // Makes sure that the sample still holds the hard case: in code page 932 the second byte of a
  // character can be 0x5C, the same as a backslash.
  EXPECT_NE(iconv.output.find('\x5C'), std::string::npos);

  // Escapes: a tab, quotes and a backslash after the kanji.
  ASSERT_GT(LoadStringA(self(), IDS_TITLE, text, sizeof text), 0);
  EXPECT_EQ(std::string(text), cp932(u"見積書\t\"写\"\\"));
}

// ---- bitmaps and icons ----------------------------------------------------------

// The pixels of the description's bitmap IDB_STAMP and icon IDI_APP.
const std::vector<std::string> kStamp = {"RRR..", "R.b.R", "bbbbb"};
// The letters and colours repeat those of the sample description, so a change there has to be made
// here too.
const std::map<char, std::string> kStampColours = {{'.', "#FFFFFF"}, {'R', "#FF0000"}, {'b', "#0000C0"}};
const std::vector<std::vector<std::string>> kIconImages = {
    {"..RR..", ".RRRR.", "RRGGRR", "RRGGRR", ".RRRR.", "..RR.."},
    {"G.", ".G"},
};
// Eight digits here: the last two are the alpha, 00 for a transparent pixel and FF for a solid
// one.
const std::map<char, std::string> kIconColours = {{'.', "#00000000"}, {'R', "#FF0000FF"}, {'G', "#00A000FF"}};

// Takes the six digits after '#' and drops any alpha. A COLORREF has red in its low byte, so
// #0000C0 becomes 0x00C00000.
COLORREF colourOf(const std::string& hex) {
  const unsigned long rgb = std::stoul(hex.substr(1, 6), nullptr, 16);
  return RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

TEST(CompiledPictures, ABitmapReadsAsItsDescriptionInImageMagickAndThroughLoadBitmap) {
  const std::string dib = resourceBytes(MAKEINTRESOURCEA(IDB_STAMP), RT_BITMAP);
  ASSERT_GE(dib.size(), sizeof(BITMAPINFOHEADER));
  BITMAPINFOHEADER header{};
  std::memcpy(&header, dib.data(), sizeof header);
  // A bitmap resource lacks the 14-byte file header that a .bmp file starts with, so it is put
  // together here: the mark, the file size, a reserved field and the offset of the pixels.
  std::string file = "BM";
  put<DWORD>(file, static_cast<DWORD>(14 + dib.size()));
  put<DWORD>(file, 0);
  // The pixels follow the info header and a colour table of four bytes an entry; a 40-byte header
  // with three used colours would give 14 + 40 + 12 = 66.
  put<DWORD>(file, static_cast<DWORD>(14 + header.biSize + header.biClrUsed * 4));
  file += dib;
  writeFile(scratch("stamp.bmp"), file);

  const Outcome identify = run("identify -format '%w %h' '" + scratch("stamp.bmp") + "'");
  EXPECT_EQ(identify.output, "5 3");
  const auto pixels = pixelsOf(scratch("stamp.bmp"));
  ASSERT_EQ(pixels.size(), 15u);

  HBITMAP bitmap = LoadBitmapA(self(), MAKEINTRESOURCEA(IDB_STAMP));
  ASSERT_NE(bitmap, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const std::string& want = kStampColours.at(kStamp[y][x]);
      // Only the first seven characters are compared, so an alpha in the listing makes no
      // difference.
      EXPECT_EQ(pixels.at({x, y}).substr(0, 7), want) << x << "," << y;
      EXPECT_EQ(GetPixel(dc, x, y), colourOf(want)) << x << "," << y;
    }
  }
  // The bitmap has to leave the device context first, since one that is still selected cannot be
  // deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST(CompiledPictures, AnIconIsFoundByLoadIconAndReadsAsItsDescriptionInImageMagick) {
  HICON icon = LoadIconA(self(), MAKEINTRESOURCEA(IDI_APP));
  ASSERT_NE(icon, nullptr);
  // The icon draws its first image (no image is 32 pixels) through its mask.
  HDC dc = CreateCompatibleDC(nullptr);
  // The 6 by 6 image drawn at 1,1 fits with a margin of one pixel on each side.
  HBITMAP canvas = CreateBitmap(8, 8, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, canvas);
  RECT all{0, 0, 8, 8};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  // The white ground shows where the mask lets it through: below, each '.' has to stay white.
  FillRect(dc, &all, white);
  ASSERT_TRUE(DrawIcon(dc, 1, 1, icon));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      const char letter = kIconImages[0][y][x];
      EXPECT_EQ(GetPixel(dc, x + 1, y + 1), letter == '.' ? RGB(255, 255, 255) : colourOf(kIconColours.at(letter)))
          << x << "," << y;
    }
  }
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteObject(white);
  DeleteDC(dc);
  DestroyIcon(icon);

  // An icon file of the group's images, as a resource editor saves it.
  const std::string group = resourceBytes(MAKEINTRESOURCEA(IDI_APP), RT_GROUP_ICON);
  // A group starts with three words, the last of which, at offset 4, counts the images. Entries of
  // 14 bytes follow.
  ASSERT_GE(group.size(), 6u);
  WORD count = 0;
  std::memcpy(&count, group.data() + 4, 2);
  ASSERT_EQ(count, kIconImages.size());
  std::string directory = group.substr(0, 6), images;
  for (WORD i = 0; i < count; ++i) {
    const std::string entry = group.substr(6 + i * 14, 14);
    WORD id = 0;
    std::memcpy(&id, entry.data() + 12, 2);
    const std::string image = resourceBytes(MAKEINTRESOURCEA(id), RT_ICON);
    ASSERT_FALSE(image.empty());
    // An entry in an icon file has the same first 12 bytes, but then a four-byte file offset where
    // the group has a two-byte resource id. That makes it 16 bytes long.
    directory += entry.substr(0, 12);
    // The image starts after the header, all the entries and the images collected so far. With two
    // images the first lies at 6 + 32 = 38, the second at 38 plus the size of the first.
    put<DWORD>(directory, static_cast<DWORD>(6 + 16 * count + images.size()));
    images += image;
  }
  writeFile(scratch("app.ico"), directory + images);

  const Outcome identify = run("identify -format '%w %h\\n' '" + scratch("app.ico") + "'");
  // The images must come in the order of the description.
  EXPECT_EQ(identify.output, "6 6\n2 2\n");
  for (size_t i = 0; i < kIconImages.size(); ++i) {
    const auto pixels = pixelsOf(scratch("app.ico") + "[" + std::to_string(i) + "]");
    const auto& rows = kIconImages[i];
    // The images are square, so the number of rows squared is the number of pixels.
    ASSERT_EQ(pixels.size(), rows.size() * rows.size()) << i;
    for (size_t y = 0; y < rows.size(); ++y) {
      for (size_t x = 0; x < rows[y].size(); ++x) {
        const std::string& got = pixels.at({static_cast<int>(x), static_cast<int>(y)});
        // Both values read #RRGGBBAA, so the part from index 7 on is the alpha.
        const std::string& want = kIconColours.at(rows[y][x]);
        // A transparent pixel is transparent whatever its colour.
        EXPECT_EQ(rows[y][x] == '.' ? got.substr(7) : got, rows[y][x] == '.' ? want.substr(7) : want)
            << i << ": " << x << "," << y;
      }
    }
  }
}

// ---- data of a named type ---------------------------------------------------------

TEST(CompiledData, AFileComesBackWholeUnderItsTypeAndName) {
  std::ifstream in(std::string(ZUN_TEST_SOURCE_DIR) + "/tests/sample_data.txt", std::ios::binary);
  // The extra parentheses keep this from being read as the declaration of a function.
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An empty sample would equal the "" that a missing resource gives, and the checks below would
  // prove nothing.
  ASSERT_FALSE(file.empty());
  // Type names are matched without regard to case.
  EXPECT_EQ(resourceBytes(MAKEINTRESOURCEA(300), "ZUNSAMPLE"), file);
  EXPECT_EQ(resourceBytes(MAKEINTRESOURCEA(300), "zunsample"), file);
  // Here the name is a text and the type a number, the reverse of the lookups above.
  EXPECT_EQ(resourceBytes("NOTES", MAKEINTRESOURCEA(24)), file);
  EXPECT_EQ(resourceBytes(MAKEINTRESOURCEA(301), "ZUNSAMPLE"), "");
}

// ---- faults of a description ----------------------------------------------------

TEST(ResourceCompiler, AFaultyDescriptionFailsWithItsFileAndLine) {
  // Lines count from 1. A missing 'at' or 'end' is reported at the line that opened the block. The
  // byte order mark is written in octal because a hexadecimal escape would swallow the f that
  // follows it.
  const struct {
    const char* text;
    int line;
    const char* message;
  } cases[] = {
      {"strings\n  1 \"a\"\n  1 \"b\"\nend\n", 3, "a second string of id 1"},
      {"# comment\n\nfrobnicate 3\n", 3, "unknown statement 'frobnicate'"},
      {"dialog 1\n  at 0 0 10 10\n  control 5 edit \"\" at 1 1 1 1 style WS_TABSTOPP\nend\n", 3,
       "unknown name 'WS_TABSTOPP'"},
      {"dialog 1\n  caption \"open\nend\n", 2, "no closing"},
      {"dialog 1\n  caption \"x\"\nend\n", 1, "needs 'at'"},
      {"dialog 1\n  at 0 0 10 10\n  control 70000 edit \"\" at 1 1 1 1\nend\n", 3, "outside"},
      {"dialog 1\n  at 0 0 10 10\n  control 5 0x90 \"\" at 1 1 1 1\nend\n", 3, "atoms 0x80-0x85"},
      {"bitmap 1\n  colour a #FF0000\n  row aa\n  row a\nend\n", 4, "a row of 1 pixels"},
      {"bitmap 1\n  colour a #FF0000\n  row ab\nend\n", 3, "'b' is no colour's letter"},
      {"bitmap 1\n  colour a transparent\n  row a\nend\n", 2, "only an icon"},
      {"icon 1\n  colour a #12345\n  row a\nend\n", 2, "#RRGGBB"},
      {"icon 1\n  colour a #123456\n", 1, "without 'end'"},
      {"strings\n  2 \"\xF0\x9F\x98\x80\"\nend\n", 2, "code page 932"},
      {"define A 1\ndefine A 2\n", 2, "already defined"},
      {"end\n", 1, "outside a block"},
      {"\357\273\277frobnicate\n", 1, "statement 'frobnicate'"},  // the byte order mark is passed over
      {"# data\ndata 5 \"AVI\" \"no-such-file.avi\"\n", 2, "'no-such-file.avi' cannot be read"},
      {"data 5 \"AVI\" \"a\"\ndata 5 \"avi\" \"b\"\n", 2, "a second resource of that type and name"},
  };
  const std::string input = scratch("faulty.resources");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    writeFile(input, c.text);
    // Removes what an earlier run may have left, so that the last check speaks for this case
    // alone.
    std::remove(scratch("faulty.cpp").c_str());
    const Outcome r =
        run(std::string(ZUN_RCGEN) + " '" + input + "' '" + scratch("faulty.cpp") + "' '" + scratch("faulty.h") + "'");
    // The exact value also tells an orderly refusal from a crash, which run() reports as -1.
    EXPECT_EQ(r.status, 1);
    // Found at position 0 means that the output starts with the path and line; nothing may be
    // printed before them.
    EXPECT_EQ(r.output.rfind(input + ":" + std::to_string(c.line) + ": ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    // A fault must not leave a source file behind.
    EXPECT_FALSE(std::ifstream(scratch("faulty.cpp")).good());
  }
}

}  // namespace
