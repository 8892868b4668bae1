// Printer DCs on a CUPS queue: the test starts its own cupsd with a private
// configuration and socket, with a queue on a file device; the scheduler's
// page log shows the copies, sides, media and input slot each job asked for.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include "child_process.h"
#include "tool_output.h"
#include "w32spool/w32spool.h"

namespace {

using spool_test::slurp;
using spool_test::toolOutput;

constexpr const char* kPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "ZUNTEST.PPD"
*Manufacturer: "Test"
*Product: "(Form Printer)"
*ModelName: "Form Printer"
*ShortNickName: "Form Printer"
*NickName: "Form Printer 1.0"
*PSVersion: "(3010.000) 0"
*ColorDevice: False
*DefaultColorSpace: Gray
*cupsFilter2: "application/pdf application/vnd.cups-pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize B5/B5 (JIS): "<</PageSize[516 729]>>setpagedevice"
*PageSize Postcard/Postcard: "<</PageSize[283 420]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion B5/B5 (JIS): "<</PageSize[516 729]>>setpagedevice"
*PageRegion Postcard/Postcard: "<</PageSize[283 420]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4: "14.17 14.17 581 828"
*ImageableArea B5: "14.17 14.17 502 715"
*ImageableArea Postcard: "14.17 14.17 269 406"
*DefaultPaperDimension: A4
*PaperDimension A4: "595 842"
*PaperDimension B5: "516 729"
*PaperDimension Postcard: "283 420"
*OpenUI *InputSlot/Source: PickOne
*DefaultInputSlot: Tray2
*InputSlot Tray1/Tray 1: "<</MediaPosition 1>>setpagedevice"
*InputSlot Tray2/Tray 2: "<</MediaPosition 2>>setpagedevice"
*InputSlot Manual/Manual: "<</ManualFeed true>>setpagedevice"
*CloseUI: *InputSlot
*OpenUI *Duplex/2-Sided: PickOne
*DefaultDuplex: None
*Duplex None/Off: "<</Duplex false>>setpagedevice"
*Duplex DuplexNoTumble/Long Edge: "<</Duplex true/Tumble false>>setpagedevice"
*Duplex DuplexTumble/Short Edge: "<</Duplex true/Tumble true>>setpagedevice"
*CloseUI: *Duplex
*OpenUI *Resolution/Resolution: PickOne
*DefaultResolution: 600dpi
*Resolution 300dpi/300 DPI: "<</HWResolution[300 300]>>setpagedevice"
*Resolution 600dpi/600 DPI: "<</HWResolution[600 600]>>setpagedevice"
*CloseUI: *Resolution
*DefaultFont: Courier
*Font Courier: Standard "(002.004S)" Standard ROM
)PPD";

