// The field output of a data write: a field's data part of the record into
// the window's character buffer, its attribute part (display mode, colours,
// block colour and pattern) into the attribute buffer, the field's marks in
// the cell map and its child controls. Nothing is drawn here: the display
// update draws what changed.
#include <algorithm>
#include <cstring>

#include "cell_operations.h"
#include "display_api.h"
#include "window_calls.h"
#include "window_form.h"

namespace {

// The marker is the first byte of the data of an output kind 3 field. outputText blanks the whole
// field when it finds it, taking the second value when the session's record code kind is 5.
constexpr BYTE kNullMarker = 0x10;
constexpr BYTE kVudNullMarker = 0x75;
constexpr DWORD kNoHyperlinks = 0x08000000;
constexpr WORD kEditSpace = 0x04;   // second flag word: EDTSPACE
constexpr WORD kNoLength = 0x10;    // second flag word: MIXLENG N
constexpr WORD kLengthOrder = 0x02;  // second flag word: the length's byte order
// These two are tested in the window form's options, and only in the plain write of
// MdfOutputField. The bits above belong to the session's second flag word or its options.
constexpr DWORD kOptCharTables = 0x0800;
constexpr DWORD kOptHighlight = 0x8000;

WCT* sessionOf(PCT* window) { return window->session; }

MdWindowForm* wfOf(PCT* window) { return MdfWindowFormOf(window); }

// The attribute letters of a part of the window's length (blanks where the
// part has no byte).
struct Letters {
  // A blank letter means that nothing was given, and the functions that apply the letters mostly
  // read it as "keep what the cell has".
  char control, mode, foreground, background;
};
Letters lettersOf(PCT* window, const BYTE* part) {
  Letters l{' ', ' ', ' ', ' '};
  // Any length other than 0 lets bytes 0 to 2 be read, so a part must hold at least three bytes.
  // The background is at byte 5 and exists only in the six-byte form.
  const BYTE length = wfOf(window)->settings.attributePartLength;
  if (!part || !length) return l;
  l.control = static_cast<char>(part[0]);
  l.mode = static_cast<char>(part[1]);
  l.foreground = static_cast<char>(part[2]);
  if (length == 6) l.background = static_cast<char>(part[5]);
  return l;
}

char defaultLetter(const WCT* session) {
  const MdWindowInfo* info = session ? session->windowInfo : nullptr;
  // 'W' is also the answer without a session or window information. MdfMapColourCode then gives 64
  // for a code it does not find.
  return info && info->systemDefaultColour ? info->systemDefaultColour : 'W';
}

bool switchOn(const WCT* session, MdWindowInfoSwitch which) {
  return session && session->windowInfo && MdfSwitchOn(session->windowInfo, which);
}

bool isUnicode(const WCT* session) { return session && session->codeKind == MD_CODE_KIND_UNICODE; }

// The cells an item shows, in the character buffer.
struct FieldCells {
  // Four parallel arrays that point straight into the window's buffers: index i is the same cell
  // in each, and a write changes the window at once.
  WORD* characters;
  MdCellPair* colours;
  MdCellPair* states;
  MdCellPair* blocks;
  WORD count;
};
// The count is the item's full number of cells, its increase included. Callers that must stay
// within the visible part replace it with MdfVisibleCells.
FieldCells cellsOf(PCT* window, WORD element) {
  const MdIttElement* item = MdfWindowItem(window, element);
  const WORD at = item->it_abaddr;
  return {MdfWindowCharacters(window) + at, MdfWindowPairs(window, MD_WB_COLOURS) + at,
          MdfWindowPairs(window, MD_WB_STATES) + at, MdfWindowPairs(window, MD_WB_BLOCKS) + at,
          MdfWindowItem2(window, element)->cells};
}

bool hasControls(const MdIttElement* item) { return item->it_fkind & MD_IT_HAS_CONTROLS; }
bool hasButton(const MdIttElement* item) { return item->it_fkind & MD_IT_HAS_BUTTON; }

// The form mark of an item (1 to 4, 0 none) from its type and marks.
BYTE formMarkOf(const MdItt2Element& e) {
  const MdFieldAttributes& a = e.attributes;
  // The low half of the type byte is the data type, the high half a code that picks which mark
  // word counts. Type 0x13 gives kind 1, 0x23 kind 2 and 0x22 kind 3.
  const BYTE type = a.type & 0x0F, code = a.type & 0xF0;
  int kind = 0;
  if (type == 1 || type == 2) kind = code == 0x10 ? 1 : 3;
  else if (type == 3) kind = code == 0x10 ? 1 : 2;
  WORD word = 0;
  // Kind 2 reads its marks even without MD_FA_MARKS, while kinds 1 and 3 need that flag. With no
  // word taken the result is 0.
  if (kind == 2 || (kind == 3 && (a.flags & MD_FA_MARKS))) word = a.marks;
  if (kind == 1 && (a.flags & MD_FA_MARKS)) word = a.marks2;
  BYTE m = 0;
  if (word & 0x0010) m |= 2;
  if (word & 0x0020) m |= 1;
  if (kind == 2 && (word & 0x0040)) m |= 4;
  // Bit 4 cannot stand beside the others, which keeps the result within 0 to 4: 5 becomes 0, 7
  // becomes 2 and 6 becomes 4. The caller shifts it into the three bits 0x70.
  if (m & 4) {
    if (m & 1) m &= static_cast<BYTE>(~(4 | 1));
    else if (m == (4 | 2)) m &= static_cast<BYTE>(~2);
  }
  return m;
}

}  // namespace

// ---------------------------------------------------------------------------
// Colours and modes.

BYTE MdfMapColourLetter(char letter, char second) {
  // A letter's colour index is its place in this string counted from 1, so R is 1, G is 2 and O is
  // 15. The order is therefore part of the result, and 0 means the letter is not listed.
  static const char kLetters[] = "RGYBPTADFECKJIO";
  auto index = [](char c) -> BYTE {
    // The test for zero is needed because strchr also finds the terminator, which would give a
    // zero letter the index 16.
    const char* at = c ? std::strchr(kLetters, c) : nullptr;
    return at ? static_cast<BYTE>(at - kLetters + 1) : 0;
  };
  // 'S' takes its colour from the second letter, in a range of its own from 128 up: 'S' with 'G'
  // gives 130, and with an unlisted second letter 128.
  if (letter == 'S') return static_cast<BYTE>(128 + index(second));
  return index(letter);
}

