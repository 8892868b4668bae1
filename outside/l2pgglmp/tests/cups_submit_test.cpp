// Finished streams handed to CUPS: the test starts its own cupsd with a
// private configuration and socket and a raw queue on a backend that
// copies each document to a file; the jobs' attributes are read back with
// ipptool.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "stream_files.h"

namespace {

using namespace stream_test;

// One cupsd and its two queues serve the whole suite, so the jobs of earlier tests stay visible to
// later ones. The registry values and the output file are set up anew for each test.
class CupsStreams : public testing::Test {
 protected:
  // An early return leaves ready_ false, and SetUp then skips the tests instead of failing them.
  static void SetUpTestSuite() {
    char folder[] = "/tmp/zun-l2pg-XXXXXX";  // short: the socket's path must fit sun_path
    if (!mkdtemp(folder)) return;
    root_ = folder;
    // mkdir makes one level at a time, so "/bin" has to come before "/bin/backend".
    for (const char* sub : {"/spool", "/cache", "/state", "/log", "/out", "/bin", "/bin/backend"})
      mkdir((root_ + sub).c_str(), 0755);
    // mkdir's mode is cut by the umask; chmod sets the exact one, so that a backend running as
    // another user can write here.
    chmod((root_ + "/out").c_str(), 0777);
    socket_ = root_ + "/cups.sock";
    // The socket is the sole listener, which keeps this server apart from one the system runs. The
    // open policy lets lpadmin and the jobs through without a password, and the kept history lets
    // the tests query jobs that have already finished.
    std::ofstream(root_ + "/cupsd.conf") << "Listen " << socket_ << "\nLogLevel warn\nPreserveJobHistory Yes\n"
                                         << "<Location />\n Order allow,deny\n Allow all\n</Location>\n"
                                         << "<Policy default>\n <Limit All>\n  Order allow,deny\n  Allow all\n"
                                         << " </Limit>\n</Policy>\n";
    // ServerBin below points at this folder, so cupsd looks for its helpers here. The installed
    // ones are linked in, while "backend" stays a real folder that holds just the copying script.
    for (const char* sub : {"cgi-bin", "daemon", "filter", "monitor", "notifier", "driver"})
      symlink((std::string("/usr/lib/cups/") + sub).c_str(), (root_ + "/bin/" + sub).c_str());
    // Each document is copied to the file its device names, numbered by job.
    std::ofstream(root_ + "/bin/backend/zuncopy")
        << "#!/bin/sh\n[ $# -eq 0 ] && { echo 'file zuncopy \"Unknown\" \"Copy to a file\"'; exit 0; }\n"
        << "out=\"${DEVICE_URI#zuncopy:}.$1\"\n"
        << "if [ $# -ge 6 ]; then cat \"$6\"; else cat; fi > \"$out.part\" && mv \"$out.part\" \"$out\"\n";
    // cupsd running as root also runs a backend as root when group and others have no permissions
    // on it.
    chmod((root_ + "/bin/backend/zuncopy").c_str(), 0700);
    std::ofstream(root_ + "/cups-files.conf")
        << "ServerBin " << root_ << "/bin\nFileDevice Yes\nServerRoot " << root_ << "\nRequestRoot " << root_
        << "/spool\nCacheDir " << root_ << "/cache\nStateDir " << root_ << "/state\nTempDir " << root_
        << "/spool\nErrorLog " << root_ << "/log/error_log\nAccessLog " << root_ << "/log/access_log\nPageLog "
        << root_ << "/log/page_log\n";
    // "-f" keeps cupsd in the foreground, so the child started here is the server itself and not a
    // parent that forks and exits.
    server_.start({"/usr/sbin/cupsd", "-f", "-c", root_ + "/cupsd.conf", "-s", root_ + "/cups-files.conf"});
    struct stat st;
    // Waits up to 100 times 50 ms, about 5 seconds, for the socket to appear.
    for (int i = 0; i < 100 && stat(socket_.c_str(), &st) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ready_ = stat(socket_.c_str(), &st) == 0;
    // No model or PPD is given, which makes the queues raw. "-E" has to follow "-p": there it
    // enables the queue and accepts jobs, while before it would ask for encryption.
    for (const char* queue : {"zunraw", "zunnamed"}) {
      const std::string add = "lpadmin -h " + socket_ + " -p " + queue + " -v zuncopy:" + root_ + "/out/" + queue + " -E";
      ready_ = ready_ && std::system((add + " >/dev/null 2>&1").c_str()) == 0;
    }
  }
  // The server is stopped before the folder it writes to is removed.
  static void TearDownTestSuite() {
    server_.stop();
    if (!root_.empty()) std::system(("rm -rf '" + root_ + "'").c_str());
  }
  // The library reads its settings at each stream's start, so the values have to be in the
  // registry before printStream opens one. A skip leaves key_ null, which TearDown checks for.
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "cupsd could not be started with a private configuration";
    ASSERT_TRUE(library_.loaded());
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\ZUN2000\\StreamLibrary", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
    const DWORD on = 1;
    RegSetValueExA(key_, "Submit", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), 4);
    RegSetValueExA(key_, "CUPS Server", 0, REG_SZ, reinterpret_cast<const BYTE*>(socket_.c_str()),
                   DWORD(socket_.size() + 1));
    // The process number keeps test runs going on at the same time from sharing an output file.
    output_ = folder() + "/l2pg_cups_" + std::to_string(getpid()) + ".ps";
  }
  // The values are deleted so that streams opened later do not go on submitting to this server;
  // the key itself stays.
  void TearDown() override {
    if (key_) {
      RegDeleteValueA(key_, "Submit");
      RegDeleteValueA(key_, "CUPS Server");
      RegCloseKey(key_);
    }
    std::remove(output_.c_str());
  }

