// Ruled lines and boxes of a form reach the back-end as line and box blocks
// with the dash patterns before them; the emphasis boxes of a field and the
// field underline are built from the field's marks and position.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "device_commands.h"
#include "form_output.h"

namespace {

LONG le32(const std::vector<BYTE>& b, size_t at) { return mpLe32(b.data() + at); }

// What the back-end saw at one block: the block, the dash patterns of the
// print state and the pending length of the flush that carried it.
struct Seen {
  std::vector<BYTE> block;
  WORD dashA[2], dashB[2], dashDot[4];
  DWORD pending;
};

class LinesBoxes : public FormOutputTest {
 protected:
  void SetUp() override {
    openWithForm("lines_boxes.env");
    o_->printer->capabilities |= MP_CAP_COLOUR;  // colour codes are not turned to black
    backend_.onBlock = [this](DITBL* d) {
      const MpPrintState& p = d->output->deviceBlock->print;
      Seen seen{{},
                {p.dashA[0], p.dashA[1]},
                {p.dashB[0], p.dashB[1]},
                {p.dashDot[0], p.dashDot[1], p.dashDot[2], p.dashDot[3]},
                d->output->commandLength};
      seen_.push_back(seen);
    };
  }

  // The free line records of the form.
  PMedLine* freeLines(WORD count) {
    media_->freeLines = static_cast<PMedLine*>(std::calloc(count, sizeof(PMedLine)));
    media_->freeLineCount = count;
    return media_->freeLines;
  }

  // The blocks the back-end received, with what it saw at each.
  std::vector<Seen> received() {
    auto blocks = backend_.blocks();
    EXPECT_EQ(blocks.size(), seen_.size());
    for (size_t i = 0; i < blocks.size() && i < seen_.size(); ++i) seen_[i].block = blocks[i];
    return seen_;
  }

  // One group of one 4-byte text field at record offset 8, line 2400, with
  // emphasis attributes (kind 2, size 105), in the form's tables.
  PMedGroup& emphasisFieldGroup() {
    field_ = PMedCharField{};
    field_.head.kind = 1;
    field_.head.dataOffset = 8;
    field_.head.length = 4;
    field_.head.vertical = 2400;
    field_.head.extent = 2880;
    field_.attr.kind = 2;
    field_.attr.charSize = 105;
    media_->charFields = &field_;
    media_->charFieldCount = 1;
    member_ = PMedDirEntry{};
    member_.tableClass = 1;
    group_ = PMedGroup{};
    group_.members = &member_;
    group_.memberCount = 1;
    return group_;
  }

