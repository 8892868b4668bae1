// The data write of an I/O window: the window prepared for the form (a new
// form, or a clear for "CL"), the record's fields into the window's buffers
// by the form's addressing and the write's scope, the page, the display
// update, the optional metafile of the window, and the completion that is
// posted whatever the outcome.
#include <cstring>

#include "display_api.h"
#include "display_trace.h"
#include "frame_dispatch.h"
#include "block_layout.h"
#include "cell_operations.h"
#include "window_form.h"

namespace {

// Carries one write request through a Write record on the stack, which MdfIoWrite fills and each
// helper updates in turn. The output helpers note there whether one element, a group or everything
// was output, and updateFlags turns those notes into the flags of the display update. The
// converter must be open before the fields are output and is closed before finish, which settles
// the page first because the update flags depend on it. A failed preparation or conversion skips
// finish, but the request's pointers are cleared on every path.
constexpr DWORD kFormSetUp = 0x0001;
constexpr DWORD kOptCallerTables = 0x0800;
constexpr DWORD kOptInitialScroll = 0x4000;
constexpr DWORD kOptRedrawAll = 0x1000;
constexpr DWORD kOptCursor = 0x2000;
// Room beyond the folder text for a separator, the form name and the extension with its NUL.
constexpr size_t kNameRoom = 260;

// The state of one write. Its pointers are borrowed from the request and the window. After a name
// search, group points into this record's own groupElements, so a copied Write would still refer
// to the first one's array.
struct Write {
  PCT* window;
  WCT* session;
  MdRequestNode* node;
  MpFeedbackArea* feedback;
  const BYTE* record;
  MEDT* form;
  MdWindowForm* wf;
  bool newForm = false;
  bool fresh = false;
  LONG result = 0;
  // Element 0 is a real element, so "none" is -1 and the tests use >= 0.
  long outputElement = -1;   // the one item output
  const WORD* group = nullptr;
  WORD groupCount = 0;
  WORD groupElements[256] = {};
  bool groupOutput = false;
  bool allOutput = false;
  // A failed output neither ends the write nor changes its return value; it only influences
  // updateFlags.
  bool outputFailed = false;
};

void code(Write& w, char a, char b, int site) { MdfSetCode(w.feedback, a, b, site); }

WORD pageToShow(const Write& w) {
  return w.feedback->pageRequest ? w.feedback->pageRequest : w.window->currentPage;
}

// A page past the end makes the write return -1 but does not stop it: with 3 pages and page 4
// requested, code CL is set, and finish still runs and keeps the current page.
bool pageCheck(Write& w, int site) {
  if (pageToShow(w) <= w.window->pageCount) return true;
  code(w, 'C', 'L', site);
  w.result = -1;
  return false;
}

// The converter of the session's record code into Shift-JIS, when it has
// one.
bool openConverter(Write& w) {
  w.wf->converter = nullptr;
  const int source = MdfRecordTextSource(w.session);
  // A negative source means that no conversion is needed, so the null converter counts as success
  // here.
  if (source < 0) return true;
  w.wf->converter = MdwOpenConversion(source, MD_CODE_SJIS, w.session);
  return w.wf->converter != nullptr;
}

bool closeConverter(Write& w) {
  MdConversionHandle* c = w.wf->converter;
  // Cleared before the close, so the window form keeps no handle even when closing fails, and a
  // second call does nothing.
  w.wf->converter = nullptr;
  return !c || MdwCloseConversion(c) == 0;
}

// VUD records: the attribute parts of the fields converted into the
// window's record copy, which the output reads from then on.
bool convertAttributeParts(Write& w) {
  MdBuffer& copy = w.wf->buffers[MD_WB_RECORD];
  const WORD length = MdfFormRecordLength(w.form);
  // Without a record, a large enough copy buffer or an attribute part length there is nothing to
  // convert, and the output goes on reading the caller's record.
  if (!w.record || !copy.data || copy.size < length || !w.wf->settings.attributePartLength) return true;
  auto* out = static_cast<BYTE*>(copy.data);
  // The whole record is copied first, because the loop replaces only the attribute parts and the
  // data parts are read from the copy too.
  std::memcpy(out, w.record, length);
  for (WORD k = 0; k < w.wf->elements; ++k) {
    const MdItt2Element* e = MdfWindowItem2(w.window, k);
    if (e->attributeOffset == MD_NO_RECORD) continue;
    const BYTE partLength = w.wf->settings.attributePartLength;
    BYTE converted[8] = {};
    MdConversionRun run{w.record + e->attributeOffset, converted, partLength, sizeof converted, 0};
    if (MdwConvertRun(w.wf->converter, &run) != 0) return false;
    // Never writes past the attribute part into the bytes after it. With a part length of 3 and 2
    // bytes of output, two bytes are replaced and the third keeps its copied value.
    std::memcpy(out + e->attributeOffset, converted, run.outputLength < partLength ? run.outputLength : partLength);
  }
  w.record = out;
  return true;
}

// Null when there is no record or the element has no attribute part in it; dataOf follows the same
// rule for the data part.
const BYTE* partOf(const Write& w, WORD k) {
  const MdItt2Element* e = MdfWindowItem2(w.window, k);
  return w.record && e->attributeOffset != MD_NO_RECORD ? w.record + e->attributeOffset : nullptr;
}
const BYTE* dataOf(const Write& w, WORD k) {
  const MdItt2Element* e = MdfWindowItem2(w.window, k);
  return w.record && e->dataOffset != MD_NO_RECORD ? w.record + e->dataOffset : nullptr;
}

void outputOne(Write& w, WORD k) {
  const MdItt2Element* e = MdfWindowItem2(w.window, k);
  LONG r;
  if (e->outputKind == MD_OUT_IMAGE)
    r = MdfOutputImageItems(w.window, w.feedback, w.record, 3, k);
  else if (e->outputKind == MD_OUT_FIXED)
    r = MdfOutputFixedField(w.window, k);
  else
    r = MdfOutputField(w.window, w.feedback, partOf(w, k), dataOf(w, k), k);
  if (r != 0) w.outputFailed = true;
  // Set even when the output failed, so that updateFlags can still send the update to this field.
  w.outputElement = k;
  if (w.node->body.key.optionBits & kOptCursor) w.feedback->itemNumberOut = w.form->fitElements[k].fie_itno;
}

// The items that carry a group name: -1 none, 1 one item (out), 0 a group
// (its elements listed).
int findItemGroup(Write& w, const char* name, WORD* one) {
  w.groupCount = 0;
  // Names are compared as exactly 6 bytes, and the list stops at 256 elements, the size of
  // groupElements.
  for (WORD k = 0; k < w.wf->elements && w.groupCount < 256; ++k)
    if (std::memcmp(MdfWindowItem2(w.window, k)->attributes.name, name, 6) == 0) w.groupElements[w.groupCount++] = k;
  if (!w.groupCount) return -1;
  *one = w.groupElements[0];
  w.group = w.groupElements;
  return w.groupCount == 1 ? 1 : 0;
}

// Scopes A, V and X output a whole class of fields; any other scope goes by the 6-byte name in the
// feedback area. A name that is not found sets code 24 and leaves the result at 0, so finish still
// runs.
void outputGroupAddressed(Write& w, char scope) {
  switch (scope) {
    case 'A':
      if (MdfOutputAllFields(w.window, w.feedback, w.record) != 0) w.outputFailed = true;
      w.allOutput = true;
      pageCheck(w, 2106);
      return;
    case 'V':
      if (MdfOutputImageItems(w.window, w.feedback, w.record, 1, 0) != 0) w.outputFailed = true;
      w.allOutput = true;
      pageCheck(w, 2110);
      return;
    case 'X':
      if (MdfOutputFixedFields(w.window, 1, nullptr, 0) != 0) w.outputFailed = true;
      w.allOutput = true;
      pageCheck(w, 2111);
      return;
    default: break;
  }
  char name[6];
  std::memcpy(name, w.feedback->recordName, 6);
  WORD one = 0;
  switch (findItemGroup(w, name, &one)) {
    case 1:
      outputOne(w, one);
      std::memcpy(w.feedback->groupNameOut, name, 6);
      break;
    case 0: {
      const LONG first = MdfOutputFieldList(w.window, w.feedback, w.record, w.group, w.groupCount, name);
      if (first < 0) w.outputFailed = true;
      w.groupOutput = true;
      // The list output answers with a one-based element: 5 becomes element 4, while 0 or a
      // negative answer leaves no element.
      w.outputElement = first > 0 ? first - 1 : -1;
      break;
    }
    default: code(w, '2', '4', 2116); return;
  }
  pageCheck(w, 2119);
}

void outputByNumber(Write& w, char scope) {
  // A fresh window first gets its fixed fields, form attributes and controls, since the scope
  // below may output just one field.
  if (w.fresh) {
    if (MdfOutputFixedFields(w.window, 1, nullptr, 0) != 0) w.outputFailed = true;
    for (WORD k = 0; k < w.wf->elements; ++k) {
      MdItt2Element* e = MdfWindowItem2(w.window, k);
      if (e->outputKind < 1 || e->outputKind > 3) continue;
      MdfApplyFormAttributes(w.window, k);
      // The cell map covers the page on show, so fields of other pages are not marked.
      if (e->page == w.window->currentPage) MdfMarkFieldCells(w.window, k, e->cells, MD_MAP_OUTPUT, true);
      if ((MdfWindowItem(w.window, k)->it_fkind & MD_IT_HAS_CONTROLS) && MdfShowFieldControls(w.window, k) != 0)
        w.outputFailed = true;
    }
    w.allOutput = true;
    // With the page out of range, the record's fields are not output at all.
    if (!pageCheck(w, 2117)) return;
  }
  switch (scope) {
    case 'A':
      if (MdfOutputAllFields(w.window, w.feedback, w.record) != 0) w.outputFailed = true;
      w.allOutput = true;
      pageCheck(w, 2123);
      return;
    case 'V':
      if (MdfOutputImageItems(w.window, w.feedback, w.record, 1, 0) != 0) w.outputFailed = true;
      w.allOutput = true;
      pageCheck(w, 2130);
      return;
    case 'X':
      if (MdfOutputFixedFields(w.window, 1, nullptr, 0) != 0) w.outputFailed = true;
      w.allOutput = true;
      pageCheck(w, 2134);
      return;
    default: break;
  }
  const WORD number = w.node->body.request.itemNumber;
  for (WORD k = 0; k < w.wf->elements; ++k) {
    // The first element with this number is taken; later ones with the same number are ignored.
    if (w.form->fitElements[k].fie_fldtnum != number) continue;
    outputOne(w, k);
    w.feedback->fieldNumberOut = number;
    w.feedback->itemNumberOut2 = w.form->fitElements[k].fie_itno;
    return;
  }
  code(w, '2', '7', 2124);
}

// Later steps override earlier ones, so their order matters. With the cursor option, a scope other
// than A and write kind 1, HOME is set, then replaced by TO_FIELD; if no element was output,
// TO_FIELD is dropped again.
WORD updateFlags(const Write& w, char scope) {
  const DWORD options = w.node->body.key.optionBits;
  const BYTE kind = w.wf->writeKind;
  WORD f = 0;
  if (options & kOptInitialScroll) f |= MD_UPD_RECORD_POSITION;
  if ((options & kOptRedrawAll) || kind == 1) f |= MD_UPD_HOME;
  if (options & kOptCursor) {
    if (scope == 'A')
      f |= MD_UPD_HOME;
    else
      f = static_cast<WORD>((f & ~MD_UPD_HOME) | MD_UPD_TO_FIELD);
  } else {
    f |= MD_UPD_NO_CURSOR;
  }
  const bool field = w.outputElement >= 0;
  if (field && (!f || w.outputFailed)) f |= MD_UPD_TO_FIELD;
  if (!field) f &= static_cast<WORD>(~MD_UPD_TO_FIELD);
  if (w.newForm) f |= MD_UPD_NEW_FORM | MD_UPD_REPAINT;
  if (kind == 1)
    f |= MD_UPD_REPAINT | MD_UPD_CLEAR;
  else if (w.feedback->pageIndicator == 'P')
    f |= MD_UPD_REPAINT;
  // The widest output wins: a fresh write by number that ends with one field is still updated as
  // ALL, because the fixed fields were output as well.
  if (w.allOutput)
    f |= MD_UPD_ALL;
  else if (w.groupOutput)
    f |= MD_UPD_GROUP;
  else if (field)
    f |= MD_UPD_ONE;
  return f;
}

void writeMetafile(Write& w) {
  const char mode = w.session->windowInfo ? w.session->windowInfo->metaOut : 0;
  if (mode != 'M' && mode != 'F') return;
  char* name = MdfMetafileName(w.session, w.feedback->formName, w.feedback->formNamePointer);
  bool ok = name != nullptr;
  if (ok) {
    // Set just around the save call and reset whether or not it succeeds.
    w.wf->metafile = 1;
    ok = MdwSaveWindowMetafile(w.window, name) == 0;
    w.wf->metafile = 0;
    MdwHeapFree(name);
  }
  // A missing name or a failed save sets code GM but leaves the write's result as it is.
  if (!ok) code(w, 'G', 'M', 2143);
}

void finish(Write& w, char scope) {
  // 1. The page.
  const WORD page = pageToShow(w);
  // Same page or one out of range: nothing is switched, and the page reported is the one already
  // on show.
  if (page == w.window->currentPage || page > w.window->pageCount) {
    w.feedback->pageIndicator = ' ';
    w.feedback->pageShown = w.window->currentPage;
  } else {
    w.window->currentPage = page;
    MdfClearCellMap(w.window);
    w.wf->pendingEvent = 0;
    // updateFlags reads this mark to ask for a repaint, so the page step must come before the
    // display update.
    w.feedback->pageIndicator = 'P';
    w.feedback->pageShown = page;
  }
  // 2. The caller's tables stay the caller's while the form is shown; they
  // are drawn beside the form's own lines and boxes.
  if (w.node->body.key.optionBits & kOptCallerTables) {
    // A null table leaves the window's earlier pointer in place.
    if (w.feedback->callerLineTable)
      w.window->callerLineTable =
          const_cast<MdLineTable*>(static_cast<const MdLineTable*>(w.feedback->callerLineTable));
    if (w.feedback->callerBoxTable) {
      w.window->callerBoxTable = const_cast<MdBoxTable*>(static_cast<const MdBoxTable*>(w.feedback->callerBoxTable));
      MdfMarkBoxCells(w.window, w.window->callerBoxTable);
    }
  }
  // 3. The display update; the first output is over before it.
  w.wf->firstOutput = 0;
  const LONG shown = MdfUpdateIoWindow(w.window, updateFlags(w, scope), w.outputElement, w.group, w.groupCount);
  if (shown < 0) {
    code(w, 'C', 'X', 2141);
  } else if (shown == 1) {
    WORD failed = 0;
    if (MdfNotifyLinkedScroll(w.window, &failed) < 0) code(w, 'C', 'X', 2142);
  }
  // 4. The metafile.
  writeMetafile(w);
  // 5.
  if (w.newForm && w.session->windowInfo && MdfSwitchOn(w.session->windowInfo, MD_SW_CENTERING))
    MdwCenterChildWindow(w.session, w.window, w.wf->settings.columns, w.wf->settings.lines);
}

// For a form already set up, w.wf must be filled in before the call; the new-form branch does not
// use it.
bool prepare(Write& w) {
  if (w.newForm) {
    const LONG r = MdfSetupWindowForm(w.window, w.node);
    if (r == 0) return true;
    // The bound form goes back when the window did not take it.
    if (w.window->form != w.form && (w.node->body.request.dataFlags & 0x01)) MdfReleaseForm(w.session, w.form);
    w.node->body.request.boundObject = nullptr;
    if (r == -1) code(w, '2', '1', 2101);
    else if (r == -3) code(w, '4', '2', 2144);
    else code(w, 'C', 'X', 2102);
    return false;
  }
  if (w.wf->writeKind == 1 && MdfResetWindowForm(w.window) != 0) {
    code(w, 'C', 'X', 2103);
    return false;
  }
  return true;
}

}  // namespace

