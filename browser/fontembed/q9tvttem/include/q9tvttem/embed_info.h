// The font-embedding settings (which EUDC file goes with which font), their
// store in the registry of the machine, and the enumeration of the fonts a
// form uses with the files each needs. Included by q9tvttem.h; texts are
// Shift_JIS. docs/font-embedding.md lists the results and the registry
// layout.
#pragma once

#include "w32base/types.h"

#ifndef TTEM_API
#define TTEM_CLASS __attribute__((visibility("default")))
#define TTEM_API __attribute__((visibility("default")))
#endif

// The registry key of the settings, below HKEY_LOCAL_MACHINE: one subkey per
// font, named by the font name, with "FontPath" and "EUDCPath" (REG_SZ
// without a terminating zero, 1 to 260 bytes) and "TTCOrder" (REG_DWORD).
#define TTEM_EMBED_INFO_KEY "SOFTWARE\\Halvex\\Tandrel/Plenvor\\Web\\FontEmbedInfo"
#define TTEM_EMBED_PATH_MAX 260
#define TTEM_EMBED_NAME_MAX 255

// One setting as the exports hand it over. TTC order: 0 for a single-font
// file, the font's member number (from 1) in a collection.
struct EMBEDINFO {
  LPSTR lpszFontName;
  LPSTR lpszRepFontName;  // the face the form's font is replaced with
  LPSTR lpszFontPath;
  LPSTR lpszEudcPath;
  int iTtcOrder;
};

// Negative aborts (the caller's function then fails), 0 stops, positive
// goes on.
typedef int (*LPEMBEDINFOPROC)(EMBEDINFO* info, LPVOID user);

// Reports the stored settings (every one, or the one of fontName) to the
// callback. The structure handed over is valid during the call only; its
// replacement font name is always null. 0; -4, -5, -14.
extern "C" TTEM_API int EnumQvfFontEmbedInfo(LPCSTR fontName, LPEMBEDINFOPROC callback, LPVOID user);
// Checks a setting and stores it; the TTC order is found from the font file.
// 0; -1, -4, -9, -10, -12, -13, -17.
extern "C" TTEM_API int RegQvfFontEmbedInfo(EMBEDINFO* info);
// Deletes every stored setting; the key itself stays. 0; -4.
extern "C" TTEM_API int DelQvfFontEmbedInfo();

// One setting with owned texts. Every setter takes the log module and line
// of its error records; it answers 0, -1 for no text, -2 out of memory.
class TTEM_CLASS COptEmbedInfo {
 public:
  COptEmbedInfo();
  virtual ~COptEmbedInfo();
  // A member-wise copy would share the texts: copies are made with Duplicate.
  COptEmbedInfo(const COptEmbedInfo&) = delete;
  COptEmbedInfo& operator=(const COptEmbedInfo&) = delete;

  LPCSTR GetFontName();
  LPCSTR GetRepName();
  LPCSTR GetFontPath();
  LPCSTR GetEudcPath();
  int GetTtcOrder();
  int SetFontName(LPCSTR text, int module, int line);
  int SetRepName(LPCSTR text, int module, int line);
  int SetFontPath(LPCSTR text, int module, int line);
  int SetEudcPath(LPCSTR text, int module, int line);
  int SetTtcOrder(int order);
  int Clear();
  // Sets the target's four texts and order from this object; the first
  // failing setter's result (-1 for a text that is null).
  int Duplicate(COptEmbedInfo* target, int module, int line);

 private:
  char* m_fontName = nullptr;
  char* m_repName = nullptr;
  char* m_fontPath = nullptr;
  char* m_eudcPath = nullptr;
  int m_ttcOrder = 0;
};

// A list of settings with the merge rule of AddInfo.
class TTEM_CLASS COptEmbedInfoMng {
 public:
  COptEmbedInfoMng();
  virtual ~COptEmbedInfoMng();
  COptEmbedInfoMng(const COptEmbedInfoMng&) = delete;
  COptEmbedInfoMng& operator=(const COptEmbedInfoMng&) = delete;