  std::vector<Seen> seen_;
  PMedCharField field_{};
  PMedDirEntry member_{};
  PMedGroup group_{};
};

PMedDrawing line(BYTE style, LONG y1, LONG x1, LONG y2, LONG x2) {
  PMedDrawing d{};
  d.shape = 10;
  d.lineStyle = style;
  d.geometry[0] = y1;
  d.geometry[1] = x1;
  d.geometry[2] = y2;
  d.geometry[3] = x2;
  d.width = 0x80000000u | 30;
  d.lineColour = PMED_COLOUR_GIVEN;
  return d;
}

PMedDrawing box(LONG x1, LONG y1, LONG x2, LONG y2) {
  PMedDrawing d{};
  d.shape = 12;
  d.geometry[0] = x1;
  d.geometry[1] = y1;
  d.geometry[2] = x2;
  d.geometry[3] = y2;
  d.width = 0x80000000u | 30;
  d.lineColour = PMED_COLOUR_GIVEN;
  return d;
}

TEST_F(LinesBoxes, ColourWordsMapToColourCodes) {
  const std::pair<WORD, BYTE> cases[] = {
      {0x8000 | 3, 6},  {0x8000 | 4, 15},  {0x8000 | 7, 3},   {0x8000 | 8, 2},   {0x8000 | 11, 5}, {0x8000 | 15, 1},
      {0x8000 | 16, 4}, {0x8000 | 23, 7},  {0x8000 | 35, 13}, {0x8000 | 39, 10}, {0x8000 | 40, 9}, {0x8000 | 43, 12},
      {0x8000 | 47, 8}, {0x8000 | 48, 11}, {0x8000 | 55, 14}, {0x8000 | 1, 0},   {0xC000 | 5, 21}, {0xC000 | 0x3F, 79}};
  for (auto [word, code] : cases) EXPECT_EQ(mpcwr_ColourCode(word, 0x8000 | 55), code) << std::hex << word;
  // Without bit 15 the form's word is used.
  EXPECT_EQ(mpcwr_ColourCode(0x0003, 0x8000 | 16), 4);
  const std::pair<BYTE, BYTE> kinds[] = {{0, 1}, {1, 2}, {2, 3},  {3, 4},  {4, 5}, {5, 6},
                                         {6, 7}, {7, 9}, {8, 10}, {15, 8}, {9, 0}};
  for (auto [record, block] : kinds) EXPECT_EQ(mpcwr_LineKind(record), block) << int(record);
}

// Lines of every dash kind: the block carries kind, colour, width, end style
// and the ends with x before y; the dash patterns of the form are set before
// each dashed line; width 60 is widened on families 4 and 6 only.
TEST_F(LinesBoxes, LineRecordsBecomeLineBlocksWithTheirDashPatterns) {
  PMedLine* l = freeLines(5);
  l[0].draw = line(0, 2400, 720, 2400, 7200);
  l[1].draw = line(1, 3600, 0, 3600, 1440);
  l[1].draw.lineColour = 0x8000 | 8;
  l[1].draw.style[0] = 2;
  l[2].draw = line(2, 4800, 100, 9600, 100);
  l[2].draw.width = 0;  // the form's default width
  l[3].draw = line(3, 100, 200, 300, 400);
  l[3].draw.width = 0x80000000u | 60;
  l[4].draw = line(8, 0, 0, 0, 10);
  l[4].draw.style[1] = 77;
  media_->constants.value27 = 45;
  o_->printer->family = 4;
  o_->stateFlags |= 0x08;
  ASSERT_EQ(mpcwr100_otksn(s_, o_), 0);
  EXPECT_EQ(o_->stateFlags & 0x08, 0);
  EXPECT_TRUE(o_->sheetState & 0x2000);
  const auto seen = received();
  ASSERT_EQ(seen.size(), 5u);
  struct Want {
    BYTE kind, colour;
    LONG width, end, x1, y1, x2, y2;
  };
  const Want want[] = {{1, 0, 30, 0, 720, 2400, 7200, 2400},
                       {2, 2, 30, 2, 0, 3600, 1440, 3600},
                       {3, 0, 45, 0, 100, 4800, 100, 9600},
                       {4, 0, 90, 0, 200, 100, 400, 300},
                       {10, 0, 30, 0, 0, 0, 10, 0}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const auto& b = seen[i].block;
    ASSERT_EQ(b.size(), 64u);
    EXPECT_EQ(b[0], want[i].kind);
    EXPECT_EQ(b[1], want[i].colour);
    EXPECT_EQ(le32(b, 4), want[i].width);
    EXPECT_EQ(le32(b, 8), want[i].end);
    EXPECT_EQ(le32(b, 48), want[i].x1);
    EXPECT_EQ(le32(b, 52), want[i].y1);
    EXPECT_EQ(le32(b, 56), want[i].x2);
    EXPECT_EQ(le32(b, 60), want[i].y2);
  }
  EXPECT_EQ(le32(seen[4].block, 12), 77);
  // Dash A before the kind-1 line, the dash-dot pattern before kind 2, dash
  // B before kind 3 (the form's template values).
  EXPECT_EQ(seen[1].dashA[0], 360);
  EXPECT_EQ(seen[1].dashA[1], 120);
  EXPECT_EQ(seen[2].dashDot[0], 600);
  EXPECT_EQ(seen[2].dashDot[3], 120);
  EXPECT_EQ(seen[3].dashB[0], 60);
  EXPECT_EQ(seen[3].dashB[1], 180);
  EXPECT_EQ(seen[0].dashA[0], 0);  // nothing before the solid line

  // Family 2 keeps width 60.
  o_->printer->family = 2;
  EXPECT_EQ(mpcwr_LineWidth(o_, 0x80000000u | 60), 60);
  EXPECT_EQ(mpcwr_LineWidth(o_, 60), 45);
  o_->printer->family = 6;
  EXPECT_EQ(mpcwr_LineWidth(o_, 0x80000000u | 60), 90);
}

// Fills first, in the form's order, then lines and borders in the form's
// order; shape 11 records draw nothing.
TEST_F(LinesBoxes, BoxesAreFilledBeforeAnyLineOrBorderIsDrawn) {
  PMedLine* l = freeLines(5);
  l[0].draw = box(100, 200, 300, 400);
  l[0].draw.option = 0x02;
  l[0].draw.pattern = 224;
  l[0].draw.fillColour = 0x8000 | 16;
  l[0].draw.corner = 3;
  l[0].draw.boxFlags = 0x05;
  l[0].draw.boxValues[0] = 11;
  l[0].draw.boxValues[1] = 22;
  l[0].draw.boxValues[2] = 33;
  l[1].draw = line(0, 500, 0, 500, 900);
  l[2].draw = box(1000, 1100, 1200, 1300);  // no fill bit: border only
  l[2].draw.corner = 17;
  l[3].draw = box(10, 20, 30, 40);
  l[3].draw.option = 0x06;  // fill by pattern number
  l[3].draw.pattern = 12;
  l[4].draw.shape = 11;
  ASSERT_EQ(mpcwr100_otksn(s_, o_), 0);
  const auto seen = received();
  ASSERT_EQ(seen.size(), 6u);
  // Fill pass.
  EXPECT_EQ(seen[0].block.size(), 88u);
  EXPECT_EQ(seen[0].block[16], 0);  // no border in the fill pass
  EXPECT_EQ(seen[0].block[64], 2);
  EXPECT_EQ(seen[0].block[65], 4);
  EXPECT_EQ(seen[0].block[68], 3);
  EXPECT_EQ(le32(seen[0].block, 0), 11);
  EXPECT_EQ(le32(seen[0].block, 4), 0);  // bit 2 clear
  EXPECT_EQ(le32(seen[0].block, 8), 33);
  EXPECT_EQ(le32(seen[0].block, 72), 100);
  EXPECT_EQ(le32(seen[0].block, 76), 200);
  EXPECT_EQ(le32(seen[0].block, 80), 300);
  EXPECT_EQ(le32(seen[0].block, 84), 400);
  EXPECT_EQ(seen[1].block[64], 255);
  EXPECT_EQ(seen[1].block[66], 12);
  // Line pass: the first box's border, the line, the other borders.
  EXPECT_EQ(seen[2].block.size(), 88u);
  EXPECT_EQ(seen[2].block[16], 1);
  EXPECT_EQ(seen[2].block[64], 0);
  EXPECT_EQ(le32(seen[2].block, 20), 30);
  EXPECT_EQ(seen[3].block.size(), 64u);
  EXPECT_EQ(seen[4].block[68], 0);  // shape codes above 16 are not sent
  EXPECT_EQ(le32(seen[4].block, 72), 1000);
  EXPECT_EQ(le32(seen[5].block, 72), 10);

  BYTE number = 0;
  const std::pair<BYTE, BYTE> patterns[] = {{224, 2}, {225, 4}, {226, 6},  {227, 5}, {228, 7}, {229, 8},
                                            {230, 9}, {231, 1}, {240, 10}, {246, 3}, {232, 10}};
  for (auto [pattern, code] : patterns) {
    PMedDrawing d = box(0, 0, 1, 1);
    d.option = 0x02;
    d.pattern = pattern;
    EXPECT_EQ(mpcwr_FillCode(d, 246, &number), code) << int(pattern);
  }
  PMedDrawing outside = box(0, 0, 1, 1);
  outside.option = 0x02;
  outside.pattern = 7;
  EXPECT_EQ(mpcwr_FillCode(outside, 231, &number), 1);  // the form's pattern
}

TEST_F(LinesBoxes, NothingIsDrawnInTheSheetFeedModesOrInCheckMode) {
  freeLines(1)[0].draw = line(0, 1, 1, 1, 100);
  for (BYTE mode : {1, 2}) {
    o_->controlMode = mode;
    EXPECT_EQ(mpcwr100_otksn(s_, o_), 1);
  }
  o_->controlMode = 0;
  o_->checkMode = 1;
  o_->stateFlags |= 0x08;
  EXPECT_EQ(mpcwr100_otksn(s_, o_), 0);
  EXPECT_TRUE(o_->stateFlags & 0x08);
  o_->checkMode = 0;
  EXPECT_TRUE(backend_.blocks().empty());
}

// A form of 200 lines: the buffer is run whenever it holds more than 3,072
// bytes before a record, and the lines arrive in the form's order.
TEST_F(LinesBoxes, TwoHundredLinesFlushPast3072BytesInOrder) {
  PMedLine* l = freeLines(200);
  for (WORD i = 0; i < 200; ++i) l[i].draw = line(BYTE(i % 4), i, 0, i, 1000 + i);
  ASSERT_EQ(mpcwr100_otksn(s_, o_), 0);
  const auto seen = received();
  ASSERT_EQ(seen.size(), 200u);
  for (size_t i = 0; i < 200; ++i) ASSERT_EQ(le32(seen[i].block, 56), LONG(1000 + i)) << i;
  // The pending length each block was run with, worked out from the sizes
  // of the commands: a line block of 67 bytes, after a dash command of 9
  // (kinds 1 and 3) or 15 bytes (kind 2).
  std::vector<DWORD> want(200);
  DWORD pending = 0;
  size_t first = 0;
  for (size_t i = 0; i <= 200; ++i) {
    if (i == 200 || pending > 3072) {
      for (size_t k = first; k < i; ++k) want[k] = pending;
      pending = 0;
      first = i;
    }
    if (i < 200) pending += 67 + (i % 4 == 1 || i % 4 == 3 ? 9 : i % 4 == 2 ? 15 : 0);
  }
  size_t flushes = 0;
  for (size_t i = 0; i < 200; ++i) {
    EXPECT_EQ(seen[i].pending, want[i]) << i;
    if (i + 1 == 200 || want[i + 1] != want[i]) ++flushes;
  }
  EXPECT_GE(flushes, 5u);
}

// Group lines move with the group's base; a y on the group's lower edge
// moves with the group's growth; printers draw them 5 units higher.
TEST_F(LinesBoxes, GroupLinesFollowTheGrownGroup) {
  PMedGroup g{};
  g.lineCount = 2400;
  g.lines = static_cast<PMedLine*>(std::calloc(2, sizeof(PMedLine)));
  g.lineRecordCount = 2;
  g.lines[0].draw = line(0, 1200, 0, 2400, 0);
  g.lines[1].draw = box(0, 0, 500, 2400);
  g.lines[1].draw.option = 0x02;
  o_->currentGroup = &g;
  o_->groupBase = 6000;
  o_->device->groupGrowth = 600;
  ASSERT_EQ(mpcwr110_fpksn(s_, o_), 0);
  auto seen = received();
  ASSERT_EQ(seen.size(), 3u);  // fill, line, border
  EXPECT_EQ(le32(seen[0].block, 76), 6000);
  EXPECT_EQ(le32(seen[0].block, 84), 6000 + 2400 + 600);
  EXPECT_EQ(le32(seen[1].block, 52), 7200);
  EXPECT_EQ(le32(seen[1].block, 60), 9000);
  // On a printer the y values are 5 higher, 0 stays 0.
  o_->printer->modelKind = 1;
  seen_.clear();
  backend_.clear();
  ASSERT_EQ(mpcwr110_fpksn(s_, o_), 0);
  seen = received();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(le32(seen[1].block, 52), 7195);
  EXPECT_EQ(le32(seen[1].block, 60), 8995);
  o_->groupBase = 0;
  o_->device->groupGrowth = 0;
  seen_.clear();
  backend_.clear();
  ASSERT_EQ(mpcwr110_fpksn(s_, o_), 0);
  seen = received();
  EXPECT_EQ(le32(seen[0].block, 76), 0);
  o_->printer->modelKind = MP_PRINTER_PDF;
  std::free(g.lines);
}

// The parts of a line outside the intervals a group sum covers, against the
// difference worked out point by point.
TEST_F(LinesBoxes, CutLinesLeaveOutTheCoveredIntervals) {
  std::mt19937 random(7);
  auto byPoints = [](LONG lo, LONG hi, const std::vector<MpInterval>& covered) {
    std::vector<MpInterval> out;
    for (LONG x = lo; x < hi; ++x) {
      bool in = false;
      for (const MpInterval& c : covered) in = in || (x >= c.start && x < c.end);
      if (in) continue;
      if (!out.empty() && out.back().end == x)
        out.back().end = x + 1;
      else
        out.push_back({x, x + 1});
    }
    return out;
  };
  const std::vector<std::vector<MpInterval>> fixed = {
      {{10, 20}, {30, 40}},   // disjoint
      {{10, 30}, {20, 40}},   // overlapping
      {{10, 50}, {20, 30}},   // nested
      {{10, 20}, {20, 30}},   // touching at their ends
      {{0, 10}, {90, 100}},   // touching the line's ends
      {{-10, 5}, {95, 120}},  // reaching past them
  };
  std::vector<std::vector<MpInterval>> cases = fixed;
  for (int k = 0; k < 200; ++k) {
    std::vector<MpInterval> c(random() % 5);
    for (MpInterval& i : c) {
      i.start = LONG(random() % 120) - 10;
      i.end = i.start + LONG(random() % 40);
    }
    cases.push_back(c);
  }
  for (const auto& covered : cases) {
    std::vector<MpInterval> got(covered.size() + 1);
    got.resize(size_t(mpcwr_UncoveredSegments(0, 100, covered.data(), int(covered.size()), got.data())));
    const auto want = byPoints(0, 100, covered);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].start, want[i].start);
      EXPECT_EQ(got[i].end, want[i].end);
    }
  }
  // Through the writer: a horizontal group line cut twice.
  PMedGroup g{};
  PMedLine l{};
  l.draw = line(0, 1200, 0, 1200, 1000);
  o_->currentGroup = &g;
  const MpInterval covered[] = {{100, 200}, {500, 600}};
  ASSERT_EQ(mpcwr_DrawCutLine(s_, o_, &l, covered, 2), 0);
  ASSERT_EQ(mpccm_QuietFlush(s_, o_), 0);
  const auto seen = received();
  ASSERT_EQ(seen.size(), 3u);
  const LONG ends[3][2] = {{0, 100}, {200, 500}, {600, 1000}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(le32(seen[i].block, 48), ends[i][0]);
    EXPECT_EQ(le32(seen[i].block, 56), ends[i][1]);
  }
}