// Returns a heap string that the caller frees with MdwHeapFree, or null when no metafile is wanted
// or no name can be built.
char* MdfMetafileName(WCT* session, const char* formName, const char* longName) {
  const MdWindowInfo* info = session->windowInfo;
  if (!info || (info->metaOut != 'M' && info->metaOut != 'F')) return nullptr;
  // The text entry is a byte offset from the start of the info block, and 0 means no text.
  const char* value = info->texts[MD_TX_METAFILE] ? reinterpret_cast<const char*>(info) + info->texts[MD_TX_METAFILE] : "";
  const size_t folder = std::strlen(value);
  const size_t room = folder + kNameRoom;
  char* out = static_cast<char*>(MdwHeapAlloc(room));
  if (!out) return nullptr;
  // In mode F the text is the complete file name and is used unchanged; an empty one gives null.
  if (info->metaOut == 'F') {
    std::memcpy(out, value, folder + 1);
    if (!folder) {
      MdwHeapFree(out);
      return nullptr;
    }
    return out;
  }
  // In mode M the text is a folder. Folder C:\OUT and form name "MENU01  " give C:\OUT\MENU01.EMF:
  // 7 characters with the separator, 6 of name and 5 for the extension and NUL, within a room of
  // 266.
  size_t n = 0;
  if (folder) {
    std::memcpy(out, value, folder);
    n = folder;
    if (value[folder - 1] != '\\') out[n++] = '\\';
  }
  // The form name: the 8-character name up to its first blank or NUL, or
  // the long name when the first four bytes are 0.
  const char* name = formName;
  size_t length = 0;
  const bool useLong = !formName || (!formName[0] && !formName[1] && !formName[2] && !formName[3]);
  if (useLong) {
    name = longName ? longName : "";
    length = std::strlen(name);
  } else {
    while (length < 8 && name[length] && name[length] != ' ') ++length;
  }
  // A name that does not fit is not cut: no metafile.
  if (!length || n + length + 5 > room) {
    MdwHeapFree(out);
    return nullptr;
  }
  std::memcpy(out + n, name, length);
  n += length;
  std::memcpy(out + n, ".EMF", 5);
  return out;
}

