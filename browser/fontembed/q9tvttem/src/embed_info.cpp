// One font-embedding setting (COptEmbedInfo) and a list of them with its
// merge rule (COptEmbedInfoMng). The list's array is always exactly as long
// as its element count; elements are copied with Duplicate.
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "embed_texts.h"
#include "q9tvttem/q9tvttem.h"
#include "texts.h"

namespace {

constexpr int kModule = TTEM_MODULE_SETTINGS_LIST;

// Null and "" both count as absent.
bool present(LPCSTR text) { return text && *text; }

// A null text equals nothing, not even another null, so an element without a name is not matched
// by one.
bool sameText(LPCSTR a, LPCSTR b) { return a && b && std::strcmp(a, b) == 0; }

// Replaces *slot with a copy of text (the old text freed first).
int setText(char** slot, LPCSTR text, int module, int line) {
  // Tested before the old text is freed, so a refused null leaves the slot as it was.
  if (!text) {
    logErrorWithCode(module, line, -1, embedText(EmbedText::BadParameter), embedText(EmbedText::NullData));
    return -1;
  }
  // The slot is emptied before the allocation, so a failure leaves null there and not a freed
  // pointer. For the same reason text must not be the slot's own string.
  delete[] * slot;
  *slot = nullptr;
  // The size counts the terminator, which memcpy then copies with the text.
  const size_t size = std::strlen(text) + 1;
  char* copy = new (std::nothrow) char[size];
  if (!copy) {
    logErrorWithCode(module, line, -2, embedText(EmbedText::AllocationFailed), text);
    return -2;
  }
  std::memcpy(copy, text, size);
  *slot = copy;
  return 0;
}

}  // namespace

COptEmbedInfo::COptEmbedInfo() = default;

// The object owns its four texts; Clear frees them.
COptEmbedInfo::~COptEmbedInfo() { Clear(); }

// The getters hand out the object's own buffers, not copies: a pointer ends with the next set of
// that text, Clear or the object's destruction.
LPCSTR COptEmbedInfo::GetFontName() { return m_fontName; }
LPCSTR COptEmbedInfo::GetRepName() { return m_repName; }
LPCSTR COptEmbedInfo::GetFontPath() { return m_fontPath; }
LPCSTR COptEmbedInfo::GetEudcPath() { return m_eudcPath; }
int COptEmbedInfo::GetTtcOrder() { return m_ttcOrder; }

// In the setters, module and line are the caller's position and serve only the error record.
int COptEmbedInfo::SetFontName(LPCSTR text, int module, int line) { return setText(&m_fontName, text, module, line); }
int COptEmbedInfo::SetRepName(LPCSTR text, int module, int line) { return setText(&m_repName, text, module, line); }
int COptEmbedInfo::SetFontPath(LPCSTR text, int module, int line) { return setText(&m_fontPath, text, module, line); }
int COptEmbedInfo::SetEudcPath(LPCSTR text, int module, int line) { return setText(&m_eudcPath, text, module, line); }

// Takes the order unchecked; whether it fits the font file shows only when the file is read.
int COptEmbedInfo::SetTtcOrder(int order) {
  m_ttcOrder = order;
  return 0;
}

// Leaves an empty object that can be filled again; a second call is harmless, as deleting null
// does nothing.
int COptEmbedInfo::Clear() {
  for (char** slot : {&m_fontName, &m_repName, &m_fontPath, &m_eudcPath}) {
    delete[] * slot;
    *slot = nullptr;
  }
  m_ttcOrder = 0;
  return 0;
}

// Copies through the setters, so a null text in the source stops it with -1, while "" is copied.
// The target keeps what was set before a failure, so the list code copies into fresh objects and
// discards them on error.
int COptEmbedInfo::Duplicate(COptEmbedInfo* target, int module, int line) {
  int result = target->SetFontName(m_fontName, module, line);
  if (result == 0) result = target->SetRepName(m_repName, module, line);
  if (result == 0) result = target->SetFontPath(m_fontPath, module, line);
  if (result == 0) result = target->SetEudcPath(m_eudcPath, module, line);
  if (result == 0) result = target->SetTtcOrder(m_ttcOrder);
  return result;
}

COptEmbedInfoMng::COptEmbedInfoMng() = default;

COptEmbedInfoMng::~COptEmbedInfoMng() { ClearInfo(); }

int COptEmbedInfoMng::GetSize() { return m_count; }

// Returns a pointer into the array itself. Adding an element, deleting one or ClearInfo replaces
// or frees the array, and the pointer with it.
COptEmbedInfo* COptEmbedInfoMng::GetInfo(int position) {
  if (position < 0 || position >= m_count) return nullptr;
  return &m_infos[position];
}

int COptEmbedInfoMng::ClearInfo() {
  // Deleting the array runs each element's destructor, which frees its texts.
  delete[] m_infos;
  m_infos = nullptr;
  m_count = 0;
  return 0;
}

