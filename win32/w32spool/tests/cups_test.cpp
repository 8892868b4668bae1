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
#include <sstream>
#include <string>
#include <thread>

#include "w32spool/w32spool.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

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
                                         << "PageLogFormat \"%j %{copies} %{media} %{sides} %{InputSlot} %{job-name}\"\n"
                                         << "<Location />\n Order allow,deny\n Allow all\n</Location>\n"
                                         << "<Policy default>\n <Limit All>\n  Order allow,deny\n  Allow all\n"
                                         << " </Limit>\n</Policy>\n";
    std::ofstream(root_ + "/cups-files.conf")
        << "FileDevice Yes\nServerRoot " << root_ << "\nRequestRoot " << root_ << "/spool\nCacheDir " << root_
        << "/cache\nStateDir " << root_ << "/state\nTempDir " << root_ << "/spool\nErrorLog " << root_
        << "/log/error_log\nAccessLog " << root_ << "/log/access_log\nPageLog " << root_ << "/log/page_log\n";
    pid_ = fork();
    if (pid_ == 0) {
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (root_ + "/cupsd.conf").c_str(), "-s",
            (root_ + "/cups-files.conf").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    struct stat st;
    for (int i = 0; i < 100 && stat(socket_.c_str(), &st) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string lpadmin = "lpadmin -h " + socket_ + " -p zunq -v file://" + root_ + "/out/job.out -E";
    ready_ = stat(socket_.c_str(), &st) == 0 && std::system((lpadmin + " >/dev/null 2>&1").c_str()) == 0;
  }
  static void TearDownTestSuite() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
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
  static inline pid_t pid_ = -1;
  static inline bool ready_ = false;
};

TEST_F(CupsQueue, JobsCarryTheDeviceModesSettings) {
  addQueue("Office", "zunq");
  const struct {
    const char* job;
    short copies, duplex, paper, bin;
    const char* logged;
  } cases[] = {
      {"first-job", 3, DMDUP_VERTICAL, DMPAPER_B5, 2, "3 jis_b5_182x257mm two-sided-long-edge Tray2 first-job"},
      {"second-job", 1, DMDUP_SIMPLEX, DMPAPER_A4, 1, "1 iso_a4_210x297mm one-sided Tray1 second-job"},
      {"third-job", 2, DMDUP_HORIZONTAL, DMPAPER_A3, 1, "2 iso_a3_297x420mm two-sided-short-edge Tray1 third-job"},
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
  }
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
