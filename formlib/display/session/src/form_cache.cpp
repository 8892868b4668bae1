// The session's form cache: forms read through the form-definition reader
// stay in memory in MEDTs after their last user, on the registered,
// keep-longer or ordinary list, so that the next request that names one
// needs no read; the oldest ordinary form makes room first.
#include "form_cache.h"

#include <cstring>
#include <vector>

#include "display_api.h"
#include "frame_controls.h"
#include "window_calls.h"
#include "window_info.h"
#include "window_layer.h"

namespace {

// Size of the resolved-name buffer, terminator included. The fallback copy in fileNameOf stops at
// 259 characters, so the last byte of the caller's zeroed buffer still ends the text.
constexpr DWORD kResolvedName = 260;
constexpr int kNameLength = 8;

// The cast holds only while links is the first member of MEDT. A null link comes out as a null
// form, which takeFree relies on when the pool is empty.
MEDT* medtOf(MdListLinks* links) { return reinterpret_cast<MEDT*>(links); }

// A name ends at the limit, at a NUL or at the first blank, so "ABC" and "ABC     " both have
// length 3.
size_t nameLength(const char* name, size_t limit) {
  size_t n = 0;
  while (n < limit && name[n] && name[n] != ' ') ++n;
  return n;
}

// The registered flag is tested first and so wins over the keep-longer flag. A form with neither
// flag is ordinary.
MdListHead* listOfClass(WCT* session, const MEDT* form) {
  if (form->flags & MD_MEDT_REGISTERED) return &session->registeredForms;
  if (form->flags & MD_MEDT_KEEP_LONGER) return &session->keptForms;
  return &session->ordinaryForms;
}

MEDT* findIn(MdListHead* list, const char* name, const char* path) {
  for (MdListLinks* l = list->first; l; l = l->next)
    if (MdfFormKeyMatches(medtOf(l), name, path)) return medtOf(l);
  return nullptr;
}

// Returns null when the pool is empty. The MEDT still holds the values of its last use, so callers
// overwrite everything but the links.
MEDT* takeFree(WCT* session) {
  MdListLinks* node = MdfListPopFront(&session->formPool.freeList);
  if (node) --session->formPool.freeCount;
  return medtOf(node);
}

// The form must be off every other list before this call, because the same links member now chains
// it into the free list.
void giveFree(WCT* session, MEDT* form) {
  MdfListPushFront(&session->formPool.freeList, &form->links);
  ++session->formPool.freeCount;
}

// The reader's target code for the session's record code.
BYTE targetCode(const WCT* session) {
  if (session->codeKind == 16) return 6;
  switch (session->recordCodeKind) {
    case 0: return 4;
    case 1: case 3: case 4: return 3;
    case 5:
      // Only this branch can yield 128, the value that keeps a form in its own code and may make
      // MdfReadForm read it a second time.
      switch (session->codeType) {
        case 3: return 0;
        case 4: return 1;
        case 5: return 2;
        case 6: return 128;
        default: return 0;
      }
    default: return 0;
  }
}

// The numeric representation of zoned numbers in the record code: ASCII
// (2), ASCII with overpunch (3), EBCDIC (1) for VUD records; 0 lets the
// reader keep the file's for a form kept in its own code.
BYTE targetRepresentation(const WCT* session, BYTE target) {
  // This test has to precede the next one: 128 arises only with record kind 5, which would
  // otherwise answer 1.
  if (target == 128) return 0;
  if (session->recordCodeKind == 5) return 1;
  // The low bit of the code option selects between the two ASCII forms: 0 gives 2, 1 gives 3.
  return static_cast<BYTE>(2 + (session->codeOption & 1));
}

// The file name of a form: its path, or its name with the session's form
// suffix, resolved against the session's form folders.
void fileNameOf(const WCT* session, const char* name, const char* path, char* resolved) {
  // Room for the longest case: 8 name characters, a dot, 3 suffix characters and the NUL make 13.
  // The zero fill supplies the NUL.
  char file[kNameLength + 5] = {};
  const char* plain = path;
  // A path is used as given, without a suffix. Without a path the name must not be null.
  if (!path) {
    size_t n = nameLength(name, kNameLength);
    std::memcpy(file, name, n);
    const char* suffix = session->windowInfo ? session->windowInfo->formSuffix : "";
    const size_t s = nameLength(suffix, 3);
    // An empty or blank suffix adds no dot either. Name "ORDER" with suffix "FRM" gives
    // "ORDER.FRM", with an empty suffix just "ORDER".
    if (s) {
      file[n++] = '.';
      std::memcpy(file + n, suffix, s);
    }
    plain = file;
  }
  const char* folders = session->formDirectory ? session->formDirectory : "";
  // When the folders do not resolve the name, the plain name itself is handed to the reader.
  if (MdfResolvePath(folders, plain, resolved, kResolvedName, session->urlOptions) != 0)
    std::strncpy(resolved, plain, kResolvedName - 1);
}

INT readInto(const WCT* session, MdFormWork* work, const char* file, BYTE target) {
  // Clears the reader's context together with its directory and blocks, so a block that still
  // holds an earlier read must go through releaseReader first.
  std::memset(work, 0, sizeof *work);
  work->context.loadTables = 1;
  work->context.fixup = 1;
  work->context.callerBlocks = 0;
  work->context.failFree = 2;
  work->context.directory = work->directory;
  work->context.blocks = work->blocks;
  // The reader takes its substitutes as NUL-terminated texts.
  const BYTE single[2] = {session->fillSingle ? session->fillSingle : BYTE(' '), 0};
  // The first fill byte decides for both: if it is zero, the pair becomes 81 40, the Shift-JIS
  // double-byte blank, whatever the second fill byte holds.
  const BYTE pair[3] = {session->fillDouble[0] ? session->fillDouble[0] : BYTE(0x81),
                        session->fillDouble[0] ? session->fillDouble[1] : BYTE(0x40), 0};
  FormDefRequest request{};
  request.name = file;
  request.sub1 = single;
  request.sub2 = pair;
  request.openMode = 1;
  request.target = target;
  request.targetNum = targetRepresentation(session, target);
  request.options = session->urlOptions;
  FormDefDiag diag{};
  diag.quiet = 1;
  return fcrmain(&request, &work->context, &diag, 1);
}

// Gives back what the reader allocated but not the work block itself, which the caller frees
// afterwards.
LONG releaseReader(MdFormWork* work) {
  FormDefDiag diag{};
  diag.quiet = 1;
  return fcmfree(&work->context, &diag, 1) == 0 ? 0 : -1;
}

// Frees a form that never reached the cache: -5 when freeing failed.
LONG dropRead(MEDT* form, LONG result) { return MdfFreeForm(form) == 0 ? result : -5; }

// A heap copy of the form's path as its key, or its name.
LONG setKey(MEDT* form, const char* name, const char* path) {
  // The zeroed first name byte is what marks a path key for MdfFormKeyMatches and MdfFreeForm. It
  // also pads a short name with NULs.
  std::memset(&form->key, 0, sizeof form->key);
  if (path) {
    char* copy = MdfHeapCopy(path);
    if (!copy) return -1;
    form->key.address = copy;
    return 0;
  }
  std::memcpy(form->key.inlineName, name, nameLength(name, kNameLength));
  return 0;
}

}  // namespace

