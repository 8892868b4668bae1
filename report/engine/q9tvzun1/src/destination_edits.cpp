// What goes into each destination attribute file: the script's sections
// edited in memory before they are copied, the fixed edits of the copies,
// the request's values, and the numbers read back into the request.
#include "destination_edits.h"

#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "q9tvacmn/common.h"
#include "w32base/w32base.h"
#include "w32spool/printers.h"

// The row is picked by the request's type, and row 0 is only a placeholder. The columns are the
// job section, the destination section, the key of the driver in the script's environment section,
// the PDF section and the prefix of the type's flags. A -1 or null means the type has no such
// entry, so a -1 must be tested before it is used as a section number.
const MaTypeRow AttrNo[9] = {
    {-1, -1, nullptr, -1, nullptr},
    {kSecJob, -1, nullptr, -1, "JOB-"},
    {kSecArchiveJob, -1, "QKDRV", -1, "QK-JOB-"},
    {16, -1, "FAXDRV", -1, "FAX-JOB-"},
    {18, kSecNotes, "PDFNOTESDRV", -1, "NOTES-JOB-"},
    {20, kSecGroupware, "PDFRQDRV", -1, "RQ-JOB-"},
    {22, kSecFile, "PDFFILEDRV", kSecPdf, "FILE-JOB-"},
    {24, kSecEmail, "PDFEMAILDRV", -1, "EMAIL-JOB-"},
    {26, 25, "PDFAPLDRV", -1, "APL-JOB-"},
};

