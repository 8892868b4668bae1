// Ipi127 turns the three 8-bit bands of a colour image into 8-bit indices
// and a colour table of L0 L1 L2 colours at most: by popularity on a grid of
// 16 x 16 x 16 cells (method 158) or through a fixed uniform palette (211),
// as the context's "colourQuantization" says. The colour table's three
// component rows begin at its elements 0, X and 2X (X its x extent).
#include <algorithm>
#include <cstring>

#include "operators/frame.h"

namespace {

enum Method : std::int32_t { kPopularity = 158, kUniform = 211 };

constexpr int kCells = 4096;
constexpr int kInlineCandidates = 6;

int refuse(ImgContext context, int code) {
  imgReportError(context, code);
  return code;
}

// One cell of the grid: its count and, once the palette stands, the palette
// entries nearest its centre. Up to six candidates live in the cell; a
// longer list is a block of its own.
struct Cell {
  std::uint32_t count;
  std::uint8_t chosen;
  std::uint16_t candidateCount;
  union {
    std::uint8_t inside[8];
    std::uint8_t* list;
  } candidates;
  const std::uint8_t* candidateList() const {
    return candidateCount > kInlineCandidates ? candidates.list : candidates.inside;
  }
};

struct Colour {
  std::int32_t c[3];
};

// The level of a component on the grid: the nearest of 0, 17, ... 255.
struct GridLevels {
  std::uint8_t g[256];
  GridLevels() {
    for (int v = 0; v < 256; ++v) g[v] = static_cast<std::uint8_t>((v + 8) / 17);
  }
};
const GridLevels kGrid;

inline int cellOf(std::uint8_t p0, std::uint8_t p1, std::uint8_t p2) {
  return kGrid.g[p0] + 16 * kGrid.g[p1] + 256 * kGrid.g[p2];
}

Colour centreOf(int q) { return {{17 * (q % 16), 17 * ((q / 16) % 16), 17 * (q / 256)}}; }

inline std::int32_t distance(const Colour& a, std::int32_t p0, std::int32_t p1, std::int32_t p2) {
  const std::int32_t d0 = a.c[0] - p0, d1 = a.c[1] - p1, d2 = a.c[2] - p2;
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// The grid and the long candidate lists, all given back by release().
struct Popularity {
  ImgContext context;
  Cell* cells = nullptr;
  std::uint16_t* longLists = nullptr;  // the cells whose candidates are a block of their own
  int longCount = 0;
  Colour palette[256];
  int paletteSize = 0;

  void release() {
    for (int k = 0; k < longCount; ++k) imgFree(context, cells[longLists[k]].candidates.list);
    imgFree(context, longLists);
    imgFree(context, cells);
  }
};

// Chooses the palette from the counts: scans with a falling threshold, each
// cell that reaches it becoming the next entry.
void selectPalette(Popularity& grid, std::uint64_t total, std::uint64_t wanted) {
  std::uint64_t T = total, N = wanted, a = T / (N + 1), b = 1;
  int i = 0;
  while (T > 0 && N > 0) {
    const std::uint64_t h = std::max<std::uint64_t>(a, 1);
    for (int q = 0; q < kCells; ++q) {
      Cell& cell = grid.cells[q];
      if (cell.chosen || cell.count < h) continue;
      grid.palette[i] = centreOf(q);
      cell.chosen = 1;
      cell.candidateCount = 1;
      cell.candidates.inside[0] = static_cast<std::uint8_t>(i);
      --N;
      T -= cell.count;
      ++i;
      if (N == 0 || T == 0) break;
    }
    if (N == 0 || T == 0) break;
    a = T / (N + 1);
    while (a >= h) {
      a = T / (N * (b + 1));
      ++b;
    }
  }
  grid.paletteSize = i;
}

// Gives every counted cell that was not chosen the palette entries nearest
// its centre; false when a long list cannot be had.
bool findCandidates(Popularity& grid) {
  std::uint8_t nearest[256];
  for (int q = 0; q < kCells; ++q) {
    Cell& cell = grid.cells[q];
    if (cell.count == 0 || cell.chosen) continue;
    const Colour centre = centreOf(q);
    std::int32_t best = -1;
    int n = 0;
    for (int e = 0; e < grid.paletteSize; ++e) {
      const std::int32_t d = distance(grid.palette[e], centre.c[0], centre.c[1], centre.c[2]);
      if (best < 0 || d < best) {
        best = d;
        n = 0;
      }
      if (d == best) nearest[n++] = static_cast<std::uint8_t>(e);
    }
    cell.candidateCount = static_cast<std::uint16_t>(n);
    if (n <= kInlineCandidates) {
      std::memcpy(cell.candidates.inside, nearest, static_cast<std::size_t>(n));
      continue;
    }
    auto* list = static_cast<std::uint8_t*>(imgAlloc(grid.context, static_cast<std::size_t>(n)));
    if (!list) {
      cell.candidateCount = 0;
      return false;
    }
    std::memcpy(list, nearest, static_cast<std::size_t>(n));
    cell.candidates.list = list;
    grid.longLists[grid.longCount++] = static_cast<std::uint16_t>(q);
  }
  return true;
}

// The index of an element's colour: its cell's candidate, or of several the
// one nearest the colour itself (the first on ties).
inline std::uint8_t indexOf(const Popularity& grid, std::uint8_t p0, std::uint8_t p1, std::uint8_t p2) {
  const Cell& cell = grid.cells[cellOf(p0, p1, p2)];
  const std::uint8_t* list = cell.candidateList();
  if (cell.candidateCount <= 1) return list[0];
  std::uint8_t best = list[0];
  std::int32_t bestDistance = distance(grid.palette[best], p0, p1, p2);
  for (int k = 1; k < cell.candidateCount; ++k) {
    const std::int32_t d = distance(grid.palette[list[k]], p0, p1, p2);
    if (d < bestDistance) {
      bestDistance = d;
      best = list[k];
    }
  }
  return best;
}

// Writes entries 0 ... count - 1 of the colour table's three rows.
int writeTable(ImgContext context, ImgAccessor* const* rows, std::int64_t X, const Colour* entries, int count) {
  for (int k = 0; k < 3; ++k) {
    std::uint8_t* line = imgLineForWrite(context, rows[k]->dataView, k * X);
    if (!line) return Ipi003b(context);
    for (int n = 0; n < count; ++n) line[n] = static_cast<std::uint8_t>(entries[n].c[k]);
    if (!imgCommitLine(context, rows[k]->dataView, k * X)) return Ipi003b(context);
  }
  return 0;
}

int popularity(ImgOperatorFrame& frame, ImgAccessor* const* rows, std::int64_t X, std::int64_t N) {
  ImgContext context = frame.context;
  Popularity grid{context};
  grid.cells = static_cast<Cell*>(imgAlloc(context, kCells * sizeof(Cell)));
  grid.longLists =
      grid.cells ? static_cast<std::uint16_t*>(imgAlloc(context, kCells * sizeof(std::uint16_t))) : nullptr;
  if (!grid.longLists) {
    grid.release();
    return Ipi003b(context);
  }
  std::uint64_t total = 0;
  frame.readOnly = true;
  imgFrameRunColour(frame, [&](const ImgColourLine& line) {
    const std::int64_t shift = line.shift[0];
    for (std::int64_t x = line.start; x <= line.end; ++x) {
      if (!imgColourAdmits(line, x)) continue;
      const std::int64_t s = x - shift;
      ++grid.cells[cellOf(line.sources[0][0][s], line.sources[0][1][s], line.sources[0][2][s])].count;
      ++total;
    }
  });
  frame.readOnly = false;
  int result = frame.result;
  if (result == 0) {
    selectPalette(grid, total, static_cast<std::uint64_t>(N));
    if (!findCandidates(grid)) result = Ipi003b(context);
  }
  if (result == 0 && grid.paletteSize > 0) {
    imgFrameRunColour(frame, [&](const ImgColourLine& line) {
      const std::int64_t shift = line.shift[0];
      for (std::int64_t x = line.start; x <= line.end; ++x) {
        if (!imgColourAdmits(line, x)) continue;
        const std::int64_t s = x - shift;
        line.destination[0][x] = indexOf(grid, line.sources[0][0][s], line.sources[0][1][s], line.sources[0][2][s]);
      }
    });
    result = frame.result;
    if (result == 0) result = writeTable(context, rows, X, grid.palette, grid.paletteSize);
  }
  grid.release();
  return result;
}

int uniform(ImgOperatorFrame& frame, ImgAccessor* const* rows, std::int64_t X, const std::int32_t* L) {
  const std::int32_t s[3] = {255 / (L[0] - 1), 255 / (L[1] - 1), 255 / (L[2] - 1)};
  Colour entries[256];
  int n = 0;
  for (std::int32_t m = 0; m < L[2]; ++m) {
    for (std::int32_t k = 0; k < L[1]; ++k) {
      for (std::int32_t j = 0; j < L[0]; ++j) entries[n++] = {{j * s[0], k * s[1], m * s[2]}};
    }
  }
  if (const int result = writeTable(frame.context, rows, X, entries, n)) return result;
  // Each component falls to the level at or below it, the last level at most.
  std::uint8_t part[3][256];
  const std::int32_t weight[3] = {1, L[0], L[0] * L[1]};
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v) part[c][v] = static_cast<std::uint8_t>(std::min(v / s[c], L[c] - 1) * weight[c]);
  }
  imgFrameRunColour(frame, [&](const ImgColourLine& line) {
    const std::int64_t shift = line.shift[0];
    const std::uint8_t *p0 = line.sources[0][0], *p1 = line.sources[0][1], *p2 = line.sources[0][2];
    std::uint8_t* to = line.destination[0];
    const bool masked =
        line.sourceMasks[0][0] || line.sourceMasks[0][1] || line.sourceMasks[0][2] || line.destinationMasks[0];
    for (std::int64_t x = line.start; x <= line.end; ++x) {
      if (masked && !imgColourAdmits(line, x)) continue;
      const std::int64_t i = x - shift;
      to[x] = static_cast<std::uint8_t>(part[0][p0[i]] + part[1][p1[i]] + part[2][p2[i]]);
    }
  });
  return frame.result;
}

