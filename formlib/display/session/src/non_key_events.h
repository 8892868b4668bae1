// The input events of a read that are not keys: menu commands, button
// controls, scrolling, mouse clicks and drags on fields, card and barcode
// data and the touch panel; the help key (help file or hyperlink), the
// opening or posting of hyperlinks, and the two redraw steps of a field
// change (docs/display-events.md).
#pragma once

#include "event_queue.h"
#include "window_layer.h"

// The handlers read the queued event as event_queue.h lays it out: a
// menu's command and a button's control index in the event word, a
// button's notification bits in the detail byte, a scroll's direction bits
// in the input kind byte and a thumb's position in the length word, a
// mouse event's action, button, field and place in the field, a device's
// kind (MD_DEVICE_INPUT_CARD or _BARCODE) with its data block and length.
// Notification bits of a button event.
#define MD_BUTTON_CHECKED 0x01
#define MD_BUTTON_UNCHECKED 0x02
// Axes of a thumb event.
#define MD_THUMB_HORIZONTAL 1
#define MD_THUMB_VERTICAL 2

// Completion kinds that these handlers set, beside read_completion.h's.
#define MD_END_FULL_FIELD 4    // "E000" or "E100"
#define MD_END_CHECKED 9       // a selection key, the field selected
#define MD_END_UNCHECKED 10    // a selection key, the field deselected
#define MD_END_BARCODE 13      // "BCR0"
#define MD_END_MOUSE_KEY 14    // the key of LMOUSE, MMOUSE or RMOUSE
#define MD_END_NEXT_FIELD 16   // stop only: the next input field
#define MD_END_OTHER_FIELD 32  // stop only: targetField (and keptClick) becomes current

// The handlers: 0 done (the input going on or ended), -1 failure; a
// refused event sounds the error sound and answers its result.
LONG MdfMenuEvent(PCT* io, BYTE* event);
LONG MdfButtonEvent(PCT* io, BYTE* event);
LONG MdfScrollEvent(PCT* io, BYTE* event);
LONG MdfMouseEvent(PCT* io, BYTE* event);
LONG MdfDeviceEvent(PCT* io, BYTE* event);
LONG MdfTouchEvent(PCT* io, BYTE* event);

// The help key: 1 handled, 0 the field and the form define no help, -1
// the URL could not be made, opened or posted, -2 no memory.
LONG MdfHelpKey(PCT* io);
// 2 when the form's help file is "*URL*" in the session's code, 1 another
// help file, 0 none.
int MdfIsUrlHelp(PCT* io);
// The help keyword opened as a hyperlink: MdfOpenLink's answers.
LONG MdfOpenHelpUrl(PCT* io);
// The code of a link text handed to MdfOpenLink.
#define MD_LINK_RECORD_CODE 0   // the session's record code (a field's data)
#define MD_LINK_DISPLAY_CODE 1  // the display code already (a form's constant)
#define MD_LINK_UCS2 2          // UCS-2 (Unicode sessions)
// Opens a link text (in the code MD_LINK_* names) of
// a field (-1 none) through the shell, or posts it to the session's
// notification window as a hyperlink notice: 0, -1 no memory, -2 no URL
// could be made (or one that the base or the schemes refuse), -3 the
// shell could not open it, -4 the notice could not be posted.
LONG MdfOpenLink(PCT* io, const BYTE* text, WORD length, long field, int unicode);
// The session's hyperlink notices given back to the heap (session close).
void MdfFreeHyperlinkNotices(WCT* session);

// The window information's edit options (kinds 1 to 4): 1 when the
// option group is off or names none of them, else whether the kind's
// option is on; its input options (kinds 1 to 4): whether the group is on
// with the kind's option. A kind outside 1 to 4 answers 0 in the group.
int MdfTestEditOption(const MdWindowInfo* info, int kind);
int MdfTestInputOption(const MdWindowInfo* info, int kind);

// The field's cells drawn again from the window's planes, in its window
// (its block window when the window has blocks): 0, or -1.
LONG MdfRedrawFieldText(PCT* io, WORD element);
// The ruled lines and boxes (and the 3-D field frames when the session
// draws them) within what a window or block shows: 0, or -1.
LONG MdfRedrawWindowLines(PCT* window);