TEST_F(LinesBoxes, BreakLinesSpanTheAfterLineInterval) {
  PMedGroup g{};
  g.lines = static_cast<PMedLine*>(std::calloc(2, sizeof(PMedLine)));
  g.lineRecordCount = 2;
  g.lines[0].draw = line(0, 1200, 0, 1200, 9000);
  g.lines[0].head.itemNumber = 4;
  g.lines[1].draw = line(0, 2400, 0, 2400, 9000);
  g.lines[1].head.itemNumber = 6;
  o_->currentGroup = &g;
  ASSERT_EQ(mpcwr160_breakksn(s_, o_, 6, 1440, 2880), 0);
  const auto seen = received();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(le32(seen[0].block, 48), 1440);
  EXPECT_EQ(le32(seen[0].block, 56), 2880);
  EXPECT_EQ(le32(seen[0].block, 52), 2400);
  std::free(g.lines);
}

// The underline by rotation code: kind 1, colour 0, end style 1, width by
// the size.
TEST_F(LinesBoxes, TheFieldUnderlineTurnsWithTheField) {
  PMedCharField f{};
  f.head.kind = 1;
  f.head.horizontal = 1000;
  f.head.vertical = 2400;
  o_->currentField = &f.head;
  o_->fieldChars.a.size = 105;
  o_->fieldChars.fieldWidth = 3000;
  o_->verticalPosition = 1200;
  o_->lineHeight = 1200;
  o_->groupBase = 600;
  const LONG y = 1200 + 1200 - 5 + 105 * 60 / 210, m = 600 + 2400, x = 1000, w = 3000;
  const LONG want[4][4] = {{x, y, x + w, y},
                           {x + y - m, m, x + y - m, m - w},
                           {x, 2 * m - y, x - w, 2 * m - y},
                           {x + m - y, m, x + m - y, m + w}};
  for (BYTE r = 0; r < 4; ++r) {
    SCOPED_TRACE(int(r));
    f.attr.rotation = r;
    seen_.clear();
    backend_.clear();
    ASSERT_EQ(mpcwr_FieldUnderline(s_, o_), 0);
    ASSERT_EQ(mpccm_QuietFlush(s_, o_), 0);
    const auto seen = received();
    ASSERT_EQ(seen.size(), 1u);
    const auto& b = seen[0].block;
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(le32(b, 4), 60);
    EXPECT_EQ(le32(b, 8), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(le32(b, 48 + 4 * size_t(i)), want[r][i]) << i;
  }
  // A field with a box of its own has none.
  PMedFieldBox own{};
  f.attr.box = &own;
  ASSERT_EQ(mpcwr_FieldUnderline(s_, o_), 0);
  EXPECT_EQ(o_->commandLength, 0u);
}

// The emphasis characters come from bytes 6 and 7 of the field's 8-byte
// attribute area; the non-print mark "X" and a field the environment leaves
// out give none.
TEST_F(LinesBoxes, EmphasisCharactersComeFromTheAttributeArea) {
  media_->constants.recordFlags = 0x02;  // 8-byte areas before the data
  PMedCharField f{};
  f.head.kind = 1;
  f.head.dataOffset = 8;
  f.head.length = 4;
  std::string record = " A    5QDATA";
  o_->record = reinterpret_cast<const BYTE*>(record.data());
  o_->recordLength = DWORD(record.size());
  mpfchr_SetField(o_, &f.head);
  char marks[2];
  ASSERT_EQ(mpcwr_epschars(o_, marks), 1);
  EXPECT_EQ(std::string(marks, 2), "5Q");
  record[5] = 'X';
  EXPECT_EQ(mpcwr_epschars(o_, marks), 0);
  record[5] = ' ';
  f.head.flags = 0x08;
  EXPECT_EQ(mpcwr_epschars(o_, marks), 0);
  f.head.flags = 0;
  record[6] = record[7] = ' ';
  EXPECT_EQ(mpcwr_epschars(o_, marks), 0);
  media_->constants.recordFlags = 0;
  EXPECT_EQ(mpcwr_epschars(o_, marks), 0);
  o_->record = nullptr;
}

// A group-sum break draws the emphasis frames of its field at the break
// position, from the attribute area the run captured; without the
// environment's emphasis mode it draws none.
TEST_F(LinesBoxes, AGroupSumBreakDrawsItsFieldsEmphasisFrames) {
  media_->constants.recordFlags = 0x02;
  media_->constants.optionFlags |= 0x0400;
  PMedGroup& g = emphasisFieldGroup();
  std::string record = "        DATA";
  record[6] = '5';
  record[7] = 'Q';
  for (const BYTE mode : {5, 0}) {
    o_->environment->emphasisMode = mode;
    auto* l = static_cast<MpGroupSumList*>(std::calloc(1, sizeof(MpGroupSumList)));
    auto* e = static_cast<MpGroupSumEntry*>(std::calloc(1, sizeof(MpGroupSumEntry)));
    l->group = &g;
    l->entries = e;
    e->field = &field_.head;
    e->dataLength = 4;
    e->state = 2;
    o_->groupSums = l;
    o_->currentGroup = &g;
    o_->record = reinterpret_cast<const BYTE*>(record.data());
    o_->recordLength = DWORD(record.size());
    mpfchr_SetField(o_, &field_.head);  // as the group write captures it
    EXPECT_EQ(mpccm_GrpsCapture(o_, &field_.head), 1);
    EXPECT_EQ(e->attributeLength, 8);
    seen_.clear();
    backend_.clear();
    EXPECT_EQ(mpcwr333_grpsbreakSub(s_, o_, l, e), 0);
    const auto seen = received();
    if (mode == 5) {
      EXPECT_EQ(seen.size(), 2u);
      if (seen.size() == 2) {
        EXPECT_EQ(seen[0].block[65], 20);
        EXPECT_EQ(seen[1].block[66], 231);
      }
    } else {
      EXPECT_TRUE(seen.empty());
    }
    EXPECT_EQ(e->state, 3);
    mpccm_GrpsFree(o_);
  }
  o_->environment->emphasisMode = 0;
  media_->charFields = nullptr;
  media_->charFieldCount = 0;
  o_->currentGroup = nullptr;
  o_->record = nullptr;
}

// The group write's emphasis step: with the environment's emphasis mode 5
// and the form's emphasis option, each text field of the group with
// emphasis characters gets its boxes.
TEST_F(LinesBoxes, TheGroupsTextFieldsGetTheirEmphasisBoxes) {
  media_->constants.recordFlags = 0x02;
  media_->constants.optionFlags |= 0x0400;
  o_->environment->emphasisMode = 5;
  PMedGroup& g = emphasisFieldGroup();
  o_->currentGroup = &g;
  const std::string record =
      "        "
      "DATA";
  std::string withMarks = record;
  withMarks[6] = '5';
  withMarks[7] = 'Q';
  o_->record = reinterpret_cast<const BYTE*>(withMarks.data());
  o_->recordLength = DWORD(withMarks.size());
  ASSERT_EQ(mpcdt150_PmdFieldEmphasis(s_, o_), 0);
  auto seen = received();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].block[65], 20);
  EXPECT_EQ(seen[1].block[66], 231);
  // Without the environment's mode nothing is drawn.
  o_->environment->emphasisMode = 0;
  seen_.clear();
  backend_.clear();
  ASSERT_EQ(mpcdt150_PmdFieldEmphasis(s_, o_), 0);
  EXPECT_TRUE(received().empty());
  media_->charFields = nullptr;
  media_->charFieldCount = 0;
  o_->record = nullptr;
}

