// The session open: the session block, its window-information block, the
// devices and libraries it needs, its pools, the frame and client windows
// and one I/O window per partition. Every failure sets its return code with
// its site and releases what was made.
#include <cstring>

#include "display_api.h"
#include "event_queue.h"
#include "form_cache.h"
#include "window_calls.h"
#include "window_events.h"
#include "window_info.h"

namespace {

// Builds a session in stages from the caller's open area. MdfOpenWindowInfo makes the
// window-information block and hands it to the session; the later stages read that block without
// testing it. MdfOpenWindows then runs MdfFillSession, which fills the session's settings, makes
// its pools, links it and creates the frame, and MdfCreatePartitions, which adds the I/O windows.
// MdfConnectDde is a separate last stage. After a failure, what is already attached to the session
// stays there for the caller to release.
constexpr WORD kCountryJapan = 81;
// Options that are dropped when the open names no notify window. The first bit is the same as
// kCloseAsync, which therefore needs a notify window.
constexpr DWORD kNoNotifyBits = 0x20000000 | 0x007C0000;
constexpr DWORD kClosePost = 0x40000000;
constexpr DWORD kCloseAsync = 0x20000000;
constexpr DWORD kVudConverter = 0x100;
constexpr DWORD kVudDisplayInfo = 0x800;
constexpr DWORD kLoadFormAtOpen = 0x02000000;
constexpr WORD kDefaultPartitionExtent = 0x5FFF;
constexpr size_t kConversionBufferSize = 2048;
constexpr size_t kWorkBufferSize = 128;
constexpr size_t kExtensionAreaSize = 512;
constexpr WORD kRequestNodes = 64;

// A missing or empty table means one partition, and a larger count is cut to DOLD_MAX_PARTITIONS.
// The form cache size, the code kind and the partition loop all use this number, so they agree.
WORD partitionCount(const DoldOpenArea* open) {
  const DoldPartitionTable* table = open->partitionTable;
  if (!table || table->count == 0) return 1;
  return table->count < DOLD_MAX_PARTITIONS ? table->count : DOLD_MAX_PARTITIONS;
}

// A heap copy of count bytes, or null.
void* heapCopy(const void* source, size_t count) {
  void* copy = MdwHeapAlloc(count);
  if (copy) std::memcpy(copy, source, count);
  return copy;
}

// The caller's block copied with its sub-blocks, so that the session owns
// them; the site of the failed copy, or 0.
int copyParsedBlock(const MdWindowInfo* parsed, MdWindowInfo** block, DWORD* size) {
  // Only length bytes are copied from the caller, while the allocation is rounded up to whole
  // steps: one byte more than a step takes two steps. The rounded size is reported for a later
  // parse into the same block.
  const DWORD length = MdfWindowInfoLength(parsed);
  *size = (length + MD_WINFO_BLOCK_STEP - 1) / MD_WINFO_BLOCK_STEP * MD_WINFO_BLOCK_STEP;
  auto* copy = static_cast<MdWindowInfo*>(MdwHeapAlloc(*size));
  if (!copy) return 2301;
  std::memcpy(copy, parsed, length);
  // The copied pointers still lead to the caller's memory. They are cleared before the block is
  // handed out, because a later failure frees the block with everything it points to.
  copy->keyTable = nullptr;
  MdfListClear(&copy->ddeDefinitions);
  MdfListClear(&copy->colourDefinitions);
  copy->urlAccess = nullptr;
  *block = copy;
  if (parsed->keyTable && !(copy->keyTable = static_cast<BYTE*>(heapCopy(parsed->keyTable, MD_KEY_TABLE_SIZE)))) {
    return 2328;
  }
  // A caller's block can ask for keyboard K without bringing a key table; it then gets one with
  // the default assignments.
  if (copy->keyboard == 'K' && !copy->keyTable) {
    copy->keyTable = static_cast<BYTE*>(MdwHeapAlloc(MD_KEY_TABLE_SIZE));
    if (!copy->keyTable) return 2320;
    MdfKeyTableDefaults(copy->keyTable);
  }
  for (MdListLinks* l = parsed->ddeDefinitions.first; l; l = l->next) {
    const auto* dde = reinterpret_cast<const MdDdeDefinition*>(l);
    // The texts follow the definition; the items come last.
    const char* end = dde->items ? dde->items + dde->itemCount * 4 : nullptr;
    // Finds the end of the farthest text, its NUL included. With name "APP" at offset 40 and topic
    // "T" at 44 the ends are 44 and 46, so without items 46 bytes are copied.
    for (const char* text : {dde->name, dde->topic}) {
      if (text && text + std::strlen(text) + 1 > end) end = text + std::strlen(text) + 1;
    }
    const size_t extent = end ? static_cast<size_t>(end - reinterpret_cast<const char*>(dde)) : sizeof *dde;
    auto* own = static_cast<MdDdeDefinition*>(heapCopy(dde, extent));
    if (!own) return 2321;
    // Turns a pointer into the caller's definition into one at the same offset in the copy. A null
    // pointer stays null.
    const auto moved = [&](char* text) {
      return text ? reinterpret_cast<char*>(own) + (text - reinterpret_cast<const char*>(dde)) : nullptr;
    };
    own->name = moved(dde->name);
    own->topic = moved(dde->topic);
    own->items = moved(dde->items);
    // The copied links still name the caller's neighbours; appending puts the copy into this
    // block's own list.
    MdfListAppend(&copy->ddeDefinitions, &own->links);
  }
  if (const UraUrlOptions* url = parsed->urlAccess) {
    auto* own = static_cast<UraUrlOptions*>(heapCopy(url, sizeof *url));
    if (!own) return 2322;
    const char** texts[] = {&own->UserName, &own->Password, &own->ServerBaseName, &own->ProxyName, &own->ProxyBypass};
    // Cleared before the options are attached to the block, so that a failure among the text
    // copies below frees only texts that belong to the copy.
    for (const char** text : texts) *text = nullptr;
    copy->urlAccess = own;
    const char* sources[] = {url->UserName, url->Password, url->ServerBaseName, url->ProxyName, url->ProxyBypass};
    for (int i = 0; i < 5; ++i) {
      // Each text has its own site: a failed ProxyName, index 3, gives 2326.
      if (sources[i] && !(*texts[i] = MdfHeapCopy(sources[i]))) return 2323 + i;
    }
  }
  return 0;
}

// Works on the session's own block, so a caller's parsed block is not altered. Zero generally
// means not given here; the line size has its own flag, because 0 is a valid value for it.
void applyDefaults(MdWindowInfo* info, const DoldOpenArea* open) {
  if (info->lineSizeGiven) {
    // Rounds down to an even number, 7 to 6; a given 0 or 1 stays as it is.
    if (info->lineSize > 1) info->lineSize &= ~1;
  } else {
    info->lineSize = 4;
  }
  if (!info->characterColour) info->characterColour = 'S';
  if (!info->horizontalCaret) info->horizontalCaret = 1;
  if (!info->verticalCaret) info->verticalCaret = 1;
  if (!info->formCacheCount) info->formCacheCount = 10;
  // Adds one cache entry for each partition: with no count given and three partitions, 10 becomes
  // 13.
  info->formCacheCount = static_cast<BYTE>(info->formCacheCount + partitionCount(open));
  // An unknown port becomes 0, which means no device, so the speed and time defaults below are
  // skipped for it.
  const auto port = [](BYTE p) { return p <= 5 || p == MD_PORT_KEYBOARD ? p : BYTE{0}; };
  info->cardPort = port(info->cardPort);
  info->barcodePort = port(info->barcodePort);
  // A speed outside 300 to 19200 is replaced by 2400, not moved to the nearer limit.
  const auto speed = [](WORD s) { return s >= 300 && s <= 19200 ? s : WORD{2400}; };
  if (info->cardPort) info->cardBps = speed(info->cardBps);
  if (info->barcodePort) info->barcodeBps = speed(info->barcodeBps);
  if (info->cardPort && !info->cardTime) info->cardTime = 500;
  if (info->barcodePort && !info->barcodeTime) info->barcodeTime = 500;
  if (!info->singleFill) info->singleFill = '_';
  // The default pair is taken only when both bytes are 0; a pair with one zero byte is kept as
  // given.
  if (!info->doubleFill[0] && !info->doubleFill[1]) {
    info->doubleFill[0] = 0x81;
    info->doubleFill[1] = 0x51;
  }
  // Overrides whatever opening state was given; MdfFillSession turns 'H' into state flag 0x0002.
  if (info->metaOut && info->metaOut != 'N') info->windowOpen = 'H';
}

}  // namespace