// A path request matches only path keys and a name request only name keys. Paths are compared
// exactly as the caller wrote them, before any folder is resolved, so two spellings of one file
// are two cached forms. Names are compared up to the first blank or NUL.
bool MdfFormKeyMatches(const MEDT* form, const char* name, const char* path) {
  const bool byPath = form->key.inlineName[0] == 0;
  if (path) return byPath && form->key.address && std::strcmp(form->key.address, path) == 0;
  if (byPath || !name) return false;
  const size_t a = nameLength(form->key.inlineName, kNameLength), b = nameLength(name, kNameLength);
  return a == b && std::memcmp(form->key.inlineName, name, a) == 0;
}

// Fills exactly 8 bytes, padded with blanks and without a terminator. With no window, form or key
// the result is all blanks.
void MdfShownFormName(const PCT* window, char name[8]) {
  std::memset(name, ' ', 8);
  const MEDT* form = window ? window->form : nullptr;
  if (!form) return;
  if (form->key.inlineName[0]) {
    std::memcpy(name, form->key.inlineName, nameLength(form->key.inlineName, kNameLength));
    return;
  }
  // A form loaded by its path is named by the path's base name.
  if (!form->key.address) return;
  char base[9] = {};
  MdfBaseName(form->key.address, base, 8);
  std::memcpy(name, base, std::strlen(base));
}

