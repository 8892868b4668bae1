// Run parameters: values copied and checked, the script path, paths split,
// registry strings by root, the conversion handles of a call, the request
// of a destination's attribute files, and the library checks whose
// libraries are absent.
#include "entry_fixture.h"
#include "q9tvscr1/script.h"

using zun1test::EntryTest;
using zun1test::sjis;

namespace {

// Calls the run's parameter functions directly and compares the strings, handles, messages and
// files they give back. Each test starts from a zeroed environment table, which the global table
// pointer also refers to, and fills in just the fields its call needs. TearDown passes that table
// to PvFree before the base class cleans up, so a pointer to a test's local array must not still
// be in a field that PvFree releases.
class RunParameters : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    std::memset(&env_, 0, sizeof env_);
    // Code that reads the global sees the same table that the tests pass by address.
    gpPvEnvTbl = &env_;
    iCommandFlag = 20;
  }
  void TearDown() override {
    PvFree(&env_);
    EntryTest::TearDown();
  }
  // keep runs before the key is created or the value written, so it still meets the former state.
  // A failed ASSERT here leaves only this helper; the calling test goes on.
  void setRegistry(const char* keyPath, const char* name, const char* value) {
    registry_.keep(keyPath, name);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, keyPath, &key), ERROR_SUCCESS);
    // The size counts the terminating null, which REG_SZ data has to include.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(key);
  }
};

// Turns a result into text that can be compared. A failure code travels in the pointer value
// itself, so it is tested before anything reads or frees the pointer; -6 becomes "code -6". A real
// string is copied first and then released with Pvfrfree, so the caller must not use the pointer
// again.
std::string taken(char* value) {
  if (!value) return "(null)";
  if (PvParamFailed(value)) return "code " + std::to_string(reinterpret_cast<intptr_t>(value));
  std::string text = value;
  Pvfrfree(value);
  return text;
}

// Quotes come off only as a pair: a lone quote and "a with no closing quote stay as they are,
// while a pair with nothing between gives an empty string. With the file check, a missing path and
// a folder give different codes, -6 and -4.
TEST_F(RunParameters, ParamPLENVCopiesUnquotesAndChecks) {
  const std::string file = write("f.txt", "x");
  const struct {
    const char* value;
    DWORD kind;
    std::string result;
  } cases[] = {{"\"", 0, "\""},
               {"\"\"", 0, ""},
               {"\"a b\"", 0, "a b"},
               {"\"a", 0, "\"a"},
               {"12", PRMA_CHECK_COPIES, "12"},
               {"1000", PRMA_CHECK_COPIES, "code -1"},
               {file.c_str(), PRMA_CHECK_FILE, file},
               {"/no/such/file", PRMA_CHECK_FILE, "code -6"},
               {dir_.c_str(), PRMA_CHECK_FILE, "code -4"},
               {nullptr, 0, "code -1"}};
  for (const auto& c : cases) EXPECT_EQ(taken(ParamPLENV(c.value, c.kind)), c.result) << (c.value ? c.value : "");
}

TEST_F(RunParameters, ScriptPaths) {
  char resDir[] = "C:\\forms";
  env_.pResDir = resDir;
  EXPECT_EQ(taken(SubMakeScriptPath(&env_, "sales")), "C:\\forms\\sales.zun");
  // A name that is a path only gets its extension.
  EXPECT_EQ(taken(SubMakeScriptPath(&env_, "D:\\other\\sales")), "D:\\other\\sales.zun");
  // The longest name that fits: 9 characters of folder with its backslash, 247 of name and 4 of
  // extension make 260.
  EXPECT_EQ(taken(SubMakeScriptPath(&env_, std::string(247, 'n').c_str())),
            std::string("C:\\forms\\") + std::string(247, 'n') + ".zun");
  EXPECT_TRUE(messages().empty());
  // 260 characters with the extension fit; one more is refused like a
  // missing name.
  EXPECT_EQ(SubMakeScriptPath(&env_, std::string(248, 'n').c_str()), nullptr);
  EXPECT_EQ(SubMakeScriptPath(&env_, ""), nullptr);
  // One message 1 for the name that is too long and one for the empty name.
  EXPECT_EQ(messages(), (std::vector<int>{1, 1}));
  // resDir is a local array, so the table must let go of it before TearDown calls PvFree.
  env_.pResDir = nullptr;
}

