// Reading a form-definition file through the form-definition reader
// (module kind 15): binding its three entries, the request by the output's
// record code system, the mapping of the reader's failures into load
// errors, and the release of the tables the reader keeps.
#include <cstdlib>

#include "reader_tables.h"

namespace {

constexpr int kReaderModuleKind = 15;
constexpr INT kModeOne = 1;

// The companion byte of the conversion kinds that follow the record switch.
BYTE companionBySwitch(BYTE recordSwitch) { return recordSwitch == 0 ? 2 : recordSwitch == 1 ? 3 : 0; }

// Unloads the reader and frees the binding block.
void unbind(PMedDef* m) {
  PMedReaderBinding* b = m->reader;
  if (!b) return;
  if (b->module) ExMpModUnload(b->module);
  std::free(b->sectionWork);
  m->reader = nullptr;
  ExMpMemSpdel(b->block);
}

// Frees the reader's tables of the read, then unbinds.
void releaseTables(PMedDef* m) {
  PMedReaderBinding* b = m->reader;
  b->fcmfree(&b->context, &b->diag, kModeOne);
  unbind(m);
}

int failed(PMedLoadWork* w, LONG loadError, LONG detail) {
  *w->lastError = loadError;
  *w->lastDetail = detail;
  return -1;
}

// The load errors of the reader's answers; any other answer is -9 with the
// answer as detail.
struct ReadFailure {
  INT code;
  LONG loadError, detail;
};
const ReadFailure kReadFailures[] = {{-401, -1, -4}, {-254, -3, -254}, {-252, -5, -252}, {-223, -2, -223}};

void mapReadFailure(PMedLoadWork* w, INT code) {
  for (const ReadFailure& f : kReadFailures)
    if (f.code == code) {
      failed(w, f.loadError, f.detail);
      return;
    }
  failed(w, -9, code);
}

template <typename F>
bool entry(HMODULE module, const char* name, F* out) {
  DWORD errorWord = 0;
  FARPROC address = ExMpModGetAddress(module, name, &errorWord);
  *out = reinterpret_cast<F>(reinterpret_cast<void*>(address));
  return address != nullptr;
}

}  // namespace

void pmed_FillRequest(FormDefRequest* request, BYTE fullSubstitute[4], const char* name, const PMedLoadParams* load) {
  FormDefRequest& r = *request;
  r = FormDefRequest{};
  r.keep25 = r.keep26 = 1;
  r.textForm = 0xC0;
  r.openMode = 1;
  r.name = name;
  r.sub1 = load->halfSubstitute;
  r.sub2 = load->fullSubstitute;
  switch (load->recordCodeSystem) {
    case 1:
      r.target = 4;
      r.targetNum = companionBySwitch(load->recordSwitch);
      break;
    case 2:
      r.target = 3;
      r.targetNum = companionBySwitch(load->recordSwitch);
      break;
    case 3:
    case 4:
    case 5:
      r.target = BYTE(load->recordCodeSystem - 3);
      r.targetNum = 1;
      break;
    case 6:
      r.target = 128;
      break;
    case 7:
      r.target = 7;
      r.targetNum = companionBySwitch(load->recordSwitch);
      break;
    case 16:
      r.target = load->byteOrderSwitch ? 6 : 5;
      r.targetNum = 2;
      break;
    default:
      break;
  }
  r.options = ExMpModGetUrapara(load->module);
  r.handle = 0;
  r.flags = BYTE((load->readerFlag ? 0x01 : 0) | 0x02);
  r.convMode = load->conversionOption == 1 || r.target == 7 ? 3 : 0;
  // A Japanese system prints Unicode records with the full-width low line
  // for the standard full-width substitute; it is already UCS-2, so the
  // reader must not convert it. The four bytes belong to this read only.
  const bool standardSubstitute = load->fullSubstitute[0] == 0x81 && load->fullSubstitute[1] == 0x51;
  if (ExMpEnvGetLand() == 0 && load->recordCodeSystem == 16 && standardSubstitute) {
    const bool little = ExMpEnvByteOrder() == EXMP_UCS2_LITTLE_ENDIAN;
    fullSubstitute[0] = little ? 0x3F : 0xFF;
    fullSubstitute[1] = little ? 0xFF : 0x3F;
    fullSubstitute[2] = fullSubstitute[3] = 0;
    r.sub2 = fullSubstitute;
    r.flags &= BYTE(~0x02);
  }
}

void pmed_BindContext(PMedReaderBinding* b) {
  b->context.loadTables = 1;
  b->context.fixup = 1;
  b->context.directory = b->directory;
  b->context.blocks = b->blocks;
  b->diag.quiet = 1;
}

int PMedAddrset(PMedDef* m, const PMedLoadParams* load) {
  PMedReaderBinding* b = m->reader;
  DWORD errorWord = 0;
  LPCSTR name = ExMpModGetName(load->module, kReaderModuleKind);
  HMODULE module = name && *name ? ExMpModLoad(name, &errorWord) : nullptr;
  if (!module) {
    unbind(m);
    return -1;
  }
  b->module = module;
  if (!entry(module, "fcrmain", &b->fcrmain) || !entry(module, "fcmfree", &b->fcmfree) ||
      !entry(module, "fcwmain", &b->fcwmain)) {
    unbind(m);
    return -1;
  }
  return 0;
}

