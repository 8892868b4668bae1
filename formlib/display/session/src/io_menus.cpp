// The menu controls of an I/O window: a menu the frame loaded attached to
// the window ("#CGM") or taken off ("#DLM"), its items greyed, checked or
// hooked by key name or item number, its key groups switched, and the key
// masks the frame copies to the windows that show a form.
#include <cstring>
#include <vector>

#include "display_api.h"
#include "form_cache.h"
#include "io_controls.h"
#include "window_layer.h"

namespace {

constexpr DWORD kShown = 0x0002;

MpFeedbackArea* feedbackOf(MdRequestNode* node) { return node->body.request.feedbackArea; }
BYTE subOf(const MdRequestNode* node) { return node->body.key.op.subOperation; }
const BYTE* recordOf(MdRequestNode* node) { return static_cast<const BYTE*>(node->body.request.recordArea); }

WORD wordAt(const BYTE* p) {
  WORD v;
  std::memcpy(&v, p, 2);
  return v;
}

bool ownsMenuBar(const PCT* window) { return window->flags & MD_PCT_OWN_MENU; }
bool usesSessionMenu(const PCT* window) {
  const WCT* session = window->session;
  return session && session->windowInfo && !(MdwWindowFlags(session->windowInfo) & MD_WINDOW_NO_MENU);
}
bool isActive(const PCT* window) { return window->session && window->session->activeIoWindow == window; }

MdMenuRecord* recordOfEntry(MdPoolEntry* entry) { return entry ? &MdfMenuEntryOf(entry)->record : nullptr; }
bool keyGroupMenu(const MdMenuRecord* menu) { return menu && menu->hasDefinition; }

void release(MdPoolEntry* entry) {
  if (entry && entry->useCount) --entry->useCount;
}

// The window layer's item list (a 16-bit count, then 4-byte entries) of a
// control's record (a 16-bit count, 2 bytes not used, then 4-character key
// names, or 16-bit item numbers with byItem).
std::vector<BYTE> layerList(const BYTE* record, bool byItem) {
  const WORD count = record ? wordAt(record) : 0;
  std::vector<BYTE> list(2 + 4u * count, 0);
  std::memcpy(list.data(), &count, 2);
  for (WORD i = 0; i < count; ++i) {
    if (byItem)
      std::memcpy(list.data() + 2 + 4 * i, record + 4 + 2 * i, 2);
    else
      std::memcpy(list.data() + 2 + 4 * i, record + 4 + 4 * i, 4);
  }
  return list;
}

// The menu that the item controls work on and whether the qualifier fits
// it: the window's key-group menu takes key names (MD, sub 0), another
// window menu and the session's initial menu take item numbers (RC, 1).
struct ItemMenu {
  MdMenuRecord* menu = nullptr;
  int refusal = 0;  // the site offset of "26": 1 initial menu, 2 key group, 3 other
};
ItemMenu itemMenu(PCT* window, BYTE sub) {
  const bool byItem = sub == 1;
  if (MdMenuRecord* own = MdfWindowMenu(window)) {
    if (keyGroupMenu(own)) return byItem ? ItemMenu{nullptr, 2} : ItemMenu{own, 0};
    return byItem ? ItemMenu{own, 0} : ItemMenu{nullptr, 3};
  }
  WCT* session = window->session;
  if (session && session->initialMenu) {
    MdMenuRecord* initial = recordOfEntry(session->initialMenu);
    return byItem ? ItemMenu{initial, 0} : ItemMenu{nullptr, 1};
  }
  return {};
}

// The item controls share their flow: shown, the menu and its qualifier,
// the layer's call. Sites: not shown, "26" for the initial menu, the key
// group and another menu, the layer's failure.
struct ItemSites {
  int notShown, initial, keyGroup, other, failed;
};
template <class Apply>
LONG itemControl(PCT* window, MdRequestNode* node, const ItemSites& sites, Apply apply) {
  MpFeedbackArea* f = feedbackOf(node);
  if (!(window->stateFlags & kShown)) return MdfSetCode(f, 'F', 'A', sites.notShown), -1;
  const ItemMenu m = itemMenu(window, subOf(node));
  const int refusals[] = {0, sites.initial, sites.keyGroup, sites.other};
  if (m.refusal) return MdfSetCode(f, '2', '6', refusals[m.refusal]), -1;
  MdfSetCode(f, '0', '0', 0);
  if (!m.menu) return 0;
  const std::vector<BYTE> list = layerList(recordOf(node), subOf(node) == 1);
  if (apply(m.menu, list.data()) != 0) return MdfSetCode(f, 'C', 'X', sites.failed), -1;
  return 0;
}

}  // namespace

