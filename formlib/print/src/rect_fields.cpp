// Rectangle fields: a text laid out on as many lines as its box holds, with
// the Japanese line-break rules (characters that must not start or end a
// line, hanging punctuation, compression, push-out, word wrap), the
// overflow of the box (reported, or reduced by trials on the line pitch,
// the character pitches and the character size), and the strike-out lines
// and underlines drawn over written text.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "char_layout.h"

using namespace charctl;

namespace {

// Line-break flags of the rectangle settings.
constexpr BYTE kJustify = 0x04, kFormNoEnd = 0x08, kFormNoStart = 0x10, kHanging = 0x20, kWordWrap = 0x80;
// Which lists apply (MpCharTable::breakSwitches).
constexpr BYTE kNoEndList = 0x08, kNoStartList = 0x10, kHangingOn = 0x20;
// Overflow modes (box bits 2 and 3).
constexpr BYTE kOverflowMask = 0x0C, kReduce = 0x04, kReport = 0x08, kReportReduce = 0x0C;
// The lowest percentage of a compressed line on proportional fonts, and of
// a fixed-pitch line.
constexpr LONG kLowestCompression = 66, kLowestFixedCompression = 95;

// ---- line-break lists --------------------------------------------------------

struct ListView {
  const MpBreakEntry* entries;
  DWORD count;
};

template <WORD N>
ListView view(const MpBreakList<N>& list) {
  return {list.entries, std::min<DWORD>(list.head.count, N)};
}

DWORD entryLength(const MpBreakEntry& k) { return k.kind == 1 ? 1 : k.kind == 2 ? 2 : k.kind <= 4 ? 4 : 0; }

// The kind byte of a 4-byte escape (2, 3, 4), else 1.
BYTE escapeKindOf(const BYTE* escape) { return escape[1] >= 2 && escape[1] <= 4 ? escape[1] : 1; }

// A character as a key: its length and bytes. A 4-byte escape of kind 1
// also stands for its last one or two bytes: those are its alternate keys.
uint64_t key(const BYTE* bytes, DWORD n) {
  uint64_t v = uint64_t(n) << 32;
  for (DWORD i = 0; i < n; ++i) v |= uint64_t(bytes[i]) << (8 * i);
  return v;
}

// The keys of one list: its characters, and the alternates of its escapes.
struct ListKeys {
  std::vector<uint64_t> primary, alternate;
};

ListKeys keysOf(ListView list) {
  ListKeys keys;
  for (DWORD i = 0; i < list.count; ++i) {
    const MpBreakEntry& k = list.entries[i];
    const DWORD n = entryLength(k);
    if (n == 0) continue;
    keys.primary.push_back(key(k.bytes, n));
    if (n == 4 && escapeKindOf(k.bytes) == 1) {
      keys.alternate.push_back(key(k.bytes + 2, 2));
      keys.alternate.push_back(key(k.bytes + 3, 1));
    }
  }
  return keys;
}

bool contains(const std::vector<uint64_t>& keys, uint64_t k) {
  return std::find(keys.begin(), keys.end(), k) != keys.end();
}

// A text character matches a list entry when kind and bytes agree, or when
// one side is a 4-byte escape of kind 1 whose last bytes are the other
// side's character.
bool inList(const MpCharEntry& e, const ListKeys& list) {
  if (list.primary.empty()) return false;
  const uint64_t own = key(e.character, e.length);
  if (contains(list.primary, own)) return true;
  if (e.length < 4) return contains(list.alternate, own);
  return e.escapeKind == 1 &&
         (contains(list.primary, key(e.character + 2, 2)) || contains(list.primary, key(e.character + 3, 1)));
}

bool isLineEnd(const MpRectSettings& r, const MpCharEntry& e) {
  if (!r.lineEndMode || e.fullWidth) return false;
  if (e.length == 1) return e.character[0] == r.lineEnd[0];
  return e.length == 2 && e.character[0] == r.lineEnd[0] && e.character[1] == r.lineEnd[1];
}

// ---- the box -----------------------------------------------------------------

// The lines of a box and where they lie.

struct Frame {
  LONG x, top;  // the first line's left edge and top
  LONG width;   // line width between the margins
  LONG height;  // box height of the overflow mode
  LONG pitch;   // line pitch
  DWORD lines;  // lines the box holds
};

LONG largerHeight(const MpCharTable* t) { return std::max(t->fullWidth.height, t->halfWidth.height); }

// A line pitch of 0 (a box record or a line-shift stream may give one) is
// the larger character height.
LONG effectivePitch(LONG pitch, const MpCharTable* t) { return std::max<LONG>(1, pitch > 0 ? pitch : largerHeight(t)); }

DWORD lineCapacity(const MpRectSettings& r, LONG height, LONG pitch) {
  const int64_t room = int64_t(height) - r.topOffset - r.topMargin;
  return room > 0 ? DWORD(room / pitch) : 0;
}

LONG modeHeight(const DITBL* d, const MpRectSettings& r) {
  const BYTE mode = r.boxFlags & kOverflowMask;
  if (mode == 0 || mode == kReduce) return r.heights[0];
  return (r.boxFlags & 0x01) || d->useThirdHeight ? r.heights[2] : r.heights[1];
}

Frame frameOf(const DITBL* d, const MpDeviceHead* b, const MpCharTable* t, LONG linePitch) {
  const MpRectSettings& r = b->print.rect;
  Frame f;
  f.x = within32(int64_t(b->currentX) + r.leftMargin);
  f.top = within32(int64_t(b->currentY) + r.topMargin);
  f.width = within32(int64_t(r.width) - r.leftMargin - r.rightMargin);
  f.height = modeHeight(d, r);
  f.pitch = effectivePitch(linePitch, t);
  f.lines = lineCapacity(r, f.height, f.pitch);
  return f;
}

// ---- one line ------------------------------------------------------------------

struct LineState {
  DWORD wordStart = 0, wordEnd = 0;  // the remembered word, empty when equal
  bool inWord(DWORD i) const { return i >= wordStart && i < wordEnd; }
};

void setLineEnd(MpCharTable* t) { t->endX = within32(int64_t(t->startX) + measure(t, t->start, t->lineCount)); }

// The left-aligned fit with the full-width correction of the device's
// mode; `corrected` is set when the line needed it in mode 0.
void fitLine(const DITBL* d, const MpDeviceHead* b, MpCharTable* t, LONG width, bool* corrected) {
  const LONG pixel = fullWidthCorrection(d, b);
  const DWORD start = t->start;
  auto correctRest = [&] {
    t->lineCount = t->count - start;
    applyCorrection(t, pixel);
  };
  if (pixel && d->widthCorrectionMode == 1) correctRest();
  alignLeft(t, width);
  if (pixel && d->widthCorrectionMode == 0 && start + t->lineCount < t->count) {
    correctRest();
    alignLeft(t, width);
    *corrected = true;
  }
  // A character wider than the line stands on a line of its own.
  if (t->lineCount == 0 && start < t->count) {
    t->lineCount = 1;
    setLineEnd(t);
  }
}

// A copy of the table's head and of `n` entries from `from`, in a block of
// its own; null with status "21" when it cannot be had.
MpCharTable* copyLine(MpStatusContext* s, const MpCharTable* t, DWORD from, DWORD n) {
  ExMpSubArea list[3] = {
      {nullptr, sizeof(MpCharTable)}, {nullptr, DWORD(n * sizeof(MpCharEntry))}, {nullptr, EXMP_SUBAREA_END}};
  DWORD errorWord = 0;
  HGLOBAL block = ExMpMemSpget(list, &errorWord);
  if (!block) {
    mpStatus(s, MpStatusWord('2', '1', 0xb1, 0x00), LONG(errorWord));
    return nullptr;
  }
  auto* copy = static_cast<MpCharTable*>(list[0].address);
  *copy = *t;
  copy->block = block;
  copy->capacity = n;
  copy->count = n;
  copy->start = 0;
  copy->lineCount = n;
  copy->entries = static_cast<MpCharEntry*>(list[1].address);
  std::memcpy(copy->entries, t->entries + from, n * sizeof(MpCharEntry));
  return copy;
}

// mpfchr117_HyphSizeRdct: the line and the run of `run` characters after it
// fit when the compressible characters of the line are printed smaller.
// 1 when it worked, 0 when not, -1 on failure.
int compressProportional(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t, LONG width, DWORD run) {
  const DWORD start = t->start, n = t->lineCount;
  DWORD compressible = 0;
  LONG compressibleWidth = 0;
  for (DWORD i = start; i < start + n; ++i)
    if (t->entries[i].classes & MP_CHAR_COMPRESSIBLE) {
      ++compressible;
      compressibleWidth += extent(t->entries[i]);
    }
  const LONG shortfall = measure(t, start, n + run) - width;
  if (compressible < 3 || compressibleWidth <= shortfall) return 0;
  const LONG current = t->reductionPercent ? t->reductionPercent : 100;
  const LONG first = LONG(int64_t(compressibleWidth - shortfall) * 100 / compressibleWidth * current / 100);
  if (first < kLowestCompression) return 0;
  MpCharTable* copy = copyLine(s, t, start, n + run);
  if (!copy) {
    MP_TRACE(s, "mpfchr117_HyphSizeRdct", "ExMpMemSpget", 0);
    return -1;
  }
  int result = 0;
  for (LONG percent = first; percent >= kLowestCompression; --percent) {
    copy->reductionPercent = BYTE(percent);
    charSize(d, b, copy);
    resetEntries(b, copy);
    if (charInfo(s, d, b, copy) < 0) {
      MP_TRACE(s, "mpfchr117_HyphSizeRdct", "mpfchr003_charinfo", 0);
      result = -1;
      break;
    }
    int64_t length = 0;
    for (DWORD i = 0; i < n + run; ++i) {
      const MpCharEntry& original = t->entries[start + i];
      length += extent(i < n && (original.classes & MP_CHAR_COMPRESSIBLE) ? copy->entries[i] : original);
    }
    if (length > width) continue;
    for (DWORD i = 0; i < n; ++i) {
      MpCharEntry& e = t->entries[start + i];
      if (!(e.classes & MP_CHAR_COMPRESSIBLE)) continue;
      e.advance = copy->entries[i].advance;
      e.width = copy->entries[i].width;
      e.reduced |= 1;
    }
    t->correction = BYTE(percent);
    result = 1;
    break;
  }
  ExMpMemSpdel(copy->block);
  return result;
}

// Fixed pitch: every advance of the line and the run scaled by 99 down to
// 95 percent; 1 when one fits.
int compressFixed(MpCharTable* t, LONG width, DWORD run) {
  const DWORD start = t->start, n = t->lineCount + run;
  for (LONG percent = 99; percent >= kLowestFixedCompression; --percent) {
    int64_t length = 0;
    for (DWORD i = start; i < start + n; ++i) length += int64_t(extent(t->entries[i])) * percent / 100;
    if (length > width) continue;
    for (DWORD i = start; i < start + n; ++i)
      t->entries[i].advance = LONG(int64_t(extent(t->entries[i])) * percent / 100);
    return 1;
  }
  return 0;
}

// mpfchr116_HyphCompress: characters move from the line's end to the next
// line until neither list is broken; a line that would become empty keeps
// its characters.
void pushOut(MpCharTable* t, const LineState& line) {
  const DWORD start = t->start, n = t->lineCount;
  const MpCharEntry* e = t->entries;
  auto broken = [&](DWORD m) {
    const DWORD next = start + m;
    DWORD last = next;
    while (last > start && (e[last - 1].classes & MP_CHAR_SPACE)) --last;
    if (last > start && (e[last - 1].classes & MP_CHAR_NO_END)) return true;
    if (next < t->count && (e[next].classes & MP_CHAR_NO_START)) return true;
    return line.inWord(next) && next != line.wordStart;
  };
  DWORD m = n;
  while (m > 0 && broken(m)) --m;
  if (m == 0) return;
  t->lineCount = m;
  setLineEnd(t);
}

// mpfchr113_rectHyphenation: the line-break rules at the end of the line.
int breakLine(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t, const Frame& f) {
  const MpRectSettings& r = b->print.rect;
  const DWORD start = t->start, n = t->lineCount, next = start + n;
  if (n <= 1 || next >= t->count) return 0;
  const MpCharEntry* e = t->entries;
  if ((e[next - 1].classes | e[next].classes) & MP_CHAR_FORCED_END) return 0;
  LineState line;
  if ((r.breakFlags & kWordWrap) && (e[next - 1].classes & MP_CHAR_WORD) && (e[next].classes & MP_CHAR_WORD)) {
    line.wordStart = next - 1;
    while (line.wordStart > 0 && (e[line.wordStart - 1].classes & MP_CHAR_WORD)) --line.wordStart;
    line.wordEnd = next;
    while (line.wordEnd < t->count && (e[line.wordEnd].classes & MP_CHAR_WORD)) ++line.wordEnd;
  }
  const MpCharEntry& following = e[next];
  if ((t->breakSwitches & kHangingOn) && (following.classes & MP_CHAR_HANGS) && !(following.classes & MP_CHAR_NO_END) &&
      !line.inWord(next) && !(next + 1 < t->count && (e[next + 1].classes & MP_CHAR_NO_START)) &&
      int64_t(t->endX) + following.width <= int64_t(f.x) + f.width + r.rightMargin) {
    ++t->lineCount;
    setLineEnd(t);
    return 0;
  }
  if (!(t->breakSwitches & (kNoStartList | kNoEndList))) {
    // Word wrap alone: the break moves back before the word.
    if (line.wordEnd > line.wordStart && line.wordStart > start) {
      t->lineCount = line.wordStart - start;
      setLineEnd(t);
    }
    return 0;
  }
  if (following.classes & MP_CHAR_NO_START) {
    DWORD run = 0;
    while (next + run < t->count && (e[next + run].classes & MP_CHAR_NO_START)) ++run;
    const bool endsNoEnd = next + run < t->count && (e[next + run - 1].classes & MP_CHAR_NO_END);
    const bool startsWord = (following.classes & MP_CHAR_WORD) && (e[next - 1].classes & MP_CHAR_SPACE);
    if (!endsNoEnd && !line.inWord(next) && !startsWord && d->compressLineStarts) {
      const int done =
          proportional(b) ? compressProportional(s, d, b, t, f.width, run) : compressFixed(t, f.width, run);
      if (done < 0) {
        MP_TRACE(s, "mpfchr113_rectHyphenation", "mpfchr117_HyphSizeRdct", 0);
        return -1;
      }
      if (done) {
        t->lineCount += run;
        setLineEnd(t);
        return 0;
      }
    }
  }
  pushOut(t, line);
  return 0;
}

// Even distribution of a written line over its non-space characters.
void justify(MpCharTable* t, LONG width) {
  const DWORD start = t->start, n = t->lineCount;
  DWORD visible = 0;
  for (DWORD i = start; i < start + n; ++i)
    if (!(t->entries[i].classes & MP_CHAR_SPACE)) ++visible;
  if (n < 2 || visible < 2) return;
  const LONG widths = measure(t, start, n, true);
  if (widths > width) return;
  const LONG gap = (width - widths) / LONG(n - 1);
  for (DWORD i = start; i < start + n; ++i) t->entries[i].advance = t->entries[i].width + gap;
  t->entries[start + n - 1].advance = t->entries[start + n - 1].width;
  setLineEnd(t);
}

// ---- all lines -----------------------------------------------------------------

// Every pass starts at the first character with no line compressed.
void startLines(MpCharTable* t) {
  t->start = 0;
  t->correction = 0;
  for (DWORD i = 0; i < t->count; ++i) t->entries[i].reduced = 0;
}

struct Pass {
  DWORD lines = 0;  // lines used
  bool all = true;  // every character placed
  bool corrected = false;
};

constexpr DWORD kAllLines = ~DWORD(0);

// Fills lines from the first character, at most `limit`.
int fillLines(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t, const Frame& f, DWORD limit, Pass* out) {
  *out = Pass{};
  startLines(t);
  while (t->start < t->count && out->lines < limit) {
    t->startX = f.x;
    fitLine(d, b, t, f.width, &out->corrected);
    if (breakLine(s, d, b, t, f) < 0) return -1;
    t->start += t->lineCount;
    ++out->lines;
  }
  out->all = t->start >= t->count;
  return 0;
}

// mpfchr803_RdctUpdate: the metrics of the current sizes and pitches.
int refresh(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t) {
  charSize(d, b, t);
  resetEntries(b, t);
  if (charInfo(s, d, b, t) < 0) {
    MP_TRACE(s, "mpfchr803_RdctUpdate", "mpfchr003_charinfo", 0);
    return -1;
  }
  return 0;
}

// The values a reduction trial changes.
struct Trial {
  LONG linePitch, dbPitch, sbPitch, percent;
};
enum : BYTE { kLinePitch = 1, kCharPitches = 2, kSize = 4 };

class Reduction {
 public:
  Reduction(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t) : s_(s), d_(d), b_(b), t_(t) {}

