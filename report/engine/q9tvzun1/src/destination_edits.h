// The state of one PrMACreateFile call shared by its steps: the attribute
// file entries, the open script and print environment, and the first
// failure's result code (every later operation does nothing once it is set).
#pragma once

#include <string>

#include "engine.h"
#include "q9tvscr1/script.h"

inline constexpr int kMaFiles = 6;
inline constexpr WORD kMaModule = 0x2001;
inline constexpr DWORD kCloseUnsaved = 0x1000000;
inline constexpr DWORD kNotANumber = 0xC401057B;
inline constexpr DWORD kInnerStep = 0xC401057A;
inline constexpr DWORD kScriptFailure = 0xC401057C;

// Script library sections used here.
enum : int {
  kSecEnvironment = 0,
  kSecPrinter = 1,
  kSecFlags = 8,
  kSecJob = 9,
  kSecArchive = 10,
  kSecArchiveJob = 11,
  kSecArchiveFax = 13,
  kSecFax = 15,
  kSecNotes = 17,
  kSecGroupware = 19,
  kSecFile = 21,
  kSecEmail = 23,
  kSecPdf = 30,
};

// A destination type's row of AttrNo.
struct MaTypeRow {
  int job;
  int destination;  // -1 none
  const char* driverKey;
  int pdf;             // -1 none
  const char* prefix;  // of the nine PRPRINT FLAG keys
};
extern const MaTypeRow AttrNo[9];

struct MaEntry {
  bool wanted = false;
  bool made = false;
  bool hadBackup = false;  // the write-back's backup name was taken before the call
  LONG handle = PRSCRIPT_NO_HANDLE;
  std::string source;
  std::string path;
  int destination[2] = {-1, -1};
  int sourceSection[2] = {-1, -1};
};

struct MaEdit {
  MaEdit(PrMAParam* r, bool work) : request(r), workFiles(work) {}
  PrMAParam* request;
  bool workFiles;  // the files are the caller's work files, which it deletes
  MaEntry entries[kMaFiles];
  LONG script = PRSCRIPT_NO_HANDLE;
  LONG env = PRSCRIPT_NO_HANDLE;
  int code = PRMA_OK;

  const MaTypeRow& row() const { return AttrNo[request->dwType]; }
  bool wanted(int file) const { return entries[file].wanted; }
  LONG file(int index) const { return entries[index].handle; }
  DWORD type() const { return request->dwType; }
  bool pdfRoute() const { return request->dwType == 6 && request->dwFileOutputKind != 2; }

  // Records a failure; the first one fixes the result.
  int fail(DWORD line, int result, const char* text, DWORD event = kInnerStep);
  int internalError(DWORD line, int result);
  int win32Error(DWORD line, DWORD error, const std::string& path);
  int scriptError(DWORD line, LONG handle, const char* text);

  LONG open(const char* path, DWORD flags);
  void closeInputs();
  bool sectionExists(LONG handle, int section);
  bool keyExists(LONG handle, int section, const char* key);
  // The value (unquoted and trimmed unless raw) when the key is there.
  bool get(LONG handle, int section, const char* key, std::string* value, bool raw = false);
  void set(LONG handle, int section, const char* key, const std::string& value, bool quoted = false);
  void setIfAbsent(LONG handle, int section, const char* key, const char* value);
  void remove(LONG handle, int section, const char* key);
  void setSection(LONG handle, int section, const char* text);
  void addSection(LONG to, int toSection, LONG from, int fromSection);
  // The key of to set to from's key (quoted), or removed when from lacks it.
  void copyOrRemove(LONG to, int toSection, const char* toKey, LONG from, int fromSection, const char* fromKey);
  // The PRPRINT FLAG key of the script as a number: -1 missing, -2 not a number.
  long flag(const char* key);
  long typeFlag(const char* suffix);
  // Removes key unless the PRPRINT FLAG key holds 1; true when it stays.
  bool keptBy(const char* flagKey, LONG handle, int section, const char* key);
};

// The steps of the edits (by script, after the copy, by parameter) and the
// numbers read back into the request.
void EditByScript(MaEdit& edit);
void EditAfterCopy(MaEdit& edit);
void EditByParameter(MaEdit& edit);
void ReadBackNumbers(MaEdit& edit);
// A hold resume time as the job key wants it, or false when it does not
// convert: HHMM, or HHMMDDMMYYYY that many days from now.
bool ConvertHoldResumeTime(const std::string& value, std::string* converted);
// The printer's name of a bin code, or an empty text (see the bin numbers).
int SubPrMappedPrintBinName(const char* printer, const char* binCode, std::string* name);