WORD MdfFormRecordLength(const MEDT* form) {
  const BYTE* h = form->definition;
  // The length is stored low byte first: bytes 50 01 (hex) give 0x0150, or 336. A form without a
  // definition answers 0, which passes every record area check.
  return h ? static_cast<WORD>(h[24] | h[25] << 8) : 0;
}

// The options byte is compared as a whole here, unlike the single-bit tests elsewhere: 4 is
// refused, and 8 is accepted only with a byte 13 below 5.
bool MdfFormKindOk(const BYTE* header) {
  if (header[MD_H_KIND] & 0xA0) return false;
  if (header[MD_H_OPTIONS] == 4) return false;
  if (header[MD_H_OPTIONS] == 8 && header[13] >= 5) return false;
  return true;
}

// The needed edition depends on the layout bit. Edition 6 with the bit set supports 100 to 400 but
// not 500 or 600; edition 9 without it supports 100 to 400 and 600 but not 500.
int MdfFormSupports(const BYTE* header, int feature) {
  const bool first = header[MD_H_LAYOUT] & 0x10;
  const int edition = header[13];
  switch (feature) {
    case 100: case 200: return edition >= (first ? 5 : 9);
    case 300: case 400: return edition >= (first ? 6 : 9);
    case 500: return !first && edition >= 11;
    case 600: return !first && edition >= 8;
    default: return 0;
  }
}

// Turns a negative result of MdfLoadForm into its two-character code. A failed free, -5, has no
// case of its own and shares "CX" with unknown values.
const char* MdfLoadFormCode(LONG result) {
  switch (result) {
    case -1: return "22";
    case -2: return "C8";
    case -3: return "38";
    case -4: return "21";
    case -6: return "08";
    default: return "CX";
  }
}

namespace {

// The status line shows its busy text while the reader runs, and its
// earlier message again afterwards.
class BusyStatus {
 public:
  // The earlier message is saved in the initializer list, before the body replaces it.
  explicit BusyStatus(WCT* session) : session_(session), message_(session->statusMessage) {
    MdwSetStatusText(session_, 1);
  }
  ~BusyStatus() { MdwSetStatusText(session_, message_); }
  // Not copyable, since each copy would set the status text again when destroyed.
  BusyStatus(const BusyStatus&) = delete;
  BusyStatus& operator=(const BusyStatus&) = delete;

 private:
  WCT* session_;
  WORD message_;
};

}  // namespace

LONG MdfConvertFormKeys(WCT* session, MEDT* form) {
  BYTE* header = form->definition;
  // The converted mark makes a repeated call harmless to the names: a caller may register the same
  // definition block again after its names were converted.
  if (session->recordCodeKind != 5 || !header || (header[FORMDEF_H_CODE] & MD_H_CODE_CONVERTED)) return 0;
  MdFormView view;
  if (MdfFormViewOf(header, form->work, &view) != 0) return -1;
  const MdTerm& keys = view.terms[MD_TERM_KEYS];
  // The table is a count byte followed by that many entries. A count of 3 needs 1 + 3 *
  // MD_KEY_ENTRY bytes, and a table too short for its count is refused before anything is written.
  if (keys.length && 1u + DWORD(keys.data[0]) * MD_KEY_ENTRY > keys.length) return -1;
  // The mark is set before the names are converted, so that after a partial failure the names
  // already done are not converted twice.
  header[FORMDEF_H_CODE] |= MD_H_CODE_CONVERTED;
  if (!keys.length) return 0;
  // The names of the key table and of the key lists behind it; the display
  // area lives in the reader's (or the caller's) writable block.
  std::vector<BYTE*> names = MdfKeyListNames(MdfKeyListsOf(header, form->work));
  // The entries start behind the count byte, and each has its 4-byte name at offset 2.
  auto* entry = const_cast<BYTE*>(keys.data + 1);
  for (BYTE n = keys.data[0]; n; --n, entry += MD_KEY_ENTRY) names.push_back(entry + 2);
  if (names.empty()) return 0;
  MdConversionHandle* handle = MdwOpenConversion(MD_CODE_SJIS, MD_CODE_VUD, session);
  if (handle == MdNoConversion()) return -1;
  LONG result = 0;
  for (BYTE* name : names) {
    // The conversion goes to a buffer of 8 bytes for 4 bytes of input, so a name that grows is
    // noticed by its length and the original is still intact.
    BYTE converted[8] = {};
    MdConversionRun run{name, converted, 4, sizeof converted, 0};
    if (MdwConvertRun(handle, &run) != 0 || run.outputLength != 4) {
      result = -1;  // a name that does not convert one to one stays as it is
      continue;
    }
    std::memcpy(name, converted, 4);
  }
  MdwCloseConversion(handle);
  return result;
}