  // The current values.
  Trial current(LONG linePitch) const {
    return {linePitch, b_->print.dbPitch, b_->print.sbPitch, t_->reductionPercent ? t_->reductionPercent : 100};
  }

  // mpfchr804_RdctTrial: all lines laid out with the trial's values;
  // 1 when they fit, 0 when not, -1 on failure.
  int fits(const Trial& v) {
    if (apply(v) < 0) {
      MP_TRACE(s_, "mpfchr804_RdctTrial", "mpfchr803_RdctUpdate", 0);
      return -1;
    }
    const Frame f = frameOf(d_, b_, t_, v.linePitch);
    Pass pass;
    if (fillLines(s_, d_, b_, t_, f, f.lines, &pass) < 0) {
      MP_TRACE(s_, "mpfchr804_RdctTrial", "mpfchr113_rectHyphenation", 0);
      return -1;
    }
    return pass.all ? 1 : 0;
  }

  int apply(const Trial& v) {
    b_->print.dbPitch = v.dbPitch;
    b_->print.sbPitch = v.sbPitch;
    t_->reductionPercent = BYTE(v.percent >= 100 ? 0 : v.percent);
    return refresh(s_, d_, b_, t_);
  }

  // Halving between `low` and `high` on the values of `which`: the last
  // values that fit; 1 found, 0 none, -1 failure.
  int search(Trial low, Trial high, BYTE which, Trial* found) {
    int r = fits(low);
    if (r <= 0) return r;
    Trial good = low, bad = high;
    // Pitches come from the record's commands: gaps and midpoints are
    // taken wide.
    auto apart = [](LONG a, LONG b) { return int64_t(b) - a > 1; };
    auto middle = [](LONG a, LONG b) { return LONG((int64_t(a) + b) / 2); };
    auto far = [&] {
      return ((which & kLinePitch) && apart(good.linePitch, bad.linePitch)) ||
             ((which & kCharPitches) && (apart(good.dbPitch, bad.dbPitch) || apart(good.sbPitch, bad.sbPitch))) ||
             ((which & kSize) && apart(good.percent, bad.percent));
    };
    while (far()) {
      Trial mid = good;
      if (which & kLinePitch) mid.linePitch = middle(good.linePitch, bad.linePitch);
      if (which & kCharPitches) {
        mid.dbPitch = middle(good.dbPitch, bad.dbPitch);
        mid.sbPitch = middle(good.sbPitch, bad.sbPitch);
      }
      if (which & kSize) mid.percent = middle(good.percent, bad.percent);
      if (which & kSize) sizeStep(&mid);
      r = fits(mid);
      if (r < 0) return -1;
      (r ? good : bad) = mid;
    }
    *found = good;
    return 1;
  }

