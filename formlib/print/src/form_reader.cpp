// Reading a form-definition file through the form-definition reader
// (module kind 15): binding its three entries, the request by the output's
// record code system, the mapping of the reader's failures into load
// errors, and the release of the tables the reader keeps.
#include <cstdlib>

#include "form_cache.h"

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
  b->context.loadTables = 1;
  b->context.fixup = 1;
  b->context.failFree = 2;
  b->context.directory = b->directory;
  b->context.blocks = b->blocks;
  b->diag.quiet = 1;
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
