// Output division (output_division.h).
#include "output_division.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "input_records.h"
#include "print_jobs.h"
#include "q9tvacmn/common.h"
#include "q9tvdiv1/division.h"
#include "q9tvmi00/q9tvmi00.h"
#include "script_parser.h"
#include "temp_claims.h"
#include "w32base/w32base.h"

namespace {

// Splits a report into parts by closing the print session, announcing the next part's title and
// opening a new session on the same print control file. PvKeepDivisionItemData stores the item
// value that PvAnnounceDivision puts into the title, so it has to run first when the title uses
// the item. PvDivideOutput runs the full sequence and PsCloseOpen just the close and reopen; both
// leave the new session in run->pSession. PrtCopyOut stands apart and rewrites the copy count in a
// print control file.
constexpr DWORD kOpenFlags = 2;
constexpr int kStepOverlay = 19;

// The code is shown as two numbers, high byte and low byte: 0x0B05 appears as 11 and 5. A refused
// destination gets no message here.
void reportFormLibrary(WORD code) {
  if (code != kRefusedDestination) zunerr(ZUN_MSG_FORM_LIBRARY, ZUN_MSG_ERROR, code >> 8, code & 0xFF);
}

// The return code is read from the session, so run->pSession must still be open. The result is -1
// in every case, ready to be returned.
int sessionFailure(ZunRunTbl* run, const char* name) {
  const WORD rc = static_cast<WORD>(ps_get_return_code(run->pSession));
  PvErrLogOutput(run->pEnvTbl, name, 1, rc);
  reportFormLibrary(rc);
  return -1;
}

bool zoned(BYTE type) { return type == 1 || type == MED_TYPE_NUMERIC || type == (MED_TYPE_NUMERIC | MED_TYPE_SIGNED); }

const char* baseTitle(const PvEnvTbl* env) { return env->pTitle ? env->pTitle : env->pReportName; }

// "kind,title" and CR LF into the -ttlinfo file.
bool notifyTitle(const PvEnvTbl* env, const char* title) {
  // Without a title file there is nothing to notify, and that counts as success.
  if (!env->hTitleInfo || env->hTitleInfo == INVALID_HANDLE_VALUE) return true;
  const std::string line = std::to_string(PvDivisionKind(env)) + "," + title + "\r\n";
  DWORD written = 0;
  // A short write counts as a failure too, since the reader would get a broken line.
  return WriteFile(env->hTitleInfo, line.data(), DWORD(line.size()), &written, nullptr) && written == line.size();
}

// Opens the print session on the request's print control file with the
// form size of the run: null after message 50.
void* reopen(ZunRunTbl* run) {
  PvEnvTbl* env = run->pEnvTbl;
  WORD rc = 0;
  run->pSession = pv_ps_open(env->pMaParam->pResultPath[PRMA_PRINT_FILE], kOpenFlags, &rc, nullptr, run);
  if (!run->pSession) {
    PvErrLogOutput(env, "ps_open", -1, rc);
    reportFormLibrary(rc);
    return nullptr;
  }
  // The form size belongs to the session and has to be set again after each open. If it is
  // refused, null is returned while run->pSession keeps the opened session.
  if (ps_set_formatsize(run->pSession, env->caFormName, run->wRecLen) != 0) {
    sessionFailure(run, "ps_set_formatsize");
    return nullptr;
  }
  return run->pSession;
}

bool copyGroupLine(const char* line) {
  while (*line == ' ' || *line == '\t') ++line;
  return std::strncmp(line, "COPYG", 5) == 0;
}

}  // namespace

int PvDivisionKind(const PvEnvTbl* env) {
  static constexpr int kKinds[] = {0, 1, 2, 3, 4, 5, 7, 6, 8};
  // The top bit of the destination is ignored: 0x86 is destination 6 and gives kind 7.
  const int dest = env->cOutDest & 0x7F;
  return dest >= 1 && dest <= 8 ? kKinds[dest] : 0;
}

int PvKeepDivisionItemData(ZunRunTbl* run, const MedItem* item) {
  const size_t length = item->wLength;
  // The buffer is allocated once, sized for the first item given, and used again for later
  // records. Later calls must not bring a longer item. It has two bytes beyond the item's length,
  // one of them for the terminator.
  if (!run->pDivItemData) {
    run->pDivItemData = static_cast<char*>(ZunAlloc(length + 2));
    if (!run->pDivItemData) {
      zunerr(10, ZUN_MSG_ERROR);
      return -1;
    }
  }
  // The input area holds the record's value before it reaches the output
  // record (the first record of the run is read before that record exists).
  char* data = run->pDivItemData;
  if (item->pInput)
    std::memcpy(data, item->pInput, length);
  else
    std::memset(data, ' ', length);
  data[length] = '\0';
  // Both conversions work in place on the copy, so the record itself stays as it was read.
  // Character data is converted only when the input code is not 0.
  if (zoned(item->cType)) {
    if (length > 0) Zone2Str(data);
  } else if (item->cType >= MED_TYPE_X && item->cType <= MED_TYPE_M && run->pEnvTbl->cInCode != 0) {
    if (cnvDivItemData(data, int(length), run->pEnvTbl->hCodeToSjis) != 0) {
      PvErrorTrace(ZUN_EVENT_CALL_FAILED, 0, __FILE__, __LINE__);
      return -1;
    }
  }
  return 0;
}