  // mpfchr801_rectTrialPitch: three trials in the order of box bit 1.
  int pitchTrials(const Trial& start, Trial* found) {
    const bool proportionalFont = proportional(b_);
    const Trial lowest{std::max<LONG>(1, largerHeight(t_)), std::max<LONG>(1, t_->fullWidth.width),
                       std::max<LONG>(1, t_->halfWidth.width), start.percent};
    const BYTE order[2][3] = {{kCharPitches, kLinePitch, kLinePitch | kCharPitches},
                              {kLinePitch, kCharPitches, kLinePitch | kCharPitches}};
    for (BYTE which : order[(b_->print.rect.boxFlags & 0x02) ? 1 : 0]) {
      if ((which & kCharPitches) && proportionalFont) continue;
      Trial low = start;
      bool room = false;
      if (which & kLinePitch) {
        low.linePitch = lowest.linePitch;
        room |= lowest.linePitch < start.linePitch;
      }
      if (which & kCharPitches) {
        low.dbPitch = std::min(lowest.dbPitch, start.dbPitch);
        low.sbPitch = std::min(lowest.sbPitch, start.sbPitch);
        room |= low.dbPitch < start.dbPitch || low.sbPitch < start.sbPitch;
      }
      if (!room) continue;
      const int r = search(low, start, which, found);
      if (r < 0) {
        MP_TRACE(s_, "mpfchr801_rectTrialPitch", "mpfchr804_RdctTrial", 0);
        return -1;
      }
      if (r) return 1;
    }
    return 0;
  }