TEST_F(RunParameters, PathsSplitAndJoined) {
  char folder[MAX_PATH], name[MAX_PATH], extension[MAX_PATH];
  const struct {
    std::string path, folder, name, extension;
  } cases[] = {{"C:\\dir\\name.ext", "C:\\dir\\", "name", "ext"},
               {"name", "", "name", ""},
               {"C:name.a.b", "C:", "name.a", "b"},
               {"/tmp/x.txt", "/tmp/", "x", "txt"},
               // The trail byte of 表 is a backslash.
               {sjis("C:\\表\\a.txt"), sjis("C:\\表\\"), "a", "txt"},
               {sjis("C:\\d\\表.txt"), "C:\\d\\", sjis("表"), "txt"}};
  // The folder keeps its final separator or drive colon, the extension loses its dot, and the last
  // dot decides, so C:name.a.b gives C:, name.a and b. In the last case a bytewise search for the
  // final backslash would stop inside 表 and leave the name empty.
  for (const auto& c : cases) {
    PvDividePath(c.path.c_str(), folder, name, extension);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
  }
  char joined[32] = {};
  // The folder has no trailing backslash, so the join has to supply it.
  PvConnectPath("C:\\forms", "rep", joined, sizeof joined);
  EXPECT_STREQ(joined, "C:\\forms\\rep");
}

TEST_F(RunParameters, RegistryStringsByRoot) {
  char buffer[64];
  // The same name gets a different value under each key, so the string read back shows which key a
  // root number selects.
  setRegistry("SOFTWARE\\Orvane\\ZUN2000", "RunParamTest", "zero");
  setRegistry("SOFTWARE\\Orvane\\ZUN2000\\EnvironSet\\Network", "RunParamTest", "two");
  PvGetRegString("RunParamTest", buffer, sizeof buffer, "dflt", 0);
  EXPECT_STREQ(buffer, "zero");
  PvGetRegString("RunParamTest", buffer, sizeof buffer, "dflt", 2);
  EXPECT_STREQ(buffer, "two");
  // The name exists under roots 0 and 2, yet root 3 finds neither and returns the default.
  PvGetRegString("RunParamTest", buffer, sizeof buffer, "dflt", 3);
  EXPECT_STREQ(buffer, "dflt");
  PvGetRegString("NoSuchValue", buffer, sizeof buffer, "dflt", 0);
  EXPECT_STREQ(buffer, "dflt");
  // Root 1: a level above 5000 of a product other than the refused one.
  const char* key1 = "SOFTWARE\\Halvex\\Tandrel/Skarn";
  const struct {
    const char* level;
    const char* product;
    const char* result;
  } cases[] = {{"6000", "ABCD", "6000"},
               {"5000", "ABCD", "dflt"},
               {"6000", ZUN_REG_FOREIGN_PRODUCT, "dflt"},
               {"60x", "ABCD", "dflt"}};
  // Both values are written before each read, because the answer for Level also depends on
  // TargetProduct in the same key. 5000 itself still gives the default, since the level has to be
  // above it.
  for (const auto& c : cases) {
    setRegistry(key1, "Level", c.level);
    setRegistry(key1, "TargetProduct", c.product);
    PvGetRegString("Level", buffer, sizeof buffer, "dflt", 1);
    EXPECT_STREQ(buffer, c.result) << c.level << " " << c.product;
  }
}

// Codes 0 and 0 open nothing, 3 and 4 open the Shift-JIS pair, and input codes 1 and 2 converted
// to 3 open the UCS-2 handle as well.
TEST_F(RunParameters, ConversionHandlesOfTheCodes) {
  const struct {
    BYTE inCode, cvCode;
    bool toCode, ucs2;
  } cases[] = {{0, 0, false, false}, {3, 3, true, false}, {4, 4, true, false}, {1, 3, true, true}, {2, 3, true, true}};
  for (const auto& c : cases) {
    env_.cInCode = c.inCode;
    env_.cCvCode = c.cvCode;
    ASSERT_EQ(PvOpenCnvHandle(&env_), 0);
    EXPECT_EQ(env_.hSjisToCode != nullptr, c.toCode) << int(c.inCode);
    EXPECT_EQ(env_.hCodeToSjis != nullptr, c.toCode) << int(c.inCode);
    EXPECT_EQ(env_.hUcs2ToUtf8 != nullptr, c.ucs2) << int(c.inCode);
    // Releases this case's handles before the next open stores new ones in the same fields.
    // TearDown frees the table once more, so PvFree has to accept a table it has already freed.
    PvFree(&env_);
  }
}

