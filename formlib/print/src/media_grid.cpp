// Conversion of a form's grid positions (line or column x 10, from 1) into
// 1/7200 inch, from the height of every form line and the form's pitch.
#include <cstdlib>

#include "media.h"

namespace {

// a x b / d in 64 bits, kept inside the 32-bit range of the records.
LONG scaled(LONG a, LONG b, LONG d = 1) {
  const long long v = static_cast<long long>(a) * b / d;
  return v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : LONG(v);
}

struct Lines {
  struct Entry {
    LONG position;  // bottom of the line
    LONG pitch;
  };
  Entry* e = nullptr;
  LONG count = 0;
  LONG formPitch = 720;
  bool reader = false;

  // Grid lines beyond the table count as its last line.
  LONG clamp(LONG n) const { return n < 0 ? 0 : n > count ? count : n; }
  LONG top(LONG g) const {
    const LONG n = clamp(g / 10);
    return n == 0 ? 0 : e[n - 1].position;
  }
  LONG bottom(LONG g) const {
    const LONG n = clamp(g / 10);
    return n == 0 ? 0 : e[n].position - 1;
  }
  LONG pitchAt(LONG g) const { return e[clamp(g / 10)].pitch; }
  LONG horizontal(LONG g, LONG vertical) const { return scaled(pitchAt(vertical), g / 10 - 1); }
  // Height of `lines` lines from line `first` (both plain line numbers).
  LONG height(LONG first, LONG lines) const {
    if (first < 1) first = 1;
    if (lines <= 0) return 0;
    return e[clamp(first + lines - 1)].position - e[clamp(first - 1)].position;
  }
};

bool buildLines(const PMedDef* m, Lines& l) {
  const PMedConst& c = m->constants;
  l.count = c.lineCount > 0 && c.linePositions ? c.lineCount : 0;
  l.formPitch = c.defaultPitch ? c.defaultPitch : 720;
  l.e = static_cast<Lines::Entry*>(std::calloc(size_t(l.count) + 1, sizeof(Lines::Entry)));
  if (!l.e) return false;
  const LONG first = l.count ? (c.linePositions[0] & 0x7FFF) : 0;
  // A form read through the reader has a report form's lines of their own
  // heights, and the pitch of each line from its 12 cpi bit.
  const bool reader = m->nameWidth == 1;
  LONG sum = 0;
  for (LONG k = 1; k <= l.count; ++k) {
    const WORD entry = c.linePositions[k - 1];
    sum += c.layoutKind == 64 && !reader ? first : (entry & 0x7FFF);
    l.e[k].position = sum;
    l.e[k].pitch = reader ? ((entry & 0x8000) ? 600 : 720) : l.formPitch;
  }
  l.reader = reader;
  return true;
}

// The pitch of a character field: on the reader road its own given pitch
// (the second for double-byte fields), or the standard 720.
LONG readerFieldPitch(const PMedFieldHead& h, LONG linePitch) {
  const PMedFieldAttr& a = reinterpret_cast<const PMedCharField&>(h).attr;
  const bool doubleByte = (a.kind & 0x0F) == 3;
  if (a.readerPitch == 1) {
    const LONG own = doubleByte ? a.pitch[1] : a.pitch[0];
    return own > 0 ? own : 720;
  }
  if (a.readerPitch == 2 || doubleByte) return 720;
  return linePitch;
}

// The common part of a field or line record.
void convertHead(const Lines& l, PMedFieldHead& h, bool measuredFromTop) {
  const LONG g = h.vertical;
  const LONG pitch = h.kind != 1 ? 720 : l.reader ? readerFieldPitch(h, l.pitchAt(g)) : l.pitchAt(g);
  if (h.extent != 0) {
    h.conversionPitch = pitch;
    h.extent = scaled(pitch, h.extent, 10);
  }
  h.vertical = measuredFromTop ? l.top(g) : l.bottom(g);
  h.horizontal = l.horizontal(h.horizontal, g);
}

void convertLine(const Lines& l, PMedLine& line) {
  convertHead(l, line.head, false);
  PMedDrawing& d = line.draw;
  if (d.shape == 10) {
    for (int i = 0; i < 4; i += 2) {
      d.geometry[i + 1] = scaled(l.formPitch, d.geometry[i + 1] / 10 - 1);
      d.geometry[i] = l.bottom(d.geometry[i]);
    }
  } else if (d.shape == 12) {
    for (int i = 0; i < 4; i += 2) {
      d.geometry[i] = scaled(l.formPitch, d.geometry[i] / 10 - 1);
      d.geometry[i + 1] = l.bottom(d.geometry[i + 1]);
    }
  }
}

void convertConstants(PMedDef* m, const Lines& l) {
  PMedConst& c = m->constants;
  c.conversionFlags |= 4;
  c.firstLineHeight = WORD(l.count ? (c.linePositions[0] & 0x7FFF) : 0);
  c.formHeight = l.e[l.count].position;
  c.formWidth = scaled(l.e[l.count ? 1 : 0].pitch, c.columnCount);
  auto lineTop = [&](LONG line) { return line ? l.top(line * 10) : 0; };
  auto lineBottom = [&](LONG line) { return line ? l.bottom(line * 10) : 0; };
  if (c.layoutKind == 32) {
    c.headSize = l.height(c.headStart, c.headSize);
    c.headStart = lineTop(c.headStart);
    c.tailSize = l.height(c.tailStart, c.tailSize);
    c.tailStart = lineTop(c.tailStart);
    c.bodySize = l.height(c.bodyStart, c.bodySize);
    c.bodyStart = lineTop(c.bodyStart);
  } else if (c.layoutKind == 64) {
    c.bodyStart = lineTop(c.bodyStart);
    c.bodySize = lineBottom(c.bodySize);
    c.headSize = lineBottom(c.headSize);
    c.bodyCount = lineBottom(c.bodyCount);
  }
}

void convertGroups(PMedDef* m, const Lines& l) {
  const PMedConst& c = m->constants;
  bool differ = false;
  for (LONG k = 1; k < l.count; ++k)
    if ((c.linePositions[k] & 0x7FFF) != (c.linePositions[0] & 0x7FFF)) differ = true;
  for (WORD i = 0; i < m->groupCount; ++i) {
    PMedGroup& g = m->groups[i];
    if (g.placement & 1) {
      if (differ) g.lineHeightFlag |= 1;
      continue;
    }
    const LONG s = g.start;
    g.lineCount = l.height(s ? s : 1, g.lineCount);
    g.start = s ? l.top(s * 10) : 0;
  }
}

void convertFields(PMedDef* m, const Lines& l) {
  for (WORD i = 0; i < m->groupCount; ++i) {
    PMedGroup& g = m->groups[i];
    if (!g.ownsLists) continue;
    for (WORD j = 0; j < g.lineRecordCount; ++j) convertLine(l, g.lines[j]);
  }
  for (WORD i = 0; i < m->freeLineCount; ++i) convertLine(l, m->freeLines[i]);
  for (WORD i = 0; i < m->charFieldCount; ++i) convertHead(l, m->charFields[i].head, false);
  for (int t = 0; t < 4; ++t)
    for (WORD i = 0; i < m->optionFieldCount[t]; ++i) convertHead(l, m->optionFields[t][i].head, false);
  for (WORD i = 0; i < m->barcodeFieldCount; ++i) {
    PMedBarcodeField& f = m->barcodeFields[i];
    LONG line = f.head.vertical / 10;
    if (line < 1) line = 1;  // a barcode on line 0 lies on line 1
    convertHead(l, f.head, true);
    f.barcode.height = l.height(line, f.barcode.height / 10);
    f.barcode.width = scaled(f.barcode.width / 10, l.formPitch);
  }
  for (WORD i = 0; i < m->graphicFieldCount; ++i) {
    PMedGraphicField& f = m->graphicFields[i];
    convertHead(l, f.head, true);
    LONG* geometry = f.graphic.geometry;
    LONG line = geometry[0] / 10;
    if (line < 1) line = 1;
    const LONG first = geometry[0];
    geometry[0] = l.top(first);
    geometry[1] = l.horizontal(geometry[1], first);
    geometry[2] = l.height(line, geometry[2] / 10);
    geometry[3] = scaled(l.formPitch, geometry[3], 10);
  }
}

}  // namespace

int pmed_ConvertGrid(PMedDef* m) {
  Lines l;
  if (!buildLines(m, l)) return -1;
  PMedConst& c = m->constants;
  const bool positioned = c.optionFlags & 0x0200;
  convertConstants(m, l);
  convertGroups(m, l);
  if (!positioned) {
    convertFields(m, l);
    c.optionFlags |= 0x0200;
  }
  std::free(l.e);
  return 0;
}
