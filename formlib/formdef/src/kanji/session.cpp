// The conversion session: binding the outside conversion product or the
// code conversion front end, one open descriptor per conversion kind with
// its extension block, and the running of one conversion.
#include <cstdint>
#include <cstring>
#include <utility>

#include "joq.h"
#include "kanji/kanji.h"
#include "w32base/w32base.h"

namespace {

// The session's descriptors, extensions and selectors are indexed by kind, 1 to 15; miconv_open
// refuses kind 0.
constexpr int kSlots = 16;
constexpr SIZE_T kExtensionBytes = sizeof(joqext) > 160 ? sizeof(joqext) : 160;
constexpr char kProductKey[] = "SOFTWARE\\Halvex\\KORVEN\\Korven";
constexpr char kProductLibrary[] = "J9RNICNV.DLL";
constexpr char kFrontEndLibrary[] = "J9MRICNV.DLL";
// The order is that of the session's entries, which the accessors below read by fixed index.
constexpr const char* kEntryNames[5] = {"iconv_open", "iconv_ext", "iconv", "iconv_error", "iconv_close"};

// Error numbers of the conversion library.
constexpr LONG kNoMemory = 12;
constexpr LONG kInvalidArgument = 22;
constexpr LONG kInvalidSequence = 42;
constexpr LONG kNoMapping = 50;

// These accessors hold a usable function only after miconv_load has filled the entries and until
// miconv_unload clears them.
joq_iconv_open_fn openEntry(const miconv_session* s) { return reinterpret_cast<joq_iconv_open_fn>(s->entries[0]); }
joq_iconv_ext_fn extEntry(const miconv_session* s) { return reinterpret_cast<joq_iconv_ext_fn>(s->entries[1]); }
joq_iconv_fn convEntry(const miconv_session* s) { return reinterpret_cast<joq_iconv_fn>(s->entries[2]); }
joq_iconv_error_fn errorEntry(const miconv_session* s) { return reinterpret_cast<joq_iconv_error_fn>(s->entries[3]); }
joq_iconv_close_fn closeEntry(const miconv_session* s) { return reinterpret_cast<joq_iconv_close_fn>(s->entries[4]); }

// Kind 7 reads VUD too but is left out, since miconv_vudtojis puts the leading 0x28 before the
// character itself.
bool isVudSource(int kind) { return kind == 4 || kind == 6 || kind == 10 || kind == 13 || kind == 15; }
bool isEucSource(int kind) { return kind == 1 || kind == 2 || kind == 8 || kind == 11; }
// Kinds 11 and 13 open the same "UCS2" target as 8 and 10; the byte order is changed afterwards in
// miconv_exec.
bool swapsOutput(int kind) { return kind == 11 || kind == 13; }

// The (target, source) code-set names of a kind; false for kinds that are
// not opened.
bool kindNames(int kind, WORD selector, const char** target, const char** source) {
  const char* vud = selector == 1 ? "vudkana" : "vudascii";
  switch (kind) {
    case 1:
      *target = "sjis", *source = "U90";
      return true;
    case 2:
      *target = vud, *source = "U90";
      return true;
    case 3:
      *target = "U90", *source = "sjis";
      return true;
    case 4:
      *target = "U90", *source = vud;
      return true;
    case 5:
      *target = vud, *source = "sjis";
      return true;
    case 6:
      *target = "sjis", *source = vud;
      return true;
    case 7:
      *target = "jiskana8", *source = "vudkana";
      return true;
    case 8:
    case 11:
      *target = "UCS2", *source = "U90";
      return true;
    case 10:
    case 13:
      *target = "UCS2", *source = vud;
      return true;
    case 14:
      *target = "S90", *source = "sjis";
      return true;
    case 15:
      *target = "S90", *source = vud;
      return true;
    default:
      return false;
  }
}

// A size of 0 still asks for one byte, so a null result means that the allocation failed.
BYTE* allocWork(DWORD size) { return static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, size ? size : 1)); }
void freeWork(BYTE* p) {
  if (p) HeapFree(GetProcessHeap(), 0, p);
}

