// The fonts a form (or several forms fed by one data file) uses, after the
// MAPFONT replacements of its script, with the embedding settings of the
// registry overridden by the caller's: EnumQvfUseFontEmbedInfo and its
// steps.
#include <cstring>
#include <new>
#include <string>

#include "embed_texts.h"
#include "q9tvscr1/script.h"
#include "q9tvsmda/q9tvsmda.h"
#include "q9tvttem/q9tvttem.h"
#include "texts.h"

namespace {

constexpr int kFormFonts = TTEM_MODULE_FORM_FONTS;
constexpr int kReading = TTEM_MODULE_FORM_READING;
// Not among the cases of translated, so the export answers a failed script with -1.
constexpr int kScriptFailed = -2006;
constexpr int kScriptSection = 1;

bool present(LPCSTR text) { return text && *text; }

// A setting of the use list: font name, replacement (or none), empty paths,
// order 0.
int mergeFont(COptEmbedInfoMng* useList, LPCSTR fontName, LPCSTR repName, int updateOnly) {
  // The first setter that fails skips the rest, and its code is returned without the list being
  // touched. Fonts found in a form come in with updateOnly 0, the pairs of a script with 1.
  COptEmbedInfo s;
  int result = s.SetFontName(fontName, kReading, __LINE__);
  if (result == 0 && repName) result = s.SetRepName(repName, kReading, __LINE__);
  // Both paths start empty, and EnumUseListEmbedInfo skips an entry while either one is empty. A
  // font is therefore reported only once a registry or caller setting has supplied both.
  if (result == 0) result = s.SetFontPath("", kReading, __LINE__);
  if (result == 0) result = s.SetEudcPath("", kReading, __LINE__);
  if (result == 0) result = useList->AddInfo(&s, updateOnly, 0);
  return result;
}

// The codes of the steps that collect and merge, as the export answers them.
int translated(int code) {
  // Codes from -99 upwards, 0 included, are already in the export's range and pass unchanged.
  if (code >= -99) return code;
  switch (code) {
    // The values here are those readerFailure and EnumGetFontInfo return. A reader code of -202,
    // for example, becomes -105 there and -20 here.
    case -101:
    case -102:
      return -21;
    case -103:
    case -104:
    case -106:
      return -22;
    case -105:
    case -109:
      return -20;
    case -113:
    case TTEM_NO_MEMORY:
      return -2;
    default:
      return -1;
  }
}

// One row: the reader's code, the text logged for it, and the code passed on to translated.
struct ReaderCode {
  int code;
  EmbedText text;
  int result;
};

// The log keeps the reader's own code, while the caller gets the coarser one of the table. A code
// without a row is logged as an access error and becomes -101.
int readerFailure(int code) {
  static const ReaderCode kCodes[] = {
      {-209, EmbedText::ReaderNotFound, -102}, {-208, EmbedText::ReaderFormat, -103},
      {-251, EmbedText::ReaderFormat, -103},   {-253, EmbedText::ReaderFormat, -103},
      {-254, EmbedText::ReaderFormat, -103},   {-252, EmbedText::ReaderUnsupported, -104},
      {-202, EmbedText::ReaderLocked, -105},   {-901, EmbedText::ReaderDamaged, -106},
      {-204, EmbedText::ReaderOther, -109},    {-213, EmbedText::ReaderNoMemory, -113},
      {-214, EmbedText::ReaderNoMemory, -113}, {-223, EmbedText::ReaderNoMemory, -113},
      {-401, EmbedText::ReaderNoMemory, -113},
  };
  for (const ReaderCode& c : kCodes) {
    if (c.code == code) {
      EmbLogErrLv1(kReading, __LINE__, code, embedText(c.text));
      return c.result;
    }
  }
  EmbLogErrLv1(kReading, __LINE__, code, embedText(EmbedText::ReaderAccess));
  return -101;
}

// The reader's request, context, diagnostic block and the context's two
// work areas, in one block of the reader's allocator.
struct ReadBlock {
  FormDefRequest request;
  FormDefContext context;
  FormDefDiag diag;
  // prepareRead points the context at these two arrays, so they must last until fcrcancel has run.
  // Lying in the same block as the context, they go with it in a single frfree.
  FormDefDirEntry directory[FORMDEF_DIRECTORY_ENTRIES];
  FormDefBlock blocks[FORMDEF_BLOCK_ENTRIES];
};

const BYTE kSingleSubstitute[] = "_";
// Spelled as bytes, so the value does not depend on the encoding the source is compiled in.
const BYTE kDoubleSubstitute[] = {0x81, 0x51, 0};  // "＿"

void prepareRead(ReadBlock* b, LPCSTR path) {
  // Only the pointer is stored here: the path must outlive the read. EnumGetFontInfo's caller
  // holds it in a string for that time.
  b->request.name = path;
  b->request.sub1 = kSingleSubstitute;
  b->request.sub2 = kDoubleSubstitute;
  // The path already ends in ".pmd": the reader's suffix search would look
  // for the path with a further suffix ("A.pmd.PMD") and never find a form,
  // so the path is read as it is.
  b->request.search = 0;
  b->request.target = 4;
  b->context.loadTables = 1;
  b->context.fixup = 1;
  b->context.callerBlocks = 0;
  b->context.failFree = 2;
  b->context.directory = b->directory;
  b->context.blocks = b->blocks;
  b->diag.quiet = 1;
}

// Copied bytewise because a table position need not be aligned for a WORD. The value is taken in
// the machine's byte order, unlike the be32 fields of font files.
WORD word(const BYTE* at) {
  WORD value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Walks a font-name table: a 16-bit size, then 4-byte entries from byte 4
// whose second half is the offset of a zero-terminated name. Entries and
// names outside the table's size are not read.
int walkFontNames(const BYTE* table, int (*callback)(LPCSTR, COptEmbedInfoMng*), COptEmbedInfoMng* useList) {
  // A form without a font-name table simply adds no fonts; that is no error.
  if (!table) return 0;
  const size_t size = word(table);
  // An entry must fit whole: with a size of 10 the entry at 4 is read, the one at 8 is not, as it
  // would end at 12.
  for (size_t entry = 4; entry + 4 <= size; entry += 4) {
    const size_t offset = word(table + entry + 2);
    // The offset is tested first, so size - offset cannot wrap. The search for the closing zero
    // stays within the table, and an entry that fails either test is passed over without ending
    // the walk.
    if (offset >= size || !std::memchr(table + offset, 0, size - offset)) continue;
    const int result = callback(reinterpret_cast<LPCSTR>(table + offset), useList);
    if (result != 0) {
      EmbLogErrLv1(kReading, __LINE__, result, embedText(EmbedText::CallbackFailed));
      return result;
    }
  }
  return 0;
}

// The fonts of one form definition into the use list.
int EnumGetFontInfo(LPCSTR path, int (*callback)(LPCSTR, COptEmbedInfoMng*), COptEmbedInfoMng* useList) {
  EmbLogInfoLv3(kReading, __LINE__, embedText(EmbedText::DefinitionAccess), path);
  // The block comes from the reader's allocator, so it must go back through frfree, not delete or
  // free.
  auto* b = static_cast<ReadBlock*>(fralloc(sizeof(ReadBlock), nullptr));
  if (!b) {
    EmbLogErrLv1(kReading, __LINE__, -113, embedText(EmbedText::ReaderNoMemory));
    return -113;
  }
  prepareRead(b, path);
  const INT code = fcrmain(&b->request, &b->context, &b->diag, 1);
  int result = 0;
  if (code < 0) {
    result = readerFailure(code);
  } else {
    // The names handed to the callback point into the reader's table, so the walk has to finish
    // before fcrcancel. After a negative code there is no table to walk, and only the block is
    // freed.
    result = walkFontNames(FormDefFontNameTable(&b->context), callback, useList);
    fcrcancel(&b->request, &b->context, &b->diag);
  }
  frfree(b, reinterpret_cast<HGLOBAL>(1));
  return result;
}

// Before the script is applied a replacement may not be set yet, so that pass logs a label and the
// font name only.
void logUseList(COptEmbedInfoMng* useList, bool replaced) {
  for (int i = 0; i < useList->GetSize(); ++i) {
    COptEmbedInfo* e = useList->GetInfo(i);
    if (replaced)
      EmbLogInfoLv3(kReading, __LINE__, e->GetFontName(), e->GetRepName());
    else
      EmbLogInfoLv3(kReading, __LINE__, embedText(EmbedText::FontNameLabel), e->GetFontName());
  }
}

// The separator is added only where it is missing: "C:\forms" and "C:\forms\" with "A" both give
// "C:\forms\A.pmd". An empty folder would give the root, "\A.pmd"; the export refuses one
// beforehand.
std::string formPath(LPCSTR folder, LPCSTR name, LPCSTR extension) {
  const size_t length = std::strlen(folder);
  std::string path = folder;
  if (length == 0 || folder[length - 1] != '\\') path += '\\';
  return path + name + extension;
}

// One form's fonts, and its script's replacements when no first form name
// is given or the form is the first form.
int GetFontNameFromForm(LPCSTR name, LPCSTR folder, int, LPCSTR firstFormName, COptEmbedInfoMng* useList) {
  EmbLogInfoLv3(kReading, __LINE__, embedText(EmbedText::ReadingForm), name);
  const std::string definition = formPath(folder, name, ".pmd");
  const std::string script = formPath(folder, name, ".zun");
  EmbLogInfoLv3(kReading, __LINE__, embedText(EmbedText::FormPaths),
                (std::string(name) + ", " + definition + ", " + script).c_str());
  // The fonts must be in the list before the script runs, because its pairs are merged with
  // updateOnly set. The list is shared by all forms of the call and grows from one to the next.
  int result = EnumGetFontInfo(definition.c_str(), GetFontInfoProc, useList);
  if (result != 0) {
    EmbLogErrLv1(kReading, __LINE__, result, embedText(EmbedText::FormFontsFailed));
    return result;
  }
  EmbLogInfoLv3(kReading, __LINE__, embedText(EmbedText::BeforeReplacement));
  logUseList(useList, false);
  // With a single form firstFormName is null and its script always applies. With forms "A;B" and
  // first form "B", A adds its fonts and returns 0 here, then B adds its own and applies B.zun to
  // the list.
  if (firstFormName && std::strcmp(firstFormName, name) != 0) return 0;
  EmbLogInfoLv3(kReading, __LINE__, embedText(EmbedText::ApplyingScript), name);
  result = EnumReadScript(script.c_str(), ReadScriptProc, useList, nullptr);
  if (result != 0) {
    EmbLogErrLv1(kReading, __LINE__, result, embedText(EmbedText::ScriptFontsFailed));
    return result;
  }
  EmbLogInfoLv3(kReading, __LINE__, embedText(EmbedText::AfterReplacement));
  logUseList(useList, true);
  return 0;
}

// The use list of every form of the list (names separated by ";").
int GetUseFontName(char* formNames, FORMINFO* formInfo, COptEmbedInfoMng* useList) {
  if (!std::strchr(formNames, ';')) {
    EmbLogInfoLv3(kReading, __LINE__, embedText(EmbedText::SingleForm));
    return GetFontNameFromForm(formNames, formInfo->lpszFormDir, formInfo->formNumber, nullptr, useList);
  }
  EmbLogInfoLv3(kReading, __LINE__, embedText(EmbedText::MultiForm));
  char first[TTEM_EMBED_PATH_MAX] = {};
  // Goes in as the size of the buffer, so GetFirstFormName can be told how much room there is.
  int size = sizeof first;
  int result = GetFirstFormName(formInfo, first, &size);
  if (result != 0) return result;
  EmbLogInfoLv3(kReading, __LINE__, embedText(EmbedText::FirstFormName), first);
  for (char* name = formNames; result == 0 && name;) {
    // The next name is found before this one is cut off, as the cut overwrites the separator.
    // "A;;B;" reads A and B; the empty names between and after them are skipped, and the first
    // failure ends the loop.
    char* next = std::strchr(name, ';');
    if (next) *next++ = '\0';
    if (*name) result = GetFontNameFromForm(name, formInfo->lpszFormDir, formInfo->formNumber, first, useList);
    name = next;
  }
  return result;
}

void logEntry(COptEmbedInfo* e, bool reported) {
  // Row 0 serves skipped entries, row 1 reported ones. The columns must keep the order of the five
  // log calls below.
  const EmbedText labels[2][5] = {{EmbedText::SkipFontName, EmbedText::SkipRepName, EmbedText::SkipFontPath,
                                   EmbedText::SkipEudcPath, EmbedText::SkipFaceNumber},
                                  {EmbedText::CbFontName, EmbedText::CbRepName, EmbedText::CbFontPath,
                                   EmbedText::CbEudcPath, EmbedText::CbFaceNumber}};
  const EmbedText* l = labels[reported ? 1 : 0];
  EmbLogInfoLv3(kFormFonts, __LINE__, embedText(l[0]), e->GetFontName());
  EmbLogInfoLv3(kFormFonts, __LINE__, embedText(l[1]), e->GetRepName());
  EmbLogInfoLv3(kFormFonts, __LINE__, embedText(l[2]), e->GetFontPath());
  EmbLogInfoLv3(kFormFonts, __LINE__, embedText(l[3]), e->GetEudcPath());
  EmbLogInfoLv3(kFormFonts, __LINE__, e->GetTtcOrder(), embedText(l[4]));
}

// Hands one entry to the caller. The names are copies, kept whole.
int reportEntry(COptEmbedInfo* e, LPEMBEDINFOPROC callback, LPVOID user) {
  EmbLogInfoLv3(kFormFonts, __LINE__, embedText(EmbedText::CallbackData));
  logEntry(e, true);
  // A missing name reaches the caller as an empty string, not as null. The paths need no such
  // test, since EnumUseListEmbedInfo has already skipped entries lacking one.
  std::string fontName = e->GetFontName() ? e->GetFontName() : "";
  std::string repName = e->GetRepName() ? e->GetRepName() : "";
  std::string fontPath = e->GetFontPath();
  std::string eudcPath = e->GetEudcPath();
  // The pointers lead into the local strings above, so they are valid only until the callback
  // returns; a caller that wants to keep a name must copy it.
  EMBEDINFO info{fontName.data(), repName.data(), fontPath.data(), eudcPath.data(), e->GetTtcOrder()};
  return callback(&info, user);
}

}  // namespace

TTEM_API int GetFontInfoProc(LPCSTR fontName, COptEmbedInfoMng* useList) {
  EmbLogInfoLv3(kReading, __LINE__, embedText(EmbedText::FormFont), fontName);
  return mergeFont(useList, fontName, nullptr, 0);
}

// Both names must be non-null to be joined for the log; applyPairs hands over only filled,
// terminated ones. The converter is accepted for the callback's signature and not used.
TTEM_API int ReadScriptProc(LPCSTR fontName, LPCSTR repName, COptEmbedInfoMng* useList, CTtemCodeConv*) {
  EmbLogInfoLv3(kReading, __LINE__, embedText(EmbedText::ScriptPair), (std::string(fontName) + ", " + repName).c_str());
  return mergeFont(useList, fontName, repName, 1);
}

namespace {

// After a failed open there is no handle, and EnumReadScript passes -1 to ask for the error. Error
// 7 is answered as out of memory, which the export later turns into -2.
int scriptFailure(PrScriptHandle handle) {
  if (PrScriptGetLastError(handle, nullptr, 0) == 7) {
    EmbLogErrLv1(kReading, __LINE__, TTEM_NO_MEMORY, embedText(EmbedText::AllocationFailed));
    return TTEM_NO_MEMORY;
  }
  EmbLogErrLv1(kReading, __LINE__, kScriptFailed, embedText(EmbedText::ScriptFontsFailed));
  return kScriptFailed;
}

int applyPairs(PrScriptHandle handle, LPREADSCRIPTPROC callback, COptEmbedInfoMng* useList, CTtemCodeConv* conv) {
  const int count = PrScriptGetMAPFONTCount(handle, kScriptSection);
  if (count < 0) return scriptFailure(handle);
  // A script without replacements is a success and leaves the list as it is.
  if (count == 0) return 0;
  MapFontPair* pairs = new (std::nothrow) MapFontPair[count];
  if (!pairs) {
    EmbLogErrLv1(kReading, __LINE__, TTEM_NO_MEMORY, embedText(EmbedText::AllocationFailed));
    return TTEM_NO_MEMORY;
  }
  // The loop below runs to the number fetched, not the number counted, so elements that were not
  // filled are never read. A negative number leaves the loop unentered.
  const int got = PrScriptGetMAPFONT(handle, kScriptSection, pairs, count, 0);
  int result = got < 0 ? scriptFailure(handle) : 0;
  for (int i = 0; result == 0 && i < got; ++i) {
    // Forces a terminator into the last byte, so a name that fills its whole buffer still ends
    // inside it.
    pairs[i].first[sizeof pairs[i].first - 1] = '\0';
    pairs[i].second[sizeof pairs[i].second - 1] = '\0';
    // A pair with one side empty names no replacement, so it is skipped and the rest still apply.
    if (!*pairs[i].first || !*pairs[i].second) continue;
    result = callback(pairs[i].first, pairs[i].second, useList, conv);
    // A failure ends the loop through its condition, not by a return, so the array is freed on
    // this path too.
    if (result != 0) EmbLogErrLv1(kReading, __LINE__, result, embedText(EmbedText::CallbackFailed));
  }
  delete[] pairs;
  return result;
}

}  // namespace

TTEM_API int EnumReadScript(LPCSTR scriptPath, LPREADSCRIPTPROC callback, COptEmbedInfoMng* useList,
                            CTtemCodeConv* conv) {
  EmbLogInfoLv3(kReading, __LINE__, embedText(EmbedText::ScriptAccess), scriptPath);
  const PrScriptHandle handle = PrScriptOpen(scriptPath, 8);
  if (handle < 0) return scriptFailure(-1);
  const int result = applyPairs(handle, callback, useList, conv);
  // Closes the script after success and failure alike; only the mode handed over differs.
  PrScriptClose(handle, result == 0 ? 0 : 0x1000000);
  return result;
}

TTEM_API int qvfFontEmbedInfoProc(EMBEDINFO* info, LPVOID user) {
  auto* useList = static_cast<COptEmbedInfoMng*>(user);
  COptEmbedInfo s;
  int result = s.SetFontName(info->lpszFontName, kFormFonts, __LINE__);
  // EnumUseListEmbedInfo asks for settings by replacement name, so the name that comes back is
  // entered as the replacement as well as the font name.
  if (result == 0) result = s.SetRepName(info->lpszFontName, kFormFonts, __LINE__);
  if (result == 0) result = s.SetFontPath(info->lpszFontPath, kFormFonts, __LINE__);
  if (result == 0) result = s.SetEudcPath(info->lpszEudcPath, kFormFonts, __LINE__);
  if (result == 0) result = s.SetTtcOrder(info->iTtcOrder);
  if (result == 0) result = useList->AddInfo(&s, 1, 1);
  return result;
}

TTEM_API int EnumUseListEmbedInfo(COptEmbedInfoMng* useList, COptEmbedInfoMng* optEmbedInfoMng,
                                  LPEMBEDINFOPROC callback, LPVOID user) {
  for (int i = 0; i < useList->GetSize(); ++i) {
    // Copied, because the callback of the query below adds to this same list while the name is
    // still in use.
    const std::string repName = useList->GetInfo(i)->GetRepName();
    EmbLogInfoLv3(kFormFonts, __LINE__, embedText(EmbedText::SettingsOfRepName), repName.c_str());
    const int result = EnumQvfFontEmbedInfo(repName.c_str(), qvfFontEmbedInfoProc, useList);
    if (result != 0) return translated(result);
  }
  EmbLogInfoLv3(kFormFonts, __LINE__, embedText(EmbedText::MergingCallerSettings));
  // The caller's settings come after those of the registry, so that they override them. No manager
  // at all means no overrides, but an empty slot within one is an error.
  for (int i = 0; optEmbedInfoMng && i < optEmbedInfoMng->GetSize(); ++i) {
    COptEmbedInfo* setting = optEmbedInfoMng->GetInfo(i);
    if (!setting) {
      logErrorWithCode(kFormFonts, __LINE__, -1, embedText(EmbedText::BadParameter),
                       embedText(EmbedText::CallerSettingMissing));
      return -1;
    }
    const int result = useList->AddInfo(setting, 1, 1);
    if (result != 0) return translated(result);
  }
  for (int i = 0; i < useList->GetSize(); ++i) {
    COptEmbedInfo* e = useList->GetInfo(i);
    if (!present(e->GetFontPath()) || !present(e->GetEudcPath())) {
      EmbLogInfoLv3(kFormFonts, __LINE__, embedText(EmbedText::Skipping));
      logEntry(e, false);
      continue;
    }
    const int answer = reportEntry(e, callback, user);
    // A negative answer becomes -14, with its own value only in the log. Zero stops the listing as
    // a success, and a positive answer goes on: if the second of three entries is answered with 0,
    // the third is not offered and the result is 0.
    if (answer < 0) {
      EmbLogErrLv1(kFormFonts, __LINE__, answer, embedText(EmbedText::BadParameter));
      return -14;
    }
    if (answer == 0) return 0;
  }
  return 0;
}

extern "C" TTEM_API int EnumQvfUseFontEmbedInfo(FORMINFO* formInfo, COptEmbedInfoMng* optEmbedInfoMng,
                                                LPEMBEDINFOPROC callback, LPVOID user, LPCSTR) {
  EmbLogInfoLv3(kFormFonts, __LINE__, embedText(EmbedText::UseStarted));
  // UseEnded stands for "nothing missing". The test for formInfo has to come first, as the next
  // two read through it.
  const EmbedText missing = !formInfo                           ? EmbedText::NoFormInfo
                            : !present(formInfo->lpszFormNames) ? EmbedText::NoFormNames
                            : !present(formInfo->lpszFormDir)   ? EmbedText::NoFormDir
                            : !callback                         ? EmbedText::NullPointer
                                                                : EmbedText::UseEnded;
  if (missing != EmbedText::UseEnded) {
    logErrorWithCode(kFormFonts, __LINE__, -1, embedText(EmbedText::BadParameter), embedText(missing));
    return -1;
  }
  char* names = new (std::nothrow) char[std::strlen(formInfo->lpszFormNames) + 1];
  if (!names) {
    EmbLogErrLv1(kFormFonts, __LINE__, -2, embedText(EmbedText::AllocationFailed));
    return -2;
  }
  std::strcpy(names, formInfo->lpszFormNames);
  COptEmbedInfoMng useList;
  // Only the collecting step is translated here, since EnumUseListEmbedInfo already answers in the
  // export's range. A form the reader reports as -209 becomes -102, then -21, and the second step
  // is not run.
  int result = translated(GetUseFontName(names, formInfo, &useList));
  delete[] names;
  if (result == 0) result = EnumUseListEmbedInfo(&useList, optEmbedInfoMng, callback, user);
  EmbLogInfoLv3(kFormFonts, __LINE__, result, embedText(EmbedText::UseEnded));
  return result;
}