  // mpfchr801_rectTrialSize: the size percentage by halving down to the
  // one that keeps 3 points; a size of 0 skips the trial. When nothing
  // fits, the text stands at the lowest percentage.
  int sizeTrial(const Trial& start, Trial* found) {
    const LONG size = b_->print.dbSize;
    if (size <= 0) return 0;
    const LONG lowest = std::max<LONG>(1, (size + 2999) / size);
    if (lowest >= start.percent) return 0;
    Trial low = start, high = start;
    low.percent = lowest;
    sizeStep(&low);
    const int r = search(low, high, kSize, found);
    if (r < 0) {
      MP_TRACE(s_, "mpfchr801_rectTrialSize", "mpfchr804_RdctTrial", 0);
      return -1;
    }
    if (r == 0) *found = low;
    return 1;
  }

 private:
  // The pitches and the line pitch that go with a size percentage: the
  // cells of the full sizes, which the back-end's cell-size routine scales
  // by the table's percentage to percentage x size x 10 / 200 and / 100.
  void sizeStep(Trial* v) {
    const MpPrintState& p = b_->print;
    v->sbPitch = LONG(p.sbSize) * 10 / 2;
    v->dbPitch = LONG(p.dbSize) * 10;
    t_->reductionPercent = BYTE(v->percent >= 100 ? 0 : v->percent);
    charSize(d_, b_, t_);
    v->linePitch = std::max<LONG>(1, largerHeight(t_));
  }