// Starts from the caller's parsed block or from a new one filled from the file, then lays the
// definition text over it and fills in the defaults. The session gets the block only at the end;
// until then every failure frees it here and leaves session->windowInfo untouched.
LONG MdfOpenWindowInfo(DoldOpenArea* open, MpFeedbackArea* feedback, const char* file, const void* parsed,
                       WCT* session) {
  MdWindowInfo* block = nullptr;
  DWORD size = 0;
  // Captures block by reference, so it frees whatever block is current at the failure, also one
  // that a parser has put in its place. A null block is accepted.
  const auto fail = [&](char a, char b, int site) {
    MdfFreeWindowInfo(block);
    MdfSetCode(feedback, a, b, site);
    return -1;
  };
  if (open->flags & DOLD_OPEN_PARSED_BLOCK) {
    if (!parsed) return fail('C', '4', 2300);
    if (const int site = copyParsedBlock(static_cast<const MdWindowInfo*>(parsed), &block, &size)) {
      return fail('2', '1', site);
    }
  } else {
    // A file name may be missing only when definition text is announced; the block then starts out
    // empty.
    if (!file && !(open->flags & DOLD_OPEN_DEF_TEXT)) return fail('C', '3', 2302);
    char* located = nullptr;
    if (file && MdfLocateWindowInfo(file, &located, nullptr) != 0) return fail('2', '1', 2303);
    block = MdfNewWindowInfo();
    size = MD_WINFO_BLOCK_STEP;
    if (!block) {
      MdwHeapFree(located);
      return fail('2', '1', 2304);
    }
    const LONG parsedFile = located ? MdfParseWindowInfoFile(located, &block, &size, nullptr) : 0;
    // The located name is needed only for the parse, so it is freed before the result is examined
    // and no failure path below has to do it.
    MdwHeapFree(located);
    if (parsedFile == -1) return fail('2', '1', 2305);
    if (parsedFile == -3) return fail('1', '8', 2330);
  }
  // Parsed after the file or the copied block and into the same block. The flag with a null text
  // is no error; the step is skipped.
  if ((open->flags & DOLD_OPEN_DEF_TEXT) && open->definitionText &&
      MdfParseWindowInfoText(open->definitionText, open->definitionLength, &block, &size, nullptr) != 0) {
    return fail('2', '1', 2306);
  }
  // Has to follow every parse, since a default written earlier could not be told from a given
  // value.
  applyDefaults(block, open);
  session->windowInfo = block;
  return 0;
}