LONG MdfIoWrite(PCT* window, MdRequestNode* node) {
  Write w{window, window->session, node, node->body.request.feedbackArea,
          static_cast<const BYTE*>(node->body.request.recordArea), static_cast<MEDT*>(node->body.request.boundObject),
          nullptr};
  // 1.
  window->currentRequest = node;
  code(w, '0', '0', 2100);
  const char scope = node->body.request.outputMode;
  // The form also counts as new when the window was never set up, has no field table or holds
  // another form, even if the request does not say so.
  w.newForm = (node->body.request.dataFlags & 0x01) || !(window->stateFlags & kFormSetUp) || !window->fieldTable ||
              window->form != w.form;
  MdWindowForm* wf = MdfWindowFormOf(window);
  // 2.
  BYTE writeKind = node->body.key.op.operation;
  // Stored before prepare, which reads it to decide on a reset. It is stored again afterwards,
  // because setting up a new form may change the window form.
  if (wf) wf->writeKind = writeKind;
  bool ok = w.form != nullptr;
  if (ok) {
    if (w.newForm) {
      ok = prepare(w);
      wf = MdfWindowFormOf(window);
    } else {
      w.wf = wf;
      ok = prepare(w);
    }
  }
  w.wf = wf;
  if (ok && wf) {
    wf->writeKind = writeKind;
    wf->options = node->body.key.optionBits;
    w.fresh = w.newForm || writeKind == 1;
    wf->freshWrite = w.fresh ? 1 : 0;
    // 3.
    const WORD recordLength = MdfFormRecordLength(w.form);
    if (w.record) MdfTraceRecordData(w.record, recordLength);
    w.feedback->formRecordLength = recordLength;
    // 4.
    if (w.session->windowInfo && MdfSwitchOn(w.session->windowInfo, MD_SW_SLCSTATECHG)) MdfLoadSelectionColours(window);
    // 5, 6.
    if (w.fresh) {
      for (WORD k = 0; k < wf->elements; ++k) {
        const BYTE kind = MdfWindowItem2(window, k)->outputKind;
        if (kind != MD_OUT_FIXED && kind != MD_OUT_IMAGE) MdfApplyFormAttributes(window, k);
        // Done for every element, fixed and image ones included, unlike the attributes above.
        MdfWindowItem2(window, k)->flags &= static_cast<BYTE>(~MD_IT2_INITIAL);
      }
      wf->firstOutput = 1;
    }
    // 7.
    const WORD extents[4] = {w.feedback->displayLines ? w.feedback->displayLines : wf->settings.lines,
                             w.feedback->displayFirstLine ? w.feedback->displayFirstLine : WORD(1),
                             w.feedback->displayColumns ? w.feedback->displayColumns : wf->settings.columns,
                             w.feedback->displayFirstColumn ? w.feedback->displayFirstColumn : WORD(1)};
    // The order is lines, first line, columns, first column. A zero in the feedback area takes the
    // form's size, or 1 for a first position.
    std::memcpy(wf->extent, extents, sizeof extents);
    // 8.
    if (!openConverter(w)) {
      code(w, 'C', 'X', 2104);
      ok = false;
    } else if (w.session->recordCodeKind == 5 && !convertAttributeParts(w)) {
      code(w, 'C', 'X', 2105);
      // Step 10 is skipped after this failure, so the converter is closed here.
      closeConverter(w);
      ok = false;
    }
    if (ok) {
      // 9.
      if (wf->settings.addressing == 1)
        outputGroupAddressed(w, scope);
      else
        outputByNumber(w, scope);
      // 10.
      if (!closeConverter(w)) {
        // A failed close also skips finish, so the fields already output get no display update
        // from this write.
        code(w, 'C', 'X', 2140);
        ok = false;
      }
    }
    // 11.
    if (ok) finish(w, scope);
  }
  // 12.
  MdwUpdateBlockWindows(window);
  window->stateFlags &= ~MD_PCT_WRITE_PENDING;
  node->body.request.boundObject = nullptr;
  window->currentRequest = nullptr;
  // The result can be -1 even when every step ran, because pageCheck sets it for a page out of
  // range.
  return ok ? w.result : -1;
}