  MpStatusContext* s_;
  DITBL* d_;
  MpDeviceHead* b_;
  MpCharTable* t_;
};

// mpfchr800_rectRdct: the pitch trials, then the size trial; the values
// found are applied and the line pitch returned in `linePitch`.
int reduce(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t, LONG* linePitch) {
  Reduction reduction(s, d, b, t);
  const Trial start = reduction.current(effectivePitch(*linePitch, t));
  Trial found = start;
  int r = reduction.pitchTrials(start, &found);
  if (r < 0) {
    MP_TRACE(s, "mpfchr800_rectRdct", "mpfchr801_rectTrialPitch", 0);
    return -1;
  }
  if (r == 0) {
    if (reduction.apply(start) < 0) return -1;
    r = reduction.sizeTrial(start, &found);
    if (r < 0) {
      MP_TRACE(s, "mpfchr800_rectRdct", "mpfchr801_rectTrialSize", 0);
      return -1;
    }
  }
  if (reduction.apply(r ? found : start) < 0) return -1;
  *linePitch = r ? found.linePitch : start.linePitch;
  return 0;
}

// ---- writing -------------------------------------------------------------------

LONG maxAscent(const MpCharTable* t) { return std::max(t->fullWidth.ascent, t->halfWidth.ascent); }

int writeLines(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t, const Frame& f, DWORD lines) {
  const MpRectSettings& r = b->print.rect;
  const bool trim = (r.breakFlags & kJustify) || d->trimTrailingSpaces;
  LONG top = f.top;
  if (r.verticalAlign == 2) {
    // Centred: the lines the text takes, in the middle of the box.
    Pass pass;
    if (fillLines(s, d, b, t, f, lines, &pass) < 0 || refresh(s, d, b, t) < 0) return -1;
    const int64_t room = int64_t(f.height) - r.topOffset - r.topMargin - int64_t(pass.lines) * f.pitch;
    top = within32(top + std::max<int64_t>(0, room / 2));
  }
  const BYTE marks = b->print.glyphFileField ? 0 : b->print.lineMarks;
  bool corrected = false;
  startLines(t);
  for (DWORD i = 0; i < lines && t->start < t->count; ++i) {
    t->startX = f.x;
    fitLine(d, b, t, f.width, &corrected);
    if (breakLine(s, d, b, t, f) < 0) {
      MP_TRACE(s, "mpfchr107_rectfld", "mpfchr113_rectHyphenation", 0);
      return -1;
    }
    const DWORD placed = t->lineCount;
    if (t->lineCount && (t->entries[t->start + t->lineCount - 1].classes & MP_CHAR_FORCED_END)) --t->lineCount;
    if (trim)
      while (t->lineCount && (t->entries[t->start + t->lineCount - 1].classes & MP_CHAR_SPACE)) --t->lineCount;
    setLineEnd(t);
    if (r.breakFlags & kJustify) justify(t, f.width);
    t->baselineY = within32(int64_t(top) + int64_t(i) * f.pitch + maxAscent(t));
    if (mpfchr300_write(s, d, b, t) < 0) {
      MP_TRACE(s, "mpfchr107_rectfld", "mpfchr300_write", 0);
      return -1;
    }
    if ((marks & 0xCC) && mpfchr_StrikeOut(s, d, b, t) < 0) return -1;
    if ((marks & 0x03) && mpfchr_Underline(s, d, b, t) < 0) return -1;
    t->start += placed;
    t->correction = 0;
  }
  return 0;
}

// Reports the overflow: the page's largest is kept, the caller's address
// receives the field's; measured by the emphasis field write, the largest
// overflow of the group's fields is the height they add to the group.
void reportOverflow(DITBL* d, const MpRectSettings& r, LONG amount) {
  d->pageOverflow = std::max(d->pageOverflow, amount);
  if (d->emphasisWriting) d->groupGrowth = std::max(d->groupGrowth, amount);
  if (r.overflowAmount) *r.overflowAmount = amount;
}

// ---- strike-out and underline ----------------------------------------------

// The horizontal extent of the line's characters that the selector takes
// (0 all, 1 full-width, 2 half-width), from the first to the last one that
// is not a space.
struct Span {
  LONG x0 = 0, x1 = 0;
  bool any = false;
};

Span decorationSpan(const MpCharTable* t, BYTE selector) {
  Span span;
  LONG x = t->startX;
  for (DWORD i = t->start; i < t->start + t->lineCount; ++i) {
    const MpCharEntry& e = t->entries[i];
    const bool taken = selector == 0 || (selector == 1) == bool(e.fullWidth);
    if (taken && !(e.classes & MP_CHAR_SPACE)) {
      // A character narrower than its advance stands in its middle.
      const LONG shift = e.advance > e.width ? (e.advance - e.width) / 2 : 0;
      if (!span.any) span.x0 = x + shift;
      span.x1 = x + shift + e.width;
      span.any = true;
    }
    x += extent(e);
  }
  return span;
}

// The tallest character class on the line.
void lineMetrics(const MpCharTable* t, LONG* height, LONG* descent) {
  bool full = false, half = false;
  for (DWORD i = t->start; i < t->start + t->lineCount; ++i) (t->entries[i].fullWidth ? full : half) = true;
  *height = std::max(full ? t->fullWidth.height : 0, half ? t->halfWidth.height : 0);
  *descent = std::max(full ? t->fullWidth.descent : 0, half ? t->halfWidth.descent : 0);
}

int drawRule(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const MpCharTable* t, LONG thickness, LONG x0, LONG y,
             LONG x1, const char* step) {
  const MpCommandRoutines* k = mpBackendCommands(d);
  if (!k || !k->ruledLine) return 0;
  BYTE rule[64] = {};
  rule[0] = 1;  // solid
  rule[1] = b->print.colour;
  mpPutLe32(rule + 4, thickness);
  rule[8] = 1;  // flat ends
  // The line turns with its text.
  LONG y0 = y, y1 = y;
  charctl::turnAboutOrigin(t, b->print.textRotation, &x0, &y0);
  charctl::turnAboutOrigin(t, b->print.textRotation, &x1, &y1);
  mpPutLe32(rule + 48, x0);
  mpPutLe32(rule + 52, y0);
  mpPutLe32(rule + 56, x1);
  mpPutLe32(rule + 60, y1);
  if (k->ruledLine(s, d, b, rule) < 0) {
    MP_TRACE(s, step, "mpfwr_vck", 0);
    return -1;
  }
  return 0;
}

LONG decorationSize(const MpDeviceHead* b) {
  return b->print.textKind == 1 ? LONG(b->print.dbSize) : LONG(b->print.sbSize);
}

}  // namespace