// Work buffers of at least the asked sizes: -4 when one cannot be had (its
// size is then 0, so that the next call allocates it again).
LONG readyWorkBuffers(miconv_session* s, DWORD size1, DWORD size2) {
  // The buffers are shared by all kinds of a session and are replaced when too small, without
  // keeping their contents, so a pointer from an earlier miconv_open may no longer hold after a
  // later one.
  if ((s->work1size < size1 || s->work2size < size2) && s->work1 && s->work2size) {
    if (s->work1size < size1) {
      freeWork(s->work1);
      s->work1 = allocWork(size1);
      s->work1size = s->work1 ? size1 : 0;
      if (!s->work1) return -4;
    }
    if (s->work2size < size2) {
      freeWork(s->work2);
      s->work2 = allocWork(size2);
      s->work2size = s->work2 ? size2 : 0;
      if (!s->work2) return -4;
    }
  } else if (!s->work1 || !s->work2) {
    freeWork(s->work1);
    freeWork(s->work2);
    s->work1 = allocWork(size1);
    s->work1size = s->work1 ? size1 : 0;
    // The second buffer is not tried when the first failed; both then count as missing and the
    // next call starts afresh.
    s->work2 = s->work1 ? allocWork(size2) : nullptr;
    s->work2size = s->work2 ? size2 : 0;
    if (!s->work1 || !s->work2) return -4;
  }
  return 0;
}

// Writes the substitutes and the conversion mode into the extension block.
void fillExtension(HGLOBAL handle, int kind, const char* sbsubst, const char* dbsubst) {
  auto* ext = static_cast<joqext*>(GlobalLock(handle));
  if (!ext) return;
  if (sbsubst) {
    ext->sbsubst = static_cast<BYTE>(sbsubst[0]);
    ext->sbmode = 2;
    // Without a double-byte substitute the block gets two zero bytes.
    BYTE pair[2] = {0, 0};
    if (dbsubst && dbsubst[0]) {
      pair[0] = static_cast<BYTE>(dbsubst[0]);
      pair[1] = static_cast<BYTE>(dbsubst[1]);
    }
    // The caller gives the substitute in the order wanted in the output. Since miconv_exec swaps
    // the finished text for kinds 11 and 13, it is stored reversed: 0x30 0xFB goes in as 0xFB 0x30
    // and the later swap restores it.
    const bool swap = swapsOutput(kind);
    ext->dbsubst[0] = swap ? pair[1] : pair[0];
    ext->dbsubst[1] = swap ? pair[0] : pair[1];
    ext->dbsubst[2] = 0;
    ext->substmode = 5;
  } else {
    ext->substmode = 0;
  }
  // Each opening puts the mode back to 3, which undoes the 2 that miconv_exec may have set during
  // an earlier conversion.
  ext->specmode = 3;
  GlobalUnlock(handle);
}

// Changes the block alone; miconv_exec then passes the block to the library again.
void setConversionMode(HGLOBAL handle, LONG mode) {
  auto* ext = static_cast<joqext*>(GlobalLock(handle));
  if (!ext) return;
  ext->specmode = mode;
  GlobalUnlock(handle);
}

// Attaches the block; -4 or -3 on failure.
LONG attach(miconv_session* s, void* cd, HGLOBAL ext) {
  if (extEntry(s)(cd, ext) != -1) return 0;
  return errorEntry(s)(cd) == kNoMemory ? -4 : -3;
}

// Unlocks the extra locks the library left on a block, then frees it.
void releaseExtension(HGLOBAL handle) {
  const UINT flags = GlobalFlags(handle);
  if (!(flags & GMEM_DISCARDED) && flags != GMEM_INVALID_HANDLE) {
    // Stops at one lock, the one that miconv_open takes when it allocates the block. GlobalFree
    // also frees a block that is still locked.
    for (UINT locks = flags & GMEM_LOCKCOUNT; locks > 1; --locks)
      if (!GlobalUnlock(handle)) break;
  }
  GlobalFree(handle);
}

// Copies at most room bytes; false when count did not fit.
bool boundedCopy(BYTE* dst, DWORD room, const BYTE* src, DWORD count, DWORD* produced) {
  // When the result does not fit, the part that does is still copied and counted in *produced.
  const DWORD n = count < room ? count : room;
  if (n) std::memmove(dst, src, n);
  *produced = n;
  return count <= room;
}

}  // namespace

LONG miconv_insdir(miconv_session* s) {
  HKEY key = nullptr;
  s->folder[0] = 0;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  // One byte is held back for the terminator, because a registry string need not be stored with
  // one.
  DWORD type = 0, size = sizeof(s->folder) - 1;
  const LONG rc = RegQueryValueExA(key, "insdir", nullptr, &type, reinterpret_cast<BYTE*>(s->folder), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    s->folder[0] = 0;
    return 0;
  }
  s->folder[size < sizeof(s->folder) ? size : sizeof(s->folder) - 1] = 0;
  return static_cast<LONG>(std::strlen(s->folder));
}

