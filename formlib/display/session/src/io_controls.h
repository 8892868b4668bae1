// The I/O window's control handlers beyond the window's place, pages,
// scrolling, cursor and selections (window_form.h): the activation round
// of the frame's "#PAN" AP and AR, the window's menu controls and key
// masks, image clearing and the screen inquiry.
#pragma once

#include "window_form.h"

// The state bit of a window that waits while another window is selected
// ("#PAN" AP): its input loop leaves the session's events queued.
#define MD_PCT_WAITING 0x0008
// The mark of a button control that "MASK" disabled: a read's start keeps
// it disabled (with MD_CONTROL_DISABLED, which "MASK" also sets).
#define MD_CONTROL_MASKED 0x04

// The frame's partition round (class 2, operation 3): sub-operation 5
// disables the window (it waits), 6 enables it and, with the request's
// data flag 1, activates it; a read waiting in it is woken to take the
// events queued meanwhile. The reply byte is 1 when the change failed.
void MdfIoDeactivate(PCT* window, MdRequestNode* node);
void MdfIoActivate(PCT* window, MdRequestNode* node);

// Menus of the window (io_menus.cpp); each sets the request's return code
// and gives 0 or -1. A key-group menu is a menu built from a definition
// (its items carry key names); a menu loaded from a menu library names its
// items by number.
// "#CGM" replacing an attached menu detaches it and posts its request to
// the window again (MdfIoControl then gives MD_CONTROL_POSTED_AGAIN: the
// request is neither completed nor freed); the second pass attaches.
#define MD_CONTROL_POSTED_AGAIN (-101)
LONG MdfChangeMenu(PCT* window, MdRequestNode* node);
LONG MdfDeleteMenu(PCT* window, MdRequestNode* node);
LONG MdfMenuItemsGrey(PCT* window, MdRequestNode* node);
LONG MdfMenuItemsCheck(PCT* window, MdRequestNode* node);
LONG MdfMenuItemsHook(PCT* window, MdRequestNode* node);
LONG MdfMenuGroup(PCT* window, MdRequestNode* node);
// "##PF" and "##PN" (operations 18 and 19, sub-operation 2) and "MASK"
// copied from the frame: the reply byte is 1 when the change failed.
void MdfFunctionKeyMenu(PCT* window, MdRequestNode* node);
void MdfMaskControl(PCT* window, MdRequestNode* node);
// The button controls "MASK" disabled, disabled again after a read's
// start enabled its scope's controls.
void MdfKeepMaskedControlsDisabled(PCT* window);
// The window's menu: the one "#CGM" attached, else its form's own menu;
// null for none.
MdMenuRecord* MdfWindowMenu(PCT* window);

// "CVD ": the shown pictures of the request's image items cleared.
LONG MdfClearImageData(PCT* window, MdRequestNode* node);

// The caller's inquiry block of "#ISC" (feedback inquiryBlock): the line
// and the item it asks about, the flags of "VW" (0x01 the first field of
// the line, 0x02 the last), the answer (an item number, or a group number
// with 0x4000) with the field number of its field, then for "VW" the field
// number, item number and column (within the field) of the first and of
// the last input field found on the line.
struct MdInquiryBlock {
  WORD line;
  WORD item;
  BYTE flags;
  BYTE reserved;
  WORD result;
  WORD resultField;
  WORD firstField, firstItem, firstColumn;
  WORD lastField, lastItem, lastColumn;
};
static_assert(sizeof(MdInquiryBlock) == 22);
LONG MdfInquireScreen(PCT* window, MdRequestNode* node);

// Graph and OLE items (image_items.cpp): a graph item drawn by the graph
// library from the data file its data names; the OLE object of an item
// activated with the verb its data gave; an OLE change notice (request
// code 208, the picture item in the event's x) repainting the item; every
// shown picture of the window given back.
LONG MdfShowGraphItem(PCT* window, MpFeedbackArea* feedback, const BYTE* data, WORD element);
LONG MdfActivateOleItem(PCT* window, WORD element);
LONG MdfRepaintOleItem(PCT* window, MdRequestNode* node);
LONG MdfFreeShownImages(PCT* window, MpFeedbackArea* feedback);
