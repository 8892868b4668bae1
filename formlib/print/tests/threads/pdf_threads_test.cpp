// Two PDF outputs written at once on two threads: from library version
// 8010 on the back-end takes no lock around the writer's calls, and each
// file must still hold its own pages and text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "pdf_output.h"
#include "pdf_tools.h"

HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

using namespace pdf_output;

// One output of pages pages, each with its own line of text; the result of
// every step.
bool writeOutput(const std::string& settings, const std::string& file, const std::u16string& text, int pages) {
  DWORD error = 0;
  EXMPTBL* module = ExMpModOpen(&error);
  if (!module) return false;
  bool ok = false;
  {
    Output o(module, settings, file);
    if (o.open()) {
      ok = o.pdf()->version == 8010 && o.pdf()->lock != nullptr;
      o.attributes();
      for (int p = 0; p < pages && ok; ++p) {
        ok = o.page() == 0 && o.run(text, 7200, 7200 + 1200 * p) == 0 && o.endPage() == 0;
      }
      ok = o.close() == 0 && ok;
    }
  }
  ExMpModClose(module);
  return ok;
}

TEST(PdfThreads, TwoOutputsAtOnceAreBothWhole) {
  const std::string folder = std::string(ZUN_TEST_OUT_DIR) + "/pdf-threads-" + std::to_string(getpid());
  pdf_tools::run("rm -rf " + pdf_tools::shellQuoted(folder) + " && mkdir -p " + pdf_tools::shellQuoted(folder));
  const std::string settings = folder + "/writer.ini";
  std::ofstream(settings) << kSettings;
  const std::string first = folder + "/first.pdf", second = folder + "/second.pdf";
  bool firstOk = false, secondOk = false;
  std::thread a([&] { firstOk = writeOutput(settings, first, u"請求書", 6); });
  std::thread b([&] { secondOk = writeOutput(settings, second, u"納品書", 6); });
  a.join();
  b.join();
  ASSERT_TRUE(firstOk);
  ASSERT_TRUE(secondOk);
  for (const auto& [file, word] : {std::pair{first, u"請求書"}, std::pair{second, u"納品書"}}) {
    EXPECT_EQ(pdf_tools::run("qpdf --check " + pdf_tools::shellQuoted(file)).status, 0);
    EXPECT_EQ(pdf_tools::pages(file), 6);
    std::string expected;
    for (int p = 0; p < 6; ++p) expected += (p ? " " : "") + utf8(word);
    EXPECT_EQ(pdf_tools::words(file), expected);
  }
  pdf_tools::run("rm -rf " + pdf_tools::shellQuoted(folder));
}

}  // namespace
