// The font-embedding library: TrueType fonts and TrueType collections read
// and analysed (kind, members, face names as Shift_JIS text) and one font of
// a file written as a stand-alone font file under a new face name; the file
// helpers of the library; and its operation log, the library's only channel
// for explaining a failure. Results are 0 (or a count) for success and a
// negative code for failure (docs/font-embedding.md lists them).
#pragma once

#include <cstdio>

#include "w32base/types.h"

// Exported classes keep default visibility; their members are listed in the
// library's export table.
#define TTEM_CLASS __attribute__((visibility("default")))
#define TTEM_API __attribute__((visibility("default")))

// Codes inside the analysis (the front's CreateTtfFile hands on -1 to -99
// and turns -1004 into -2 and every other code below -99 into -1).
#define TTEM_DISK_FULL (-3)
#define TTEM_NO_ARGUMENT (-1003)
#define TTEM_NO_MEMORY (-1004)
#define TTEM_OPEN_ERROR (-1101)
#define TTEM_REOPEN_ERROR (-1102)
#define TTEM_READ_ERROR (-1103)
#define TTEM_WRITE_ERROR (-1104)
#define TTEM_SEEK_ERROR (-1105)
#define TTEM_GETPOS_ERROR (-1106)
#define TTEM_SETPOS_ERROR (-1107)
#define TTEM_CREATE_ERROR (-1111)
#define TTEM_BAD_OFFSET_TABLE (-4101)
#define TTEM_DAMAGED_FILE (-4102)
#define TTEM_NO_FONT_NAME (-4103)
#define TTEM_NEW_NAME_NOT_SJIS (-4104)
#define TTEM_NAME_NOT_SJIS (-4105)
#define TTEM_NO_NAME_TABLE (-4106)
#define TTEM_NOT_COLLECTION (-4201)
#define TTEM_NO_SUCH_NUMBER (-4202)
#define TTEM_NO_SUCH_NAME (-4203)
// Results of IsFileExist.
#define TTEM_FILE_MISSING (-2001)

// File kinds (GetTTFileType).
#define TTEM_KIND_NONE 0
#define TTEM_KIND_FONT 1
#define TTEM_KIND_COLLECTION 2

// Log levels and kinds of EmbLogObsWrite1..3.
#define TTEM_LOG_INFO 1
#define TTEM_LOG_WARNING 2
#define TTEM_LOG_ERROR 3

// Log module numbers: the writing part of the library (first item of every
// record).
#define TTEM_MODULE_FORM_FONTS 101
#define TTEM_MODULE_FORM_READING 102
#define TTEM_MODULE_REGISTRY 103
#define TTEM_MODULE_SETTINGS_LIST 104
#define TTEM_MODULE_REGISTRATION 105
#define TTEM_MODULE_GRAPHICS 106
#define TTEM_MODULE_ANALYSIS_FRONT 107
#define TTEM_MODULE_SINGLE_FONT 108
#define TTEM_MODULE_COLLECTION 109
#define TTEM_MODULE_TRUETYPE 110
#define TTEM_MODULE_FILES 111

class CTTAnalyzeBase;

// The front of the analysis: one font file at a time (a single font, kind 1,
// or a collection, kind 2). A single-font file has the one font 0; the
// members of a collection are numbered from 1 to their count.
class TTEM_CLASS CTTAnalyzeMng {
 public:
  CTTAnalyzeMng();
  ~CTTAnalyzeMng();
  CTTAnalyzeMng(const CTTAnalyzeMng&) = delete;
  CTTAnalyzeMng& operator=(const CTTAnalyzeMng&) = delete;