// A code becomes its position in the table, 0 to 15, with the top two bits ignored: 0x87 is looked
// up as 7 and gives 3. A code that is not found becomes 64 or more, built from the default letter,
// so the two ranges do not overlap.
BYTE MdfMapColourCode(BYTE code, char defaultLetter) {
  static const BYTE kCodes[16] = {4, 8, 16, 7, 15, 11, 3, 17, 23, 40, 48, 39, 47, 43, 35, 55};
  const BYTE low = code & 0x3F;
  for (BYTE i = 0; i < 16; ++i)
    if (kCodes[i] == low) return i;
  if (defaultLetter == 'W') return 64;
  const BYTE index = MdfMapColourLetter(defaultLetter, 0);
  // A default letter that is not in the letter list counts as 7 and gives 71, while 'G' gives 66.
  return static_cast<BYTE>(64 + (index ? index : 7));
}

// The three values are blink, reverse and underline. For any other letter, a blank included, the
// result is false and the mode is left as it was, so the caller has to supply one.
bool MdfDisplayModeOf(char letter, MdDisplayMode* mode) {
  switch (letter) {
    case 'A': *mode = {true, true, true}; return true;
    case 'B': *mode = {true, false, false}; return true;
    case 'S': *mode = {true, false, true}; return true;
    case 'V': *mode = {true, true, false}; return true;
    case 'R': *mode = {false, true, false}; return true;
    case 'T': *mode = {false, true, true}; return true;
    case 'U': *mode = {false, false, true}; return true;
    case 'D': *mode = {false, false, false}; return true;
    default: return false;
  }
}

WORD MdfVisibleCells(const PCT* window, WORD element) {
  const MdIttElement* item = MdfWindowItem(window, element);
  // The increase is capped at the cell count, so the subtraction cannot go below zero and wrap: 10
  // cells with an increase of 3 give 7, with an increase of 12 they give 0.
  return static_cast<WORD>(MdfWindowItem2(window, element)->cells - std::min(item->it_increase,
                                                                            MdfWindowItem2(window, element)->cells));
}

// The window form counts blinking fields, not bits: a field that already has one of the two blink
// bits gets the new bit without being counted again. The first counted field starts the timer.
void MdfSetBlink(PCT* window, WORD element, BYTE bit) {
  MdIttElement* item = MdfWindowItem(window, element);
  MdWindowForm* wf = wfOf(window);
  const bool had = item->it_stflg & (MD_IT_BLINK | MD_IT_BLINK2);
  item->it_stflg |= bit;
  if (had) return;
  if (++wf->blinking == 1) {
    // The drawing state gets the count before the timer is started. The copies below are then
    // brought in line for every later field too.
    window->draw.blinkingFields = wf->blinking;
    MdwStartBlinkTimer(window);
  }
  window->draw.blinkingFields = wf->blinking;
  window->blinkingFields = wf->blinking;
}

// The counterpart of MdfSetBlink. A field leaves the count only when its last blink bit goes, so
// clearing one bit while the other is set changes neither count nor timer.
void MdfClearBlink(PCT* window, WORD element, BYTE bit) {
  MdIttElement* item = MdfWindowItem(window, element);
  MdWindowForm* wf = wfOf(window);
  const bool had = item->it_stflg & (MD_IT_BLINK | MD_IT_BLINK2);
  item->it_stflg &= static_cast<BYTE>(~bit);
  if (!had || (item->it_stflg & (MD_IT_BLINK | MD_IT_BLINK2))) return;
  // The test for a nonzero count keeps it from wrapping below zero. The timer stops when the last
  // blinking field is gone.
  if (wf->blinking && --wf->blinking == 0) MdwStopBlinkTimer(window);
  window->draw.blinkingFields = wf->blinking;
  window->blinkingFields = wf->blinking;
}

// Walks the field through the cell map from its start row and column, setting or clearing one flag
// on up to count cells. A position that the map does not have ends the walk early.
void MdfMarkFieldCells(PCT* window, WORD element, WORD count, BYTE flag, bool set) {
  const MdItt2Element* e = MdfWindowItem2(window, element);
  auto* flags = MdfWindowPairs(window, MD_WB_MAP_FLAGS);
  long row = e->row, column = e->column;
  const long first = column;
  for (WORD n = 0; n < count; ++n) {
    const long at = MdfMapIndex(window, row, column);
    if (at < 0) break;
    if (set)
      flags[at].flags |= flag;
    else
      flags[at].flags &= static_cast<BYTE>(~flag);
    // A right-edge cell ends one line of the field, and the next line begins a row lower at the
    // same first column. The cell that is also at the bottom is the last line's end, so no further
    // row is started.
    if ((flags[at].flags & MD_MAP_RIGHT) && !(flags[at].flags & MD_MAP_BOTTOM)) {
      ++row;
      column = first;
    } else {
      ++column;
    }
  }
}

// Sets the form's own look on all the field's cells, the increase included, with no regard to
// attribute letters. Fixed fields get it after their text is in the buffers.
void MdfApplyFormAttributes(PCT* window, WORD element) {
  const MdItt2Element& e = *MdfWindowItem2(window, element);
  const MdFieldAttributes& a = e.attributes;
  FieldCells c = cellsOf(window, element);
  const BYTE mark = formMarkOf(e);
  const char letter = defaultLetter(sessionOf(window));
  const BYTE front = MdfMapColourCode(a.foreground, letter);
  // Bit 0x80 says that the form gives a background at all; without it the window's default is
  // used.
  const BYTE back = (a.background & 0x80) ? MdfMapColourCode(a.background, letter)
                                          : wfOf(window)->settings.defaultBackground;
  // A field is hidden when bits 10 and 11 of the display word are both set; one of them alone does
  // not hide it.
  const bool hidden = ((a.display >> 10) & 3) == 3;
  for (WORD i = 0; i < c.count; ++i) {
    // Old form marks and reverse are cleared first, because the lines below only add bits. A mark
    // of 3 is stored as 0x30.
    c.states[i].flags &= static_cast<BYTE>(~(0x70 | MD_AT_REVERSE));
    if (mark) c.states[i].flags |= static_cast<BYTE>(mark << 4);
    if (a.display & 0x0100) c.states[i].flags |= MD_AT_REVERSE;
    c.colours[i] = {front, back};
    if (hidden)
      c.states[i].attribute |= MD_AT_HIDDEN;
    else
      c.states[i].attribute &= static_cast<BYTE>(~MD_AT_HIDDEN);
  }
  if (a.display & 0x0200) MdfSetBlink(window, element, MD_IT_BLINK);
  // This mark has effects later: MdfApplyAttributes lets blank letters keep the present look, and
  // MdfOutputFixedField leaves most fixed fields alone once they have it.
  MdfWindowItem(window, element)->it_stflg |= MD_IT_OUTPUT;
}

