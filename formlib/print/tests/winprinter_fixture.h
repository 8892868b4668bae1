// The printers the Windows back-end's tests print on: printers of the
// layer's store, a CUPS queue of the test's own cupsd, and an open DITBL
// beside them.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "w32base/eventlog.h"
#include "w32base/testapi.h"
#include "winprinter/winprinter.h"

namespace winprinter_test {

// The first string of every event of a source, oldest first.
inline std::vector<std::string> eventTexts(const char* source) {
  std::vector<std::string> calls;
  HANDLE log = OpenEventLogA(nullptr, source);
  // A log that cannot be opened gives an empty list, the same result as a log without events.
  if (!log) return calls;
  std::vector<BYTE> buffer(65536);
  DWORD read = 0, needed = 0;
  // Each successful read fills the buffer with as many whole records as fit and goes on where the
  // last one stopped. The loop ends at the first read that fails, which is also how the end of the
  // log shows itself.
  while (ReadEventLogA(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buffer.data(), DWORD(buffer.size()),
                       &read, &needed)) {
    for (DWORD at = 0; at < read;) {
      const auto* r = reinterpret_cast<const EVENTLOGRECORD*>(buffer.data() + at);
      // StringOffset counts from the start of the record, so the record's own place in the buffer
      // is added. The strings of an event lie one after another, each ending in a NUL, so this
      // pointer yields just the first. An event without strings adds no entry.
      if (r->NumStrings) calls.emplace_back(reinterpret_cast<const char*>(buffer.data() + at + r->StringOffset));
      // Length covers the whole variable-sized record, so adding it lands on the next one.
      at += r->Length;
    }
  }
  CloseEventLog(log);
  return calls;
}

// ---- the layer's printers ------------------------------------------------------

inline void addPrinter(const std::string& name, const char* port, const char* papers = nullptr,
                       const char* bins = nullptr) {
  HKEY key = nullptr;
  // Creating a key that exists opens it, so adding a printer of the same name again changes the
  // values of the old one.
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, ("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + name).c_str(), 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  auto text = [key](const char* value, const char* v) {
    // A null text writes nothing, so a value the key already holds stays as it is. The size counts
    // the ending NUL, which REG_SZ data includes.
    if (v) RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(v), DWORD(std::strlen(v) + 1));
  };
  text("Port", port);
  text("Papers", papers);
  text("Bins", bins);
  const DWORD offset = 50;
  RegSetValueExA(key, "Offset X", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&offset), 4);
  RegSetValueExA(key, "Offset Y", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&offset), 4);
  RegCloseKey(key);
}

class PrinterOutput : public testing::Test {
 protected:
  void SetUp() override {
    // TearDown sets the scale back to 1, so the setting does not reach later tests.
    ZunTestSetSleepScale(0);
    DWORD error = 0;
    module_ = ExMpModOpen(&error);
    ASSERT_NE(module_, nullptr);
    // The device points at members of the same fixture object. They live as long as the test does,
    // and each test gets a fresh set.
    device_.printer = &printer_;
    device_.statusContext = &status_;
    device_.module = module_;
    device_.outputMode = 0x100;
    device_.handleIndex = 5;
    status_.status = status_.savedStatus = MP_STATUS_OK;
    mpRetryDefaults(&device_, 0, 0, 0);
    mpfop_FillFamily(&printer_, &device_, "GDI", 3);
  }
  void TearDown() override {
    ZunTestClearFailures();
    ZunTestSetSleepScale(1);
    ExMpModClose(module_);
  }
  // A null result stays null through the cast, so a test can check for it and then read
  // statusCode() and detail().
  DEVTBL* open() { return reinterpret_cast<DEVTBL*>(mpfop_open(&status_, &device_)); }
  // The status word holds the code's two characters in its low 16 bits and the detail in its high
  // 16 bits: 0x12A03931 gives the code "91" and the detail 0x12A0.
  std::string statusCode() const { return {char(status_.status >> 8), char(status_.status & 0xFF)}; }
  WORD detail() const { return WORD(status_.status >> 16); }

  EXMPTBL* module_ = nullptr;
  PRINF printer_{};
  DITBL device_{};
  MpStatusContext status_{};
  char first_[64] = {};
};

// ---- a CUPS queue -----------------------------------------------------------------

// A PPD with Japanese paper and bin choices.
constexpr const char* kQueuePpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "ZUNWP.PPD"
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
*PageSize Postcard/Hagaki: "<</PageSize[283 420]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4: "14.17 14.17 581 828"
*ImageableArea B5: "14.17 14.17 502 715"
*ImageableArea Postcard: "14.17 14.17 269 406"
*DefaultPaperDimension: A4
*PaperDimension A4: "595 842"
*PaperDimension B5: "516 729"
*PaperDimension Postcard: "283 420"
*OpenUI *InputSlot/Source: PickOne
*DefaultInputSlot: Tray1
*InputSlot Tray1/Upper Tray: "<</MediaPosition 1>>setpagedevice"
*InputSlot Tray2/Lower Tray: "<</MediaPosition 2>>setpagedevice"
*InputSlot Manual/Manual Feed: "<</ManualFeed true>>setpagedevice"
*CloseUI: *InputSlot
*OpenUI *Duplex/2-Sided Printing: PickOne
*DefaultDuplex: None
*Duplex None/Off: "<</Duplex false>>setpagedevice"
*Duplex DuplexNoTumble/Long Edge: "<</Duplex true/Tumble false>>setpagedevice"
*Duplex DuplexTumble/Short Edge: "<</Duplex true/Tumble true>>setpagedevice"
*CloseUI: *Duplex
*DefaultFont: Courier
*Font Courier: Standard "(002.004S)" Standard ROM
)PPD";