  // One stream of one page with a line of text; mtrmqkv's answer.
  LONG printStream(const std::string& command, const std::string& printer, LONG cancel) {
    QkLevelBlock level{7, 1440, 1440, 0, 0};
    QkCodeBlock code{10, 6, 1, {'2', '0', '0', '0'}, {}};
    // The list carries the bytes of this pointer, not the text, so command has to stay alive while
    // the list is in use.
    const char* text = command.c_str();
    const std::vector<BYTE> open = TagList()
                                       .text(QK_OPEN_PRINTER, printer)
                                       .text(QK_OPEN_OUTPUT, output_)
                                       .add(QK_OPEN_COMMAND, &text, sizeof text)
                                       .finish();
    // EXPECT is used because ASSERT needs a function that returns void. A failed step is recorded
    // and the calls after it still run.
    const QkHandle h = library_.entry<QkIntqkvFn>(kQkIntqkv)(&level, &code, open.data());
    EXPECT_NE(h, 0) << level.errorCode;
    const std::vector<BYTE> page = TagList().bytes(QK_PAGE_COPIES, {1, 0}).finish();
    EXPECT_EQ(library_.entry<QkSetbwpFn>(kQkSetbwp)(h, page.data()), 0);
    const std::vector<BYTE> a = attributes(240, "", "", 120);
    EXPECT_EQ(library_.entry<QkSettfatFn>(kQkSettfat)(h, a.data()), 0);
    const std::vector<BYTE> request = textRequest(1440, 1440, "INVOICE");
    EXPECT_EQ(library_.entry<QkPuttfFn>(kQkPuttf)(h, request.data()), 0);
    EXPECT_EQ(library_.entry<QkChgpagFn>(kQkChgpag)(h), 0);
    return library_.entry<QkTrmqkvFn>(kQkTrmqkv)(h, &cancel);
  }

