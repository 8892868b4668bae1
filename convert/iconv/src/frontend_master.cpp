// The master control: a conversion opened under the installed
// external-character product (joqdrctl, keywdchk, setcdext).
#include <cstring>

#include "core_codesets.h"
#include "core_master_files.h"
#include "frontend.h"

using namespace joqfe;

#define JOQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::size_t kMaxFolder = 200;
constexpr std::size_t kMaxUserCharFile = 16u << 20;

// Results of joqdrctl besides -1, which reports a failure such as lack of memory or a code pair
// that cannot be bound.
enum : LONG { kMasterBound = 0, kNoMaster = 1, kNoUserTable = 2 };

// The product's install folder, ending in "\" unless empty.
std::string installFolder() {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, joqcore::kProductKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return {};
  // The buffer is zeroed and one byte longer than the size passed to the query, so a registry
  // value stored without a terminator still ends in a zero.
  char folder[kMaxFolder + 1] = {};
  DWORD type = 0, size = kMaxFolder;
  const LONG rc = RegQueryValueExA(k, "insdir", nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
  std::string f(folder, strnlen(folder, kMaxFolder));
  if (!f.empty() && f.back() != '\\') f += '\\';
  return f;
}

// The image must hold kMasterBytes bytes, since that length is passed on whatever was read.
// joqdrctl pads its buffer for this reason.
joqcore::MasterStatus decodeMaster(const BYTE* image, joqcore::MasterFile* master) {
  return joqcore::readMasterFile({image, joqcore::kMasterBytes}, master);
}

// Step 3: the master's defaults fill what the registry left unset.
void takeMasterDefaults(joqstate* st, const joqcore::MasterFile& master, LONG* vud, LONG* jis) {
  const auto& s = master.settings;
  // The target block is allocated with 128 bytes in zun_iconv_open, the same size as this array. A
  // change to one needs a change to the other.
  std::memcpy(st->udarea->mastersettings, s.data(), s.size());
  // Only -1 is replaced, so a registry value of 0 stands even if the master says otherwise.
  if (*vud == -1) *vud = s[0];
  if (*jis == -1) *jis = s[1];
  joqsettings* set = st->settings;
  if (set->vudoffset == -1) set->vudoffset = s[4];
  if (set->sjisoffset == -1) set->sjisoffset = s[6];
  if (set->sjistype == -1) set->sjistype = s[3];
  if (set->euctype == -1) set->euctype = s[2];
  if (st->udarea->udefctl == JOQ_UDEF_UNSET) st->udarea->udefctl = s[8];
}

// Step 6: the variants from the two codes and the offsets they allow.
void settleVariants(joqsettings* s, BYTE f, BYTE t, const std::array<BYTE, 128>& defaults) {
  // The first listed code that matches either side decides. From JOQ_SJISMS to JOQ_SJIS gives
  // variant 0, because JOQ_SJIS is listed first. If neither side is listed, the type set earlier
  // stays.
  for (const auto& [code, variant] : {std::pair{JOQ_SJIS, 0}, {JOQ_SJISDOS, 1}, {JOQ_SJISMS, 2}, {JOQ_SJISHP, 3}}) {
    if (f == code || t == code) {
      s->sjistype = variant;
      break;
    }
  }
  const LONG o = s->sjisoffset;
  // Type 1 maps offsets 0 and 1 to -10 and -9, and everything else to -10. Type 3 maps 0 to 7 onto
  // -8 to -1, so 3 becomes -5, and everything else becomes -8.
  if (s->sjistype == 1) s->sjisoffset = o == 0 || o == 1 ? o - 10 : -10;
  if (s->sjistype == 3) s->sjisoffset = o >= 0 && o <= 7 ? o - 8 : -8;
  for (const auto& [code, variant] : {std::pair{JOQ_UJIS, 1}, {JOQ_S90, 0}, {JOQ_EUCHP, 2}}) {
    if (f == code || t == code) {
      s->euctype = variant;
      break;
    }
  }
  if (s->eucoffset == -1) s->eucoffset = s->euctype == 1 ? defaults[7] : defaults[5];
  // The offset is read after the default is filled in, so a default from the master goes through
  // the same range checks as a registry value.
  const LONG e = s->eucoffset;
  if (s->euctype == 0 && (e < 0 || e > 9)) s->eucoffset = 0;
  if (s->euctype == 1 && (e < 0 || e > 32)) s->eucoffset = 8;
  if (s->euctype == 2 && (e < 0 || e > 7)) s->eucoffset = 0;
}

// The zero-based user-area offset of a code.
int offsetOf(const joqsettings& s, BYTE code) {
  // The settled variants and offsets are used here, so settleVariants must have run. A code
  // outside the three groups has offset 0.
  if (joqcore::isEuc(code)) return s.eucoffset;
  if (joqcore::isVud(code)) return s.vudoffset;
  if (joqcore::isSjis(code)) return joqcore::sjisOffsetOf(s, code);
  return 0;
}

void clip(joqarea* a, int candidate) {
  // The candidate is cut to one byte, and the end moves only if that byte lies inside the area, so
  // an area can shrink but never grow. For F0 to FC, candidate F4 makes F4 the end, while FD
  // changes nothing.
  candidate &= 0xFF;
  if (a->firstlead <= candidate && candidate <= a->lastlead) a->lastlead = static_cast<BYTE>(candidate);
}

// Step 9: the from side's user area moved by the offsets.
void adjustFromArea(const joqsettings& s, BYTE f, BYTE t, joqarea* from, const joqarea& to) {
  // Rounds the character count up to rows of 94: 188 gives 2 rows and 189 gives 3.
  const int rows = (to.udcount + 93) / 94;
  const int fo = offsetOf(s, f), tofs = offsetOf(s, t);
  using namespace joqcore;
  if (isEuc(f) || isVud(f)) {
    // The start moves before the clip, which counts from the new start. With start F5, from offset
    // 2, 5 rows and to offset 1, the start becomes F7 and the end candidate is F7 + 5 - 1 - 1 =
    // FA.
    from->firstlead = static_cast<BYTE>(from->firstlead + fo);
    bool clipped = false;
    if (f == JOQ_UJIS) clipped = isSjis(t);
    if (isVud(f)) clipped = isSjis(t) || t == JOQ_S90 || t == JOQ_EUCHP;
    if (f == JOQ_S90) clipped = isSjis(t) || isVud(t);
    if (f == JOQ_EUCHP) clipped = (isSjis(t) && t != JOQ_SJISHP) || isVud(t);
    if (clipped) clip(from, from->firstlead + rows - tofs - 1);
  } else if (f == JOQ_SJIS || f == JOQ_SJISMS || f == JOQ_SJISHP) {
    // For a to code outside the EUC and VUD codes the to offset counts as 0.
    const bool known = isEuc(t) || isVud(t);
    const int toOffset = known && !(f == JOQ_SJISHP && t == JOQ_EUCHP) ? tofs : 0;
    // One Shift-JIS lead byte covers two rows, hence the halving. The sum already contains the
    // from offset, so the clip must use the start before it moves. With start F0, from offset 2,
    // to offset 0 and 20 rows, the candidate is F0 + (21 >> 1) = FA, and then the start becomes
    // F1.
    clip(from, from->firstlead + (((fo - toOffset + rows - 1) & 0xFF) >> 1));
    from->firstlead = static_cast<BYTE>(from->firstlead + (fo >> 1));
  }
}

// Frees what joqdrctl allocated when it fails after step 3.
void releaseMasterWork(joqstate* st) {
  joqaux* aux = st->udarea;
  releaseBlock(aux->toareahandle);
  // The pointers are cleared because zun_iconv_close releases toareahandle as well. The loaded
  // library stays in dllblock, where releaseOpen frees it.
  aux->toareahandle = nullptr;
  aux->toarea = nullptr;
  if (aux->udlimits) std::memset(aux->udlimits, 0, sizeof(joqarea));
}

}  // namespace

