// The session colour table: sixteen palette colours that the window
// information may redefine with "r,g,b" texts, and the default foreground
// and background chosen by colour letters; a colour index names a slot.
#include <cstring>

#include "session_calls.h"
#include "window_layer.h"

namespace {

constexpr COLORREF kDefaults[MD_COLOUR_SLOTS] = {
    RGB(255, 255, 255), RGB(255, 0, 0),   RGB(0, 255, 0),     RGB(255, 255, 0),   RGB(0, 0, 255), RGB(255, 0, 255),
    RGB(0, 255, 255),   RGB(0, 0, 0),     RGB(192, 192, 192), RGB(128, 0, 0),     RGB(0, 128, 0), RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128),   RGB(128, 128, 128), RGB(0, 0, 0),   RGB(255, 255, 255)};

// The colour letters of slots 0 to 15.
constexpr char kLetters[] = "WRGYBPTADFECKJIO";

// The slot of each RGB_ text of the window information, in the order the
// block keeps them (BLUE, RED, PINK, GREEN, CYAN, YELLOW, WHITE, BLACK,
// DARKGRAY, DARKBLUE, DARKRED, DARKPINK, DARKGREEN, DARKCYAN, DARKYELLOW,
// GRAY).
constexpr int kTextSlots[MD_COLOUR_COUNT] = {4, 1, 5, 2, 6, 3, 0, 7, 8, 12, 9, 13, 10, 14, 11, 15};

constexpr int kMaxComponent = 255;

int slotOfLetter(char letter) {
  if (!letter) return -1;
  const char* at = std::strchr(kLetters, letter);
  return at ? static_cast<int>(at - kLetters) : -1;
}

// Custom colours count unless the window information asks for the
// compatible (fixed) palette.
bool customColoursOn(const MdWindowInfo* info) { return !MdfSwitchOn(info, MD_SW_COMPATCOLOR); }

}  // namespace

COLORREF MdwLookupColour(const COLORREF* table, BYTE index) {
  if (index & 0x40) return table[MD_COLOUR_FOREGROUND];
  if (index & 0x80) return table[MD_COLOUR_BACKGROUND];
  return table[index & 0x0F];
}

COLORREF MdwColour(const WCT* session, BYTE index) { return MdwLookupColour(session->drawing.colours, index); }

BYTE MdwUnderlineColourIndex(const MdWindowInfo* info) {
  const int slot = info ? slotOfLetter(info->underlineColour) : -1;
  return slot >= 0 ? static_cast<BYTE>(slot) : MD_INDEX_FOREGROUND;
}

COLORREF MdwParseRgb(const char* text) {
  if (!text) return 0;
  int components[3] = {};
  int count = 0;
  const char* at = text;
  for (;;) {
    if (count == 3) return 0;                                 // a fourth number
    while (*at == '0' && at[1] >= '0' && at[1] <= '9') ++at;  // leading zeros
    const char* start = at;
    while (*at >= '0' && *at <= '9') ++at;
    const int digits = static_cast<int>(at - start);
    // An empty number counts as 0; more than three digits are 256 or more.
    if (digits > 3) return 0;
    const LONG value = digits ? MdfZonedToInt(start, digits, 1) : 0;
    if (value > kMaxComponent) return 0;
    components[count++] = static_cast<int>(value);
    if (*at == 0) break;
    if (*at != ',') return 0;
    ++at;
  }
  return RGB(components[0], components[1], components[2]);
}

void MdwLoadColourSettings(const MdWindowInfo* info, MdSessionDrawing* drawing) {
  std::memcpy(drawing->colours, kDefaults, sizeof kDefaults);
  if (!info || !customColoursOn(info)) return;
  for (int i = 0; i < MD_COLOUR_COUNT; ++i) {
    const WORD offset = info->colourTexts[i];
    if (!offset) continue;
    drawing->colours[kTextSlots[i]] = MdwParseRgb(reinterpret_cast<const char*>(info) + offset);
  }
}

int MdwInitColours(const MdWindowInfo* info, MdSessionDrawing* drawing) {
  MdwLoadColourSettings(info, drawing);
  if (!info) return MD_COLOUR_BACKGROUND;
  const int foreground = slotOfLetter(info->characterColour);
  if (foreground >= 0) drawing->colours[MD_COLOUR_FOREGROUND] = drawing->colours[foreground];
  const int background = slotOfLetter(info->windowBackColour);
  if (background < 0) return MD_COLOUR_BACKGROUND;
  drawing->colours[MD_COLOUR_BACKGROUND] = drawing->colours[background];
  return background;
}
