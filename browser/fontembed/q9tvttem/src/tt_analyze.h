// The analysers behind CTTAnalyzeMng: CTTFAnalyze reads a single font,
// CTTCAnalyze a collection; CTTAnalyzeBase holds what both share (the open
// source file, the offset table and name reading, the writing of one font).
// The file records are read and written by explicit big-endian code.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "q9tvttem/q9tvttem.h"

// One directory entry. The offset counts from the start of the file, also
// inside a collection.
struct taginfo {
  BYTE tag[4];
  DWORD checkSum;
  DWORD offset;
  DWORD length;
};

// One font's offset table and its numTables directory entries.
struct headerinfo {
  DWORD sfntVersion = 0;
  WORD numTables = 0;
  WORD searchRange = 0;
  WORD entrySelector = 0;
  WORD rangeShift = 0;
  std::vector<taginfo> tables;
};
typedef headerinfo ttfTableInfo;

// A name record; the writer keeps the source's length and offset in the
// last two slots while it gives the record its new ones.
struct namerecord {
  WORD platformID;
  WORD encodingID;
  WORD languageID;
  WORD nameID;
  WORD length;
  WORD offset;
  WORD sourceLength;
  WORD sourceOffset;
};

struct nametable {
  WORD format = 0;
  WORD count = 0;
  WORD stringOffset = 0;
  std::vector<namerecord> records;
};

// The new name while a font is written.
struct changeFontNameInfo {
  LPCSTR newName = nullptr;
  BYTE sjisName[62] = {};
  int sjisLength = 0;
  BYTE unicodeName[62] = {};  // UTF-16 big-endian
  int unicodeLength = 0;      // bytes
  DWORD nameTableLength = 0;
  long checkSumPosition = 0;   // of the name table's directory entry, in the output
  long nameTablePosition = 0;  // of the name table's data, in the output
};

// The file's big-endian values.
inline WORD be16(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }
inline DWORD be32(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | DWORD(p[3]); }
inline void putBe16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v >> 8);
  p[1] = static_cast<BYTE>(v);
}
inline void putBe32(BYTE* p, DWORD v) {
  putBe16(p, static_cast<WORD>(v >> 16));
  putBe16(p + 2, static_cast<WORD>(v));
}

constexpr size_t kFontNameSize = 64;
typedef std::array<char, kFontNameSize> FontName;

class CTTAnalyzeBase {
 public:
  CTTAnalyzeBase() = default;
  CTTAnalyzeBase(const CTTAnalyzeBase&) = delete;
  CTTAnalyzeBase& operator=(const CTTAnalyzeBase&) = delete;
  virtual ~CTTAnalyzeBase();

 protected:
  // Opens the source "rb" and measures it; module and line name the
  // caller's call site in the log.
  int openSource(LPCSTR path, int module, int line);
  void closeSource();
  int readAt(uint64_t offset, void* buffer, size_t size);
  // The offset table and directory of the font that starts at start.
  int readOffsetTable(uint64_t start, ttfTableInfo& info);
  // The font's name by the priorities of the name choice, in Shift_JIS.
  int getFontName(const ttfTableInfo& info, FontName& name);
  // Writes the font of info as a stand-alone file.
  int createTtfFile(const ttfTableInfo& info, LPCSTR outPath, LPCSTR newName, int recalc);

  FILE* m_file = nullptr;
  std::string m_path;
  uint64_t m_fileSize = 0;

 private:
  int readNameTable(const ttfTableInfo& info, std::vector<BYTE>& data, const taginfo*& entry, int missingCode);
  int buildNameTable(const std::vector<BYTE>& source, changeFontNameInfo& change, std::vector<BYTE>& table);
  int writeTables(FILE* out, const ttfTableInfo& info, const std::vector<BYTE>* nameTable, changeFontNameInfo& change);
  int writeNameCheckSum(FILE*& out, LPCSTR outPath, const changeFontNameInfo& change);
};

class CTTFAnalyze : public CTTAnalyzeBase {
 public:
  int TtfOpenFile(LPCSTR path);
  LPCSTR fontName() const { return m_name.data(); }
  int CreateTtfFile(LPCSTR outPath, LPCSTR newName, int recalc);

 private:
  int m_result = 0;
  ttfTableInfo m_info;
  FontName m_name = {};
};

class CTTCAnalyze : public CTTAnalyzeBase {
 public:
  // peekOnly: only tells whether the file begins with "ttcf" (0) and closes.
  int TtcOpenFile(LPCSTR path, bool peekOnly);
  int memberCount() const { return static_cast<int>(m_count); }
  // Null outside 1..count.
  LPCSTR fontName(int number) const;
  // The first member of that name, -4203 when none.
  int findMember(LPCSTR name) const;
  int CreateTtfFile(LPCSTR outPath, int number, LPCSTR newName, int recalc);

 private:
  int peekTag();
  int readHeader();

  int m_result = 0;
  BYTE m_tag[4] = {};
  DWORD m_version = 0;
  DWORD m_count = 0;
  std::vector<DWORD> m_offsets;
  std::vector<ttfTableInfo> m_fonts;
  std::vector<FontName> m_names;
};

// Shift_JIS and UTF-16 conversions of the name code.
// UTF-16 big-endian (size bytes, an odd last byte ignored) into the zeroed
// 64-byte name; stops at 61 bytes or more. -4105 for a character that has
// no Shift_JIS form.
int unicodeNameToSjis(const BYTE* utf16, size_t size, FontName& name);
// The new name's UTF-16 big-endian form (at most 31 characters) and the
// Shift_JIS bytes of exactly those characters. -4104 when not convertible.
int sjisNameToUnicode(LPCSTR sjis, changeFontNameInfo& change);