int PMedFcRead(PMedDef* m, PMedLoadWork* w, const char* name, const PMedLoadParams* load) {
  ExMpSubArea list[] = {{nullptr, sizeof(PMedReaderBinding)}, {nullptr, EXMP_SUBAREA_END}};
  DWORD errorWord = 0;
  HGLOBAL block = ExMpMemSpget(list, &errorWord);
  if (!block) return failed(w, -1, -6);
  auto* b = static_cast<PMedReaderBinding*>(list[0].address);
  std::memset(static_cast<void*>(b), 0, sizeof *b);
  b->block = block;
  m->reader = b;
  pmed_FillRequest(&b->request, b->fullSubstitute, name, load);
  pmed_BindContext(b);
  b->context.failFree = 2;
  if (PMedAddrset(m, load) < 0) {
    MP_TRACE(load->status, "PMedFcRead", "PMedAddrset", 0);
    return failed(w, -9, -1);
  }
  const INT code = b->fcrmain(&b->request, &b->context, &b->diag, kModeOne);
  if (code < 0) {
    MP_TRACE(load->status, "PMedFcRead", "fcrmain", DWORD(code));
    unbind(m);
    mapReadFailure(w, code);
    return -1;
  }
  if (const BYTE kind = b->request.kind) {
    releaseTables(m);
    return failed(w, -4, kind);
  }
  const BYTE* header = b->directory[FORMDEF_CONVERTED].data;
  if (!header || (header[FORMDEF_H_LAYOUT] & 0x20)) {
    releaseTables(m);
    return failed(w, -3, -2);
  }
  if (load->recordCodeSystem == 6 && header[FORMDEF_H_CODE] > 2) {
    const BYTE code = header[FORMDEF_H_CODE];
    releaseTables(m);
    return failed(w, -4, code);
  }
  b->sectionWork = static_cast<BYTE*>(std::calloc(1, PMED_SECTION_WORK_SIZE));
  if (!b->sectionWork) {
    releaseTables(m);
    return failed(w, -1, -5);
  }
  std::memcpy(b->sectionWork, &b->context.convBlocks, sizeof b->context.convBlocks);
  w->header = header;
  w->readerContext = &b->context;
  return 0;
}

void PMedFcFree(PMedDef* m) {
  PMedReaderBinding* b = m->reader;
  if (!b) return;
  b->context.failFree = 1;
  b->context.readBlocks = 0;
  std::memcpy(&b->context.convBlocks, b->sectionWork, sizeof b->context.convBlocks);
  releaseTables(m);
}

namespace {

// The companion bytes of a write by the output's record code system.
BYTE writeCompanion(const PMedLoadParams* load) {
  switch (load->recordCodeSystem) {
    case 1:
    case 2:
    case 7:
      return companionBySwitch(load->recordSwitch);
    case 16:
      return 2;
    case 3:
    case 4:
    case 5:
    case 6:
      return 1;
    default:
      return 0;
  }
}

// The log copy's suffix: by edition when every suffix is tried, else the
// configured one.
const char* logSuffix(const MpFormCache* c, const BYTE* header) {
  if (!(c->flagWord & PMED_TRY_ALL_SUFFIXES)) return c->suffix;
  if (header[13] < 129) return "smd";
  return (header[36] & 0x04) ? "pxd" : "pmd";
}

}  // namespace

int PMedMdtlog(MpFormCache* c, PMedDef* m, const BYTE* header, const PMedLoadParams* load, const char* name) {
  const char* folder = MpLogTrc_GetDir(load->status);
  if (!folder) return 0;
  const char* suffix = logSuffix(c, header);
  if (std::strlen(folder) + std::strlen(name) + std::strlen(suffix) + 3 > MP_NAME_SIZE) {
    MP_TRACE(load->status, "PMedMdtlog", "ExMpFilCreatePath", 0);
    return -1;
  }
  ExMpSubArea list[] = {{nullptr, sizeof(PMedReaderBinding)}, {nullptr, EXMP_SUBAREA_END}};
  DWORD errorWord = 0;
  HGLOBAL block = ExMpMemSpget(list, &errorWord);
  if (!block) return -1;
  auto* b = static_cast<PMedReaderBinding*>(list[0].address);
  std::memset(static_cast<void*>(b), 0, sizeof *b);
  b->block = block;
  PMedReaderBinding* kept = m->reader;
  m->reader = b;
  if (PMedAddrset(m, load) < 0) {
    m->reader = kept;
    MP_TRACE(load->status, "PMedMdtlog", "PMedAddrset", 0);
    return -1;
  }
  char path[MP_NAME_SIZE];
  ExMpFilCreatePath(folder, name, suffix, path);
  FormDefRequest& r = b->request;
  r.name = path;
  r.sub1 = load->halfSubstitute;
  r.sub2 = load->fullSubstitute;
  r.search = 1;
  r.edition = header[13];
  r.fileCode = r.target = BYTE(header[FORMDEF_H_CODE] & 0x0F);
  r.fileNum = r.targetNum = writeCompanion(load);
  r.convMode = load->conversionOption == 1 ? 3 : 0;
  // The caller's tables are the write's read side as they stand; the
  // writer converts them into blocks of its own.
  pmed_BindContext(b);
  b->directory[0] = {const_cast<BYTE*>(header), WORD(pmed_ReaderHeaderSize(header)), 0};
  for (int t = 1; t < PMED_READER_TABLES; ++t) {
    const PMedTable table = pmed_ReaderTable(header, t);
    if (table.data && table.length)
      b->directory[t] = {const_cast<BYTE*>(table.data), WORD(table.length > 0xFFFF ? 0xFFFF : table.length), 0};
  }
  const INT written = b->fcwmain(&b->request, &b->context, &b->diag, kModeOne);
  b->fcmfree(&b->context, &b->diag, kModeOne);
  unbind(m);
  m->reader = kept;
  if (written != 0) {
    MP_TRACE(load->status, "PMedMdtlog", "Fcwmain", DWORD(written));
    return -1;
  }
  return 0;
}
