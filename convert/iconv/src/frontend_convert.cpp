// The descriptor entries: iconv_open, iconv, iconv_close, iconv_error, and
// the name, settings and binding steps they are made of.
#include <cstring>

#include "core_codesets.h"
#include "frontend.h"

using namespace joqfe;

// C linkage keeps the entry names unmangled for callers that look them up by name, and default
// visibility exports them even where the build hides symbols.
#define JOQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr BYTE kUserShiftOut = 0x29;
constexpr BYTE kUserShiftIn = 0x28;

// Releases everything an open allocated so far (in reverse).
void releaseOpen(joqstate* st) {
  // Every other block is reached through st, so st goes last, and the blocks held by udarea go
  // before udarea itself. After a failed open this also runs on a half-filled state, so members
  // not yet set must read as null.
  joqaux* aux = st->udarea;
  if (aux) {
    releaseBlock(aux->areahandle);
    releaseBlock(aux->masterhandle);
  }
  releaseBlock(st->udhandle);
  // No handle is kept for the settings block, so it is recovered from the address.
  if (st->settings) releaseBlock(GlobalHandle(st->settings));
  if (st->dllblock) {
    // The module handle lives inside the block freed on the next line, so the library has to go
    // first.
    if (st->dllblock->module) FreeLibrary(st->dllblock->module);
    releaseBlock(st->dllhandle);
  }
  releaseBlock(st->selfhandle);
}

// The user-defined code switches its double-byte runs by shift bytes.
void setUserShifts(joqsettings* s, BYTE from, BYTE to) {
  if (from == JOQ_USER) s->inshift = {1, kUserShiftOut, kUserShiftIn};
  if (to == JOQ_USER) s->outshift = {1, kUserShiftOut, kUserShiftIn};
}

// The reset sequence of the target for the state's shift states.
std::size_t resetSequence(const joqstate& st, BYTE out[3]) {
  switch (st.tocode) {
    // States 4 and 5 leave the switch for the shared escape sequence at the end. State 2 needs a
    // single byte, and any other state needs nothing.
    case JOQ_JISKANA7:
      if (st.jisstate == 2) {
        out[0] = 0x0F;
        return 1;
      }
      if (st.jisstate != 4 && st.jisstate != 5) return 0;
      break;
    case JOQ_JISKANA8:
      if (st.jisstate == 1) return 0;
      out[0] = 0x1B, out[1] = '(', out[2] = 'J';
      return 3;
    case JOQ_JISKANA:
      if (st.jisstate == 1) return 0;
      break;
    default:
      // A VUD target needs its one-byte sequence only while it stands in a double-byte run (width
      // 2).
      if (joqcore::isVud(st.tocode) && st.width == 2) {
        out[0] = 0x29;
        return 1;
      }
      return 0;
  }
  out[0] = 0x1B, out[1] = '(', out[2] = st.jisfinal;
  return 3;
}

// Ends a conversion: writes the target's reset sequence, if an output buffer is given, and puts
// the shift states back to their starting values. Without a buffer the states are reset and
// nothing is written. With 5 bytes left and a 3-byte sequence, *out moves by 3 and 2 remain.
LONG reset(joqstate* st, BYTE** out, DWORD* outleft) {
  if (out && *out && outleft) {
    BYTE seq[3];
    const std::size_t n = resetSequence(*st, seq);
    // The check comes before any write and before the states change, so after JOQ_E2BIG the caller
    // can repeat the call with a larger buffer and still get the right sequence.
    if (n > *outleft) {
      st->errnum = JOQ_E2BIG;
      st->errlen = 0;
      st->substcount = 0;
      return -1;
    }
    std::memcpy(*out, seq, n);
    *out += n;
    *outleft -= static_cast<DWORD>(n);
  }
  st->width = st->jisstate = 1;
  st->vudmode = 0;
  st->errlen = 0;
  st->substcount = 0;
  return 0;
}

