// The form-definition reader's tables as the print engine reads them: the
// converted header (little-endian values) and, beside it, the pointer table
// with each table's address, its position in the converted file and its
// length (docs/form-definitions.md). A user media table comes in the same
// representation. Every read is checked against its table.
#pragma once

#include "form_cache.h"

// Table numbers of the reader's table list that the build reads.
enum PMedReaderTable {
  kTabSections = 6,         // section list (slot 160)
  kTabItems = 7,            // item list (164)
  kTabGraphics = 8,         // graphic list (168)
  kTabItemRefs = 9,         // item reference entries (176)
  kTabItemAttrs = 10,       // item records (180)
  kTabItemData = 11,        // item data (184)
  kTabDetails = 12,         // section details (188)
  kTabGraphicDetails = 13,  // graphic details (192)
  kTabNames = 22,           // name list (196)
  kTabLineItems = 28,
  kTabGroupLines = 29,    // the extension list of group lines (320)       // line item list (200)
  kTabText128 = 31,       // the text of the pointer at 128
  kTabLineBytes = 32,     // one byte per line (64)
  kTabColours = 33,       // colour table (512)
  kTabParts = 35,         // part table of the extended layout (520)
  kTabFrames = 36,        // frame table (524)
  kTabFieldBoxes = 37,    // extension records: field boxes (528)
  kTabPageParts = 40,     // page part table (540)
  kTabFrameLinks = 59,    // the areas of a frame form (616)
  kTabProgramNames = 66,  // the text table, program names in its section 2 (204)
  kTabDataLayout = 68,    // the data layout list (208)
};
#define PMED_READER_TABLES 72

struct PMedTable {
  const BYTE* data = nullptr;
  DWORD length = 0;
  DWORD position = 0;  // in the converted file

  bool has(DWORD at, DWORD n) const { return data && at <= length && n <= length - at; }
  WORD u16(DWORD at) const { return WORD(data[at] | data[at + 1] << 8); }
};

// 256, 384 or 1024 by the header's kind and edition bytes.
int pmed_ReaderHeaderSize(const BYTE* header);
// The table beside the header; an empty table when absent.
PMedTable pmed_ReaderTable(const BYTE* header, int table);
// The header's pointer table: at the header's size rounded up to 8, the
// addresses of tables 0 to 71, then their positions, then their lengths.
inline size_t pmed_ReaderPointerTable(int headerSize) { return size_t((headerSize + 7) & ~7); }
inline size_t pmed_ReaderSideSize() { return PMED_READER_TABLES * (sizeof(BYTE*) + 2 * sizeof(DWORD)); }

// Builds a media definition from a converted header and its tables (a form
// read through the reader, or a user medium); 0, or -1 with the load error
// written through the work area (-5 edition, -11 extended-edition mark, -1
// memory or damaged tables).
int pmed_BuildFromHeader(PMedDef* media, PMedLoadWork* work, const BYTE* header, const PMedLoadParams* load);

// Converts a NUL-terminated text of the system code into UCS-2 in place
// (little-endian unless byteOrder is 0), ended by two zero bytes; the
// buffer holds `capacity` bytes. A text that cannot be converted becomes
// "_". 0, or -1 when even "_" does not fit.
int pmed_NameToUcs2(const PMedLoadParams* load, BYTE* text, DWORD capacity, int byteOrder);
