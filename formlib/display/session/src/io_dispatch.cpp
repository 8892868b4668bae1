// The I/O window's dispatcher: reads and writes that the frame side handed
// over with their form bound, controls, internal requests and window
// events. Writes go to the data write of the window, which keeps the form
// it shows; reads start their input (read_request.cpp), controls go to the
// window's control handlers and internal requests to their handlers
// (io_internal_requests.cpp), window events to their handlers
// (window_events.cpp). Controls without a handler are refused with "CX",
// giving the bound form back. The one
// control of the I/O window that lives here is the search-table lookup
// "#SPR".
#include "frame_dispatch.h"
#include "io_controls.h"
#include "io_internal_requests.h"
#include "read_request.h"
#include "window_events.h"
#include "window_form.h"

#include <cstring>
#include <string>

namespace {

HWND notifyOf(const WCT* session, const MpFeedbackArea* feedback) {
  HWND window = feedback ? reinterpret_cast<HWND>(static_cast<ULONG_PTR>(feedback->notifyWindow)) : nullptr;
  return window ? window : session->notifyWindow;
}

void giveFormBack(WCT* session, MdRequestNode* node) {
  auto* form = static_cast<MEDT*>(node->body.request.boundObject);
  if (form && (node->body.request.dataFlags & 0x01)) MdfReleaseForm(session, form);
  node->body.request.boundObject = nullptr;
}

void complete(WCT* session, MdRequestNode* node, WORD kind) {
  MpFeedbackArea* feedback = node->body.request.feedbackArea;
  if (node->body.key.routing & MD_ROUTE_SYNC) return;
  HWND notify = notifyOf(session, feedback);
  MdfCompleteRequest(session, &notify, feedback, kind);
}

// The data write keeps the bound form in the window; the completion is
// posted whatever the outcome.
void ioWrite(WCT* session, MdRequestNode* node, PCT* window) {
  MdfIoWrite(window, node);
  complete(session, node, MD_COMPLETION_WRITE);
}


WORD be16(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }

constexpr BYTE kSearchTable = 37;

void ioControl(WCT* session, MdRequestNode* node, PCT* window) {
  if (node->body.key.op.operation == kSearchTable) {
    window->stateFlags &= ~MD_PCT_WRITE_PENDING;
    MdfSearchTable(window, node);
    complete(session, node, MD_COMPLETION_WRITE);
    return;
  }
  window->stateFlags &= ~MD_PCT_WRITE_PENDING;
  // The controls of the window's own handlers; the others are refused. A
  // control that posted its request again completes on its second pass.
  const LONG handled = MdfIoControl(window, node);
  if (handled == MD_CONTROL_POSTED_AGAIN) return;
  if (handled == MD_CONTROL_NOT_HANDLED) MdfSetCode(node->body.request.feedbackArea, 'C', 'X', 3002);
  complete(session, node, MD_COMPLETION_WRITE);
}

// The item section: the entries are compared with the current data of the
// item the table's head names (the first field whose item group name it
// is): mode 0 from the left, the rest of the item blank; mode 1 from the
// right, the item before them "0". The winner's result offset, or -1.
int itemSectionWinner(const PCT* window, const MdTerm& t) {
  const WORD section = be16(t.data + 20);
  const MEDT* form = window->form;
  if (!section || !form || !form->fit || !MdfWindowFormOf(window)) return -1;
  const BYTE* name = t.data + 4;
  if (name[6] != ' ' || name[7] != ' ') return -1;  // item group names have six characters
  int element = -1;
  for (WORD e = 0; e < form->fit->elementCount && element < 0; ++e)
    if (std::memcmp(MdfFieldAttributesOf(form, e).name, name, 6) == 0) element = e;
  if (element < 0) return -1;
  const MdIttElement* item = MdfWindowItem(window, WORD(element));
  const WORD* cells = MdfWindowCharacters(window) + item->it_dbaddr;
  std::string data(item->it_aleng, ' ');
  for (WORD i = 0; i < item->it_aleng; ++i) data[i] = static_cast<char>(cells[i] & 0xFF);
  const BYTE mode = t.data[section + 2];
  DWORD entry = section + 8u;
  for (WORD n = be16(t.data + section); n; --n) {
    const WORD length = be16(t.data + entry);
    const std::string wanted(reinterpret_cast<const char*>(t.data + entry + 4), length);
    entry += 4u + length;
    if (length > data.size()) continue;
    const bool match = mode == 1 ? data.compare(data.size() - length, length, wanted) == 0 &&
                                       data.find_first_not_of('0') >= data.size() - length
                                 : data.compare(0, length, wanted) == 0 &&
                                       data.find_first_not_of(' ', length) == std::string::npos;
    if (match) return be16(t.data + entry - length - 2);
  }
  return -1;
}

void ioInternal(MdRequestNode* node, PCT* window) {
  switch (node->body.key.op.operation) {
    case MD_OP_INPUT_STEP: MdfInputStep(window, node); break;
    case MD_OP_SET_ORIGIN: MdfSetWindowOrigin(window, node); break;
    case MD_OP_PAGE_KEY: MdfPageKey(window, node); break;
    case MD_OP_FRAME_RESIZED: MdfFrameResized(window, node); break;
    case MD_OP_REPAINT_MARKS: MdfRepaintMarks(window, node); break;
    case MD_OP_CLOSE_INPUT: MdfCloseInput(window, node); break;
    case MD_OP_ATTACH_MENU: MdfAttachPendingMenu(window, node); break;
    case MD_CANCEL_ONE:
    case MD_CANCEL_ALL: MdfCancelInput(window, node); break;
    default: node->reply = MD_REPLY_REFUSED; break;
  }
}

}  // namespace