// Ports 1 to 5 become the zero-based codes 0 to 4. The keyboard port has the code 0x8000, and
// anything else, 0 included, gives 0xFFFF.
WORD MdfPortCode(BYTE port) {
  if (port >= 1 && port <= 5) return static_cast<WORD>(port - 1);
  return port == MD_PORT_KEYBOARD ? WORD{0x8000} : WORD{0xFFFF};
}

// Takes the part after the last separator up to its first dot, so "C:\forms\ORDER.INI" gives
// "ORDER". The rest of the buffer is zero, but a name of size or more characters fills it without
// a NUL; MdfFillSession therefore keeps one more zero byte behind its title.
void MdfBaseName(const char* name, char* buffer, size_t size) {
  std::memset(buffer, 0, size);
  const char* start = name;
  for (const char* p = name; *p; ++p) {
    if (*p == '/' || *p == ':' || *p == '\\') start = p + 1;
  }
  size_t n = 0;
  while (start[n] && start[n] != '.' && n < size) ++n;
  std::memcpy(buffer, start, n < size ? n : size);
}

LONG MdfMakePools(WCT* session, MpFeedbackArea* feedback) {
  const MdWindowInfo* info = session->windowInfo;
  const bool initialMenu = feedback->menuName[0] != 0 && feedback->menuName[0] != ' ';
  struct Pool {
    MdPool* pool;
    WORD count;
    size_t size;
    const char* tag;
  };
  const WORD pibCount = info->pibCount ? info->pibCount : 50;
  const Pool pools[] = {
      {&session->formPool, info->formCacheCount, sizeof(MEDT), "MEDT"},
      {&session->menuPool, static_cast<WORD>(20 + info->formCacheCount + (initialMenu ? 1 : 0)), sizeof(MdMenuEntry),
       "RMCT"},
      {&session->vdtPool, info->vdtCount, sizeof(MdPoolEntry) < 40 ? 40 : sizeof(MdPoolEntry), "VDT "},
      {&session->pibPools[0], pibCount, sizeof(MdEventNode), "PIB "},
      {&session->pibPools[1], 20, sizeof(MdEventNode), "PIB "},
      {&session->nodePool, kRequestNodes, sizeof(MdRequestNode), "RPB "},
  };
  for (const Pool& p : pools) {
    // A pool with no entries gets no block and is left as it was; a vdtCount of 0 leads here.
    if (p.count == 0) continue;
    void* block = MdwHeapAlloc(p.count * p.size);
    // Blocks made so far already belong to their pools in the session, so MdfFreeSession releases
    // them.
    if (!block) return -1;
    MdfPoolInit(p.pool, block, p.count, p.size, p.tag);
  }
  session->extensionArea = MdwHeapAlloc(kExtensionAreaSize);
  if (!session->extensionArea) return -1;
  MdwInitExtArea(session->extensionArea);
  return 0;
}