TEST_F(LinesBoxes, EmphasisCharactersChooseTheColourAndPatternBoxes) {
  PMedCharField f{};
  f.head.kind = 1;
  f.head.horizontal = 720;
  f.head.vertical = 2400;
  f.head.extent = 7200;
  f.attr.charSize = 105;
  o_->currentField = &f.head;
  o_->groupBase = 0;
  ASSERT_EQ(mpcwr400_WriteFldEps(s_, o_, "5Q"), 0);
  ASSERT_EQ(mpccm_QuietFlush(s_, o_), 0);
  auto seen = received();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].block[64], 255);
  EXPECT_EQ(seen[0].block[65], 20);
  EXPECT_EQ(seen[0].block[66], 231);
  EXPECT_EQ(seen[1].block[65], 7);
  EXPECT_EQ(seen[1].block[66], 231);
  EXPECT_EQ(seen[0].block[16], 0);
  EXPECT_EQ(le32(seen[0].block, 72), 720);
  EXPECT_EQ(le32(seen[0].block, 76), 2400 - 1050);
  EXPECT_EQ(le32(seen[0].block, 80), 720 + 7200);
  EXPECT_EQ(le32(seen[0].block, 84), 2400);
  seen_.clear();
  backend_.clear();
  ASSERT_EQ(mpcwr400_WriteFldEps(s_, o_, "ZZ"), 0);
  EXPECT_EQ(o_->commandLength, 0u);
  // One box of the two.
  ASSERT_EQ(mpcwr400_WriteFldEps(s_, o_, " B"), 0);
  ASSERT_EQ(mpccm_QuietFlush(s_, o_), 0);
  seen = received();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].block[65], 7);
  EXPECT_EQ(seen[0].block[66], 246);
  const std::pair<char, int> colours[] = {{'0', 25}, {'1', 16}, {'9', 24}, {'A', 0}, {'H', 26},
                                          {'S', 31}, {'T', 6},  {'W', 15}, {'Y', 3}, {'U', -1}};
  for (auto [c, code] : colours) EXPECT_EQ(mpcwr_EmphasisColour(c), code) << c;
  EXPECT_EQ(mpcwr_EmphasisPattern('A'), 247);
  EXPECT_EQ(mpcwr_EmphasisPattern('R'), -1);
}