namespace {

// The font file's font of the setting's TTC order names the setting.
int nameFromFontFile(COptEmbedInfo* s) {
  EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::NameFromPath), s->GetFontPath());
  CTTAnalyzeMng font;
  const int opened = font.OpenFile(s->GetFontPath());
  // A missing file keeps its own code, -9; every other failure to open becomes -10.
  if (opened == -9) {
    logErrorWithCode(kModule, __LINE__, -9, embedText(EmbedText::FontFileMissing), s->GetFontPath());
    return -9;
  }
  if (opened != 0) {
    logErrorWithCode(kModule, __LINE__, -10, embedText(EmbedText::NotAFontFile), s->GetFontPath());
    return -10;
  }
  const int order = s->GetTtcOrder();
  // A single font has order 0 only: order 1 on such a file gives no name and ends in -13. For
  // other kinds the order goes to GetFontName.
  LPCSTR name = (font.GetTTFileType() == TTEM_KIND_FONT && order != 0) ? nullptr : font.GetFontName(order);
  if (!name) {
    EmbLogErrLv1(kModule, __LINE__, -13, embedText(EmbedText::BadIndex));
    return -13;
  }
  // The name comes from the local font object, so it is copied into the setting before that object
  // goes.
  return s->SetFontName(name, kModule, __LINE__);
}

// The checks of a setting before it is merged; the setting may gain its
// font name.
int checkSetting(COptEmbedInfo* s) {
  // The EUDC path is optional, but a file given there must have "EUDC" as the name of its font 0.
  if (present(s->GetEudcPath())) {
    const int checked = checkFontFile(s->GetEudcPath(), kModule, __LINE__, "EUDC", 0);
    // Turns the missing-file code into -12, so that the caller can tell a missing EUDC file from a
    // missing font file, -9.
    if (checked == -9) return -12;
    if (checked != 0) return checked;
  }
  // Without a font name the path is required, and reading the name also proves that the file opens
  // as a font.
  if (!present(s->GetFontName())) {
    if (!present(s->GetFontPath())) {
      logErrorWithCode(kModule, __LINE__, -1, embedText(EmbedText::BadParameter), embedText(EmbedText::NoNameNoPath));
      return -1;
    }
    return nameFromFontFile(s);
  }
  // With both name and path given, the file need only open as a font; the null expected name means
  // the two are not compared.
  if (present(s->GetFontPath())) return checkFontFile(s->GetFontPath(), kModule, __LINE__, nullptr, 0);
  return 0;
}

}  // namespace

// Updates every element whose key equals the setting's font name. An
// update needs both paths of the setting: they are checked before an
// element is touched, so that no element is left half updated.
int COptEmbedInfoMng::updateMatches(COptEmbedInfo* s, int byRepName, bool* matched) {
  // The loop goes on after a match, so several elements with the same key are all updated.
  for (int i = 0; i < m_count; ++i) {
    COptEmbedInfo& e = m_infos[i];
    if (byRepName) {
      if (!s->GetRepName()) {
        logErrorWithCode(kModule, __LINE__, -1, embedText(EmbedText::BadParameter), embedText(EmbedText::NoRepName));
        return -1;
      }
      EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::SearchByRepName));
    } else {
      EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::SearchByFontName));
    }
    // The setting's font name is the search key in both modes; byRepName only changes which name
    // of the element it is compared with.
    if (!sameText(s->GetFontName(), byRepName ? e.GetRepName() : e.GetFontName())) continue;
    EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::MatchFound));
    // Only null is refused here: an empty EUDC path passes and replaces the element's old one. The
    // setting is the same for each element, so this fails at the first match or not at all.
    if (!s->GetFontPath() || !s->GetEudcPath()) {
      logErrorWithCode(kModule, __LINE__, -1, embedText(EmbedText::BadParameter), embedText(EmbedText::NullData));
      return -1;
    }
    *matched = true;
    int result = 0;
    // When searching by rep name, that name is the element's key and stays; otherwise the
    // setting's rep name, if it has one, replaces it.
    if (!byRepName && s->GetRepName()) {
      // A std::string cannot be built from null, hence the substitute. The record shows the old
      // name, then the new one.
      const std::string both = std::string(e.GetRepName() ? e.GetRepName() : "(null)") + ", " + s->GetRepName();
      EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::RepNameOverwritten), both.c_str());
      result = e.SetRepName(s->GetRepName(), kModule, __LINE__);
    }
    if (result == 0) result = e.SetFontPath(s->GetFontPath(), kModule, __LINE__);
    if (result == 0) result = e.SetEudcPath(s->GetEudcPath(), kModule, __LINE__);
    if (result == 0) result = e.SetTtcOrder(s->GetTtcOrder());
    if (result != 0) return result;
  }
  return 0;
}