TEST_F(RunParameters, PrintDestinationRequestWritesThePrintAttributeFile) {
  const std::string script = write("rep.zun", "[ENVIRONMENT]\nCOMMENT c\n");
  const std::string printEnv = write("PVE1.tmp", "PRTID       old\nPRTDRV      \"EnvPrinter\"\nCOPYG       2\n");
  char title[] = "Sales";
  char printer[] = "PDF";
  char forms[] = "C:\\forms";
  char report[] = "rep";
  // The printer is named twice, PDF here and EnvPrinter in the print environment file, so the
  // value read back shows which one wins.
  env_.pResDir = forms;
  env_.pReportName = report;
  env_.pTitle = title;
  env_.pPrinterName = printer;
  env_.cOutDest = 0x81;
  PrMAParam request{};
  EXPECT_EQ(PvAttrFile(&env_, &request, script.c_str(), printEnv.c_str()), 0);
  EXPECT_EQ(request.dwType, 1u);
  EXPECT_EQ(request.dwRequest, PRMA_REQUEST_VALID);
  ASSERT_NE(request.pResultPath[PRMA_PRINT_FILE], nullptr);
  EXPECT_EQ(request.pResultPath[PRMA_JOB_FILE], nullptr);
  const LONG h = PrScriptOpen(request.pResultPath[PRMA_PRINT_FILE], 0x408);
  char value[64] = {};
  // The value comes back with its quotes, which is why the expected text contains them.
  PrScriptGetKeyValue(h, 1, 0, "PRTDRV", value, sizeof value, 0);
  PrScriptClose(h, 0x1000000);
  EXPECT_STREQ(value, "\"PDF\"");  // the printer named by -n
  // Comes after the last use of the result paths, once the script handle on the print file is
  // closed.
  PrMADeleteFile(&request);
  env_.pTitle = env_.pPrinterName = env_.pResDir = nullptr;
  // A file destination without the document generator asks for the
  // delivery file.
  env_.cOutDest = 6;
  PrMAParam file{};
  PvAttrFile(&env_, &file, script.c_str(), printEnv.c_str());
  // An exact comparison, so any further request bit would fail the test too.
  EXPECT_EQ(file.dwRequest, PRMA_REQUEST_VALID | PRMA_REQUEST_JOB | PRMA_REQUEST_DELIVERY);
  PrMADeleteFile(&file);
}

TEST_F(RunParameters, AbsentCheckLibrariesAndTheTemporaryFolder) {
  // Earlier records would upset the count of exactly two texts below.
  qalg::clearOperationLog();
  EXPECT_EQ(PvCheckSkGw(), 0);
  EXPECT_EQ(PvCheckSkFax(), 0);
  std::vector<std::string> texts;
  for (const qalg::Record& r : qalg::readOperationLog())
    if (!r.values.empty()) texts.push_back(r.values[0].text);
  ASSERT_EQ(texts.size(), 2u);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(texts[0].rfind("j9hu1com.dll LoadLibrary Err[", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1].rfind("j9hu2chk.dll LoadLibrary Err[", 0), 0u) << texts[1];
  // 126 is the Windows error for a module that cannot be found; the log shows it negated.
  EXPECT_NE(texts[0].find("-126]"), std::string::npos) << texts[0];
  char kept[MAX_PATH] = {};
  // PvSetEnvTemp changes the environment of the whole process, so the old value is saved first. If
  // TMP is not set, kept stays empty.
  GetEnvironmentVariableA("TMP", kept, sizeof kept);
  EXPECT_FALSE(PvSetEnvTemp(""));
  EXPECT_TRUE(PvSetEnvTemp("C:\\tmp here"));
  char value[MAX_PATH] = {};
  GetEnvironmentVariableA("TEMP", value, sizeof value);
  EXPECT_STREQ(value, "C:\\tmp here");
  // An empty kept passes null, which removes the variable instead of leaving it set to an empty
  // string.
  SetEnvironmentVariableA("TMP", kept[0] ? kept : nullptr);
  SetEnvironmentVariableA("TEMP", kept[0] ? kept : nullptr);
}

}  // namespace
