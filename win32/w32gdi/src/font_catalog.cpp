// The font catalogue: the alias table setting and its publication, fonts
// found through fontconfig, fonts added from files (private to the process
// or listed for every process of the home), and EUDC links.
#include "font_catalog.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

namespace zun::gdi {

namespace {

constexpr char kAliasKey[] = "SOFTWARE\\ZUN\\Fonts\\Aliases";
constexpr char kAddedKey[] = "SOFTWARE\\ZUN\\Fonts\\Added";
constexpr char kFontsKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr char kEudcKey[] = "EUDC\\932";
constexpr char kFotMark[] = "ZUNFOT1\r\n";

// The Windows faces that forms and the system name, on the IPA fonts and
// OCR-B. "@" forms take the row of the face without "@".
const AliasRow kDefaultAliases[] = {
    {"ＭＳ 明朝", "IPAMincho", true, FF_ROMAN},
    {"ＭＳ Ｐ明朝", "IPAPMincho", false, FF_ROMAN},
    {"ＭＳ ゴシック", "IPAGothic", true, FF_MODERN},
    {"ＭＳ Ｐゴシック", "IPAPGothic", false, FF_SWISS},
    {"明朝", "IPAMincho", true, FF_ROMAN},
    {"ゴシック", "IPAGothic", true, FF_MODERN},
    {"標準", "IPAMincho", true, FF_ROMAN},
    {"OCR-B HX 10cpi", "OCR B", true, FF_MODERN},
    {"OCRB", "OCR B", true, FF_MODERN},
    {"OCR-B", "OCR B", true, FF_MODERN},
    {"Courier New", "IPAGothic", true, FF_MODERN},
    {"FixedSys", "IPAGothic", true, FF_MODERN},
    {"Terminal", "IPAGothic", true, FF_MODERN},
    {"System", "IPAPGothic", false, FF_SWISS},
};

std::string convert(UINT from, UINT to, const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string wide(static_cast<size_t>(std::max(n, 0)), u'\0');
  MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  const int m = WideCharToMultiByte(to, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(m, 0)), '\0');
  WideCharToMultiByte(to, 0, wide.data(), n, out.data(), m, nullptr, nullptr);
  return out;
}

bool sameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  return lib;
}

// ---- registry helpers (names and texts in CP932) ---------------------------

std::string queryString(HKEY root, const char* key, const std::string& name, bool& found) {
  found = false;
  HKEY h;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
  char data[1024];
  DWORD size = sizeof(data) - 1, type = 0;
  const LONG rc = RegQueryValueExA(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
  found = true;
  data[size] = '\0';
  return std::string(data);
}

// Every value of a key as (name, string data); empty when the key is missing.
std::vector<std::pair<std::string, std::string>> values(HKEY root, const char* key, bool& exists) {
  std::vector<std::pair<std::string, std::string>> out;
  HKEY h;
  exists = RegOpenKeyExA(root, key, 0, KEY_READ, &h) == ERROR_SUCCESS;
  if (!exists) return out;
  for (DWORD i = 0;; ++i) {
    char name[512], data[1024];
    DWORD nameSize = sizeof(name), dataSize = sizeof(data) - 1, type = 0;
    if (RegEnumValueA(h, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) != ERROR_SUCCESS)
      break;
    data[type == REG_SZ ? dataSize : 0] = '\0';
    out.emplace_back(std::string(name, nameSize), std::string(data));
  }
  RegCloseKey(h);
  return out;
}

void setString(HKEY root, const char* key, const std::string& name, const std::string& data) {
  bool found = false;
  if (queryString(root, key, name, found) == data && found) return;
  HKEY h;
  if (RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) != ERROR_SUCCESS) return;
  RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>(data.size() + 1));
  RegCloseKey(h);
}

// ---- fontconfig ----------------------------------------------------------------

struct FcFile {
  std::string path;
  int index = 0;
  bool exact = false;  // the match carries the family asked for
};

