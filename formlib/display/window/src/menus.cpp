// The menus of a session built from a form's menu definition: the groups
// with their items, greyed, enabled and checked on request, greyed by group
// while input runs, and shown as a pop-up menu at the mouse in right-button
// mode. A chosen command comes back as its group x 100 + item number, which
// MdwFindMenuKey turns back into the item's key code.
#include <cstring>

#include "window_layer.h"

namespace {

// A definition record: length, flags, group, item, key kind, three bytes,
// the key code, the text length and the text.
constexpr size_t kFlagsAt = 1, kGroupAt = 2, kItemAt = 3, kKindAt = 4, kKeyAt = 8, kTextLengthAt = 12, kTextAt = 13;
constexpr BYTE kItemRecord = 0x80;
constexpr BYTE kItemGreyed = 0x01;
constexpr BYTE kEndOfRun = 0xFF;
constexpr char kFillerTitle[] = "        ";  // a group the definition skips
constexpr size_t kTextRoom = 512;

bool popupMode(const WCT* session) { return session->windowInfo && session->windowInfo->menuBar == 'F'; }

// The record code's texts go through a conversion handle to Shift-JIS:
// EUC for record code kinds 1, 3 and 4, VUD for 5; the others are copied.
int sourceKindOf(const WCT* session) {
  if (session->codeKind == MD_CODE_KIND_UNICODE) return -1;
  switch (session->recordCodeKind) {
    case 1:
    case 3:
    case 4:
      return MD_CODE_EUC;
    case 5:
      return MD_CODE_VUD;
    default:
      return -1;
  }
}

// The session's conversion handle replaced by the menu's own while the
// walk runs.
class MenuConversion {
 public:
  explicit MenuConversion(WCT* session) : session_(session), kept_(session->conversion) {
    const int kind = sourceKindOf(session);
    if (kind < 0) return;
    own_ = MdwOpenConversion(kind, MD_CODE_SJIS, session);
    if (own_ != MdNoConversion()) session->conversion = own_;
  }
  ~MenuConversion() {
    session_->conversion = kept_;
    if (own_ && own_ != MdNoConversion()) MdwCloseConversion(own_);
  }
  MenuConversion(const MenuConversion&) = delete;
  MenuConversion& operator=(const MenuConversion&) = delete;
  bool failed() const { return own_ == MdNoConversion(); }

 private:
  WCT* session_;
  MdConversionHandle* kept_;
  MdConversionHandle* own_ = nullptr;
};

// The built-in menu: one group titled with the country's edit text holding
// copy (greyed) and paste.
struct BuiltInMenu {
  BYTE bytes[3 * (kTextAt + MD_TEXT_SIZE) + 1] = {};
  DWORD size = 0;
};

void putRecord(BuiltInMenu& menu, BYTE flags, BYTE item, BYTE kind, MdStatusText text) {
  const MdCountryRecord& country = MdwState().country;
  const BYTE length = static_cast<BYTE>(std::strlen(country.statusTexts[text]));
  BYTE* r = menu.bytes + menu.size;
  r[0] = static_cast<BYTE>(kTextAt + length);
  r[kFlagsAt] = flags;
  r[kGroupAt] = 1;
  r[kItemAt] = item;
  r[kKindAt] = kind;
  std::memset(r + kKeyAt, ' ', 4);
  r[kTextLengthAt] = length;
  std::memcpy(r + kTextAt, country.statusTexts[text], length);
  menu.size += r[0];
}

const BuiltInMenu& builtInMenu() {
  static const BuiltInMenu menu = [] {
    BuiltInMenu m;
    putRecord(m, 0x00, 0, 0, MD_STATUS_EDIT);
    putRecord(m, kItemRecord | kItemGreyed, 1, MD_MENU_COPY_KIND, MD_STATUS_COPY);
    putRecord(m, kItemRecord, 2, MD_MENU_PASTE_KIND, MD_STATUS_PASTE);
    m.bytes[m.size++] = kEndOfRun;
    return m;
  }();
  return menu;
}

// An item's or title's text in the display code, ending in a zero: copied,
// or converted from EUC or VUD to Shift-JIS; a Unicode session's text is
// UCS-2 and stays so.
bool displayText(WCT* session, const BYTE* text, WORD length, BYTE* out) {
  std::memset(out, 0, kTextRoom);
  const WORD room = static_cast<WORD>(kTextRoom - 2);
  if (sourceKindOf(session) < 0) {
    std::memcpy(out, text, length < room ? length : room);
    return true;
  }
  MdConversionBlock block{};
  block.source = text;
  block.destination = out;
  block.sourceLength = length;
  block.destinationSize = room;
  std::memcpy(block.substituteDouble, session->substitute, 2);
  block.substituteSingle = session->placeholderSingle ? session->placeholderSingle : ' ';
  const LONG r = session->recordCodeKind == 5 ? MdwConvertToDisplay(session, &block) : MdwEucToSjis(session, &block);
  if (r != 0 && block.resultLength == 0 && length != 0) return false;
  out[block.resultLength < room ? block.resultLength : room] = 0;
  return true;
}

BOOL appendText(const WCT* session, HMENU menu, UINT flags, UINT_PTR id, const BYTE* text) {
  if (session->codeKind == MD_CODE_KIND_UNICODE)
    return AppendMenuW(menu, flags, id, reinterpret_cast<const WCHAR*>(text));
  return AppendMenuA(menu, flags, id, reinterpret_cast<const char*>(text));
}

BOOL appendFiller(const WCT* session, HMENU bar, HMENU popup) {
  const auto flags = MF_POPUP | MF_GRAYED;
  const auto id = reinterpret_cast<UINT_PTR>(popup);
  if (session->codeKind == MD_CODE_KIND_UNICODE) {
    static const WCHAR wide[] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0};
    return AppendMenuW(bar, flags, id, wide);
  }
  return AppendMenuA(bar, flags, id, kFillerTitle);
}

