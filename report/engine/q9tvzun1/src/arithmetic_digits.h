// What the operators and the MOVE and SET code share: numbers as digits,
// their packing, where fields lie and how a result is placed.
#pragma once

#include "arithmetic.h"

namespace zunarith {

inline constexpr int kDigits = ZUN_ACC_DIGITS;
inline constexpr int kScale = ZUN_ACC_SCALE;
inline constexpr size_t kPacked = ZUN_PACKED_SIZE;
inline constexpr int kProductDigits = 2 * kDigits;
inline constexpr size_t kProductSize = kProductDigits / 2 + 1;
inline constexpr BYTE kZoneDigit = 0x3, kZonePlus = 0x4, kZoneMinus = 0x5;

// A number as digit values with its decimal places and sign zone.
struct Number {
  BYTE digits[ZUN_OPERAND_SIZE];
  int count = 0;
  int scale = 0;
  BYTE zone = kZoneDigit;
  bool point = false;
};

// Results 0 and 4 (truncated) of the decimal library are success.
bool libraryOk(int result);
BYTE baseType(const MedItem* item);
bool isNumeric(const MedItem* item);
bool isBlank(char c);
bool literalNumber(const char* text, Number* n);
void fieldNumber(const char* data, int length, int scale, Number* n);
int packNumber(Number& n, bool scaled, BYTE* acc);
const char* operandData(const MedItem* op, int offset, int occurrence, bool addOffset);
char* targetField(const MedItem* item, int offset, int occurrence, bool sum);
void placeDigits(const BYTE* z, int n, int scale, BYTE zone, const MedItem* target, char* field, char round);
bool isWorkItem(const MedItem* item);

}  // namespace zunarith