bool matchFamilyUncached(const std::string& family, FcFile& out) {
  static bool ready = FcInit();
  if (!ready) return false;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (found) {
    out.path = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &out.index);
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
      if (sameName(reinterpret_cast<const char*>(name), family)) out.exact = true;
  }
  FcPatternDestroy(match);
  return found;
}

// Fontconfig's answer for a family, asked once a process: every font a DC
// realizes looks its family up, and fontconfig's substitutions cost far
// more than the drawing.
bool matchFamily(const std::string& family, FcFile& out) {
  static std::mutex lock;
  static std::map<std::string, std::pair<bool, FcFile>> answers;
  std::lock_guard<std::mutex> hold(lock);
  auto it = answers.find(family);
  if (it == answers.end()) {
    FcFile f;
    const bool found = matchFamilyUncached(family, f);
    it = answers.emplace(family, std::make_pair(found, f)).first;
  }
  out = it->second.second;
  return it->second.first;
}

// Faces stay open for the life of the process: they are few and shared,
// and pages and caches may still hold them.
FT_Face openPath(const std::string& path, int index) {
  static std::map<std::pair<std::string, int>, FT_Face> faces;
  const auto key = std::make_pair(path, index);
  if (auto it = faces.find(key); it != faces.end()) return it->second;
  FT_Face face = nullptr;
  if (!library() || FT_New_Face(library(), path.c_str(), index, &face) != 0) return nullptr;
  faces.emplace(key, face);
  return face;
}

// ---- font files named by Windows paths -------------------------------------------

// Font files are at most this large.
constexpr DWORD kMaxFontFile = 64u << 20;

// The faces of a font file (or of the file a .FOT file names). The bytes
// stay in memory for as long as the faces live: the whole process. The file
// is read at every call and its faces are made again when its bytes changed,
// so that a file rewritten at the same path (a job's temporary font under a
// new name) is never known by the faces of its former content.
std::vector<FT_Face> openWindowsFile(const std::string& path) {
  struct Opened {
    const std::vector<FT_Byte>* bytes;
    std::vector<FT_Face> faces;
  };
  static std::map<std::string, Opened> files;
  static std::vector<std::unique_ptr<std::vector<FT_Byte>>> buffers;
  auto bytes = std::make_unique<std::vector<FT_Byte>>();
  if (!readWholeFile(path, *bytes, kMaxFontFile)) return {};
  const std::string mark(kFotMark);
  if (bytes->size() > mark.size() && std::equal(mark.begin(), mark.end(), bytes->begin())) {
    std::string target(bytes->begin() + static_cast<long>(mark.size()), bytes->end());
    target = target.substr(0, target.find_first_of("\r\n"));
    if (target.empty() || target == path) return {};
    return openWindowsFile(target);
  }
  if (auto it = files.find(path); it != files.end() && *it->second.bytes == *bytes) return it->second.faces;
  std::vector<FT_Face> faces;
  FT_Face first = nullptr;
  if (!library() || FT_New_Memory_Face(library(), bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &first) != 0) {
    SetLastError(ERROR_INVALID_DATA);
    return {};
  }
  faces.push_back(first);
  for (FT_Long i = 1; i < first->num_faces && i < 64; ++i) {
    FT_Face more = nullptr;
    if (FT_New_Memory_Face(library(), bytes->data(), static_cast<FT_Long>(bytes->size()), i, &more) == 0)
      faces.push_back(more);
  }
  files[path] = Opened{bytes.get(), faces};
  buffers.push_back(std::move(bytes));
  return faces;
}

// UTF-16BE text of a name record as UTF-8.
std::string nameText(const FT_SfntName& n) {
  std::u16string wide;
  for (FT_UInt i = 0; i + 1 < n.string_len; i += 2) wide += static_cast<char16_t>((n.string[i] << 8) | n.string[i + 1]);
  const int m =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(m, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), m, nullptr, nullptr);
  return out;
}

