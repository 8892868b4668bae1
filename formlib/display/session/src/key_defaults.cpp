// The fixed key assignments of the extended keyboard.
#include "session_helpers.h"

namespace {

constexpr BYTE kShift = 2;
constexpr BYTE kShiftCtrl = 6;
constexpr BYTE kAltShiftCtrl = 7;

// One cell of the key table: modifiers selects a row of 256 entries, physicalKey the place in it,
// and logicalKey is the value stored there.
struct KeyAssignment {
  BYTE modifiers;
  BYTE physicalKey;
  BYTE logicalKey;
};

// No modifier and key pair occurs twice, so the order of the rows doesn't matter.
constexpr KeyAssignment kExtendedKeyboard[] = {
    {kShiftCtrl, 0xF3, 0x69},
    {kAltShiftCtrl, 0xF3, 0xF0},
    {kShiftCtrl, 0xF4, 0x80},
    {kAltShiftCtrl, 0xF4, 0xF0},
    {kShiftCtrl, 0xF5, 0xAA},
    {kAltShiftCtrl, 0xF5, 0xA7},
    {kShiftCtrl, 0xF6, 0x6D},
    {kShiftCtrl, 0xF7, 0xF0},
    {kShiftCtrl, 0xF8, 0xF0},
    {kShiftCtrl, 0xF9, 0x6C},
    {kAltShiftCtrl, 0xF9, 0xF0},
    {kShiftCtrl, 0x7A, 0x6E},
    {kAltShiftCtrl, 0x7A, 0xF0},
    {kShiftCtrl, 0x7B, 0x6B},
    {kShiftCtrl, 0x4E, 0xAE},
    {kShiftCtrl, 0x4F, 0xAF},
    {kShiftCtrl, 0x58, 0xF0},
    {kShiftCtrl, 0x8E, 0x81},
    {kShift, 0xF1, 0xC1},
    {kShift, 0xF2, 0xC2},
    {kShift, 0xF3, 0xC3},
    {kShift, 0xF4, 0xC4},
    {kShift, 0xF5, 0xC5},
    {kShift, 0xF6, 0xC6},
    {kShift, 0xF7, 0xC7},
    {kShift, 0xF8, 0xC8},
    {kShift, 0xF9, 0xC9},
    {kShift, 0x7A, 0x4A},
    {kShift, 0x7B, 0x4B},
    {kShift, 0x7C, 0x4C},
    {0, 0x5B, 0xAC},
    {0, 0x5C, 0xAD},
    {kShiftCtrl, 0x5B, 0xA6},
};

// Modifiers 6 with key 0xF3 give 6 * 256 + 243 = 1779. The highest index used is 7 * 256 + 0xF9 =
// 2041, so the table must reach that far.
BYTE& entryOf(BYTE* table, const KeyAssignment& a) { return table[a.modifiers * 256 + a.physicalKey]; }

}  // namespace

void MdfKeyTableDefaults(BYTE* table) {
  for (const KeyAssignment& a : kExtendedKeyboard) {
    // Zero means unassigned, and MdfKeyDispatch then keeps the key's own code; assignments made
    // earlier win over these defaults.
    if (entryOf(table, a) == 0) entryOf(table, a) = a.logicalKey;
  }
}

void MdfWriteKeyboardSet(BYTE* table) {
  // Overwrites whatever was assigned, without saving it.
  for (const KeyAssignment& a : kExtendedKeyboard) entryOf(table, a) = a.logicalKey;
}

// Takes back what the set wrote; an entry a later KEYDEF changed stays.
void MdfClearKeyboardSet(BYTE* table) {
  for (const KeyAssignment& a : kExtendedKeyboard) {
    // Decided by value alone; a cleared entry becomes unassigned and doesn't regain what it held
    // before the set.
    if (entryOf(table, a) == a.logicalKey) entryOf(table, a) = 0;
  }
}