// On success the form owns the work block and its definition points into it; key, links and tables
// are still empty. Failures are -1 for an unreadable form, -3 for a refused kind, -4 for no memory
// and -5 when freeing failed.
LONG MdfReadForm(WCT* session, const char* name, MEDT* form, const char* path) {
  auto* work = static_cast<MdFormWork*>(MdwHeapAlloc(sizeof(MdFormWork)));
  if (!work) return -4;
  // Placed after the allocation, so running out of memory leaves the status line alone. Every
  // return below restores the message through the destructor.
  const BusyStatus busy(session);
  char file[kResolvedName] = {};
  fileNameOf(session, name, path, file);
  BYTE target = targetCode(session);
  if (readInto(session, work, file, target) < 0) {
    MdwHeapFree(work);
    return -1;
  }
  const BYTE* header = work->directory[FORMDEF_CONVERTED].data;
  // A form kept in its own code whose code nibble is not a VUD code is read
  // again into the code that the session's conversion option names.
  if (header && target == 128 && (header[FORMDEF_H_CODE] & 0x0F) > 2) {
    // The first read must be released before readInto clears the context that fcmfree works from.
    if (releaseReader(work) != 0) {
      MdwHeapFree(work);
      return -5;
    }
    // Options 0 to 2 are used as they are, any larger value becomes 0. None of them is 128, so
    // there is no third read.
    target = session->conversionOption <= 2 ? session->conversionOption : 0;
    if (readInto(session, work, file, target) < 0) {
      MdwHeapFree(work);
      return -1;
    }
    header = work->directory[FORMDEF_CONVERTED].data;
  }
  *form = MEDT{};
  // The form takes the work block before the header is checked, so that dropRead releases it on
  // the refusals below.
  form->work = work;
  form->definition = const_cast<BYTE*>(header);
  if (!header) return dropRead(form, -1);
  if (!MdfFormKindOk(header)) return dropRead(form, -3);
  form->flags = static_cast<WORD>(((header[MD_H_CLASS] & 0x80) ? MD_MEDT_KEEP_LONGER : MD_MEDT_ORDINARY) |
                                  ((header[MD_H_LAYOUT] & 0x10) ? MD_MEDT_FIRST_KIND : MD_MEDT_SECOND_KIND));
  // The result is not used: a key name that cannot be converted does not make the read fail.
  MdfConvertFormKeys(session, form);
  return 0;
}

// Reads a form that the session holds outside the cache lists. The session's pointers are
// overwritten, so an earlier form has to be given back with MdfFreeSessionForm first.
LONG MdfReadSessionForm(WCT* session, const char* name, const char* path) {
  MEDT form;
  const LONG r = MdfReadForm(session, name, &form, path);
  if (r == -3) return -2;
  if (r < 0) return r;
  // A form of the first kind is accepted here only with option bit 0x04 set, the reverse of the
  // test in MdfRegisterForm.
  if ((form.flags & MD_MEDT_FIRST_KIND) && !(form.definition[MD_H_OPTIONS] & 0x04)) {
    MdfFreeForm(&form);
    return -2;
  }
  session->ownFormDefinition = form.definition;
  session->ownFormWork = form.work;
  std::memset(session->ownFormKey, 0, sizeof session->ownFormKey);
  if (name) std::memcpy(session->ownFormKey, name, nameLength(name, kNameLength));
  return 0;
}

LONG MdfFreeSessionForm(WCT* session) {
  if (!session->ownFormWork) return 0;
  // A temporary MEDT lets MdfFreeForm do the work. Its zero flags mean not registered, so the
  // reader's blocks are released too.
  MEDT form{};
  form.work = static_cast<MdFormWork*>(session->ownFormWork);
  form.definition = static_cast<BYTE*>(session->ownFormDefinition);
  // Cleared before the free, so a failed free is not tried again by a later call.
  session->ownFormWork = session->ownFormDefinition = nullptr;
  return MdfFreeForm(&form);
}