// The emphasis box covers the field's characters as they are printed: a
// double-height, enlarged or height-scaled field gets a taller box, and a
// rotated field's box turns about the field's start as its text does.
TEST_F(LinesBoxes, TheEmphasisBoxCoversTheFieldsRealExtent) {
  const LONG x = 9000, m = 9000, w = 7200, h = 1050;
  struct Case {
    BYTE rotation;
    WORD layout;
    BYTE enlarge[2];
    LONG want[4];
  };
  const Case cases[] = {
      {0, 0, {0, 0}, {x, m - h, x + w, m}},
      {0, 0x10, {0, 0}, {x, m - 2 * h, x + w, m}},          // double height
      {0, 0x30, {0, 0}, {x, m - 2 * h, x + w, m}},          // double width and height
      {0, 0x20, {0, 0}, {x, m - h, x + w, m}},              // double width only
      {0, 0x02, {100, 150}, {x, m - 3 * h / 2, x + w, m}},  // a height scale of 150 %
      {0, 0, {3, 3}, {x, m - 3 * h, x + w, m}},             // enlarged three times
      {1, 0, {0, 0}, {x - h, m - w, x, m}},
      {2, 0, {0, 0}, {x - w, m, x, m + h}},
      {3, 0, {0, 0}, {x, m, x + h, m + w}},
      {1, 0x10, {0, 0}, {x - 2 * h, m - w, x, m}},
  };
  PMedCharField f{};
  f.head.kind = 1;
  f.head.horizontal = x;
  f.head.vertical = m;
  f.head.extent = w;
  f.attr.charSize = 105;
  o_->currentField = &f.head;
  o_->groupBase = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << int(c.rotation) << " layout 0x" << std::hex << c.layout);
    f.attr.rotation = c.rotation;
    f.attr.layout = c.layout;
    std::memcpy(f.attr.enlargeA, c.enlarge, 2);
    seen_.clear();
    backend_.clear();
    ASSERT_EQ(mpcwr400_WriteFldEps(s_, o_, "5 "), 0);
    ASSERT_EQ(mpccm_QuietFlush(s_, o_), 0);
    const auto seen = received();
    ASSERT_EQ(seen.size(), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(le32(seen[0].block, 72 + 4 * size_t(i)), c.want[i]) << i;
  }
}

}  // namespace