// Applies mode, foreground and background letters one after another. A blank keeps what the cells
// have if the field was output before and the write is not fresh; otherwise the form's value is
// taken. A null part acts as all blanks.
void MdfApplyAttributes(PCT* window, const BYTE* part, WORD element, bool fresh) {
  WCT* session = sessionOf(window);
  MdIttElement* item = MdfWindowItem(window, element);
  const MdItt2Element& e = *MdfWindowItem2(window, element);
  const MdFieldAttributes& a = e.attributes;
  FieldCells c = cellsOf(window, element);
  // The letters reach the visible cells only, unlike the form's attributes, which cover the
  // increase as well.
  c.count = MdfVisibleCells(window, element);
  const Letters l = lettersOf(window, part);
  // This reads the mark left by an earlier output, so the function has to run before markOutput
  // sets it for the present one.
  const bool before = (item->it_stflg & MD_IT_OUTPUT) && !fresh;
  // Mode letter.
  MdDisplayMode mode{};
  bool given = MdfDisplayModeOf(l.mode, &mode);
  // Only a blank can keep the old mode. An unknown letter falls back to the form's blink and
  // reverse without underline, even on a field that was output before.
  const bool keep = l.mode == ' ' && before;
  if (!given && !keep) mode = {bool(a.display & 0x0200), bool(a.display & 0x0100), false};
  if (!keep) {
    if (mode.blink)
      MdfSetBlink(window, element, MD_IT_BLINK);
    else
      MdfClearBlink(window, element, MD_IT_BLINK);
    for (WORD i = 0; i < c.count; ++i) {
      if (mode.reverse)
        c.states[i].flags |= MD_AT_REVERSE;
      else
        c.states[i].flags &= static_cast<BYTE>(~MD_AT_REVERSE);
      if (mode.underline)
        c.states[i].attribute |= MD_AT_UNDERLINE;
      else
        c.states[i].attribute &= static_cast<BYTE>(~MD_AT_UNDERLINE);
    }
    // Underline is held twice, in the cell's attribute and in the cell map, and both have to
    // change together.
    MdfMarkFieldCells(window, element, c.count, MD_MAP_UNDERLINE, mode.underline);
  }
  // Foreground letter.
  const char letter = defaultLetter(session);
  const BYTE formColour = MdfMapColourCode(a.foreground, letter);
  const bool formHidden = ((a.display >> 10) & 3) == 3;
  char fg = l.foreground;
  const bool fgAccepted = (fg >= 'A' && fg <= 'P') || (fg >= 'R' && fg <= 'T') || fg == 'W' || fg == 'Y' || fg == ' ';
  // A letter outside the accepted set, such as 'Q' or a lower-case one, is treated as 'M', the
  // form's colour.
  if (!fgAccepted) fg = 'M';
  // The compatibility switch makes a blank mean the form's colour on later outputs too. The
  // background letter has no such exception.
  if (fg == ' ' && (fresh || !before || switchOn(session, MD_SW_COMPATCOLOR))) fg = 'M';
  for (WORD i = 0; i < c.count; ++i) {
    BYTE& out = c.states[i].attribute;
    // Colour and hiding are separate here. Blank and 'S' change neither, 'N' takes the form's
    // colour but hides the text, and 'H' and 'L' only unhide it. 'M' and the colour letters set a
    // colour and go back to the form's hidden state.
    switch (fg) {
      case ' ': case 'S': break;
      case 'M':
        c.colours[i].flags = formColour;
        out = static_cast<BYTE>(formHidden ? out | MD_AT_HIDDEN : out & ~MD_AT_HIDDEN);
        break;
      case 'N':
        c.colours[i].flags = formColour;
        out |= MD_AT_HIDDEN;
        break;
      case 'H': case 'L': out &= static_cast<BYTE>(~MD_AT_HIDDEN); break;
      default:
        out = static_cast<BYTE>(formHidden ? out | MD_AT_HIDDEN : out & ~MD_AT_HIDDEN);
        c.colours[i].flags = MdfMapColourLetter(fg, 0);
        break;
    }
  }
  // Background letter.
  char bg = l.background;
  // This set differs from the foreground's: 'H', 'L' and 'S' are not accepted and so become 'M'.
  const bool bgAccepted = bg == ' ' || (bg >= 'A' && bg <= 'G') || (bg >= 'I' && bg <= 'K') ||
                          (bg >= 'M' && bg <= 'P') || bg == 'R' || bg == 'T' || bg == 'W' || bg == 'Y';
  if (!bgAccepted) bg = 'M';
  if (bg == ' ' && (fresh || !before)) bg = 'M';
  const BYTE windowDefault = wfOf(window)->settings.defaultBackground;
  if (bg != ' ')
    for (WORD i = 0; i < c.count; ++i) {
      // 'M' takes the form's background where bit 0x80 gives one, while 'N' takes the window's
      // default in any case.
      if (bg == 'M')
        c.colours[i].attribute = (a.background & 0x80) ? MdfMapColourCode(a.background, letter) : windowDefault;
      else if (bg == 'N')
        c.colours[i].attribute = windowDefault;
      else
        c.colours[i].attribute = MdfMapColourLetter(bg, 0);
    }
  // Buttons.
  if (hasButton(item) && hasControls(item)) MdfCheckControl(window, element, l.control == 'S');
}

// Used by the block colour write, which changes neither text nor text colours. It covers the full
// cell count, and blank letters keep the block's present pattern or colour.
void MdfApplyBlockColour(PCT* window, const BYTE* part, WORD element) {
  const Letters l = lettersOf(window, part);
  FieldCells c = cellsOf(window, element);
  const char letter = defaultLetter(sessionOf(window));
  const BYTE formColour = MdfMapColourCode(MdfWindowItem2(window, element)->attributes.foreground, letter);
  for (WORD i = 0; i < c.count; ++i) {
    // The digits '1' to '9' give patterns 1 to 9 and '0' gives 10, since 0 itself is the result
    // for any other letter that is not blank.
    if (l.mode == '0')
      c.blocks[i].attribute = 10;
    else if (l.mode >= '1' && l.mode <= '9')
      c.blocks[i].attribute = static_cast<BYTE>(l.mode - '0');
    else if (l.mode != ' ')
      c.blocks[i].attribute = 0;
    if (l.foreground == 'M')
      c.blocks[i].flags = formColour;
    else if (l.foreground != ' ')
      c.blocks[i].flags = MdfMapColourLetter(l.foreground, 0);
  }
}