namespace {

// Room for 2048 characters and the terminating zero; get() puts a buffer of this size on the
// stack.
constexpr int kValueRoom = 2049;
// Ordinary reads lose their quotes and outer blanks, so comparisons such as flag == "@YES" work on
// the bare word. A raw read passes 0 instead.
constexpr DWORD kReadOptions = PRSCRIPT_READ_UNQUOTE | PRSCRIPT_READ_TRIM;
// Reading stops at this many receivers without an error. The limit also keeps the receiver number
// within the four digits of its key.
constexpr int kMaxReceivers = 4095;

// Only null means "not in the request". An empty string counts as given and overrides the script's
// value.
bool given(const char* value) { return value != nullptr; }

std::string clean(const char* value) { return PrMACleanValue(value); }

bool equalsNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Changes only the letters a to z, whatever the locale.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A comment in the request wins over the script's. In that case the callers remove the key here,
// and editJobValues or editArchiveValues writes the request's text after the copy.
bool commentCopyApplies(MaEdit& e) {
  return !given(e.request->pComment) && e.keyExists(e.script, kSecEnvironment, "COMMENT");
}

// Gives an empty string when the key can't be read; callers ask commentCopyApplies first.
std::string scriptComment(MaEdit& e) {
  std::string comment;
  e.get(e.script, kSecEnvironment, "COMMENT", &comment);
  return comment;
}

// A1: the print environment's PRINTER section, which becomes file #0.
void editPrinter(MaEdit& e) {
  const PrMAParam* r = e.request;
  const LONG env = e.env;
  // A title from the request is not written here, because EditByParameter must first turn it into
  // a valid file name.
  if (!given(r->pTitle)) e.set(env, kSecPrinter, "PRTID", r->pDefaultTitle, true);
  // Type 1 keeps its own driver and copy count. The other types take the driver named by their
  // row's key in the script, or lose PRTDRV if the script has none; on the PDF route PRTDRV is
  // left as it stands.
  if (e.type() != 1) {
    if (!e.pdfRoute()) e.copyOrRemove(env, kSecPrinter, "PRTDRV", e.script, kSecEnvironment, e.row().driverKey);
    for (const char* key : {"COPYG", "BANNER", "TITLE"}) e.remove(env, kSecPrinter, key);
  }
  // Points the print file at the attribute file that belongs to the stream. If that file is not
  // wanted the key is removed, so no path from an earlier setting stays behind.
  auto streamEnv = [&](int file) {
    if (e.wanted(file))
      e.set(env, kSecPrinter, "STREAMENV", e.entries[file].path, true);
    else
      e.remove(env, kSecPrinter, "STREAMENV");
  };
  // STREAM, STREAMENV and STREAMFILE belong together: each branch sets or clears them as a group,
  // so the environment can't mix two output routes.
  if (e.type() == 2) {
    e.set(env, kSecPrinter, "STREAM", "QK");
    streamEnv(PRMA_ARCHIVE_FILE);
    e.remove(env, kSecPrinter, "STREAMFILE");
  } else if (e.pdfRoute()) {
    e.set(env, kSecPrinter, "STREAM", "PDF");
    streamEnv(PRMA_PDF_FILE);
    // A folder in the request is left to EditByParameter, which writes STREAMFILE after the copy.
    if (!given(r->pFileFolder)) e.copyOrRemove(env, kSecPrinter, "STREAMFILE", e.script, kSecFile, "Folder");
  } else {
    for (const char* key : {"STREAM", "STREAMENV", "STREAMFILE"}) e.remove(env, kSecPrinter, key);
  }
  // One given directory is enough to hold back the default; EditByParameter then writes the first
  // given one of the three.
  if (!given(r->pMediaDir1) && !given(r->pMediaDir2) && !given(r->pMediaDir3))
    e.set(env, kSecPrinter, "MEDIADIR", r->pDefaultMediaDir, true);
  e.setIfAbsent(env, kSecPrinter, "QUALITYPRT", "Y");
  e.setIfAbsent(env, kSecPrinter, "PRTITEMCTL", "5");
  // These go for type 1 too, so BANNER and TITLE do not survive in the environment for any type.
  for (const char* key :
       {"PRTNAME", "PRTDEV", "BANNER", "TITLE", "PRTFONT", "FONTFACE", "PARAACT", "PRTDOT", "ANKFONT"})
    e.remove(env, kSecPrinter, key);
}

// The job's hold resume flag and time when printing is held (A2 step 4).
void editHeldResume(MaEdit& e, int job) {
  // Reached only when the job is held and the script already had the job section. Without a resume
  // flag the job gets "@NO" and its hresumetime is left alone.
  std::string flag;
  if (!e.get(e.script, job, "hresumeflag", &flag)) {
    e.set(e.script, job, "hresumeflag", "@NO");
    return;
  }
  std::string scriptTime, converted;
  // The script's time counts only if the request has none and the flag is "@YES". For type 4 the
  // key read is NOTES-JOB-HRESUMETIME.
  const bool fromFlags = !given(e.request->pHoldResumeTime) && flag == "@YES" &&
                         e.get(e.script, kSecFlags, (std::string(e.row().prefix) + "HRESUMETIME").c_str(), &scriptTime);
  // A script time that can't be converted is dropped without an error, whereas a bad time in the
  // request makes EditByParameter fail. A good time from the request is also removed here and
  // written later by editJobValues.
  if (fromFlags && ConvertHoldResumeTime(scriptTime, &converted))
    e.set(e.script, job, "hresumetime", converted);
  else
    e.remove(e.script, job, "hresumetime");
}

// A2: the type's job section of the script.
void editJob(MaEdit& e) {
  const int job = e.row().job;
  const std::string prefix = e.row().prefix;
  auto flagKey = [&](const char* suffix) { return prefix + suffix; };
  // Both answers are taken before the first edit, so they tell what the script itself held and not
  // what this function has added to the section.
  const bool existed = e.sectionExists(e.script, job);
  const bool flags = e.sectionExists(e.script, kSecFlags);
  // Type 2 starts from an emptied section, so nothing of the script's job settings remains except
  // what is written from here on.
  if (e.type() == 2) {
    e.setSection(e.script, job, "");
    e.set(e.script, job, "printmode", "@SPOOL");
    e.set(e.script, job, "hresumeflag", "@NO");
  } else {
    // Without a flags section nothing can vouch for the optional keys, so the job is plainly
    // spooled and those keys are removed.
    if (!flags) {
      e.set(e.script, job, "printmode", "@SPOOL");
      e.set(e.script, job, "hresumeflag", "@NO");
      if (existed)
        for (const char* key :
             {"sendmsghost", "savemode", "hdelflag", "savetime", "saveday", "hresumetime", "pcodestr", "startmsg"})
          e.remove(e.script, job, key);
    } else {
      bool hold = false;
      // typeFlag gives -1 for a missing flag and -2 for one that is not a number, so both of these
      // mean spooling, as 0 does.
      if (e.typeFlag("PRTMODE") == 1) {
        std::string mode;
        hold = true;
        // Only the exact word "@HOLD_SV" is taken over; a missing or different word falls back to
        // "@HOLD".
        if (!e.get(e.script, kSecFlags, flagKey("PRTMODE-HOLD").c_str(), &mode) || mode != "@HOLD_SV") mode = "@HOLD";
        e.set(e.script, job, "printmode", mode);
      } else {
        e.set(e.script, job, "printmode", "@SPOOL");
      }
      // A section that was not in the script has no old keys to sort out, so the resume flag alone
      // is enough.
      if (!existed) {
        e.set(e.script, job, "hresumeflag", "@NO");
      } else {
        e.keptBy(flagKey("SENDMSGFLAG").c_str(), e.script, job, "sendmsghost");
        // The save keys hang on one another: without savemode the delete flag, day and time all
        // go, and without savetime the day goes too. With both flags at 1 the four keys stay as
        // the script has them.
        if (e.keptBy(flagKey("SAVEDELMODE").c_str(), e.script, job, "savemode")) {
          if (!e.keptBy(flagKey("SAVETIMEFLAG").c_str(), e.script, job, "savetime")) e.remove(e.script, job, "saveday");
        } else {
          for (const char* key : {"hdelflag", "saveday", "savetime"}) e.remove(e.script, job, key);
        }
        if (hold)
          editHeldResume(e, job);
        else
          e.set(e.script, job, "hresumeflag", "@NO");
        e.keptBy(flagKey("PCODESTRFLAG").c_str(), e.script, job, "pcodestr");
        e.keptBy(flagKey("STARTMSGFLAG").c_str(), e.script, job, "startmsg");
      }
    }
    if (e.type() != 1) e.set(e.script, job, "pcode", "@NO");
  }
  e.setIfAbsent(e.script, job, "delabnormaljob", "@YES");
  if (!given(e.request->pTitle)) e.set(e.script, job, "title", e.request->pDefaultTitle);
  // The else branch matters: a comment already in the job section must not survive when the
  // environment has none or the request brings its own.
  if (commentCopyApplies(e))
    e.set(e.script, job, "comment", scriptComment(e));
  else
    e.remove(e.script, job, "comment");
  // Only type 1 carries a copy number in the job file, which matches editCopies being called for
  // that type alone.
  if (e.type() != 1) e.remove(e.script, job, "copynum");
}

// Shared by the FAX file and the FAX section of the archive. Values the script already has are
// kept.
void faxDefaults(MaEdit& e, int section) {
  e.setIfAbsent(e.script, section, "COVERSHEET", "@YES");
  e.setIfAbsent(e.script, section, "HEADER", "@OUTSIDE");
}

// A3: the Ostrav section and the Ostrav FAX section of the script.
void editArchive(MaEdit& e) {
  const LONG s = e.script;
  // Without the flags section the term and TOL keys are dropped, but the title, comment and FAX
  // defaults further down still apply.
  if (!e.sectionExists(s, kSecFlags)) {
    for (const char* key : {"TERM", "DELTYPE", "TOL-FLG", "TOL-REC", "TOL-OVL"}) e.remove(s, kSecArchive, key);
  } else {
    // DELTYPE has a use only beside TERM, so it goes when TERM goes. editArchiveValues keeps the
    // same pairing for the request's values.
    if (e.sectionExists(s, kSecArchive) && !e.keptBy("QK-TERMFLAG", s, kSecArchive, "TERM"))
      e.remove(s, kSecArchive, "DELTYPE");
    std::string tolFlag, attach;
    // A missing flag and a flag other than "1" differ: the first removes the three keys, the
    // second writes an explicit "0" and still gets a TOL-OVL.
    if (!e.get(s, kSecFlags, "QK-TOL-FLG", &tolFlag)) {
      for (const char* key : {"TOL-FLG", "TOL-REC", "TOL-OVL"}) e.remove(s, kSecArchive, key);
    } else {
      if (tolFlag != "1") {
        e.set(s, kSecArchive, "TOL-FLG", "0");
        e.remove(s, kSecArchive, "TOL-REC");
      } else {
        // QK-TOL-ATTACH refines the switched-on state: with QK-TOL-FLG "1" and QK-TOL-ATTACH "2"
        // the result is TOL-FLG "2", and without the attach key it is "1".
        e.set(s, kSecArchive, "TOL-FLG", e.get(s, kSecFlags, "QK-TOL-ATTACH", &attach) ? attach : "1");
      }
      e.setIfAbsent(s, kSecArchive, "TOL-OVL", "2");
    }
  }
  if (!given(e.request->pTitle)) e.set(s, kSecArchive, "TITLE", e.request->pDefaultTitle);
  if (commentCopyApplies(e))
    e.set(s, kSecArchive, "STITLE", scriptComment(e));
  else
    e.remove(s, kSecArchive, "STITLE");
  faxDefaults(e, kSecArchiveFax);
}

// A5: the type's destination section of the script.
void editDelivery(MaEdit& e) {
  // The caller has checked that the type has a destination section, since -1 is no valid section
  // number. Type 6 needs no edits here beyond the last line.
  const int section = e.row().destination;
  const LONG s = e.script;
  if (e.type() == 4) {
    e.keptBy("NOTES-PROXY", s, section, "Proxy");
    e.remove(s, section, "Title");
  } else if (e.type() == 5) {
    e.keptBy("RQ-PROXY", s, section, "Proxy");
  } else if (e.type() == 7) {
    e.keptBy("EMAIL-ATTACHFLAG", s, section, "AttachLimit");
  }
  // An absent section is added empty, so it exists afterwards even if the script never had one.
  if (!e.sectionExists(s, section)) e.setSection(s, section, "");
}

// A6: the PDF section of the script.
void editPdf(MaEdit& e) {
  const LONG s = e.script;
  const int section = e.row().pdf;
  // Title, modify and embed defaults are held back when the request has its own value;
  // editPdfValues writes those into the copy. A cPdfModify of 0 means not given.
  if (!given(e.request->pTitle)) e.set(s, section, "PDF-TITLE", e.request->pDefaultTitle);
  if (!e.request->cPdfModify) e.setIfAbsent(s, section, "PDF-MODIFY", "ON");
  if (!given(e.request->pPdfEmbed)) e.setIfAbsent(s, section, "PDF-EMBED", "VUD+USER");
  e.setIfAbsent(s, section, "PDF-DIRCREATE", "ON");
  std::string compact;
  // An explicit PDF-LAYOUT wins. Otherwise the layout follows the environment's compaction: "2E"
  // gives "2", "4H" gives "4", and another value leaves the key out.
  if (!e.keyExists(s, section, "PDF-LAYOUT") && e.get(e.env, kSecPrinter, "CMPCTTYPE", &compact)) {
    if (compact == "2E") e.set(s, section, "PDF-LAYOUT", "2");
    if (compact == "4H") e.set(s, section, "PDF-LAYOUT", "4");
  }
}

// Builds the path from the environment, not from the copied print file, where OVLPNAME has been
// removed by then. Folder C:\OVL, name FORM1 and suffix OVL give C:\OVL\FORM1.OVL. If one of the
// three is missing the result is empty, which the caller takes as "no name".
std::string overlayName(MaEdit& e) {
  std::string folder, name, suffix;
  if (!e.get(e.env, kSecPrinter, "OVLPDIR", &folder) || !e.get(e.env, kSecPrinter, "OVLPNAME", &name) ||
      !e.get(e.env, kSecPrinter, "OVLPSUF", &suffix))
    return "";
  if (!PrCmnIsLastChar(folder.c_str(), '\\')) folder += '\\';
  return folder + name + "." + suffix;
}

// The lines of a receiver or address list, read in order through the
// script library (at most max of them).
bool readListLines(MaEdit& e, const char* path, size_t max, std::vector<std::string>* lines) {
  const std::string list = clean(path);
  // open() also refuses when an earlier error is recorded, so nothing is read after a failure.
  const LONG handle = e.open(list.c_str(), 2048);
  if (handle == PRSCRIPT_NO_HANDLE) return false;
  int end = 0;
  // The first call uses mode 0 and the later ones mode 1, which carries the reading forward.
  // Reaching max simply ends the loop.
  for (int mode = 0; lines->size() < max; mode = 1) {
    const char* line = PrScriptGetLineAddr(handle, 7, mode, 0, &end);
    // A null line with the state "no section" is the ordinary end of an empty list; another state
    // is recorded as an error.
    if (!line) {
      if (PrScriptGetLastError(handle, nullptr, 0) != SCRIPT_STATE_NO_SECTION)
        e.scriptError(__LINE__, handle, list.c_str());
      break;
    }
    // The end mark is tested before the line is stored, so the line returned with it is not taken
    // as an entry.
    if (end) break;
    lines->emplace_back(line);
  }
  // The close is reached on each way out of the loop, so the handle does not leak when a line
  // fails.
  PrScriptClose(handle, kCloseUnsaved);
  return !e.code;
}

// Receivers RECEIVER0001 ... from the list file, and their count RECEIVERS.
void receiversFromFile(MaEdit& e, LONG file, const char* path) {
  std::vector<std::string> lines;
  // The list is read completely before the section is touched, so an unreadable list leaves the
  // existing receivers in place.
  if (!readListLines(e, path, kMaxReceivers, &lines)) return;
  PrScriptDeleteKey(file, kSecFax, 1, nullptr);
  for (size_t i = 0; i < lines.size() && !e.code; ++i) {
    char key[16];
    // The number is padded to four digits and starts at 1: the first line becomes RECEIVER0001,
    // the twelfth RECEIVER0012. With at most 4095 entries the key takes 12 characters and fits the
    // buffer.
    std::snprintf(key, sizeof key, "RECEIVER%.04d", static_cast<int>(i + 1));
    // Lines go in through the library directly because set() has no way to pass the unparsed
    // option; the error check in the loop condition stands in for the one in set().
    if (PrScriptSetKeyValue(file, kSecFax, 0, key, lines[i].c_str(), PRSCRIPT_SET_UNPARSED) != 0)
      e.scriptError(__LINE__, file, key);
  }
  // An empty list gives RECEIVERS "0". After a failed line set() does nothing, so no count is
  // written for a partial list.
  e.set(file, kSecFax, "RECEIVERS", std::to_string(lines.size()));
}

// C13: a FAX section with its sender, subject, comment and receivers.
void editFaxValues(MaEdit& e, LONG file, const char* sender, const char* subject, const char* comment,
                   const char* receiverFile, const char* receiver) {
  // Serves both the FAX file and the FAX section inside the archive file, which is why the handle
  // is passed in. Null arguments leave the copied values alone.
  if (given(sender)) e.set(file, kSecFax, "SENDER", clean(sender));
  if (given(subject)) e.set(file, kSecFax, "SUBJECT", clean(subject));
  if (given(comment)) e.set(file, kSecFax, "COMMENT", clean(comment));
  // The list file wins over a single receiver. With neither, the script's receivers stay, and
  // EditAfterCopy has already reset their count.
  if (given(receiverFile)) {
    receiversFromFile(e, file, receiverFile);
  } else if (given(receiver)) {
    PrScriptDeleteKey(file, kSecFax, 1, nullptr);
    e.set(file, kSecFax, "RECEIVER0001", clean(receiver));
    e.set(file, kSecFax, "RECEIVERS", "1");
  }
}

// Splits at commas, blanks around each part trimmed; false past max parts.
bool splitParts(const char* value, size_t max, std::vector<std::string>* parts) {
  // "a, b" gives "a" and "b", and an empty value gives one empty part, so the list is never empty.
  const std::string text = clean(value);
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    // On the last part comma is npos and the length becomes huge; substr cuts it at the end of the
    // text.
    parts->push_back(PrMACleanValue(text.substr(start, comma - start).c_str()));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The surplus parts are stored as well, so a caller must not use the list when this is false.
  return parts->size() <= max;
}

// Finds the first entry with this id that has an option value; entries without one are passed
// over. A null table gives null. The entry's current value may still be null, which callers treat
// as "remove the key and write nothing".
const PrRepAttr* givenAttr(const MaEdit& e, int id) {
  const PrRepAttr* table = e.request->pRepAttrTbl;
  for (DWORD i = 0; table && i < e.request->dwRepAttrCount; ++i)
    if (table[i].iId == id && table[i].pOptValue) return &table[i];
  return nullptr;
}

const char* currentOf(const PrRepAttr* attr) { return attr ? attr->pCurValue : nullptr; }

// C6: copies for a printer destination.
void editCopies(MaEdit& e) {
  const LONG print = e.file(PRMA_PRINT_FILE);
  const LONG job = e.file(PRMA_JOB_FILE);
  const char* value = e.request->pCopies;
  // An attribute replaces pCopies altogether. Both copy keys are cleared first, so an attribute
  // without a current value leaves no count in either file.
  if (const PrRepAttr* attr = givenAttr(e, PRRA_COPIES)) {
    e.remove(print, kSecPrinter, "COPYG");
    if (job != PRSCRIPT_NO_HANDLE) e.remove(job, kSecJob, "copynum");
    value = attr->pCurValue;
  }
  if (!value || (e.request->dwMode & PRMA_MODE_NO_COPIES)) return;
  std::string copies = clean(value);
  // A leading "!" sends the count to the job file: "!3" sets copynum 3 and removes COPYG, while
  // "3" sets COPYG 3 and removes copynum. The number thus never stands in both files.
  const bool toJob = !copies.empty() && copies[0] == '!';
  if (toJob) copies.erase(0, 1);
  if (!PrMAIsNumberIn(copies, 1, 999)) {
    e.fail(__LINE__, PRMA_BAD_VALUE, "copies", kNotANumber);
    return;
  }
  // Rewrites the checked number in its shortest form, so "003" is stored as "3".
  copies = std::to_string(std::atoi(copies.c_str()));
  if (toJob) {
    if (job != PRSCRIPT_NO_HANDLE) e.set(job, kSecJob, "copynum", copies);
    e.remove(print, kSecPrinter, "COPYG");
  } else {
    e.set(print, kSecPrinter, "COPYG", copies);
    if (job != PRSCRIPT_NO_HANDLE) e.remove(job, kSecJob, "copynum");
  }
}

// C8: the paper bin keys of the print attribute file.
void editPaperBin(MaEdit& e) {
  const LONG print = e.file(PRMA_PRINT_FILE);
  const PrRepAttr* binAttr = givenAttr(e, PRRA_PRINT_BIN);
  const PrRepAttr* mappedAttr = givenAttr(e, PRRA_PRINT_BIN_NAME);
  std::string formKind;
  const bool cForms = e.get(print, kSecPrinter, "FORMKIND", &formKind) && formKind == "C";
  const char* bin = nullptr;
  // A bin attribute overrides the plain bin and the mapping, so the three keys go. An attribute
  // for the bin name clears only SUPLY here; its mapping keys are replaced further down if it has
  // a current value. The request's pPaperBin counts only when neither attribute is there.
  if (binAttr) {
    for (const char* key : {"SUPLY", "MAPINFO FORMKIND", "MAPINFO SUPLY"}) e.remove(print, kSecPrinter, key);
    bin = binAttr->pCurValue;
  } else if (mappedAttr) {
    e.remove(print, kSecPrinter, "SUPLY");
  } else {
    bin = e.request->pPaperBin;
  }
  // The order is the bin name attribute, then nothing if a bin attribute was given, then the
  // request's mapped bin. A bin attribute therefore also silences pMappedPaperBin.
  const char* mapped = mappedAttr ? mappedAttr->pCurValue : binAttr ? nullptr : e.request->pMappedPaperBin;
  // For forms other than kind "C" SUPLY is only ever "NO" or "CF". It is "NO" when the request
  // asks for just that, or when neither the request, its attributes nor an existing mapping names
  // a bin. A plain bin such as "H1" therefore ends as "CF" here.
  if (!cForms) {
    const bool requestNo = given(e.request->pPaperBin) && !binAttr && !mappedAttr &&
                           !given(e.request->pMappedPaperBin) && equalsNoCase(clean(e.request->pPaperBin), "NO");
    const bool anyBin = binAttr || mappedAttr || given(e.request->pPaperBin) || given(e.request->pMappedPaperBin) ||
                        e.keyExists(print, kSecPrinter, "MAPINFO FORMKIND");
    e.set(print, kSecPrinter, "SUPLY", requestNo || !anyBin ? "NO" : "CF");
  } else if (bin) {
    e.set(print, kSecPrinter, "SUPLY", upper(clean(bin)));
    for (const char* key : {"MAPINFO FORMKIND", "MAPINFO SUPLY"}) e.remove(print, kSecPrinter, key);
  }
  // Without a mapped bin the job is done, and mapping keys that were not removed above stay as
  // copied.
  if (!mapped || e.code) return;
  for (const char* key : {"MAPINFO FORMKIND", "MAPINFO SUPLY"}) e.remove(print, kSecPrinter, key);
  const std::string mappedBin = clean(mapped);
  // This must follow the SUPLY edits, because the mapping is keyed by the final SUPLY value. With
  // SUPLY "H1" the mapped bin is tied to "H1", and without SUPLY to "CF". Other forms are tied to
  // form kind "F" instead.
  if (cForms) {
    std::string supply;
    if (!e.get(print, kSecPrinter, "SUPLY", &supply)) supply = "CF";
    if (!e.code && PrScriptSetMAPINFO(print, kSecPrinter, 0, "MAPINFO SUPLY", supply.c_str(), mappedBin.c_str(), 0))
      e.scriptError(__LINE__, print, "MAPINFO SUPLY");
  } else if (!e.code && PrScriptSetMAPINFO(print, kSecPrinter, 0, "MAPINFO FORMKIND", "F", mappedBin.c_str(), 0)) {
    e.scriptError(__LINE__, print, "MAPINFO FORMKIND");
  }
}

// C10: the request's values of the job file, and the hold flags.
void editJobValues(MaEdit& e, const std::string& title, const std::string& holdTime) {
  const PrMAParam* r = e.request;
  const LONG job = e.file(PRMA_JOB_FILE);
  if (given(r->pTitle)) e.set(job, kSecJob, "title", title);
  if (given(r->pMessageHost)) e.set(job, kSecJob, "sendmsghost", clean(r->pMessageHost));
  // holdTime is already converted by EditByParameter and is empty when the request has no time or
  // the type is 2.
  if (!holdTime.empty()) e.set(job, kSecJob, "hresumetime", holdTime);
  // A mode outside 1 to 3 leaves the script's printmode alone. The index into modes depends on
  // this check.
  if (e.type() != 2 && r->dwJobPrintMode >= 1 && r->dwJobPrintMode <= 3) {
    const char* const modes[] = {"", "@SPOOL", "@HOLD", "@HOLD_SV"};
    e.set(job, kSecJob, "printmode", modes[r->dwJobPrintMode]);
    // Only "@HOLD" can resume by itself, so the other two modes switch the resume flag off.
    if (r->dwJobPrintMode != 2) e.set(job, kSecJob, "hresumeflag", "@NO");
  }
  if (given(r->pComment)) e.set(job, kSecJob, "comment", clean(r->pComment));
  if (given(r->pJobPriority)) e.set(job, kSecJob, "priority", clean(r->pJobPriority));
  if (e.type() == 1 && r->dwBannerOff == 1) e.set(job, kSecJob, "banner", "@NO");
  std::string mode;
  // The mode is read back from the file, so the hold flags follow the final value whether it came
  // from the script or the request. A missing printmode gives 0.
  e.get(job, kSecJob, "printmode", &mode);
  e.request->dwHoldFlags = mode == "@HOLD" ? 0x03 : mode == "@HOLD_SV" ? 0x05 : 0;
  // A resume time in the request switches resuming on, but only for plain "@HOLD". This must come
  // after the mode is settled above.
  if (e.request->dwHoldFlags == 0x03 && given(r->pHoldResumeTime) && e.type() != 2)
    e.set(job, kSecJob, "hresumeflag", "@YES");
}

// The system's default printer: the profile's windows device up to the comma.
std::string defaultPrinter() {
  char device[512];
  // The profile value has the form name,driver,port. The fallback ",,," makes the name empty when
  // no default printer is set.
  GetProfileStringA("windows", "device", ",,,", device, sizeof device);
  std::string name = device;
  return name.substr(0, name.find(','));
}

// C11: the banner bin of the job file.
void editBannerBin(MaEdit& e, bool cForms) {
  const LONG job = e.file(PRMA_JOB_FILE);
  const long bannerFlag = e.flag("JOB-BANNERSUPLYFLAG");
  // A bin that came from the script is kept only for "C" forms with a positive flag, and is then
  // not looked up again. A missing or malformed flag is negative and removes it.
  if (e.keyExists(job, kSecJob, "bannersuply")) {
    if (!cForms || bannerFlag <= 0) e.remove(job, kSecJob, "bannersuply");
    return;
  }
  std::string banner, code, printer, name;
  // A bin is worked out only for "C" forms with the flag exactly 1 and the banner on. The banner
  // word must be final here, so editJobValues, which can switch it to "@NO", has to run first.
  if (!cForms || bannerFlag != 1 || !e.get(job, kSecJob, "banner", &banner) || !equalsNoCase(banner, "@YES")) return;
  // The bin names are asked of the driver in the print file, or of the system's default printer if
  // PRTDRV was removed or never set.
  if (!e.get(e.file(PRMA_PRINT_FILE), kSecPrinter, "PRTDRV", &printer)) printer = defaultPrinter();
  e.get(e.script, kSecFlags, "JOB-BANNERSUPLY", &code);
  const int result = SubPrMappedPrintBinName(printer.c_str(), code.c_str(), &name);
  if (result) e.fail(__LINE__, result, "SubPrMappedPrintBinName");
  // An empty name means the printer offered no match; the key then stays absent.
  if (!name.empty()) e.set(job, kSecJob, "bannersuply", name);
}

// Only "NO", in either case, gives "0"; another word and an empty one give "1".
std::string deleteTypeWord(const char* value) { return equalsNoCase(clean(value), "NO") ? "0" : "1"; }

// C12: the request's values of the form-archive file.
void editArchiveValues(MaEdit& e, const std::string& title) {
  const PrMAParam* r = e.request;
  const LONG file = e.file(PRMA_ARCHIVE_FILE);
  auto setGiven = [&](const char* key, const char* value) {
    if (given(value)) e.set(file, kSecArchive, key, clean(value));
  };
  if (given(r->pTitle)) e.set(file, kSecArchive, "TITLE", title);
  setGiven("STITLE", r->pComment);
  setGiven("MAKER", r->pArchiveMaker);
  setGiven("DB-PATH", r->pArchiveDbPath);
  for (int i = 0; i < 4; ++i) setGiven(("STITLE" + std::to_string(i + 1)).c_str(), r->pArchiveSubtitle[i]);
  if (given(r->pArchiveTerm)) {
    const std::string term = clean(r->pArchiveTerm);
    // A term of "0" means no term at all, so TERM and DELTYPE go together and a given delete type
    // is ignored.
    if (term == "0") {
      e.remove(file, kSecArchive, "TERM");
      e.remove(file, kSecArchive, "DELTYPE");
    } else {
      e.set(file, kSecArchive, "TERM", term);
      if (given(r->pArchiveDeleteType)) e.set(file, kSecArchive, "DELTYPE", deleteTypeWord(r->pArchiveDeleteType));
    }
  } else if (given(r->pArchiveDeleteType) && e.keyExists(file, kSecArchive, "TERM")) {
    e.set(file, kSecArchive, "DELTYPE", deleteTypeWord(r->pArchiveDeleteType));
  }
  if (given(r->pArchiveSearchIndex)) {
    const std::string index = clean(r->pArchiveSearchIndex);
    // There are three outcomes: "FOLDER" removes the key, "NO" writes "0", and another word writes
    // "1".
    if (equalsNoCase(index, "FOLDER"))
      e.remove(file, kSecArchive, "SRH-IDX");
    else
      e.set(file, kSecArchive, "SRH-IDX", equalsNoCase(index, "NO") ? "0" : "1");
  }
  if (given(r->pArchiveMailMode)) {
    const std::string mode = clean(r->pArchiveMailMode);
    // "NO" records an explicit "0" while "SERVER" leaves TOL-FLG out. Neither keeps a record or
    // TOL-OVL.
    if (equalsNoCase(mode, "SERVER") || equalsNoCase(mode, "NO")) {
      if (equalsNoCase(mode, "NO"))
        e.set(file, kSecArchive, "TOL-FLG", "0");
      else
        e.remove(file, kSecArchive, "TOL-FLG");
      e.remove(file, kSecArchive, "TOL-REC");
      e.remove(file, kSecArchive, "TOL-OVL");
    } else {
      // "ENTRY" gives "1" and another word "2". TOL-REC is replaced only if the request has one.
      e.set(file, kSecArchive, "TOL-FLG", equalsNoCase(mode, "ENTRY") ? "1" : "2");
      setGiven("TOL-REC", r->pArchiveMailRecord);
      e.setIfAbsent(file, kSecArchive, "TOL-OVL", "2");
    }
  } else if (given(r->pArchiveMailRecord)) {
    std::string flag;
    if (e.get(file, kSecArchive, "TOL-FLG", &flag) && (flag == "1" || flag == "2"))
      setGiven("TOL-REC", r->pArchiveMailRecord);
  }
  if (given(r->pArchiveDate)) {
    const std::string date = clean(r->pArchiveDate);
    // The length must be checked before the text is built, as that reads at offsets 4 and 6.
    // "20240315" is cut into 2024, 03 and 15, each followed by two fixed bytes.
    if (date.size() != 8 || !PrMAIsNumberIn(date, 0, 99999999)) {
      e.fail(__LINE__, PRMA_BAD_VALUE, "archive date", kNotANumber);
      return;
    }
    char text[64];
    // A hex escape takes in the hex digits that follow it, so the % right after the bytes is what
    // ends the escape. Putting a digit or a letter from a to f there would change the byte.
    std::snprintf(text, sizeof text, "%.4s\x94\x4e%.2s\x8c\x8e%.2s\x93\xfa", date.c_str(), date.c_str() + 4,
                  date.c_str() + 6);
    e.set(file, kSecArchive, "DATE", text);
    e.set(file, kSecArchive, "DATE-TYPE", "4");
  }
  if (given(r->pArchiveTime)) {
    e.set(file, kSecArchive, "TIME", clean(r->pArchiveTime));
    e.set(file, kSecArchive, "TIME-TYPE", "0");
  }
  editFaxValues(e, file, r->pArchiveFaxSender, r->pArchiveFaxSubject, r->pArchiveFaxComment, r->pArchiveFaxReceiverFile,
                r->pArchiveFaxReceiver);
}

// C14: the request's values of the delivery file.
void editDeliveryValues(MaEdit& e) {
  const PrMAParam* r = e.request;
  const LONG file = e.file(PRMA_DELIVERY_FILE);
  const int section = e.row().destination;
  auto setParts = [&](const char* value, size_t max, std::initializer_list<const char*> keys) {
    std::vector<std::string> parts;
    // Too many parts fail the whole value before a key is written. Otherwise part i belongs to key
    // i, and an empty part leaves its key alone: ",host" for type 4 sets Server and keeps User.
    if (!splitParts(value, max, &parts)) {
      e.fail(__LINE__, PRMA_BAD_VALUE, "connection", kNotANumber);
      return;
    }
    size_t i = 0;
    for (const char* key : keys) {
      if (i < parts.size() && !parts[i].empty()) e.set(file, section, key, parts[i], true);
      ++i;
    }
  };
  if (e.type() == 4 && given(r->pNotesConnection)) setParts(r->pNotesConnection, 2, {"User", "Server"});
  if (e.type() == 4 && given(r->pTitle)) e.remove(file, section, "Title");
  // The order differs from type 4: for this type the password comes first, then the user, then the
  // server.
  if (e.type() == 5 && given(r->pGroupwareConnection))
    setParts(r->pGroupwareConnection, 3, {"Password", "User", "Server"});
  if (e.type() == 6 && given(r->pFileFolder)) e.set(file, section, "Folder", clean(r->pFileFolder), true);
  if (e.type() != 7) return;
  // The list file wins over pMailTo. It is read without a limit on lines, and one that can't be
  // read leaves To unchanged.
  if (given(r->pMailReceiverFile)) {
    std::vector<std::string> lines;
    if (!readListLines(e, r->pMailReceiverFile, SIZE_MAX, &lines)) return;
    std::string to;
    // The lines a, b and c become "a,b,c". An empty list removes To instead of writing an empty
    // value.
    for (const std::string& line : lines) to += (to.empty() ? "" : ",") + line;
    if (to.empty())
      e.remove(file, section, "To");
    else
      e.set(file, section, "To", to, true);
  } else if (given(r->pMailTo)) {
    e.set(file, section, "To", clean(r->pMailTo), true);
  }
}

// C15: the request's values of the PDF file.
void editPdfValues(MaEdit& e, const std::string& title) {
  const PrMAParam* r = e.request;
  const LONG file = e.file(PRMA_PDF_FILE);
  auto setGiven = [&](const char* key, const char* value) {
    if (given(value)) e.set(file, kSecPdf, key, clean(value));
  };
  if (given(r->pTitle)) e.set(file, kSecPdf, "PDF-TITLE", title);
  setGiven("PDF-SUBTITLE", r->pPdfSubtitle);
  setGiven("PDF-AUTHOR", r->pPdfAuthor);
  const struct {
    const char* key;
    BYTE value;
  } modes[] = {{"PDF-PRINT", r->cPdfPrint},
               {"PDF-MODIFY", r->cPdfModify},
               {"PDF-SELECT", r->cPdfSelect},
               {"PDF-ANOTATE", r->cPdfAnnotate},
               {"PDF-ARCMODE", r->cPdfArchiveMode}};
  // 1 writes "ON" and 2 writes "OFF"; another value, 0 among them, leaves what the script or its
  // default gave.
  for (const auto& mode : modes)
    if (mode.value == 1 || mode.value == 2) e.set(file, kSecPdf, mode.key, mode.value == 1 ? "ON" : "OFF");
  if (given(r->pPdfEmbed)) e.set(file, kSecPdf, "PDF-EMBED", upper(clean(r->pPdfEmbed)));
  setGiven("PDF-OPENPWD", r->pPdfOpenPassword);
  setGiven("PDF-SECUPWD", r->pPdfSecurityPassword);
}

// Several codes share 0. An unknown code, including an empty one, is logged and also treated as 0,
// so the lookup goes on and does not fail the request.
WORD binNumber(const std::string& code) {
  const struct {
    const char* code;
    WORD number;
  } bins[] = {{"CF", 0}, {"H4", 0}, {"NO", 0}, {"H1", 1}, {"H2", 2}, {"H3", 3}, {"MA", 4}, {"AT", 7}};
  for (const auto& bin : bins)
    if (equalsNoCase(code, bin.code)) return bin.number;
  PrMALogRecord(kNotANumber, kMaModule, __LINE__, 0, code.c_str());
  return 0;
}

}  // namespace