class CupsQueue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char folder[] = "/tmp/zun-cups-XXXXXX";  // short: the socket's path must fit sun_path
    if (!mkdtemp(folder)) return;
    root_ = folder;
    for (const char* sub : {"/spool", "/cache", "/state", "/log", "/out"}) mkdir((root_ + sub).c_str(), 0777);
    chmod((root_ + "/out").c_str(), 0777);
    socket_ = root_ + "/cups.sock";
    std::ofstream(root_ + "/cupsd.conf") << "Listen " << socket_ << "\nLogLevel warn\n"
                                         << "PageLogFormat \"%j %{copies} %{media} %{sides} %{InputSlot} %{job-name} %{media-source}\"\n"
                                         << "<Location />\n Order allow,deny\n Allow all\n</Location>\n"
                                         << "<Policy default>\n <Limit All>\n  Order allow,deny\n  Allow all\n"
                                         << " </Limit>\n</Policy>\n";
    // The server's programs are the installed ones, with one backend of the
    // test's own that copies each document to the file its device names:
    // the scheduler runs nothing for a file device whose queue has no filter.
    mkdir((root_ + "/bin").c_str(), 0755);
    mkdir((root_ + "/bin/backend").c_str(), 0755);
    for (const char* sub : {"cgi-bin", "daemon", "filter", "monitor", "notifier", "driver"})
      symlink((std::string("/usr/lib/cups/") + sub).c_str(), (root_ + "/bin/" + sub).c_str());
    std::ofstream(root_ + "/bin/backend/zuncopy")
        << "#!/bin/sh\n[ $# -eq 0 ] && { echo 'file zuncopy \"Unknown\" \"Copy to a file\"'; exit 0; }\n"
        << "out=\"${DEVICE_URI#zuncopy:}\"\n"
        << "if [ $# -ge 6 ]; then cat \"$6\"; else cat; fi > \"$out.part\" && mv \"$out.part\" \"$out\"\n";
    chmod((root_ + "/bin/backend/zuncopy").c_str(), 0700);
    std::ofstream(root_ + "/cups-files.conf")
        << "ServerBin " << root_ << "/bin\nFileDevice Yes\nServerRoot " << root_ << "\nRequestRoot " << root_ << "/spool\nCacheDir " << root_
        << "/cache\nStateDir " << root_ << "/state\nTempDir " << root_ << "/spool\nErrorLog " << root_
        << "/log/error_log\nAccessLog " << root_ << "/log/access_log\nPageLog " << root_ << "/log/page_log\n";
    server_.start({"/usr/sbin/cupsd", "-f", "-c", root_ + "/cupsd.conf", "-s", root_ + "/cups-files.conf"});
    struct stat st;
    for (int i = 0; i < 100 && stat(socket_.c_str(), &st) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string lpadmin = "lpadmin -h " + socket_ + " -p zunq -v zuncopy:" + root_ + "/out/job.out -E";
    const std::string rawQueue = "lpadmin -h " + socket_ + " -p zunraw -v zuncopy:" + root_ + "/out/raw.out -E";
    ready_ = stat(socket_.c_str(), &st) == 0 && std::system((lpadmin + " >/dev/null 2>&1").c_str()) == 0 &&
             std::system((rawQueue + " >/dev/null 2>&1").c_str()) == 0;
    // A second queue described by a PPD of its own, which takes PDF as it is.
    std::ofstream(root_ + "/zun.ppd") << kPpd;
    const std::string withPpd = "lpadmin -h " + socket_ + " -p zunppd -v zuncopy:" + root_ + "/out/ppd.out -P " +
                                root_ + "/zun.ppd -D 'Floor printer' -L 'Room 3' -E";
    ppdReady_ = ready_ && std::system((withPpd + " >/dev/null 2>&1").c_str()) == 0;
  }
  static void TearDownTestSuite() {
    server_.stop();
    if (!root_.empty()) std::system(("rm -rf '" + root_ + "'").c_str());
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "cupsd could not be started with a private configuration";
  }

  static void addQueue(const std::string& name, const std::string& queue) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                              ("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + name).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    auto text = [&](const char* value, const std::string& v) {
      RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), static_cast<DWORD>(v.size() + 1));
    };
    text("Port", "CUPS:" + queue);
    text("CUPS Server", socket_);
    text("Bins", "1,Tray1;2,Tray2");
    const DWORD duplex = 1;
    RegSetValueExA(key, "Duplex", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&duplex), 4);
    RegCloseKey(key);
  }

  // The page log's line of the job with this name, once the scheduler wrote it.
  static std::string pageLogLine(const std::string& jobName) {
    for (int i = 0; i < 200; ++i) {
      std::istringstream log(slurp(root_ + "/log/page_log"));
      for (std::string line; std::getline(log, line);)
        if (line.find(" " + jobName) != std::string::npos) return line;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }

  // What the queue's device file holds once it holds what is expected
  // (the scheduler writes it after taking the job), else what it holds.
  static std::string deviceOutput(const std::string& file, const std::function<bool(const std::string&)>& done) {
    std::string out;
    for (int i = 0; i < 200; ++i) {
      out = slurp(root_ + "/out/" + file);
      if (done(out)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return out;
  }

  static int printTwoPages(HDC dc, const char* name) {
    DOCINFOA info{sizeof(DOCINFOA), name, nullptr, nullptr, 0};
    if (StartDocA(dc, &info) <= 0) return SP_ERROR;
    for (int page = 0; page < 2; ++page) {
      StartPage(dc);
      Rectangle(dc, 100, 100, 600, 600);
      EndPage(dc);
    }
    return EndDoc(dc);
  }

  static inline std::string root_, socket_;
  static inline zun_test::ChildProcess server_;
  static inline bool ready_ = false, ppdReady_ = false;
};

TEST_F(CupsQueue, JobsCarryTheDeviceModesSettings) {
  addQueue("Office", "zunq");
  const struct {
    const char* job;
    short copies, duplex, paper, bin;
    const char* logged;
    const char* pageSize;  // of the PDF the queue's device received
  } cases[] = {
      {"first-job", 3, DMDUP_VERTICAL, DMPAPER_B5, 2, "3 jis_b5_182x257mm two-sided-long-edge Tray2 first-job",
       "515.906 x 728.504 pts"},
      {"second-job", 1, DMDUP_SIMPLEX, DMPAPER_A4, 1, "1 iso_a4_210x297mm one-sided Tray1 second-job",
       "595.276 x 841.89 pts"},
      {"third-job", 2, DMDUP_HORIZONTAL, DMPAPER_A3, 1, "2 iso_a3_297x420mm two-sided-short-edge Tray1 third-job",
       "841.89 x 1190.55 pts"},
  };
  for (const auto& c : cases) {
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_COPIES | DM_DUPLEX | DM_PAPERSIZE | DM_DEFAULTSOURCE;
    dm.dmCopies = c.copies;
    dm.dmDuplex = c.duplex;
    dm.dmPaperSize = c.paper;
    dm.dmDefaultSource = c.bin;
    HDC dc = CreateDCA("WINSPOOL", "Office", nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    ASSERT_GT(printTwoPages(dc, c.job), 0) << c.job << " " << GetLastError();
    // The rendered PDF was the queue's to print; nothing of it stays.
    char output[MAX_PATH] = {};
    ASSERT_GT(ZunGdiGetPrinterOutput(dc, output, sizeof output), 0u);
    EXPECT_EQ(GetFileAttributesA(output), INVALID_FILE_ATTRIBUTES) << output;
    DeleteDC(dc);
    EXPECT_NE(pageLogLine(c.job).find(c.logged), std::string::npos) << pageLogLine(c.job);
    // The queue passes the document to its device as it is: both pages, in the asked paper.
    const std::string pdf = root_ + "/out/" + c.job + ".pdf";
    std::ofstream(pdf, std::ios::binary) << deviceOutput("job.out", [&](const std::string& out) {
      return out.find(c.job) != std::string::npos && out.find("%%EOF") != std::string::npos;
    });
    EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' >/dev/null 2>&1").c_str()), 0) << pdf;
    const std::string info = toolOutput("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find(std::string("Page size:       ") + c.pageSize), std::string::npos) << info;
  }
}

// Points the queue listing at the test's server, or turns it off, for one test.
class ListedQueues {
 public:
  ListedQueues(const std::string& server, DWORD listed) {
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key_, nullptr);
    RegSetValueExA(key_, "CUPS Server", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                   static_cast<DWORD>(server.size() + 1));
    RegSetValueExA(key_, "CUPS Queues", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&listed), sizeof listed);
  }
  ~ListedQueues() {
    RegDeleteValueA(key_, "CUPS Server");
    RegDeleteValueA(key_, "CUPS Queues");
    RegCloseKey(key_);
  }

 private:
  HKEY key_ = nullptr;
};

std::vector<std::string> listedPrinters() {
  DWORD needed = 0, count = 0;
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return {};
  std::vector<std::string> names;
  for (DWORD i = 0; i < count; ++i) names.emplace_back(reinterpret_cast<PRINTER_INFO_2A*>(buffer.data())[i].pPrinterName);
  return names;
}

template <class T>
std::vector<T> capability(const char* printer, WORD what, size_t width = 1) {
  const int n = DeviceCapabilitiesA(printer, nullptr, what, nullptr, nullptr);
  if (n <= 0) return {};
  std::vector<T> out(static_cast<size_t>(n) * width);
  DeviceCapabilitiesA(printer, nullptr, what, reinterpret_cast<LPSTR>(out.data()), nullptr);
  return out;
}

TEST_F(CupsQueue, TheServersQueuesAppearAsPrintersDescribedByTheServer) {
  if (!ppdReady_) GTEST_SKIP() << "the queue with a PPD could not be made";
  {
    ListedQueues off(socket_, 0);
    const auto names = listedPrinters();
    EXPECT_EQ(std::count(names.begin(), names.end(), "zunppd"), 0);
  }
  ListedQueues on(socket_, 1);
  const auto names = listedPrinters();
  EXPECT_EQ(std::count(names.begin(), names.end(), "zunppd"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "zunq"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "ZUN PDF"), 1);  // the store's printers stay

  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("zunppd"), &printer, nullptr));
  DWORD needed = 0;
  GetPrinterA(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterA(printer, 2, buffer.data(), needed, &needed));
  const auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
  EXPECT_STREQ(info->pPortName, "CUPS:zunppd");
  EXPECT_STREQ(info->pComment, "Floor printer");
  EXPECT_STREQ(info->pLocation, "Room 3");
  EXPECT_STREQ(info->pDriverName, "Form Printer 1.0");
  EXPECT_EQ(info->pDevMode->dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(info->pDevMode->dmDefaultSource, 2);  // the PPD's DefaultInputSlot: Tray2
  EXPECT_EQ(info->pDevMode->dmPrintQuality, 600);
  ClosePrinter(printer);

  const auto papers = capability<WORD>("zunppd", DC_PAPERS);
  const auto sizes = capability<POINT>("zunppd", DC_PAPERSIZE);
  ASSERT_EQ(papers.size(), 3u);
  ASSERT_EQ(sizes.size(), 3u);
  for (size_t i = 0; i < papers.size(); ++i) {
    const std::pair<LONG, LONG> size{sizes[i].x, sizes[i].y};
    if (papers[i] == DMPAPER_A4) EXPECT_EQ(size, (std::pair<LONG, LONG>(2100, 2970)));
    else if (papers[i] == DMPAPER_B5) EXPECT_EQ(size, (std::pair<LONG, LONG>(1820, 2570)));
    else EXPECT_EQ(papers[i], DMPAPER_JAPANESE_POSTCARD);
  }
  EXPECT_EQ(capability<WORD>("zunppd", DC_BINS), (std::vector<WORD>{1, 2, DMBIN_MANUAL}));
  const auto bins = capability<char>("zunppd", DC_BINNAMES, 24);
  ASSERT_EQ(bins.size(), 72u);
  EXPECT_STREQ(&bins[24], "Tray2");
  EXPECT_EQ(capability<LONG>("zunppd", DC_ENUMRESOLUTIONS, 2), (std::vector<LONG>{600, 600, 300, 300}));
  EXPECT_EQ(DeviceCapabilitiesA("zunppd", nullptr, DC_DUPLEX, nullptr, nullptr), 1);
  EXPECT_EQ(DeviceCapabilitiesA("zunppd", nullptr, DC_COLORDEVICE, nullptr, nullptr), 0);

  // A job on the listed queue asks for its paper and bin by the server's names.
  DEVMODEA dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_PAPERSIZE | DM_DEFAULTSOURCE;
  dm.dmPaperSize = DMPAPER_JAPANESE_POSTCARD;
  dm.dmDefaultSource = 1;
  HDC dc = CreateDCA("WINSPOOL", "zunppd", nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  ASSERT_GT(printTwoPages(dc, "listed-job"), 0) << GetLastError();
  DeleteDC(dc);
  EXPECT_NE(pageLogLine("listed-job").find("jpn_hagaki_100x148mm one-sided"), std::string::npos)
      << pageLogLine("listed-job");
  EXPECT_NE(pageLogLine("listed-job").find("listed-job tray-1"), std::string::npos) << pageLogLine("listed-job");
}

TEST_F(CupsQueue, RawDocumentsReachTheQueueAsTheyAre) {
  addQueue("Raw", "zunraw");
  addQueue("Nowhere", "no-such-queue");
  auto rawJob = [](const char* printer, const char* name, const std::string& bytes) {
    HANDLE h = nullptr;
    if (!OpenPrinterA(const_cast<LPSTR>(printer), &h, nullptr)) return FALSE;
    DOC_INFO_1A info{const_cast<LPSTR>(name), nullptr, const_cast<LPSTR>("RAW")};
    DWORD written = 0;
    BOOL ok = StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&info)) != 0 && StartPagePrinter(h) &&
              WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written) &&
              written == bytes.size() && EndPagePrinter(h);
    ok = EndDocPrinter(h) && ok;
    const DWORD error = GetLastError();
    ClosePrinter(h);
    SetLastError(error);
    return ok;
  };
  const std::string bytes = std::string("\x1b%-12345X@PJL JOB\r\n") + std::string(1, '\0') + "\xff page bytes\n";
  ASSERT_TRUE(rawJob("Raw", "raw-job", bytes)) << GetLastError();
  // The scheduler took the job with the handle's device mode (the printer's default).
  EXPECT_NE(pageLogLine("raw-job").find("1 iso_a4_210x297mm one-sided Tray1 raw-job"), std::string::npos)
      << pageLogLine("raw-job");
  // The device received the bytes unchanged, zero and 0xFF bytes too.
  EXPECT_EQ(deviceOutput("raw.out", [&](const std::string& out) { return out == bytes; }), bytes);

  EXPECT_FALSE(rawJob("Nowhere", "lost-raw-job", bytes));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(CupsQueue, AQueueTheServerLacksFailsTheDocument) {
  addQueue("Nowhere", "no-such-queue");
  HDC dc = CreateDCA("WINSPOOL", "Nowhere", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(printTwoPages(dc, "lost-job"), SP_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  DeleteDC(dc);
}

}  // namespace