// Shows the field's child control, or hides it when the field is hidden. It reads the hidden bit
// from the cells, so the attributes have to be applied before. On failure it returns before the
// button entry is written back.
LONG MdfShowFieldControls(PCT* window, WORD element) {
  MdIttElement* item = MdfWindowItem(window, element);
  FieldCells c = cellsOf(window, element);
  // Outside Unicode sessions, empty cells are turned into blanks in the character buffer itself
  // before the control is shown.
  if (!isUnicode(sessionOf(window)))
    for (WORD i = 0; i < c.count; ++i)
      if (!c.characters[i]) c.characters[i] = ' ';
  // The first cell speaks for the whole field; a field without cells counts as not hidden.
  const bool hidden = c.count && (c.states[0].attribute & MD_AT_HIDDEN);
  auto* buttons = static_cast<MdBntEntry*>(nullptr);
  MdWindowForm* wf = wfOf(window);
  // Button numbers count from 1 and the entries follow the table's header, so number 1 is the
  // first entry after it. Number 0 means that the item has none.
  if (wf->buffers[MD_WB_BUTTONS].data && item->it_bntno)
    buttons = reinterpret_cast<MdBntEntry*>(static_cast<BYTE*>(wf->buffers[MD_WB_BUTTONS].data) +
                                            sizeof(MdBntHeader)) + (item->it_bntno - 1);
  // Without an entry the mark is 0, so the branch for hidden fields does nothing. Bit 0x80 is
  // added on showing only while 0x40 is off, and 0x40 is cleared once the control has been hidden.
  BYTE mark = buttons ? buttons->byte1 : 0;
  if (!hidden) {
    if (MdfShowControl(window, element, true) != 0) return -1;
    if (!(mark & 0x40)) mark |= 0x80;
  } else if (mark & 0x40) {
    if (MdfShowControl(window, element, false) != 0) return -1;
    mark &= static_cast<BYTE>(~0x40);
  }
  if (buttons) buttons->byte1 = mark;
  return 0;
}

// Gives single characters their own look from a table of 8-byte entries. It runs after the field's
// attributes, whose colours it overrides. The text is spread first because the second pass colours
// the cells where they finally stand.
void MdfApplyCharAttrs(PCT* window, WORD element, const void* const* tables) {
  MdIttElement* item = MdfWindowItem(window, element);
  MdItt2Element* e = MdfWindowItem2(window, element);
  // Tables are chosen by field number counted from 1, so number 0 has none.
  const WORD number = window->form->fitElements[element].fie_fldtnum;
  if (!tables || !number) return;
  const auto* table = static_cast<const BYTE*>(tables[number - 1]);
  // The item keeps the caller's pointer, not a copy, so the table has to stay valid as long as the
  // item refers to it.
  e->charTable = table;
  if (!table) return;
  item->it_stflg |= MD_IT_CHAR_TABLE;
  FieldCells c = cellsOf(window, element);
  // First pass: doubled characters push the rest of the field right.
  WORD position = 0;
  // The position counts entries of the table while i counts cells: a double-width or doubled
  // character moves i further but uses up one entry.
  for (WORD i = 0; i < c.count; ++position) {
    const BYTE* entry = table + size_t(position) * 8;
    const bool present = c.states[i].flags & MD_CELL_START;
    const WORD width = (c.states[i].flags & MD_CELL_LEAD) == MD_CELL_LEAD ? 2 : 1;
    if (present && (entry[3] & 0x02) && i + width < c.count) {
      c.states[i].flags |= 0x10;
      // The rest of the field moves right and what passes its end is lost. With 10 cells and a
      // single-width character at cell 2, the 6 cells from 3 on go to 4 to 9, and the old cell 9
      // drops out. The ranges overlap, which is why memmove is used.
      const WORD move = static_cast<WORD>(c.count - i - 2 * width);
      std::memmove(c.characters + i + 2 * width, c.characters + i + width, size_t(move) * sizeof(WORD));
      std::memmove(c.states + i + 2 * width, c.states + i + width, size_t(move) * sizeof(MdCellPair));
      std::memmove(c.colours + i + 2 * width, c.colours + i + width, size_t(move) * sizeof(MdCellPair));
      for (WORD k = 0; k < width; ++k) {
        c.characters[i + width + k] = ' ';
        // The blank put in has no start flag, so the second pass takes it as part of the character
        // before it and does not spend a table entry on it.
        c.states[i + width + k] = {static_cast<BYTE>(c.states[i].flags & ~MD_CELL_START), c.states[i].attribute};
        c.colours[i + width + k] = c.colours[i];
      }
      i = static_cast<WORD>(i + 2 * width);
    } else {
      i = static_cast<WORD>(i + width);
    }
  }
  // Second pass: each character's colours, reverse and mark, carried over
  // the cells without a character that follow it.
  position = 0;
  for (WORD i = 0; i < c.count; ++i) {
    // Left-to-right order matters: the cell before already has its final colours when they are
    // copied on. Cell 0 has no neighbour to copy from and stays as it is.
    if (!(c.states[i].flags & MD_CELL_START)) {
      if (i) {
        c.colours[i] = c.colours[i - 1];
        c.states[i].flags = static_cast<BYTE>((c.states[i].flags & ~(MD_AT_REVERSE | 0x20)) |
                                              (c.states[i - 1].flags & (MD_AT_REVERSE | 0x20)));
      }
      continue;
    }
    const BYTE* entry = table + size_t(position++) * 8;
    // A zero byte leaves the colour as the attributes set it. 'S' is given 0x40 directly here and
    // does not go through the 128 range of MdfMapColourLetter.
    if (entry[0]) c.colours[i].flags = entry[0] == 'S' ? 0x40 : MdfMapColourLetter(char(entry[0]), 0);
    if (entry[1]) c.colours[i].attribute = MdfMapColourLetter(char(entry[1]), 0);
    // Reverse and the mark are only added here; an entry cannot take away what the field's
    // attributes have set.
    if (entry[2] == 'R') c.states[i].flags |= MD_AT_REVERSE;
    if (entry[3] & 0x01) c.states[i].flags |= 0x20;
  }
}

void MdfHighlightChar(const WORD* characters, MdCellPair* colours, MdCellPair* states, WORD count, char character,
                      char letter, char defaultLetterValue) {
  // A blank letter means the default letter, and a letter that is not listed becomes 7. A default
  // of 'W' therefore highlights in colour 7.
  BYTE index = MdfMapColourLetter(letter == ' ' ? defaultLetterValue : letter, 0);
  if (!index) index = 7;
  // The character is compared as an unsigned byte. Where char is signed, a value from 0x80 up
  // would turn negative and match no cell.
  for (WORD i = 0; i < count; ++i)
    if (characters[i] == static_cast<BYTE>(character)) {
      colours[i].flags = index;
      states[i].flags |= MD_AT_HIGHLIGHT;
    }
}

// ---------------------------------------------------------------------------
// Cells.

void MdfBlankCells(MdDisplayCell* cells, WORD count) {
  // A blank is a character with a start flag of its own, not an empty cell, so passes that look
  // for characters count it.
  for (WORD i = 0; i < count; ++i) cells[i] = {MD_CELL_START, MD_AT_FILLED, ' '};
}

