// The fonts a form uses: the forms read through the form-definition reader
// (made by the form generator), their scripts' MAPFONT replacements, the
// data file's first form name in every code, and the use list merged with
// the registry's and the caller's settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "embed_fixtures.h"
#include "w32base/files.h"
#include "w32base/sync.h"

namespace {

using embed::Recorder;
using fonts::font;
using fonts::sjis;

// ZUN_HOME must be set before a test calls this, because a std::string cannot be built from the
// null pointer getenv gives for a missing variable.
std::string home() { return std::getenv("ZUN_HOME"); }

// The form folder: forms made by the generator from the sample invoice's
// description, each with a script of its own MAPFONT lines.
const std::string& formFolder() {
  // The static initialiser runs once per process, on the first call, so the tests share one folder
  // and the generator runs a single time. copy_file without options throws when its target exists,
  // so the folder must not already hold B, INV1 or INV2 from an earlier run.
  static const std::string folder = [] {
    const std::string dir = home() + "/embed-forms";
    std::filesystem::create_directories(dir);
    const std::string source = std::string(ZUN_TEST_SOURCE_DIR) + "/../../..";
    fonts::run("/usr/bin/python3 " + fonts::shellQuote(source + "/formlib/formdef/tests/gen/formgen.py") +
               " --described " + fonts::shellQuote(source + "/samples/reports/invoice/invoice.json") + " " +
               fonts::shellQuote(dir + "/A.pmd"));
    for (const char* name : {"B", "INV1", "INV2"})
      std::filesystem::copy_file(dir + "/A.pmd", dir + "/" + name + ".pmd");
    // Each form gets a script, since whichever name the data file gives first decides whose script
    // is read.
    for (const char* name : {"A", "B", "INV1", "INV2"})
      fonts::writeBytes(dir + "/" + name + ".zun", "[ENVIRONMENT]\nCOMMENT=x\n[PRINTER]\nMAPFONT \"F\" \"G\"\n");
    return dir;
  }();
  return folder;
}

// UTF-8 text in another code, converted by iconv.
std::string encoded(const std::string& utf8, const char* code) {
  if (std::string(code) == "UTF-8") return utf8;
  iconv_t cd = iconv_open(code, "UTF-8");
  // Four bytes of output for each UTF-8 byte, plus four spare, leave ample room for the codes used
  // here, so one iconv call converts the whole text.
  std::string out(utf8.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* o = out.data();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  // iconv lowers outLeft by what it writes, so the difference is the converted length. Cutting by
  // length and not at a terminator keeps the zero bytes of UCS-2: "1" in UCS-2LE is 31 00.
  out.resize(out.size() - outLeft);
  return out;
}

std::string dataFile(const std::string& bytes, const std::string& name = "data.txt") {
  const std::string path = fonts::output(name);
  fonts::writeBytes(path, bytes);
  return path;
}

// Owns the strings that fi points into. FORMINFO holds bare pointers, so a Job has to outlive the
// call that reads it, and a copied Job would still point into the strings of the first one.
struct Job {
  std::string names, data;
  FORMINFO fi{};
  Job(const std::string& formNames, const std::string& dataPath = "") : names(formNames), data(dataPath) {
    fi.lpszFormNames = names.c_str();
    fi.lpszFormDir = formFolder().c_str();
    // Without a data path this is a pointer to an empty string, not null.
    fi.lpszDataFile = data.c_str();
  }
};

TEST(FormFonts, FirstFormNameOfTheDataFile) {
  // The name field is INV1 and four blanks, eight characters. grpBytes counts bytes in the data's
  // own code, so the field is 8 in Shift-JIS or UTF-8 and 16 in UCS-2; with the three kanji it is
  // 11 characters, or 22 bytes. Blanks at the end of the field are expected to go, while those
  // between INV1 and the kanji stay.
  const std::string line = "INV1    " + std::string("請求書") + "|1|abc\n";
  struct Case {
    const char* what;
    std::string line;
    const char* code;  // iconv's name of the data's code
    int datacode, mode, delimiter, grpBytes;
    int result;
    std::string name;
  } cases[] = {
      {"delimiter 0 is the bar", "INV1|1|abc\n", "CP932", 0, 0, 0, 0, 0, "INV1"},
      {"a chosen delimiter", "INV1,1|abc\n", "CP932", 1, 0, ',', 0, 0, "INV1"},
      {"no blank in the line", "INV1|1|abc\n", "CP932", 0, 1, 0, 0, -19, ""},
      {"tab", "  INV2\t1\n", "UTF-8", 4, 2, 0, 0, 0, "INV2"},
      {"fixed length, Shift-JIS", line, "CP932", 0, 3, 0, 8, 0, "INV1"},
      {"fixed length, UTF-8", line, "UTF-8", 4, 4, 0, 8, 0, "INV1"},
      {"fixed length, UCS-2 little-endian", line, "UCS-2LE", 2, 3, 0, 16, 0, "INV1"},
      {"fixed length, UCS-2 big-endian", line, "UCS-2BE", 3, 4, 0, 16, 0, "INV1"},
      {"fixed length with the kanji, UCS-2", line, "UCS-2LE", 2, 3, 0, 22, 0, sjis("INV1    請求書")},
      {"a delimited UCS-2 line", "請求書|1\n", "UCS-2LE", 2, 0, 0, 0, 0, sjis("請求書")},
      {"a field longer than the line buffer", line, "CP932", 0, 3, 0, 384, -19, ""},
      {"blanks only", "      |1\n", "CP932", 0, 0, 0, 0, -19, ""},
      {"a code no data file has", "INV1|1\n", "CP932", 5, 0, 0, 0, -23, ""},
      {"XML data takes the first listed name", "<data/>\n", "UTF-8", 4, 5, 0, 0, 0, "INV2"},
      {"an unknown mode", "INV1|1\n", "CP932", 0, 6, 0, 0, -17, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qalg::clearOperationLog();
    // The list starts with two empty entries, so the XML case, which takes its name from the list,
    // also shows that empty entries are passed over: it expects INV2. The delimited and
    // fixed-length cases take theirs from the data line.
    Job job(";;INV2;INV1", dataFile(encoded(c.line, c.code)));
    job.fi.datacode = c.datacode;
    job.fi.grpDelimitMode = c.mode;
    job.fi.delimiter = c.delimiter;
    job.fi.grpBytes = c.grpBytes;
    char name[260] = {};
    // Goes in as the size of the buffer and comes back as the length of the name in Shift-JIS
    // bytes, without the terminator.
    int size = sizeof name;
    EXPECT_EQ(GetFirstFormName(&job.fi, name, &size), c.result);
    if (c.result == 0) {
      EXPECT_EQ(std::string(name), c.name);
      EXPECT_EQ(size, int(c.name.size()));
    }
  }
  // A zeroed structure has null pointers for the form names and the data file, and is answered
  // with -1003 before any name is found.
  FORMINFO none{};
  char name[260];
  int size = sizeof name;
  EXPECT_EQ(GetFirstFormName(&none, name, &size), -1003);
  Job missing("A;B", home() + "/no-such-data.txt");
  EXPECT_EQ(GetFirstFormName(&missing.fi, name, &size), -18);
  EXPECT_TRUE(fonts::logged(sjis("エラー: データファイルのオープンに失敗しました")));
}

std::string formPath(const std::string& name, const char* extension) { return formFolder() + "\\" + name + extension; }

TEST(FormFonts, FormsAndTheScriptOfTheFirstForm) {
  embed::emptyStore();
  Recorder r;
  // A comes first in the list but the data file's first line names B, so B's script must be read
  // and A's left alone. Both forms are read whatever the data says, and the empty entries between
  // and after the names cause no error.
  Job several("A;;B;", dataFile("B|1|abc\nA|2|def\n"));
  EXPECT_EQ(EnumQvfUseFontEmbedInfo(&several.fi, nullptr, Recorder::record, &r, nullptr), 0);
  const std::string reading = sjis("EnumGetFontInfo: *.pmd ファイルにアクセスします") + ", ";
  const std::string script = sjis("EnumReadScript :*.zun ファイルにアクセスします") + ", ";
  EXPECT_TRUE(fonts::logged(reading + formPath("A", ".pmd")));
  EXPECT_TRUE(fonts::logged(reading + formPath("B", ".pmd")));
  EXPECT_TRUE(fonts::logged(script + formPath("B", ".zun")));
  EXPECT_FALSE(fonts::logged(script + formPath("A", ".zun")));
  EXPECT_TRUE(fonts::logged(sjis("先頭帳票名") + ", B"));
  // No table of a form definition gives its face names: the forms list no
  // fonts, and nothing is reported.
  EXPECT_TRUE(r.seen.empty());

  // The data file matters only when several forms are listed: a single form succeeds with a path
  // that does not exist, while two forms return the same -23 and -19 that GetFirstFormName gives
  // for a bad data code and an unreadable line.
  struct Case {
    const char* what;
    std::string names, data;
    int datacode;
    int result;
  } cases[] = {
      {"one form never opens the data file", "A", home() + "/no-such-data.txt", 0, 0},
      {"a folder ending in a backslash", "A", "", 0, 0},
      {"a form that does not exist", "Missing", "", 0, -21},
      {"several forms with a data code no data file has", "A;B", dataFile("A|1\n", "code5.txt"), 5, -23},
      {"several forms with an unreadable first line", "A;B", dataFile("", "empty.txt"), 0, -19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Job job(c.names, c.data);
    // Declared outside the if because fi keeps only the pointer, which must stay valid until the
    // call below has returned.
    const std::string withBackslash = formFolder() + "\\";
    if (std::string(c.what).find("backslash") != std::string::npos) job.fi.lpszFormDir = withBackslash.c_str();
    job.fi.datacode = c.datacode;
    EXPECT_EQ(EnumQvfUseFontEmbedInfo(&job.fi, nullptr, Recorder::record, &r, nullptr), c.result);
  }
  // An empty folder name is refused with -1, the same result as a null structure.
  Job noFolder("A");
  noFolder.fi.lpszFormDir = "";
  EXPECT_EQ(EnumQvfUseFontEmbedInfo(&noFolder.fi, nullptr, Recorder::record, &r, nullptr), -1);
  EXPECT_EQ(EnumQvfUseFontEmbedInfo(nullptr, nullptr, Recorder::record, &r, nullptr), -1);
  EXPECT_TRUE(fonts::logged(sjis("帳票情報構造体が設定されていません")));
}

TEST(FormFonts, TheReadersFailures) {
  embed::emptyStore();
  const std::string dir = formFolder();
  std::string pmd = fonts::readBytes(dir + "/A.pmd");
  pmd[32] = 5;  // a code set no form file has
  fonts::writeBytes(dir + "/Damaged.pmd", pmd);
  // With a script in place, the form file is the only thing wrong with Damaged.
  fonts::writeBytes(dir + "/Damaged.zun", "[PRINTER]\n");
  Recorder r;
  struct Case {
    const char* form;
    int result;
    std::string message;
  } cases[] = {
      {"Missing", -21, sjis("EnumGetFontInfo: 帳票が存在しない")},
      {"Damaged", -22, sjis("EnumGetFontInfo: 帳票ファイル形式異常")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    // Emptied for each case, so the message found below was logged by this call.
    qalg::clearOperationLog();
    Job job(c.form);
    EXPECT_EQ(EnumQvfUseFontEmbedInfo(&job.fi, nullptr, Recorder::record, &r, nullptr), c.result);
    EXPECT_TRUE(fonts::logged(c.message));
  }
  // A form another user holds without sharing.
  HANDLE held =
      CreateFileA((dir + "/B.pmd").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // The share mode of 0 keeps out other opens while the handle lives, which is what brings the -20
  // below. The handle is closed at the end so that B can be read again.
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Job locked("B");
  EXPECT_EQ(EnumQvfUseFontEmbedInfo(&locked.fi, nullptr, Recorder::record, &r, nullptr), -20);
  EXPECT_TRUE(fonts::logged(sjis("EnumGetFontInfo: 帳票排他エラー")));
  CloseHandle(held);
}

// A script of its own MAPFONT lines, in Shift-JIS.
std::string script(const std::string& name, const std::string& utf8Pairs) {
  const std::string path = fonts::output(name + ".zun");
  fonts::writeBytes(path, "[ENVIRONMENT]\nCOMMENT=x\n[PRINTER]\n" + sjis(utf8Pairs));
  return path;
}

TEST(FormFonts, UseListWithTheSettings) {
  embed::emptyStore();
  const std::string mincho = sjis("請求書明朝"), gothic = sjis("帳票ゴシック二");
  // Names of 200 characters show that neither the script reader nor the use list cuts them short.
  const std::string longForm(200, 'L'), longReplacement(200, 'R');
  COptEmbedInfoMng useList;
  for (const std::string& name :
       {std::string("FormA"), std::string("FormB"), std::string("FormA"), std::string("FormC"), longForm})
    ASSERT_EQ(GetFontInfoProc(name.c_str(), &useList), 0);
  ASSERT_EQ(useList.GetSize(), 4);  // a font named twice is one entry
  const std::string pairs =
      "MAPFONT \"FormA\" \"請求書明朝\"\nMAPFONT \"Unused\" \"X\"\nMAPFONT \"FormC\" \"帳票ゴシック二\"\n"
      "MAPFONT \"" +
      longForm + "\" \"" + longReplacement + "\"\n";
  // ReadScriptProc receives each MAPFONT pair and sets the replacement name on the entry of that
  // font. Entries keep the order of first use, FormA, FormB, FormC and the long name, so the long
  // one is at index 3.
  ASSERT_EQ(EnumReadScript(script("pairs", pairs).c_str(), ReadScriptProc, &useList, nullptr), 0);
  ASSERT_EQ(useList.GetSize(), 4);  // the pair of an unused font adds nothing
  EXPECT_EQ(useList.GetInfo(3)->GetRepName(), longReplacement);

  // The registry's settings: by the library for two, raw for a long name and
  // for a setting without an EUDC path.
  const std::string ttc = font("members3.ttc"), ttf = font("japanese_english.ttf"), eudc = font("eudc.tte");
  // EMBEDINFO takes non-const pointers. They point into the named strings above, which have to
  // live until the registration call returns.
  auto text = [](const std::string& s) { return const_cast<LPSTR>(s.c_str()); };
  EMBEDINFO forMincho{text(mincho), nullptr, text(ttf), text(eudc), 0};
  ASSERT_EQ(RegQvfFontEmbedInfo(&forMincho), 0);
  EMBEDINFO forGothic{text(gothic), nullptr, text(ttc), text(eudc), 0};
  ASSERT_EQ(RegQvfFontEmbedInfo(&forGothic), 0);
  embed::storeRaw(longReplacement, font("english_only.ttf"), eudc, 0);
  embed::storeRaw("FormB", ttf, "", 0);

  // The caller's setting for the same replacement font overrides the
  // registry: copies of the files elsewhere.
  const std::string ttcCopy = fonts::output("copy.ttc"), eudcCopy = fonts::output("copy.tte");
  // The copies have the same content under other paths, so the path handed to the callback tells
  // whether the caller's setting or the registry's was used.
  std::filesystem::copy_file(ttc, ttcCopy);
  std::filesystem::copy_file(eudc, eudcCopy);
  COptEmbedInfoMng callers;
  COptEmbedInfo own;
  own.SetFontName(gothic.c_str(), 0, 0);
  own.SetRepName(gothic.c_str(), 0, 0);
  own.SetFontPath(ttcCopy.c_str(), 0, 0);
  own.SetEudcPath(eudcCopy.c_str(), 0, 0);
  own.SetTtcOrder(embed::oracleMember(ttcCopy, gothic, 3));
  ASSERT_EQ(callers.AddInfo(&own, 0, 0), 0);

  qalg::clearOperationLog();
  Recorder r;
  // Each font is looked up by its replacement name, or by its own name when the script gave none.
  // FormB has no replacement and its stored setting has an empty EUDC path, so it is skipped
  // without failing the call: four fonts in the list make three callbacks.
  ASSERT_EQ(EnumUseListEmbedInfo(&useList, &callers, Recorder::record, &r), 0);
  ASSERT_EQ(r.seen.size(), 3u);
  struct Expected {
    std::string fontName, repName, fontPath, eudcPath;
    int order;
  } expected[] = {
      {"FormA", mincho, ttf, eudc, embed::oracleMember(ttf, mincho, 0)},
      {"FormC", gothic, ttcCopy, eudcCopy, 2},
      {longForm, longReplacement, font("english_only.ttf"), eudc, 0},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.seen[i].fontName, expected[i].fontName);
    EXPECT_EQ(r.seen[i].repName, expected[i].repName);
    EXPECT_EQ(r.seen[i].fontPath, expected[i].fontPath);
    EXPECT_EQ(r.seen[i].eudcPath, expected[i].eudcPath);
    EXPECT_EQ(r.seen[i].order, expected[i].order);
  }
  EXPECT_TRUE(fonts::logged(sjis("エンベッド設定がされていないためコールバックをスキップします")));
  EXPECT_TRUE(fonts::logged(sjis("スキップ: フォント名(置換前)") + ", FormB"));

  // What the callback answers steers the run. A 0 stops it after the first font and counts as
  // success; a 1 goes on to the next font, and the -5 there ends the run after two calls with -14,
  // not with the callback's own value.
  struct Answer {
    std::vector<int> answers;
    int result;
    size_t calls;
  } answers[] = {{{0}, 0, 1}, {{1, -5}, -14, 2}};
  for (const Answer& a : answers) {
    Recorder stop;
    stop.answers = a.answers;
    EXPECT_EQ(EnumUseListEmbedInfo(&useList, &callers, Recorder::record, &stop), a.result);
    EXPECT_EQ(stop.seen.size(), a.calls);
  }

  // A stored setting whose EUDC file no longer passes the checks.
  embed::storeRaw("FormB", ttf, ttf, 0);
  // An empty EUDC path only skipped FormB; a path to a file that is no EUDC font makes the whole
  // call fail. The caller's list may be null, leaving just the registry's settings.
  EXPECT_EQ(EnumUseListEmbedInfo(&useList, nullptr, Recorder::record, &r), -14);

  // On a fresh home no setting was ever stored: -4.
  embed::removeStore();
  EXPECT_EQ(EnumUseListEmbedInfo(&useList, nullptr, Recorder::record, &r), -4);
  EXPECT_EQ(DelQvfFontEmbedInfo(), -4);
  Job single("A");
  EXPECT_EQ(EnumQvfUseFontEmbedInfo(&single.fi, nullptr, Recorder::record, &r, nullptr), 0);  // it lists no fonts
}

TEST(FormFonts, ScriptFailures) {
  COptEmbedInfoMng useList;
  ASSERT_EQ(GetFontInfoProc("F", &useList), 0);
  EXPECT_EQ(EnumReadScript((home() + "/no-such.zun").c_str(), ReadScriptProc, &useList, nullptr), -2006);
  EXPECT_EQ(EnumReadScript(script("none", "").c_str(), ReadScriptProc, &useList, nullptr), 0);
  // Captures nothing, so it can be passed where a plain callback function is expected. Its -7
  // comes back from EnumReadScript unchanged, unlike the callback error above that turns into -14.
  auto failing = [](LPCSTR, LPCSTR, COptEmbedInfoMng*, CTtemCodeConv*) { return -7; };
  EXPECT_EQ(EnumReadScript(script("one", "MAPFONT \"F\" \"G\"\n").c_str(), failing, &useList, nullptr), -7);
  EXPECT_TRUE(fonts::logged(sjis("エラー: コールバック関数内でエラーが発生しました")));
  CTtemCodeConv conv;
  EXPECT_EQ(conv.open() + conv.close() + conv.convertString() + conv.convertFile(), 0);
}

}  // namespace
