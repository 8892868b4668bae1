// The installer of a job's fonts: the graphics library's font calls bound at
// run time (CFontModule), one list line's font (CRegFontInfo), and
// CRegFontMng, which writes each font's copy under its alias face name,
// installs it, links the job's EUDC file to it and collects the MAPFONT
// lines; its clean-up undoes all of it.
#pragma once

#include <string>
#include <vector>

#include "q9tvttem/q9tvttem.h"
#include "w32base/w32base.h"

// One line of the job's font list.
class CRegFontInfo {
 public:
  // Empties every text; the order becomes 0.
  void Clear();

  std::string m_formFontName;     // field 0
  std::string m_replaceFontName;  // field 1, or the default font's face
  std::string m_sourceFontPath;   // the installed font's file
  std::string m_eudcPath;         // fonts folder + field 3
  std::string m_aliasFaceName;
  std::string m_tempFontPath;  // work folder + alias face name + ".ttf"
  int m_ttcOrder = 0;          // field 4
  std::string m_resourcePath;  // the .FOT file, set by the installer
};

// The graphics library's font entries, bound by name from "gdi32.dll" so
// that the library loads where the newer entries are missing. The private
// calls (FR_PRIVATE, Windows 2000 and later) are used when the system has
// them and the caller asked for them.
class CFontModule {
 public:
  explicit CFontModule(int useEx2000);
  virtual ~CFontModule();
  CFontModule(const CFontModule&) = delete;
  CFontModule& operator=(const CFontModule&) = delete;

  // 0; -5014 the library does not load; -5015 an entry is missing. Nothing
  // when already loaded.
  int PvLoadFontMod();
  void PvFreeFontMod();
  // The calls' results: 0 for a failure or an entry not bound.
  int PvAddFont(LPCSTR path);
  int PvRemFont(LPCSTR path);
  int PvCreateScalableFont(LPCSTR resourcePath, LPCSTR fontPath, int hidden);
  int PvEnableEUDC(BOOL enable);

  int IsWindows2000() const { return m_isWindows2000; }
  bool UsesPrivateCalls() const { return m_isWindows2000 && m_useEx; }

 private:
  using AddFontResourceExProc = int(WINAPI*)(LPCSTR, DWORD, PVOID);
  using AddFontResourceProc = int(WINAPI*)(LPCSTR);
  using RemoveFontResourceExProc = BOOL(WINAPI*)(LPCSTR, DWORD, PVOID);
  using RemoveFontResourceProc = BOOL(WINAPI*)(LPCSTR);
  using CreateScalableFontResourceProc = BOOL(WINAPI*)(DWORD, LPCSTR, LPCSTR, LPCSTR);
  using EnableEudcProc = BOOL(WINAPI*)(BOOL);

  // Binds one entry; false (logged with the system error) when it is missing.
  template <typename Proc>
  bool bind(Proc& entry, LPCSTR name, int missingText);

  HMODULE m_module = nullptr;
  AddFontResourceExProc m_addFontResourceEx = nullptr;
  AddFontResourceProc m_addFontResource = nullptr;
  RemoveFontResourceExProc m_removeFontResourceEx = nullptr;
  RemoveFontResourceProc m_removeFontResource = nullptr;
  CreateScalableFontResourceProc m_createScalableFontResource = nullptr;
  EnableEudcProc m_enableEudc = nullptr;
  int m_isWindows2000 = 0;
  int m_useEx = 0;
};

class CRegFontMng {
 public:
  CRegFontMng(int recalcChksum, int useEx2000, int fontHidden);
  virtual ~CRegFontMng();
  CRegFontMng(const CRegFontMng&) = delete;
  CRegFontMng& operator=(const CRegFontMng&) = delete;

  // Appends (the list owns the entry); -5002 when the list cannot grow.
  int AddInfo(CRegFontInfo* info);
  // Installs every font of the list; 0 or the first failure's code.
  int ExecuteResist();
  // Uninstalls and deletes every font of the list; 0 or the last failure's
  // code.
  int RemoveResist();
  const std::string& MapFontText() const { return m_mapFont; }

 private:
  int installOne(CRegFontInfo& info);
  int addFont(CRegFontInfo& info);
  int remFont(CRegFontInfo& info);
  int setRegEudcLink(const std::string& alias, const std::string& eudcPath);
  int deleteRegEudcLink(const std::string& alias);
  // -5005 when the refresh failed; on the Windows 95 family the links are
  // turned off first (stopping at a failure there when asked).
  int refreshEudc(bool stopWhenOffFails, bool& stopped);
  int deleteTemporaryFile(const std::string& path, int announceText);
  void broadcastFontChange();

  CFontModule m_module;
  int m_recalcChksum;
  int m_fontHidden;
  std::vector<CRegFontInfo*> m_list;  // owned
  std::string m_mapFont;
};

// 1 when the platform is of the NT family, else 0 (logged).
int IsWindowsNT();
// The same, not logged.
bool ntFamily();