// Bit 0x10 spreads the characters over two cells and bit 0x20 makes them tall. When both are given
// the first one wins and the second has no effect. The old double flags are removed beforehand.
void MdfWidenCells(MdDisplayCell* cells, WORD count, BYTE marks) {
  for (WORD i = 0; i < count; ++i) cells[i].flags &= static_cast<BYTE>(~MD_CELL_DOUBLE);
  if (marks & 0x10) {
    // Each character over two cells, from the start; the second cell of a
    // pair is empty with the same marks, an odd last cell a blank.
    const WORD characters = static_cast<WORD>(count / 2);
    // Works from the last character back, since a cell's target lies at or after its source and
    // going forward would overwrite characters not yet read. With 5 cells, cell 1 goes to 2 and 3,
    // cell 0 to 0 and 1, and cell 4 becomes a blank.
    for (long i = characters - 1; i >= 0; --i) {
      // A copy is needed because cell 0 is its own target.
      const MdDisplayCell c = cells[i];
      cells[2 * i] = {static_cast<BYTE>(c.flags | MD_CELL_WIDE), c.attribute, c.code};
      cells[2 * i + 1] = {static_cast<BYTE>(MD_CELL_WIDE), c.attribute, 0};
    }
    if (count % 2) cells[count - 1] = {MD_CELL_START, MD_AT_FILLED, ' '};
  } else if (marks & 0x20) {
    for (WORD i = 0; i < count; ++i) cells[i].flags |= MD_CELL_TALL;
  }
}

// Marks the cells only if every one of them has a double flag; a single ordinary cell leaves the
// whole field unmarked. Bits 1, 2 and 4 stand for wide, tall and half, and no cell is moved.
void MdfMarkWidth(MdDisplayCell* cells, WORD count, BYTE marks) {
  bool allDouble = true;
  for (WORD i = 0; i < count; ++i) allDouble = allDouble && (cells[i].flags & MD_CELL_DOUBLE);
  if (!allDouble) return;
  for (WORD i = 0; i < count; ++i) {
    if (marks & 0x01) cells[i].flags |= MD_CELL_WIDE;
    if (marks & 0x02) cells[i].flags |= MD_CELL_TALL;
    if (marks & 0x04) cells[i].flags |= MD_CELL_HALF;
  }
}

// Returns the number of cells used, which grows by one for each filler put in. A line narrower
// than 2 cannot hold a double-width character, so nothing is done there.
WORD MdfWrapDoubleByte(MdDisplayCell* cells, WORD used, WORD count, WORD lineWidth, WORD firstColumn) {
  if (lineWidth < 2) return used;
  // The first column counts from 1, and 0 is taken as the line's start too.
  WORD column = firstColumn ? static_cast<WORD>(firstColumn - 1) : 0;
  for (WORD i = 0; i < used && i < count; ++i, ++column) {
    if (column == lineWidth) column = 0;
    // A line end falling on a character's second half: a filler cell
    // moves the character to the next line.
    if (column == lineWidth - 1 && (cells[i].flags & MD_CELL_LEAD) == MD_CELL_LEAD && used < count) {
      // The number of cells moved is limited so that the last one lands at most at count - 1. With
      // a line width of 10 and a character starting at cell 9, the filler takes cell 9 and the
      // character begins the next line at cell 10.
      std::memmove(cells + i + 1, cells + i, size_t(std::min<WORD>(used, count - 1) - i) * sizeof(MdDisplayCell));
      cells[i] = {MD_CELL_CUT, 0, ' '};
      if (used < count) ++used;
    }
  }
  return used;
}

// Returns the data itself, or the fill buffer when the field is null. The fill must have room for
// length bytes and must live as long as the result is used.
const BYTE* MdfDefaultWhenNull(PCT* window, WORD element, const BYTE* data, WORD length, BYTE* fill) {
  const MdItt2Element& e = *MdfWindowItem2(window, element);
  const MdFieldAttributes& a = e.attributes;
  WCT* session = sessionOf(window);
  if (e.outputKind != 1 || !(a.flags & MD_FA_NULL) || !length || !data) return data;
  // The field counts as null only if every byte is the null character; the first different byte
  // ends the test.
  for (WORD i = 0; i < length; ++i)
    if (data[i] != a.nullCharacter) return data;
  // Under this session flag the null field becomes zero bytes in place of fill characters, and
  // this goes before both kinds of fill.
  if (session && (session->flags2 & kEditSpace)) {
    std::memset(fill, 0, length);
  } else if (a.flags & MD_FA_DOUBLE_NULL) {
    const BYTE* pair = session && session->windowInfo ? session->windowInfo->doubleFill : nullptr;
    for (WORD i = 0; i + 1 < length; i += 2) {
      // Both bytes come from the session or both from the default pair, decided by the first byte
      // alone, so the two sources are not mixed. An odd last byte, which can hold no pair, becomes
      // a blank.
      fill[i] = pair && pair[0] ? pair[0] : 0x81;
      fill[i + 1] = pair && pair[0] ? pair[1] : 0x40;
    }
    if (length % 2) fill[length - 1] = ' ';
  } else {
    const char single = session && session->windowInfo && session->windowInfo->singleFill
                            ? session->windowInfo->singleFill
                            : ' ';
    std::memset(fill, single, length);
  }
  return fill;
}

