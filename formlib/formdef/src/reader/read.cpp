// The read road: fcrmain's name handling, the two passes, the reading of
// the header and tables from a file or an image, the conversion parameters,
// and the release of a loaded form.
#include <cstring>

#include "reader.h"
#include "text_route.h"
#include "w32base/w32base.h"

namespace fdr {

// Reads a form definition from a file or a memory image and passes it to convertForm twice.
// fcrmain settles the name, then pass1 reads the header, fcrchkhdr stores its fields in the
// request, and fcrsetconv derives the ConvState from them. The converted header is kept while the
// raw side is freed and reallocated for the tables, which pass2 reads and converts. One ReadRoad
// serves both passes, so the conversion session carries over. Raw blocks start at index 1 and
// converted blocks at 10, and fcmfree can release either side.
int headerSize(const BYTE* h) {
  if (h[9] == 0 && fccIsPmdFile(h[13])) return 1024;
  if (h[9] != 0 || h[13] > 7) return 384;
  return 256;
}

// The request fields are written after the last check, so a refused header leaves the request as
// it was.
INT fcrchkhdr(const BYTE* b, FormDefRequest* request) {
  const int kind = b[9], edition = b[13], low = edition & 0x7F;
  const bool extended = edition & 0x80;
  const DWORD size = get32(b + 16, false);
  if (kind == 0 && extended && (b[8] & 0x80)) {
    const BYTE* m = b + 508;
    const bool zero = !m[0] && !m[1] && !m[2] && !m[3];
    const bool crlf = m[0] == 0 && m[1] == 0x0D && m[2] == 0x0A && m[3] == 0;
    if (!zero && !crlf) return kBadHeader;
  }
  if (kind != 0 && kind != 16 && kind != 17) return kBadHeader;
  DWORD minimum = 385;
  // Kind 0 needs 256 bytes for editions 1 to 7 and 1024 for edition 14 or an extended one. The
  // rest, such as kind 16 or edition 8, keep the 385 set above.
  if (kind == 0 && edition >= 1 && edition <= 7) minimum = 256;
  else if (kind == 0 && (edition == 14 || extended)) minimum = 1024;
  if (size < minimum) return kBadHeader;
  // Edition 0x89 is extended with low part 9, so it may reach 0x60000 (393216) bytes, while 0x88
  // stops at 0x40000 (262144).
  if (size > (extended && low >= 9 ? 0x60000u : 0x40000u)) return kTooLarge;
  bool editionOk;
  if (kind != 0) editionOk = edition >= 1 && edition <= 7;
  else if (extended) editionOk = low >= 1 && low <= 13 && (b[10] != 1 || low >= 9);
  else editionOk = edition >= 1 && edition <= 15;
  if (!editionOk) return kBadEdition;
  const int m = b[32] & 0x0F;
  if (b[58] == 0) {
    // In edition 5 a code byte of 0x83 passes and 0x82 fails, because the high bit needs a code of
    // at least 3. Extended editions take code 4 alone.
    if (m > 4 || (m < 3 && (b[32] & 0x80)) || (extended && m != 4)) return kBadCodeByte;
  } else if (b[58] <= 2) {
    if (m != 4) return kBadCodeByte;
  }
  // A code rule above 2 leaves the code byte unexamined; its code set is
  // stored all the same, and the conversion parameters refuse one above 6.
  request->kind = BYTE(kind);
  request->edition = BYTE(edition);
  request->fileCode = BYTE(m);
  // Code byte 0x02 gives 1, 0x04 gives 2 and 0x84 gives 3. fcrsetconv refuses a request where 1
  // does not go with a code below 3.
  request->fileNum = m < 3 ? 1 : (b[32] & 0x80) ? 3 : 2;
  request->textForm = kind == 0 ? b[158] : b[266];
  request->size = size;
  return 0;
}

// On a read this must follow readHeader, which fills the request's kind, edition and file code. A
// refusal can leave the state partly filled.
INT fcrsetconv(FormDefRequest* q, ConvState* s, FormDefDiag* diag, int passIn, int passOut) {
  auto bad = [&] { return frseterr(kBadRequest, diag); };
  if (q->keep25 > 1 || q->keep26 > 1 || passIn > 3 || passOut > 3 || q->order > 1) return bad();
  s->keep25 = q->kind == 17 ? 1 : q->keep25;
  s->keep26 = q->kind == 17 ? 1 : q->keep26;
  if (q->fileCode > 6) return bad();
  // The pair packs two codes in base 8: file code 3 and target 5 give 29, which codePair splits
  // back into 3 and 5. A target above 7 would spill into the file code.
  if (q->target == 128) s->pair = BYTE(q->fileCode * 9);
  else if (q->target > 7) return bad();
  else s->pair = BYTE(q->fileCode * 8 + q->target);
  if ((q->fileNum == 1) != (q->fileCode < 3)) return bad();
  if (q->targetNum) {
    if (q->target != 128 && (q->targetNum == 1) != (q->target < 3)) return bad();
    s->targetNum = q->target == 128 ? q->fileNum : q->targetNum;
  } else {
    if (passIn == 3) return bad();
    // Without a given targetNum, file code 4 with fileNum 3 yields 1 for target 2 and keeps 3 for
    // target 5; file code 1 with target 5 yields 2.
    s->targetNum = q->target == 128 ? q->fileNum : q->target < 3 ? 1 : q->fileCode < 3 ? 2 : q->fileNum;
  }
  if (s->targetNum < 1 || s->targetNum > 3) return bad();
  if (!q->sub1 || !q->sub2) return bad();
  // This tests the packed pair, so target 128 with file code 4 (pair 36) counts too and keeps the
  // caller's substitutes instead of getting null ones.
  const bool sjisTarget = (s->pair & 7) == 4;
  if (!(q->flags & 2) || sjisTarget) {
    s->sub1 = q->sub1;
    s->sub2 = q->sub2;
  } else if (q->target == 128) {
    s->sub1 = s->sub2 = nullptr;
  } else {
    const int r = convertSubstitutes(q, s);
    if (r < 0) return frseterr(r, diag);
  }
  s->passIn = BYTE(passIn);
  s->passOut = BYTE(passOut);
  s->order = q->order;
  s->kind = q->kind;
  s->edition = q->edition;
  s->textForm = q->textForm;
  s->mode = BYTE(q->flags << 4 | q->convMode);
  s->fileNum = q->fileNum;
  return 0;
}

namespace {

constexpr const char* kPseudoName = "\\\\\\ZELM_CNV\\FCRMAIN\\MEDONMEMORY";

// Reads n bytes from the request's file or image into dst; -204 when short.
int readExactly(FormDefRequest* q, DWORD* imageAt, BYTE* dst, DWORD n, FormDefDiag* diag) {
  // For an image, name is the address of the bytes and handle their count. Comparing n with what
  // remains avoids a sum that could wrap.
  if (q->openState == 2) {
    const DWORD length = DWORD(q->handle);
    if (*imageAt > length || n > length - *imageAt) return frseterr(kShortRead, diag);
    std::memcpy(dst, q->name + *imageAt, n);
    *imageAt += n;
    return 0;
  }
  DWORD done = 0;
  // One fcsread may deliver less than asked, so reading goes on until n bytes are in; a count of
  // zero or below before that is a short read.
  while (done < n) {
    INT err = 0;
    const int got = fcsread(q->handle, dst + done, INT(n - done), &err);
    if (got <= 0) return frseterr(kShortRead, diag);
    done += DWORD(got);
  }
  return 0;
}

int openForRead(FormDefRequest* q, FormDefDiag* diag, UraUrlOptions* options) {
  // A caller's handle with openState 0 is used but not marked open, so closeRequest and readTables
  // leave it open.
  if (q->openState == 2 || q->handle || q->openState) return 0;
  INT err = 0;
  UraHandle h = 0;
  const int code = fcsopenfile(q->name, q->openMode == 1 ? FCS_MODE_READ : FCS_MODE_READWRITE, &h, &err, options);
  if (code) return code == kOpenOther ? code : frseterr(code, diag);
  q->handle = h;
  q->openState = 1;
  return 0;
}

void closeRequest(FormDefRequest* q) {
  if (q && q->openState == 1) closeRequestFile(q);
}

// fcrmain fills the leading members by position, so their order must not change.
struct ReadRoad {
  FormDefRequest* q;
  FormDefContext* c;
  FormDefDiag* diag;
  ConvState state{};
  WorkAreas* work;
  DWORD imageAt = 0;

