// Fuzz target: the option scanner and the readers of the entry's and the
// run's options over argument vectors (the print control builds them from
// web page properties). Words are separated by NUL bytes; the first byte
// picks the reader. Vectors that would make a title notification file are
// left out, since that file is created at the path the vector names.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "entry_options.h"

namespace {

bool makesFiles(const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    std::string lower = w;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("tlinfo") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<std::string> words = {"Zun2prt"};
  std::string word;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  words.push_back(word);
  if (makesFiles(words) || words.size() > 64) return 0;
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  iCommandFlag = 20;
  if (data[0] & 1) {
    ZunDbTbl* db = InitDbTbl();
    PvReadRunOptions(argc, argv.data(), db);
    PvDbTblFree(&db);
  } else {
    PvEnvTbl env;
    std::memset(&env, 0, sizeof env);
    env.cEnvFlags = 3;
    env.cInCode = 255;
    gpPvEnvTbl = &env;
    ZunEntryOptions found{};
    if (PvReadEntryOptions(argc, argv.data(), &env, &found) == 0 && found.bAssetsDir) PvCheckEntryOptions(&env, &found);
    if (zun_optind > argc) __builtin_trap();
    zungetcfg0(nullptr, nullptr);
    PvFree(&env);
    if (found.pTtlInfo) Pvfrfree(found.pTtlInfo);
    gpPvEnvTbl = nullptr;
  }
  return 0;
}