namespace {

// Outside Japan the caller's code type is ignored and the kind is 1. In Japan type 0 takes the
// system's, and kind 6 becomes 3 when there is more than one partition.
BYTE codeKindOf(const DoldOpenArea* open) {
  if (MdfGetCountryCode() != kCountryJapan) return 1;
  BYTE kind = open->codeType ? open->codeType : static_cast<BYTE>(MdwGetSystemCodeType());
  if (kind == 6 && partitionCount(open) > 1) kind = 3;
  return kind;
}

// OWNER LAST looks from the newest session, FIRST from the oldest, for a
// session of this thread (any with SYSOWNER).
WCT* ownerSession(const MdWindowInfo* info) {
  // Runs before MdfLinkSession, so the session being opened is not yet in the list and cannot be
  // chosen as its own owner.
  if (info->owner != 1 && info->owner != 2) return nullptr;
  const bool anyThread = MdfSwitchOn(info, MD_SW_SYSOWNER);
  const DWORD thread = GetCurrentThreadId();
  const MdListHead& list = MdwState().sessions;
  for (MdListLinks* l = info->owner == 2 ? list.first : list.last; l; l = info->owner == 2 ? l->next : l->previous) {
    auto* candidate = reinterpret_cast<WCT*>(l);
    if (anyThread || candidate->ownerThread == thread) return candidate;
  }
  return nullptr;
}

WCT* sessionOfFrame(HWND frame) {
  for (MdListLinks* l = MdwState().sessions.first; l; l = l->next) {
    auto* candidate = reinterpret_cast<WCT*>(l);
    if (candidate->frameWindow == frame) return candidate;
  }
  return nullptr;
}

// An owner named in the window information goes before the parent window of the open area, which
// is looked at only when owner is 0. If that window is no session's frame, its handle is still
// kept as parentWindow, but no session is tied to this one.
void fillParents(const DoldOpenArea* open, WCT* session) {
  const MdWindowInfo* info = session->windowInfo;
  session->openFlags = open->windowFlags & (DOLD_OPEN_OWNER | DOLD_OPEN_PARENT);
  if (open->windowFlags & DOLD_OPEN_OWNER) session->ownerWindow = reinterpret_cast<HWND>(ULONG_PTR{open->ownerWindow});
  WCT* parent = ownerSession(info);
  if (!parent && info->owner == 0 && (open->windowFlags & DOLD_OPEN_PARENT)) {
    session->parentWindow = reinterpret_cast<HWND>(ULONG_PTR{open->parentWindow});
    parent = sessionOfFrame(session->parentWindow);
  }
  if (parent) {
    // The count keeps the parent open: MdfCloseSession refuses a session with dependents.
    // leaveParent lowers it again when this session closes or its open fails.
    ++parent->dependentCount;
    session->parentSession = parent;
    session->parentWindow = parent->frameWindow;
  }
}

void fillCodes(const DoldOpenArea* open, WCT* session) {
  const MdWindowInfo* info = session->windowInfo;
  // Set first, because the double-byte space and the record code kind below are chosen for this
  // session's code.
  session->codeKind = codeKindOf(open);
  // The display code's double-byte space, which the field output's blanks
  // of mixed fields use.
  MdwSetDoubleSpace(session);
  session->codeType = open->codeType;
  session->codeOption = open->codeOption;
  session->sessionOptions = info->sessionOptions | open->optionWord;
  session->notifyWindow = reinterpret_cast<HWND>(ULONG_PTR{open->notifyWindow});
  if (!session->notifyWindow) session->sessionOptions &= ~kNoNotifyBits;
  WORD flags2 = 0;
  if (info->defaultInput == 2) flags2 |= 0x01;
  // A compress setting in the window information decides alone; only when it is absent does the
  // open area's codeOption count. The 0x20 bit below follows the same rule with ucsReverse and
  // highByteFirst.
  if (info->compress ? info->compress == 'R' : open->codeOption == 1) flags2 |= 0x02;
  if (info->editSpace == 'Y' || info->editSpace == 'S') flags2 |= 0x04;
  if (MdfSwitchOn(info, MD_SW_MINUSENTER)) flags2 |= 0x08;
  if (MdfSwitchLetter(info, MD_SW_MIXLENG) == 'N') flags2 |= 0x10;
  if (info->ucsReverse ? info->ucsReverse == 'Y' : open->highByteFirst == 1) flags2 |= 0x20;
  session->flags2 = flags2;
  static constexpr BYTE kVudVariants[7] = {0, 0, 0, 0, 1, 2, 0};
  // Only kinds 4 and 5 have a variant, 1 and 2. The test keeps a kind above 6 from reading past
  // the table.
  session->vudVariant = session->codeKind < 7 ? kVudVariants[session->codeKind] : 0;
  // The record code kind: 0 Shift-JIS (none), 1 and 3 EUC through the
  // Shift-JIS text conversions (the two user-defined-character settings),
  // 4 EUC cell by cell (the VUD libraries' sessions), 5 VUD. Every reader
  // of the record code (the converters, the form reader's target, the fill
  // characters) takes this one number.
  BYTE state = 0;
  // Kind 2 with option 0x100 or 0x800 gives 4. Without them the user-character setting decides:
  // "G185" gives 1, anything else 3. Kinds outside 2 to 6 stay at 0 and need no conversion buffer.
  if (session->codeKind == 2) {
    const char* gaiji = info->userCharacters;
    if (session->sessionOptions & (kVudConverter | kVudDisplayInfo))
      state = 4;
    else
      state = std::memcmp(gaiji, "G185", 4) == 0 ? 1 : 3;
  } else if (session->codeKind >= 3 && session->codeKind <= 6) {
    state = 5;
  }
  session->recordCodeKind = state;
  // Record code kind 5 forces form 1 whatever the caller asked for.
  session->recordForm = open->recordForm == 1 || state == 5 ? 1 : 0;
}

// Only notes which devices are wanted and how to reach them. The release looks at deviceFlags
// instead, so a device that was requested but not opened is not closed.
void fillDevices(WCT* session) {
  const MdWindowInfo* info = session->windowInfo;
  WORD interval = 0;
  if (info->cardPort) {
    session->devicesRequested |= MD_DEVICE_CARD_OPEN;
    session->cardPortCode = MdfPortCode(info->cardPort);
    session->cardSpeed = info->cardBps;
    interval = info->cardTime;
  }
  if (info->barcodePort) {
    session->devicesRequested |= MD_DEVICE_BARCODE_OPEN;
    session->barcodePortCode = MdfPortCode(info->barcodePort);
    session->barcodeSpeed = info->barcodeBps;
    // One timer serves both devices, so the shorter time wins: card 500 and barcode 200 give 200.
    // Without a card reader the barcode time is taken as it is.
    if (!interval || (info->barcodeTime && info->barcodeTime < interval)) interval = info->barcodeTime;
  }
  if (MdfSwitchOn(info, MD_SW_TOUCHPANEL)) session->devicesRequested |= MD_DEVICE_PANEL_STARTED;
  session->deviceTimerInterval = interval;
}

// The folder part of the window-information file's name, up to its last
// '/', ':' or '\', as a heap copy; 0, or -1 when memory is short.
LONG formDirectoryOf(const char* file, WCT* session) {
  const MdWindowInfo* info = session->windowInfo;
  if (info->texts[MD_TX_MEDDIR]) {
    // This points into the window-information block and is not a copy. ownFormDirectory stays 0,
    // so MdfFreeSession does not free it separately.
    session->formDirectory = const_cast<char*>(MdfWindowInfoText(info, info->texts[MD_TX_MEDDIR]));
    return 0;
  }
  if (!file) return 0;
  size_t folder = 0;
  for (size_t i = 0; file[i]; ++i) {
    // Keeps the separator: "C:\forms\A.INI" has its last one at index 8, so 9 characters,
    // "C:\forms\", are copied.
    if (file[i] == '/' || file[i] == ':' || file[i] == '\\') folder = i + 1;
  }
  if (!folder) return 0;
  // The extra byte is the terminating NUL. It is not written here, so the code relies on
  // MdwHeapAlloc returning zeroed memory.
  auto* copy = static_cast<char*>(MdwHeapAlloc(folder + 1));
  if (!copy) return -1;
  std::memcpy(copy, file, folder);
  session->formDirectory = copy;
  session->ownFormDirectory = 1;
  return 0;
}

LONG loadInitialMenu(MpFeedbackArea* feedback, WCT* session) {
  const char* name = feedback->menuName;
  if (name[0] == 0 || name[0] == ' ') return 0;
  // Needs the menu pool, so MdfMakePools must have run; that function counts one entry more when
  // an initial menu is named.
  auto* menu = reinterpret_cast<MdPoolEntry*>(MdfPoolTake(&session->menuPool));
  if (!menu) return MdfSetCode(feedback, '2', '1', 2315), -1;
  size_t n = 0;
  while (n < sizeof feedback->menuName && name[n] != ' ' && name[n] != 0) ++n;
  // Pool names are blank-padded to 8 bytes without a NUL, so "ORDER" is stored with three blanks
  // behind it.
  std::memset(menu->name.inlineName, ' ', sizeof menu->name.inlineName);
  std::memcpy(menu->name.inlineName, name, n);
  menu->key = feedback->menuResources[0];
  menu->key2 = feedback->menuResources[1];
  menu->useFlags |= 0x01;  // held: never reclaimed for another menu
  session->initialMenu = menu;
  if (MdwLoadMenuDll(session, menu->name.inlineName, menu->key, &MdfMenuEntryOf(menu)->record) != 0)
    return MdfSetCode(feedback, 'F', '5', 2314), -1;
  return 0;
}

// The frame window's title: the window information's TITLE, else the
// last part of the window-information file's name.
void frameTitle(const MdWindowInfo* info, const char* file, char* title) {
  if (info->title[0])
    std::memcpy(title, info->title, MD_WINFO_TITLE_CHARS);
  else if (file)
    MdfBaseName(file, title, MD_WINFO_TITLE_CHARS);
}

// The window information's eight scroll keys (line up, down, left, right,
// page up, down, left, right) as the key events give them: the key code
// and the shift state of Shift (0x200) or Ctrl (0x400).
void takeScrollKeys(const MdWindowInfo* info, WCT* session) {
  for (int i = 0; i < 8; ++i) {
    // The low byte is the key and the two shift bits are translated separately: 0x0221 gives key
    // 0x21 with Shift, and 0x0621 gives it with Shift and Ctrl.
    const WORD given = info->scrollKeys[i];
    const WORD shift = (given & 0x200 ? MD_MODIFIER_SHIFT : 0) | (given & 0x400 ? MD_MODIFIER_CTRL : 0);
    session->scrollKeys[i][0] = static_cast<WORD>(given & 0xFF);
    session->scrollKeys[i][1] = shift;
  }
}

}  // namespace