// One record of the definition, whole and inside it; null past its end.
const BYTE* recordAt(const MdMenuRecord* menu, DWORD at) {
  if (at >= menu->definitionSize) return nullptr;
  const BYTE* r = menu->definition + at;
  const DWORD length = r[0];
  if (length == kEndOfRun || length < kTextAt || at + length > menu->definitionSize) return nullptr;
  const BYTE group = r[kGroupAt];
  if (group < 1 || group > MD_MENU_GROUPS) return nullptr;
  return r;
}

// Calls f(record) for each record of the walk, in order.
template <class F>
void forEachRecord(const MdMenuRecord* menu, F f) {
  DWORD at = 0;
  const int records = menu->itemCount + menu->groupCount;
  for (int n = 0; n < records; ++n) {
    const BYTE* r = recordAt(menu, at);
    if (!r) return;
    if (!f(r)) return;
    at += r[0];
  }
}

WORD commandOf(const BYTE* r) { return static_cast<WORD>(r[kGroupAt] * 100 + r[kItemAt]); }

MdMenuState* stateOf(WCT* session, PCT* block) {
  return block ? block->menuState : session->menuState;
}

MdMenuState*& stateHolder(WCT* session, PCT* block, int toSession) {
  return toSession == 1 || !block ? session->menuState : block->menuState;
}

// The command of an entry of a request's list (4 bytes: a key code, or
// without a definition a 16-bit identifier in its first two); 0 when the
// definition has no item with that key.
WORD listedCommand(const MdMenuRecord* menu, const BYTE* entry) {
  if (!menu->hasDefinition) {
    WORD id = 0;
    std::memcpy(&id, entry, sizeof id);
    return id;
  }
  WORD found = 0;
  forEachRecord(menu, [&](const BYTE* r) {
    if ((r[kFlagsAt] & kItemRecord) && std::memcmp(r + kKeyAt, entry, 4) == 0) {
      found = commandOf(r);
      return false;
    }
    return true;
  });
  return found;
}

}  // namespace

int MdwPopupMenuMode(const WCT* session) { return popupMode(session) ? 1 : 0; }

