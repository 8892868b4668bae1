/*
 * Turns a pair of code-set numbers and its four-character family string into the names that a
 * conversion needs; it loads nothing itself. bindPair first weeds out refused pairs, then rewrites
 * the family and derives the routine name and exception table from the result. The class maps and
 * single-byte maps come from the code numbers instead, since one family covers several codes. The
 * target bytes follow, and the master rules adjust the finished binding last. extensionTables
 * stands apart and shares only the code-set predicates.
 */
#include "core_binding.h"

#include <map>
#include <utility>
#include <vector>

#include "core_codesets.h"

namespace joqcore {

namespace {

using Rules = std::vector<std::pair<const char*, const char*>>;

// At most one rule fires, because the loop returns at the first match; a rewrite in two steps
// needs two calls.
void applyRules(std::string& family, const Rules& rules) {
  for (const auto& [from, to] : rules) {
    if (family == from) {
      family = to;
      return;
    }
  }
}

}  // namespace

// The order of the steps matters, as later rules match what earlier ones produced. S90 to SJISMS
// starts as "ujsj", becomes "sosj" by the source rule and then "soms" by the target rule. With the
// same codes and kind, a finished pair matches no further rule, so passing it through again leaves
// it unchanged.
std::string rewriteFamily(std::string fam, BYTE f, BYTE t, BindKind kind) {
  if (kind == BindKind::Master) {
    if (fam == "jc1b") {
      fam = "je1b";
    } else if (fam == "1bjc") {
      fam = "1bje";
    }
  } else {
    applyRules(fam, {{"1bsj", "1b1b"}, {"1bj8", "1b1b"}, {"1bjc", "1b1b"}, {"1bje", "1b1b"}});
    applyRules(fam, {{"jc1b", "je1b"}});
  }
  if (f == JOQ_S90) {
    applyRules(
        fam,
        {{"ujsj", "sosj"}, {"ujms", "soms"}, {"ujsh", "sosh"}, {"ujje", "soje"}, {"ujjc", "sojc"}, {"ujun", "soun"}});
  }
  if (t == JOQ_S90) {
    applyRules(
        fam,
        {{"sjuj", "sjso"}, {"msuj", "msso"}, {"shuj", "shso"}, {"jeuj", "jeso"}, {"jcuj", "jcso"}, {"unuj", "unso"}});
  }
  if (f == JOQ_EUCHP) applyRules(fam, {{"ujsj", "uhsj"}, {"ujms", "uhms"}, {"ujje", "uhje"}, {"ujjc", "uhjc"}});
  if (t == JOQ_EUCHP) applyRules(fam, {{"sjuj", "sjuh"}, {"msuj", "msuh"}, {"jeuj", "jeuh"}, {"jcuj", "jcuh"}});
  if (f == JOQ_SJISHP) applyRules(fam, {{"sjuj", "shuj"}, {"sjso", "shso"}, {"sjjc", "shjc"}, {"sjje", "shje"}});
  if (t == JOQ_SJISHP) applyRules(fam, {{"ujsj", "ujsh"}, {"sosj", "sosh"}, {"jcsj", "jcsh"}, {"jesj", "jesh"}});
  // The S90 and EUCHP target rules have already run, so SJISMS to S90 arrives here as "sjso" and
  // leaves as "msso".
  if (f == JOQ_SJISMS) {
    applyRules(
        fam,
        {{"sjuj", "msuj"}, {"sjso", "msso"}, {"sjuh", "msuh"}, {"sjje", "msje"}, {"sjjc", "msjc"}, {"sjun", "msun"}});
    if (kind != BindKind::Master) applyRules(fam, {{"sjul", "msun"}, {"sju8", "msun"}});
  }
  if (t == JOQ_SJISMS) {
    applyRules(fam, {{"ujsj", "ujms"},
                     {"sosj", "soms"},
                     {"uhsj", "uhms"},
                     {"jesj", "jems"},
                     {"jcsj", "jcms"},
                     {"unsj", "unms"},
                     {"ulsj", "unms"},
                     {"u8sj", "unms"}});
  }
  if (f == JOQ_UCS2LE) applyRules(fam, {{"ulu8", "unu8"}});
  if (t == JOQ_UCS2LE) applyRules(fam, {{"u8ul", "u8un"}});
  // Comes last so that USER on either side overrides every rule above; bindPair tests for this
  // value to skip the maps.
  if (f == JOQ_USER || t == JOQ_USER) fam = "usus";
  return fam;
}

namespace {

// The ISO 646 maps by variant (0x02-0x09).
const char* const kTo646[] = {"A88592646",   "A88592646DA", "A88592646DE", "A88592646EN",
                              "A88592646ES", "A88592646FR", "A88592646IT", "A88592646SV"};
const char* const kFrom646[] = {"A64628859",   "A646DA28859", "A646DE28859", "A646EN28859",
                                "A646ES28859", "A646FR28859", "A646IT28859", "A646SV28859"};

// Indexes by distance from JOQ_646: 646DE is 0x04, and 0x04 - 0x02 = 2 picks A88592646DE. Both
// arrays must therefore stay in code-number order. Null means the pair is not 8859 with a 646
// variant.
const char* isoMap(BYTE f, BYTE t) {
  if (f == JOQ_8859 && t >= JOQ_646 && t <= JOQ_646SV) return kTo646[t - JOQ_646];
  if (t == JOQ_8859 && f >= JOQ_646 && f <= JOQ_646SV) return kFrom646[f - JOQ_646];
  return nullptr;
}

bool latinEbcdicTarget(BYTE t) {
  return t == JOQ_EBCDICASCII || t == JOQ_EBCDICJAPANESE || (isVud(t) && !isVudKana(t));
}
bool kanaEbcdicTarget(BYTE t) { return t == JOQ_EBCDICKANA || isVudKana(t); }

// Depends on the source alone. A source that matches no test, such as USER, keeps three null
// entries.
void classMaps(BYTE f, Binding& b) {
  auto set = [&](const char* a, const char* c = nullptr, const char* d = nullptr) {
    b.classMaps[0] = a;
    b.classMaps[1] = c;
    b.classMaps[2] = d;
  };
  if (f == JOQ_8859) set("M_646");
  if ((f >= JOQ_646 && f <= JOQ_646SV) || f == JOQ_ASCII) set("M_ASCII");
  if (f == JOQ_JIS8 || f == JOQ_JISKANA8) set("M_JIS8");
  if (f == JOQ_EBCDICASCII || f == JOQ_EBCDICJAPANESE || (isVud(f) && !isVudKana(f))) set("M_EASCII");
  if (f == JOQ_EBCDICKANA || isVudKana(f)) set("M_EKANA");
  if (isEuc(f)) set("M_UJIS", "M_JIS8");
  if (isSjis(f)) set("M_SJIS");
  if (f == JOQ_JISKANA7 || f == JOQ_JISKANA) set("M_JIS8", "M_JKANA", "M_ASCII");
  if (isUnicode(f)) set("M_UNICODE", "M_SJIS");
}

// Single-byte map 1 (and 2, 3 for the JIS sources with shifts).
void byteMaps(BYTE f, BYTE t, Binding& b) {
  const char** m = b.byteMaps;
  // Must come first, since 8859 and the 646 variants have no branch below; with other partners
  // they get no map.
  if (const char* iso = isoMap(f, t)) {
    m[0] = iso;
    return;
  }
  if (f == JOQ_ASCII) {
    // The target tests within a branch exclude one another, so their order does not matter.
    if (t == JOQ_JIS8 || isEuc(t) || isSjis(t)) m[0] = "ASCII2JIS8";
    if (latinEbcdicTarget(t)) m[0] = "ASCII2EASCII";
    if (kanaEbcdicTarget(t)) m[0] = "ASCII2EKANA";
    if (isJis(t)) m[0] = "ASCII2JIS";
    return;
  }
  if (f == JOQ_JIS8) {
    if (t == JOQ_ASCII) m[0] = "ASCII2JIS8";
    if (isEuc(t) || isSjis(t)) m[0] = "JIS82JIS8";
    if (isJis(t)) m[0] = "JIS82JIS";
    if (latinEbcdicTarget(t)) m[0] = "ASCII2EASCII";
    if (kanaEbcdicTarget(t)) m[0] = "JIS82EKANA";
    return;
  }
  if (f == JOQ_EBCDICASCII || f == JOQ_EBCDICJAPANESE || (isVud(f) && !isVudKana(f))) {
    if (!(isVud(f) && t == JOQ_USER && f != JOQ_VUDAUGASCII)) m[0] = "EASCII2ASCII";
    return;
  }
  if (f == JOQ_EBCDICKANA || isVudKana(f)) {
    if (t == JOQ_ASCII) {
      m[0] = "EKANA2ASCII";
    } else if (t != JOQ_USER && t != JOQ_UCS2) {
      m[0] = "EKANA2JIS8";
    }
    return;
  }
  if (isEuc(f) || isSjis(f) || f == JOQ_JISKANA8) {
    if (t == JOQ_ASCII) m[0] = "ASCII2JIS8";
    if (t == JOQ_JIS8 || isEuc(t) || isSjis(t) || isJis(t)) m[0] = "JIS82JIS8";
    if (latinEbcdicTarget(t)) m[0] = "ASCII2EASCII";
    if (kanaEbcdicTarget(t)) m[0] = "JIS82EKANA";
    return;
  }
  if ((f == JOQ_JISKANA7 || f == JOQ_JISKANA) && t != JOQ_USER) {
    const bool ebcdic = isEbcdic(t) || isVud(t);
    // m[0] stays null for these sources. The JKANA and ASCII maps take the same slots that
    // classMaps gives M_JKANA and M_ASCII.
    m[1] = ebcdic ? "JKANA2EKANA" : "JKANA2JIS8";
    m[2] = ebcdic ? "ASCII2EASCII" : "ASCII2JIS8";
  }
}

// Takes the rewritten pair, so related codes can share a table, but not always the obvious one:
// "uhms" uses SOMS, not UJMS. A pair without an entry, such as "ujsj", yields null.
const char* exceptionTable(const std::string& pair) {
  static const std::map<std::string, const char*> tables = {
      {"ujje", "UJJE"}, {"uhje", "UJJE"}, {"ujjc", "UJJC"}, {"uhjc", "UJJC"}, {"ujms", "UJMS"}, {"uhms", "SOMS"},
      {"sjje", "SJJE"}, {"shje", "SJJE"}, {"sjjc", "SJJC"}, {"shjc", "SJJC"}, {"sjso", "SJSO"}, {"msuj", "MSUJ"},
      {"msje", "MSJE"}, {"msjc", "MSJC"}, {"msso", "MSSO"}, {"msuh", "MSSO"}, {"soje", "SOJE"}, {"sojc", "SOJC"},
      {"sosj", "SOSJ"}, {"soms", "SOMS"}, {"j7je", "JIJE"}, {"j8je", "JIJE"}, {"jije", "JIJE"}, {"j7jc", "JIJC"},
      {"j8jc", "JIJC"}, {"jijc", "JIJC"}, {"jeuj", "JEUJ"}, {"jeuh", "JEUJ"}, {"jesj", "JESJ"}, {"jesh", "JESJ"},
      {"jej7", "JEJI"}, {"jej8", "JEJI"}, {"jeji", "JEJI"}, {"jeso", "JESO"}, {"jems", "JEMS"}, {"jcuj", "JCUJ"},
      {"jcuh", "JCUJ"}, {"jcsj", "JCSJ"}, {"jcsh", "JCSJ"}, {"jcj7", "JCJI"}, {"jcj8", "JCJI"}, {"jcji", "JCJI"},
      {"jcso", "JCSO"}, {"jcms", "JCMS"}};
  const auto it = tables.find(pair);
  return it == tables.end() ? nullptr : it->second;
}

bool doubleByteCode(BYTE c) { return isEuc(c) || isSjis(c) || isVud(c); }

void targetBytes(BYTE f, BYTE t, Binding& b) {
  if (f == JOQ_USER || t == JOQ_USER) {
    b.substbyte = (isVud(f) && t == JOQ_USER) ? 0x5F : 0;
  } else {
    b.substbyte = (isEbcdic(t) || isVud(t)) ? 0x6D : 0x5F;
  }
  const bool toShiftJisFamily = t == JOQ_ASCII || t == JOQ_JIS8 || isSjis(t);
  // EBCDICKANA differs from the other two EBCDIC sources in that a plain ASCII target does not
  // count here.
  const bool designates = isJis(t) || ((f == JOQ_EBCDICASCII || f == JOQ_EBCDICJAPANESE) && toShiftJisFamily) ||
                          (f == JOQ_EBCDICKANA && (t == JOQ_JIS8 || isSjis(t)));
  if (designates) {
    b.kanjiesc = 1;
    // An EUC, Shift JIS or VUD source going to JISKANA8 sets kanjiesc but leaves jisfinal at zero.
    if (!(doubleByteCode(f) && t == JOQ_JISKANA8)) b.jisfinal = 'J';
  }
  if (isVud(t) && f != JOQ_USER) b.shiftin = 0x28;
}

}  // namespace

Binding bindPair(BYTE f, BYTE t, const std::string& family, BindKind kind) {
  Binding b;
  // A refused binding leaves its other fields at their defaults, so test refused before using
  // routine.
  if (!familyOf(f) || (isJis(f) && t == JOQ_USER) || (f == JOQ_USER && isJis(t)) ||
      (kind == BindKind::Master && isUnicode(f) && isUnicode(t))) {
    b.refused = true;
    return b;
  }
  b.family = rewriteFamily(family, f, t, kind);
  b.routine = (kind == BindKind::Basic ? "joqb" : "joqe") + b.family;
  if (b.family != "usus") {
    classMaps(f, b);
    byteMaps(f, t, b);
    b.exception = exceptionTable(b.family);
  }
  targetBytes(f, t, b);
  // Has to follow byteMaps and targetBytes because it overrides their results; the class maps
  // stay. UCS2 to VUDAUGASCII ends with 0x5F although targetBytes chose 0x6D.
  if (kind == BindKind::Master && (isUnicode(f) || isUnicode(t))) {
    // The product's Unicode tables are not among the front end's resources.
    b.exception = b.byteMaps[0] = b.byteMaps[1] = nullptr;
    if (f == JOQ_UCS2 && t == JOQ_VUDAUGASCII) b.substbyte = 0x5F;
  }
  return b;
}

VudTables extensionTables(BYTE f, BYTE t) {
  VudTables v;
  // Tested before the general Unicode check, so a UCS2 pair returns no names yet is not refused,
  // while UCS2LE or UTF8 with any other partner is.
  if (f == JOQ_UCS2 || t == JOQ_UCS2) return v;
  if (isUnicode(f) || isUnicode(t)) {
    v.refused = true;
    return v;
  }
  if (isVud(t) && f != JOQ_USER) {
    v.names[0] = "VUDDVTBL";
    v.names[1] = isVudKana(t) ? "EKANA2VUD" : "EASCII2VUD";
  } else if (isVud(f)) {
    v.names[0] = "VUDDVTBL";
  }
  return v;
}

}  // namespace joqcore