LONG miconv_load(miconv_session* s, int which) {
  HMODULE module = nullptr;
  if (which == 0) {
    const std::size_t used = std::strlen(s->folder);
    // The name's size includes its terminator, so this covers the whole joined path. No separator
    // is inserted: the folder must already end with one.
    if (used + sizeof(kProductLibrary) > sizeof(s->folder)) {
      s->folder[0] = 0;
      return -1;
    }
    std::memcpy(s->folder + used, kProductLibrary, sizeof(kProductLibrary));
    module = LoadLibraryA(s->folder);
    // Handles up to 32 count as failure, null among them.
    if (reinterpret_cast<std::uintptr_t>(module) <= 32) {
      s->folder[0] = 0;
      return -1;
    }
  } else {
    module = LoadLibraryA(kFrontEndLibrary);
    if (reinterpret_cast<std::uintptr_t>(module) <= 32) return -1;
  }
  // Collected locally first, so that a library lacking one of the five functions leaves the
  // session's module and entries as they were.
  void* entries[5];
  for (int i = 0; i < 5; ++i) {
    entries[i] = reinterpret_cast<void*>(GetProcAddress(module, kEntryNames[i]));
    if (!entries[i]) {
      FreeLibrary(module);
      return -1;
    }
  }
  s->module = module;
  std::memcpy(s->entries, entries, sizeof(entries));
  return 0;
}

LONG miconv_unload(miconv_session* s) {
  if (s->module) FreeLibrary(s->module);
  s->module = nullptr;
  std::memset(s->entries, 0, sizeof(s->entries));
  return 0;
}

LONG miconv_bind(miconv_session* s, BYTE mode) {
  if (s->bound) return 1;
  // A failed binding is remembered, and later calls give -1 at once whatever their mode;
  // miconv_relase clears bound but not this flag.
  if (s->bindfailed) return -1;
  if (miconv_insdir(s) > 0 && miconv_load(s, 0) == 0) {
    s->bound = 1;
    return 1;
  }
  // The front end is tried in mode 3 alone, and after the outside product.
  if (mode == 3 && miconv_load(s, 1) == 0) {
    s->bound = 1;
    return 1;
  }
  s->bindfailed = 1;
  return -1;
}

LONG miconv_open(void** descriptor, HGLOBAL* extension, int kind, WORD selector, const char* sbsubst,
                 const char* dbsubst, BYTE** work1, DWORD size1, BYTE** work2, DWORD size2, BYTE mode,
                 miconv_session* s) {
  if (!s->bound && miconv_bind(s, mode) != 1) return -3;
  const char* target = nullptr;
  const char* source = nullptr;
  if (kind < 1 || kind >= kSlots || !kindNames(kind, selector, &target, &source)) return -3;
  if (const LONG rc = readyWorkBuffers(s, size1, size2); rc != 0) return rc;
  *work1 = s->work1;
  *work2 = s->work2;

  void* cd = s->descriptors[kind];
  // Kinds 2 and 5 write VUD, whose code-set name depends on the selector, so a changed selector
  // closes the descriptor and opens another.
  if (cd && ((kind != 2 && kind != 5) || s->selectors[kind] == selector)) {
    // By the iconv convention, a call with null buffers returns the descriptor to its initial
    // shift state, so nothing carries over from the last text.
    convEntry(s)(cd, nullptr, nullptr, nullptr, nullptr);
    fillExtension(s->extensions[kind], kind, sbsubst, dbsubst);
    if (const LONG rc = attach(s, cd, s->extensions[kind]); rc != 0) return rc;
    *descriptor = cd;
    *extension = s->extensions[kind];
    return 0;
  }
  if (!s->extensions[kind]) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kExtensionBytes);
    if (!handle) return -4;
    // This lock is kept for the life of the block, and releaseExtension counts on it; the locks
    // taken elsewhere here are released again.
    if (!GlobalLock(handle)) {
      GlobalFree(handle);
      return -4;
    }
    s->extensions[kind] = handle;
  }
  if (cd) {
    closeEntry(s)(cd);
    // Cleared at once, so that a failed opening below cannot leave a closed descriptor for
    // miconv_relase to close again.
    s->descriptors[kind] = nullptr;
  }
  // A block kept from an earlier descriptor still holds its old contents and must be cleared
  // before it is filled.
  if (auto* ext = static_cast<BYTE*>(GlobalLock(s->extensions[kind]))) {
    std::memset(ext, 0, kExtensionBytes);
    GlobalUnlock(s->extensions[kind]);
  }
  s->selectors[kind] = selector;
  cd = openEntry(s)(target, source);
  if (cd == JOQ_NO_DESC || !cd) return -3;
  s->descriptors[kind] = cd;
  fillExtension(s->extensions[kind], kind, sbsubst, dbsubst);
  if (const LONG rc = attach(s, cd, s->extensions[kind]); rc != 0) {
    // The descriptor stays in its slot, but with the selector zeroed a later call of kind 2 or 5
    // with a nonzero selector opens it anew.
    s->selectors[kind] = 0;
    return rc;
  }
  *descriptor = cd;
  *extension = s->extensions[kind];
  return 0;
}

