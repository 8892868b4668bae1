// The internal requests of an I/O window (io_internal_requests.cpp) and
// the field step they share with the input loop (input_step.cpp).
#pragma once

#include "window_layer.h"

// Internal request operations: class 3 (sent by the frame side, and the
// input step that a read posts itself) and the two cancels of class 0.
#define MD_OP_INPUT_STEP 1
#define MD_OP_SET_ORIGIN 2
#define MD_OP_PAGE_KEY 3
#define MD_OP_FRAME_RESIZED 4
#define MD_OP_REPAINT_MARKS 5
#define MD_OP_CLOSE_INPUT 6
#define MD_CANCEL_ONE 16
#define MD_CANCEL_ALL 32

// Each handler gets the window (a block window stands for its I/O window)
// and leaves its reply in the node.
void MdfSetWindowOrigin(PCT* window, MdRequestNode* node);
// Replies 0 (not shown), 1 (no page that way), 2 (page turned), 3 (the
// read ended and the page can move on), 4 (repaint failed).
void MdfPageKey(PCT* window, MdRequestNode* node);
void MdfFrameResized(PCT* window, MdRequestNode* node);
// Replies 1 when a repaint failed, else 0.
void MdfRepaintMarks(PCT* window, MdRequestNode* node);
void MdfCloseInput(PCT* window, MdRequestNode* node);
// Replies 0, 1 (no read, or the cancel's key is unknown), 2 (error fields
// shown, the read goes on), 255.
void MdfCancelInput(PCT* window, MdRequestNode* node);

// Step bytes of the input step request.
#define MD_STEP_FIRST 1  // the first step of a read
#define MD_STEP_FIELD 2  // the step after a field change
#define MD_STEP_WAKE 4   // a wake-up by an event

// The input event loop of the read running in the window; 0, or the
// result of the completion posted by its failure path.
LONG MdfInputStep(PCT* io, MdRequestNode* node);
// Posts the window an input step; 0, -1 when the post failed, -2 no node.
LONG MdfPostInputStep(PCT* io, BYTE step, BYTE flags);

// Tidies the current field before the input moves on or ends; 0, -1.
int MdfLeaveField(PCT* io);
// Makes the request's target field current (completion kinds 16, 32, 48
// and 64) and posts the step after a field change: 0, -1 failure, -2 no
// node.
LONG MdfNextField(PCT* io);
// After a scroll or a resize: the caret moved to a character of its field
// that the view shows, or the input to the nearest field towards the
// view; 1 when the input moved to another field, else 0.
int MdfKeepCaretVisible(PCT* io);
// Attaches the window's pending menu (operation 9).
#define MD_OP_ATTACH_MENU 9
void MdfAttachPendingMenu(PCT* window, MdRequestNode* node);
