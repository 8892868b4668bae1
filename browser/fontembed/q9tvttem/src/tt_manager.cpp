// CTTAnalyzeMng, the exported front of the analysis (log module 107): it
// tells a file's kind, keeps the analyser of that kind, and hands the
// analysers' codes on in the front's own range.
#include <cstring>
#include <new>
#include <string>

#include "texts.h"
#include "tt_analyze.h"
#include "w32base/w32base.h"

namespace {

constexpr int kModule = TTEM_MODULE_ANALYSIS_FRONT;
constexpr int kNotReadable = -9;

// -1 to -99 stay; out of memory becomes -2, every other inner code -1.
int frontCode(int code) {
  if (code >= -99) return code;
  return code == TTEM_NO_MEMORY ? -2 : -1;
}

// A collection that does not open: out of memory, a file error, or a file
// that cannot be read as a font.
int collectionOpenCode(int code) {
  if (code == TTEM_NO_MEMORY) return -2;
  if (code <= -1101 && code >= -1198) return kNotReadable;
  return -1;
}

}  // namespace

CTTAnalyzeMng::CTTAnalyzeMng() = default;

CTTAnalyzeMng::~CTTAnalyzeMng() { delete m_analyzer; }

int CTTAnalyzeMng::OpenFile(LPCSTR path) {
  if (IsFileExist(path, kModule, __LINE__) != 0) {
    EmbLogErrLv1(kModule, __LINE__, ttemText(TtemText::FontFileMissing));
    return kNotReadable;
  }
  EmbLogInfoLv3(kModule, __LINE__, ttemText(TtemText::AnalysisStarted));
  delete m_analyzer;
  m_analyzer = nullptr;
  m_kind = TTEM_KIND_NONE;
  int result = 0;
  if (auto* collection = new (std::nothrow) CTTCAnalyze) {
    const int r = collection->TtcOpenFile(path, false);
    if (r == 0) {
      EmbLogInfoLv3(kModule, __LINE__, ttemText(TtemText::CollectionFile));
      m_analyzer = collection;
      m_kind = TTEM_KIND_COLLECTION;
    } else if (r == TTEM_NOT_COLLECTION) {
      delete collection;
      EmbLogInfoLv3(kModule, __LINE__, ttemText(TtemText::SingleFontFile));
      auto* font = new (std::nothrow) CTTFAnalyze;
      if (font && font->TtfOpenFile(path) == 0) {
        m_analyzer = font;
        m_kind = TTEM_KIND_FONT;
      } else {
        delete font;
        result = font ? kNotReadable : -2;
      }
    } else {
      delete collection;
      result = collectionOpenCode(r);
    }
  } else {
    EmbLogErrLv1(kModule, __LINE__, ttemText(TtemText::AllocationFailed));
    result = -2;
  }
  EmbLogInfoLv3(kModule, __LINE__, ttemText(TtemText::AnalysisEnded));
  return result;
}

int CTTAnalyzeMng::IsTTCFile(LPCSTR path) {
  CTTCAnalyze peek;
  return peek.TtcOpenFile(path, true) == 0 ? TTEM_KIND_COLLECTION : TTEM_KIND_NONE;
}

int CTTAnalyzeMng::GetTTFileType() { return m_kind; }

int CTTAnalyzeMng::GetFontNum() {
  switch (m_kind) {
    case TTEM_KIND_FONT:
      return 0;
    case TTEM_KIND_COLLECTION:
      return static_cast<CTTCAnalyze*>(m_analyzer)->memberCount();
    default:
      return -1;
  }
}

LPCSTR CTTAnalyzeMng::GetFontName(int number) {
  switch (m_kind) {
    case TTEM_KIND_FONT:
      return number == 0 ? static_cast<CTTFAnalyze*>(m_analyzer)->fontName() : nullptr;
    case TTEM_KIND_COLLECTION:
      return static_cast<CTTCAnalyze*>(m_analyzer)->fontName(number);
    default:
      return nullptr;
  }
}

int CTTAnalyzeMng::GetFontOrder(LPCSTR name) {
  if (m_kind == TTEM_KIND_NONE) return -1;
  if (m_kind == TTEM_KIND_FONT) return 0;
  if (!name || !*name) return TTEM_NO_ARGUMENT;
  if (name[0] == '@') ++name;  // the vertical form of a face
  return static_cast<CTTCAnalyze*>(m_analyzer)->findMember(name);
}

int CTTAnalyzeMng::CreateTtfFile(LPCSTR outPath, LPCSTR newName, int recalc) {
  if (m_kind == TTEM_KIND_COLLECTION) {
    EmbLogErrLv1(kModule, __LINE__, ttemText(TtemText::NotSingleFont));
    return finishExtraction(outPath, -1);
  }
  return finishExtraction(outPath, writeFont(outPath, 0, newName, recalc));
}

int CTTAnalyzeMng::CreateTtfFile(LPCSTR outPath, int number, LPCSTR newName, int recalc) {
  return finishExtraction(outPath, writeFont(outPath, number, newName, recalc));
}

int CTTAnalyzeMng::CreateTtfFile(LPCSTR outPath, LPCSTR fontName, LPCSTR newName, int recalc) {
  int number = 0;
  if (m_kind == TTEM_KIND_COLLECTION) {
    number = GetFontOrder(fontName);
    if (number < 1) {
      EmbLogErrLv1(kModule, __LINE__, ttemText(TtemText::NoSuchMemberName));
      return finishExtraction(outPath, -1);
    }
  }
  return finishExtraction(outPath, writeFont(outPath, number, newName, recalc));
}

int CTTAnalyzeMng::writeFont(LPCSTR outPath, int number, LPCSTR newName, int recalc) {
  switch (m_kind) {
    case TTEM_KIND_FONT:
      return static_cast<CTTFAnalyze*>(m_analyzer)->CreateTtfFile(outPath, newName, recalc);
    case TTEM_KIND_COLLECTION:
      return static_cast<CTTCAnalyze*>(m_analyzer)->CreateTtfFile(outPath, number, newName, recalc);
    default:
      EmbLogWarnLv1(kModule, __LINE__, ttemText(TtemText::NoFontToAnalyse));
      return -1;
  }
}

// Every failure leaves no file at the output path: a write that failed
// part-way must not leave a cut font behind for the caller to install.
int CTTAnalyzeMng::finishExtraction(LPCSTR outPath, int result) {
  if (result != 0 && outPath && *outPath) {
    DeleteFileA(outPath);
    const std::string text = std::string(ttemText(TtemText::OutputDeleted)) + outPath;
    EmbLogErrLv1(kModule, __LINE__, text.c_str());
  }
  EmbLogInfoLv3(kModule, __LINE__, ttemText(TtemText::ExtractionEnded));
  return frontCode(result);
}