// Makes the data addresses of the state's tables current for a call.
void lockTables(joqstate* st) {
  for (int i = 0; i < 3; ++i) {
    // A slot without a class map resource is skipped whole, so its sbres is not looked at either.
    if (!st->clsres[i]) continue;
    st->clsmap[i] = static_cast<const BYTE*>(LockResource(st->clsres[i]));
    st->sbmap[i] = st->sbres[i] ? static_cast<const BYTE*>(LockResource(st->sbres[i])) : nullptr;
  }
  st->pairtbl = st->pairres ? static_cast<const BYTE*>(LockResource(st->pairres)) : nullptr;
  if (st->exthandle && st->ext) {
    for (int i = 0; i < 2; ++i) {
      st->ext->vudmap[i] = st->ext->vudres[i] ? static_cast<const BYTE*>(LockResource(st->ext->vudres[i])) : nullptr;
    }
  }
}

}  // namespace

JOQ_EXPORT LONG joqatst(joqstate* st, LONG* vud, LONG* jis) {
  // This start value stays unless readSettings stores another. takeMasterDefaults later tests for
  // it to see whether the master's default applies.
  BYTE udefctl = JOQ_UDEF_UNSET;
  std::memset(st->settings, 0, sizeof(joqsettings));
  joqcore::readSettings(readMachineValue, st->settings, vud, jis, &udefctl);
  st->udarea->udefctl = udefctl;
  return 0;
}

// Resolves one code name and appends its family text to what family already holds. The caller must
// empty family before the first call and resolve the from name before the to name, because the
// joined text depends on that order. An unresolved name gives 0 and leaves family as it was.
JOQ_EXPORT DWORD chkword(const char* name, LONG vud, DWORD jis, char* family, joqstate* st) {
  if (!name || !family || !st || !st->settings) return 0;
  std::string fam;
  const BYTE code = joqcore::resolveName(name, vud, jis, *st->settings, &fam);
  if (code) std::strcat(family, fam.c_str());
  return code;
}

JOQ_EXPORT LONG setcd(joqstate* st, DWORD to, DWORD from, joqdllblock* dll) {
  return bindDescriptor(st, static_cast<BYTE>(to), static_cast<BYTE>(from), dll, joqcore::BindKind::Basic);
}

JOQ_EXPORT LONG setext(joqstate* st) {
  if (!st || !st->dllblock) return -1;
  const BYTE f = st->fromcode, t = st->tocode;
  const joqcore::VudTables vud = joqcore::extensionTables(f, t);
  // At most four characters are taken, so the family field need not be terminated within them.
  const std::string family(st->dllblock->family, strnlen(st->dllblock->family, 4));
  const joqcore::Binding b = joqcore::bindPair(f, t, family, joqcore::BindKind::Extended);
  if (b.refused) return -1;
  auto routine = routineOf(GetProcAddress(st->dllblock->module, b.routine.c_str()));
  // Both checks come before the first assignment, so a refused pair leaves the earlier routine in
  // place.
  if (!routine || vud.refused) return -1;
  st->routine = routine;
  if (st->ext) {
    st->ext->vudres[0] = loadTable(vud.names[0]);
    st->ext->vudres[1] = loadTable(vud.names[1]);
  }
  return 0;
}