// Picks the conversion by the record's code. The high half of the mode is handed on as the size,
// and the low half is ignored.
int MdfCellsFromRecord(PCT* window, const BYTE* text, WORD length, MdDisplayCell* cells, WORD count, BYTE mode) {
  WCT* session = sessionOf(window);
  const BYTE state = session ? session->recordCodeKind : 0;
  const MdConversionHandle* converter = wfOf(window)->converter;
  const BYTE size = mode & 0xF0;
  // A Unicode session goes first, so its record code kind is not looked at, and this path reports
  // 0 whatever the text.
  if (isUnicode(session)) {
    MdwUtf8ToCells(session, text, length, cells, count, size, session->flags2 & 0x20 ? 0 : 2);
    return 0;
  }
  switch (state) {
    case 0:
      // The text is cut to the cell count beforehand, unlike in the other conversions, which get
      // the full length.
      return MdwSjisToCells(text, std::min(length, count), cells, count, size);
    case 1: case 3: case 4: {
      static const BYTE kSubstitute[2] = {0x81, 0xA6};
      // The session can be used without a test here: a kind other than 0 can only have come from
      // one. Its own substitute is taken if the first byte is set.
      const BYTE* substitute = session->substitute[0] ? session->substitute : kSubstitute;
      return MdwEucToCells(converter, text, length, cells, count, size, substitute);
    }
    case 5:
      return MdwVudToCells(converter, text, length, cells, count, size);
    // An unknown kind gives a blank field and counts as success.
    default:
      MdfBlankCells(cells, count);
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Outputs of one field.

namespace {

// The cells into the buffers: the characters, and of the state pair the
// cell's flags (the reverse bit and the form marks kept where the cell has
// none) and its attribute bits 0x80 and 0x10 (hidden and underline kept).
void fillField(PCT* window, WORD element, MdDisplayCell* cells) {
  FieldCells c = cellsOf(window, element);
  for (WORD i = 0; i < c.count; ++i) {
    // The old pair is kept since the output of text must not undo the look the field already has.
    // The attribute letters are applied afterwards, and their blanks rely on reverse, hidden and
    // underline still being there.
    const MdCellPair old = c.states[i];
    MdCellPair fresh{};
    MdwFillCells(cells + i, 1, c.characters + i, c.colours + i, &fresh, c.blocks + i);
    BYTE flags = static_cast<BYTE>((fresh.flags & 0x7F) | (old.flags & MD_AT_REVERSE));
    // New marks replace the old ones as a group: with old marks 0x20 and a new 0x10 the result is
    // 0x10, and with no new marks 0x20 stays.
    if (!(fresh.flags & 0x70)) flags |= old.flags & 0x70;
    c.states[i] = {flags, static_cast<BYTE>((old.attribute & ~0x90) | (fresh.attribute & 0x90))};
  }
  MdfWindowItem2(window, element)->flags &= static_cast<BYTE>(~MD_IT2_INITIAL);
}

// The hyperlink test: the text handed on ends before the URL's blank.
WORD hyperlink(PCT* window, WORD element, const BYTE* data, WORD length, int wide) {
  WCT* session = sessionOf(window);
  MdIttElement* item = MdfWindowItem(window, element);
  const MdItt2Element& e = *MdfWindowItem2(window, element);
  MdWindowForm* wf = wfOf(window);
  // The mark is cleared before any test, so a field that had a link loses it when the new data has
  // none.
  item->it_stflg &= static_cast<BYTE>(~MD_IT_HYPERLINK);
  if (!switchOn(session, MD_SW_HYPERLINK) || (session->sessionOptions & kNoHyperlinks) || hasButton(item) ||
      (e.attributes.type & 0xF0) != 0x20 || !data)
    return length;
  DWORD rest = 0;
  const BYTE* url = MdfFindUrl(data, length, &rest, session->recordCodeKind, wide);
  if (!url) return length;
  item->it_stflg |= MD_IT_HYPERLINK;
  // The data is stored at the same offset it has in the record, and only if the whole field fits
  // into the links buffer.
  if (wf->buffers[MD_WB_LINKS].data && e.dataOffset != MD_NO_RECORD &&
      e.dataOffset + length <= wf->buffers[MD_WB_LINKS].size)
    std::memcpy(static_cast<BYTE*>(wf->buffers[MD_WB_LINKS].data) + e.dataOffset, data, length);
  // One blank before the URL is left out as well: a URL at byte 12 gives a length of 11, or 10
  // with two-byte characters.
  return static_cast<WORD>(url - data - (wide ? 2 : 1));
}

// Character, mixed and length-prefixed data into the work cells and the
// buffers; -1 when the conversion fails.
LONG outputText(PCT* window, WORD element, const BYTE* data, WORD length, int type, char control = ' ') {
  WCT* session = sessionOf(window);
  const MdItt2Element& e = *MdfWindowItem2(window, element);
  // These cells are the window's work area, not a buffer of this call, so their content holds only
  // until the next field uses it. fillField copies them into the window's buffers at the end.
  MdDisplayCell* cells = MdfWindowWork(window);
  const WORD count = e.cells;
  BYTE fill[512];
  MdfBlankCells(cells, count);
  if (!data) {
    fillField(window, element, cells);
    return 0;
  }
  length = hyperlink(window, element, data, length, 0);
  // The null default needs room in the local fill buffer; a field longer than 512 bytes goes on
  // with its data unchanged.
  if (length <= sizeof fill) data = MdfDefaultWhenNull(window, element, data, length, fill);
  const BYTE nullMarker = session && session->recordCodeKind == 5 ? kVudNullMarker : kNullMarker;
  LONG result = 0;
  if (e.outputKind == 3 && length && data[0] == nullMarker) {
    // After the marker the rest of the data is not read, and the null field counts as a success.
    MdfBlankCells(cells, count);
  } else if (MdfCellsFromRecord(window, data, length, cells, count, 0) < 0) {
    MdfBlankCells(cells, count);
    // A failed conversion is reported, but the field still goes through to the buffers as blanks,
    // so no half-converted text is shown.
    result = -1;
  }
  MdfBlankEmptyCells(cells, count);
  // Justifying comes after empty cells have been made blanks. The session's edit-space flag
  // decides which kinds of blank may be moved to the left side.
  if (e.attributes.justify & 0x01)
    MdfRightJustify(session, cells, count, session && (session->flags2 & kEditSpace) ? MD_BLANK_EMPTY : MD_BLANK_ANY);
  const MdFieldAttributes& a = e.attributes;
  if (a.flags & MD_FA_MARKS) {
    // The marks come from one of two words, by output kind. Bits 0x10 and 0x20 change places on
    // the way: 0x0010 asks for tall cells and 0x0020 for wide ones.
    const WORD word = (e.outputKind == 1 || e.outputKind == 3) ? a.marks2 : a.marks;
    BYTE marks = 0;
    if (word & 0x0010) marks |= 0x20;
    if (word & 0x0020) marks |= 0x10;
    // Mixed data is only marked, and only when all its cells are double. Other types have their
    // characters really spread over two cells.
    if (type == 3)
      MdfMarkWidth(cells, count, static_cast<BYTE>((marks & 0x10 ? 1 : 0) | (marks & 0x20 ? 2 : 0)));
    else if (marks)
      MdfWidenCells(cells, count, marks);
  }
  // Mixed data: pairs of blanks become the session's double-byte blank
  // (not for single-byte conversion, "A"), and the double-byte characters
  // of EUC and VUD records are marked.
  if (type == 3 && control != 'A' && !isUnicode(session)) MdfPairBlanks(session, cells, count, 0);
  if (e.lines > 1) MdfWrapDoubleByte(cells, count, count, e.cellsPerLine, a.firstColumn);
  if (type == 3) MdfMarkDbCells(window, cells, count);
  fillField(window, element, cells);
  return result;
}

// A length-prefixed field: a 2-byte length before the text, or (MIXLENG N)
// the text without its trailing blanks.
LONG outputVarText(PCT* window, WORD element, const BYTE* data, WORD room) {
  WCT* session = sessionOf(window);
  // Missing data, a room too short for the prefix and a prefix that is too large all end in a
  // blank field with result 0.
  if (!data) return outputText(window, element, nullptr, 0, 4);
  WORD length;
  const BYTE* text;
  if (session && (session->flags2 & kNoLength)) {
    // The blank is 0x40 in records of kind 5 and 0x20 in the others. Text made of blanks alone
    // ends with length 0.
    const BYTE blank = session->recordCodeKind == 5 ? 0x40 : 0x20;
    length = room;
    while (length && data[length - 1] == blank) --length;
    text = data;
  } else {
    if (room < 2) return outputText(window, element, nullptr, 0, 4);
    const bool lowFirst = session && (session->flags2 & kLengthOrder);
    // The session's flag decides the byte order: the bytes 01 02 mean 258 with the high byte first
    // and 513 with the low byte first.
    length = lowFirst ? static_cast<WORD>(data[0] | data[1] << 8) : static_cast<WORD>(data[0] << 8 | data[1]);
    text = data + 2;
    // The prefix comes from the record, so it is checked before the text is read: with a room of
    // 10 at most 8 bytes can follow, and a length of 9 blanks the field.
    if (length > room - 2) return outputText(window, element, nullptr, 0, 4);
  }
  return outputText(window, element, text, length, 4);
}

}  // namespace

// Lets other parts put cells into the buffers under the same rules. The array must hold as many
// cells as the item has.
void MdfCopyFieldCells(PCT* window, WORD element, MdDisplayCell* cells) { fillField(window, element, cells); }

namespace {

// The plain-write output of a field's data by its data type; the form's
// initial value in place of the data on a first output.
LONG outputData(PCT* window, const BYTE* part, const BYTE* data, WORD element, bool firstRule) {
  MdItt2Element* e = MdfWindowItem2(window, element);
  const MdFitElement& fit = window->form->fitElements[element];
  WORD length = e->dataLength;
  const Letters l = lettersOf(window, part);
  // The form's initial value replaces the record's data on the window's first output, unless the
  // control letter is 'K'. MdfOutputFieldData passes false and so does without it.
  if (firstRule && wfOf(window)->firstOutput && l.control != 'K') {
    // The offset is stored with its high byte first.
    const WORD initial = static_cast<WORD>(fit.fie_bsctbl[MD_ITEM_INITIAL] << 8 | fit.fie_bsctbl[MD_ITEM_INITIAL + 1]);
    if (initial != MD_NO_OFFSET) {
      MdFormView view;
      if (MdfFormViewOf(window->form->definition, window->form->work, &view) == 0) {
        // The value is a length byte followed by its text. If the form cannot be read, the
        // record's data stays in use.
        const BYTE* v = view.terms[MD_TERM_INITIAL].data + initial;
        data = v + 1;
        // The initial value is cut to the field: 12 bytes in a field of 8 give 8. A field length
        // of 0 sets no limit.
        length = std::min<WORD>(v[0], length ? length : v[0]);
        e->flags |= MD_IT2_INITIAL;
      }
    }
  }
  e->flags &= static_cast<BYTE>(~(MD_IT2_REDRAW | MD_IT2_HIGHLIGHT | MD_IT2_MARK));
  // The low half of the type selects the output; a type not listed puts out nothing and reports 0.
  switch (e->attributes.type & 0x0F) {
    case 1: return MdfOutputNumeric(window, part, data, element);
    case 2: return outputText(window, element, data, length, 2);
    case 3: return outputText(window, element, data, length, 3, l.control);
    case 4: return outputVarText(window, element, data, length);
    default: return 0;
  }
}

void markOutput(PCT* window, WORD element) {
  MdIttElement* item = MdfWindowItem(window, element);
  const MdItt2Element* e = MdfWindowItem2(window, element);
  // Only a field on the page being shown is marked for drawing, in the item and in the cell map.
  // Fields of other pages are just noted as output.
  if (e->page == window->currentPage) {
    item->it_stflg |= MD_IT_REDRAW;
    MdfMarkFieldCells(window, element, e->cells, MD_MAP_OUTPUT, true);
  }
  item->it_stflg |= MD_IT_OUTPUT;
}

}  // namespace

// Puts one field out by the window's write kind: attributes alone, block colours alone, or data
// with attributes. A failing step does not stop the later ones; it only makes the result -1.
LONG MdfOutputField(PCT* window, MpFeedbackArea* feedback, const BYTE* part, const BYTE* data, WORD element) {
  MdWindowForm* wf = wfOf(window);
  MdIttElement* item = MdfWindowItem(window, element);
  const Letters l = lettersOf(window, part);
  // 1. "X": the field is left alone (its controls shown with the form's
  // mode and colours).
  if (wf->settings.attributePartLength && l.control == 'X') {
    if (hasControls(item)) {
      // 'M' is no mode letter, so the form's blink and reverse are taken, as are its colours. The
      // field is not marked as output on this path.
      static const BYTE kForm[6] = {'X', 'M', 'M', ' ', ' ', 'M'};
      MdfApplyAttributes(window, kForm, element, false);
      MdfShowFieldControls(window, element);
    }
    return 0;
  }
  bool failed = false;
  switch (wf->writeKind) {
    case 2:
      MdfApplyAttributes(window, part, element, false);
      if (hasControls(item)) failed = MdfShowFieldControls(window, element) != 0;
      break;
    case 3: MdfApplyBlockColour(window, part, element); break;
    default: {
      // The order matters. The text goes in first, then the attributes, whose hidden bit decides
      // whether the controls are shown. Character tables and highlighting come last because they
      // override the field's colours.
      failed = outputData(window, part, data, element, true) != 0;
      MdfApplyAttributes(window, part, element, wf->freshWrite);
      if (hasControls(item) && MdfShowFieldControls(window, element) != 0) failed = true;
      if ((wf->options & kOptCharTables) && feedback)
        MdfApplyCharAttrs(window, element, static_cast<const void* const*>(feedback->charAttributeTables));
      if ((wf->options & kOptHighlight) && feedback) {
        FieldCells c = cellsOf(window, element);
        MdfHighlightChar(c.characters, c.colours, c.states, MdfVisibleCells(window, element),
                         feedback->highlightCharacter, feedback->highlightColour, defaultLetter(window->session));
      }
      break;
    }
  }
  // Marked after the attributes, which need to see whether an earlier output took place. A field
  // that failed is marked as well.
  markOutput(window, element);
  return failed ? -1 : 0;
}

// Writes data and attributes whatever the window's write kind, with no 'X' test, initial value,
// character tables or highlighting. Blank letters keep the look of a field that was output before.
LONG MdfOutputFieldData(PCT* window, const BYTE* part, const BYTE* data, WORD element) {
  bool failed = outputData(window, part, data, element, false) != 0;
  MdfApplyAttributes(window, part, element, false);
  if (hasControls(MdfWindowItem(window, element)) && MdfShowFieldControls(window, element) != 0) failed = true;
  markOutput(window, element);
  return failed ? -1 : 0;
}

namespace {

const BYTE* partOf(PCT* window, const BYTE* record, WORD element) {
  const MdItt2Element* e = MdfWindowItem2(window, element);
  // Without a record or an attribute offset the result is null, which the output reads as blank
  // letters. A null from dataOf likewise gives a blank text field.
  return record && e->attributeOffset != MD_NO_RECORD ? record + e->attributeOffset : nullptr;
}
const BYTE* dataOf(PCT* window, const BYTE* record, WORD element) {
  const MdItt2Element* e = MdfWindowItem2(window, element);
  return record && e->dataOffset != MD_NO_RECORD ? record + e->dataOffset : nullptr;
}

}  // namespace

// Goes on after a field that fails, so the remaining fields are still put out, and returns -1 at
// the end if any of them failed.
LONG MdfOutputAllFields(PCT* window, MpFeedbackArea* feedback, const BYTE* record) {
  MdWindowForm* wf = wfOf(window);
  LONG result = 0;
  long cursor = -1;
  for (WORD k = 0; k < wf->elements; ++k) {
    const BYTE kind = MdfWindowItem2(window, k)->outputKind;
    if (kind == MD_OUT_IMAGE) continue;
    LONG r = kind == MD_OUT_FIXED ? MdfOutputFixedField(window, k)
                                  : MdfOutputField(window, feedback, partOf(window, record, k), dataOf(window, record, k), k);
    if (r != 0) result = -1;
    // Remembers the last field of kind 1 or 2, which is then named in the feedback; fixed fields
    // and other kinds do not count.
    if (kind == 1 || kind == 2) cursor = k;
  }
  if (feedback) {
    // All three results are cleared first, so a program finds either the field and item number or
    // the group name, not one left from an earlier call.
    std::memset(feedback->groupNameOut, 0, sizeof feedback->groupNameOut);
    feedback->fieldNumberOut = 0;
    feedback->itemNumberOut2 = 0;
    if (cursor >= 0 && wf->settings.addressing == 2) {
      feedback->fieldNumberOut = window->form->fitElements[cursor].fie_fldtnum;
      feedback->itemNumberOut2 = window->form->fitElements[cursor].fie_itno;
    } else if (cursor >= 0) {
      // Group-addressed: the group that holds the last item.
      const char* name = MdfWindowItem2(window, WORD(cursor))->attributes.name;
      // An empty or blank group name is not copied, and the feedback stays zero.
      if (name[0] && name[0] != ' ') std::memcpy(feedback->groupNameOut, name, sizeof feedback->groupNameOut);
    }
  }
  return result;
}

// Returns -1 if a field failed, otherwise the first listed element that carries the redraw mark,
// counted from 1, or 0 if none does. For elements 4 and 7 with only 7 marked, the result is 8.
LONG MdfOutputFieldList(PCT* window, MpFeedbackArea* feedback, const BYTE* record, const WORD* elements, WORD count,
                        const char* groupName) {
  LONG first = 0;
  bool failed = false;
  for (WORD i = 0; i < count; ++i) {
    const WORD k = elements[i];
    const BYTE kind = MdfWindowItem2(window, k)->outputKind;
    if (kind > MD_OUT_FIXED) continue;
    const LONG r = kind == MD_OUT_FIXED ? MdfOutputFixedField(window, k)
                                        : MdfOutputField(window, feedback, partOf(window, record, k),
                                                         dataOf(window, record, k), k);
    if (r != 0) failed = true;
    if (!first && (MdfWindowItem(window, k)->it_stflg & MD_IT_REDRAW)) first = k + 1;
  }
  if (feedback && wfOf(window)->settings.addressing == 1) {
    feedback->fieldNumberOut = 0;
    feedback->itemNumberOut2 = 0;
    std::memset(feedback->groupNameOut, 0, sizeof feedback->groupNameOut);
    // Copies six bytes whatever the name's length, so the caller's name must be at least that
    // long.
    if (groupName) std::memcpy(feedback->groupNameOut, groupName, 6);
  }
  return failed ? -1 : first;
}

LONG MdfOutputFixedField(PCT* window, WORD element) {
  MdIttElement* item = MdfWindowItem(window, element);
  const MdItt2Element& e = *MdfWindowItem2(window, element);
  const BYTE type = e.attributes.type;
  // Types with both bits 0x01 and 0x04, such as 5 or 7, are passed over without output.
  if ((type & 0x01) && (type & 0x04)) return 0;
  // A fixed field needs to be put out only once, as its text comes from the form. Types 0x0B and
  // 0x0C are the exception and are done again on each call.
  if ((item->it_stflg & MD_IT_OUTPUT) && (type & 0x0F) != 0x0B && (type & 0x0F) != 0x0C) return 0;
  const BYTE* c = window->form->fitElements[element].fie_exttbl;
  MdDisplayCell* cells = MdfWindowWork(window);
  MdfBlankCells(cells, e.cells);
  if (c) {
    // The constant is a length byte followed by its text. The hyperlink test may shorten it, and
    // it is cut to the field's cells; a field without a constant starts out blank.
    const WORD length = hyperlink(window, element, c + 1, c[0], 0);
    // The form's constants are in the display code.
    MdwSjisToCells(c + 1, std::min<WORD>(length, e.cells), cells, e.cells, 0);
  }
  // Date and time fields show the local time in their placeholders (the
  // edit pattern display keeps them).
  const WCT* session = sessionOf(window);
  const MdWindowInfo* info = session ? session->windowInfo : nullptr;
  const bool pattern = info && MdfSwitchOn(info, MD_SW_EDITPAT);
  if (!pattern && ((type & 0x0F) == MD_TYPE_DATE || (type & 0x0F) == MD_TYPE_TIME))
    MdfFillDateTime(cells, e.cells, type, e.attributes.editFlags, info);
  MdfBlankEmptyCells(cells, e.cells);
  fillField(window, element, cells);
  // Applied after the text, so that the form's marks and colours replace whatever the cells
  // brought with them.
  MdfApplyFormAttributes(window, element);
  markOutput(window, element);
  return 0;
}

// Scope 1 runs through all the window's elements and does not read the list; any other scope takes
// the listed ones. Elements that are not fixed are skipped, and the first failure ends the run.
LONG MdfOutputFixedFields(PCT* window, int scope, const WORD* elements, WORD count) {
  MdWindowForm* wf = wfOf(window);
  const WORD n = scope == 1 ? wf->elements : count;
  for (WORD i = 0; i < n; ++i) {
    const WORD k = scope == 1 ? i : elements[i];
    if (MdfWindowItem2(window, k)->outputKind != MD_OUT_FIXED) continue;
    if (MdfOutputFixedField(window, k) != 0) return -1;
  }
  return 0;
}