LONG MdwBuildMenu(WCT* session, const BYTE* definition, DWORD definitionSize, MdMenuRecord* menu, WORD itemCount,
                  WORD groupCount) {
  std::memset(menu, 0, sizeof *menu);
  if (definition && definitionSize) {
    menu->definition = definition;
    menu->definitionSize = definitionSize;
    menu->itemCount = itemCount;
    menu->groupCount = groupCount;
    menu->hasDefinition = 1;
  } else {
    const BuiltInMenu& builtIn = builtInMenu();
    menu->definition = builtIn.bytes;
    menu->definitionSize = builtIn.size;
    menu->itemCount = 2;
    menu->groupCount = 1;
    menu->hasDefinition = 1;
  }
  MenuConversion conversion(session);
  if (conversion.failed()) return -1;
  HMENU bar = popupMode(session) ? CreatePopupMenu() : CreateMenu();
  if (!bar) return -1;
  menu->bar = menu->handles[0] = bar;
  BYTE text[kTextRoom];
  int lastGroup = 0;
  int counter = 1;
  bool failed = false;
  forEachRecord(menu, [&](const BYTE* r) {
    const int group = r[kGroupAt];
    const bool item = r[kFlagsAt] & kItemRecord;
    // The groups the definition skips get disabled pop-ups of blanks.
    while (group > lastGroup + (item ? 0 : 1)) {
      HMENU filler = CreatePopupMenu();
      if (!filler || !appendFiller(session, bar, filler)) return !(failed = true);
      menu->handles[++lastGroup] = filler;
      counter = 1;
    }
    // The text stops at the record's end.
    WORD length = r[kTextLengthAt];
    if (length > r[0] - kTextAt) length = static_cast<WORD>(r[0] - kTextAt);
    if (!displayText(session, r + kTextAt, length, text)) return !(failed = true);
    if (!item) {
      if (menu->handles[group]) return true;  // a second title of a group
      HMENU popup = CreatePopupMenu();
      if (!popup || !appendText(session, bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), text))
        return !(failed = true);
      menu->handles[group] = popup;
      lastGroup = group;
      counter = 1;
      return true;
    }
    HMENU popup = menu->handles[group];
    // The item numbers the definition skips get separators.
    for (; r[kItemAt] > counter; ++counter) AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    UINT flags = MF_STRING;
    const WORD id = commandOf(r);
    const BYTE kind = r[kKindAt];
    if (kind >= MD_MENU_SPECIAL_FIRST) {
      menu->specialCommands[kind - MD_MENU_SPECIAL_FIRST] = id;
      menu->specialGroup = static_cast<BYTE>(group);
      flags |= MF_GRAYED;
    }
    if (r[kFlagsAt] & kItemGreyed) flags |= MF_GRAYED;
    appendText(session, popup, flags, id, text);
    ++counter;
    return true;
  });
  if (failed) {
    DestroyMenu(bar);
    std::memset(menu->handles, 0, sizeof menu->handles);
    menu->bar = nullptr;
    return -1;
  }
  return 0;
}

LONG MdwAttachMenu(WCT* session, PCT* block, MdMenuRecord* menu, int already, int toSession) {
  if (already == 1) return 0;
  MdMenuState*& state = stateHolder(session, block, toSession);
  if (!state) state = static_cast<MdMenuState*>(MdwHeapAlloc(sizeof(MdMenuState)));
  if (!state) return -1;
  state->menuId = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(menu->bar));
  if (!popupMode(session) && !SetMenu(session->frameWindow, menu->bar)) return -1;
  return MdwMarkMenuGroups(state, menu);
}

LONG MdwDetachMenu(WCT* session, int already) {
  if (already == 1 || popupMode(session)) return 0;
  return SetMenu(session->frameWindow, nullptr) ? 0 : -1;
}

LONG MdwMarkMenuGroups(MdMenuState* state, const MdMenuRecord* menu) {
  for (WORD& g : state->groups) g = static_cast<WORD>(g & ~MD_MENU_SKIPPED);
  int last = 0;
  forEachRecord(menu, [&](const BYTE* r) {
    const int group = r[kGroupAt];
    for (int skipped = last + 1; skipped < group; ++skipped) state->groups[skipped - 1] |= MD_MENU_SKIPPED;
    if (group > last) last = group;
    return true;
  });
  return 0;
}

