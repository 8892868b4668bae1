// The routines of the fake table libraries: a small converter made of the
// routine frame that serves every family pair well enough for the front
// end's tests. Double bytes go through JIS X 0208 arithmetic (EUC,
// Shift-JIS, VUD and JIS text), single bytes through single-byte map 1, the
// pair exception table is consulted where the front end gave one, and JIS
// and VUD output keep their shift states in the descriptor.
#include <cctype>
#include <string>

#include "joqframe.h"
#include "table_layout.h"

using namespace joqframe;

namespace {

bool isEuc(BYTE c) { return c == JOQ_UJIS || c == JOQ_S90 || c == JOQ_EUCHP; }
bool isSjis(BYTE c) { return c == JOQ_SJIS || c == JOQ_SJISDOS || c == JOQ_SJISMS || c == JOQ_SJISHP; }
// A range test, which relies on the VUD codes being numbered without others between these two.
bool isVud(BYTE c) { return c >= JOQ_VUDAUGASCII && c <= JOQ_VUDCOREKANA; }
bool isJis(BYTE c) { return c == JOQ_JISKANA7 || c == JOQ_JISKANA8 || c == JOQ_JISKANA; }

// Two JIS rows share one lead byte, and the trail byte tells which. For 0x889F: (0x88 - 0x71) * 2
// + 1 = 0x2F, the trail becomes 0x9E, which selects the second row, 0x30, and cell 0x9E - 0x7D =
// 0x21, so the result is 0x3021.
WORD sjisToJis(WORD s) {
  int lead = s >> 8, trail = s & 0xFF;
  int row = (lead - (lead > 0x9F ? 0xB1 : 0x71)) * 2 + 1;
  // Shift-JIS has no trail byte 0x7F; this closes the gap before the cell is worked out.
  if (trail > 0x7F) --trail;
  if (trail >= 0x9E) {
    ++row;
    trail -= 0x7D;
  } else {
    trail -= 0x1F;
  }
  return static_cast<WORD>((row << 8) | trail);
}

// The reverse of sjisToJis: 0x3021 has an even row, so the trail is 0x21 + 0x7D = 0x9E, moved past
// 0x7F to 0x9F, and the lead is 7 + 0x81 = 0x88.
WORD jisToSjis(WORD j) {
  const int row = j >> 8, cell = j & 0xFF;
  int trail = cell + ((row & 1) ? 0x1F : 0x7D);
  if (trail >= 0x7F) ++trail;
  int lead = ((row - 0x21) >> 1) + 0x81;
  // Skips 0xA0 to 0xDF, where the single-byte katakana lie: row 0x5F gives 0xA0 and so lead 0xE0.
  if (lead > 0x9F) lead += 0x40;
  return static_cast<WORD>((lead << 8) | trail);
}

// The pair exception table's entries, when the front end gave the pair one
// whose layout is known by the family's name.
PairTable exceptions(const joqstate& st) {
  if (!st.pairtbl || !st.dllblock) return {};
  // The family is read as exactly four characters, with no need for a terminator, and put in upper
  // case for findLayout.
  std::string name(st.dllblock->family, 4);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const joqtables::Layout* layout = joqtables::findLayout(name);
  // Only a first region of entries can serve as the pair table. Otherwise the empty table is
  // returned, which convert hands to lookupPair without a test.
  if (!layout || layout->regions.empty() || layout->regions[0].kind != joqtables::RegionKind::Entries) return {};
  return pairTableAt(st.pairtbl, layout->regions[0].index);
}

// Writes an escape sequence of JIS output when the designation changes.
bool designate(Call& call, LONG wanted, DWORD length) {
  // State 1 is the Roman set, 2 katakana and 5 double-byte text. The length is that of the input
  // character being converted, passed on when a failure is reported.
  joqstate& st = call.state();
  if (st.jisstate == wanted) return true;
  BYTE seq[3];
  DWORD n = 0;
  if (wanted == 5) {
    seq[0] = 0x1B, seq[1] = '$', seq[2] = 'B', n = 3;
  } else if (wanted == 2 && st.tocode == JOQ_JISKANA7) {
    // SO is written from the Roman state, so double-byte text is left first: ESC ( J, then SO.
    // Should only the escape fit, jisstate is already 1 and agrees with the output.
    if (st.jisstate == 5) {
      if (!designate(call, 1, length)) return false;
    }
    seq[0] = 0x0E, n = 1;
  } else if (wanted == 2) {
    seq[0] = 0x1B, seq[1] = '(', seq[2] = 'I', n = 3;
  } else if (st.jisstate == 2 && st.tocode == JOQ_JISKANA7) {
    seq[0] = 0x0F, n = 1;
  } else {
    seq[0] = 0x1B, seq[1] = '(', seq[2] = st.jisfinal ? st.jisfinal : 'J', n = 3;
  }
  // Room is tested for the whole sequence, so an escape is never cut in two.
  if (!call.room(n)) {
    call.fail(JOQ_E2BIG, length);
    return false;
  }
  for (DWORD i = 0; i < n; ++i) call.put(seq[i]);
  st.jisstate = wanted;
  st.width = wanted == 5 ? 2 : 1;
  return true;
}

// Writes one single-byte character with whatever the target needs before it. With kana set, v is
// in the eight-bit form: 0xB1 becomes 0x31 after SO or ESC ( I, stays 0xB1 in eight-bit JIS, and
// follows 0x8E in EUC.
bool putSingle(Call& call, BYTE v, bool kana) {
  joqstate& st = call.state();
  if (isVud(st.tocode)) return putVudSingle(call, v, 1);
  if (st.tocode == JOQ_JISKANA7 || st.tocode == JOQ_JISKANA) {
    if (!designate(call, kana ? 2 : 1, 1)) return false;
    if (kana) v = static_cast<BYTE>(v & 0x7F);
  } else if (st.tocode == JOQ_JISKANA8 && !designate(call, 1, 1)) {
    return false;
  }
  const bool ss2 = kana && isEuc(st.tocode);
  // The prefix and its character are tested together, so 0x8E is not left alone at the end of the
  // output.
  if (!call.room(ss2 ? 2 : 1)) {
    call.fail(JOQ_E2BIG, 1);
    return false;
  }
  if (ss2) call.put(0x8E);
  call.put(v);
  return true;
}

// Takes a seven-bit JIS code: 0x3021 goes out as 0xB0A1 for EUC, 0x889F for Shift-JIS, and
// unchanged for JIS text.
bool putDouble(Call& call, WORD jis, DWORD length) {
  joqstate& st = call.state();
  WORD code = jis;
  if (isVud(st.tocode)) return putVudDouble(call, static_cast<WORD>(jis | 0x8080), length);
  // If the escape fits but the character does not, state 5 is kept, so a repeated call does not
  // write the escape again.
  if (isJis(st.tocode) && !designate(call, 5, length)) return false;
  if (isEuc(st.tocode)) code = static_cast<WORD>(jis | 0x8080);
  if (isSjis(st.tocode)) code = jisToSjis(jis);
  if (!call.room(2)) {
    call.fail(JOQ_E2BIG, length);
    return false;
  }
  call.put(static_cast<BYTE>(code >> 8));
  call.put(static_cast<BYTE>(code));
  return true;
}

// Outside Shift-JIS, clearing both high bits is enough: EUC 0xB0A1 gives 0x3021.
WORD toJis(const joqstate& st, WORD code) {
  if (isSjis(st.fromcode)) return sjisToJis(code);
  return static_cast<WORD>(code & 0x7F7F);
}

// Applies a user-table entry; false after a failure.
bool applyEntry(Call& call, const joqudent& e, DWORD length) {
  // Output comes before consume, so a failed entry leaves its character in the input. A Delete
  // entry writes nothing but still consumes it.
  switch (entryAction(e)) {
    case EntryAction::SingleByte:
    case EntryAction::Kana:
      if (!putSingle(call, e.target[0], false)) return false;
      break;
    case EntryAction::DoubleByte:
      if (isVud(call.state().tocode)) {
        if (!putVudDouble(call, static_cast<WORD>((e.target[0] << 8) | e.target[1]), length)) return false;
      } else {
        if (!call.room(2)) {
          call.fail(JOQ_E2BIG, length);
          return false;
        }
        call.put(e.target[0]);
        call.put(e.target[1]);
      }
      break;
    case EntryAction::Delete:
      break;
    case EntryAction::NoMapping:
      call.fail(JOQ_ENOMAP, length);
      return false;
    default:
      call.fail(JOQ_EBADENT, length);
      return false;
  }
  call.consume(length);
  return true;
}

// The user-defined code converts only through a table.
LONG userCode(Call& call, bool extended) {
  // The basic call carries no user tables, so it cannot serve this code at all.
  if (!extended) return call.fail(JOQ_EFAULT, 0);
  const joqudtbl* table = chooseUserTable(call.state());
  if (!table) return call.fail(JOQ_ENOUDT, 0);
  while (!call.atEnd()) {
    const BYTE b = call.peek();
    // Single-byte entries win: a byte that has one is not tried as the first half of a pair.
    if (const joqudent* e = findSingle(table, b)) {
      if (!applyEntry(call, *e, 1)) return -1;
      continue;
    }
    if (call.inputLeft() >= 2) {
      if (const joqudent* e = findDouble(table, 4, b, call.peek(1))) {
        if (!applyEntry(call, *e, 2)) return -1;
        continue;
      }
    }
    // A byte without an entry is replaced alone, so the second byte of an unknown pair is looked
    // up afresh in the next round.
    if (!call.room(1)) return call.fail(JOQ_E2BIG, 1);
    call.put(call.state().ext->sbsubst);
    call.countSubstitution();
    call.consume(1);
  }
  return call.finish();
}

// Each round converts one character: classify its first byte, write the result, then consume the
// input. Double bytes try the user table first, then the pair table, then the arithmetic.
LONG convert(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, bool extended) {
  Call call(st, in, inleft, out, outleft);
  if (st->fromcode == JOQ_USER || st->tocode == JOQ_USER) return userCode(call, extended);
  const PairTable table = exceptions(*st);
  const joqudtbl* user = extended ? chooseUserTable(*st) : nullptr;
  const joqext* ext = extended ? st->ext : nullptr;
  while (!call.atEnd()) {
    const BYTE b = call.peek();
    // Without a class map each byte counts as class 1, a single byte. Class 0 is an invalid byte
    // and class 3 the lead of a pair.
    const WORD cls = st->clsmap[0] ? classOf(st->clsmap[0], b) : 1;
    if (cls == 0) return call.fail(JOQ_EILSEQ, 1);
    // In EUC, class 2 is the prefix 0x8E and the katakana is the byte after it, so two bytes are
    // consumed.
    const bool eucKana = cls == 2 && isEuc(st->fromcode);
    if (cls == 3 || eucKana) {
      if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft());
      const BYTE t = call.peek(1);
      if (eucKana) {
        if (!putSingle(call, t, true)) return -1;
        call.consume(2);
        continue;
      }
      if (const joqudent* e = findDouble(user, 4, b, t)) {
        if (!applyEntry(call, *e, 2)) return -1;
        continue;
      }
      WORD target = 0;
      // A target from the pair table is already in the output code, so it must not pass through
      // putDouble, which would convert it again.
      if (lookupPair(table, b, t, &target)) {
        if (isVud(st->tocode)) {
          if (!putVudDouble(call, target, 2)) return -1;
        } else {
          if (!call.room(2)) return call.fail(JOQ_E2BIG, 2);
          call.put(static_cast<BYTE>(target >> 8));
          call.put(static_cast<BYTE>(target));
        }
      } else if (!putDouble(call, toJis(*st, static_cast<WORD>((b << 8) | t)), 2)) {
        return -1;
      }
      call.consume(2);
      continue;
    }
    if (const joqudent* e = findSingle(user, b)) {
      if (!applyEntry(call, *e, 1)) return -1;
      continue;
    }
    BYTE v = st->sbmap[0] ? st->sbmap[0][b] : b;
    // 0xFF in the map marks a byte with no counterpart.
    if (v == 0xFF) {
      switch (singleByteSubstitute(ext)) {
        case Substitute::Drop:
          // Drop counts here because its continue leaves the switch and skips the common count
          // below.
          call.countSubstitution();
          call.consume(1);
          continue;
        case Substitute::Fail:
          return call.fail(JOQ_ENOMAP, 1);
        case Substitute::CallerByte:
          v = ext->sbsubst;
          break;
        default:
          v = st->substbyte;
      }
      call.countSubstitution();
    }
    const bool kana = cls == 2 && (isJis(st->tocode) || isEuc(st->tocode));
    if (!putSingle(call, v, kana)) return -1;
    call.consume(1);
  }
  return call.finish();
}

}  // namespace

extern "C" LONG fake_basic(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return convert(st, in, inleft, out, outleft, false);
}

extern "C" LONG fake_extended(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return convert(st, in, inleft, out, outleft, true);
}