// A cupsd of the test's own with the queue "wpq", on a socket in a private
// folder; a test points the layer's spooler at it with `use`.
struct TestCupsServer {
  // Failures are not reported here: ready_ gets its value in the last step, and OnTestCups::SetUp
  // checks it before a test prints.
  static void start() {
    // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/zun-wp-XXXXXX";  // short: the socket's path must fit sun_path
    if (!mkdtemp(folder)) return;
    root_ = folder;
    for (const char* sub : {"/spool", "/cache", "/state", "/log", "/bin"}) mkdir((root_ + sub).c_str(), 0755);
    socket_ = root_ + "/cups.sock";
    // The server keeps each job's document in its spool folder.
    std::ofstream(root_ + "/cupsd.conf") << "Listen " << socket_ << "\nLogLevel warn\nPreserveJobFiles Yes\n"
                                         << "<Location />\n Order allow,deny\n Allow all\n</Location>\n"
                                         << "<Policy default>\n <Limit All>\n  Order allow,deny\n  Allow all\n"
                                         << " </Limit>\n</Policy>\n";
    // ServerBin names the private bin folder, so links there lead cupsd to the installed helper
    // programs.
    for (const char* sub : {"backend", "cgi-bin", "daemon", "filter", "monitor", "notifier", "driver"})
      symlink((std::string("/usr/lib/cups/") + sub).c_str(), (root_ + "/bin/" + sub).c_str());
    // The temporary stream closes the file at the end of the statement, so it is complete before
    // cupsd reads it. "FileDevice Yes" lets the queue below have a file: address.
    std::ofstream(root_ + "/cups-files.conf")
        << "ServerBin " << root_ << "/bin\nFileDevice Yes\nServerRoot " << root_ << "\nRequestRoot " << root_
        << "/spool\nCacheDir " << root_ << "/cache\nStateDir " << root_ << "/state\nTempDir " << root_
        << "/spool\nErrorLog " << root_ << "/log/error_log\nAccessLog " << root_ << "/log/access_log\n";
    // With -f the server stays in the foreground, so the child process is cupsd itself and stop()
    // can end it.
    server_.start({"/usr/sbin/cupsd", "-f", "-c", root_ + "/cupsd.conf", "-s", root_ + "/cups-files.conf"});
    struct stat st;
    // Waits up to 100 x 50 ms, 5 seconds in all, and goes on as soon as the socket exists. Running
    // out of time is noticed by the second stat below.
    for (int i = 0; i < 100 && stat(socket_.c_str(), &st) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ofstream(root_ + "/wp.ppd") << kQueuePpd;
    // After -p, -E enables the queue and makes it accept jobs; placed before it, the option would
    // ask for encryption instead. Printed output goes to /dev/null, so tests look at the document
    // kept in the spool folder.
    const std::string add = "lpadmin -h " + socket_ + " -p wpq -v file:///dev/null -P " + root_ + "/wp.ppd -E";
    ready_ = stat(socket_.c_str(), &st) == 0 && std::system((add + " >/dev/null 2>&1").c_str()) == 0;
  }
  static void stop() {
    // The server ends first, so it no longer writes into the folder while that is removed. An
    // empty root_ means that no folder was made.
    server_.stop();
    if (!root_.empty()) std::system(("rm -rf '" + root_ + "'").c_str());
  }
  // The spooler's "CUPS Server" setting names the test's server (a key
  // to hand to `unuse`).
  static HKEY use() {
    // The caller owns the open key until it passes it to unuse(), which removes the setting and
    // closes the key.
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    RegSetValueExA(key, "CUPS Server", 0, REG_SZ, reinterpret_cast<const BYTE*>(socket_.c_str()),
                   DWORD(socket_.size() + 1));
    return key;
  }
  static void unuse(HKEY key) {
    RegDeleteValueA(key, "CUPS Server");
    RegCloseKey(key);
  }
  static inline std::string root_, socket_;
  static inline zun_test::ChildProcess server_;
  static inline bool ready_ = false;
};

// A fixture whose tests print on the test's cupsd.
template <class Base>
class OnTestCups : public Base {
 protected:
  // GoogleTest runs this once for the suite, so its tests share one server and queue. Documents of
  // earlier tests stay in the spool, and a test that looks for its own job must tell it from
  // those.
  static void SetUpTestSuite() { TestCupsServer::start(); }
  static void TearDownTestSuite() { TestCupsServer::stop(); }
  void SetUp() override {
    Base::SetUp();
    ASSERT_TRUE(TestCupsServer::ready_) << "the test's cupsd did not start";
    key_ = TestCupsServer::use();
  }
  void TearDown() override {
    TestCupsServer::unuse(key_);
    Base::TearDown();
  }
  HKEY key_ = nullptr;
};

class CupsQueueOutput : public OnTestCups<PrinterOutput> {
 protected:
  // The choices of one option in the PPD the server keeps for the queue
  // (lpoptions cannot reach a queue of a server on a socket path).
  static size_t choices(const std::string& option) {
    // cupsd keeps the PPD of a queue under its ServerRoot, here the private folder. A file that
    // cannot be opened yields no lines and so a count of 0, just like an unknown option.
    std::ifstream ppd(TestCupsServer::root_ + "/ppd/wpq.ppd");
    size_t n = 0;
    for (std::string line; std::getline(ppd, line);)
      if (line.rfind("*" + option + " ", 0) == 0) ++n;
    return n;
  }
};

}  // namespace winprinter_test