  // The jobs of every queue (completed ones included), as ipptool lists them.
  static std::string jobAttributes(const std::string& queue) {
    // ipptool takes its request from a file, so one is written for each call. It asks for jobs in
    // every state, as a job may be finished by the time it is looked up.
    const std::string test = root_ + "/get-jobs.test";
    std::ofstream(test) << "{\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
                        << " ATTR charset attributes-charset utf-8\n ATTR naturalLanguage attributes-natural-language en\n"
                        << " ATTR uri printer-uri $uri\n ATTR name requesting-user-name $user\n"
                        << " ATTR keyword which-jobs all\n"
                        << " ATTR keyword requested-attributes job-id,job-name,copies,job-sheets,sides,job-printer-uri\n"
                        << " STATUS successful-ok\n}\n";
    std::string host;
    // The socket's path stands in the host part of the URI, where a slash would end it: "/tmp/a"
    // becomes "%2Ftmp%2Fa".
    for (char c : socket_) host += c == '/' ? std::string("%2F") : std::string(1, c);
    return run("ipptool -v -t 'ipp://" + host + "/printers/" + queue + "' '" + test + "'").text;
  }

  // Delivery goes on after the submission returns, so the folder is polled 200 times, 50 ms apart,
  // before an empty path is returned. The backend writes to a ".part" name and renames it when
  // complete; the pattern wants digits at the end, so a half-written copy does not match.
  static std::string deviceFile(const std::string& queue) {
    for (int i = 0; i < 200; ++i) {
      const std::string listing = run("ls " + root_ + "/out/ | grep '^" + queue + "\\.[0-9]*$'").text;
      if (!listing.empty()) return root_ + "/out/" + listing.substr(0, listing.find('\n'));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }

  Library library_;
  HKEY key_ = nullptr;
  std::string output_;
  // Static because SetUpTestSuite fills them once, before any test object exists.
  static inline std::string root_, socket_;
  static inline zun_test::ChildProcess server_;
  static inline bool ready_ = false;
};

// Follows the options from the command text to the job's attributes. The sides value matches only
// if "/kol5" has been cut from the option list, and "-s" and "-c" have to pass without effect.
TEST_F(CupsStreams, AStreamBecomesOneJobWithTheCommandsOptions) {
  ASSERT_EQ(printStream("lp -o nobanner -n 2 -d zunraw -s -y op=sides=two-sided-long-edge/kol5 -t 'Stream job' -c",
                        "", 0),
            0);
  ASSERT_TRUE(exists(output_));
  const std::string jobs = jobAttributes("zunraw");
  EXPECT_NE(jobs.find("job-name (nameWithoutLanguage) = Stream job"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("copies (integer) = 2"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("job-sheets (nameWithoutLanguage) = none"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("job-printer-uri (uri) = ipp://localhost/printers/zunraw"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("sides (keyword) = two-sided-long-edge"), std::string::npos) << jobs;
  const std::string delivered = deviceFile("zunraw");
  ASSERT_FALSE(delivered.empty());
  // A raw queue runs no filters, so the delivered bytes have to equal the output file.
  EXPECT_EQ(slurp(delivered), slurp(output_));
}

// With no "-d", the printer name is looked up on the server and used because that queue exists
// there.
TEST_F(CupsStreams, ThePrinterNameIsTheQueueWhenTheCommandNamesNone) {
  ASSERT_EQ(printStream("lp -n 1 -s -c", "zunnamed", 0), 0);
  EXPECT_NE(jobAttributes("zunnamed").find("job-id (integer)"), std::string::npos);
  EXPECT_FALSE(deviceFile("zunnamed").empty());
}

TEST_F(CupsStreams, ACancelledStreamSendsNoJob) {
  const std::string before = jobAttributes("zunraw");
  ASSERT_EQ(printStream("lp -d zunraw -t 'Cancelled job' -c", "", 1), 0);
  EXPECT_FALSE(exists(output_));
  const std::string after = jobAttributes("zunraw");
  EXPECT_EQ(after.find("Cancelled job"), std::string::npos) << after;
  // The title alone would miss a job sent under another name; an equal line count shows that the
  // listing has not grown.
  EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), std::count(after.begin(), after.end(), '\n'));
}

// The named queue is not replaced by a default: the job cannot be created, the end call answers
// with the submit error, and the finished file stays for the caller.
TEST_F(CupsStreams, AFailedSubmissionKeepsTheFile) {
  EXPECT_EQ(printStream("lp -d noqueue -c", "", 0), QK_ERROR_SUBMIT);
  EXPECT_TRUE(exists(output_));
}

}  // namespace