LONG MdwFindMenuKey(const MdMenuRecord* menu, WORD command, MdMenuKey* result) {
  std::memset(result, 0, sizeof *result);
  if (!menu->hasDefinition) return 0;
  LONG answer = -1;
  forEachRecord(menu, [&](const BYTE* r) {
    if (!(r[kFlagsAt] & kItemRecord) || commandOf(r) != command) return true;
    result->flags = r[kFlagsAt];
    const BYTE kind = r[kKindAt];
    if (kind >= MD_MENU_SPECIAL_FIRST) {
      std::memset(result->key, ' ', sizeof result->key);
      answer = kind;
    } else {
      std::memcpy(result->key, r + kKeyAt, sizeof result->key);
      answer = 0;
    }
    return false;
  });
  return answer;
}

LONG MdwEnableMenuGroup(WCT* session, PCT* block, MdMenuRecord* menu, int, int redraw, int type) {
  MdMenuState* state = stateOf(session, block);
  if (!state) return -1;
  for (WORD& g : state->groups) {
    switch (type) {
      case 0:
        g = static_cast<WORD>(g & ~MD_MENU_GREY_REQUEST);
        break;
      case 1:
        g |= MD_MENU_GREY_REQUEST;
        break;
      case 16:
        g |= MD_MENU_GREY_INPUT;
        break;
      case 17:
        g = static_cast<WORD>(g & ~MD_MENU_GREY_INPUT);
        break;
      default:
        return -1;
    }
  }
  const int positions = GetMenuItemCount(menu->bar);
  for (int i = 0; i < positions && i < MD_MENU_GROUPS; ++i)
    EnableMenuItem(menu->bar, static_cast<UINT>(i), MF_BYPOSITION | (state->groups[i] ? MF_GRAYED : MF_ENABLED));
  if (redraw && !popupMode(session)) SetMenu(session->frameWindow, menu->bar);
  return 0;
}

namespace {

template <class Apply>
LONG applyToListed(WCT* session, const MdMenuRecord* menu, const BYTE* list, int redraw, Apply apply) {
  WORD count = 0;
  std::memcpy(&count, list, sizeof count);
  for (WORD i = 0; i < count; ++i) {
    const WORD id = listedCommand(menu, list + sizeof count + 4u * i);
    if (!id) break;
    if (!apply(id)) return -1;
  }
  if (redraw && !popupMode(session)) DrawMenuBar(session->frameWindow);
  return 0;
}

}  // namespace

LONG MdwEnableMenuItems(WCT* session, PCT*, MdMenuRecord* menu, const BYTE* list, int, int, int redraw, int grey) {
  return applyToListed(session, menu, list, redraw, [&](WORD id) {
    EnableMenuItem(menu->bar, id, MF_BYCOMMAND | (grey == 1 ? MF_GRAYED : MF_ENABLED));
    return true;
  });
}

LONG MdwCheckMenuItems(WCT* session, PCT*, MdMenuRecord* menu, const BYTE* list, int, int, int redraw, int check) {
  return applyToListed(session, menu, list, redraw, [&](WORD id) {
    return CheckMenuItem(menu->bar, id, MF_BYCOMMAND | (check == 1 ? MF_CHECKED : MF_UNCHECKED)) != 0xFFFFFFFFu;
  });
}

LONG MdwEnableCloseMenu(WCT* session) {
  HMENU system = GetSystemMenu(session->frameWindow, FALSE);
  if (system) EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
  return 0;
}

LONG MdwTrackPopupMenu(WCT* session, PCT* block, HWND window, WORD mouseKeys, POINT position) {
  if (!popupMode(session) || (mouseKeys & (MK_LBUTTON | MK_MBUTTON))) return 0;
  PCT* owner = block && block->kind == MD_PCT_BLOCK_WINDOW && block->owner ? block->owner : block;
  MdMenuRecord* menu = owner ? owner->menuRecord : session->menuRecord;
  if (!menu || !menu->bar) return 0;
  MdwSetPasteItem(owner);
  ClientToScreen(window, &position);
  return TrackPopupMenu(menu->bar, TPM_LEFTBUTTON, position.x, position.y, 0, session->frameWindow, nullptr);
}

int MdwMenuControlHook(void*) { return 0; }
int MdwMenuInputHook(void*) { return 0; }