void mpfchr_RectSettings(MpPrintState* p) {
  const BYTE* block = p->fieldLayout;
  MpRectSettings& r = p->rect;
  r.boxFlags = block[0];
  r.breakFlags = block[1];
  r.verticalAlign = block[2];
  r.heights[0] = mpLe32(block + 4);
  r.width = mpLe32(block + 8);
  r.linePitch = mpLe32(block + 12);
  r.topOffset = mpLe32(block + 16);
  r.topMargin = mpLe32(block + 20);
  r.leftMargin = mpLe32(block + 24);
  r.rightMargin = mpLe32(block + 28);
  r.lineEndMode = block[33];
  r.lineEnd[0] = block[36];
  r.lineEnd[1] = block[37];
  r.heights[1] = mpLe32(block + 40);
  r.heights[2] = mpLe32(block + 44);
}

void mpfchr_MarkRectClasses(DITBL* d, const MpDeviceHead* b, MpCharTable* t) {
  const MpRectSettings& r = b->print.rect;
  const MpBreakTables& k = d->breakTables;
  // A form list of count 0 falls back to the print environment's.
  const ListView noStart = (r.breakFlags & kFormNoStart) && k.formA.head.count ? view(k.formA) : view(k.environmentA);
  const ListView noEnd = (r.breakFlags & kFormNoEnd) && k.formB.head.count ? view(k.formB) : view(k.environmentB);
  const bool hanging = (r.breakFlags & kHanging) || d->forceHanging;
  const bool compress = d->compressLineStarts && noStart.count;
  t->breakSwitches =
      BYTE((noEnd.count ? kNoEndList : 0) | (noStart.count ? kNoStartList : 0) | (hanging ? kHangingOn : 0));
  const ListKeys hangingList = keysOf(hanging ? view(k.hanging) : ListView{nullptr, 0});
  const ListKeys compressible = keysOf(compress ? view(k.compressible) : ListView{nullptr, 0});
  const ListKeys noStartKeys = keysOf(noStart), noEndKeys = keysOf(noEnd);
  // First bytes that some list holds: other characters (but escapes) skip
  // the lists.
  bool candidate[256] = {};
  for (const ListKeys* keys : {&hangingList, &compressible, &noStartKeys, &noEndKeys})
    for (const std::vector<uint64_t>* list : {&keys->primary, &keys->alternate})
      for (uint64_t value : *list) candidate[value & 0xFF] = true;
  for (DWORD i = 0; i < t->count; ++i) {
    MpCharEntry& e = t->entries[i];
    if (isLineEnd(r, e)) {
      e.classes |= MP_CHAR_FORCED_END;
      continue;
    }
    if ((r.breakFlags & kWordWrap) && !e.fullWidth && e.length == 1 && e.character[0] >= 0x21 && e.character[0] <= 0x7E)
      e.classes |= MP_CHAR_WORD;
    if (e.length < 4 && !candidate[e.character[0]]) continue;
    if (inList(e, hangingList)) e.classes |= MP_CHAR_HANGS;
    if (inList(e, noStartKeys)) e.classes |= MP_CHAR_NO_START;
    if (inList(e, compressible)) e.classes |= MP_CHAR_COMPRESSIBLE;
    if (inList(e, noEndKeys)) e.classes |= MP_CHAR_NO_END;
  }
}