LONG miconv_exec(const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced, WORD selector, BYTE textform,
                 const char* sbsubst, const char* dbsubst, BYTE mode, int kind, miconv_session* s) {
  // Mode 2 returns before the arguments are looked at, so *produced is not set.
  if (mode == 2) return 4;
  if (!s || !produced || (srclen && !src) || (dstsize && !dst)) return !s ? -3 : -1;
  // The low half of textform is the text form and a nonzero high half asks for standard EUC: 0x12
  // is form 2, standard.
  const BYTE form = textform & 0x0F;
  const bool standard = (textform & 0xF0) != 0;
  // Computed in 64 bits so that doubling cannot wrap: a length of 0x80000000 gives 0x100000001 and
  // is refused with -4.
  const std::uint64_t size1 = 2ull * srclen + 1, size2 = 2ull * dstsize + 1;
  if (size1 > 0xFFFFFFFFull || size2 > 0xFFFFFFFFull) return -4;

  void* cd = nullptr;
  HGLOBAL ext = nullptr;
  BYTE* work1 = nullptr;
  BYTE* work2 = nullptr;
  if (const LONG rc = miconv_open(&cd, &ext, kind, selector, sbsubst, dbsubst, &work1, static_cast<DWORD>(size1),
                                  &work2, static_cast<DWORD>(size2), mode, s);
      rc != 0)
    return rc;

  // Input and output of the library.
  const BYTE* in = src;
  DWORD inleft = srclen;
  BYTE* out = dst;
  DWORD room = dstsize;
  bool intoWork = false;
  const bool compactKind = !standard && (isEucSource(kind) || kind == 5);
  if (compactKind) {
    if (isEucSource(kind)) {
      DWORD split = 0;
      // The library reads standard EUC, so compact input is expanded into work1 first.
      if (euctosplit(src, srclen, work1, static_cast<DWORD>(size1), &split, form) != 0) return -1;
      in = work1;
      inleft = split;
    }
    if (kind == 2 || kind == 5) {
      // One byte extra for the leading 0x28 or 0x29 that is dropped after the conversion; without
      // it a result that exactly fills dst would not fit.
      room = dstsize + 1;
      intoWork = true;
    } else if (kind != 1) {
      room = 2 * dstsize;
      intoWork = true;
    }
  } else if (isVudSource(kind) || kind == 3 || kind == 14) {
    // Form 2 input gets 0x28 in front and 0x29 behind, so 4 bytes become 6. The srclen + 2 bytes
    // fit into work1's 2 * srclen + 1 for any length from 1 up.
    if (isVudSource(kind) && form == 2 && srclen > 0 && src[0] != 0) {
      work1[0] = 0x28;
      std::memcpy(work1 + 1, src, srclen);
      work1[srclen + 1] = 0x29;
      in = work1;
      inleft = srclen + 2;
    }
    if (kind != 6) {
      // Standard EUC can be longer than the compact form it is joined to, so the library gets
      // twice the room and the real limit is applied when copying.
      room = 2 * dstsize;
      intoWork = true;
    }
  }
  if (intoWork) {
    std::memset(work2, 0, room);
    out = work2;
  }
  BYTE* const outStart = out;

  LONG result = 0;
  DWORD outleft = room;
  // The library moves in, out and both counts forward, so a repeated call goes on where the last
  // one stopped.
  for (;;) {
    const LONG r = convEntry(s)(cd, &in, &inleft, &out, &outleft);
    if (r >= 0) {
      if (r > 0) result |= 1;
      break;
    }
    const LONG err = errorEntry(s)(cd);
    if (err == kInvalidArgument || err == kInvalidSequence) {
      // Replaces any flags gathered so far; an error code is not combined with 1 or 2.
      result = -1;
    } else if (err == kNoMapping && isVudSource(kind) && inleft >= 2 && in[0] == 0x30 && in[1] == 0xC0) {
      // The VUD code 0x30C0 without a mapping does not end the conversion: the block is switched
      // to mode 2 and attached again, and the same character is tried once more.
      result |= 2;
      setConversionMode(ext, 2);
      if (extEntry(s)(cd, ext) == -1) {
        result = errorEntry(s)(cd) == kNoMemory ? -4 : -3;
      } else if (inleft > 0) {
        continue;
      }
    } else {
      result = err == kNoMapping ? -2 : -1;
    }
    break;
  }
  // Text converted before an error of -1 or -2 is still delivered below; after -3 or -4 nothing is
  // copied from the work buffer.
  DWORD length = room - outleft;
  *produced = intoWork ? 0 : length;
  if (result == -3 || result == -4) return result;

  if (compactKind && (kind == 2 || kind == 5)) {
    const BYTE* from = outStart;
    // Form 3 keeps the leading byte; the other forms lose it.
    if (length > 0 && (from[0] == 0x28 || from[0] == 0x29) && form != 3) ++from, --length;
    if (!boundedCopy(dst, dstsize, from, length, produced)) result = -1;
  } else if (kind == 3 || kind == 4 || kind == 14 || kind == 15) {
    if (standard) {
      if (!boundedCopy(dst, dstsize, outStart, length, produced)) result = -1;
    } else if (eucjoin(outStart, length, dst, dstsize, produced, form) != 0) {
      result = -1;
    }
  } else if (intoWork) {
    if (!boundedCopy(dst, dstsize, outStart, length, produced)) result = -1;
  } else if (length > dstsize) {
    result = -1;
  }
  // Done last and on *produced bytes, so it also covers a cut result; an odd byte at the end stays
  // where it is.
  if (swapsOutput(kind))
    for (DWORD i = 0; i + 1 < *produced; i += 2) std::swap(dst[i], dst[i + 1]);
  return result;
}