  int GetSize();
  // The element at 0 .. size - 1, else null.
  COptEmbedInfo* GetInfo(int position);
  // Updates every element whose font name (byRepName: replacement font name)
  // equals the setting's font name; with no match and updateOnly 0 appends a
  // copy. The setting may gain its font name (from its font file) and its
  // replacement name. 0 or the first failure; a failure leaves the list's
  // size as it was.
  int AddInfo(COptEmbedInfo* setting, int updateOnly, int byRepName);
  // By position, or every element of that font name. strict 1 makes a
  // removal that finds nothing a failure (-1).
  int DeleteInfo(int position, int strict);
  int DeleteInfo(LPCSTR fontName, int strict);
  int ClearInfo();

 private:
  int deleteInfoProc(int position, LPCSTR fontName, int strict);
  int appendCopy(COptEmbedInfo* setting);
  int updateMatches(COptEmbedInfo* setting, int byRepName, bool* matched);

  COptEmbedInfo* m_infos = nullptr;
  int m_count = 0;
};

// A job's form (or forms) as EnumQvfUseFontEmbedInfo reads them.
struct FORMINFO {
  LPCSTR lpszFormNames;  // one form name, or several separated by ";"
  LPCSTR lpszFormDir;    // folder of the form definitions (.pmd) and scripts (.zun)
  LPCSTR lpszDataFile;   // read only for several forms
  int datacode;          // 0 or 1 Shift_JIS, 2 UCS-2 little-endian, 3 UCS-2 big-endian, 4 UTF-8
  LPVOID reserved1;      // not read
  LPVOID reserved2;      // not read
  int formNumber;        // handed on, not read
  int grpDelimitMode;    // 0 delimiter, 1 blank, 2 tab, 3 or 4 fixed length, 5 XML data
  int delimiter;         // mode 0; 0 the vertical bar
  int grpBytes;          // modes 3 and 4: length of the form name field in bytes
};

// Reports every font the forms use (after their script's MAPFONT
// replacements) that has a font file and an EUDC file, from the registry's
// settings overridden by the caller's. 0, or a negative code
// (docs/font-embedding.md).
extern "C" TTEM_API int EnumQvfUseFontEmbedInfo(FORMINFO* formInfo, COptEmbedInfoMng* optEmbedInfoMng,
                                                LPEMBEDINFOPROC callback, LPVOID user, LPCSTR unused);

// The steps of the enumeration, exported for the checks of the authoring
// side and for the tests.
// Merges a font the form names into the use list (new: itself as replacement).
TTEM_API int GetFontInfoProc(LPCSTR fontName, COptEmbedInfoMng* useList);
// Applies the MAPFONT pairs of section 1 of a script to the use list.
class CTtemCodeConv;
typedef int (*LPREADSCRIPTPROC)(LPCSTR fontName, LPCSTR repName, COptEmbedInfoMng* useList, CTtemCodeConv* conv);
TTEM_API int ReadScriptProc(LPCSTR fontName, LPCSTR repName, COptEmbedInfoMng* useList, CTtemCodeConv* conv);
TTEM_API int EnumReadScript(LPCSTR scriptPath, LPREADSCRIPTPROC callback, COptEmbedInfoMng* useList,
                            CTtemCodeConv* conv);
// Merges a registry setting into the use list (callback of EnumQvfFontEmbedInfo).
TTEM_API int qvfFontEmbedInfoProc(EMBEDINFO* info, LPVOID useList);
// The use list's embedding settings (registry, then the caller's), reported
// to the callback: steps 3 to 5 of EnumQvfUseFontEmbedInfo.
TTEM_API int EnumUseListEmbedInfo(COptEmbedInfoMng* useList, COptEmbedInfoMng* optEmbedInfoMng,
                                  LPEMBEDINFOPROC callback, LPVOID user);
// The first form name of the data file into name (260 bytes); size out.
TTEM_API int GetFirstFormName(FORMINFO* formInfo, char* name, int* size);
// Cuts the form name from a line of size bytes in place; the bytes kept
// (0 or more), or -17, -19.
TTEM_API int GetFormNameFromLine(FORMINFO* formInfo, char* line, int size);
// Converts input to Shift_JIS by datacode into output (*outputLength bytes
// of room in; the bytes written out, zero-terminated). 0, or -23.
TTEM_API int ConvertDataCode(FORMINFO* formInfo, char* input, int inputLength, char* output, int* outputLength);

// The code converter the script reader could hand to its callback; on this
// platform none is used, and every member does nothing and answers 0.
class TTEM_CLASS CTtemCodeConv {
 public:
  CTtemCodeConv();
  virtual ~CTtemCodeConv();
  int open();
  int close();
  int convertString();
  int convertFile();
};