  int allocHeaderBlock();
  int allocTableBlocks();
  int readHeader();
  int readTables(int closeAfter);
  int pass1();
  int pass2(HeaderBlock* kept, int closeAfter);
};

int allocBlock(FormDefContext* c, int index, DWORD size, FormDefDiag* diag) {
  FormDefBlock& b = c->blocks[index];
  // A size of zero still requests one byte, so a null pointer can only mean failure.
  b.pointer = static_cast<BYTE*>(fralloc(size ? size : 1, &b.handle));
  if (!b.pointer) return frseterr(kNoMemory, diag);
  b.size = b.free = size;
  return 0;
}

int ReadRoad::allocHeaderBlock() {
  c->readBlocks = 1;
  c->directory[0].length = 1024;
  return allocBlock(c, 1, 1024, diag);
}

// Packs tables 1 to 71 into blocks in order, finding a block's size before allocating it.
// readBlocks already counts the block being filled; if its allocation fails, fcmfree skips the
// null pointer.
int ReadRoad::allocTableBlocks() {
  fcrlenfrompos(c, q->order == 0);
  c->readBlocks = 1;
  DWORD sum = 0;
  for (int t = 1; t < kTables; ++t) {
    const DWORD length = c->directory[t].length;
    // Lengths of 60000, 60000 and 20000 would reach 140000, past 0x20000 (131072), so block 1 gets
    // 120000 bytes and the third table opens block 2.
    if (sum + length >= 0x20000 && sum) {
      // The raw side ends at block 9, because block 10 is the first converted one.
      if (c->readBlocks >= 9) return frseterr(kNoMemory, diag);
      if (int r = allocBlock(c, c->readBlocks, sum, diag)) return r;
      ++c->readBlocks;
      sum = length;
    } else {
      sum += length;
    }
  }
  if (sum) return allocBlock(c, c->readBlocks, sum, diag);
  // Nothing is left to place, so the block counted in advance is taken back.
  --c->readBlocks;
  return 0;
}

int ReadRoad::readHeader() {
  if (int r = openForRead(q, diag, q->options)) return r;
  FormDefDirEntry& h = c->directory[0];
  // The full 1024 bytes are reserved before the real size is known. Bytes 9 and 13 of the first
  // 256 then decide it, and the entry is corrected below.
  h.length = 1024;
  if (fcrplace(c, false, 0)) return frseterr(kNoMemory, diag);
  if (int r = readExactly(q, &imageAt, h.data, 256, diag)) return r;
  DWORD more = 0;
  if (h.data[9] == 0 && fccIsPmdFile(h.data[13])) more = 768;
  else if (h.data[9] != 0 || h.data[13] > 7) more = 128;
  if (more)
    if (int r = readExactly(q, &imageAt, h.data + 256, more, diag)) return r;
  h.length = WORD(256 + more);
  if (int r = fcrchkhdr(h.data, q)) return frseterr(r, diag);
  return 0;
}

// The tables are read back to back without seeking, so one wrong length would shift the data of
// the tables after it.
int ReadRoad::readTables(int closeAfter) {
  if (q->openState == 2) imageAt = c->directory[0].length;
  for (int t = 1; t < kTables; ++t) {
    if (!c->directory[t].length) continue;
    if (fcrplace(c, false, t)) return frseterr(kNoMemory, diag);
    if (int r = readExactly(q, &imageAt, c->directory[t].data, c->directory[t].length, diag)) return r;
  }
  if (q->openState == 1 && closeAfter == 1 && !closeRequestFile(q)) return kCloseFailed;
  return 0;
}

// The header comes first because the table list depends on its layout byte and fcrsetconv on the
// request fields taken from it.
int ReadRoad::pass1() {
  state.clearParameters();
  if (c->loadTables == 1) fcrlayouttbl(c);
  if (int r = readHeader()) return r;
  fcrtbllist(c, c->directory[0].data[FORMDEF_H_LAYOUT] & 0x40 ? 1 : 0);
  if (int r = fcrsetconv(q, &state, diag, 1, 1)) return r;
  return convertForm(state, c, nullptr, diag);
}

int ReadRoad::pass2(HeaderBlock* kept, int closeAfter) {
  state.clearParameters();
  if (int r = readTables(closeAfter)) return r;
  // The table is dropped after reading, since skipping its bytes would hand them to the tables
  // behind it. Kind 0 with flag 0 drops table 66, kind 17 with flag 1 table 68.
  if (q->dropExtra == 1) {
    const int t = (q->kind == 0 ? 66 : 67) + fcrhdrflag(c, 2, 1);
    c->directory[t].data = nullptr;
    c->directory[t].length = 0;
    const TableRow& row = rows(c)[t];
    const bool little = q->order == 0;
    if (row.posSlot && row.posSlot + 4u <= kept->length) put32(kept->data + row.posSlot, 0, little);
    if (row.lenSlot && row.lenSlot + 2u <= kept->length) put16(kept->data + row.lenSlot, 0, little);
  }
  if (int r = fcrsetconv(q, &state, diag, 2, 2)) return r;
  return convertForm(state, c, kept, diag);
}

}  // namespace

// failFree doubles as fcmfree's type: 0 frees the raw side, 1 the converted side, 2 both. A failed
// close is not reported.
INT fcrcleanup(FormDefRequest* request, FormDefRequest* other, FormDefContext* context, FormDefDiag* diag) {
  closeRequest(request);
  closeRequest(other);
  if (context) fcmfree(context, diag, context->failFree);
  return 0;
}

}  // namespace fdr

