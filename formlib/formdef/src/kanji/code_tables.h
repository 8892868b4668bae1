// The built-in kanji code tables: the EBCDIC single-byte tables, the
// double-byte arithmetic between VUD, JIS, Shift-JIS and EUC, and the VUD
// exception tables. Codes are 16-bit values with the character's first byte
// in the high byte; JIS codes have the row in the high byte.
//
// Character results: 0 converted, 1 not convertible, -1 invalid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace smdakanji {

// The 256-entry single-byte tables of a selector (1 kana, 2 and 3 lower
// case); 0xFF is "no mapping". Null for any other selector.
const std::uint8_t* forwardTable(int selector);  // EBCDIC byte to JIS X 0201 byte
const std::uint8_t* reverseTable(int selector);  // JIS X 0201 byte to EBCDIC byte

// One exception pair: key and value as 16-bit codes.
struct CodePair {
  std::uint16_t key;
  std::uint16_t value;
};

// The exception tables in force (built-in, or the installed complete tables
// A and B with table E made from them), each sorted by key.
struct ExceptionTables {
  std::span<const CodePair> a;   // VUD to two-byte EUC
  std::span<const CodePair> b;   // VUD to EUC code set 3 (both bytes with bit 7 set)
  std::span<const CodePair> c;   // JIS to VUD
  std::span<const CodePair> d;   // VUD to JIS
  std::span<const CodePair> e1;  // two-byte EUC to VUD
  std::span<const CodePair> e2;  // EUC code set 3 to VUD
};
const ExceptionTables& exceptionTables();

// The number of pairs that complete tables A and B hold; an installed table
// file holds exactly this many.
inline constexpr std::size_t kTableAPairs = 516;
inline constexpr std::size_t kTableBPairs = 441;

// Checks an installed table file's bytes (4 bytes a pair: key and value
// big-endian) against its table's rules; gives "" when usable, else why not.
std::string checkTableFile(std::span<const std::uint8_t> bytes, std::size_t pairs);

int vudToJis(std::uint16_t vud, std::uint16_t* jis);
int vudchartosjis(std::uint16_t vud, std::uint16_t* sjis);
int sjischartovud(std::uint16_t sjis, std::uint16_t* vud);
// cs3 out: the result is a code set 3 character (compact form: second byte
// with bit 7 clear).
int sjischartoeuc(std::uint16_t sjis, std::uint16_t* euc, bool* cs3);
// code: two bytes in 0xA1-0xFE (a code set 3 character as its two bytes after SS3).
int euchartosjis(std::uint16_t code, bool cs3, std::uint16_t* sjis);
// cs3 out: the EUC value (both bytes with bit 7 set) is of code set 3.
int vudchartoeuc(std::uint16_t vud, std::uint16_t* euc, bool* cs3);
// Every valid EUC character converts; the caller has checked the bytes.
std::uint16_t euchartovud(std::uint16_t euc, bool cs3);

}  // namespace smdakanji
