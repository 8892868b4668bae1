// Documents written through a printer handle: the output appears whole at
// the end, named by the document, and nothing is left of an aborted one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "w32spool/w32spool.h"

namespace fs = std::filesystem;

namespace {

// Drives print jobs the way an application does: open a printer, start a RAW document, write
// bytes, then end, abort or close, and look at which files are left. The helpers build the input
// (a real PDF, CP932 names, printers entered in the registry) and wrap the calls, so the tests
// read as call sequences. Each test works in a folder emptied beforehand, because its checks
// compare the whole listing. GetLastError is read right after the failing call, as a further call
// may replace it.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Goes through UTF-16, as the two code pages have no direct conversion. The length -1 makes both
// counts include the terminator, which m - 1 drops: "表ソ帳票" gives n = 5, m = 9 and a string of 8
// bytes. A failed conversion gives an empty string.
std::string sjis(const char* utf8) {
  WCHAR wide[256];
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 256);
  char out[512];
  const int m = WideCharToMultiByte(932, 0, wide, n, out, sizeof(out), nullptr, nullptr);
  return std::string(out, static_cast<size_t>(m > 0 ? m - 1 : 0));
}

// The command passes through the shell, so callers must quote paths. Zero means the tool ran and
// succeeded; a tool that is not installed gives a nonzero status too.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A one-page PDF drawn by the drawing layer: what an application hands the
// spooler as raw bytes.
std::string samplePdf() {
  const std::string path = std::string(ZUN_TEST_OUT_DIR) + "/spool-sample.pdf";
  const ZunPrinterSetup setup{path.c_str(), ZUN_PRINT_PDF, 2100, 2970, 100, 100, DMORIENT_PORTRAIT, 0, 0};
  HDC dc = ZunGdiCreatePrinterDC(&setup, FALSE);
  DOCINFOA info{sizeof(DOCINFOA), "sample", nullptr, nullptr, 0};
  // EXPECT and not ASSERT, because a googletest ASSERT can only return from a void function.
  EXPECT_GT(StartDocA(dc, &info), 0);
  StartPage(dc);
  Rectangle(dc, 10, 10, 200, 100);
  EndPage(dc);
  EndDoc(dc);
  DeleteDC(dc);
  // Read only after EndDoc and DeleteDC, since the file need not be complete before the document
  // has ended.
  return readAll(path);
}

// A fresh folder under the test output folder.
std::string folder(const std::string& name) {
  const std::string path = std::string(ZUN_TEST_OUT_DIR) + "/" + name;
  // Files left by an earlier run would otherwise show up in the listings the tests compare.
  fs::remove_all(path);
  fs::create_directories(path);
  return path;
}

// Lists every entry, so a leftover temporary file is seen as well. The iterator's order is
// unspecified; the callers therefore expect at most one name.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

// Enters a printer by writing its registry key, which must happen before it is opened. A failed
// ASSERT leaves only this helper, not the calling test.
void addPrinter(const std::string& name, const std::string& port, const std::string& outputFolder) {
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, ("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + name).c_str(), 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  // A REG_SZ value's size counts the terminator, hence the + 1.
  RegSetValueExA(key, "Port", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                 static_cast<DWORD>(port.size() + 1));
  if (!outputFolder.empty())
    RegSetValueExA(key, "Output Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(outputFolder.c_str()),
                   static_cast<DWORD>(outputFolder.size() + 1));
  RegCloseKey(key);
}

// Copies the name because the call takes a non-const string. The handle starts as null, and a
// failed open is recorded without ending the test.
HANDLE open(const char* name) {
  std::string n = name;
  HANDLE h = nullptr;
  EXPECT_TRUE(OpenPrinterA(n.data(), &h, nullptr)) << name;
  return h;
}

// Returns the job number, or 0 when the document is refused. An empty output is passed as a null
// file name, which leaves the choice of file to the printer's own settings.
DWORD start(HANDLE h, const char* docName, const std::string& output) {
  std::string doc = docName, out = output, type = "RAW";
  DOC_INFO_1A info{doc.data(), output.empty() ? nullptr : out.data(), type.data()};
  return StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&info));
}

// A short write counts as a failure, even when the call itself reports success.
bool write(HANDLE h, const std::string& bytes) {
  DWORD written = 0;
  const BOOL ok = WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written);
  return ok && written == bytes.size();
}

TEST(RawJob, OutputAppearsWholeAtTheEnd) {
  const std::string pdf = samplePdf();
  ASSERT_FALSE(pdf.empty());
  const std::string dir = folder("spool-whole");
  const std::string output = dir + "/named.pdf";
  HANDLE h = open("ZUN PDF");
  const DWORD job = start(h, "report", output);
  ASSERT_GT(job, 0u);
  ASSERT_TRUE(StartPagePrinter(h));
  // Written in two pieces; until the end no file carries the output's name.
  ASSERT_TRUE(write(h, pdf.substr(0, pdf.size() / 2)));
  ASSERT_TRUE(write(h, pdf.substr(pdf.size() / 2)));
  EXPECT_FALSE(fs::exists(output));
  ASSERT_TRUE(EndPagePrinter(h));
  ASSERT_TRUE(EndDocPrinter(h));
  // Comparing the whole listing also shows that nothing used during the job stayed behind.
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"named.pdf"});
  EXPECT_EQ(readAll(output), pdf);
  EXPECT_EQ(run("qpdf --check '" + output + "'"), 0);
  char path[512];
  // The finished document's path can still be asked for after EndDocPrinter, while the handle is
  // open. The returned length leaves out the terminator.
  EXPECT_EQ(ZunSpoolGetJobOutput(h, path, sizeof(path)), output.size());
  EXPECT_EQ(path, output);

  // A second document on the same handle has a new number.
  EXPECT_GT(start(h, "again", dir + "/again.pdf"), job);
  EXPECT_TRUE(EndDocPrinter(h));
  ClosePrinter(h);
}