// The family names of a face: the Microsoft-platform names, Japanese
// (language 1041) first; the face's own family name when it has none.
std::vector<std::string> familyNames(FT_Face face) {
  std::vector<std::pair<int, std::string>> found;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName n;
    if (FT_Get_Sfnt_Name(face, i, &n) != 0 || n.name_id != TT_NAME_ID_FONT_FAMILY ||
        n.platform_id != TT_PLATFORM_MICROSOFT)
      continue;
    const std::string text = nameText(n);
    if (!text.empty()) found.emplace_back(n.language_id == 0x0411 ? 0 : n.language_id == 0x0409 ? 1 : 2, text);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (const auto& entry : found) {
    const std::string& text = entry.second;
    if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return n == text; }))
      names.push_back(text);
  }
  if (names.empty() && face->family_name) names.emplace_back(face->family_name);
  return names;
}

// ---- added fonts -------------------------------------------------------------------

struct AddedFile {
  std::string path;  // as given
  bool isPrivate = false;
  bool hidden = false;  // FR_NOT_ENUM
  std::vector<std::pair<std::string, FT_Face>> faces;
};

// Moves on with every change of the catalogue this process makes itself
// (fonts added or removed, the settings reloaded).
std::uint64_t& localChanges() {
  static std::uint64_t changes = 0;
  return changes;
}

std::vector<AddedFile>& addedFiles() {
  static std::vector<AddedFile> files;
  return files;
}

bool samePath(const std::string& a, const std::string& b) { return sameName(a, b); }

int addFile(const std::string& path, bool isPrivate, bool hidden) {
  const std::vector<FT_Face> faces = openWindowsFile(path);
  if (faces.empty()) return 0;
  AddedFile file{path, isPrivate, hidden, {}};
  for (FT_Face f : faces)
    for (const std::string& name : familyNames(f)) file.faces.emplace_back(name, f);
  addedFiles().push_back(file);
  ++localChanges();
  return static_cast<int>(faces.size());
}

// Public additions of other processes: the list in the registry is the
// truth, so that additions and removals of any process are seen.
void syncPublicFiles() {
  bool exists = false;
  const auto listed = values(HKEY_LOCAL_MACHINE, kAddedKey, exists);
  auto& files = addedFiles();
  const auto gone = std::remove_if(files.begin(), files.end(), [&](const AddedFile& f) {
    return !f.isPrivate &&
           std::none_of(listed.begin(), listed.end(), [&](const auto& v) { return samePath(v.first, f.path); });
  });
  if (gone != files.end()) ++localChanges();
  files.erase(gone, files.end());
  for (const auto& entry : listed) {
    const std::string& path = entry.first;
    if (std::none_of(files.begin(), files.end(),
                     [&](const AddedFile& f) { return !f.isPrivate && samePath(f.path, path); }))
      addFile(path, false, entry.second == "hidden");
  }
}

// The same for a look-up: only when the machine's keys may have changed
// since the last time, so that realising a font reads no registry.
void syncPublicFilesWhenChanged() {
  static ULONGLONG synced = 0;
  const ULONGLONG stamp = ZunRegistryChangeStamp(HKEY_LOCAL_MACHINE);
  if (stamp == synced) return;
  syncPublicFiles();
  synced = ZunRegistryChangeStamp(HKEY_LOCAL_MACHINE);
}

FT_Face findAdded(const std::string& face) {
  for (auto it = addedFiles().rbegin(); it != addedFiles().rend(); ++it)
    for (const auto& [name, ft] : it->faces)
      if (sameName(name, face)) return ft;
  return nullptr;
}

bool eudcEnabled = true;

// The families fontconfig lists, with their files: read once a process,
// since listing them all is the dearest step of an enumeration; a file is
// opened only when its face is enumerated.
const std::vector<KnownFace>& systemFamilies() {
  static const std::vector<KnownFace> families = [] {
    std::vector<KnownFace> out;
    if (!FcInit()) return out;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
      FcChar8 *family = nullptr, *file = nullptr;
      int index = 0;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch ||
          FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
        continue;
      FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
      out.push_back({reinterpret_cast<const char*>(family), nullptr, reinterpret_cast<const char*>(file), index});
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return out;
  }();
  return families;
}