// Frees what the MEDT owns, but not the MEDT, its menu or its place on a list; those stay with the
// caller.
LONG MdfFreeForm(MEDT* form) {
  // Every pointer is cleared as it is freed, so that a failure part-way
  // leaves nothing that a later free would free twice.
  if (form->key.inlineName[0] == 0 && form->key.address) {
    const LONG r = MdwHeapFree(const_cast<char*>(form->key.address));
    form->key.address = nullptr;
    if (r != 0) return -1;
  }
  // A registered form's definition belongs to the program that registered it and is left alone.
  if (!(form->flags & MD_MEDT_REGISTERED) && form->work) {
    const LONG r = releaseReader(form->work);
    form->definition = nullptr;
    if (r != 0) return -1;
    const LONG f = MdwHeapFree(form->work);
    form->work = nullptr;
    if (f != 0) return -1;
  }
  // The sub-tables are reached through the fit block, so they go before the loop below frees it.
  if (MdfFreeSubTables(form->fit) != 0) return -1;
  void** blocks[] = {reinterpret_cast<void**>(&form->bnt), reinterpret_cast<void**>(&form->itemMap),
                     reinterpret_cast<void**>(&form->itt), reinterpret_cast<void**>(&form->fit)};
  for (void** b : blocks) {
    if (!*b) continue;
    const LONG r = MdwHeapFree(*b);
    *b = nullptr;
    if (b == blocks[3]) form->fitElements = nullptr;
    if (r != 0) return -1;
  }
  form->fitElements = nullptr;
  return 0;
}

// Returns -1 when no form can go and -2 when freeing failed. After 0 the free list holds at least
// one MEDT, so the caller's next takeFree succeeds.
LONG MdfEvictForm(WCT* session) {
  MEDT* victim = nullptr;
  MdListHead* list = nullptr;
  // Kept forms are considered only when no ordinary form qualifies. Registered forms and forms in
  // use are not candidates.
  for (MdListHead* l : {&session->ordinaryForms, &session->keptForms}) {
    // Forms are pushed at the front, so walking from the last link finds the one that has been on
    // the list longest.
    for (MdListLinks* n = l->last; n && !victim; n = n->previous)
      if (medtOf(n)->useCount == 0) victim = medtOf(n);
    if (victim) {
      list = l;
      break;
    }
  }
  if (!victim) return -1;
  if (MdfFreeForm(victim) != 0) return -2;
  if (victim->menu) {
    if (MdwDestroyMenus(&MdfMenuEntryOf(victim->menu)->record) != 0) return -2;
    MdfPoolGive(&session->menuPool, &victim->menu->links);
    victim->menu = nullptr;
  }
  // Unlinked only after everything was freed; on a failure above, the MEDT stays on its list.
  MdfListUnlink(list, &victim->links);
  giveFree(session, victim);
  return 0;
}

// Frees forms in use as well, whatever their use count, so no window may touch its form
// afterwards. The first failure stops the loop with that form still listed.
LONG MdfFreeAllForms(WCT* session) {
  for (MdListHead* l : {&session->keptForms, &session->ordinaryForms, &session->registeredForms,
                        &session->formsInUse}) {
    while (MdListLinks* n = l->first) {
      if (MdfFreeForm(medtOf(n)) != 0) return -1;
      MdfListUnlink(l, n);
      giveFree(session, medtOf(n));
    }
  }
  return 0;
}

void MdfReleaseForm(WCT* session, MEDT* form) {
  // A form without users is on its cache list already.
  if (!form->useCount || --form->useCount) return;
  // Reached only when the last user leaves: a count of 2 drops to 1 and returns above, a count of
  // 1 drops to 0 and moves the form. At the front of its list it is the last that MdfEvictForm
  // would pick.
  MdfListUnlink(&session->formsInUse, &form->links);
  MdfListPushFront(listOfClass(session, form), &form->links);
}