// The counterpart of chkword for names listed in the master. It also reports the master's own code
// through mastercode, which joqdrctl needs for the areas and the user characters. The family text
// is appended, so the same order of calls applies.
JOQ_EXPORT DWORD keywdchk(const BYTE* image, const char* name, WORD* mastercode, LONG vud, LONG jis, char* family,
                          joqstate* st) {
  if (!image || !name || !mastercode || !family || !st || !st->settings) return 0;
  joqcore::MasterFile master;
  if (decodeMaster(image, &master) != joqcore::MasterStatus::Ok) return 0;
  std::string fam;
  const BYTE code = joqcore::resolveMasterName(master, name, vud, jis, *st->settings, mastercode, &fam);
  if (code) std::strcat(family, fam.c_str());
  return code;
}

JOQ_EXPORT LONG setcdext(joqstate* st, DWORD to, DWORD from, joqdllblock* dll) {
  return bindDescriptor(st, static_cast<BYTE>(to), static_cast<BYTE>(from), dll, joqcore::BindKind::Master);
}

// Binds the descriptor through the installed master. kNoMaster means that the master cannot be
// used or does not resolve a name. kNoUserTable means that the codes, areas and library are set up
// but no user characters were loaded. Only kMasterBound leaves a master table and an extension
// block in the state.
JOQ_EXPORT LONG joqdrctl(joqstate* st, const char* toname, const char* fromname, LONG vud, LONG jis) {
  if (!st || !toname || !fromname) return -1;
  joqaux* aux = st->udarea;
  const std::string folder = installFolder();
  std::string image;
  if (!readWholeFile(folder + "DATA\\MASTER", joqcore::kMasterBytes, &image, FILE_SHARE_READ)) return kNoMaster;
  // A shorter file is filled up with zeros, so decoding the fixed length does not read past the
  // buffer.
  image.resize(joqcore::kMasterBytes, '\0');
  const BYTE* bytes = reinterpret_cast<const BYTE*>(image.data());
  joqcore::MasterFile master;
  const joqcore::MasterStatus status = decodeMaster(bytes, &master);
  if (status != joqcore::MasterStatus::Ok) {
    // Only a malformed master sets errnum. For any other status the earlier value stays.
    if (status == joqcore::MasterStatus::BadFormat) st->errnum = JOQ_ENOEXEC;
    return kNoMaster;
  }
  takeMasterDefaults(st, master, &vud, &jis);

  WORD fromMaster = 0, toMaster = 0;
  st->dllblock->family[0] = 0;
  const BYTE f = static_cast<BYTE>(keywdchk(bytes, fromname, &fromMaster, vud, jis, st->dllblock->family, st));
  if (!f) {
    st->dllblock->family[0] = 0;
    st->errnum = JOQ_EINVAL;
    return kNoMaster;
  }
  *aux->udlimits = joqcore::masterArea(master, fromMaster);
  const BYTE t = static_cast<BYTE>(keywdchk(bytes, toname, &toMaster, vud, jis, st->dllblock->family, st));
  if (!t) {
    // The area of the from code was stored before the to name was tried, so it is taken back here.
    std::memset(aux->udlimits, 0, sizeof(joqarea));
    st->dllblock->family[0] = 0;
    st->errnum = JOQ_EINVAL;
    return kNoMaster;
  }
  const Block toArea = allocateBlock(sizeof(joqarea));
  if (!toArea.handle) {
    st->errnum = JOQ_ENOMEM;
    return -1;
  }
  aux->toareahandle = toArea.handle;
  aux->toarea = static_cast<joqarea*>(toArea.address);
  *aux->toarea = joqcore::masterArea(master, toMaster);
  settleVariants(st->settings, f, t, master.settings);

  st->fromcode = f;
  st->tocode = t;
  st->width = st->jisstate = 1;
  st->vudmode = 0;
  st->substcount = 0;

  const std::string_view nn = joqcore::pairLibrary(f, t);
  if (nn == "00") {
    st->errnum = JOQ_EINVAL;
    releaseMasterWork(st);
    return -1;
  }
  // A descriptor that already holds a table library lets it go for the
  // product's (else that library's reference would be lost).
  if (st->dllblock->module) FreeLibrary(st->dllblock->module);
  st->dllblock->module =
      LoadLibraryExA((folder + "J9RN" + std::string(nn) + "IC.DLL").c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  if (!st->dllblock->module) {
    releaseMasterWork(st);
    return -1;
  }
  // This needs the settled offsets and the character count of the to area, so it runs after both
  // are in place.
  adjustFromArea(*st->settings, f, t, aux->udlimits, *aux->toarea);

  std::string file;
  if (master.userCharFile.empty() ||
      !readWholeFile(folder + master.userCharFile, kMaxUserCharFile, &file, FILE_SHARE_READ)) {
    return kNoUserTable;
  }
  std::vector<joqudent> entries;
  const joqcore::UserCharStatus uc = joqcore::readUserCharFile(
      {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()}, {fromMaster, f}, {toMaster, t}, &entries);
  if (uc != joqcore::UserCharStatus::Ok) {
    if (uc == joqcore::UserCharStatus::BadFormat) st->errnum = JOQ_ENOEXEC;
    return kNoUserTable;
  }
  joqudtbl* table = nullptr;
  if (joqcore::buildFromEntries(memory(), entries.data(), entries.size(), &table) != joqcore::kTableOk) {
    st->errnum = JOQ_ENOMEM;
    releaseMasterWork(st);
    return -1;
  }
  joqcore::buildLeadIndexes(*table, f == JOQ_UJIS);
  table->format = 0;
  const Block ext = allocateBlock(sizeof(joqext));
  if (!ext.handle) {
    joqcore::freeTable(memory(), table);
    st->errnum = JOQ_ENOMEM;
    releaseMasterWork(st);
    return -1;
  }
  auto* block = static_cast<joqext*>(ext.address);
  // The block and, further down, systbl share this one table. systbl is the owner, which is why
  // the block's pointer is cleared before the block is given up.
  block->udtbl = table;
  block->memfmt = 1;
  block->memmode = aux->udefctl != JOQ_UDEF_UNUSE ? 1 : 0;
  for (const auto& [code, side] :
       {std::pair{fromMaster, &st->settings->inshift}, {toMaster, &st->settings->outshift}}) {
    // Each of these codes takes three consecutive bytes from the master: 24 to 26 for code 81, 27
    // to 29 for code 82. Other codes keep the shift bytes already set.
    if (code == 81 || code == 82) {
      const std::size_t at = code == 81 ? 24 : 27;
      *side = {master.settings[at], master.settings[at + 1], master.settings[at + 2]};
    }
  }
  st->exthandle = ext.handle;
  st->ext = block;
  if (setcdext(st, t, f, st->dllblock) != 0) {
    // The state must not keep pointers to the block and table freed next. systbl is not set yet,
    // so the table is freed only here.
    st->exthandle = nullptr;
    st->ext = nullptr;
    releaseBlock(ext.handle);
    joqcore::freeTable(memory(), table);
    st->errnum = JOQ_EINVAL;
    releaseMasterWork(st);
    return -1;
  }
  // From here on the descriptor owns the table, and zun_iconv_close frees it because masterctl is
  // set.
  aux->systbl = table;
  aux->masterctl = 1;
  return kMasterBound;
}
