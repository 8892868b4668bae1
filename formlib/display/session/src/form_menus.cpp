// The menu shown with a form: the form's own menu (its menu table, or the
// built-in edit menu when it has none), built once per cached form, or the
// menu that the request names, loaded from its menu library and shared by
// name. Both are entries of the session's "RMCT" pool.
#include <cstring>

#include "form_cache.h"
#include "window_layer.h"

namespace {

constexpr int kMenuTable = 21;
constexpr int kMenuItems = 144;   // header byte: records of items in the menu table
constexpr int kMenuGroups = 145;  // header byte: records of group titles
constexpr int kMenuFlags = 146;   // header byte: bit 7 no menu of its own, bit 6 always its own
constexpr DWORD kSuppressFormMenus = 0x00001000;  // session option NONRSVMN Y

// A free entry of the menu pool; when the pool is full its oldest entry not
// in use is dropped first.
MdPoolEntry* takeSlot(WCT* session) {
  auto* entry = reinterpret_cast<MdPoolEntry*>(MdfPoolTake(&session->menuPool));
  if (!entry && MdfPoolReclaim(&session->menuPool))
    entry = reinterpret_cast<MdPoolEntry*>(MdfPoolTake(&session->menuPool));
  if (!entry) return nullptr;
  MdMenuEntry* menu = MdfMenuEntryOf(entry);
  const MdListLinks links = entry->links;
  std::memset(menu, 0, sizeof *menu);
  entry->links = links;
  return entry;
}

// The form's menu table and its size. A form read from a file has the
// reader's converted table; a caller's definition ("#MDT") is measured
// over the records its header counts.
const BYTE* menuTable(const MEDT* form, DWORD* size) {
  *size = 0;
  if (form->work) {
    const FormDefDirEntry& e = form->work->directory[FORMDEF_CONVERTED + kMenuTable];
    *size = e.length;
    return e.data;
  }
  const BYTE* table = FormDefTable(form->definition, kMenuTable);
  if (!table) return nullptr;
  const int records = form->definition[kMenuItems] + form->definition[kMenuGroups];
  DWORD at = 0;
  for (int i = 0; i < records && table[at] != 0 && table[at] != 0xFF; ++i) at += table[at];
  *size = at;
  return table;
}

}  // namespace

bool MdfFormHasOwnMenu(const WCT* session, const MEDT* form) {
  const BYTE flags = form->definition[kMenuFlags];
  if (!(flags & 0x80) && (flags & 0x40)) return true;
  return !(flags & 0x40) && !(session->sessionOptions & kSuppressFormMenus);
}

MdPoolEntry* MdfBindFormMenu(WCT* session, const MpFeedbackArea* feedback, MEDT* form, int* code) {
  *code = 0;
  if (MdfFormHasOwnMenu(session, form)) {
    if (form->menu) {
      ++form->menu->useCount;
      return form->menu;
    }
    MdPoolEntry* entry = takeSlot(session);
    if (!entry) return *code = 3, nullptr;
    MdMenuEntry* menu = MdfMenuEntryOf(entry);
    DWORD size = 0;
    const BYTE* table = menuTable(form, &size);
    const LONG built = MdwBuildMenu(session, size ? table : nullptr, size, &menu->record,
                                    form->definition[kMenuItems], form->definition[kMenuGroups]);
    if (built != 0) {
      MdwDestroyMenus(&menu->record);
      MdfPoolGive(&session->menuPool, &entry->links);
      return *code = 1, nullptr;
    }
    entry->menuFlags = 0x01;  // it owns its bar and pop-ups
    entry->useCount = 1;
    form->menu = entry;
    return entry;
  }
  const char* name = feedback->menuName;
  if (name[0] == 0 || name[0] == ' ') return nullptr;
  char key[sizeof feedback->menuName];
  std::memset(key, ' ', sizeof key);
  for (size_t n = 0; n < sizeof key && name[n] != ' ' && name[n] != 0; ++n) key[n] = name[n];
  for (MdListLinks* l = session->menuPool.busyList.first; l; l = l->next) {
    auto* e = reinterpret_cast<MdPoolEntry*>(l);
    if (e->menuFlags == 0 && std::memcmp(e->name.inlineName, key, sizeof key) == 0 &&
        e->key == feedback->menuResources[0]) {
      ++e->useCount;
      return e;
    }
  }
  MdPoolEntry* entry = takeSlot(session);
  if (!entry) return *code = 3, nullptr;
  std::memcpy(entry->name.inlineName, key, sizeof key);
  entry->key = feedback->menuResources[0];
  entry->key2 = feedback->menuResources[1];
  if (MdwLoadMenuDll(session, key, entry->key, &MdfMenuEntryOf(entry)->record) != 0) {
    MdfPoolGive(&session->menuPool, &entry->links);
    return *code = 2, nullptr;
  }
  entry->useCount = 1;
  return entry;
}
