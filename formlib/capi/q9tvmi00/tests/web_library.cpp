// The recording web library; WEB_DISPLAY builds the display one.
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "web_recording.h"

namespace {

// Records calls into a web library and answers them with values the test has set beforehand. An
// entry stores a WebCall snapshot first and only then lets answer write into the caller's area, so
// the snapshot shows the area as received. All state is shared and guarded by this mutex: opened
// and recorded lock it themselves, while record, answer and postCompletion expect the caller to
// hold it. In the display build, accepted writes and reads can also post a completion block, which
// DoldJudgeWeb later copies out and frees.
std::mutex mutex;
std::vector<WebCall> calls;
int answerResult = 0;
// Tells an explicit answer of 0 from no answer at all, which matters while automatic completion
// makes 1 the default for requests.
bool answerSet = false;
char answerStatus[2] = {'0', '0'};
char answerAttention[4] = {};
WORD answerField = 0;
// Each open answers a handle of its own.
int sessionTokens[256];
// Taken modulo 256, so the 257th open answers the first handle again.
int nextToken = 0;
int autoCompleteKind = 0;  // the display library's WebAutoComplete
#ifdef WEB_DISPLAY
// Blocks that were posted and not yet judged; the set owns them until then.
std::set<DoldCompletion*> posted;
#endif

// The bytes of a display control's record that the tests look at.
size_t displayRecordSize(const MpFeedbackArea* area, const void* data) {
  // Other records count as 16 bytes, so the caller's buffer must have at least that many readable.
  if (std::memcmp(area->recordKind, "CT", 2) != 0) return 16;
  // The count is the record's first two bytes, copied out because data need not be aligned.
  WORD count = 0;
  std::memcpy(&count, data, sizeof count);
  if (std::memcmp(area->verb, "#ADA", 4) == 0) return 164;
  if (std::memcmp(area->verb, "#SKY", 4) == 0) return 100;
  // A four-byte head and four bytes per entry, but at least 16: three entries give 16, four give
  // 20.
  if (std::memcmp(area->verb, "MASK", 4) == 0) return 4 + 4 * size_t(count) > 16 ? 4 + 4 * size_t(count) : 16;
  for (const char* menu : {"SPM ", "SAM ", "MCS ", "MCC "}) {
    if (std::memcmp(area->verb, menu, 4) == 0) return 2 + 4 * size_t(count) > 16 ? 2 + 4 * size_t(count) : 16;
  }
  if (std::memcmp(area->verb, "COVL", 4) == 0) {
    // Seventeen slots give 12 + 520 * 17 = 8852 bytes, exactly the record array; larger counts are
    // cut to that size.
    const size_t size = 12 + 520 * size_t(count);
    return size > sizeof(WebCall::record) ? sizeof(WebCall::record) : size;
  }
  return 16;
}

// The reference returned points into calls, so it holds only until the next call is recorded. The
// caller uses it to fill in fields that are not common to all entries.
WebCall& record(const char* entry, const MpFeedbackArea* area, const void* data) {
  calls.emplace_back();
  WebCall& c = calls.back();
  std::memset(&c, 0, sizeof c);
  std::strncpy(c.entry, entry, sizeof c.entry - 1);
  if (area) std::memcpy(&c.area, area, sizeof c.area);
  c.recordAddress = data;
  // Without an area there is no verb to derive the size from, so only the address is kept.
  if (data && area) {
    c.recordSize = displayRecordSize(area, data);
    std::memcpy(c.record, data, c.recordSize);
  }
  return c;
}

// Fills the caller's area, which must not be null, and uses up the prepared answer. A prepared
// answer therefore serves one call, after which result 0 and status "00" apply again. The
// automatic completion kind stays as it is.
int answer(MpFeedbackArea* area, bool request = false) {
  area->returnCode[0] = answerStatus[0];
  area->returnCode[1] = answerStatus[1];
  if (answerAttention[0]) std::memcpy(area->keyName, answerAttention, sizeof answerAttention);
  if (answerField) area->fieldNumberOut = answerField;
  // While completions are automatic, requests are accepted unless told.
  const int result = answerSet ? answerResult : autoCompleteKind && request ? 1 : 0;
  answerResult = 0;
  answerSet = false;
  answerStatus[0] = answerStatus[1] = '0';
  std::memset(answerAttention, 0, sizeof answerAttention);
  answerField = 0;
  return result;
}

#ifdef WEB_DISPLAY
// The block is entered in posted before the message goes out. If posting fails it is removed and
// deleted here; otherwise DoldJudgeWeb frees it.
BOOL postCompletion(HWND window, void* session, WORD kind, MpFeedbackArea* area, const WORD* words) {
  auto* c = new DoldCompletion{};
  c->session = static_cast<WCT*>(session);
  c->kind = kind;
  c->feedbackArea = area;
  if (area) c->callerWord = area->callerWord;
  // The four words land at data offsets 8, 10, 12 and 14; with null words the loop does not run.
  for (int i = 0; words && i < 4; ++i) c->setDataWord(8 + 2 * size_t(i), words[i]);
  posted.insert(c);
  if (PostMessageA(window, MD_MSG_COMPLETION, 0, reinterpret_cast<LPARAM>(c))) return TRUE;
  posted.erase(c);
  delete c;
  return FALSE;
}
#endif

void* opened(const char* entry, const void* open, size_t openSize, MpFeedbackArea* feedback, const char* name,
             const void* information) {
  std::lock_guard lock(mutex);
  WebCall& c = record(entry, feedback, nullptr);
  std::memcpy(c.openArea, open, openSize);
  c.openInformation = information;
  if (name) std::strncpy(c.name, name, sizeof c.name - 1);
  // Checked before answer is called, since answer resets answerResult. A negative result makes the
  // open return -1 as its handle, yet the call is still recorded.
  if (answerResult < 0) {
    answer(feedback);
    return reinterpret_cast<void*>(-1);
  }
  answer(feedback);
  return &sessionTokens[nextToken++ % 256];
}

int recorded(const char* entry, MpFeedbackArea* area, const void* data, void* session = nullptr) {
  std::lock_guard lock(mutex);
  record(entry, area, data).session = session;
  // Only these two entries default to 1 under automatic completion; a cancel or close still
  // defaults to 0.
  const bool request = std::strcmp(entry, "DoldWriteWeb") == 0 || std::strcmp(entry, "DoldReadWeb") == 0;
  const int result = answer(area, request);
#ifdef WEB_DISPLAY
  if (result > 0 && autoCompleteKind && request) {
    // For these requests the area's recordLength carries the window handle to notify.
    const HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(area->recordLength));
    postCompletion(window, session, WORD(autoCompleteKind), area, nullptr);
  }
#endif
  return result;
}

}  // namespace

