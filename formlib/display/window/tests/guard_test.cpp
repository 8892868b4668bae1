// The exception guard of the router: a fault in an I/O-window dispatcher
// leaves the exception dump and ends the process as the fault would.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "engine_fixture.h"
#include "text_support.h"

// Starts a separate child program that dies of a memory fault and checks the text dump it leaves.
// The test gives the child an edited environment and a folder of its own, waits for it to end by
// SIGSEGV, then compares the dump with the binary files in that folder. The expected hexadecimal
// lines come from od and the character column is rebuilt from the same bytes, so the dump's layout
// is judged by an independent tool.
extern char** environ;

namespace {

std::string linuxFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  std::fclose(f);
  return text;
}

// The complete 16-byte lines of od's hexadecimal listing of a file.
std::vector<std::string> odLines(const std::string& path) {
  std::vector<std::string> lines;
  // Without -v od would fold repeated lines into one "*", and a line's index would no longer give
  // its file offset.
  FILE* od = popen(("od -An -tx1 -v '" + path + "'").c_str(), "r");
  char line[256];
  while (od && fgets(line, sizeof line, od)) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == ' ')) l.pop_back();
    if (!l.empty() && l[0] == ' ') l.erase(0, 1);
    // Sixteen bytes make 32 digits and 15 spaces, 47 characters once the leading space is gone; a
    // shorter last line is dropped here.
    if (l.size() == 47) lines.push_back(l);
  }
  if (od) pclose(od);
  return lines;
}

// The dump's lines of the block under label, split into hex and characters.
void expectBlock(const std::string& dump, const std::string& label, const std::string& bin) {
  const std::string head = "\n" + cp932(label) + "\n";
  const size_t at = dump.find(head);
  ASSERT_NE(at, std::string::npos) << label;
  const std::vector<std::string> od = odLines(bin);
  const std::string bytes = linuxFile(bin);
  ASSERT_FALSE(od.empty()) << bin;
  size_t pos = at + head.size();
  for (size_t i = 0; i < od.size(); ++i) {
    std::string chars;
    for (size_t k = 0; k < 16; ++k) {
      // The index stays inside the file because od holds complete lines only. As unsigned, bytes
      // from 0x80 up do not compare below '!' and so stay as they are.
      const unsigned char c = bytes[i * 16 + k];
      chars += c < '!' ? ' ' : static_cast<char>(c);
    }
    const std::string line = "\t" + od[i] + " : " + chars + "\n";
    ASSERT_EQ(dump.compare(pos, line.size(), line), 0) << label << " line " << i;
    pos += line.size();
  }
  // The next part follows at once: a remainder shorter than a line is not written.
  EXPECT_TRUE(pos == dump.size() || dump[pos] == '\n') << label;
}

TEST(ExceptionGuard, FaultInAnIoWindowDispatcherLeavesTheDump) {
  const std::string folder = ZUN_TEST_OUT_DIR "/md10_fault_" + std::to_string(getpid());
  mkdir(folder.c_str(), 0755);
  // A dump left by an earlier run could otherwise satisfy the checks below.
  DeleteFileA("C:\\DolmDump.TXT");
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v(*e);
    if (v.rfind("ASAN_OPTIONS=", 0) != 0 && v.rfind("UBSAN_OPTIONS=", 0) != 0) env.push_back(v);
  }
  // The sanitizers stand aside so that the layer's handler sees the fault.
  env.push_back("ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:detect_leaks=0");
  env.push_back("UBSAN_OPTIONS=halt_on_error=0");
  std::vector<char*> envp;
  // These pointers lead into the strings of env, so env must have all its entries by now; a later
  // push_back could move them.
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  const std::string program = ZUN_TEST_OUT_DIR "/md10_fault_child";
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_EQ(linuxFile(folder + "/earlier"), "called");

  const std::string dump = md10_test::readWholeFile("C:\\DolmDump.TXT");
  ASSERT_FALSE(dump.empty());
  const std::string record =
      "EXCEPTION_RECORD\n\tExceptionCode\t\t= 3221225477\n\tExceptionFlags\t\t= 0\n\tExceptionRecord\t\t= 00000000\n";
  EXPECT_EQ(dump.compare(0, record.size(), record), 0) << dump.substr(0, 200);
  // For an access violation the first parameter is the kind of access, 0 for a read, and the
  // second the address, here 0x10. Slots beyond NumberParameters are still written, as zeros.
  EXPECT_NE(dump.find("\tNumberParameters\t= 2\n\tExceptionInformation[0]\t= 00000000\n"
                      "\tExceptionInformation[1]\t= 00000010\n\tExceptionInformation[2]\t= 00000000\n"),
            std::string::npos);
  EXPECT_NE(dump.find("\tExceptionInformation[14]\t= 00000000\n"), std::string::npos);
  const std::string parts = cp932("\nｼｽﾃﾑﾒｯｾｰｼﾞ種別 = 0x70\n\nｳｨﾝﾄﾞｳﾀｲﾄﾙ = Fault test\n\n呼び出し中関数番号 = 321\n");
  const size_t partsAt = dump.find(parts);
  ASSERT_NE(partsAt, std::string::npos);
  size_t last = partsAt;
  // Starting from the message parts, each label must stand further on than the one before, which
  // fixes the order of the four blocks.
  for (const char* label : {"ＷＣＴ", "ＰＣＴ", "ＲＰＢ", "ＤＣＯＭ"}) {
    const size_t at = dump.find("\n" + cp932(label) + "\n");
    ASSERT_NE(at, std::string::npos) << label;
    EXPECT_GT(at, last) << label;
    last = at;
  }
  expectBlock(dump, "ＷＣＴ", folder + "/wct.bin");
  expectBlock(dump, "ＰＣＴ", folder + "/pct.bin");
  expectBlock(dump, "ＲＰＢ", folder + "/rpb.bin");
  expectBlock(dump, "ＤＣＯＭ", folder + "/dcom.bin");
}

}  // namespace