JOQ_EXPORT joqdesc zun_iconv_open(const char* toname, const char* fromname) {
  if (!toname || !fromname) return JOQ_NO_DESC;
  const Block self = allocateBlock(sizeof(joqstate));
  if (!self.handle) return JOQ_NO_DESC;
  auto* st = static_cast<joqstate*>(self.address);
  st->selfhandle = self.handle;
  auto fail = [&]() {
    releaseOpen(st);
    return JOQ_NO_DESC;
  };
  const Block dll = allocateBlock(sizeof(joqdllblock)), aux = allocateBlock(sizeof(joqaux));
  st->dllhandle = dll.handle;
  st->dllblock = static_cast<joqdllblock*>(dll.address);
  st->udhandle = aux.handle;
  st->udarea = static_cast<joqaux*>(aux.address);
  if (!st->dllblock || !st->udarea) return fail();
  const Block master = allocateBlock(128), settings = allocateBlock(sizeof(joqsettings));
  st->udarea->masterhandle = master.handle;
  st->udarea->mastersettings = static_cast<BYTE*>(master.address);
  st->settings = static_cast<joqsettings*>(settings.address);
  if (!master.address || !st->settings) {
    // releaseOpen finds the settings block only by its address, so it is released here by handle,
    // and the pointer is cleared to keep it from being released twice.
    releaseBlock(settings.handle);
    st->settings = nullptr;
    return fail();
  }
  // The value -1 means that no setting was found. It becomes 0 only after joqatst has run, so that
  // a stored value, 0 included, is kept.
  LONG vud = -1, jis = -1;
  joqatst(st, &vud, &jis);
  if (vud == -1) vud = 0;
  if (jis == -1) jis = 0;
  st->dllblock->family[0] = 0;
  const BYTE f = static_cast<BYTE>(chkword(fromname, vud, static_cast<DWORD>(jis), st->dllblock->family, st));
  if (!f) return fail();
  const BYTE t = static_cast<BYTE>(chkword(toname, vud, static_cast<DWORD>(jis), st->dllblock->family, st));
  if (!t) return fail();
  joqcore::normaliseSettings(st->settings, f, t);
  setUserShifts(st->settings, f, t);
  const Block area = allocateBlock(sizeof(joqarea));
  st->udarea->areahandle = area.handle;
  st->udarea->udlimits = static_cast<joqarea*>(area.address);
  if (!area.address) return fail();
  joqcore::computeAreaBounds(*st->settings, f, t, st->udarea->udlimits);
  const std::string_view nn = joqcore::pairLibrary(f, t);
  if (nn == "00") return fail();
  const std::string library = "J9MR" + std::string(nn) + "IC.DLL";
  // The library is mapped without running its entry point or loading the modules it depends on.
  st->dllblock->module = LoadLibraryExA(library.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  if (!st->dllblock->module) return fail();
  st->fromcode = f;
  st->tocode = t;
  if (setcd(st, t, f, st->dllblock) != 0) return fail();
  st->width = st->jisstate = 1;
  st->vudmode = 0;
  st->substcount = 0;
  // Registration comes last, so a descriptor that failed half way is never registered. The caller
  // receives the handle, not the address, and the lock is dropped.
  registerDescriptor(self.handle);
  GlobalUnlock(self.handle);
  return self.handle;
}

JOQ_EXPORT LONG zun_iconv(joqdesc cd, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  LiveDescriptor d(cd);
  joqstate* st = d.state();
  if (!st) return -1;
  // This test comes before the check of the other pointers, so a reset call may pass null for
  // inleft, out and outleft.
  if (!in || !*in) return reset(st, out, outleft);
  if (!inleft || !out || !outleft) {
    st->errnum = JOQ_EINVAL;
    st->errlen = 0;
    return -1;
  }
  lockTables(st);
  return st->routine(st, in, inleft, out, outleft);
}

JOQ_EXPORT LONG zun_iconv_error(joqdesc cd) {
  LiveDescriptor d(cd);
  return d.state() ? d.state()->errnum : -1;
}

JOQ_EXPORT LONG zun_iconv_close(joqdesc cd) {
  LiveDescriptor d(cd);
  joqstate* st = d.state();
  if (!st) return -1;
  st->closed = 1;
  joqaux* aux = st->udarea;
  // A block attached by zun_iconv_ext is only unlocked, which undoes the lock taken there. The
  // block that joqdrctl allocated belongs to the descriptor and is freed.
  if (aux->extattached && st->ext) {
    // The caller's block stays the caller's; the tables built into it go.
    releaseExtensionTables(st->ext);
    GlobalUnlock(st->exthandle);
  } else if (aux->masterctl && st->ext) {
    st->ext->udtbl = nullptr;  // the master table, released below
    releaseBlock(st->exthandle);
  }
  if (aux->masterctl) joqcore::freeTable(memory(), aux->systbl);
  releaseBlock(aux->toareahandle);
  aux->systbl = nullptr;
  // This has to precede releaseOpen, which frees the very state that d refers to.
  d.retire();
  releaseOpen(st);
  return 0;
}