std::vector<AliasRow> loadAliases() {
  bool exists = false;
  std::vector<AliasRow> rows;
  // "family", optionally followed by ";fixed" or ";proportional" and a
  // family kind: ";roman", ";swiss", ";modern", ";script", ";decorative".
  for (const auto& [name, data] : values(HKEY_LOCAL_MACHINE, kAliasKey, exists)) {
    AliasRow row{utf8OfCp932(name), {}, false, FF_DONTCARE};
    std::string rest = utf8OfCp932(data);
    row.family = rest.substr(0, rest.find(';'));
    for (size_t at = rest.find(';'); at != std::string::npos;) {
      const size_t next = rest.find(';', at + 1);
      const std::string word = rest.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
      if (word == "fixed") row.fixedPitch = true;
      if (word == "roman") row.familyBits = FF_ROMAN;
      if (word == "swiss") row.familyBits = FF_SWISS;
      if (word == "modern") row.familyBits = FF_MODERN;
      if (word == "script") row.familyBits = FF_SCRIPT;
      if (word == "decorative") row.familyBits = FF_DECORATIVE;
      at = next;
    }
    if (!row.face.empty() && !row.family.empty()) rows.push_back(row);
  }
  // The built-in rows stand for the faces the setting does not name.
  for (const AliasRow& row : kDefaultAliases)
    if (std::none_of(rows.begin(), rows.end(), [&](const AliasRow& r) { return sameName(r.face, row.face); }))
      rows.push_back(row);
  return rows;
}

// The Windows path of the real file (fontconfig may name a link to it).
std::string windowsPathOf(const std::string& linuxPath) {
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(linuxPath, error);
  std::string out = "Z:" + (error ? linuxPath : real.string());
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// Each font file of the table under the fonts key as "face & face
// (TrueType)" (the faces in table order), replacing older values naming the
// same file; the Fonts shell folder is the system's font folder.
void publish(const std::vector<AliasRow>& rows) {
  std::vector<std::pair<std::string, std::vector<std::string>>> files;
  for (const AliasRow& row : rows) {
    FcFile f;
    if (!matchFamily(row.family, f) || !f.exact) continue;
    const std::string path = windowsPathOf(f.path);
    auto it = std::find_if(files.begin(), files.end(), [&](const auto& e) { return e.first == path; });
    if (it == files.end()) it = files.insert(files.end(), {path, {}});
    it->second.push_back(row.face);
  }
  bool exists = false;
  const auto old = values(HKEY_LOCAL_MACHINE, kFontsKey, exists);
  HKEY h;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kFontsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) != ERROR_SUCCESS)
    return;
  for (const auto& [path, faces] : files) {
    std::string name;
    for (const std::string& face : faces) name += (name.empty() ? "" : " & ") + face;
    name = cp932Of(name + " (TrueType)");
    for (const auto& [oldName, oldPath] : old)
      if (samePath(oldPath, path) && oldName != name) RegDeleteValueA(h, oldName.c_str());
    bool found = false;
    if (queryString(HKEY_LOCAL_MACHINE, kFontsKey, name, found) != path || !found)
      RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                     static_cast<DWORD>(path.size() + 1));
  }
  RegCloseKey(h);
  setString(HKEY_CURRENT_USER, kShellFoldersKey, "Fonts", "Z:\\usr\\share\\fonts");
}

std::vector<AliasRow>& cachedAliases() {
  static std::vector<AliasRow> rows;
  return rows;
}
bool& aliasesLoaded() {
  static bool loaded = false;
  return loaded;
}

}  // namespace

std::string cp932Of(const std::string& utf8) { return convert(CP_UTF8, 932, utf8); }
std::string utf8OfCp932(const std::string& cp932) { return convert(932, CP_UTF8, cp932); }

const std::vector<AliasRow>& aliasTable() {
  GdiLock lock(gdiMutex());
  if (!aliasesLoaded()) {
    aliasesLoaded() = true;
    cachedAliases() = loadAliases();
    publish(cachedAliases());
  }
  return cachedAliases();
}

FT_Face faceOfFamily(const std::string& family) {
  FcFile f;
  return matchFamily(family, f) ? openPath(f.path, f.index) : nullptr;
}

