// A data-entry screen through the C interface: the order form ENTRY
// (a numeric quantity, a kanji item name, the confirm key and PF03) opened
// on the window information entry.wdi, written blank and read until F3 or a
// close. Each confirmed read prints the record it read, in UTF-8:
//   read E000: QTY=[   125] NAME=[東京]
// A refused read prints its return code and reads again; F3 ends with
// "read PF03", a close of the window (Alt+F4) with "read MC00".
// The argument names another window-information file.
#include <cstdio>
#include <cstring>
#include <string>

#include "q9tvmi00/q9tvmi00.h"
#include "w32base/w32base.h"

namespace {

// The record of the form ENTRY: the quantity's six digits, then the item
// name's twenty bytes of Shift-JIS.
constexpr int kQuantityAt = 0, kQuantityLength = 6;
constexpr int kNameAt = 6, kNameLength = 20;
constexpr int kRecordLength = 26;

// Shift-JIS record text as UTF-8 for the terminal.
std::string utf8(const char* text, int length) {
  WCHAR wide[64] = {};
  const int n = MultiByteToWideChar(932, 0, text, length, wide, 64);
  char out[256] = {};
  const int m = WideCharToMultiByte(CP_UTF8, 0, wide, n, out, sizeof out, nullptr, nullptr);
  return std::string(out, m > 0 ? m : 0);
}

std::string returnCode(void* session) {
  const int code = ps_get_return_code(session);
  return {char(code >> 8), char(code & 0xFF)};
}

}  // namespace

int main(int argc, char** argv) {
  const char* info = argc > 1 ? argv[1] : ZUN_SAMPLE_ENTRY_WDI;
  WORD rc = 0;
  void* session = ps_open(info, PS_OPEN_DISPLAY, &rc, nullptr);
  if (!session) {
    std::fprintf(stderr, "data_entry: the open of %s answered \"%c%c\"\n", info, char(rc >> 8), char(rc & 0xFF));
    return 1;
  }
  int status = 0;
  char record[kRecordLength];
  std::memset(record, ' ', sizeof record);
  if (ps_set_formatsize(session, "ENTRY", kRecordLength) != 0 || ps_write(session, 0, nullptr, record, 0) != 0) {
    std::fprintf(stderr, "data_entry: the form was not shown: \"%s\"\n", returnCode(session).c_str());
    ps_close(session, nullptr);
    return 1;
  }
  std::printf("data_entry: the form ENTRY is shown; Enter confirms, F3 ends\n");
  std::fflush(stdout);
  for (;;) {
    const int result = ps_read(session, 0, nullptr, record, 0);
    if (result < 0) {
      std::printf("data_entry: the window was closed\n");
      break;
    }
    if (result != 0) {
      std::printf("read refused \"%s\"\n", returnCode(session).c_str());
      std::fflush(stdout);
      continue;
    }
    char key[5] = {};
    ps_get_attention(session, key);
    if (std::strcmp(key, "E000") != 0) {
      std::printf("read %s\n", key);
      break;
    }
    std::printf("read %s: QTY=[%s] NAME=[%s]\n", key, utf8(record + kQuantityAt, kQuantityLength).c_str(),
                utf8(record + kNameAt, kNameLength).c_str());
    std::fflush(stdout);
  }
  std::fflush(stdout);
  if (ps_close(session, nullptr) != 0) status = 1;
  return status;
}