  // 0; -9 missing, unreadable, or a single font that cannot be read; -2 out
  // of memory; -1 a collection that cannot be read. The file stays open
  // until the next OpenFile or the object's end.
  int OpenFile(LPCSTR path);
  // 2 when the file's first four bytes are "ttcf", else 0; only peeks.
  int IsTTCFile(LPCSTR path);
  int GetTTFileType();
  // The highest valid font number: 0 for a single font, the member count of
  // a collection; -1 with no file.
  int GetFontNum();
  // The font's Shift_JIS name (at most 62 bytes), or null for a number that
  // is not valid. The text lives as long as the open file.
  LPCSTR GetFontName(int number);
  // 0 for a single font; a collection member's number (a leading "@" is
  // skipped), -4203 when none has that name, -1003 for no name; -1 with no
  // file.
  int GetFontOrder(LPCSTR name);
  // Writes the font as a stand-alone file, under newName when one is given;
  // recalc 1 writes the new name table's checksum. 0, or -1, -2, -3.
  int CreateTtfFile(LPCSTR outPath, LPCSTR newName, int recalc);  // single fonts only
  int CreateTtfFile(LPCSTR outPath, int number, LPCSTR newName, int recalc);
  int CreateTtfFile(LPCSTR outPath, LPCSTR fontName, LPCSTR newName, int recalc);

 private:
  int writeFont(LPCSTR outPath, int number, LPCSTR newName, int recalc);
  // Deletes the output after a failure, logs the end, translates the code.
  int finishExtraction(LPCSTR outPath, int result);

  int m_kind = TTEM_KIND_NONE;
  CTTAnalyzeBase* m_analyzer = nullptr;  // owned
};

// File helpers. module and line name the caller in the log records.
// 0 when the file opens for reading; -1003 for no or an empty path; -2001
// when it does not open.
TTEM_API int IsFileExist(LPCSTR path, int module, int line);
// 0 when the file is a font (and, with an expected name, when the font of
// that number has exactly that name); -1 no path; -9 missing or unreadable;
// -10 not a font or another name; -13 no such font number.
TTEM_API int checkFontFile(LPCSTR path, int module, int line, LPCSTR expectedName, int number);
// The runtime's stream calls (w32crt) with the error number cleared before
// and logged, with its text, when the call fails. The reopen closes the
// stream and opens the path again (the runtime has no freopen); null on
// failure, the stream then closed.
TTEM_API FILE* TtemFileOpen(LPCSTR path, LPCSTR mode, int module, int line);
TTEM_API FILE* TtemFileReopen(LPCSTR path, LPCSTR mode, FILE* stream, int module, int line);
TTEM_API size_t TtemFileRead(void* buffer, size_t size, size_t count, FILE* stream, int module, int line);
TTEM_API char* TtemFileGetString(char* buffer, int size, FILE* stream, int module, int line);
TTEM_API int TtemFilePutString(LPCSTR text, FILE* stream, int module, int line);

// The built-in Shift_JIS table: the 9,604 double-byte codes 0x8140-0xFC4B
// of code page 932 with their Unicode values, in Shift_JIS order.
TTEM_API int TtemSjisTableCount();
// Entry index (0 .. count - 1); FALSE outside.
TTEM_API BOOL TtemSjisTableEntry(int index, WORD* sjis, WCHAR* unicode);
// The character of a double-byte code, 0 when the table has none.
TTEM_API WCHAR TtemSjisToUnicode(WORD sjis);
// The first code of the table with that character, 0 when none.
TTEM_API WORD TtemUnicodeToSjis(WCHAR unicode);

// The operation log: one record of the module tag "PVST" through
// QalgObsWriteA. level 1, 2 or 4; kind TTEM_LOG_INFO, _WARNING or _ERROR;
// another level or kind writes nothing and answers non-zero, else 0. The
// writer's outcome is not looked at.
TTEM_API int EmbLogObsWrite1(int level, int kind, int module, int line, int number);
TTEM_API int EmbLogObsWrite2(int level, int kind, int module, int line, LPCSTR text);
TTEM_API int EmbLogObsWrite3(int level, int kind, int module, int line, int number, LPCSTR text);
// Writes "a, b" (a missing text as "(null)") as a text record; nothing when
// the joined text cannot be allocated.
TTEM_API int EmbLogWriteStr2(int level, int kind, int module, int line, LPCSTR a, LPCSTR b);

