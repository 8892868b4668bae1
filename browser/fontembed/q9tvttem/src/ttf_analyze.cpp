// A single font file (log module 108): its offset table from the start of
// the file and its name.
#include "tt_analyze.h"

namespace {
constexpr int kModule = TTEM_MODULE_SINGLE_FONT;
}

int CTTFAnalyze::TtfOpenFile(LPCSTR path) {
  m_result = openSource(path, kModule, __LINE__);
  if (m_result == 0) m_result = readOffsetTable(0, m_info);
  if (m_result == 0) m_result = getFontName(m_info, m_name);
  return m_result;
}

int CTTFAnalyze::CreateTtfFile(LPCSTR outPath, LPCSTR newName, int recalc) {
  m_result = createTtfFile(m_info, outPath, newName, recalc);
  return m_result;
}