int mpfchr107_rectfld(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t) {
  const MpRectSettings& r = b->print.rect;
  const BYTE mode = r.boxFlags & kOverflowMask;
  const BYTE correctionMode = d->widthCorrectionMode;
  const LONG dbPitch = b->print.dbPitch, sbPitch = b->print.sbPitch;
  const bool underlines = b->print.lineMarks & 0x03;
  LONG linePitch = r.linePitch;
  auto finish = [&](int result) {
    d->widthCorrectionMode = correctionMode;
    b->print.dbPitch = dbPitch;
    b->print.sbPitch = sbPitch;
    t->reductionPercent = 0;
    t->correction = 0;
    charSize(d, b, t);
    return result;
  };
  Frame f = frameOf(d, b, t, linePitch);
  Pass pass;
  if (underlines || correctionMode == 0 || mode) {
    if (fillLines(s, d, b, t, f, f.lines, &pass) < 0) return finish(-1);
    if (pass.corrected && correctionMode == 0 && (underlines || mode)) {
      d->widthCorrectionMode = 1;
      if (refresh(s, d, b, t) < 0 || fillLines(s, d, b, t, f, f.lines, &pass) < 0) return finish(-1);
    }
    if (d->widthCorrectionMode == 0) d->widthCorrectionMode = 2;
  }
  if (mode) {
    Pass needed = pass;
    if (!pass.all && fillLines(s, d, b, t, f, kAllLines, &needed) < 0) return finish(-1);
    const int64_t used = int64_t(r.topOffset) + int64_t(needed.lines) * f.pitch + r.topMargin;
    reportOverflow(d, r, within32(std::max<int64_t>(0, used - (pass.all ? r.heights[0] : f.height))));
    if (!pass.all && mode == kReport && d->failOnOverflow) {
      mpStatus(s, d->overflowStatus);
      MP_TRACE(s, "mpfchr107_rectfld", "overflow", 0);
      return finish(-1);
    }
    if (!pass.all && (mode == kReduce || mode == kReportReduce)) {
      if (reduce(s, d, b, t, &linePitch) < 0) {
        MP_TRACE(s, "mpfchr107_rectfld", "mpfchr800_rectRdct", 0);
        return finish(-1);
      }
      f = frameOf(d, b, t, linePitch);
    }
  }
  // A skipped page draws nothing; the emphasis field write only measures.
  if (d->pageSelectionSkip || d->emphasisWriting) return finish(0);
  if (refresh(s, d, b, t) < 0) return finish(-1);
  return finish(writeLines(s, d, b, t, f, f.lines));
}

