// The extension entries: iconv_ext and the user-table operations it is
// made of (joqdmgt, joqdfgt, joqdtcp, joqdcmg, joqdkmg, joqdsmg).
#include <cstring>

#include "core_codesets.h"
#include "frontend.h"

using namespace joqfe;

#define JOQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The largest user table file read (entries of a whole code set fit many
// times over).
constexpr std::size_t kMaxTableFile = 64u << 20;

// The result is handed to both merges as a flag. It is true only for the from code JOQ_UJIS, and a
// null state counts as false.
bool class5BySecond(const joqstate* st) { return st && st->fromcode == JOQ_UJIS; }

// Mode 1 builds the source table anew and mode 2 uses the one built earlier. Any other value
// leaves that source out.
bool modeAsks(LONG mode) { return mode == 1 || mode == 2; }

// Replaces the merged table.
void setMerged(joqext* ext, joqudtbl* table) {
  // The old table is freed first, so the new one must be a separate table, or null to leave none.
  joqcore::freeTable(memory(), ext->udtbl);
  ext->udtbl = table;
}

LONG errorOf(int result) {
  switch (result) {
    case joqcore::kTableNoMemory:
      return JOQ_ENOMEM;
    case joqcore::kTableNoFile:
      return JOQ_ENOENT;
    default:
      return JOQ_ENOEXEC;
  }
}

LONG failExt(joqstate* st, LONG error) {
  st->errnum = error;
  return -1;
}

}  // namespace

JOQ_EXPORT LONG joqdmgt(joqext* ext) {
  if (!ext || !ext->memdef) return joqcore::kTableNoMemory;
  // The caller's block must hold every entry it counts.
  if (GlobalSize(ext->memdef) / sizeof(joqudent) < ext->memcount) return joqcore::kTableBadFormat;
  // The address holds only while the block is locked, so memaddr is cleared again right after the
  // unlock.
  ext->memaddr = static_cast<const BYTE*>(GlobalLock(ext->memdef));
  if (!ext->memaddr) return joqcore::kTableNoMemory;
  joqudtbl* table = nullptr;
  const int rc =
      joqcore::buildFromEntries(memory(), reinterpret_cast<const joqudent*>(ext->memaddr), ext->memcount, &table);
  GlobalUnlock(ext->memdef);
  ext->memaddr = nullptr;
  // This overwrites memtbl even when the build fails, so the caller has to free an earlier table
  // first, as prepareSourceTables does.
  ext->memtbl = table;
  return rc;
}