// Each failure is logged, but only the first sets code. From then on the helpers below do nothing,
// so callers can run a row of edits without testing each one and look at code at the end.
int MaEdit::fail(DWORD line, int result, const char* text, DWORD event) {
  PrMALogRecord(event, kMaModule, line, static_cast<DWORD>(result), text);
  if (!code) code = result;
  return code;
}

int MaEdit::internalError(DWORD line, int result) { return fail(line, result, "", dwInternalErrorLogMsgNo(result)); }

int MaEdit::win32Error(DWORD line, DWORD error, const std::string& path) {
  PrMALogRecord(ZUN1_EVENT_CREATE_FILE, kMaModule, line, error, path.c_str());
  if (!code) code = PrMAWin32ErrorCode(error);
  return code;
}

// The state is fetched from the handle before anything else is done with it. For a failed open
// there is no handle, so the library is asked with PRSCRIPT_NO_HANDLE.
int MaEdit::scriptError(DWORD line, LONG handle, const char* text) {
  const int state = PrScriptGetLastError(handle, nullptr, 0);
  PrMALogRecord(kScriptFailure, kMaModule, line, static_cast<DWORD>(state), text);
  if (!code) code = PrMAScriptStateCode(state);
  return code;
}

// A returned handle belongs to the caller, who must close it.
LONG MaEdit::open(const char* path, DWORD flags) {
  if (code) return PRSCRIPT_NO_HANDLE;
  const LONG handle = PrScriptOpen(path, flags);
  if (handle == PRSCRIPT_NO_HANDLE) scriptError(__LINE__, PRSCRIPT_NO_HANDLE, path);
  return handle;
}