using namespace fdr;

ZUN_EXPORT INT fcmfree(FormDefContext* c, FormDefDiag* /*diag*/, INT type) {
  if (!c || !c->blocks || !c->directory) return 0;
  if (c->fixup == 2) c->fixup = 1;
  auto freeSide = [&](bool converted) {
    // The caller's own read-side blocks are neither freed nor forgotten.
    if (converted || !c->callerBlocks) {
      const int first = converted ? 10 : 1;
      WORD& count = converted ? c->convBlocks : c->readBlocks;
      for (int b = first; b < first + count && b < FORMDEF_BLOCK_ENTRIES; ++b) {
        if (c->blocks[b].pointer) frfree(c->blocks[b].pointer, c->blocks[b].handle);
        c->blocks[b] = FormDefBlock{};
      }
      count = 0;
    }
    // Otherwise the entries stay, and their pointers into freed blocks must not be followed. When
    // cleared, the entries go even if the blocks are the caller's.
    if (c->fixup == 0 || c->failFree == 1) {
      FormDefDirEntry* d = c->directory + (converted ? FORMDEF_CONVERTED : 0);
      for (int t = 0; t < kTables; ++t) d[t] = FormDefDirEntry{};
    }
  };
  if (type == 0) freeSide(false);
  else if (type == 1) freeSide(true);
  else if (type == 2) {
    freeSide(true);
    freeSide(false);
  }
  return 0;
}