MdMenuRecord* MdfWindowMenu(PCT* window) {
  // The menu "#CGM" attached, else the form's own menu.
  if (window->attachedMenu) return recordOfEntry(window->attachedMenu);
  return window->form ? recordOfEntry(window->form->menu) : nullptr;
}

// The step mark of a "#CGM" posted to its window again after the detach.
constexpr BYTE kAfterDetach = 1;

LONG MdfChangeMenu(PCT* window, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  WCT* session = window->session;
  auto* entry = static_cast<MdPoolEntry*>(node->body.request.boundObject);
  node->body.request.boundObject = nullptr;
  node->keepNode = 0;
  if (!entry) return MdfSetCode(f, 'C', 'X', 1704), -1;
  if (!ownsMenuBar(window) && !usesSessionMenu(window)) return release(entry), MdfSetCode(f, 'F', '8', 1700), -1;
  const bool onlyRemember = usesSessionMenu(window) && !ownsMenuBar(window) && !isActive(window);
  if (MdPoolEntry* old = window->attachedMenu) {
    if (keyGroupMenu(recordOfEntry(old))) return release(entry), MdfSetCode(f, 'F', '9', 1701), -1;
    if (!onlyRemember) {
      if (window->menuAttached && MdwDetachMenu(session, 0) != 0)
        return release(entry), MdfSetCode(f, 'C', 'X', 1702), -1;
      window->menuAttached = 0;
      release(old);
      window->attachedMenu = nullptr;
      // The frame takes the detach first: the new menu is attached when
      // the request comes back from the window's queue.
      node->body.request.step = kAfterDetach;
      node->body.request.boundObject = entry;
      node->keepNode = 1;
      if (MdwPostRequest(MD_POST_REQUEST, &window->window, node) != 0) {
        node->keepNode = 0;
        node->body.request.boundObject = nullptr;
        return release(entry), MdfSetCode(f, 'F', '3', 1703), -1;
      }
      return MD_CONTROL_POSTED_AGAIN;
    }
    release(old);
    window->attachedMenu = nullptr;
  }
  window->attachedMenu = entry;
  if (!onlyRemember) {
    if (MdwAttachMenu(session, window, recordOfEntry(entry), 0, ownsMenuBar(window) ? 0 : 1) != 0)
      return MdfSetCode(f, 'C', 'X', 1704), -1;
    window->menuAttached = 1;
  }
  MdfSetCode(f, '0', '0', 1705);
  return 0;
}

LONG MdfDeleteMenu(PCT* window, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  WCT* session = window->session;
  MdPoolEntry* old = window->attachedMenu;
  if (!old) return MdfSetCode(f, '0', '0', 1706), 0;
  if (keyGroupMenu(recordOfEntry(old))) return MdfSetCode(f, 'F', 'A', 1707), -1;
  if (window->menuAttached && (ownsMenuBar(window) || isActive(window))) {
    if (MdwDetachMenu(session, 0) != 0) return MdfSetCode(f, 'C', 'X', 1708), -1;
  }
  window->menuAttached = 0;
  release(old);
  window->attachedMenu = nullptr;
  // A window of the session menu shows the session's initial menu again.
  if (usesSessionMenu(window) && session->initialMenu && isActive(window)) {
    if (MdwAttachMenu(session, window, recordOfEntry(session->initialMenu), 0, 1) != 0)
      return MdfSetCode(f, 'C', 'X', 1709), -1;
  }
  MdfSetCode(f, '0', '0', 1710);
  return 0;
}

LONG MdfMenuItemsGrey(PCT* window, MdRequestNode* node) {
  const int grey = node->body.key.op.operation == 0x12 ? 1 : 0;
  return itemControl(window, node, {1716, 1711, 1712, 1714, 1715}, [&](MdMenuRecord* menu, const BYTE* list) {
    return MdwEnableMenuItems(window->session, window, menu, list, 0, 0, 1, grey);
  });
}