// Appends a copy of the setting. The copy is made before the array grows,
// so that a setting that cannot be copied leaves the list as it was.
int COptEmbedInfoMng::appendCopy(COptEmbedInfo* s) {
  COptEmbedInfo copy;
  // Duplicate refuses null texts, so an appended element starts with all four non-null. The later
  // rebuilds of the array rely on this, as they copy every kept element the same way.
  int result = s->Duplicate(&copy, kModule, __LINE__);
  if (result != 0) return result;
  COptEmbedInfo* grown = new (std::nothrow) COptEmbedInfo[m_count + 1];
  if (!grown) {
    EmbLogErrLv1(kModule, __LINE__, -2, embedText(EmbedText::AllocationFailed));
    return -2;
  }
  // With two elements the new array has three: 0 and 1 are copied from the old array and the new
  // setting goes to 2.
  for (int i = 0; i < m_count && result == 0; ++i) result = m_infos[i].Duplicate(&grown[i], kModule, __LINE__);
  if (result == 0) result = copy.Duplicate(&grown[m_count], kModule, __LINE__);
  if (result != 0) {
    delete[] grown;
    return result;
  }
  // The old array is given up only after every copy has succeeded; until then a failure discards
  // just the new one.
  delete[] m_infos;
  m_infos = grown;
  ++m_count;
  return 0;
}

// Checks the setting, updates the elements that match it, and appends a copy only when none did.
// The caller's setting may be changed on the way: it can gain a font name from its file and a rep
// name from its font name.
int COptEmbedInfoMng::AddInfo(COptEmbedInfo* s, int updateOnly, int byRepName) {
  if (!s) {
    EmbLogErrLv1(kModule, __LINE__, -1, embedText(EmbedText::NullPointer));
    return -1;
  }
  int result = checkSetting(s);
  if (result != 0) return result;
  bool matched = false;
  result = updateMatches(s, byRepName, &matched);
  // With updateOnly set, a setting that matches nothing is not added, and the result is still 0.
  if (result != 0 || matched || updateOnly) return result;
  EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::AddingElement));
  // appendCopy fails on a null rep name, so the font name stands in for it.
  if (!s->GetRepName()) {
    EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::RepNameFromFontName));
    result = s->SetRepName(s->GetFontName(), kModule, __LINE__);
    if (result != 0) return result;
  }
  return appendCopy(s);
}

int COptEmbedInfoMng::DeleteInfo(int position, int strict) {
  // An out-of-range position is -1 whatever strict says; strict matters only for a name that is
  // not found.
  if (position < 0 || position >= m_count) {
    EmbLogErrLv1(kModule, __LINE__, -1, embedText(EmbedText::BadIndex));
    return -1;
  }
  // The null name is what makes deleteInfoProc go by position.
  return deleteInfoProc(position, nullptr, strict);
}

int COptEmbedInfoMng::DeleteInfo(LPCSTR fontName, int strict) {
  if (!fontName) {
    EmbLogErrLv1(kModule, __LINE__, -1, embedText(EmbedText::NullPointer));
    return -1;
  }
  return deleteInfoProc(-1, fontName, strict);
}

// Removes the element at position (fontName null) or every element of
// fontName; the array is rebuilt at the size of the elements kept.
int COptEmbedInfoMng::deleteInfoProc(int position, LPCSTR fontName, int strict) {
  if (m_count == 0) {
    EmbLogErrLv1(kModule, __LINE__, -1, embedText(EmbedText::NoData));
    return -1;
  }
  // Used for both the count and the copy: the two passes must agree, because the new array has
  // exactly kept slots.
  auto removed = [&](int i) { return fontName ? sameText(fontName, m_infos[i].GetFontName()) : i == position; };
  int kept = 0;
  for (int i = 0; i < m_count; ++i) kept += removed(i) ? 0 : 1;
  // No element matched: an error and -1 if strict, otherwise a warning and 0.
  if (kept == m_count) {
    if (strict) {
      EmbLogErrLv1(kModule, __LINE__, -1, embedText(EmbedText::DeleteFailed));
      return -1;
    }
    EmbLogWarnLv1(kModule, __LINE__, embedText(EmbedText::DeleteFailed));
    return 0;
  }
  // Nothing is left, so the list returns to its empty state, null array and count 0, without a
  // zero-length allocation.
  if (kept == 0) {
    EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::LastElement));
    ClearInfo();
    EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::Deleted));
    return 0;
  }
  COptEmbedInfo* rest = new (std::nothrow) COptEmbedInfo[kept];
  if (!rest) {
    EmbLogErrLv1(kModule, __LINE__, -2, embedText(EmbedText::AllocationFailed));
    return -2;
  }
  int result = 0;
  // j counts only the kept elements: deleting position 1 of three copies 0 to 0 and 2 to 1.
  for (int i = 0, j = 0; i < m_count && result == 0; ++i) {
    if (!removed(i)) result = m_infos[i].Duplicate(&rest[j++], kModule, __LINE__);
  }
  // The old array is still in place here, so a failed copy leaves the list unchanged.
  if (result != 0) {
    delete[] rest;
    return result;
  }
  delete[] m_infos;
  m_infos = rest;
  m_count = kept;
  EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::Deleted));
  return 0;
}