// The data type of a live object, or 0 (9 recorded) when there is none.
ImgDataType typeOf(ImgContext context, ImgObject object) {
  const ImgObjectRecord* r = imgCheckObject(context, object);
  return r ? r->attributes.dataType : 0;
}

}  // namespace

ZUN_EXPORT int Ipi127(ImgContext context, ImgObject source, ImgObject destination, ImgObject table, ImgObject levels) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  std::int32_t L[4] = {};
  if (const int result = Ipi000q2(context, levels, L, 3)) return result;
  if (L[0] < 2 || L[1] < 2 || L[2] < 2) return refuse(context, IPI_OUT_OF_RANGE);
  const std::int64_t N = static_cast<std::int64_t>(L[0]) * L[1] * L[2];
  const std::int32_t method = Ipi007a(context, "colourQuantization");
  if (method != kPopularity && method != kUniform) return refuse(context, IPI_NON_PERMISSIBLE_OPTION);
  const ImgDataType types[3] = {typeOf(context, source), typeOf(context, destination), typeOf(context, table)};
  for (ImgDataType type : types) {
    if (type == 0) return Ipi003b(context);
  }
  for (ImgDataType type : types) {
    if (type != IPI_NONNEGATIVE) return refuse(context, IPI_MISMATCH_DATA_TYPE);
  }
  // Indices are 8 bits and every colour needs its entry in the table.
  const std::int64_t X = imgCheckObject(context, table)->attributes.xDimension;
  if (N > 256 || N > X) return refuse(context, IPI_OUT_OF_RANGE);
  ImgOperatorFrame frame;
  ImgAccessor* rows[3] = {};
  if (imgFrameOpenColour(frame, context, {source}, destination, 3, 1)) {
    for (int k = 0; k < 3 && frame.result == 0; ++k) {
      rows[k] = imgOpenAccessor(context, table, "w", 1, nullptr, 0);
      if (!rows[k]) frame.result = Ipi003b(context);
    }
    if (frame.result == 0 && rows[0]->dataView->dataSize < 3 * X) imgFrameRefuse(frame, IPI_OUT_OF_RANGE);
    if (frame.result == 0)
      frame.result = method == kPopularity ? popularity(frame, rows, X, N) : uniform(frame, rows, X, L);
  }
  for (ImgAccessor* row : rows) imgCloseAccessor(context, row);
  return imgFrameClose(frame);
}