// The edits of the two inputs live only in memory: they are closed unsaved, so the files on disk
// keep their text. Resetting the handles makes a second call harmless.
void MaEdit::closeInputs() {
  if (script != PRSCRIPT_NO_HANDLE) PrScriptClose(script, kCloseUnsaved);
  if (env != PRSCRIPT_NO_HANDLE) PrScriptClose(env, kCloseUnsaved);
  script = env = PRSCRIPT_NO_HANDLE;
}

// False can also mean an earlier error or no handle, so code must be looked at where the
// difference matters.
bool MaEdit::sectionExists(LONG handle, int section) {
  if (code || handle == PRSCRIPT_NO_HANDLE) return false;
  const int result = PrScriptIsSectionExist(handle, section);
  if (result < 0) scriptError(__LINE__, handle, "section");
  return result == 1;
}

bool MaEdit::keyExists(LONG handle, int section, const char* key) {
  std::string value;
  return get(handle, section, key, &value);
}

// A missing key or section is an ordinary false and sets no error; another state is recorded. On
// false *value keeps its old content, which callers rely on when they fill in a default beforehand
// or read an untouched empty string.
bool MaEdit::get(LONG handle, int section, const char* key, std::string* value, bool raw) {
  if (code || handle == PRSCRIPT_NO_HANDLE || !key) return false;
  char buffer[kValueRoom];
  if (PrScriptGetKeyValue(handle, section, 0, key, buffer, sizeof buffer, raw ? 0 : kReadOptions) >= 0) {
    *value = buffer;
    return true;
  }
  const int state = PrScriptGetLastError(handle, nullptr, 0);
  if (state != SCRIPT_STATE_NO_KEY && state != SCRIPT_STATE_NO_SECTION) scriptError(__LINE__, handle, key);
  return false;
}