TEST(RawJob, NamedByDocumentInTheOutputFolder) {
  const std::string dir = folder("spool-folder");
  addPrinter("Folder PDF", "PDF:", dir);
  HANDLE h = open("Folder PDF");
  ASSERT_GT(start(h, "..\\..\\etc/passwd:x", ""), 0u);
  ASSERT_TRUE(write(h, "%PDF-1.4\n"));
  ASSERT_TRUE(EndDocPrinter(h));
  const auto files = filesIn(dir);
  ASSERT_EQ(files.size(), 1u);
  // Both backslashes, the slash and the colon have become underscores, so the document's name
  // cannot lead out of the folder. Searching with rfind from position 0 tests for a prefix; what
  // follows the hyphen is left open.
  EXPECT_EQ(files[0].rfind(".._.._etc_passwd_x-", 0), 0u) << files[0];
  EXPECT_EQ(files[0].substr(files[0].size() - 4), ".pdf");
  ClosePrinter(h);

  // A CP932 name whose second bytes look like '\\' (表, ソ) stays whole.
  fs::remove(dir + "/" + files[0]);
  h = open("Folder PDF");
  // In CP932 表 is 95 5C and ソ is 83 5C, and 5C alone is the backslash. A replacement that went
  // byte by byte would break both characters.
  const std::string japanese = sjis("表ソ帳票");
  ASSERT_GT(start(h, japanese.c_str(), ""), 0u);
  // Nothing was written, yet ending the document still produces its file, as the listing below
  // requires.
  ASSERT_TRUE(EndDocPrinter(h));
  char written[512];
  ASSERT_GT(ZunSpoolGetJobOutput(h, written, sizeof(written)), 0u);
  // The reported path joins folder and name with a backslash, although the folder itself was given
  // with slashes.
  EXPECT_EQ(std::string(written).rfind(dir + "\\" + japanese + "-", 0), 0u);
  ASSERT_EQ(filesIn(dir).size(), 1u);
  ClosePrinter(h);

  // A port naming a file is the default output.
  addPrinter("File Port", dir + "/port.pdf", "");
  h = open("File Port");
  ASSERT_GT(start(h, "doc", ""), 0u);
  ASSERT_TRUE(EndDocPrinter(h));
  EXPECT_TRUE(fs::exists(dir + "/port.pdf"));
  ClosePrinter(h);
}

TEST(RawJob, AbortedDocumentsLeaveNoFile) {
  const std::string dir = folder("spool-raw-abort");
  HANDLE h = open("ZUN PDF");
  ASSERT_GT(start(h, "doc", dir + "/a.pdf"), 0u);
  ASSERT_TRUE(write(h, "%PDF-1.4\n"));
  ASSERT_TRUE(AbortPrinter(h));
  EXPECT_TRUE(filesIn(dir).empty());
  EXPECT_FALSE(AbortPrinter(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));

  // A failed write leaves the document open for the caller to abort.
  ASSERT_GT(start(h, "doc", dir + "/b.pdf"), 0u);
  // Makes WritePrinter fail with a full disk without needing one.
  ZunTestFailCall("WritePrinter", 1, ERROR_DISK_FULL);
  EXPECT_FALSE(write(h, "%PDF-1.4\n"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  ASSERT_TRUE(AbortPrinter(h));

  // Closing the handle with a document open abandons it.
  ASSERT_GT(start(h, "doc", dir + "/c.pdf"), 0u);
  ASSERT_TRUE(write(h, "%PDF-1.4\n"));
  ASSERT_TRUE(ClosePrinter(h));
  // The folder served all three documents, so this also covers b.pdf, whose write failed.
  EXPECT_TRUE(filesIn(dir).empty());
}

TEST(RawJob, RefusesWhatItCannotPrint) {
  const std::string dir = folder("spool-refuse");
  HANDLE h = open("ZUN PDF");
  DWORD written = 0;
  char byte = 'x';
  EXPECT_FALSE(WritePrinter(h, &byte, 1, &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
  EXPECT_FALSE(StartPagePrinter(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));

  std::string doc = "doc", out = dir + "/x.pdf", emf = "NT EMF 1.008";
  DOC_INFO_1A info{doc.data(), out.data(), emf.data()};
  EXPECT_EQ(StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
  // With the datatype cleared, the level is the only thing left to refuse.
  info.pDatatype = nullptr;
  EXPECT_EQ(StartDocPrinterA(h, 2, reinterpret_cast<LPBYTE>(&info)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  EXPECT_EQ(start(h, "doc", dir + "/missing/x.pdf"), 0u);

  // Succeeds only if the refused starts above left no document open on the handle.
  ASSERT_GT(start(h, "doc", out), 0u);
  EXPECT_EQ(start(h, "doc", out), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_STATE));
  ASSERT_TRUE(StartPagePrinter(h));
  // Pages do not nest: a second start, and likewise a second end, must fail.
  EXPECT_FALSE(StartPagePrinter(h));
  EXPECT_TRUE(EndPagePrinter(h));
  EXPECT_FALSE(EndPagePrinter(h));
  EXPECT_TRUE(EndDocPrinter(h));
  EXPECT_FALSE(EndDocPrinter(h));
  ClosePrinter(h);
  EXPECT_EQ(start(h, "doc", out), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  addPrinter("Pictures", "PNG:", "");
  h = open("Pictures");
  EXPECT_EQ(start(h, "doc", out), 0u);
  // Refused because of the printer's port, although the call names an output file.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  ClosePrinter(h);
}

}  // namespace