void MdfSearchTable(PCT* window, MdRequestNode* node) {
  MpFeedbackArea* f = node->body.request.feedbackArea;
  MpCheckBuffers& c = f->check;
  if (!c.searchResult) return MdfSetCode(f, 'F', '2', 900);
  MdFormView view;
  const MEDT* form = window->form;
  if (!form || MdfFormViewOf(form->definition, form->work, &view) != 0 || !view.terms[MD_TERM_SEARCH].length)
    return MdfSetCode(f, 'B', '2', 902);
  // The table passed MdfCheckFormTerms when the form was loaded.
  const MdTerm& t = view.terms[MD_TERM_SEARCH];
  int winner = -1;
  if (const WORD keys = be16(t.data + 24)) {
    DWORD entry = keys + 8u;
    for (WORD n = be16(t.data + keys); n && winner < 0; --n) {
      const WORD length = be16(t.data + entry);
      if (length >= 4 && std::memcmp(t.data + entry + 4, f->keyName, 4) == 0) winner = be16(t.data + entry + 2);
      entry += 4u + length;
    }
  }
  if (winner < 0) winner = itemSectionWinner(window, t);
  const WORD fallback = be16(t.data + 12);
  if (winner < 0 && fallback) {
    const BYTE* d = t.data + fallback + 8;
    if (d[0] || d[1] || d[2] || d[3]) winner = fallback + 8;
  }
  if (winner < 0) return MdfSetCode(f, 'B', '3', 903);
  const WORD size = static_cast<WORD>(be16(t.data + winner) + 4);
  if (c.searchCapacity < size) return MdfSetCode(f, 'B', '1', 901);
  std::memcpy(c.searchResult, t.data + winner, size);
  MdfSetCode(f, '0', '0', 904);
}

void MdfIoDispatch(WORD code, MdRequestNode* node, WCT* session, PCT* window) {
  if (node->cancelled & 0x01) {
    giveFormBack(session, node);
    if (!(node->keepNode & 0x01)) MdfFreeNode(session, node);
    return;
  }
  const BYTE routing = node->body.key.routing;
  // The frame side's internal requests (notices and read cancels); the
  // API's controls for the window travel with the same routing bytes.
  const bool internal = (routing == MD_INTERNAL_SENT || routing == MD_INTERNAL_POSTED) &&
                        node->body.key.requestClass != MD_CLASS_CONTROL;
  if (code == MD_CODE_REQUEST && node->kind == MD_NODE_REQUEST && internal) {
    // The frame side's internal requests (cancels, resizes, page keys...).
    ioInternal(node, window);
  } else if (code == MD_CODE_REQUEST && node->kind == MD_NODE_REQUEST) {
    switch (node->body.key.requestClass) {
      case MD_CLASS_WRITE: ioWrite(session, node, window); break;
      case MD_CLASS_READ: MdfIoReadRequest(window, node); break;
      case MD_CLASS_CONTROL: ioControl(session, node, window); break;
      default: node->reply = MD_REPLY_REFUSED; break;
    }
  } else if (code != MD_CODE_REQUEST && code != MD_CODE_CANCEL) {
    MdfWindowEvent(code, node, window);
  }
  if (!(node->keepNode & 0x01)) MdfFreeNode(session, node);
}