// Doing nothing without a handle lets callers write to a file that was not asked for. The quoted
// form has the library put quotes around the value.
void MaEdit::set(LONG handle, int section, const char* key, const std::string& value, bool quoted) {
  if (code || handle == PRSCRIPT_NO_HANDLE) return;
  if (PrScriptSetKeyValue(handle, section, 0, key, value.c_str(), quoted ? PRSCRIPT_SET_QUOTE : 0) != 0)
    scriptError(__LINE__, handle, key);
}

void MaEdit::setIfAbsent(LONG handle, int section, const char* key, const char* value) {
  if (!keyExists(handle, section, key)) set(handle, section, key, value);
}

// Removing what is not there succeeds, so callers clear keys without asking first.
void MaEdit::remove(LONG handle, int section, const char* key) {
  if (code || handle == PRSCRIPT_NO_HANDLE) return;
  if (PrScriptDeleteKey(handle, section, 0, key) != 0) {
    const int state = PrScriptGetLastError(handle, nullptr, 0);
    if (state != SCRIPT_STATE_NO_KEY && state != SCRIPT_STATE_NO_SECTION) scriptError(__LINE__, handle, key);
  }
}

void MaEdit::setSection(LONG handle, int section, const char* text) {
  if (code || handle == PRSCRIPT_NO_HANDLE) return;
  if (PrScriptSetSectionData(handle, section, text, 0) != 0) scriptError(__LINE__, handle, "section");
}