LONG MdfMenuItemsCheck(PCT* window, MdRequestNode* node) {
  const int check = node->body.key.op.operation == 0x16 ? 1 : 0;
  return itemControl(window, node, {1723, 1718, 1719, 1721, 1722}, [&](MdMenuRecord* menu, const BYTE* list) {
    return MdwCheckMenuItems(window->session, window, menu, list, 0, 0, 1, check);
  });
}

LONG MdfMenuItemsHook(PCT* window, MdRequestNode* node) {
  return itemControl(window, node, {1730, 1725, 1726, 1728, 1729},
                     [&](MdMenuRecord*, const BYTE*) { return MdwMenuControlHook(window); });
}

LONG MdfMenuGroup(PCT* window, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  if (!(window->stateFlags & kShown)) return MdfSetCode(f, 'F', 'A', 1736), -1;
  MdMenuRecord* menu = MdfWindowMenu(window);
  if (!menu) {
    if (window->session && window->session->initialMenu) return MdfSetCode(f, 'F', 'B', 1733), -1;
    return MdfSetCode(f, 'F', 'A', 1732), -1;
  }
  if (!keyGroupMenu(menu)) return MdfSetCode(f, 'F', 'B', 1734), -1;
  const int type = node->body.key.op.operation == 0x14 ? 1 : 0;
  if (MdwEnableMenuGroup(window->session, window, menu, 0, 1, type) != 0) return MdfSetCode(f, 'C', 'X', 1735), -1;
  MdfSetCode(f, '0', '0', 0);
  return 0;
}

void MdfFunctionKeyMenu(PCT* window, MdRequestNode* node) {
  node->reply = 0;
  MdMenuRecord* menu = MdfWindowMenu(window);
  if (!keyGroupMenu(menu)) return;
  BYTE list[6] = {1, 0};
  std::memcpy(list + 2, feedbackOf(node)->verb, 4);
  const int grey = node->body.key.op.operation == 18 ? 1 : 0;
  if (MdwEnableMenuItems(window->session, window, menu, list, 0, 0, 1, grey) != 0) node->reply = 1;
}

namespace {

// A window that hosts button controls: the controls of the fields whose
// name (the first four characters of the field's item group name) is
// listed are disabled (marks 0x02 and the mask's own) or enabled again;
// false without controls.
constexpr BYTE kControlMasked = 0x02 | MD_CONTROL_MASKED;
bool maskControls(PCT* window, const BYTE* record, bool mask) {
  auto* table = static_cast<MdControlTable*>(window->controlTable);
  if (!table || !table->count || window->buttonsAsText || !record) return false;
  const WORD count = wordAt(record);
  for (WORD c = 0; c < table->count; ++c) {
    MdControlEntry& entry = table->entries[c];
    // The entry's item is its field's element.
    if (!entry.window || entry.item >= MdfWindowFormOf(window)->elements) continue;
    const char* name = MdfWindowItem2(window, entry.item)->attributes.name;
    bool listed = false;
    for (WORD i = 0; i < count && !listed; ++i) listed = std::memcmp(record + 4 + 4 * i, name, 4) == 0;
    if (!listed || bool(entry.mark & MD_CONTROL_MASKED) == mask) continue;
    EnableWindow(entry.window, mask ? FALSE : TRUE);
    entry.mark = static_cast<BYTE>(mask ? entry.mark | kControlMasked : entry.mark & ~kControlMasked);
  }
  return true;
}

}  // namespace

void MdfMaskControl(PCT* window, MdRequestNode* node) {
  node->reply = 0;
  if (maskControls(window, recordOf(node), subOf(node) == 0)) return;
  MdMenuRecord* menu = MdfWindowMenu(window);
  if (!keyGroupMenu(menu)) return;
  const std::vector<BYTE> list = layerList(recordOf(node), false);
  const int grey = subOf(node) == 0 ? 1 : 0;
  if (MdwEnableMenuItems(window->session, window, menu, list.data(), 0, 0, 1, grey) != 0) node->reply = 1;
}

void MdfKeepMaskedControlsDisabled(PCT* window) {
  auto* table = static_cast<MdControlTable*>(window->controlTable);
  if (!table) return;
  for (WORD c = 0; c < table->count; ++c) {
    MdControlEntry& entry = table->entries[c];
    if (!entry.window || !(entry.mark & MD_CONTROL_MASKED)) continue;
    EnableWindow(entry.window, FALSE);
    entry.mark |= kControlMasked;
  }
}