ZUN_EXPORT int WebCallCount() {
  std::lock_guard lock(mutex);
  return int(calls.size());
}
// An index out of range gives null. The pointer refers to an element of calls, so it must not be
// used after a further call is recorded or after WebClear.
ZUN_EXPORT const WebCall* WebCallAt(int index) {
  std::lock_guard lock(mutex);
  return index >= 0 && size_t(index) < calls.size() ? &calls[size_t(index)] : nullptr;
}
ZUN_EXPORT void WebClear() {
  std::lock_guard lock(mutex);
  calls.clear();
}
// Status must hold two characters. Preparing result 0 also suppresses the automatic completion of
// the next request, because only positive results post one.
ZUN_EXPORT void WebAnswer(int result, const char* status) {
  std::lock_guard lock(mutex);
  answerResult = result;
  answerSet = true;
  answerStatus[0] = status[0];
  answerStatus[1] = status[1];
}

#ifdef WEB_DISPLAY
ZUN_EXPORT void WebAnswerInput(const char* attention, WORD field) {
  std::lock_guard lock(mutex);
  // Four bytes are copied, so attention must be that long. If the first is zero, answer leaves the
  // area's key name alone.
  std::memcpy(answerAttention, attention, sizeof answerAttention);
  answerField = field;
}
ZUN_EXPORT void WebAutoComplete(int kind) {
  std::lock_guard lock(mutex);
  autoCompleteKind = kind;
}
ZUN_EXPORT BOOL WebComplete(HWND window, void* session, WORD kind, MpFeedbackArea* area, const WORD* words) {
  std::lock_guard lock(mutex);
  return postCompletion(window, session, kind, area, words);
}
ZUN_EXPORT LONG DoldWriteWeb(WCT* session, MpFeedbackArea* feedback, const void* record) {
  return recorded("DoldWriteWeb", feedback, record, session);
}
ZUN_EXPORT LONG DoldReadWeb(WCT* session, MpFeedbackArea* feedback, void* record) {
  return recorded("DoldReadWeb", feedback, record, session);
}
ZUN_EXPORT LONG DoldCancelWeb(WCT* session, MpFeedbackArea* feedback, void* record) {
  return recorded("DoldCancelWeb", feedback, record, session);
}
ZUN_EXPORT LONG DoldACancelWeb(const void* block) {
  std::lock_guard lock(mutex);
  WebCall& c = record("DoldACancelWeb", nullptr, nullptr);
  // There is no area here, so the 16-byte block is stored directly as the record.
  std::memcpy(c.record, block, 16);
  c.recordSize = 16;
  return 0;
}
// A completion this library posted is recognised by its address.
ZUN_EXPORT LONG DoldJudgeWeb(HWND, UINT message, WPARAM, LPARAM lParam, DoldCompletion* completion) {
  std::lock_guard lock(mutex);
  auto* c = reinterpret_cast<DoldCompletion*>(lParam);
  // The address is looked up before it is dereferenced, so a foreign message answers 1 and leaves
  // completion untouched.
  if (message != MD_MSG_COMPLETION || !posted.count(c)) return 1;
  *completion = *c;
  posted.erase(c);
  delete c;
  return 0;
}
ZUN_EXPORT WCT* DoldOpenWeb(DoldOpenArea* open, MpFeedbackArea* feedback, LPCSTR name, const void* information) {
  return static_cast<WCT*>(opened("DoldOpenWeb", open, sizeof *open, feedback, name, information));
}
// No session is passed on, so the recorded session of a close is null.
ZUN_EXPORT LONG DoldCloseWeb(WCT*, MpFeedbackArea* feedback) { return recorded("DoldCloseWeb", feedback, nullptr); }
#else
ZUN_EXPORT void* DolpOpenWeb(MpOpenArea* open, MpFeedbackArea* feedback, LPCSTR name, const void* information) {
  return opened("DolpOpenWeb", open, sizeof *open, feedback, name, information);
}
ZUN_EXPORT int DolpWriteWeb(void*, MpFeedbackArea* area, const void* data) {
  return recorded("DolpWriteWeb", area, data);
}
ZUN_EXPORT int DolpReadWeb(void*, MpFeedbackArea* area, void* data) { return recorded("DolpReadWeb", area, data); }
ZUN_EXPORT int DolpCloseWeb(void*, MpFeedbackArea* area) { return recorded("DolpCloseWeb", area, nullptr); }
ZUN_EXPORT int DolpHwndWeb(void*, HWND window) {
  std::lock_guard lock(mutex);
  WebCall& c = record("DolpHwndWeb", nullptr, nullptr);
  // The window handle is kept in the address field, where a test can read it.
  c.recordAddress = window;
  return answerResult;
}
#endif