void MaEdit::addSection(LONG to, int toSection, LONG from, int fromSection) {
  if (code) return;
  if (PrScriptAddSectionData(to, toSection, 0, from, fromSection, 0) != 0) scriptError(__LINE__, to, "section copy");
}

// A null fromKey counts as "no source", which fits table rows without a driver key. The target
// ends up equal to the source or absent, not with an old value.
void MaEdit::copyOrRemove(LONG to, int toSection, const char* toKey, LONG from, int fromSection, const char* fromKey) {
  std::string value;
  if (fromKey && get(from, fromSection, fromKey, &value))
    set(to, toSection, toKey, value, true);
  else
    remove(to, toSection, toKey);
}

// Gives -1 for a missing flag and -2 for one that is not a number, else its value. A malformed
// flag is only logged and does not stop the request.
long MaEdit::flag(const char* key) {
  std::string value;
  if (!get(script, kSecFlags, key, &value)) return -1;
  if (!PrMAIsNumberIn(value, 0, 0x7FFFFFFF)) {
    PrMALogRecord(kNotANumber, kMaModule, __LINE__, 0, key);
    return -2;
  }
  return std::atol(value.c_str());
}

long MaEdit::typeFlag(const char* suffix) { return flag((std::string(row().prefix) + suffix).c_str()); }