// The calling family: Info, Warn, Err give the kind; Lv1, Lv2, Lv3 the
// levels 1, 2 and 4. Each takes a number, a text, a number and a text, or
// two texts (joined).
#define TTEM_LOG_FAMILY(name)                                       \
  TTEM_API int name(int module, int line, int number);              \
  TTEM_API int name(int module, int line, LPCSTR text);             \
  TTEM_API int name(int module, int line, int number, LPCSTR text); \
  TTEM_API int name(int module, int line, LPCSTR a, LPCSTR b);
TTEM_LOG_FAMILY(EmbLogInfoLv1)
TTEM_LOG_FAMILY(EmbLogWarnLv1)
TTEM_LOG_FAMILY(EmbLogErrLv1)
TTEM_LOG_FAMILY(EmbLogInfoLv2)
TTEM_LOG_FAMILY(EmbLogWarnLv2)
TTEM_LOG_FAMILY(EmbLogErrLv2)
TTEM_LOG_FAMILY(EmbLogInfoLv3)
TTEM_LOG_FAMILY(EmbLogWarnLv3)
TTEM_LOG_FAMILY(EmbLogErrLv3)
#undef TTEM_LOG_FAMILY

// ---- Job font list and registration ----------------------------------------

#include <string>
#include <vector>

// The job's font list in the work folder, and the texts of its format.
#define _FNTEMBED_FILE_NAME "qvf.fntembed"
#define _QVF_FONTS_DIR_NAME ""
#define _DEFAULT_DELIMITER ","
#define _TRUETYPE_IDENTIFIER " (TrueType)"
#define _TTC_NAME_DELIMITER " & "

class CRegFontMng;
class CRegFontInfo;

// The fonts of a print job with its own user-defined characters: for each
// line of the job's font list, a copy of the named system font is written
// into the work folder under a face name of the job's own (the work folder's
// last component and the line number), installed, and linked to the job's
// EUDC file; the MAPFONT lines that map the form's fonts to those faces are
// handed back. DeleteFontInfo (also run at the object's end) removes all of
// it. Results and error codes: docs/font-embedding.md.
class TTEM_CLASS CRegFont {
 public:
  CRegFont();  // (0, 1, 1)
  CRegFont(int recalcChksum, int useEx2000, int fontHidden);
  // A copy takes the flags and texts, never the installed fonts.
  CRegFont(const CRegFont& other);
  CRegFont& operator=(const CRegFont& other);
  virtual ~CRegFont();

  // tmpDirPath: the work folder holding the list; qvfFontsName: its
  // sub-folder of the EUDC files ("" for the work folder itself). 0, or -1,
  // -2, -3, -9, -10, -15 (the detail in GetErrCode).
  int RegisterFontInfo(LPCSTR tmpDirPath, LPCSTR qvfFontsName);
  // 0, or -16 when the clean-up met a failure.
  int DeleteFontInfo();
  // The MAPFONT lines of the last successful registration.
  const std::string& GetPrtInfoString() const;
  int GetErrCode() const;
  void SetRecalcChksum(int recalcChksum);
  void SetUseEx2000(int useEx2000);
  void SetFontHidden(int fontHidden);

 private:
  int readList(FILE* list, const std::string& fontsFolder, const std::string& fontsName, const std::string& stem);
  int fillInfo(const std::vector<std::string>& fields, const std::string& fontsFolder, const std::string& alias,
               CRegFontInfo& info);
  int getFontFilePath(std::string& path, const std::string& faceName);
  int readSystemFontFolder();

  std::string m_prtInfo;
  std::string m_systemFontFolder;
  std::string m_workFolder;
  int m_isNt = 0;
  int m_recalcChksum = 0;
  int m_useEx2000 = 1;
  int m_fontHidden = 1;
  CRegFontMng* m_regFontMng = nullptr;  // owned
  int m_errCode = 0;
};

// The embedding settings and the enumeration of a form's fonts.
#include "q9tvttem/embed_info.h"