namespace {

// A form read from its media record stream with two free lines: every page
// that a record starts draws them once, before the fields.
TEST(LinesOnPages, TheFormsFreeLinesComeWithEveryPage) {
  namespace fs = std::filesystem;
  const fs::path driveC = fs::path(std::getenv("ZUN_HOME")) / "drive_c";
  const char* stream = R"({"elements": [
    ["sub", 0, "u32", 1], ["sub", 6, "u16", 4],
    ["rec", 2], ["sub", 2, "u16", [20, 80]],
    ["rec", 11, "TITLE"], ["sub", 2, "u16", [0, 20, 0]],
    ["rec", 30, "TITLE"], ["sub", 2, "u16", [10, 300]],
    ["rec", 40], ["sub", 2, "u16", 1], ["sub", 3, "u16", [50, 10, 50, 800]],
    ["rec", 40], ["sub", 2, "u16", 3], ["sub", 3, "u16", [60, 20, 90, 400]],
    ["rec", 100]]})";
  fs::create_directories(driveC / "lines_forms");
  const fs::path json = driveC / "lines_forms" / "lines.json";
  std::ofstream(json) << stream;
  ASSERT_EQ(std::system(("/usr/bin/python3 '" MP10_FIXTURE_TOOL "' '" + json.string() + "' '" +
                         (driveC / "lines_forms" / "LINES.pmd").string() + "'")
                            .c_str()),
            0);
  RecordingBackend backend;
  MpOpenArea open{};
  MpFeedbackArea f;
  void* h = nullptr;
  ASSERT_NE(openTestOutput("lines_pages.env", &open, &f, &h, "MEDDIR      C:\\lines_forms\r\nMEDSUF      pmd\r\n"),
            nullptr);
  for (const char* kind : {"  ", "CT", "  "}) {
    std::memset(&f, ' ', sizeof f);
    std::memcpy(f.recordKind, kind, 2);
    std::memcpy(f.recordName, "TITLE   ", 8);
    std::memcpy(f.formName, "LINES   ", 8);
    if (kind[0] == 'C') std::memcpy(f.verb, "PAGE", 4);  // a page break between the records
    f.recordLength = 20;
    f.longFormName = nullptr;
    f.dateRecord = nullptr;
    f.userFormData = nullptr;
    ASSERT_EQ(DolpWriteEx(h, &f, "PAGE TITLE          "), 0) << std::string(f.returnCode, 2);
  }
  std::memset(&f, ' ', sizeof f);
  ASSERT_EQ(DolpCloseEx(h, &f), 0);
  const auto blocks = backend.blocks();
  ASSERT_EQ(blocks.size(), 4u);  // the line and the box's border, twice
  EXPECT_EQ(blocks[0].size(), 64u);
  EXPECT_EQ(blocks[1].size(), 88u);
  EXPECT_EQ(blocks[2].size(), 64u);
  EXPECT_EQ(blocks[3].size(), 88u);
  const auto runs = backend.runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].page + 1, runs[1].page);
}

}  // namespace