// The key survives only if the flag is exactly 1. The result lets callers drop keys that depend on
// this one.
bool MaEdit::keptBy(const char* flagKey, LONG handle, int section, const char* key) {
  if (flag(flagKey) == 1) return true;
  remove(handle, section, key);
  return false;
}

bool ConvertHoldResumeTime(const std::string& value, std::string* converted) {
  const std::string v = PrMACleanValue(value.c_str());
  // The check must come first: substr throws when its start lies past the end of a short text.
  if (PrMACheckParam(PRMA_CHECK_HOLD_TIME, v.c_str()) != PRMA_OK) return false;
  const int hour = std::atoi(v.substr(0, 2).c_str());
  const int minute = std::atoi(v.substr(2, 2).c_str());
  // Seven characters mean hour, minute and a day count in the last three; without them the count
  // is 0 and the result is just the hour and minute, as in "0930".
  const int days = v.size() == 7 ? std::atoi(v.substr(4).c_str()) : 0;
  char text[32];
  if (days == 0) {
    std::snprintf(text, sizeof text, "%.2d%.2d", hour, minute);
  } else {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // FILETIME counts 100-nanosecond steps from 1601, so it is divided down to seconds and moved
    // to the 1970 start of time_t. The days are added before the conversion to local time, so
    // month and year ends come out right: 2 days from the 30th of a 31-day month give day 01 of
    // the next.
    const time_t then = static_cast<time_t>(ticks / 10000000ULL - 11644473600ULL) + static_cast<time_t>(days) * 86400;
    struct tm local;
    localtime_r(&then, &local);
    // The order is hour, minute, day, month and four-digit year, 12 digits in all.
    std::snprintf(text, sizeof text, "%.2d%.2d%.2d%.2d%.4d", hour, minute, local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900);
  }
  *converted = text;
  return true;
}

int SubPrMappedPrintBinName(const char* printer, const char* binCode, std::string* name) {
  name->clear();
  const WORD number = binNumber(binCode ? binCode : "");
  // With no output buffer the calls return only the counts, which size the two arrays.
  const int count = DeviceCapabilitiesA(printer, nullptr, DC_BINS, nullptr, nullptr);
  const int names = DeviceCapabilitiesA(printer, nullptr, DC_BINNAMES, nullptr, nullptr);
  // A printer that can't be asked is logged but not treated as an error: the name stays empty and
  // the caller leaves the bin out.
  if (count < 0 || names < 0) {
    PrMALogRecord(0xC40105C2, kMaModule, __LINE__, GetLastError(), printer);
    return PRMA_OK;
  }
  // Numbers and names are matched by position, so lists of different length can't be used.
  if (count != names || count == 0) return PRMA_OK;
  std::vector<WORD> bins(static_cast<size_t>(count));
  std::vector<char> texts(static_cast<size_t>(names) * 24);
  // The counts are compared again after filling, because a driver that answers differently the
  // second time would break the pairing.
  if (DeviceCapabilitiesA(printer, nullptr, DC_BINS, reinterpret_cast<LPSTR>(bins.data()), nullptr) != count ||
      DeviceCapabilitiesA(printer, nullptr, DC_BINNAMES, texts.data(), nullptr) != names) {
    PrMALogRecord(0xC40105C2, kMaModule, __LINE__, GetLastError(), printer);
    return PRMA_OK;
  }
  for (int i = 0; i < count; ++i)
    if (bins[static_cast<size_t>(i)] == number) {
      // A name that fills its 24 bytes has no terminating zero, so its length is bounded. The
      // first bin with the number wins.
      name->assign(texts.data() + i * 24, strnlen(texts.data() + i * 24, 24));
      return PRMA_OK;
    }
  return PRMA_OK;
}

// Works on the script and environment in memory and must run before they are copied. The print
// environment is edited for every request, the other parts only for files that are wanted. The
// tests for >= 0 keep types without such a section from using -1 as a section number.
void EditByScript(MaEdit& e) {
  editPrinter(e);
  if (e.wanted(PRMA_JOB_FILE)) editJob(e);
  if (e.wanted(PRMA_ARCHIVE_FILE)) editArchive(e);
  if (e.wanted(PRMA_FAX_FILE)) faxDefaults(e, kSecFax);
  if (e.wanted(PRMA_DELIVERY_FILE) && e.row().destination >= 0) editDelivery(e);
  if (e.wanted(PRMA_PDF_FILE) && e.row().pdf >= 0) editPdf(e);
}