int PvAnnounceDivision(ZunRunTbl* run, DWORD reason) {
  PvEnvTbl* env = run->pEnvTbl;
  const int kind = PvDivisionKind(env);
  const DWORD flags =
      reason | (run->cItemDivision ? DIV_TITLE_ITEM_ON : 0) | (run->iPageDivision ? DIV_TITLE_PAGE_ON : 0);
  char title[DIV_TITLE_SIZE] = {};
  // The title number and key live in the run and are passed for update, so numbering can go on
  // from part to part. Results -3 and -2 stop the division; any other nonzero result is traced and
  // the work goes on with title as it stands.
  const int titled = PrGetAutoTitle(kind, flags, baseTitle(env), run->pDivItemData ? run->pDivItemData : "",
                                    &run->dwAutoTitleNumber, run->caAutoTitleKey, title,
                                    static_cast<const DivTitleLimits*>(env->pTitleLimits));
  if (titled == -3 || titled == -2) {
    zunerr(titled == -3 ? 249 : 247, ZUN_MSG_ERROR);
    return -1;
  }
  if (titled != 0) PvErrorTrace(ZUN_EVENT_CALL_FAILED, DWORD(titled), __FILE__, __LINE__);
  // The notification goes out before the attribute files are written, so a failure there leaves
  // those files untouched.
  if (!notifyTitle(env, title)) {
    PvErrorTrace(ZUN_EVENT_CALL_FAILED, GetLastError(), __FILE__, __LINE__);
    zunerr(258, ZUN_MSG_ERROR);
    return -1;
  }
  const PrMAParam* request = env->pMaParam;
  const int set =
      PrSetDivAttrFile(kind, request->dwRequest, title, nullptr, run->pDivValue[0], run->pDivValue[1],
                       request->pResultPath);
  if (set == -2 || set == -1) {
    zunerr(set == -2 ? 247 : 10, ZUN_MSG_ERROR);
    return -1;
  }
  if (set != 0) PvErrorTrace(ZUN_EVENT_CALL_FAILED, DWORD(set), __FILE__, __LINE__);
  return 0;
}

int PvDivideOutput(ZunRunTbl* run, DWORD reason) {
  PvEnvTbl* env = run ? run->pEnvTbl : nullptr;
  // Reason 0 stands for the first part, which has no earlier output to close, and is refused here.
  if (!env || !env->pMaParam || reason == 0) {
    zunerr(247, ZUN_MSG_ERROR);
    return -1;
  }
  WORD rc = 0;
  const int closed = ps_close(run->pSession, &rc);
  // The handle is cleared even when the close failed, so nobody uses the old session again.
  run->pSession = nullptr;
  if (closed != 0) {
    PvErrLogOutput(env, "ps_close", closed, rc);
    reportFormLibrary(rc);
    return -1;
  }
  if (PvAnnounceDivision(run, reason) != 0 || !reopen(run)) return -1;
  PvLogOutput(kStepOverlay, env, nullptr);
  // A new session starts without the run's overlay, so it is set again; eight blanks stand for no
  // overlay name.
  const char* overlays[] = {env->pOverlayName ? env->pOverlayName : "        "};
  if (ps_set_overlay(run->pSession, 1, overlays) != 0) return sessionFailure(run, "ps_set_overlay");
  return 0;
}

// Unlike PvDivideOutput this announces no title and sets no overlay on the new session.
int PsCloseOpen(ZunRunTbl* run) {
  WORD rc = 0;
  ps_close(run->pSession, &rc);
  run->pSession = nullptr;
  return reopen(run) ? 0 : -1;
}

int PrtCopyOut(char* path, const char* copies) {
  char copy[MAX_PATH + 1] = {};
  if (!PvMakeTempFile("ZUN", copy)) {
    zunerr(12, ZUN_MSG_ERROR);
    return -1;
  }
  Zun1Win32File* in = Zun1Win32_fopen(path, "r");
  // The output is opened only if the input could be, and one flag then carries any failure down to
  // the common clean-up.
  Zun1Win32File* out = in ? Zun1Win32_fopen(copy, "w") : nullptr;
  bool ok = out != nullptr, replaced = false;
  const std::string copyLine = std::string("COPYG ") + (copies ? copies : "") + "\n";
  std::string line;
  auto writeLine = [&] {
    const bool group = copyGroupLine(line.c_str());
    // Each COPYG line is replaced, not just the first; the flag remembers whether a line still has
    // to be appended at the end.
    replaced |= group;
    ok = Zun1Win32_fputs(group ? copyLine.c_str() : line.c_str(), out) >= 0;
    line.clear();
  };
  char chunk[1024];
  // Lines are judged whole: a long line arrives in several chunks.
  while (ok && Zun1Win32_fgets(chunk, sizeof chunk, in)) {
    line += chunk;
    if (line.back() == '\n') writeLine();
  }
  if (ok && !line.empty()) writeLine();
  if (ok && !replaced && copies && copies[0]) ok = Zun1Win32_fputs(copyLine.c_str(), out) >= 0;
  // The read loop ends the same way at end of file and on a read error, so the error state is
  // checked before the copy is accepted.
  if (ok) ok = Zun1Win32_ferror(in) == 0;
  if (in) Zun1Win32_fclose(in);
  // Buffered data may fail to reach the disk as late as the close, so its result counts.
  if (out && Zun1Win32_fclose(out) != 0) ok = false;
  if (!ok) {
    Zun1Win32_unlink(copy);
    zunerr(12, ZUN_MSG_ERROR);
    return -1;
  }
  // The caller's path changes only on success; the file it named before is left in place.
  std::snprintf(path, MAX_PATH + 1, "%s", copy);
  return 0;
}