// The order matters: codes come before the conversion buffer and fill characters, pools before the
// initial menu, and the frame before the background, which is loaded for its window. On failure it
// returns at once and frees nothing itself.
LONG MdfFillSession(DoldOpenArea* open, MpFeedbackArea* feedback, const char* file, WCT* session) {
  const MdWindowInfo* info = session->windowInfo;
  std::memcpy(session->links.tag, "WCT ", 4);
  if (info->windowOpen == 'M') session->stateFlags |= 0x0001;
  if (info->windowOpen == 'H') session->stateFlags |= 0x0002;
  session->ownerThread = GetCurrentThreadId();
  session->openValue = open->value;
  fillCodes(open, session);
  fillParents(open, session);
  fillDevices(session);
  // The range-selection keys of the window information also let a drag of
  // the left button select.
  session->dragSelection = MdfSelectionKeysOn(session) ? 1 : 0;
  if (session->recordCodeKind && !(session->conversionBuffer = MdwHeapAlloc(kConversionBufferSize))) {
    return MdfSetCode(feedback, '2', '1', 2307), -1;
  }
  std::memcpy(session->fillDouble, info->doubleFill, 2);
  session->fillSingle = static_cast<BYTE>(info->singleFill);
  // The form reader takes the fill characters in the record code; a session
  // whose conversion cannot be opened keeps the file's (the open has no
  // refusal for it).
  if (session->recordCodeKind >= 4)
    MdfConvertFillChars(session, session->recordCodeKind, session->fillDouble, &session->fillSingle);
  if (MdfMakePools(session, feedback) != 0) return MdfSetCode(feedback, '2', '1', 2308), -1;
  if (!(session->workBuffer = MdwHeapAlloc(kWorkBufferSize))) return MdfSetCode(feedback, '2', '1', 2309), -1;
  // The given bits tell a step of 0 from a missing one: a given 0 is kept, while a missing column
  // step becomes 4 and a missing row step 1.
  const bool given[4] = {
      (info->numbersGiven >> MD_NUM_SCRNSCRC & 1) != 0, (info->numbersGiven >> MD_NUM_SCRNSCRR & 1) != 0,
      (info->numbersGiven >> MD_NUM_BASESCRC & 1) != 0, (info->numbersGiven >> MD_NUM_BASESCRR & 1) != 0};
  const WORD steps[4] = {info->screenScrollColumns, info->screenScrollRows, info->baseScrollColumns,
                         info->baseScrollRows};
  const WORD defaults[4] = {4, 1, 4, 1};
  for (int i = 0; i < 4; ++i) session->scrollSteps[i] = given[i] ? steps[i] : defaults[i];
  takeScrollKeys(info, session);
  session->lineSpacing = info->lineSize;
  if (formDirectoryOf(file, session) != 0) return MdfSetCode(feedback, '2', '1', 2310), -1;
  // From here the session can be found in the list, so a failure further on has to unlink it too;
  // releaseFailedOpen checks for that.
  MdfLinkSession(session);
  char title[MD_WINFO_TITLE_CHARS + 1] = {};
  frameTitle(info, file, title);
  switch (MdwCreateFrameWindow(session, title)) {
    case 0:
      break;
    case -2:
      return MdfSetCode(feedback, 'F', '4', 2312), -1;
    case -3:
      return MdfSetCode(feedback, '1', '3', 2329), -1;
    default:
      return MdfSetCode(feedback, '1', '0', 2311), -1;
  }
  if (MdfSwitchLetter(info, MD_SW_SYSMENU) != 'N') {
    session->closeItemGrey |= 0x01;
    // The close item stays usable only with both options. As fillCodes drops kCloseAsync without a
    // notify window, such a session always has the item disabled here.
    const bool bothPosts = (session->sessionOptions & kClosePost) && (session->sessionOptions & kCloseAsync);
    if (!bothPosts && MdwDisableCloseMenu(session) != 0) return MdfSetCode(feedback, 'C', 'X', 2313), -1;
  }
  if (loadInitialMenu(feedback, session) != 0) return -1;
  // -2 means that the picture could not be loaded; other failures are reported as short memory. A
  // session without a background setting gets 0.
  switch (MdfLoadBackground(session, nullptr)) {
    case 0:
      break;
    case -2:
      return MdfSetCode(feedback, '4', '2', 2317), -1;
    default:
      return MdfSetCode(feedback, '2', '1', 2316), -1;
  }
  session->passwordCharacter = info->passwordChar ? static_cast<BYTE>(info->passwordChar) : '*';
  return 0;
}