JOQ_EXPORT LONG joqdfgt(joqext* ext) {
  if (!ext || !ext->filename || !*ext->filename) return joqcore::kTableNoFile;
  std::string data;
  if (!readWholeFile(ext->filename, kMaxTableFile, &data, 0)) return joqcore::kTableNoFile;
  joqudtbl* table = nullptr;
  const int rc =
      joqcore::readTableFile(memory(), {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, &table);
  ext->filetbl = table;
  return rc;
}

JOQ_EXPORT LONG joqdtcp(joqext* ext, joqudtbl* table) {
  if (!ext || !table) return joqcore::kTableNoMemory;
  joqudtbl* copy = nullptr;
  // The merged table is a copy of its own, so adjusting or freeing it later leaves the source
  // table usable for a call with mode 2. If copying fails, the earlier merged table stays.
  const int rc = joqcore::copyTable(memory(), *table, &copy);
  if (rc == joqcore::kTableOk) setMerged(ext, copy);
  return rc;
}

JOQ_EXPORT LONG joqdcmg(joqstate* st, joqext* ext) {
  if (!ext || !ext->memtbl || !ext->filetbl) return joqcore::kTableNoMemory;
  joqudtbl* merged = nullptr;
  const int rc =
      joqcore::mergeTables(memory(), *ext->memtbl, *ext->filetbl, ext->dupprio == 2, class5BySecond(st), &merged);
  if (rc == joqcore::kTableOk) setMerged(ext, merged);
  return rc;
}

JOQ_EXPORT LONG joqdkmg(joqstate* st, joqext* ext) {
  if (!st || !ext || !ext->udtbl) return 0;
  const BYTE* classMap = st->clsres[0] ? static_cast<const BYTE*>(LockResource(st->clsres[0])) : nullptr;
  // The adjustment changes the merged table in place and leaves memtbl and filetbl alone.
  joqcore::adjustToFromCode(*ext->udtbl, st->fromcode, classMap);
  return 0;
}

JOQ_EXPORT LONG joqdsmg(joqstate* st) {
  if (!st || !st->ext || !st->udarea || !st->udarea->systbl) return 0;
  joqext* ext = st->ext;
  joqudtbl* result = nullptr;
  // The caller's table is merged with the master's, or the master's is copied if there is no
  // other. The result is a new table either way, so systbl keeps its single owner.
  const int rc =
      ext->udtbl ? joqcore::mergeTables(memory(), *ext->udtbl, *st->udarea->systbl, false, class5BySecond(st), &result)
                 : joqcore::copyTable(memory(), *st->udarea->systbl, &result);
  if (rc == joqcore::kTableOk) setMerged(ext, result);
  return rc;
}

namespace {

// Steps 5 and 6: the memory table and the file table the modes ask for.
LONG prepareSourceTables(joqstate* st, joqext* ext) {
  if (ext->memmode == 1) {
    if (ext->memfmt != 1) return failExt(st, JOQ_ENOEXEC);
    if (!ext->memdef) return failExt(st, JOQ_ENOUDT);
    joqcore::freeTable(memory(), ext->memtbl);
    ext->memtbl = nullptr;
    if (const LONG rc = joqdmgt(ext); rc != 0) return failExt(st, errorOf(rc));
    // A rebuilt source makes the merged table stale. The 0 keeps buildMerged from taking its
    // shortcut.
    ext->tblstate = 0;
  } else if (ext->memmode == 2 && !ext->memtbl) {
    return failExt(st, JOQ_ENOUDT);
  }
  if (ext->filemode == 1) {
    joqcore::freeTable(memory(), ext->filetbl);
    ext->filetbl = nullptr;
    if (const LONG rc = joqdfgt(ext); rc != 0) return failExt(st, errorOf(rc));
    ext->tblstate = 0;
  } else if (ext->filemode == 2) {
    if (!ext->filetbl) return failExt(st, JOQ_ENOUDT);
    if (ext->filetbl->format != 1) return failExt(st, JOQ_ENOEXEC);
  }
  return 0;
}

// Step 7: the merged table as the modes want it.
LONG buildMerged(joqstate* st, joqext* ext) {
  // Bit 1 stands for the memory table and bit 2 for the file table: memmode 1 with filemode 2
  // gives 3, a merge of both.
  const BYTE wanted = static_cast<BYTE>((modeAsks(ext->memmode) ? 1 : 0) | (modeAsks(ext->filemode) ? 2 : 0));
  // With the same sources as last time and none rebuilt since, the merged table is kept.
  if (ext->tblstate == wanted && (wanted == 0 || ext->udtbl)) return 0;
  setMerged(ext, nullptr);
  // The state is cleared before the work and set only after it succeeds, so a failed build is not
  // taken for a finished table on the next call.
  ext->tblstate = 0;
  int rc = joqcore::kTableOk;
  if (wanted == 3) {
    rc = joqdcmg(st, ext);
  } else if (wanted == 1) {
    rc = joqdtcp(ext, ext->memtbl);
    if (rc == joqcore::kTableOk) joqcore::buildLeadIndexes(*ext->udtbl, false);
  } else if (wanted == 2) {
    rc = joqdtcp(ext, ext->filetbl);
  }
  if (rc != joqcore::kTableOk) return failExt(st, JOQ_ENOMEM);
  if (wanted) joqdkmg(st, ext);
  ext->tblstate = wanted;
  return 0;
}

}  // namespace

JOQ_EXPORT LONG zun_iconv_ext(joqdesc cd, HGLOBAL handle) {
  LiveDescriptor d(cd);
  joqstate* st = d.state();
  if (!st) return -1;
  if (!handle) return failExt(st, JOQ_EBADF);
  joqaux* aux = st->udarea;
  // This is read before the flag is set below, because the last step needs to know whether a block
  // was attached before this call.
  const bool wasAttached = aux->extattached != 0;
  if (aux->masterctl && !wasAttached && st->exthandle) {
    // The master control's own block gives way; its table stays the master's.
    st->ext->udtbl = nullptr;
    releaseBlock(st->exthandle);
    st->exthandle = nullptr;
    st->ext = nullptr;
  }
  if (wasAttached && st->exthandle != handle) {
    releaseExtensionTables(st->ext);
    GlobalUnlock(st->exthandle);
    st->exthandle = nullptr;
    st->ext = nullptr;
  }
  // Passing the same handle again keeps the lock already held, so each attachment has one lock,
  // matched by one unlock on exchange or close.
  if (st->exthandle != handle) {
    auto* ext = static_cast<joqext*>(GlobalLock(handle));
    if (!ext) return failExt(st, JOQ_EBADF);
    st->exthandle = handle;
    st->ext = ext;
  }
  aux->extattached = 1;
  joqext* ext = st->ext;
  // setext also loads the VUD tables into the block, so st->ext has to be set by now.
  if (setext(st) != 0) return failExt(st, JOQ_EINVAL);
  if (prepareSourceTables(st, ext) != 0 || buildMerged(st, ext) != 0) return -1;
  // One nonzero offset is enough to apply all three. The area bounds are derived from the
  // settings, so they are computed again afterwards.
  if (ext->eucoff || ext->vudoff || ext->sjisoff) {
    joqcore::applyCallerOffsets(st->settings, st->fromcode, st->tocode, ext->eucoff, ext->vudoff, ext->sjisoff);
    joqcore::recomputeAreaBounds(*st->settings, st->fromcode, st->tocode, aux->udlimits);
  }
  if ((modeAsks(ext->memmode) || modeAsks(ext->filemode)) && aux->systbl && aux->udefctl != JOQ_UDEF_UNUSE) {
    if (joqdsmg(st) != 0) return failExt(st, JOQ_ENOMEM);
    // joqdsmg has put a new table in place, so the adjustment to the from code runs on that one
    // too.
    joqdkmg(st, ext);
  }
  if (st->fromcode == JOQ_USER || st->tocode == JOQ_USER) {
    if (!aux->systbl && !joqcore::hasDoubleByteEntries(ext->udtbl)) return failExt(st, JOQ_ENOUDT);
    // The first attachment moves the states from the 1 set at open to 2. Later calls leave them
    // alone, so a conversion in progress keeps its shift state.
    if (!wasAttached) st->width = st->jisstate = 2;
  }
  return 0;
}
