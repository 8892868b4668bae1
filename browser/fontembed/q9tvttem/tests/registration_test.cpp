// The job font registration: a job folder with its font list and EUDC files
// (made at run time) registered, drawn through in this process and in a
// second layer process, and removed again; the list's rules as a table of
// lists and results; the installation paths, failures and clean-ups.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "font_drawing.h"
#include "font_fixtures.h"
#include "w32user/w32user.h"

namespace {

using fonts::sjis;

// Builds job folders on the test home's C: drive, registers their font lists through CRegFont and
// judges the outcome by result codes, MAPFONT text, files, registry values, listed faces and drawn
// pixels. Job prepares a folder and calls jobFonts, which enters the test faces in the registry
// once a process; Peer runs a second process that reports what it sees itself. A typical test
// makes the Job, creates the CRegFont, calls RegisterFontInfo, checks, and then calls
// DeleteFontInfo. Registry, log, call counts and injected failures are shared by the whole
// process, so cases that alter the platform or inject failures reset them before the next case.
constexpr char kNtFontsKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
// Read instead of the key above when the platform belongs to the Windows 95 family; the platform
// test lists a face here alone to prove it.
constexpr char k95FontsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts";
constexpr char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Lies under HKEY_CURRENT_USER and holds one value for each linked alias: the value's name is the
// alias, its data the path of the EUDC file.
constexpr char kEudcKey[] = "EUDC\\932";
constexpr char kIpaGothic[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr char kIpaPGothic[] = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";

std::string windowsOf(const std::string& linux) {
  std::string out = "Z:" + linux;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

// Dropping two characters removes the drive. The swap goes byte by byte, and a backslash byte can
// be the second half of a code page 932 character, so pass ASCII paths only.
std::string linuxOfC(const std::string& windows) {  // C:\a\b -> $ZUN_HOME/drive_c/a/b
  std::string out = std::string(std::getenv("ZUN_HOME")) + "/drive_c" + windows.substr(2);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

// Makes the key when it is missing. It returns void because ASSERT needs that; a failed assertion
// leaves this helper, but not the test that called it.
void setString(HKEY root, const char* key, const std::string& name, const std::string& data) {
  HKEY h;
  ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr), ERROR_SUCCESS);
  // The size counts the terminating zero, which is why comparisons with storedValue append one.
  RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>(data.size() + 1));
  RegCloseKey(h);
}

// The value's bytes as stored (terminator included); "<none>" when missing.
std::string storedValue(HKEY root, const char* key, const std::string& name) {
  HKEY h;
  // A missing key and a missing value give different answers, so a test can tell that a key was
  // not created on the way.
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return "<no key>";
  char data[1024];
  DWORD size = sizeof data;
  const LONG rc = RegQueryValueExA(h, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(h);
  return rc == ERROR_SUCCESS ? std::string(data, size) : "<none>";
}

// The generated job fonts, and the test home's font list naming them; the
// drawing layer's alias table is published first (the system font folder).
const std::string& jobFonts() {
  // The static runs this set-up at first use, and later jobs in the same process reuse the fonts
  // and the registry entries.
  static const std::string dir = [] {
    const std::string d = std::string(std::getenv("ZUN_HOME")) + "/job-fonts";
    fonts::python("font_generator.py", "job " + fonts::shellQuote(d));
    fonts::faceListed("Arial");
    setString(HKEY_LOCAL_MACHINE, kNtFontsKey, "Small Face (TrueType)", windowsOf(d + "/small.ttf"));
    // The names joined by ampersands are the collection's members in order: MS Gothic is member 1,
    // MS PGothic 2 and MS UI Gothic 3.
    setString(HKEY_LOCAL_MACHINE, kNtFontsKey, "MS Gothic & MS PGothic & MS UI Gothic (TrueType)",
              windowsOf(d + "/gothic3.ttc"));
    // A bare file name has to be looked up in the user's Fonts shell folder; the "barename" case
    // points that folder at these files.
    setString(HKEY_LOCAL_MACHINE, kNtFontsKey, "Bare Face (TrueType)", "small.ttf");
    // Installed faces whose files are missing, or a collection that cannot
    // be read (nine members in a file of 12 bytes).
    fonts::writeBytes(d + "/not-a-font.ttc", std::string("ttcf\0\1\0\0\0\0\0\x09", 12));
    // Both faces count as installed, so registering them gets past the name lookup and fails at
    // the file: -9 when it is missing, -10 when it cannot be read as a font.
    setString(HKEY_LOCAL_MACHINE, kNtFontsKey, "Missing Face (TrueType)", windowsOf(d + "/missing.ttf"));
    setString(HKEY_LOCAL_MACHINE, kNtFontsKey, "Not A Font (TrueType)", windowsOf(d + "/not-a-font.ttc"));
    return d;
  }();
  return dir;
}

// A fresh job folder C:\work\<name> (and its fonts sub-folder when given)
// holding the list (code page 932 lines, CR LF) and the EUDC font as
// job.tte (and its other EUDC files).
struct Job {
  std::string folder;  // Windows form
  std::string linux;

  // The Linux path is computed from the Windows one, so folder must stay declared before linux.
  // What an earlier run left is removed first; otherwise old copies could satisfy a later file
  // check. The list goes into the work folder itself, while the EUDC font goes into the sub-folder
  // when one is given.
  Job(const std::string& name, const std::vector<std::string>& lines, const std::string& fontsSub = "")
      : folder("C:\\work\\" + name), linux(linuxOfC(folder)) {
    jobFonts();
    std::filesystem::remove_all(linux);
    std::filesystem::create_directories(linux + (fontsSub.empty() ? "" : "/" + fontsSub));
    std::string text;
    // No lines give a file of zero bytes, whereas one empty line gives a lone CR LF; the list test
    // expects success for the first and -5003 for the second.
    for (const std::string& line : lines) text += sjis(line) + "\r\n";
    fonts::writeBytes(linux + "/qvf.fntembed", text);
    copyEudc("job.tte", fontsSub);
  }
  // The sub-folder must exist already. Leaving it out puts the file into the work folder even if
  // the job has a fonts sub-folder.
  void copyEudc(const std::string& as, const std::string& sub = "", const std::string& from = "eudc.tte") const {
    std::filesystem::copy_file(jobFonts() + "/" + from, linux + (sub.empty() ? "" : "/" + sub) + "/" + as,
                               std::filesystem::copy_options::overwrite_existing);
  }
  bool has(const std::string& file) const { return std::filesystem::exists(linux + "/" + file); }
};

// Whether the file is source's font (member; 0 single) under the new name:
// fontTools' judgement.
std::string copyCheck(const std::string& out, const std::string& source, int member, const std::string& name) {
  // The name travels in hexadecimal, so code page 932 bytes pass unchanged through the shell and
  // Python.
  return fonts::python("font_oracle.py", "check " + fonts::shellQuote(out) + " " + fonts::shellQuote(source) + " " +
                                             std::to_string(member) + " " + fonts::hex(name) + " 0");
}

// Only the form name is converted; the alias must already be in code page 932. The line ends in LF
// alone, unlike the CR LF of the job's list.
std::string mapfont(const std::string& form, const std::string& alias) {
  return "MAPFONT \"" + sjis(form) + "\" \"" + alias + "\"\n";
}

// The ink that the EUDC font's glyph of U+E000 gives at the test's size,
// from its coordinates as fontTools reads them.
fonts::Ink expectedEudcInk() {
  const std::string bounds =
      fonts::python("font_generator.py", "box " + fonts::shellQuote(jobFonts() + "/eudc.tte") + " E000");
  long x0, y0, x1, y1;
  EXPECT_EQ(std::sscanf(bounds.c_str(), "%ld %ld %ld %ld", &x0, &y0, &x1, &y1), 4);
  // Gives 1000 / 200 = 5 font units a pixel.
  const long scale = 1000 / fonts::kInkHeight;  // the em is 1000 units
  // Font coordinates grow upwards and pixels downwards, so the upper edge y1 gives the top. A
  // glyph box of 100 0 900 800 would become left 20 + 20 = 40, top 220 - 160 = 60, right 20 + 180
  // = 200 and bottom 220.
  return {fonts::kInkPenX + x0 / scale, fonts::kInkBaseline - y1 / scale, fonts::kInkPenX + x1 / scale,
          fonts::kInkBaseline - y0 / scale};
}

// Each edge may differ by one pixel, since the division above truncates and the rasterizer rounds
// in its own way. An edge at 40 matches 39 to 41.
bool sameInk(const fonts::Ink& a, const fonts::Ink& b) {
  auto near = [](long p, long q) { return p - q <= 1 && q - p <= 1; };
  return near(a.left, b.left) && near(a.top, b.top) && near(a.right, b.right) && near(a.bottom, b.bottom);
}

// Uses the layout of the peer's "ink" answer, so the two can be compared as strings.
std::string inkText(const fonts::Ink& i) {
  return std::to_string(i.left) + " " + std::to_string(i.top) + " " + std::to_string(i.right) + " " +
         std::to_string(i.bottom);
}

// The peer process (tests/font_peer.cpp), talked to through two pipes.
class Peer {
 public:
  Peer() {
    int in[2], out[2];
    // Close-on-exec keeps this process's pipe ends out of the child. If the child inherited the
    // write end of its own input, it would not see the end of that input when this side closes.
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    zun_test::ChildProcess::Options options;
    options.descriptors = {{in[0], 0}, {out[1], 1}};
    EXPECT_TRUE(child_.start({std::string(ZUN_TEST_OUT_DIR) + "/q9tvttem_font_peer"}, options));
    // The child's ends must be closed here after the start; while this process held the write end
    // of the answers, a dead peer would leave fgets waiting instead of reporting the end.
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
    // The peer prints "ready" after making its window, so font changes broadcast from here on
    // reach it and are counted.
    EXPECT_EQ(ask(""), "ready");
  }
  ~Peer() {
    // The command breaks the peer's loop, and closing its input would end the loop too. Both
    // happen before the wait, which would otherwise sit out its time.
    std::fputs("quit\n", to_);
    std::fclose(to_);
    std::fclose(from_);
    child_.wait(10);
    child_.stop();
  }
  // The answer line to a command ("" only reads).
  std::string ask(const std::string& command) {
    if (!command.empty()) {
      std::fputs((command + "\n").c_str(), to_);
      // A stream on a pipe is buffered; without the flush the command could stay here while both
      // processes wait for each other.
      std::fflush(to_);
    }
    char line[256] = {};
    // A peer that has ended gives this text instead of a line, which compares unequal to the
    // expected answers.
    if (!std::fgets(line, sizeof line, from_)) return "<no answer>";
    std::string answer(line);
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
  }
  // Hexadecimal also keeps a face name with blanks in one piece, because the peer splits its
  // commands at white space.
  bool listed(const std::string& face) { return ask("listed " + fonts::hex(face)) == "1"; }
  std::string ink(const std::string& face, const std::string& text) {
    return ask("ink " + fonts::hex(face) + " " + fonts::hex(text));
  }
  // The count runs from the peer's start and is not reset by asking. The peer waits until it
  // reaches n or 20 seconds have passed, and may answer with more or less than n.
  int changesOnce(int n) { return std::stoi(ask("changes " + std::to_string(n))); }

 private:
  zun_test::ChildProcess child_;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

TEST(JobFontRegistration, ThreeFontsAreInstalledLinkedDrawnAndRemovedAgain) {
  const Job job("job7", {"明朝,ＭＳ 明朝,msmincho.ttc,job.tte,1", "ゴシック,ＭＳ ゴシック,msgothic.ttc,job.tte,1",
                         "Small,Small Face,small.ttf,job.tte,0"});
  // Started before the registration, so that it has seen the faces missing and counts the font
  // changes from zero.
  Peer peer;
  const std::vector<std::string> aliases = {"job7001", "job7002", "job7003"};
  // Makes sure that no alias is left from an earlier run, which would make the later checks pass
  // for the wrong reason.
  for (const std::string& alias : aliases) EXPECT_FALSE(peer.listed(alias));
  {
    CRegFont registration(0, 0, 0);
    ASSERT_EQ(registration.RegisterFontInfo("C:\\work\\job7", ""), 0) << registration.GetErrCode();
    // An alias is the folder's last component with a three-digit number in list order.
    EXPECT_EQ(registration.GetPrtInfoString(),
              mapfont("明朝", "job7001") + mapfont("ゴシック", "job7002") + mapfont("Small", "job7003"));
    // The copy's source is found through the face name, not the list's file field: the first two
    // lines say .ttc, yet the copies come from single fonts, hence member 0 below.
    const std::string sources[] = {fonts::kIpaMincho, kIpaGothic, jobFonts() + "/small.ttf"};
    for (size_t i = 0; i < aliases.size(); ++i) {
      SCOPED_TRACE(aliases[i]);
      const std::string copy = job.linux + "/" + aliases[i] + ".ttf";
      EXPECT_EQ(copyCheck(copy, sources[i], 0, aliases[i]), "ok");
      EXPECT_EQ(
          fonts::run("fc-scan --format '%{family}' " + fonts::shellQuote(copy)).find(aliases[i]) != std::string::npos,
          true);
      EXPECT_TRUE(job.has(aliases[i] + ".ttf.FOT"));
      EXPECT_EQ(storedValue(HKEY_CURRENT_USER, kEudcKey, aliases[i]), std::string("C:\\work\\job7\\job.tte") + '\0');
      EXPECT_TRUE(fonts::faceListed(aliases[i]));
      EXPECT_TRUE(peer.listed(aliases[i]));
    }
    EXPECT_EQ(peer.changesOnce(3), 3);  // one broadcast an install

    // The job's user-defined character draws from its EUDC font in the alias
    // face, in both processes, and not in the system face.
    const fonts::Ink box = expectedEudcInk();
    // The bytes F0 40 are code page 932's first user-defined character, which maps to U+E000, the
    // glyph measured above.
    const std::string eudcCode = "\xF0\x40";
    EXPECT_TRUE(sameInk(fonts::inkOf("job7001", eudcCode), box)) << inkText(fonts::inkOf("job7001", eudcCode));
    // Two processes drawing with the same layer must agree to the pixel, so this comparison allows
    // no tolerance.
    EXPECT_EQ(peer.ink("job7001", eudcCode), inkText(fonts::inkOf("job7001", eudcCode)));
    // The link belongs to the alias alone; the same code in the system face must not draw the
    // job's glyph.
    EXPECT_FALSE(sameInk(fonts::inkOf(sjis("ＭＳ 明朝"), eudcCode), box));

    EXPECT_EQ(registration.DeleteFontInfo(), 0);
  }
  // The count goes on from the three installs, so three removals bring it to six.
  EXPECT_EQ(peer.changesOnce(6), 6);  // and one an uninstall
  for (const std::string& alias : aliases) {
    SCOPED_TRACE(alias);
    EXPECT_FALSE(fonts::faceListed(alias));
    EXPECT_FALSE(peer.listed(alias));
    EXPECT_EQ(storedValue(HKEY_CURRENT_USER, kEudcKey, alias), "<none>");
    EXPECT_FALSE(job.has(alias + ".ttf"));
    EXPECT_FALSE(job.has(alias + ".ttf.FOT"));
  }
}

TEST(JobFontRegistration, PrivateInstallationIsSeenByTheRegisteringProcessOnly) {
  const Job job("private", {"Small,Small Face,small.ttf,job.tte,0"});
  Peer peer;
  // With these arguments the font stays private: no .FOT resource file is written and the other
  // process does not list the face, in contrast to the (0, 0, 0) of the test above.
  CRegFont registration(0, 1, 1);
  ASSERT_EQ(registration.RegisterFontInfo(job.folder.c_str(), ""), 0) << registration.GetErrCode();
  EXPECT_TRUE(job.has("private001.ttf"));
  EXPECT_FALSE(job.has("private001.ttf.FOT"));
  EXPECT_TRUE(fonts::faceListed("private001"));
  EXPECT_FALSE(peer.listed("private001"));
  EXPECT_EQ(registration.DeleteFontInfo(), 0);
  EXPECT_FALSE(job.has("private001.ttf"));
  // Messages of one sender arrive in order: the marker comes alone.
  PostMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
  // A broadcast from the install or the removal would have been counted before the marker and
  // raised this above 1.
  EXPECT_EQ(peer.changesOnce(1), 1);
}

// The name is also the job's folder and the stem of its aliases, so it must be a valid short
// folder name. The result is what RegisterFontInfo returns, the code what GetErrCode gives
// afterwards; the two often differ.
struct ListCase {
  const char* name;
  std::vector<std::string> lines;
  int result;
  int code;
  std::string text;  // the MAPFONT text expected on success ("-" not checked)
};

// Lines of the table: the EUDC file is job.tte, the font "Small Face".
TEST(JobFontRegistration, ListLinesAndTheirResults) {
  auto line = [](const std::string& order, const std::string& file = "small.ttf", const std::string& eudc = "job.tte") {
    return "Form,Small Face," + file + "," + eudc + "," + order;
  };
  // A .ttc line needs a member number from 1 up, a .ttf line an empty order or zeros, and other
  // extensions are refused. The extension is what counts, not the file: arial.ttf passes although
  // the face is Small Face. EUDC paths with a drive, a leading backslash or enough ".." to leave
  // the work folder give -5003, with slashes and with a blank after the dots too. "a\..\job.tte"
  // stays inside and works although no folder a exists.
  const ListCase cases[] = {
      {"empty", {}, 0, 0, ""},
      {"ttcorder", {"明朝,ＭＳ 明朝,msmincho.ttc,job.tte,1"}, 0, 0, mapfont("明朝", "ttcorder001")},
      {"ttczero", {"明朝,ＭＳ 明朝,msmincho.ttc,job.tte,0"}, -1, -5003, "-"},
      {"ttcdigits", {"明朝,ＭＳ 明朝,msmincho.ttc,job.tte,01x"}, -1, -5003, "-"},
      {"ttfempty", {line("", "arial.ttf")}, 0, 0, mapfont("Form", "ttfempty001")},
      {"ttfzeros", {line("000", "ARIAL.TTF")}, 0, 0, mapfont("Form", "ttfzeros001")},
      {"ttfone", {line("1", "arial.ttf")}, -1, -5003, "-"},
      {"otherkind", {line("", "arial.otf")}, -1, -5003, "-"},
      {"tte", {line("", "small.ttf", "TTE")}, -1, -5003, "-"},
      {"quotes", {"\"a\",\"Small Face\",c.ttf,\"job.tte\",0"}, 0, 0, mapfont("a", "quotes001")},
      {"blank", {""}, -1, -5003, "-"},
      {"four", {"a,Small Face,c.ttf,job.tte"}, -1, -5003, "-"},
      {"noform", {",Small Face,c.ttf,job.tte,0"}, -1, -5003, "-"},
      {"members",
       {"A,MS Gothic,g.ttc,job.tte,1", "B,MS PGothic,g.ttc,job.tte,2", "C,MS UI Gothic,g.ttc,job.tte,3"},
       0,
       0,
       mapfont("A", "members001") + mapfont("B", "members002") + mapfont("C", "members003")},
      {"barename", {"Bare,Bare Face,small.ttf,job.tte,0"}, 0, 0, mapfont("Bare", "barename001")},
      {"nosource", {"Form,Missing Face,m.ttf,job.tte,0"}, -9, -9, "-"},
      {"badsource", {"Form,Not A Font,n.ttc,job.tte,1"}, -10, -10, "-"},
      {"noeudc", {line("", "small.ttf", "missing.tte")}, -1, -9, "-"},
      {"noteudc", {line("", "small.ttf", "other.tte")}, -1, -10, "-"},
      {"climbs", {line("", "small.ttf", "..\\x.tte")}, -1, -5003, "-"},
      {"drive", {line("", "small.ttf", "C:\\x.tte")}, -1, -5003, "-"},
      {"deeper", {line("", "small.ttf", "a\\..\\..\\x.tte")}, -1, -5003, "-"},
      {"slashes", {line("", "small.ttf", "a/../../x.tte")}, -1, -5003, "-"},
      {"blankdots", {line("", "small.ttf", ".. \\x.tte")}, -1, -5003, "-"},
      {"staysinside", {line("", "small.ttf", "a\\..\\job.tte")}, 0, 0, mapfont("Form", "staysinside001")},
      {"rooted", {line("", "small.ttf", "\\x.tte")}, -1, -5003, "-"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Job job(c.name, c.lines);
    // The file has to exist for "noteudc" to fail with -10, not a EUDC font, rather than with -9,
    // missing.
    job.copyEudc("other.tte", "", "other.tte");
    if (std::string(c.name) == "barename") setString(HKEY_CURRENT_USER, kShellFolders, "Fonts", windowsOf(jobFonts()));
    // Counting starts afresh for each case, so the refresh checked below belongs to this
    // registration.
    ZunTestResetCallCounts();
    CRegFont registration;
    EXPECT_EQ(registration.RegisterFontInfo(job.folder.c_str(), ""), c.result);
    EXPECT_EQ(registration.GetErrCode(), c.code);
    if (c.text != "-") {
      EXPECT_EQ(registration.GetPrtInfoString(), c.text);
    }
    // An empty list installs nothing but still succeeds and refreshes the EUDC links once.
    if (c.lines.empty()) {
      EXPECT_EQ(ZunTestCallCount("EnableEUDC"), 1);  // the refresh ran
    }
    if (std::string(c.name) == "members") {
      const std::string gothic = jobFonts() + "/gothic3.ttc";
      // Shows that the order field and the face select the right member: line A must copy member
      // 1, B member 2 and C member 3.
      for (int member = 1; member <= 3; ++member)
        EXPECT_EQ(copyCheck(job.linux + "/members00" + std::to_string(member) + ".ttf", gothic, member,
                            "members00" + std::to_string(member)),
                  "ok");
    }
    // In this table a clean-up after a failed registration reports -16, and one after a success 0,
    // even when the list was empty.
    EXPECT_EQ(registration.DeleteFontInfo(), c.result == 0 ? 0 : -16);
    // Moves the Fonts folder away from the job fonts again, so that the next case does not find
    // bare file names there.
    setString(HKEY_CURRENT_USER, kShellFolders, "Fonts", "Z:\\usr\\share\\fonts");
  }
}

TEST(JobFontRegistration, ReplacementFontNotInstalledFallsBackToTheMessageFont) {
  // The second name differs from the installed "MS Gothic" only in one letter's case, yet it
  // counts as not installed: the lookup respects case.
  for (const char* face : {"No Such Face", "MS gothic"}) {
    SCOPED_TRACE(face);
    const Job job("fallback", {std::string("明朝,") + face + ",x.ttc,job.tte,1"});
    qalg::clearOperationLog();
    CRegFont registration;
    ASSERT_EQ(registration.RegisterFontInfo(job.folder.c_str(), ""), 0);
    EXPECT_EQ(registration.GetPrtInfoString(), mapfont("明朝", "fallback001"));
    EXPECT_TRUE(fonts::logged(sjis("警告: 指定フォントがインストールされていません")));
    EXPECT_EQ(copyCheck(job.linux + "/fallback001.ttf", kIpaPGothic, 0, "fallback001"), "ok");  // ＭＳ Ｐゴシック
    EXPECT_EQ(registration.DeleteFontInfo(), 0);
  }
}

TEST(JobFontRegistration, FoldersAliasNamesAndEudcPathsInsideTheWorkFolder) {
  // Twelve lines take the numbering past one digit; it stays three digits wide, giving job7012.
  std::vector<std::string> twelve(12, "Form,Small Face,small.ttf,job.tte,0");
  {
    const Job job("job7", twelve);
    CRegFont registration;
    // The trailing backslash must not yield an empty last component, or the aliases would lose
    // their stem.
    ASSERT_EQ(registration.RegisterFontInfo("C:\\work\\job7\\", ""), 0);
    EXPECT_TRUE(job.has("job7012.ttf"));
    EXPECT_NE(registration.GetPrtInfoString().find("\"job7012\"\n"), std::string::npos);
  }
  {
    // With a fonts sub-folder "..\x.tte" still lies in the work folder.
    const Job job("subfolder", {"Form,Small Face,small.ttf,..\\x.tte,0"}, "fonts");
    // Goes into the work folder, one level above fonts, where "..\x.tte" points. The same path is
    // refused in the table above, where the job has no sub-folder and it would climb out.
    job.copyEudc("x.tte");
    CRegFont registration;
    EXPECT_EQ(registration.RegisterFontInfo(job.folder.c_str(), "fonts"), 0) << registration.GetErrCode();
    // The link keeps the path as joined, with the ".." unresolved.
    EXPECT_EQ(storedValue(HKEY_CURRENT_USER, kEudcKey, "subfolder001"),
              std::string("C:\\work\\subfolder\\fonts\\..\\x.tte") + '\0');
  }
  // A long last component is cut so that the alias fits a face name, at a
  // character boundary; the copy's name and the MAPFONT line agree.
  struct Long {
    std::string stem;
    std::string alias;
  };
  // A face name holds 31 bytes, and three go to the number, which leaves 28 for the stem. Forty L
  // are cut to 28. In the second name, "a" and 13 two-byte characters make 27 bytes; a 14th would
  // end at 29, so the cut falls at 27 and the alias has 30 bytes.
  const Long longs[] = {
      {std::string(40, 'L'), std::string(28, 'L') + "001"},
      {"a" + sjis("帳票帳票帳票帳票帳票帳票帳票帳票帳票帳") + "b", "a" + sjis("帳票帳票帳票帳票帳票帳票帳") + "001"},
  };
  for (const Long& l : longs) {
    const std::string folder = "C:\\work\\" + l.stem;
    ASSERT_TRUE(CreateDirectoryA("C:\\work", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    // Job clears only its own folder, so these folders can survive from an earlier run, and
    // finding them in place is accepted.
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    // This job merely supplies the list and the EUDC font, which are copied into the long-named
    // folder; it is not registered itself.
    const Job files("longstem", {"Form,Small Face,small.ttf,job.tte,0"});
    ASSERT_TRUE(CopyFileA((files.folder + "\\qvf.fntembed").c_str(), (folder + "\\qvf.fntembed").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((files.folder + "\\job.tte").c_str(), (folder + "\\job.tte").c_str(), FALSE));
    CRegFont registration;
    ASSERT_EQ(registration.RegisterFontInfo(folder.c_str(), ""), 0);
    EXPECT_LE(l.alias.size(), 31u);
    EXPECT_EQ(registration.GetPrtInfoString(), "MAPFONT \"Form\" \"" + l.alias + "\"\n");
    const std::string copy = fonts::output("longstem.ttf");
    // Brings the copy to a plain ASCII path for the Python judge, whatever bytes the alias
    // contains.
    ASSERT_TRUE(CopyFileA((folder + "\\" + l.alias + ".ttf").c_str(), windowsOf(copy).c_str(), FALSE));
    EXPECT_EQ(fonts::python("font_oracle.py", "name " + fonts::shellQuote(copy) + " 0"), fonts::hex(l.alias));
    EXPECT_EQ(registration.DeleteFontInfo(), 0);
  }
}

TEST(JobFontRegistration, AFailedInstallLeavesTheEarlierFontsForTheCleanUp) {
  const Job job("failing", std::vector<std::string>(3, "Form,Small Face,small.ttf,job.tte,0"));
  ZunTestResetCallCounts();
  // The first font installs and the second fails, which leaves three states for the clean-up:
  // installed, copied but not installed, and not reached.
  ZunTestFailCall("AddFontResourceA", 2, ERROR_ACCESS_DENIED);
  CRegFont registration(0, 0, 0);
  EXPECT_EQ(registration.RegisterFontInfo(job.folder.c_str(), ""), -15);
  ZunTestClearFailures();
  EXPECT_EQ(registration.GetErrCode(), -5006);
  // The text is withheld as a whole, even though the first font is installed and could be used.
  EXPECT_EQ(registration.GetPrtInfoString(), "");
  EXPECT_TRUE(fonts::faceListed("failing001"));
  EXPECT_EQ(storedValue(HKEY_CURRENT_USER, kEudcKey, "failing001"), std::string("C:\\work\\failing\\job.tte") + '\0');
  // The link is written after the font resource is added, so the font that failed has a copy on
  // disk but no link.
  EXPECT_EQ(storedValue(HKEY_CURRENT_USER, kEudcKey, "failing002"), "<none>");
  EXPECT_TRUE(job.has("failing002.ttf"));
  EXPECT_FALSE(job.has("failing003.ttf"));
  EXPECT_EQ(ZunTestCallCount("EnableEUDC"), 1);  // the refresh ran all the same
  qalg::clearOperationLog();
  // The clean-up reports a failure but does not stop at it: the files and the face of the first
  // two fonts are gone afterwards.
  EXPECT_EQ(registration.DeleteFontInfo(), -16);
  EXPECT_FALSE(fonts::logged("RegDeleteValue"));  // links never written are no error
  EXPECT_EQ(registration.GetErrCode(), -5013);    // the third font was never written
  EXPECT_FALSE(fonts::faceListed("failing001"));
  for (const char* file : {"failing001.ttf", "failing001.ttf.FOT", "failing002.ttf", "failing002.ttf.FOT"})
    EXPECT_FALSE(job.has(file)) << file;
}

TEST(JobFontRegistration, InstallerFailuresAndTheirCodes) {
  const std::vector<std::string> one = {"Form,Small Face,small.ttf,job.tte,0"};
  {
    // Nothing installed: the clean-up finds the graphics entries unbound.
    const Job job("early", {"Form,Small Face,small.ttf,missing.tte,0"});
    CRegFont registration;
    EXPECT_EQ(registration.RegisterFontInfo(job.folder.c_str(), ""), -1);
    EXPECT_EQ(registration.DeleteFontInfo(), -16);
    // The same code that a failing EnableEUDC gives in the platform test: the refresh is what
    // fails here.
    EXPECT_EQ(registration.GetErrCode(), -5005);
  }
  {
    // Without the user's EUDC key no link is written (the key is not made).
    const Job job("nokey", one);
    // Later tests link through this key, so it is created again at the end of this block.
    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, kEudcKey), ERROR_SUCCESS);
    CRegFont registration;
    EXPECT_EQ(registration.RegisterFontInfo(job.folder.c_str(), ""), -15);
    EXPECT_EQ(registration.GetErrCode(), -1201);
    EXPECT_EQ(storedValue(HKEY_CURRENT_USER, kEudcKey, "nokey001"), "<no key>");
    EXPECT_EQ(registration.DeleteFontInfo(), 0);  // the missing link is no error
    HKEY h;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kEudcKey, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);
  }
  {
    const Job job("nolibrary", one);
    qalg::clearOperationLog();
    // Set before the object is created, so the failure applies wherever the library is first
    // loaded. It comes before any copying, as the missing nolibrary001.ttf shows.
    ZunTestFailCall("LoadLibraryA", 1, ERROR_MOD_NOT_FOUND);
    CRegFont registration;
    EXPECT_EQ(registration.RegisterFontInfo(job.folder.c_str(), ""), -15);
    ZunTestClearFailures();
    EXPECT_EQ(registration.GetErrCode(), -5014);
    EXPECT_TRUE(fonts::logged(sjis("エラー: GDI32.dll のロードに失敗しました")));
    EXPECT_FALSE(job.has("nolibrary001.ttf"));
  }
}

TEST(JobFontRegistration, PlatformFamiliesReadTheirFontsKeyAndRefreshEudc) {
  // A face that only the Windows 95 family's key lists.
  setString(HKEY_LOCAL_MACHINE, k95FontsKey, "Only95 Face (TrueType)", windowsOf(jobFonts() + "/small.ttf"));
  struct Case {
    bool windows95;
    bool failFirstRefresh;
    int result, code;
    long refreshes;
  };
  // The NT family refreshes once, the Windows 95 family twice. When the first of the two fails,
  // the second is not tried: the count stays 1 and the registration returns -15.
  const Case cases[] = {{false, false, 0, 0, 1}, {true, false, 0, 0, 2}, {true, true, -15, -5005, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.windows95) + std::to_string(c.failFirstRefresh));
    const Job job("platform",
                  {std::string("Form,") + (c.windows95 ? "Only95 Face" : "Small Face") + ",s.ttf,job.tte,0"});
    qalg::clearOperationLog();
    // Must come before the constructor, which fixes the platform for the object's lifetime.
    if (c.windows95) ZunTestSetVersion(4, 10, 2222, VER_PLATFORM_WIN32_WINDOWS, " A ", 0, 0);
    CRegFont registration;  // takes the platform at its creation
    // Reset after the constructor, so that only calls made by the registration are counted.
    ZunTestResetCallCounts();
    if (c.failFirstRefresh) ZunTestFailCall("EnableEUDC", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(registration.RegisterFontInfo(job.folder.c_str(), ""), c.result);
    EXPECT_EQ(registration.GetErrCode(), c.code);
    EXPECT_EQ(ZunTestCallCount("EnableEUDC"), c.refreshes);
    ZunTestClearFailures();
    EXPECT_FALSE(fonts::logged(sjis("警告: 指定フォントがインストールされていません")));  // found in its key
    // Windows 95 is older than Windows 2000: the resource-file path.
    EXPECT_EQ(job.has("platform001.ttf.FOT"), c.windows95);
    registration.DeleteFontInfo();
    // Without this the next case, and later tests, would still run as Windows 95.
    ZunTestResetVersion();
  }
  // Takes the extra face out again, so that the key is left without it for other tests.
  HKEY h;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, k95FontsKey, 0, KEY_WRITE, &h), ERROR_SUCCESS);
  RegDeleteValueA(h, "Only95 Face (TrueType)");
  RegCloseKey(h);
}

TEST(JobFontRegistration, ListAndRegistryFailuresAreLoggedInOrder) {
  struct Case {
    const char* name;
    int result, code;
    const char* errorText;  // UTF-8
  };
  // A missing list and a list that another handle keeps locked give the same code and text, as
  // both fail when the file is opened.
  const Case cases[] = {
      {"nolist", -1, -1101, "エラー: ファイルオープン(fopen)エラーが発生しました"},
      {"heldopen", -1, -1101, "エラー: ファイルオープン(fopen)エラーが発生しました"},
      {"readerror", -1, -5001, "エラー: .fntembedファイルから読み込み時にエラーが発生しました"},
      {"denied", -1, -1201, "エラー: レジストリオープン(RegOpenKeyEx)エラーが発生しました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    const Job job(c.name, {"Form,Small Face,small.ttf,job.tte,0"});
    if (name == "nolist") std::filesystem::remove(job.linux + "/qvf.fntembed");
    HANDLE held = INVALID_HANDLE_VALUE;
    // Share mode 0 refuses further opens while the handle lives, so the registration cannot open
    // its own list.
    if (name == "heldopen")
      held = CreateFileA((job.folder + "\\qvf.fntembed").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    qalg::clearOperationLog();
    CRegFont registration;
    // Armed after the constructor, so the first read counted is one made by the registration.
    if (name == "readerror") ZunTestFailCall("ReadFile", 1, ERROR_READ_FAULT);
    if (name == "denied") ZunTestDenyRegistryKey((std::string("HKEY_LOCAL_MACHINE\\") + kNtFontsKey).c_str(), TRUE);
    EXPECT_EQ(registration.RegisterFontInfo(job.folder.c_str(), ""), c.result);
    // Failure and denial are lifted before the clean-up, so its -16 does not stem from them.
    // Lifting the denial is done for all cases, including those that set none.
    ZunTestClearFailures();
    ZunTestDenyRegistryKey((std::string("HKEY_LOCAL_MACHINE\\") + kNtFontsKey).c_str(), FALSE);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(registration.GetErrCode(), c.code);
    EXPECT_EQ(registration.DeleteFontInfo(), -16);  // the refresh of entries never bound
    // Start, the failure's error record, then the clean-up's start and end.
    const std::vector<std::string> order = {
        sjis("[RegisterFontInfo] フォント解析/登録処理を開始します"), sjis(c.errorText),
        sjis("[DeleteFontInfo] フォント登録用一時設定/ファイル削除処理を開始します"),
        sjis("[DeleteFontInfo] フォント登録用一時設定/ファイル削除処理を終了します")};
    // Walks the log once and advances at each expected text, so other records may lie between
    // them. A text that is missing or out of order leaves next below 4.
    size_t next = 0;
    for (const qalg::Record& r : qalg::readOperationLog()) {
      for (const qalg::Value& v : r.values) {
        if (next < order.size() && v.type == "STRI" && v.text.find(order[next]) != std::string::npos) {
          // Index 1 is the error text; its record must carry the event code for an error with text
          // and number.
          if (next == 1) {
            EXPECT_EQ(r.event, 0xC401601Bul) << "an error record with its number";
          }
          ++next;
        }
      }
    }
    EXPECT_EQ(next, order.size());
  }
}

TEST(JobFontRegistration, CopiesNeverShareTheInstalledFonts) {
  const Job job("copied", {"Form,Small Face,small.ttf,job.tte,0"});
  CRegFont registration;
  ASSERT_EQ(registration.RegisterFontInfo(job.folder.c_str(), ""), 0);
  {
    // The copy takes over the text but not the installed fonts, so its clean-up has nothing to do
    // and still returns 0.
    CRegFont copy(registration);
    EXPECT_EQ(copy.GetPrtInfoString(), registration.GetPrtInfoString());
    EXPECT_EQ(copy.DeleteFontInfo(), 0);  // nothing of its own to remove
  }
  // Checked after the copy is destroyed, so neither its clean-up nor its destructor may remove the
  // original's files.
  EXPECT_TRUE(job.has("copied001.ttf"));
  EXPECT_EQ(registration.DeleteFontInfo(), 0);
  EXPECT_FALSE(job.has("copied001.ttf"));
}

}  // namespace
