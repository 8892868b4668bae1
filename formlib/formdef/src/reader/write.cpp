// The write road: converts the form laid out in the context's read side
// into the file form of the request and writes it to a file it creates.
#include <cstring>

#include "reader.h"

using namespace fdr;

namespace {

// Converts the read side if the context asks for it, then writes the converted tables one after
// another, in row order, to a newly created file. fcwmain prepares the work areas and the row
// order, runs convertForm and passes on to fcwwrite, which checks the size in the header against
// 0x40000 bytes, or 0x60000 for the extended form, before it creates the file. The handle is kept
// in the request, so closing it can be left to a later call such as fcwcancel.
int fcwwrite(FormDefRequest* q, FormDefContext* c, FormDefDiag* diag, int closeAfter) {
  const BYTE* h = c->directory[FORMDEF_CONVERTED].data;
  if (!h) return frseterr(kBadRequest, diag);
  q->size = get32(h + FORMDEF_H_SIZE, false);
  const bool extended9 = (h[13] & 0x80) && (h[13] & 0x7F) >= 9;
  if (q->size >= (extended9 ? 0x60001u : 0x40001u)) return frseterr(kWriteTooLarge, diag);
  if ((q->handle || q->openState) && !closeRequestFile(q)) return kWriteClose;
  INT err = 0;
  UraHandle handle = 0;
  const int open = fcsopenfile(q->name, FCS_MODE_CREATE, &handle, &err, nullptr);
  if (open) return frseterr(open - 100, diag);
  q->handle = handle;
  q->openState = 1;
  for (int t = 0; t < kTables; ++t) {
    const FormDefDirEntry& e = c->directory[FORMDEF_CONVERTED + t];
    if (!e.length) continue;
    if (fcswrite(handle, e.data, e.length, &err) != e.length) return frseterr(kWriteShort, diag);
  }
  if (closeAfter == 1 && !closeRequestFile(q)) return kWriteClose;
  return 0;
}

}  // namespace

ZUN_EXPORT INT fcwmain(FormDefRequest* q, FormDefContext* c, FormDefDiag* diag, INT closeAfter) {
  if (!q || !c || !diag || !c->directory || !c->blocks) return kBadRequest;
  ConvState state{};
  if (c->fixup == 2) c->fixup = 1;
  WorkAreas work;
  zeroWorkAreas(c, &work);
  if (c->loadTables == 1) fcrlayouttbl(c);
  auto finish = [&](int code) {
    // The work areas live on this function's stack, so returns after zeroWorkAreas go through here
    // to leave no pointers to them in the context.
    c->tableList = c->layouts = c->templates = c->pairMasks = nullptr;
    return code;
  };
  const int orderA = fcrhdrflag(c, 1, 1);
  fcrtbllist(c, orderA);
  // The list just built is in order A, so the directory rows must be brought into the same order
  // before the conversion pairs them.
  if (orderA == 1) fcrrotate(c, 2);
  if (q->target == 5 || q->target == 6 || q->target == 7) return finish(kBadRequest);
  auto failed = [&](int code) {
    fcrcleanup(q, nullptr, c, diag);
    return finish(code);
  };
  if (q->handle == 0)
    if (int r = fcwchkpath(q, c, diag)) return failed(r);
  int result = 0;
  // State 0 converts first when fixup is 1, state 1 writes the converted side as it stands, and
  // other states return 0 without writing.
  if (c->writeState == 0) {
    if (c->fixup == 1) {
      if (int r = fcrsetconv(q, &state, diag, 3, 3)) return failed(r);
      // The source is the caller's read side: its header names the layout.
      result = convertForm(state, c, nullptr, diag);
      if (result < 0) return failed(result);
    }
  } else if (c->writeState != 1) {
    return finish(0);
  }
  if (int r = fcwwrite(q, c, diag, closeAfter)) return failed(r);
  return finish(result);
}

ZUN_EXPORT INT fcwcancel(FormDefRequest* q, FormDefDiag* /*diag*/) {
  if (q->openState == 1 && !closeRequestFile(q)) return kWriteClose;
  return 0;
}
