// What the tests of the embedding settings and of a form's fonts share: the
// registry key of the settings, a clean start, the stored values as the
// registry gives them, and the callbacks that record what they see.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "font_fixtures.h"
#include "w32base/errors.h"
#include "w32base/registry.h"

namespace embed {

inline const std::string kKey = TTEM_EMBED_INFO_KEY;

// No setting stored and no FontEmbedInfo key, as in a fresh home.
inline void removeStore() {
  DelQvfFontEmbedInfo();
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, TTEM_EMBED_INFO_KEY);
  qalg::clearOperationLog();
}

// An empty FontEmbedInfo key.
inline void emptyStore() {
  removeStore();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, TTEM_EMBED_INFO_KEY, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

struct Value {
  DWORD type = 0;
  std::string bytes;
};

inline Value storedValue(const std::string& font, const char* name) {
  Value v;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kKey + "\\" + font).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return v;
  char buffer[1024] = {};
  DWORD size = sizeof buffer;
  if (RegQueryValueExA(key, name, nullptr, &v.type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS)
    v.bytes.assign(buffer, size);
  RegCloseKey(key);
  return v;
}

inline DWORD storedOrder(const std::string& font) {
  const Value v = storedValue(font, "TTCOrder");
  EXPECT_EQ(v.type, REG_DWORD);
  DWORD order = 0xFFFFFFFF;
  if (v.bytes.size() == 4) std::memcpy(&order, v.bytes.data(), 4);
  return order;
}

// Writes a setting's values directly (paths of any length, empty ones).
inline void storeRaw(const std::string& font, const std::string& fontPath, const std::string& eudcPath, DWORD order) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, (kKey + "\\" + font).c_str(), &key), ERROR_SUCCESS);
  RegSetValueExA(key, "FontPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(fontPath.data()), DWORD(fontPath.size()));
  RegSetValueExA(key, "EUDCPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(eudcPath.data()), DWORD(eudcPath.size()));
  RegSetValueExA(key, "TTCOrder", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&order), sizeof order);
  RegCloseKey(key);
}

// One EMBEDINFO as a callback saw it.
struct Seen {
  std::string fontName, repName, fontPath, eudcPath;
  bool repNull = false;
  int order = 0;
};

// Records every call; answers are taken from the list (the last one again
// when it runs out).
struct Recorder {
  std::vector<int> answers{1};
  std::vector<Seen> seen;
  bool unterminated = false;

  static int record(EMBEDINFO* info, LPVOID user) {
    auto* self = static_cast<Recorder*>(user);
    Seen s;
    s.fontName = info->lpszFontName ? info->lpszFontName : "";
    s.repNull = info->lpszRepFontName == nullptr;
    s.repName = info->lpszRepFontName ? info->lpszRepFontName : "";
    s.fontPath = info->lpszFontPath;
    s.eudcPath = info->lpszEudcPath;
    s.order = info->iTtcOrder;
    self->seen.push_back(s);
    const size_t i = std::min(self->seen.size() - 1, self->answers.size() - 1);
    return self->answers[i];
  }
};

// The stored fonts' names, in the order Enum reports them.
inline std::vector<std::string> enumerated(const char* fontName = nullptr) {
  Recorder r;
  EXPECT_EQ(EnumQvfFontEmbedInfo(fontName, Recorder::record, &r), 0);
  std::vector<std::string> names;
  for (const Seen& s : r.seen) names.push_back(s.fontName);
  return names;
}

// The member number (from 1) of the collection member whose name fontTools
// gives as the Shift_JIS name, 0 for a single font.
inline int oracleMember(const std::string& file, const std::string& sjisName, int members) {
  for (int m = members == 0 ? 0 : 1; m <= members; ++m) {
    if (fonts::python("font_oracle.py", "name " + fonts::shellQuote(file) + " " + std::to_string(m)) ==
        fonts::hex(sjisName))
      return m;
  }
  return -1;
}

}  // namespace embed