FT_Face addedFace(const std::string& face) {
  GdiLock lock(gdiMutex());
  if (FT_Face f = findAdded(face)) return f;
  if (std::any_of(aliasTable().begin(), aliasTable().end(), [&](const AliasRow& r) { return sameName(r.face, face); }))
    return nullptr;
  syncPublicFilesWhenChanged();
  return findAdded(face);
}

// The EUDC link of a face as the registry names it, read afresh.
FT_Face linkedEudcFace(const std::string& face) {
  bool found = false;
  std::string path = queryString(HKEY_CURRENT_USER, kEudcKey, cp932Of(face), found);
  if (!found || path.empty()) path = queryString(HKEY_CURRENT_USER, kEudcKey, "SystemDefaultEUDCFont", found);
  if (!found || path.empty()) return nullptr;
  const std::vector<FT_Face> faces = openWindowsFile(path);
  return faces.empty() ? nullptr : faces.front();
}

// Every text call realises its font: the links found are kept until the
// user's keys change.
FT_Face eudcFace(const std::string& face) {
  GdiLock lock(gdiMutex());
  if (!eudcEnabled) return nullptr;
  static std::map<std::string, FT_Face> links;
  static ULONGLONG linksStamp = 0;
  const ULONGLONG stamp = ZunRegistryChangeStamp(HKEY_CURRENT_USER);
  if (stamp != linksStamp) {
    links.clear();
    linksStamp = stamp;
  }
  if (auto it = links.find(face); it != links.end()) return it->second;
  FT_Face linked = linkedEudcFace(face);
  // The reads may have brought in a newer file: keep the link only for the tree it came from.
  if (ZunRegistryChangeStamp(HKEY_CURRENT_USER) == stamp) links.emplace(face, linked);
  return linked;
}

std::uint64_t fontSettingsGeneration() {
  GdiLock lock(gdiMutex());
  return (catalogGeneration() * 1000003u + ZunRegistryChangeStamp(HKEY_CURRENT_USER)) * 2 + (eudcEnabled ? 1 : 0);
}

FT_Face openedFace(const KnownFace& known) {
  GdiLock lock(gdiMutex());
  return known.ft ? known.ft : openPath(known.path, known.index);
}

std::uint64_t catalogGeneration() {
  GdiLock lock(gdiMutex());
  // Aliases and public additions live under the machine's keys.
  return ZunRegistryChangeStamp(HKEY_LOCAL_MACHINE) * 1000003u + localChanges();
}

// The list changes only with the catalogue: it is made again only then.
std::vector<KnownFace> enumerableFaces() {
  GdiLock lock(gdiMutex());
  static std::vector<KnownFace> out;
  static std::uint64_t madeFor = 0;
  static bool made = false;
  syncPublicFilesWhenChanged();
  const std::uint64_t generation = catalogGeneration();
  if (made && generation == madeFor) return out;
  out.clear();
  auto add = [&](const KnownFace& known) {
    const std::string& face = known.face;
    if ((!known.ft && known.path.empty()) || face.empty() || face.size() >= LF_FACESIZE * 2) return;
    if (std::any_of(out.begin(), out.end(), [&](const KnownFace& k) { return sameName(k.face, face); })) return;
    out.push_back(known);
  };
  for (const AliasRow& row : aliasTable()) {
    FcFile f;
    if (!matchFamily(row.family, f) || !f.exact) continue;
    FT_Face ft = openPath(f.path, f.index);
    if (!ft) continue;
    add({row.face, ft, {}, 0});
    // Japanese faces have their vertical "@" forms.
    if (FT_Get_Char_Index(ft, U'あ')) add({"@" + row.face, ft, {}, 0});
  }
  for (const AddedFile& file : addedFiles())
    if (!file.hidden)
      for (const auto& [name, ft] : file.faces) add({name, ft, {}, 0});
  // The other families installed on the system.
  for (const KnownFace& family : systemFamilies()) add(family);
  made = true;
  madeFor = catalogGeneration();  // the steps above may have read a newer tree
  return out;
}

}  // namespace zun::gdi

using namespace zun::gdi;

