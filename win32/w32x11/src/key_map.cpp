// The fixed tables from X keys to the layer's scan codes. Linux key codes
// up to F10 are the scan codes themselves; the rest are listed.
#include "key_map.h"

#include <X11/keysym.h>

namespace zun::x11 {

namespace {

// One row pairs a Linux key code with its scan code. Only codes for which scanOfLinuxKey's two
// ranges give no answer need a row.
struct LinuxKey {
  unsigned code;
  ScanCode scan;
};

// The extended bit is part of the key's identity, so both halves of a row matter: Num Lock and
// Pause share 0x45 and differ only in that bit, as do right Ctrl here and left Ctrl (code 29,
// which the first range answers). Several codes may give one scan code; 90, 91 and 93 all become
// 0x70. Codes with no row, such as 84, 86, 95 and 101, have no scan code at all.
constexpr LinuxKey kLinuxKeys[] = {
    {69, {0x45, true}},    // Num Lock
    {70, {0x46, false}},   // Scroll Lock
    {85, {0x29, false}},   // zenkaku/hankaku
    {87, {0x57, false}},   // F11
    {88, {0x58, false}},   // F12
    {89, {0x73, false}},   // ro
    {90, {0x70, false}},   // katakana
    {91, {0x70, false}},   // hiragana
    {92, {0x79, false}},   // henkan
    {93, {0x70, false}},   // katakana/hiragana
    {94, {0x7B, false}},   // muhenkan
    {96, {0x1C, true}},    // keypad Enter
    {97, {0x1D, true}},    // right Ctrl
    {98, {0x35, true}},    // keypad /
    {99, {0x37, true}},    // Print Screen
    {100, {0x38, true}},   // right Alt
    {102, {0x47, true}},   // Home
    {103, {0x48, true}},   // Up
    {104, {0x49, true}},   // Page Up
    {105, {0x4B, true}},   // Left
    {106, {0x4D, true}},   // Right
    {107, {0x4F, true}},   // End
    {108, {0x50, true}},   // Down
    {109, {0x51, true}},   // Page Down
    {110, {0x52, true}},   // Insert
    {111, {0x53, true}},   // Delete
    {119, {0x45, false}},  // Pause
    {124, {0x7D, false}},  // yen
    {125, {0x5B, true}},   // left Windows
    {126, {0x5C, true}},   // right Windows
    {127, {0x5D, true}},   // menu
};

// One row pairs a key symbol with its scan code. The symbol must be the one the key gives without
// modifiers, since the lookup compares for equality: XK_a is listed, XK_A would not be found.
struct SymKey {
  unsigned long keysym;
  ScanCode scan;
};

// For servers without evdev key codes: the unshifted symbol of each key of
// the 106-key layout.
constexpr SymKey kSymKeys[] = {
    {XK_Escape, {0x01, false}},  {XK_1, {0x02, false}},         {XK_2, {0x03, false}},
    {XK_3, {0x04, false}},       {XK_4, {0x05, false}},         {XK_5, {0x06, false}},
    {XK_6, {0x07, false}},       {XK_7, {0x08, false}},         {XK_8, {0x09, false}},
    {XK_9, {0x0A, false}},       {XK_0, {0x0B, false}},         {XK_minus, {0x0C, false}},
    {XK_asciicircum, {0x0D, false}}, {XK_BackSpace, {0x0E, false}}, {XK_Tab, {0x0F, false}},
    {XK_q, {0x10, false}},       {XK_w, {0x11, false}},         {XK_e, {0x12, false}},
    {XK_r, {0x13, false}},       {XK_t, {0x14, false}},         {XK_y, {0x15, false}},
    {XK_u, {0x16, false}},       {XK_i, {0x17, false}},         {XK_o, {0x18, false}},
    {XK_p, {0x19, false}},       {XK_at, {0x1A, false}},        {XK_bracketleft, {0x1B, false}},
    {XK_Return, {0x1C, false}},  {XK_Control_L, {0x1D, false}}, {XK_a, {0x1E, false}},
    {XK_s, {0x1F, false}},       {XK_d, {0x20, false}},         {XK_f, {0x21, false}},
    {XK_g, {0x22, false}},       {XK_h, {0x23, false}},         {XK_j, {0x24, false}},
    {XK_k, {0x25, false}},       {XK_l, {0x26, false}},         {XK_semicolon, {0x27, false}},
    {XK_colon, {0x28, false}},   {XK_Zenkaku_Hankaku, {0x29, false}}, {XK_Shift_L, {0x2A, false}},
    {XK_bracketright, {0x2B, false}}, {XK_z, {0x2C, false}},    {XK_x, {0x2D, false}},
    {XK_c, {0x2E, false}},       {XK_v, {0x2F, false}},         {XK_b, {0x30, false}},
    {XK_n, {0x31, false}},       {XK_m, {0x32, false}},         {XK_comma, {0x33, false}},
    {XK_period, {0x34, false}},  {XK_slash, {0x35, false}},     {XK_Shift_R, {0x36, false}},
    {XK_KP_Multiply, {0x37, false}}, {XK_Alt_L, {0x38, false}}, {XK_space, {0x39, false}},
    {XK_Caps_Lock, {0x3A, false}}, {XK_Eisu_toggle, {0x3A, false}}, {XK_F1, {0x3B, false}},
    {XK_F2, {0x3C, false}},      {XK_F3, {0x3D, false}},        {XK_F4, {0x3E, false}},
    {XK_F5, {0x3F, false}},      {XK_F6, {0x40, false}},        {XK_F7, {0x41, false}},
    {XK_F8, {0x42, false}},      {XK_F9, {0x43, false}},        {XK_F10, {0x44, false}},
    {XK_Num_Lock, {0x45, true}}, {XK_Scroll_Lock, {0x46, false}}, {XK_KP_Home, {0x47, false}},
    {XK_KP_Up, {0x48, false}},   {XK_KP_Prior, {0x49, false}},  {XK_KP_Subtract, {0x4A, false}},
    {XK_KP_Left, {0x4B, false}}, {XK_KP_Begin, {0x4C, false}},  {XK_KP_Right, {0x4D, false}},
    {XK_KP_Add, {0x4E, false}},  {XK_KP_End, {0x4F, false}},    {XK_KP_Down, {0x50, false}},
    {XK_KP_Next, {0x51, false}}, {XK_KP_Insert, {0x52, false}}, {XK_KP_Delete, {0x53, false}},
    {XK_F11, {0x57, false}},     {XK_F12, {0x58, false}},       {XK_Hiragana_Katakana, {0x70, false}},
    {XK_backslash, {0x73, false}}, {XK_Henkan_Mode, {0x79, false}}, {XK_Muhenkan, {0x7B, false}},
    {XK_yen, {0x7D, false}},     {XK_KP_Enter, {0x1C, true}},   {XK_Control_R, {0x1D, true}},
    {XK_KP_Divide, {0x35, true}}, {XK_Print, {0x37, true}},     {XK_Alt_R, {0x38, true}},
    {XK_Home, {0x47, true}},     {XK_Up, {0x48, true}},         {XK_Prior, {0x49, true}},
    {XK_Left, {0x4B, true}},     {XK_Right, {0x4D, true}},      {XK_End, {0x4F, true}},
    {XK_Down, {0x50, true}},     {XK_Next, {0x51, true}},       {XK_Insert, {0x52, true}},
    {XK_Delete, {0x53, true}},   {XK_Pause, {0x45, false}},     {XK_Super_L, {0x5B, true}},
    {XK_Super_R, {0x5C, true}},  {XK_Menu, {0x5D, true}},
};

}  // namespace

// Tries the two ranges where code and scan code are equal, then the table. X key code 24 on an
// evdev server arrives here as 16 and leaves as 0x10, the Q key; 104 arrives as 96, misses both
// ranges and finds the keypad Enter row, 0x1C extended.
std::optional<ScanCode> scanOfLinuxKey(unsigned linuxCode) {
  // Code 0 is kept out, so it ends as no key. The range stops at 68 (0x44, F10) because 69 needs
  // the extended bit, which this line cannot give.
  if (linuxCode >= 1 && linuxCode <= 68) return ScanCode{linuxCode, false};
  // These are the plain keys 0x47 to 0x53. The navigation keys with the same scan codes come from
  // the table with the extended bit: 71 gives 0x47 plain, while 102 (Home) gives 0x47 extended.
  if (linuxCode >= 71 && linuxCode <= 83) return ScanCode{linuxCode, false};  // the keypad
  for (const LinuxKey& k : kLinuxKeys) {
    if (k.code == linuxCode) return k.scan;
  }
  // The callers must expect an empty result; a key press without a scan code is not passed on as a
  // key.
  return std::nullopt;
}

// A linear search in which the first match wins. Two symbols may lead to one scan code, as
// XK_Caps_Lock and XK_Eisu_toggle both give 0x3A. Keypad keys are matched by their unshifted
// symbols, so XK_KP_Home gives 0x47 plain and XK_Home gives 0x47 extended. A symbol outside the
// table, NoSymbol included, gives an empty result.
std::optional<ScanCode> scanOfKeysym(unsigned long keysym) {
  for (const SymKey& k : kSymKeys) {
    if (k.keysym == keysym) return k.scan;
  }
  return std::nullopt;
}

}  // namespace zun::x11
