// A record's text into a field's cells and back, in sessions opened through
// the API with each record code: the open sets the session's record code
// kind, and the two dispatchers convert by it. iconv judges the Shift-JIS,
// EUC and UTF-8 texts, the form-definition reader's VUD conversion the VUD
// ones.
#include <fstream>

#include "api_session.h"
#include "cell_operations.h"
#include "display_api.h"
#include "forms_fixture.h"
#include "q9tvmd10/q9tvmd10.h"
#include "record_text.h"
#include "window_pixels.h"

namespace forms_test {
namespace {

// The characters of cells as text: Shift-JIS bytes (the first and second
// byte of a double-byte character in its two cells), or for Unicode
// sessions UTF-16LE (a double-width character's low and high byte).
std::string cellText(const std::vector<MdDisplayCell>& cells, int used, bool unicode) {
  std::string out;
  for (int i = 0; i < used; ++i) {
    const MdDisplayCell& c = cells[i];
    if (!(c.flags & MD_CELL_START) && !(c.flags & MD_CELL_DOUBLE)) continue;
    if (unicode) {
      if ((c.flags & MD_CELL_LEAD) == MD_CELL_LEAD && i + 1 < used) {
        out += char(c.code & 0xFF);
        out += char(cells[++i].code & 0xFF);
      } else {
        out += char(c.code & 0xFF);
        out += char(c.code >> 8);
      }
    } else {
      out += char(c.code & 0xFF);
    }
  }
  return out;
}

class RecordCodeKinds : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static HMODULE held = LoadLibraryA("Q9TVICNV.DLL");  // kept loaded, as the other record-code tests do
    ASSERT_NE(held, nullptr);
  }
  void TearDown() override {
    if (session_ && session_ != reinterpret_cast<WCT*>(-1)) {
      MpFeedbackArea f{};
      EXPECT_EQ(DoldCloseEx(session_, &f), 0);
    }
    if (notify_) DestroyWindow(notify_);
  }
  void open(BYTE codeType) {
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MpFeedbackArea f{};
    session_ = openFolderSession("recordcodes.wdi", codeType, notify_, f);
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << std::string(f.returnCode, 2);
  }

  WCT* session_ = nullptr;
  HWND notify_ = nullptr;
};

// Mixed text of single-byte letters, kanji and the ideographic space goes
// into cells that hold its Shift-JIS characters (VUD sessions: the VUD
// pairs, which the layer converts when it draws) and comes back as the
// record's own text. EUC text of the kinds 1 and 3 comes to the cells
// through the read's Shift-JIS work buffer (iconv's here), and goes back
// to the record as EUC.
TEST_F(RecordCodeKinds, RecordTextGoesIntoCellsAndBack) {
  const std::string utf8 = "AB日本語\u3000C";
  const std::string sjis = iconvOf("UTF-8", "CP932", utf8);
  ASSERT_FALSE(sjis.empty());
  const struct {
    const char* what;
    BYTE codeType;
    BYTE kind;  // the record code kind the open sets
    std::string record;
    std::string toCells;  // what the read hands to the cells
  } cases[] = {
      {"Shift-JIS", 1, 0, sjis, sjis},
      {"EUC", 2, 3, iconvOf("UTF-8", "EUC-JP", utf8), iconvOf("EUC-JP", "CP932", iconvOf("UTF-8", "EUC-JP", utf8))},
      {"UTF-8", 16, 0, utf8, utf8},
      {"VUD", 3, 5, vudOf(sjis), vudOf(sjis)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.record.empty());
    open(c.codeType);
    EXPECT_EQ(session_->recordCodeKind, c.kind);
    PCT* w = MdfFindPartition(session_, 1);
    ASSERT_NE(w, nullptr);
    MdIttElement item{};
    item.it_aleng = static_cast<WORD>(c.toCells.size());
    std::vector<MdDisplayCell> cells(32);
    const int used = MdfRecordToCells(w, &item, reinterpret_cast<const BYTE*>(c.toCells.data()), cells.data(),
                                      WORD(cells.size()), 0, 3);
    ASSERT_GT(used, 0);
    const bool unicode = c.codeType == 16;
    if (unicode)
      EXPECT_EQ(cellText(cells, used, true), iconvOf("UTF-8", "UTF-16LE", utf8));
    else if (c.kind == 5)
      EXPECT_EQ(cellText(cells, used, false).size(), sjis.size());  // the VUD pairs keep their cells
    else
      EXPECT_EQ(cellText(cells, used, false), sjis);
    std::vector<BYTE> back(64, 0);
    const int n = MdfCellsToRecord(w, &item, cells.data(), WORD(used), back.data(), WORD(back.size()), 3);
    ASSERT_GT(n, 0);
    const std::string text(reinterpret_cast<char*>(back.data()), size_t(n));
    EXPECT_EQ(text, c.record);
    if (c.kind == 5) {
      EXPECT_EQ(sjisOfVud(text), sjis);
    } else if (c.kind == 3) {
      EXPECT_EQ(iconvOf("EUC-JP", "UTF-8", text), utf8);
    }
    MpFeedbackArea f{};
    EXPECT_EQ(DoldCloseEx(session_, &f), 0);
    session_ = nullptr;
    DestroyWindow(notify_);
    notify_ = nullptr;
  }
}

}  // namespace
}  // namespace forms_test