LONG miconv_vudtojis(const BYTE* vud, WORD* jis, BYTE mode, miconv_session* s) {
  // A zero code needs no library and is answered even without a session.
  if (vud[0] == 0 && vud[1] == 0) {
    *jis = 0;
    return 0;
  }
  if (!s) return -3;
  void* cd = nullptr;
  HGLOBAL ext = nullptr;
  BYTE* work1 = nullptr;
  BYTE* work2 = nullptr;
  if (const LONG rc = miconv_open(&cd, &ext, KANJI_VUD_TO_JIS, 1, "?", "\x81\x48", &work1, 256, &work2, 256, mode, s);
      rc < 0)
    return rc;
  // There is no closing 0x29: the 0x28 and the two bytes of the character are the whole input.
  const BYTE input[3] = {0x28, vud[0], vud[1]};
  BYTE output[8] = {};
  const BYTE* in = input;
  DWORD inleft = sizeof(input);
  BYTE* out = output;
  DWORD outleft = sizeof(output);
  // A positive count is accepted as success, unlike in miconv_exec, which reports it as 1.
  if (convEntry(s)(cd, &in, &inleft, &out, &outleft) == -1) {
    const LONG err = errorEntry(s)(cd);
    return err == kNoMapping ? 1 : err == kNoMemory ? -4 : -1;
  }
  const DWORD length = sizeof(output) - outleft;
  // Output beginning with an escape has a three-byte sequence before the code: 1B 24 42 30 21
  // gives 0x3021, and at least 5 bytes are then required.
  const DWORD at = output[0] == 0x1B ? 3 : 0;
  if (length < at + 2) return -1;
  *jis = static_cast<WORD>(output[at] << 8 | output[at + 1]);
  return 0;
}

// Descriptors are closed before their blocks are freed and before the library is unloaded, because
// the close function lives in that library. With keep set nothing is released. Afterwards bound is
// 0, so the next miconv_open binds again.
ZUN_EXPORT LONG miconv_relase(miconv_session* s) {
  if (!s || s->keep) return 0;
  for (int i = 0; i < kSlots; ++i) {
    if (s->descriptors[i]) {
      if (s->entries[4]) closeEntry(s)(s->descriptors[i]);
      s->descriptors[i] = nullptr;
    }
    if (s->extensions[i]) {
      releaseExtension(s->extensions[i]);
      s->extensions[i] = nullptr;
    }
    s->selectors[i] = 0;
  }
  freeWork(s->work1);
  freeWork(s->work2);
  s->work1 = s->work2 = nullptr;
  s->work1size = s->work2size = 0;
  if (s->bound) {
    miconv_unload(s);
    s->bound = 0;
  }
  return 0;
}