// Returns 1 when a use was added, which the caller gives back with MdfReleaseForm, and 0 when the
// window already shows the form and the count is unchanged. Negative results are those that
// MdfLoadFormCode translates.
LONG MdfLoadForm(WCT* session, PCT* window, const char* name, MEDT** out, const char* path) {
  *out = nullptr;
  if (window && window->form && MdfFormKeyMatches(window->form, name, path)) {
    *out = window->form;
    return 0;
  }
  // A size of 0 switches the length check off. Otherwise an area of 100 bytes with a form record
  // of 120 gives -6.
  const DWORD recordArea = window ? window->recordSize : 0;
  for (MdListHead* l : {&session->registeredForms, &session->keptForms, &session->ordinaryForms,
                        &session->formsInUse}) {
    MEDT* found = findIn(l, name, path);
    if (!found) continue;
    // Checked before the unlink, so a refused request leaves the cached form where it was.
    if (recordArea && recordArea < MdfFormRecordLength(found)) return -6;
    MdfListUnlink(l, &found->links);
    // A cached form may still lack its tables; they are built at its first use. If that fails, the
    // MEDT is already off its list and goes to the pool.
    if (!found->fit) {
      const LONG built = MdfBuildFormTables(found, session);
      if (built < 0) {
        const LONG freed = MdfFreeForm(found);
        giveFree(session, found);
        return freed == 0 ? (built == -3 ? -3 : built == -4 ? -4 : -1) : -5;
      }
    }
    MdfListPushFront(&session->formsInUse, &found->links);
    ++found->useCount;
    *out = found;
    return 1;
  }
  // The form is read into a local MEDT and takes a pool entry only after every check, so a bad
  // file does not push a good form out of the cache.
  MEDT read;
  const LONG r = MdfReadForm(session, name, &read, path);
  if (r < 0) return r;
  if (recordArea && recordArea < MdfFormRecordLength(&read)) return dropRead(&read, -6);
  const LONG built = MdfBuildFormTables(&read, session);
  if (built < 0) return dropRead(&read, built);
  MEDT* form = takeFree(session);
  if (!form) {
    const LONG e = MdfEvictForm(session);
    if (e < 0) return dropRead(&read, e == -1 ? -2 : -5);
    form = takeFree(session);
  }
  // The assignment below would overwrite the links of the pool entry with those of the local copy,
  // so they are saved and put back.
  const MdListLinks links = form->links;
  *form = read;
  form->links = links;
  if (setKey(form, name, path) != 0) {
    const LONG freed = MdfFreeForm(form);
    giveFree(session, form);
    return freed == 0 ? -4 : -5;
  }
  form->useCount = 1;
  MdfListPushFront(&session->formsInUse, &form->links);
  *out = form;
  return 1;
}

// Leaves use counts and lists untouched. When *readNow is 1 the form is on no list yet, and the
// caller must link it or free it and return it to the pool.
LONG MdfFindOrReadForm(WCT* session, MpFeedbackArea* feedback, MEDT** out, BYTE* readNow) {
  *out = nullptr;
  *readNow = 0;
  // The feedback area's name field need not end in a NUL, so it is copied into a buffer one byte
  // longer.
  char name[kNameLength + 1] = {};
  std::memcpy(name, feedback->formName, kNameLength);
  const char* path = feedback->formNamePointer;
  const char* byName = path ? nullptr : name;
  for (MdListHead* l : {&session->registeredForms, &session->keptForms, &session->ordinaryForms,
                        &session->formsInUse})
    if (MEDT* found = findIn(l, byName, path)) {
      *out = found;
      return 0;
    }
  // Sets the code in the feedback area and yields -1 through the comma operator, so each failure
  // is a single return.
  auto fail = [&](char first, char second, int site) { return MdfSetCode(feedback, first, second, site), -1; };
  auto readFailure = [&](LONG r) {
    switch (r) {
      case -5: return fail('C', 'X', 819);
      case -4: return fail('2', '1', 818);
      case -3: return fail('3', '8', 817);
      case -2: return fail('C', '8', 816);
      default: return fail('2', '2', 815);
    }
  };
  MEDT read;
  LONG r = MdfReadForm(session, byName, &read, path);
  if (r < 0) return readFailure(r);
  // The tables are built now, so that a damaged form is refused before it
  // is cached.
  r = MdfBuildFormTables(&read, session);
  if (r < 0) return readFailure(dropRead(&read, r));
  MEDT* form = takeFree(session);
  if (!form) {
    const LONG e = MdfEvictForm(session);
    if (e < 0) {
      MdfFreeForm(&read);
      return e == -1 ? fail('C', '8', 820) : fail('C', 'X', 821);
    }
    form = takeFree(session);
  }
  const MdListLinks links = form->links;
  *form = read;
  form->links = links;
  if (setKey(form, byName, path) != 0) {
    MdfFreeForm(form);
    giveFree(session, form);
    return fail('C', 'X', 826);
  }
  int menuCode = 0;
  MdfBindFormMenu(session, feedback, form, &menuCode);
  // Success is judged by the menu code and not by the return value of MdfBindFormMenu.
  if (menuCode) {
    MdfFreeForm(form);
    giveFree(session, form);
    return menuCode == 1 ? fail('2', '2', 822) : menuCode == 2 ? fail('F', '5', 823) : fail('C', 'X', 824);
  }
  *out = form;
  *readNow = 1;
  return 0;
}

