// The environment record: getters, the validating setters and the keyword
// tables of the setting file's operands.
#include <string_view>

#include "q9tvcmon/settings.h"
#include "texts.h"

namespace {

// The limits count bytes, so a text of double-byte characters reaches 64 after 32 of them; a
// character that would straddle the limit is dropped whole, leaving 63 bytes.
constexpr size_t kScriptNameLimit = 64;
constexpr size_t kMapinfoLimit = 256;
constexpr size_t kCommentLimit = 64;
constexpr BYTE kMapinfoStops = 0x88;  // double quote, LF, CR
// 0x8A is the map-info mask 0x88 plus 0x02, the semicolon bit.
constexpr BYTE kCommentStops = 0x8A;  // semicolon, double quote, LF, CR
// The position of "OT" in kFormSizes; the two must change together.
constexpr WORD kFreeFormSize = 11;

// The keywords of each table; a row's code is its position, and row 0's
// keyword is empty.
constexpr std::string_view kFormKinds[] = {"", "F", "C"};
// A row's position is also its offset from CmonText::FormSizeFirst, so a row inserted or moved
// here needs the same change in the texts.
constexpr std::string_view kFormSizes[] = {"", "A3", "A4", "A5", "A6", "B4", "B5", "PS", "LT", "LG", "NO", "OT"};
constexpr std::string_view kOrientations[] = {"", "PO", "LA"};

template <size_t N>
WORD codeOfKeyword(const std::string_view (&table)[N], const std::string& keyword) {
  // The scan starts at row 0, so an empty keyword gives 0 just as an unknown one does: "A4" gives
  // 2, "a4" gives 0.
  for (size_t i = 0; i < N; ++i) {
    if (table[i] == keyword) return static_cast<WORD>(i);
  }
  return 0;
}

// The table is passed only for its length N: with the 12 form sizes, 11 stays 11 and 12 becomes 0.
template <size_t N>
WORD codeInTable(const std::string_view (&)[N], WORD code) {
  return code < N ? code : 0;
}

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(blanks);
  // Past this test the text has a non-blank byte, so the backward search below must succeed: " A4
  // " has first 1 and last 2, hence length 2.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

CEnv::CEnv() = default;
CEnv::CEnv(const CEnv& other) = default;
CEnv& CEnv::operator=(const CEnv& other) = default;
CEnv::~CEnv() = default;

std::string CEnv::PrGetEnvScriptFileName() const { return m_scriptFileName; }
WORD CEnv::PrGetEnvFormKind() const { return m_formKind; }
WORD CEnv::PrGetEnvFormSizeWord() const { return m_formSize; }

std::string CEnv::PrGetEnvFormSizeCString() const {
  if (m_formSize == kFreeFormSize) return m_mapinfoFormSize;
  if (m_formSize == 0) return {};
  // Size 2 fetches the text at FormSizeFirst + 2; codeInTable and codeOfKeyword keep the code
  // within the table.
  return cmonText(static_cast<unsigned>(CmonText::FormSizeFirst) + m_formSize);
}

std::string CEnv::PrGetEnvMapinfoFormSize() const { return m_mapinfoFormSize; }
WORD CEnv::PrGetEnvPrtForm() const { return m_prtForm; }
std::string CEnv::PrGetEnvComment() const { return m_comment; }
int CEnv::PrGetEnvOutput(DWORD mask) const { return (m_output & mask) != 0 ? 1 : 0; }
DWORD CEnv::PrGetEnvOutput() const { return m_output; }

long CEnv::PrSetEnvScriptFileName(std::string name, int store) {
  name = trimmed(name);
  // PrCheckName accepts an empty name, so a blank one has to be refused here.
  if (name.empty()) return -1;
  if (m_nameCheck.PrCheckName(name, kScriptNameLimit) != 0) return -1;
  if (store) m_scriptFileName = name;
  return 0;
}

// The text is a copy, so the caller does not see the trimming or the cut. A blank text is valid
// and, when stored, empties the setting.
long CEnv::PrSetEnvMapinfoFormSize(std::string text, int store) {
  text = trimmed(text);
  if (m_nameCheck.PrCheckText(text, kMapinfoLimit, kMapinfoStops) != 0) return -1;
  if (store) m_mapinfoFormSize = text;
  return 0;
}

long CEnv::PrSetEnvComment(std::string text, int store) {
  text = trimmed(text);
  if (m_nameCheck.PrCheckText(text, kCommentLimit, kCommentStops) != 0) return -1;
  if (store) m_comment = text;
  return 0;
}

void CEnv::PrSetEnvFormKind(WORD kind) { m_formKind = codeInTable(kFormKinds, kind); }
void CEnv::PrSetEnvFormKindOperand(std::string keyword) { m_formKind = codeOfKeyword(kFormKinds, keyword); }
void CEnv::PrSetEnvFormSize(WORD size) { m_formSize = codeInTable(kFormSizes, size); }
void CEnv::PrSetEnvFormSizeOperand(std::string keyword) { m_formSize = codeOfKeyword(kFormSizes, keyword); }
void CEnv::PrSetEnvPrtForm(WORD orientation) { m_prtForm = codeInTable(kOrientations, orientation); }
void CEnv::PrSetEnvPrtFormOperand(std::string keyword) { m_prtForm = codeOfKeyword(kOrientations, keyword); }

// Bits outside the mask keep their state: from the initial 1, mask 6 with on 1 gives 7, and then
// mask 2 with on 0 gives 5.
void CEnv::PrSetEnvOutput(DWORD mask, int on) {
  if (on == 1)
    m_output |= mask;
  else
    m_output &= ~mask;
}