void EditAfterCopy(MaEdit& e) {
  const bool noCopies = e.request->dwMode & PRMA_MODE_NO_COPIES;
  const LONG print = e.file(PRMA_PRINT_FILE);
  // The four keys are replaced by the environment's raw text, so quotes and blanks arrive as they
  // are stored there. A key the environment lacks stays removed.
  for (const char* key : {"MEDDIR", "MEDSUF", "OVLPDIR", "OVLPSUF"}) {
    e.remove(print, kSecPrinter, key);
    std::string value;
    if (e.get(e.env, kSecPrinter, key, &value, true)) e.set(print, kSecPrinter, key, value);
  }
  e.remove(print, kSecPrinter, "OVLPNAME");
  if (noCopies) e.remove(print, kSecPrinter, "COPYG");
  e.set(print, kSecPrinter, "MEDCNT", "1");
  if (e.wanted(PRMA_JOB_FILE)) {
    const LONG job = e.file(PRMA_JOB_FILE);
    std::string saveTime, saveDay;
    // When both keys exist savetime is deleted and written anew with the same value; with only one
    // of them nothing is touched.
    if (e.get(job, kSecJob, "saveday", &saveDay) && e.get(job, kSecJob, "savetime", &saveTime)) {
      e.remove(job, kSecJob, "savetime");
      e.set(job, kSecJob, "savetime", saveTime);
    }
    if (noCopies) e.remove(job, kSecJob, "copynum");
  }
  if (e.wanted(PRMA_ARCHIVE_FILE)) {
    const LONG file = e.file(PRMA_ARCHIVE_FILE);
    e.remove(file, kSecArchive, "OVL-NAME");
    std::string ovl;
    // The overlay name is written only if the mode allows it and the script's OVL is exactly "N".
    // In other cases the copied OVL-NAME stays removed.
    if (!(e.request->dwMode & PRMA_MODE_NO_OVERLAY_NAME) && e.get(e.script, kSecEnvironment, "OVL", &ovl) &&
        ovl == "N") {
      const std::string name = overlayName(e);
      if (!name.empty()) e.set(file, kSecArchive, "OVL-NAME", name);
    }
    // The count is brought into line with the copied receivers here. With a list file this is
    // skipped, since receiversFromFile writes its own count later.
    if (!given(e.request->pArchiveFaxReceiverFile) && !e.code && PrScriptResetRECEIVERCount(file, kSecFax) != 0)
      e.scriptError(__LINE__, file, "RECEIVERS");
  }
  if (e.wanted(PRMA_FAX_FILE) && !given(e.request->pFaxReceiverFile) && !given(e.request->pFaxReceiver) && !e.code &&
      PrScriptResetRECEIVERCount(e.file(PRMA_FAX_FILE), kSecFax) != 0)
    e.scriptError(__LINE__, e.file(PRMA_FAX_FILE), "RECEIVERS");
}

// Runs on the copies after EditAfterCopy, so the request's values replace those of the script and
// the defaults.
void EditByParameter(MaEdit& e) {
  const PrMAParam* r = e.request;
  const LONG print = e.file(PRMA_PRINT_FILE);
  std::string title;
  if (given(r->pTitle)) {
    title = clean(r->pTitle);
    // PrCmnChgValidFileName changes the text in place, so it gets a writable copy with its own
    // terminating zero. The changed title is used for the print, job, archive and PDF files alike,
    // which keeps them the same.
    std::vector<char> buffer(title.begin(), title.end());
    buffer.push_back('\0');
    PrCmnChgValidFileName(buffer.data(), "-");
    title = buffer.data();
    e.set(print, kSecPrinter, "PRTID", title, true);
  }
  std::string holdTime;
  if (e.wanted(PRMA_JOB_FILE) && given(r->pHoldResumeTime) && e.type() != 2 &&
      !ConvertHoldResumeTime(r->pHoldResumeTime, &holdTime))
    e.fail(__LINE__, PRMA_BAD_VALUE, "hold resume time", kNotANumber);
  // Type 6 takes the request's driver only with output kind 2; otherwise its PRTDRV stays as
  // copied.
  if (given(r->pPrinterDriver) && (e.type() != 6 || r->dwFileOutputKind == 2))
    e.set(print, kSecPrinter, "PRTDRV", clean(r->pPrinterDriver), true);
  // The check stands between writing the request's driver and the removal for PRMA_MODE_NO_PRTDRV.
  // Moved up, it would miss the request's driver; moved down, that mode would make type 2 fail.
  if (e.type() == 2 && !e.code && !e.keyExists(print, kSecPrinter, "PRTDRV"))
    e.fail(__LINE__, PRMA_NO_DRIVER, "PRTDRV", dwInternalErrorLogMsgNo(PRMA_NO_DRIVER));
  if (r->dwMode & PRMA_MODE_NO_PRTDRV) e.remove(print, kSecPrinter, "PRTDRV");
  if (e.type() == 1) editCopies(e);
  if (e.pdfRoute() && given(r->pFileFolder)) e.set(print, kSecPrinter, "STREAMFILE", clean(r->pFileFolder), true);
  const char* media = given(r->pMediaDir1) ? r->pMediaDir1 : given(r->pMediaDir2) ? r->pMediaDir2 : r->pMediaDir3;
  if (given(media)) e.set(print, kSecPrinter, "MEDIADIR", clean(media), true);
  editPaperBin(e);
  const PrRepAttr* sideAttr = givenAttr(e, PRRA_PRINT_SIDE);
  // An attribute replaces the request's print side: SIDE is removed first and stays away if the
  // attribute has no current value.
  if (sideAttr) e.remove(print, kSecPrinter, "SIDE");
  const char* side = sideAttr ? sideAttr->pCurValue : r->pPrintSide;
  if (given(side)) e.set(print, kSecPrinter, "SIDE", clean(side));
  std::string formKind;
  const bool cForms = e.get(print, kSecPrinter, "FORMKIND", &formKind) && formKind == "C";
  // The order counts: the banner bin depends on the banner and on the PRTDRV settled above.
  if (e.wanted(PRMA_JOB_FILE)) {
    editJobValues(e, title, holdTime);
    editBannerBin(e, cForms);
  }
  if (e.wanted(PRMA_ARCHIVE_FILE)) editArchiveValues(e, title);
  if (e.wanted(PRMA_FAX_FILE))
    editFaxValues(e, e.file(PRMA_FAX_FILE), r->pFaxSender, r->pFaxSubject, r->pFaxComment, r->pFaxReceiverFile,
                  r->pFaxReceiver);
  if (e.wanted(PRMA_DELIVERY_FILE) && e.row().destination >= 0) editDeliveryValues(e);
  if (e.wanted(PRMA_PDF_FILE)) editPdfValues(e, title);
}

void ReadBackNumbers(MaEdit& e) {
  const LONG print = e.file(PRMA_PRINT_FILE);
  auto lookUp = [&](const PrAssocStr* table, int count, bool found, const std::string& word, DWORD* out) {
    // A missing key is looked up as null and not as an empty word, so the table routine can tell
    // them apart. If no row comes back the request fails and its number is left unchanged.
    const PrAssocStr* row = PrAssocStrGetData(table, count, found ? word.c_str() : nullptr, 0);
    if (!row) {
      e.fail(__LINE__, PRMA_BAD_VALUE, word.c_str(), kNotANumber);
      return;
    }
    *out = row->dwValue;
  };
  std::string compact, side, change;
  bool found = e.get(print, kSecPrinter, "CMPCTTYPE", &compact);
  lookUp(PrMACmpctTypeNumAssocTable, 5, found, compact, &e.request->dwCompactType);
  found = e.get(print, kSecPrinter, "SIDE", &side);
  lookUp(PrMAPrintSideNumAssocTable, 3, found, side, &e.request->dwPrintSideNo);
  // The attribute's current value comes first, then pSideChange, then the script's PCHANGEFLAG.
  // Unlike the print side, an attribute without a current value does not end the search.
  const char* changeValue = currentOf(givenAttr(e, PRRA_SIDE_CHANGE));
  if (!changeValue) changeValue = e.request->pSideChange;
  found = changeValue != nullptr;
  if (found)
    change = clean(changeValue);
  else
    found = e.get(e.script, kSecFlags, "PCHANGEFLAG", &change);
  lookUp(PrMASideChangeAssocTable, 3, found, change, &e.request->dwSideChangeNo);
}