ZUN_EXPORT INT fcrcancel(FormDefRequest* request, FormDefContext* context, FormDefDiag* diag) {
  if (request && request->openState == 1) {
    INT err = 0;
    // A failed close returns before memory is released, with handle and openState unchanged.
    if (fcsclose(request->handle, &err)) return kCloseFailed;
    request->handle = 0;
    request->openState = 0;
  }
  return fcmfree(context, diag, 2);
}

ZUN_EXPORT INT fcrmain(FormDefRequest* q, FormDefContext* c, FormDefDiag* diag, INT closeAfter) {
  if (!q || !c || !diag || !c->directory || !c->blocks) return kBadRequest;
  bool skipFixup = false;
  // A fixup of 2 skips the address fix-up for this call and falls back to 1, so the next call does
  // it again.
  if (c->fixup == 2) {
    c->fixup = 1;
    skipFixup = true;
  }
  WorkAreas work;
  zeroWorkAreas(c, &work);
  if (c->loadTables == 1) fcrlayouttbl(c);
  const char* callerName = q->name;
  char* nameCopy = nullptr;
  // The work areas live in this stack frame, so the context's pointers to them must be cleared
  // before returning.
  auto finish = [&](int code) {
    q->name = callerName;
    if (nameCopy) frfree(nameCopy, nullptr);
    c->tableList = c->layouts = c->templates = c->pairMasks = nullptr;
    return code;
  };
  if (q->handle == 0 && q->openState != 2) {
    if (!q->name) return finish(kBadRequest);
    if (std::strcmp(q->name, kPseudoName) == 0) return finish(0);
    if (q->search & 1) {
      nameCopy = static_cast<char*>(fralloc(520, nullptr));
      if (!nameCopy) return finish(kNoMemory);
      // The 520 bytes split into 264 for the name with its suffix and 256 for the suffix list.
      char* list = nameCopy + 264;
      HKEY key = nullptr;
      DWORD type = 0, bytes = 256;
      bool haveList = false;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvex\\ZELM\\CurrentVersion", 0, KEY_READ, &key) == 0) {
        haveList = RegQueryValueExA(key, "SMDACS_SUF", nullptr, &type, reinterpret_cast<BYTE*>(list), &bytes) == 0 &&
                   type == REG_SZ && bytes > 0 && bytes <= 256 && list[0];
        RegCloseKey(key);
      }
      if (!haveList) std::strcpy(list, "PMD;PXD;SMD");
      list[255] = 0;
      const size_t n = std::strlen(callerName);
      // The copy holds 259 characters, a point, a 3-character suffix and the NUL.
      if (n > 259) return finish(frseterr(-111, diag));
      std::memcpy(nameCopy, callerName, n + 1);
      q->name = nameCopy;
      bool found = false;
      // Suffixes are tried in list order and the first hit stays in nameCopy, which is opened
      // later. An empty entry ends the search, and a longer suffix is cut to three characters.
      for (const char* e = list; *e && !found;) {
        const char* end = std::strchr(e, ';');
        size_t len = end ? size_t(end - e) : std::strlen(e);
        if (len == 0) break;
        const size_t cut = len > 3 ? 3 : len;
        nameCopy[n] = '.';
        std::memcpy(nameCopy + n + 1, e, cut);
        nameCopy[n + 1 + cut] = 0;
        char result[260];
        LPSTR part = nullptr;
        if (UraSearchPath(nullptr, nameCopy, nullptr, sizeof result, result, &part, q->options)) {
          found = true;
          // This writes into the caller's own buffer, which must be writable and have room for the
          // point, three characters and the NUL.
          if (q->search & 2) std::strcpy(const_cast<char*>(callerName) + n, nameCopy + n);
        }
        e = end ? end + 1 : e + len;
      }
      if (!found) return finish(-209);
    } else if (UraChkProtcol(q->name, 0) == -1 && (!q->options || !q->options->ServerBaseName)) {
      if (int r = fcrchkpath(q, diag)) return finish(r);
    }
  }
  if (q->openState == 2 && (q->handle == 0 || !q->name)) return finish(kBadRequest);
  ReadRoad road{q, c, diag, {}, &work};
  auto failed = [&](int code) {
    fcrcleanup(q, nullptr, c, diag);
    return finish(code);
  };
  if (!c->callerBlocks)
    if (int r = road.allocHeaderBlock()) return failed(r);
  int first = road.pass1();
  if (first < 0) return failed(first);
  // Keep the converted header of pass 1 for pass 2.
  FormDefDirEntry& h = c->directory[FORMDEF_CONVERTED];
  FormDefBlock& hb = c->blocks[10];
  HeaderBlock kept{hb.pointer, hb.handle, hb.size, h.length};
  // Ownership of the header passes to kept. Blanking the block entry keeps fcmfree from freeing it
  // a second time.
  hb = FormDefBlock{};
  h = FormDefDirEntry{};
  c->convBlocks = 0;
  if (!c->callerBlocks) {
    // The raw header is freed next, so the converted one is lent to the directory while
    // allocTableBlocks works out the table lengths.
    c->directory[FORMDEF_CONVERTED] = {kept.data, kept.length, 0};
    const BYTE fixup = c->fixup, failFree = c->failFree;
    c->fixup = 0;  // the read side's entries are rebuilt below
    fcmfree(c, diag, 0);
    c->fixup = fixup;
    c->failFree = failFree;
    int r = road.allocTableBlocks();
    if (r < 0) {
      c->directory[FORMDEF_CONVERTED] = FormDefDirEntry{};
      frfree(kept.data, kept.handle);
      return failed(r);
    }
    c->directory[FORMDEF_CONVERTED] = FormDefDirEntry{};
  }
  int second = road.pass2(&kept, closeAfter);
  if (kept.data) frfree(kept.data, kept.handle);
  if (second < 0) return failed(second);
  // Neither result is negative here, so the OR keeps the bits that either pass reported.
  const int result = first | second;
  if (c->fixup == 1 && !skipFixup) fcrputaddr(c, q->order == 0);
  if (fcrhdrflag(c, 2, 1) == 1) fcrrotate(c, 1);
  // Success frees the raw side; the converted blocks remain with the context until the caller
  // releases them.
  fcmfree(c, diag, 0);
  return finish(result);
}
