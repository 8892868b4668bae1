// The internal requests of an I/O window (io_internal_requests.cpp) and
// the field step they share with the input loop (input_step.cpp).
#pragma once

#include "window_layer.h"

// Internal request operations: class 3 (sent by the frame side) and the
// two cancels of class 0.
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

// Tidies the current field before the input moves on or ends; 0, -1.
int MdfLeaveField(PCT* io);
