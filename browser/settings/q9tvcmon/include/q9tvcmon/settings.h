// The control settings classes: CEnv, one form's environment setting kept and
// checked in memory, and CPrScriptList, the dialog in which the user picks a
// form from a folder of report scripts. Texts are std::string holding code
// page 932 bytes, passed and returned by value; limits count bytes. Both
// classes are exported with their members by their mangled names.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "w32base/types.h"

// Exported classes keep default visibility; their members are listed in the
// library's export table by their mangled names.
#define CMON_CLASS __attribute__((visibility("default")))

// The character checker of names and texts: which bytes a script name may
// not hold, and the cut of a text to a byte limit that never splits a
// double-byte character.
class CPrNameCheck {
 public:
  CPrNameCheck();

  // The text cut to at most limit bytes, never inside a double-byte character.
  std::string PrCutText(const std::string& text, size_t limit) const;
  // The name rules: cut to the limit (in place), then refused (-1) when it is
  // "config" or "default" in any case, begins with '~' or '.', or holds a
  // forbidden single-byte character; else 0.
  int PrCheckName(std::string& text, size_t limit) const;
  // Cut to the limit (in place), then refused (-1) when a byte of the stop
  // characters that stopFlags select is in it: 0x01 '#', 0x02 ';', 0x04 '*',
  // 0x08 '"', 0x10 ' ', 0x20 ',', 0x40 ':', 0x80 LF and CR; else 0.
  int PrCheckText(std::string& text, size_t limit, BYTE stopFlags) const;

 private:
  // One flag per byte value: set for a byte that may not appear in a name.
  bool m_nameTable[256];
};

// One environment setting of a form: the script file name, the form kind,
// size and orientation (codes of the keyword tables), the text of a free form
// size, a comment and output flags to which the class gives no meaning.
class CMON_CLASS CEnv {
 public:
  CEnv();
  CEnv(const CEnv& other);
  CEnv& operator=(const CEnv& other);
  virtual ~CEnv();

  std::string PrGetEnvScriptFileName() const;
  WORD PrGetEnvFormKind() const;
  WORD PrGetEnvFormSizeWord() const;
  // For form size 11 (a free size) the map-info form size text, else the
  // display text of the size ("" for 0).
  std::string PrGetEnvFormSizeCString() const;
  std::string PrGetEnvMapinfoFormSize() const;
  WORD PrGetEnvPrtForm() const;
  std::string PrGetEnvComment() const;
  // 1 when any bit of the mask is set in the output flags, else 0.
  int PrGetEnvOutput(DWORD mask) const;
  DWORD PrGetEnvOutput() const;

  // The validating setters answer 0 (valid) or -1 (refused; nothing
  // changes); a valid text is stored only when store is non-zero.
  // The name trimmed, cut to 64 bytes and checked by the name rules.
  long PrSetEnvScriptFileName(std::string name, int store);
  // At most 256 bytes; no double quote, LF or CR.
  long PrSetEnvMapinfoFormSize(std::string text, int store);
  // At most 64 bytes; no semicolon, double quote, LF or CR.
  long PrSetEnvComment(std::string text, int store);

  // A code out of its table, and a keyword that matches no row
  // (case-sensitive, untrimmed), store 0.
  void PrSetEnvFormKind(WORD kind);
  void PrSetEnvFormKindOperand(std::string keyword);
  void PrSetEnvFormSize(WORD size);
  void PrSetEnvFormSizeOperand(std::string keyword);
  void PrSetEnvPrtForm(WORD orientation);
  void PrSetEnvPrtFormOperand(std::string keyword);
  // on 1 sets the mask's bits in the output flags; any other value clears them.
  void PrSetEnvOutput(DWORD mask, int on);

 private:
  CPrNameCheck m_nameCheck;
  std::string m_scriptFileName;
  WORD m_formKind = 0;
  WORD m_formSize = 0;
  std::string m_mapinfoFormSize;
  WORD m_prtForm = 0;
  std::string m_comment;
  DWORD m_output = 1;
};

// The form-selection dialog. The caller fills the members, calls
// GetScriptFile and reads the members back.
class CMON_CLASS CPrScriptList {
 public:
  CPrScriptList();
  CPrScriptList(const CPrScriptList& other);
  CPrScriptList& operator=(const CPrScriptList& other);
  ~CPrScriptList();

  // Runs the dialog modally. 1 when the user confirmed a choice: then
  // m_strScriptName holds the first selected form name, m_strScriptDir the
  // listed folder, and m_pSelectedList (when given) has every selected name
  // appended in row order. 0 for every other ending, with nothing changed.
  int GetScriptFile();

  // The owner of the dialog.
  HWND m_pParentWnd = nullptr;
  // In: the folder to list ("" for the default folder); out: the folder listed.
  std::string m_strScriptDir;
  // Out: the chosen form name (the file name without ".zun").
  std::string m_strScriptName;
  // 1: one row may be selected; 0: several.
  int m_bSingleSelect = 1;
  // When set, the dialog's caption.
  const std::string* m_pstrTitle = nullptr;
  // When set, the folder's name in the folder label, the folder browser and
  // a message (else "帳票格納ディレクトリ").
  const std::string* m_pstrDirLabel = nullptr;
  // When set, receives the names of all selected rows.
  std::vector<std::string>* m_pSelectedList = nullptr;
};
