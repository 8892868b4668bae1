// A DDE server's reply is outside input: what the exchange makes of a reply
// of any length and content (its decode, the record area and the reply's
// record put into the fields) on the window of a session that shows a
// generated form. The first byte chooses the read's field scope and
// whether the reply's status is forced to 0 (so that most inputs reach the
// fields); the rest is the reply, handed over in a buffer of exactly its
// length, cut to the exchange's buffer of L + 8 bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dde_exchange.h"
#include "display_api.h"
#include "navigation.h"
#include "q9tvmd10/q9tvmd10.h"
#include "window_form.h"

namespace {

// Text fields of 6 and 8 cells and a numeric field of 4 digits, their
// 3-byte parts before their data.
const char kForm[] = R"({"layout": 1, "edition": 6, "columns": 40, "lines": 6, "record": 27, "h28": 8,
 "fields": true, "entries": [
  {"row": 1, "col": 2, "len": 6, "kind": 1, "type": 2},
  {"row": 3, "col": 2, "len": 8, "kind": 1, "type": 2},
  {"row": 5, "col": 2, "len": 4, "kind": 1, "type": 1}],
 "partitions": [{"io": [0, 1, 2], "const": []}]})";
constexpr size_t kRecord = 27;

struct Shown {
  WCT* session = nullptr;
  PCT* window = nullptr;
  std::string record;
  MpFeedbackArea feedback{};
  WORD list[2] = {2, 0};
};

std::string folder() {
  const char* t = std::getenv("TMPDIR");
  return std::string(t && t[0] ? t : "/tmp") + "/md10_dde_fuzz_" + std::to_string(getpid());
}

// The session and its window showing the form, once.
Shown* shown() {
  static Shown state;
  static Shown* s = [] () -> Shown* {
    if (!MdwAttach(GetModuleHandleA(nullptr))) return nullptr;
    const std::string dir = folder();
    if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0) return nullptr;
    std::ofstream(dir + "/DDEFUZZ.json") << kForm;
    const std::string generate = std::string("python3 ") + MD10_FORM_GENERATOR + " --display '" + dir +
                                 "/DDEFUZZ.json' '" + dir + "/DDEFUZZ' >/dev/null";
    if (std::system(generate.c_str()) != 0) return nullptr;
    const std::string info = dir + "/fuzz.wdi";
    std::ofstream(info, std::ios::binary) << "MEDDIR " << dir << "\r\nMEDSUF NONE\r\n";
    Shown* out = &state;
    DoldPartitionTable table{};
    table.count = 1;
    table.partitions[0] = {0x00, 0, 0, 0, 1, 1, 40, 12, 0, 0, 0, 0, {}, {}};
    DoldOpenArea area{};
    area.codeType = 2;
    area.partitionTable = &table;
    // The write is queued: its completion goes to a window of the caller.
    HWND notify = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    area.notifyWindow = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(notify));
    MpFeedbackArea f{};
    out->session = DoldOpenEx(&area, &f, info.c_str(), nullptr);
    if (out->session == reinterpret_cast<WCT*>(-1)) return nullptr;
    out->record = "   aaaaaa   bbbbbbbb   1234";
    MpFeedbackArea w{};
    std::memcpy(w.recordKind, "  ", 2);
    std::memcpy(w.formName, "DDEFUZZ ", 8);
    std::memset(w.recordName, ' ', 8);
    w.partitionNumber = 1;
    w.scope = 'A';
    w.fieldNumber = 9999;
    DoldWriteEx(out->session, &w, out->record.data());
    MSG msg{};
    while (PeekMessageA(&msg, notify, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE)) {
      DoldCompletion c{};
      DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &c);
    }
    // The form is loaded: its files are no longer needed.
    std::system(("rm -rf '" + dir + "'").c_str());
    out->window = MdfFindPartition(out->session, 1);
    if (!out->window || out->window->recordSize != kRecord) return nullptr;
    return out;
  }();
  return s;
}

}  // namespace

// The font library keeps its cache for the process's life.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Shown* s = shown();
  if (!s) std::abort();
  PCT* w = s->window;
  s->record = "   aaaaaa   bbbbbbbb   1234";
  w->recordArea = s->record.data();
  w->feedbackArea = &s->feedback;
  w->requestKind = 1;
  static const BYTE kScopes[3] = {MD_SCOPE_ALL, MD_SCOPE_LIST, MD_SCOPE_ONE};
  w->fieldScope = kScopes[data[0] % 3];
  w->fieldList = s->list;
  w->fieldListCount = static_cast<WORD>(data[0] >> 2 & 1 ? 2 : 1);
  MdfMarkReadFields(w);
  w->currentElement = static_cast<WORD>(1 + (data[0] >> 3) % 3);
  std::memcpy(w->attentionKey, "PF05", 4);
  const size_t n = std::min(size - 1, kRecord + MD_DDE_REPLY_HEAD);
  std::vector<BYTE> reply(data + 1, data + 1 + n);
  if ((data[0] & 0x80) && n >= 2) reply[0] = reply[1] = 0;
  const LONG r = MdfTakeDdeReply(w, reply.data(), reply.size());
  if (r < -1 || r > 2 || s->record.size() != kRecord) std::abort();
  MdfReportDdeStatus(w);
  w->recordArea = nullptr;
  w->feedbackArea = nullptr;
  w->fieldList = nullptr;
  w->fieldListCount = 0;
  return 0;
}