// The font installation calls consult the failure rules under their own
// names; the narrow forms are counted on their own, not as their Ex forms.
namespace {

int addFontResource(LPCSTR name, DWORD fl, PVOID res) {
  if (!name || !*name || res || (fl & ~DWORD(FR_PRIVATE | FR_NOT_ENUM))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool isPrivate = fl & FR_PRIVATE;
  if (!isPrivate) syncPublicFiles();
  for (const AddedFile& f : addedFiles())
    if (f.isPrivate == isPrivate && samePath(f.path, name)) return static_cast<int>(openWindowsFile(name).size());
  const int added = addFile(name, isPrivate, fl & FR_NOT_ENUM);
  if (added == 0) {
    return 0;
  }
  if (!isPrivate) setString(HKEY_LOCAL_MACHINE, kAddedKey, name, (fl & FR_NOT_ENUM) ? "hidden" : "listed");
  return added;
}

BOOL removeFontResource(LPCSTR name, DWORD fl, PVOID pdv) {
  if (!name || pdv) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool isPrivate = fl & FR_PRIVATE;
  if (!isPrivate) syncPublicFiles();
  auto& files = addedFiles();
  const auto it = std::find_if(files.begin(), files.end(),
                               [&](const AddedFile& f) { return f.isPrivate == isPrivate && samePath(f.path, name); });
  if (it == files.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!isPrivate) {
    HKEY h;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAddedKey, 0, KEY_WRITE, &h) == ERROR_SUCCESS) {
      RegDeleteValueA(h, it->path.c_str());
      RegCloseKey(h);
    }
  }
  files.erase(it);
  ++localChanges();
  return TRUE;
}

}  // namespace

W32API int WINAPI AddFontResourceExA(LPCSTR name, DWORD fl, PVOID res) {
  if (ZunTestCallFails("AddFontResourceExA")) return 0;
  GdiLock lock(gdiMutex());
  return addFontResource(name, fl, res);
}

W32API int WINAPI AddFontResourceA(LPCSTR name) {
  if (ZunTestCallFails("AddFontResourceA")) return 0;
  GdiLock lock(gdiMutex());
  return addFontResource(name, 0, nullptr);
}

W32API BOOL WINAPI RemoveFontResourceExA(LPCSTR name, DWORD fl, PVOID pdv) {
  if (ZunTestCallFails("RemoveFontResourceExA")) return FALSE;
  GdiLock lock(gdiMutex());
  return removeFontResource(name, fl, pdv);
}

W32API BOOL WINAPI RemoveFontResourceA(LPCSTR name) {
  if (ZunTestCallFails("RemoveFontResourceA")) return FALSE;
  GdiLock lock(gdiMutex());
  return removeFontResource(name, 0, nullptr);
}

// The .FOT file holds a mark and the Windows path of the font file (joined
// to lpszPath when given). An existing .FOT file is not replaced.
W32API BOOL WINAPI CreateScalableFontResourceA(DWORD, LPCSTR fot, LPCSTR fontFile, LPCSTR folder) {
  if (ZunTestCallFails("CreateScalableFontResourceA")) return FALSE;
  GdiLock lock(gdiMutex());
  if (!fot || !*fot || !fontFile || !*fontFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string target = fontFile;
  if (folder && *folder) target = std::string(folder) + (folder[std::strlen(folder) - 1] == '\\' ? "" : "\\") + target;
  if (openWindowsFile(target).empty()) return FALSE;
  HANDLE f = CreateFileA(fot, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return FALSE;
  const std::string text = std::string(kFotMark) + target + "\r\n";
  DWORD written = 0;
  const BOOL ok =
      WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(f);
  return ok;
}

W32API BOOL WINAPI EnableEUDC(BOOL enable) {
  if (ZunTestCallFails("EnableEUDC")) return FALSE;
  GdiLock lock(gdiMutex());
  eudcEnabled = enable != FALSE;
  return TRUE;
}

W32API void WINAPI ZunTestReloadFontSettings() {
  GdiLock lock(gdiMutex());
  aliasesLoaded() = false;
  ++localChanges();
}