LONG MdfCreatePartitions(DoldOpenArea* open, MpFeedbackArea* feedback, WCT* session) {
  DoldPartitionDef fallback{};
  // Stands in for a missing table and also supplies single values: a 0 in a caller's definition
  // takes the value from here, so a width of 0 becomes 0x5FFF.
  fallback.flags = 0x01;
  fallback.width = fallback.height = kDefaultPartitionExtent;
  const WORD count = partitionCount(open);
  for (WORD i = 0; i < count; ++i) {
    const DoldPartitionDef& def =
        open->partitionTable && open->partitionTable->count ? open->partitionTable->partitions[i] : fallback;
    auto* partition = static_cast<PCT*>(MdwHeapAlloc(sizeof(PCT)));
    if (!partition) return MdfSetCode(feedback, '2', '1', 2318), -1;
    std::memcpy(partition->links.tag, "PCT ", 4);
    partition->session = session;
    partition->number = static_cast<WORD>(i + 1);
    partition->cellWidth = session->cellWidth;
    partition->cellHeight = session->cellHeight;
    partition->lineSpacing = session->lineSpacing;
    const auto pick = [&](WORD value, WORD other) { return value ? value : other; };
    const int x = pick(def.x, fallback.x), y = pick(def.y, fallback.y);
    const int w = pick(def.width, fallback.width), h = pick(def.height, fallback.height);
    const int line = session->cellHeight + session->lineSpacing;
    // With bit 0x01 the values are used as they stand. Otherwise they count cells and lines from
    // 1.
    if (def.flags & 0x01) {
      partition->position = {x, y, x + w, y + h};
    } else {
      // With cells 8 wide and 16 high and a spacing of 4, a line is 20. Column 3, row 2, width 10
      // and height 5 then give left 17, top 21, right 97 and bottom 121.
      const int px = session->cellWidth * (x - 1) + 1, py = line * (y - 1) + 1;
      partition->position = {px, py, px + w * session->cellWidth, py + h * line};
    }
    // Linked and counted before its window is made, so that after a failed creation freePartitions
    // finds this partition as well.
    MdfListAppend(&session->ioWindows, &partition->links);
    ++session->ioWindowCount;
    if (MdwCreateIoWindow(session, partition) != 0) return MdfSetCode(feedback, '1', '0', 2319), -1;
  }
  return 0;
}

LONG MdfOpenWindows(DoldOpenArea* open, MpFeedbackArea* feedback, const char* file, WCT* session) {
  if (MdfFillSession(open, feedback, file, session) != 0) return -1;
  if (MdfCreatePartitions(open, feedback, session) != 0) return -1;
  MdwSetCursorShape(session, 1);
  return 0;
}

// Connects in list order and stops at the first failure, whose result goes back unchanged, as
// openSteps gives -2 a return code of its own. It sets no code itself. Definitions not marked for
// the open are passed over.
LONG MdfConnectDde(WCT* session) {
  for (MdListLinks* l = session->windowInfo->ddeDefinitions.first; l; l = l->next) {
    const auto* dde = reinterpret_cast<const MdDdeDefinition*>(l);
    if (!dde->connectAtOpen) continue;
    char service[261];
    // The service name is the program's base name: "C:\apps\CALC.EXE" gives "CALC". The full name
    // is passed along with it.
    MdfBaseName(dde->name, service, sizeof service - 1);
    const LONG r = MdwDdeConnect(0, session, dde->name, service, dde->topic);
    if (r != 0) return r;
  }
  return 0;
}