void MdfPreloadForm(WCT* session, MdRequestNode* node) {
  MpFeedbackArea* feedback = node->body.request.feedbackArea;
  MEDT* form = nullptr;
  BYTE readNow = 0;
  if (MdfFindOrReadForm(session, feedback, &form, &readNow) != 0) return;
  // The record is checked for a form that was already cached too, but only a form read by this
  // call is linked or dropped below.
  const LONG checked = MdfCheckRecord(node->body.key, feedback, node->body.request.recordArea, form, session);
  if (!readNow) return;
  if (checked == 0) {
    MdfListPushFront(listOfClass(session, form), &form->links);
    return;
  }
  // The form is on no list at this point, so it needs no unlink. Its menu is handled separately
  // because MdfFreeForm leaves it alone.
  MdfFreeForm(form);
  if (form->menu) {
    // The form's own menu goes with it.
    MdwDestroyMenus(&MdfMenuEntryOf(form->menu)->record);
    MdfPoolGive(&session->menuPool, &form->menu->links);
    form->menu = nullptr;
  }
  giveFree(session, form);
}

namespace {

// The code nibble that a caller's definition needs for the session's code
// type; -1 not tested, 0x100 any of 0, 1 and 2.
int neededCode(BYTE codeType) {
  switch (codeType) {
    case 0: case 1: return 4;
    case 2: return 3;
    case 3: return 0;
    case 4: return 1;
    case 5: return 2;
    // No nibble can equal 0x100, so the caller tests for this value first and then accepts 0, 1
    // and 2.
    case 6: return 0x100;
    default: return -1;
  }
}

// Any MEDT of the session keyed as the request names it: its list, or null.
MdListHead* listHolding(WCT* session, const char* name, const char* path, MEDT** found) {
  // The list is returned with the form because callers must tell a form in use from an idle one
  // and unlink it from the right list.
  for (MdListHead* l : {&session->registeredForms, &session->keptForms, &session->ordinaryForms,
                        &session->formsInUse})
    if ((*found = findIn(l, name, path))) return l;
  *found = nullptr;
  return nullptr;
}

}  // namespace

