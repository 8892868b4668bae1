// The option scanner: one letter after '-', compared without regard to
// case, every letter of the option string taking a value (attached to the
// letter or the next word); a long option word is its letter with the rest
// of the word as optarg and its value in optarg2.
#include <cctype>
#include <cstring>

#include "entry_options.h"

char* optarg2 = nullptr;
int optflg = 0;

namespace {

int charPosition = 1;
int lastPlainWord = 0;

// The option string's entry of letter, NULL when it has none (':' marks a
// value and is no letter).
const char* findLetter(const char* options, int letter) {
  if (letter == ':' || letter == 0) return nullptr;
  return std::strchr(options, letter);
}

}  // namespace

void ZunResetGetopt() {
  zun_optind = 0;
  optflg = 0;
  optarg2 = nullptr;
  zun_optarg = nullptr;
}

ZUN_EXPORT int ZUNgetopt(int argc, char** argv, const char* options) {
  optarg2 = nullptr;
  if (zun_optind == 0) {
    lastPlainWord = 0;
    zun_optind = 1;
    charPosition = 1;
  }
  if (optflg == 1) ++zun_optind;
  while (zun_optind < argc) {
    char* word = argv[zun_optind];
    if (charPosition == 1 && word[0] != '-') {
      lastPlainWord = zun_optind++;
      continue;
    }
    const int letter = std::tolower(static_cast<unsigned char>(word[charPosition++]));
    if (letter == 0) {
      ++zun_optind;
      charPosition = 1;
      continue;
    }
    const char* entry = findLetter(options, letter);
    if (!entry) return '?';
    if (entry[1] == ':') {
      if (word[charPosition] != '\0') {
        zun_optarg = word + charPosition;
        optarg2 = zun_optind + 1 < argc ? argv[zun_optind + 1] : nullptr;
        ++zun_optind;
      } else {
        if (zun_optind + 1 >= argc) {
          charPosition = 1;
          ++zun_optind;
          return '?';
        }
        zun_optarg = argv[zun_optind + 1];
        zun_optind += 2;
      }
      charPosition = 1;
    } else if (word[charPosition] == '\0') {
      ++zun_optind;
      charPosition = 1;
    }
    if (optflg == 1) optflg = 0;
    return letter;
  }
  zun_optind = lastPlainWord ? lastPlainWord : argc;
  return -1;
}
