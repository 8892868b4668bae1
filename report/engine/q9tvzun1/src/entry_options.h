// The engine entry's own declarations: the option scanner, the readers of
// the entry's and the run's options, the run parameters (value checks,
// paths, registry, conversion handles, the attribute-file request, the
// release of the call's table), and the entry's calls into the report run.
#pragma once

#include <cstddef>
#include <string>

#include "database_input.h"
#include "engine.h"
#include "q9tvdiv1/division.h"

// The scanner's state beside the exported optarg and optind: the word after
// an option whose value was attached to its letter, and whether the caller
// took that word as the value.
extern char* optarg2;
extern int optflg;
// Resets the scanner for a new scan of a vector.
void ZunResetGetopt();

// The entry's and the report run's option strings.
inline constexpr const char* ZUN_ENTRY_OPTIONS = "t:g:j:i:a:v:j:n:c:r:e:f:m:q:s:y:o:w:b:u:p:z:k:l:";
inline constexpr const char* ZUN_RUN_OPTIONS = "t:g:i:p:n:c:a:v:l:r:e:f:m:q:s:y:o:w:b:u:";

// The page range of the call: first page - 1 and last page, -1 for none.
extern int iPageRet;
extern int iEndPage;
// The report name of message prefixes.
extern char caTitle[66];

// The run globals the run's options set: the form file and its name, that
// a form file was named, and that a printer was named.
extern char caMedFname[261];
extern char caMedName[261];
extern BYTE cMedf;
extern BYTE cPrtf;

// TitleLimits: the title length keys of config.zun, as the division
// library reads them.
using TitleLimits = DivTitleLimits;

// What the entry's option scan found beyond PvEnvTbl's fields.
struct ZunEntryOptions {
  BYTE cMethodSet;  // -atmethod
  BYTE cDirectSet;  // -atdirect
  bool bMethod;
  bool bDirect;
  bool bMsgBoxGiven;  // -l came
  bool bAssetsDir;
  bool bGrpBytes;
  char* pTtlInfo;  // the -ttlinfo value
  int iResult;     // -2 after a long word not in the tables, else -1
};

// Reads the entry's options into env (messages reported); 0 or -1.
int PvReadEntryOptions(int argc, char** argv, PvEnvTbl* env, ZunEntryOptions* found);
// The checks after the scan and the form storage folder; 0 or -1.
int PvCheckEntryOptions(PvEnvTbl* env, const ZunEntryOptions* found);
// Reads the run's own options (-m -n -b -u -w -q -s -o -y) into the run
// globals and the database table: 0, -1 after a message, -2 for a letter
// outside the run's options.
int PvReadRunOptions(int argc, char** argv, ZunDbTbl* db);

// ParamPLENV's codes besides a text.
inline char* const PARAM_BAD = reinterpret_cast<char*>(-1);
inline char* const PARAM_NO_ACCESS = reinterpret_cast<char*>(-4);
inline char* const PARAM_SHARING = reinterpret_cast<char*>(-5);
inline char* const PARAM_MISSING = reinterpret_cast<char*>(-6);
// text without one pair of enclosing double quotes (a lone quote stays).
inline std::string PvUnquoted(std::string text) {
  if (text.size() > 1 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

// True for one of ParamPLENV's negative codes.
bool PvParamFailed(const char* value);
char* ParamPLENV(const char* value, DWORD kind);
char* SubMakeScriptPath(PvEnvTbl* env, const char* name);
void PvConnectPath(const char* folder, const char* name, char* buffer, size_t size);
void PvDividePath(const char* path, char* folder, char* name, char* extension);
int PvDivdParam(const char* list, BYTE* set, int maxWords, int unused);
void PvGetRegString(const char* valueName, char* buffer, DWORD size, const char* fallback, int root);
int PvOpenCnvHandle(PvEnvTbl* env);
int PvAttrFile(PvEnvTbl* env, PrMAParam* request, const char* scriptPath, const char* printControlPath);
// PrMACreateFile; workFiles when the attribute files are the caller's work
// files, which it deletes (they then go to the disk unflushed).
int PvMACreateFiles(PrMAParam* request, bool workFiles);
// The run's attribute files (work files beside its print control file),
// failures reported: the result of PvMACreateFiles.
int PvCreateAttributeFiles(PrMAParam* request);
void PvFree(PvEnvTbl* env);
BOOL PvSetEnvTemp(const char* folder);
int PvCheckSkGw();
int PvCheckSkFax();
// The product code a root-1 registry read refuses.
inline constexpr const char* ZUN_REG_FOREIGN_PRODUCT = "ZUNP";

// DOLMDLG "Y" or "CAN" (any case) reads "N" while an engine call runs.
class DolmdlgHold {
 public:
  void hold();
  void restore();

 private:
  char value_[8] = {};
  bool changed_ = false;
};

// Calls into the report run and the Parts that come with it.
int Plenvmain(int argc, char** argv, int mode, PvEnvTbl* env);
void* CreateZunXmlParser(PvEnvTbl* env, const char* resDir, const char* reportName, char* dataFile, const char* xmlRoot,
                         int code);
void CloseZunXmlParser(void* parser);