int mpfchr_StrikeOut(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t) {
  const BYTE marks = b->print.lineMarks;
  const Span span = decorationSpan(t, 0);
  if (!span.any) return 0;
  LONG thickness = decorationSize(b) * 30 / 105;
  if (t->reductionPercent) thickness = thickness * t->reductionPercent / 100;
  thickness = std::max<LONG>(5, thickness);
  LONG height = 0, descent = 0;
  lineMetrics(t, &height, &descent);
  // The middle of the characters, measured up from the field's bottom.
  const LONG middle = t->baselineY + descent - 5 - height / 2;
  const bool single = marks & 0x44;
  if (middle < (single ? thickness / 2 : height / 12)) {
    mpStatus(s, MpStatusWord('0', '9', 0xb2, 0x00));
    MP_TRACE(s, "mpfchr200_strikeout", "mpfchr201_strendpos", 0);
    return -1;
  }
  if (single) return drawRule(s, d, b, t, thickness, span.x0, middle, span.x1, "mpfchr200_strikeout");
  if (drawRule(s, d, b, t, thickness, span.x0, middle - height / 12, span.x1, "mpfchr200_strikeout") < 0) return -1;
  return drawRule(s, d, b, t, thickness, span.x0, middle + height / 12, span.x1, "mpfchr200_strikeout");
}

int mpfchr_Underline(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t) {
  const Span span = decorationSpan(t, t->decorationSelector);
  if (!span.any) return 0;
  const LONG thickness = (b->print.lineMarks & 0x02) ? decorationSize(b) * 60 / 105 : 30;
  LONG height = 0, descent = 0;
  lineMetrics(t, &height, &descent);
  const LONG offset = LONG(d->underlineOffset) * 5;
  const LONG bottom = t->baselineY + descent;
  const LONG y = offset && offset < height / 2 ? bottom + offset : bottom + thickness / 2;
  return drawRule(s, d, b, t, thickness, span.x0, y, span.x1, "mpfchr_Underline");
}