// The MEDT points straight at the caller's definition and MdfConvertFormKeys may write into it, so
// the block must be writable and stay in place while the form is registered.
void MdfRegisterForm(WCT* session, MdRequestNode* node) {
  MpFeedbackArea* f = node->body.request.feedbackArea;
  auto* header = static_cast<BYTE*>(const_cast<void*>(f->userFormData));
  if (!header) return MdfSetCode(f, 'F', '2', 800);
  const bool first = header[MD_H_LAYOUT] & 0x10;
  if (first && (header[MD_H_OPTIONS] & 0x04)) return MdfSetCode(f, '3', '2', 801);
  const int need = neededCode(session->codeType), nibble = header[FORMDEF_H_CODE] & 0x0F;
  // Code type 2 needs nibble 3, so a definition with nibble 4 is refused with A3. Code type 6
  // refuses any nibble above 2.
  if (need >= 0 && (need == 0x100 ? nibble > 2 : nibble != need)) return MdfSetCode(f, 'A', '3', 802);
  char name[kNameLength + 1] = {};
  std::memcpy(name, f->formName, kNameLength);
  const char* path = f->formNamePointer;
  const char* byName = path ? nullptr : name;
  MEDT* form = nullptr;
  MdListHead* list = listHolding(session, byName, path, &form);
  if (form && list == &session->formsInUse) return MdfSetCode(f, 'C', 'A', 807);
  // A name held by a form read from a file cannot be taken over; only an idle earlier registration
  // is replaced.
  if (form && !(form->flags & MD_MEDT_REGISTERED)) return MdfSetCode(f, 'C', 'G', 806);
  if (form) {
    // An earlier registration of the name gives its MEDT.
    MdfListUnlink(list, &form->links);
    if (MdfFreeForm(form) != 0) {
      giveFree(session, form);
      return MdfSetCode(f, 'C', 'X', 808);
    }
  } else {
    form = takeFree(session);
    if (!form) {
      const LONG e = MdfEvictForm(session);
      if (e == -1) return MdfSetCode(f, 'C', '8', 804);
      if (e < 0) return MdfSetCode(f, 'C', 'X', 803);
      form = takeFree(session);
      if (!form) return MdfSetCode(f, 'C', '8', 805);
    }
  }
  const MdListLinks links = form->links;
  *form = MEDT{};
  form->links = links;
  // The work pointer stays null and the registered flag is set next, so the MdfFreeForm calls
  // below do not free the caller's block.
  form->definition = header;
  form->flags = static_cast<WORD>(MD_MEDT_REGISTERED | (first ? MD_MEDT_FIRST_KIND : MD_MEDT_SECOND_KIND));
  if (setKey(form, byName, path) != 0) {
    giveFree(session, form);
    return MdfSetCode(f, 'C', 'X', 825);
  }
  // The caller's definition passes the same checks as a form read from a
  // file before it is cached.
  const LONG built = MdfBuildFormTables(form, session);
  if (built < 0) {
    MdfFreeForm(form);
    giveFree(session, form);
    return built == -3 ? MdfSetCode(f, '3', '8', 828) : built == -4 ? MdfSetCode(f, '2', '1', 829)
                                                                    : MdfSetCode(f, '2', '2', 827);
  }
  if (MdfFormHasOwnMenu(session, form)) {
    int menuCode = 0;
    if (!MdfBindFormMenu(session, f, form, &menuCode)) {
      MdfFreeForm(form);
      giveFree(session, form);
      return MdfSetCode(f, 'C', 'X', 809);
    }
  }
  MdfConvertFormKeys(session, form);
  MdfListPushFront(&session->registeredForms, &form->links);
  if (MdfCheckRecord(node->body.key, f, node->body.request.recordArea, form, session) != 0) MdfEvictForm(session);
}

void MdfUnregisterForm(WCT* session, MdRequestNode* node) {
  MpFeedbackArea* f = node->body.request.feedbackArea;
  char name[kNameLength + 1] = {};
  std::memcpy(name, f->formName, kNameLength);
  const char* path = f->formNamePointer;
  MEDT* form = nullptr;
  MdListHead* list = listHolding(session, path ? nullptr : name, path, &form);
  if (!form) return MdfSetCode(f, 'C', '9', 810);
  if (list == &session->formsInUse) return MdfSetCode(f, 'C', 'A', 812);
  // A form that was merely read from a file gets the same code as an unknown name.
  if (!(form->flags & MD_MEDT_REGISTERED)) return MdfSetCode(f, 'C', '9', 811);
  MdfListUnlink(list, &form->links);
  if (MdfFreeForm(form) != 0) {
    giveFree(session, form);
    return MdfSetCode(f, 'C', 'X', 813);
  }
  // MdfFreeForm leaves a registered form's definition and inline name in place, so both are
  // cleared before the MEDT returns to the pool.
  form->definition = nullptr;
  std::memset(&form->key, 0, sizeof form->key);
  if (form->menu) {
    // The outcome is kept while the menu entry goes back to its pool, so the entry is returned
    // even when destroying the menus failed.
    const bool destroyed = MdwDestroyMenus(&MdfMenuEntryOf(form->menu)->record) == 0;
    MdfPoolGive(&session->menuPool, &form->menu->links);
    form->menu = nullptr;
    if (!destroyed) {
      giveFree(session, form);
      return MdfSetCode(f, 'C', 'X', 814);
    }
  }
  giveFree(session, form);
  MdfSetCode(f, '0', '0', 830);
}
