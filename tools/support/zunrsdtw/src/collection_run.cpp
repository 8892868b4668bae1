// The collection run: the worker that makes the collection folders and calls
// the collectors in their fixed order, and its stop rule and messages.
#include <cstdio>
#include <string>

#include "q9tvrsoa/q9tvrsoa.h"
#include "sdtw_texts_ja.h"
#include "zunrsdt/zunrsdt.h"

namespace {

// Where an item's collector writes, or the folder an action makes.
enum class Where { Info, Option, Collection };
// When an item runs.
enum class When { Always, NT, Windows9x, FormatLog, CrashDump, WorkFolder, Query };
// What a row of an item table does.
enum class Action { Collect, MakeInfoFolder, MakeOptionFolder, Nothing };

struct Item {
  int position;
  Action action;
  int slot;
  When when;
  Where where;
};

// Administrator mode: the range 0 to 220.
constexpr Item kAdminItems[] = {
    {10, Action::MakeInfoFolder, -1, When::Always, Where::Collection},
    {20, Action::Collect, 4, When::Always, Where::Info},
    {30, Action::Collect, 5, When::Always, Where::Info},
    {40, Action::Collect, 6, When::Always, Where::Info},
    {50, Action::Collect, 0, When::Always, Where::Info},
    {60, Action::Collect, 1, When::NT, Where::Info},
    {70, Action::Collect, 2, When::NT, Where::Info},
    {60, Action::Collect, 3, When::Windows9x, Where::Info},
    {80, Action::Collect, 7, When::Always, Where::Info},
    {90, Action::Collect, 8, When::Always, Where::Info},
    {100, Action::Collect, 9, When::Always, Where::Info},
    {110, Action::Collect, 10, When::Always, Where::Info},
    {120, Action::Collect, 11, When::Always, Where::Info},
    {130, Action::Collect, 12, When::Always, Where::Info},
    {140, Action::MakeOptionFolder, -1, When::Always, Where::Collection},
    {150, Action::Collect, 13, When::FormatLog, Where::Option},
    {160, Action::Collect, 14, When::CrashDump, Where::Option},
    {170, Action::Collect, 15, When::CrashDump, Where::Option},
    {180, Action::Collect, 16, When::WorkFolder, Where::Option},
    {190, Action::Collect, 18, When::Query, Where::Option},
};
constexpr int kAdminRange = 220;
constexpr int kAdminEnd = 200;

// User mode: the range 0 to 50, every item straight into the collection folder.
constexpr Item kUserItems[] = {
    {10, Action::Collect, 0, When::Always, Where::Collection},
    {20, Action::Collect, 9, When::Always, Where::Collection},
    {30, Action::Collect, 13, When::FormatLog, Where::Collection},
    {40, Action::Nothing, -1, When::Always, Where::Collection},
};
constexpr int kUserRange = 50;
constexpr int kUserEnd = 50;

// The places of the folder creations' messages.
constexpr int kPlaceCollectionFolder = 1024;
constexpr int kPlaceInfoFolder = 1052;
constexpr int kPlaceOptionFolder = 1185;

// Does the system kind and the switches let the item run?
bool applies(const CPVRSdtApp& app, When when) {
  switch (when) {
    case When::Always:
      return true;
    case When::NT:
      return app.IsWinNT();
    case When::Windows9x:
      return !app.IsWinNT();
    case When::FormatLog:
      return app.m_bFormatLog;
    case When::CrashDump:
      return app.m_bCrashDump;
    case When::WorkFolder:
      return app.m_bWorkFolder;
    case When::Query:
      return app.m_bQuery;
  }
  return false;
}

// The message of a failed folder creation, with the place and the code.
std::string creationMessage(unsigned textId, int place, DWORD code) {
  char text[512];
  std::snprintf(text, sizeof text, CPVRSdtApp::Text(textId).c_str(), PVRSDT_DIALOG_MODULE_TAG, place,
                static_cast<int>(code));
  return text;
}

// A failed creation of one of the collection's folders: -16 for a refused
// access, else the stop rule or -21 with the creation message.
void folderCreationFailed(CPVRSdtApp& app, DWORD code, unsigned textId, int place) {
  if (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT) {
    app.m_nStatus = PVRSDT_STATUS_ACCESS_DENIED;
    app.PvrSdtMessage(app.m_hOwnerWnd, CPVRSdtApp::Text(3), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  app.m_nStatus = PVRSDT_STATUS_COLLECT_FAILED;
  if (!app.PVRSdtErrorExit(code, 0)) return;
  app.PvrSdtMessage(app.m_hOwnerWnd, creationMessage(textId, place, code), MB_OK | MB_ICONERROR);
}

void setPosition(const CPVRSdtApp& app, int position) {
  if (app.m_hProgressBar) SendMessageA(app.m_hProgressBar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

// Runs the rows of an item table; 1 when it ended or was cancelled, 0 when
// a failure stopped it.
DWORD runItems(CPVRSdtApp& app, const Item* items, size_t count, const std::string& collection, int end) {
  std::string info = collection, option = collection;
  for (size_t i = 0; i < count; ++i) {
    const Item& item = items[i];
    // An item of the other system kind is no item of this run; an optional
    // item switched off still moves the bar.
    if ((item.when == When::NT || item.when == When::Windows9x) && !applies(app, item.when)) continue;
    if (!app.m_bQuiet) setPosition(app, item.position);
    if (item.action == Action::MakeInfoFolder || item.action == Action::MakeOptionFolder) {
      const bool isInfo = item.action == Action::MakeInfoFolder;
      std::string& folder = isInfo ? info : option;
      const DWORD code = isInfo ? app.PvrSdtPvInfoFldCreate(folder) : app.PvrSdtPvOptFldCreate(folder);
      if (code != 0) {
        folderCreationFailed(app, code, isInfo ? 5 : 6, isInfo ? kPlaceInfoFolder : kPlaceOptionFolder);
        return 0;
      }
      if (app.m_bCancel) return 1;
      continue;
    }
    if (item.action == Action::Nothing || !applies(app, item.when)) continue;
    if (!app.m_bQuiet) app.SetProgressText(CPVRSdtApp::SlotLabel(item.slot));
    const std::string& folder = item.where == Where::Info ? info : item.where == Where::Option ? option : collection;
    app.m_dwResult[item.slot] = app.PvrSdtCollect(item.slot, folder.c_str());
    if (app.m_bCancel) return 1;
    if (!app.PVRSdtErrorExit(static_cast<DWORD>(item.slot), 1)) return 0;
  }
  if (!app.m_bQuiet) setPosition(app, end);
  return 1;
}

}  // namespace

std::string CPVRSdtApp::Text(unsigned id) {
  for (unsigned i = 0; i < kSdtwTexts_count; ++i) {
    if (kSdtwTexts[i].id == id) return kSdtwTexts[i].text;
  }
  return {};
}

std::string CPVRSdtApp::SlotLabel(int slot) { return Text(100u + static_cast<unsigned>(slot)); }

int CPVRSdtApp::PvrSdtMessage(HWND owner, const std::string& text, UINT type) const {
  if (m_bQuiet) return IDOK;
  return MessageBoxA(owner, text.c_str(), Text(1).c_str(), type);
}

void CPVRSdtApp::SetProgressText(const std::string& text) {
  std::lock_guard lock(m_progressLock);
  m_strProgress = text;
}

std::string CPVRSdtApp::GetProgressText() const {
  std::lock_guard lock(m_progressLock);
  return m_strProgress;
}

BOOL CPVRSdtApp::PVRSdtErrorExit(DWORD code, int mode) {
  const DWORD value = mode == 1 ? m_dwResult[code] : code;
  if (value == ERROR_NOT_ENOUGH_MEMORY) {
    m_nStatus = PVRSDT_STATUS_NO_MEMORY;
    PvrSdtMessage(m_hOwnerWnd, Text(7), MB_OK | MB_ICONERROR);
    return FALSE;
  }
  if (value == ERROR_DISK_FULL) {
    m_nStatus = PVRSDT_STATUS_NO_DISK;
    PvrSdtMessage(m_hOwnerWnd, Text(8), MB_OK | MB_ICONERROR);
    return FALSE;
  }
  return TRUE;
}

namespace {

// Makes name in folder and adds it with its "\\"; security: the descriptor
// of a private folder, or none.
DWORD makeSubFolder(std::string& folder, const char* name, SECURITY_ATTRIBUTES* security) {
  const std::string made = folder + name;
  if (!CreateDirectoryA(made.c_str(), security)) return GetLastError();
  folder = made + "\\";
  return 0;
}

}  // namespace

// ZUN_FLD receives copies of the home's private parts (registry dumps, event
// logs, print and operation logs): it is made private to its user, so that
// everything collected into it stays so, wherever the destination lies.
DWORD CPVRSdtApp::PvrSdtPvFldCreate(std::string& folder) {
  SECURITY_DESCRIPTOR descriptor{};
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  SECURITY_ATTRIBUTES security{sizeof security, &descriptor, FALSE};
  return makeSubFolder(folder, "ZUN_FLD", &security);
}

DWORD CPVRSdtApp::PvrSdtPvInfoFldCreate(std::string& folder) { return makeSubFolder(folder, "ZUNINFO_FLD", nullptr); }

DWORD CPVRSdtApp::PvrSdtPvOptFldCreate(std::string& folder) { return makeSubFolder(folder, "ZUNOPT_FLD", nullptr); }

DWORD CPVRSdtApp::PvrSdtCollect(int slot, LPCSTR folder) {
  switch (slot) {
    case 0:
      return PvrSdtObsRegUserInfoGet(folder);
    case 1:
      return PvrSdtObsAppEventLogGet(folder);
    case 2:
      return PvrSdtObsSysEventLogGet(folder);
    case 3:
      return PvrSdtObsUmEventLogGet(folder);
    case 4:
      return PvrSdtObsRegSoftwareInfoGet(folder);
    case 5:
      return PvrSdtObsRegServiceInfoGet(folder);
    case 6:
      return PvrSdtObsRegPrinterInfoGet(folder);
    case 7:
      return PvrSdtObsPrintLogInfoGet(folder);
    case 8:
      return PvrSdtObsLogServiceLogInfoGet(folder);
    case 9:
      return PvrSdtClientLogGet(folder);
    case 10:
      return PvrSdtObsFileSys32InfoGet(folder);
    case 11:
      return PvrSdtObsFilePVInfoGet(folder);
    case 12:
      return PvrSdtObsFileOsDiagInfoGet(folder);
    case 13:
      return PvrSdtObsFormatLogGet(folder);
    case 14:
      return PvrSdtObsCrashDumpGet(folder);
    case 15:
      return PvrSdtObsDrWatsonLogGet(folder);
    case 16:
      return PvrSdtObsPVTempGet(folder);
    case 18:
      return PvrSdtObsQueryGet(folder);
    default:
      return 0;
  }
}

DWORD WINAPI PVRSdtMainThread(LPVOID parameter) {
  CPVRSdtApp& app = *static_cast<CPVRSdtApp*>(parameter);
  std::string collection = app.m_strDestFolder;
  if (const DWORD code = app.PvrSdtPvFldCreate(collection)) {
    folderCreationFailed(app, code, 4, kPlaceCollectionFolder);
    return 0;
  }
  if (app.m_bCancel) return 1;
  const bool admin = app.m_bAdmin;
  if (!app.m_bQuiet && app.m_hProgressBar) {
    SendMessageA(app.m_hProgressBar, PBM_SETRANGE32, 0, admin ? kAdminRange : kUserRange);
  }
  if (admin) return runItems(app, kAdminItems, std::size(kAdminItems), collection, kAdminEnd);
  return runItems(app, kUserItems, std::size(kUserItems), collection, kUserEnd);
}
