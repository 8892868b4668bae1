// A single-byte code into EUC: single bytes as byte map 0 gives them, kana
// behind SS2; the extended routine looks bytes up in the user table first.
#include "single_euc.h"

namespace j12 {

using namespace joqframe;

namespace {

constexpr BYTE kSs2 = 0x8E;

struct Context {
  const joqext* ext = nullptr;
  const joqudtbl* table = nullptr;
};

bool emit(Call& call, const BYTE* bytes, DWORD n) {
  if (!call.ensureRoom(n, 1)) return false;
  for (DWORD i = 0; i < n; ++i) call.put(bytes[i]);
  call.consume(1);
  return true;
}

// A byte without a form in EUC: one substitute byte, behind SS2 when the
// caller's substitute is kana.
bool substitute(Call& call, const Context& c) {
  const bool kana = c.ext && c.ext->sbmode == 3;
  return substituteByByte(call, c.ext, false, 1, [&](BYTE b) {
    const BYTE seq[2] = {kSs2, b};
    return kana ? emit(call, seq, 2) : emit(call, seq + 1, 1);
  });
}

bool applyEntry(Call& call, const joqudent& e) {
  switch (entryAction(e)) {
    case EntryAction::SingleByte:
      return emit(call, e.target, 1);
    case EntryAction::Kana:
    case EntryAction::DoubleByte:
      return emit(call, e.target, 2);
    case EntryAction::ThreeBytes:
      return emit(call, e.target, 3);
    case EntryAction::NoMapping:
      return call.fail(JOQ_ENOMAP, 1), false;
    case EntryAction::Delete:
      call.consume(1);
      return true;
    default:
      return call.fail(JOQ_EBADENT, 1), false;
  }
}

// Kana bytes are keyed in class 3, every other byte in classes 1 and 2.
const joqudent* findEntry(const Context& c, BYTE b, bool kana) {
  return kana ? findIndexed(c.table, 0x04, 3, b) : findIndexed(c.table, 0x03, 1, b);
}

bool convertByte(Call& call, const Context& c, bool kana) {
  const BYTE b = call.peek();
  if (const joqudent* e = findEntry(c, b, kana)) return applyEntry(call, *e);
  const BYTE m = call.state().sbmap[0] ? call.state().sbmap[0][b] : b;
  if (m == 0xFF) return substitute(call, c);
  const BYTE seq[2] = {kSs2, m};
  return kana ? emit(call, seq, 2) : emit(call, seq + 1, 1);
}

}  // namespace

LONG convertSingleByteToEuc(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, bool extended) {
  Call call(st, in, inleft, out, outleft);
  Context c;
  if (extended) {
    c.ext = st->ext;
    c.table = chooseUserTable(*st);
  }
  while (!call.atEnd()) {
    // ESC and SO of ASCII and ESC of JIS8 (classes 3 to 6) are written
    // through the byte map like the graphic and control bytes.
    const WORD cls = classOf(st->clsmap[0], call.peek());
    if (cls == 0) return call.fail(JOQ_EILSEQ, 1);
    if (!convertByte(call, c, cls == 2)) return -1;
  }
  return call.finish();
}

}  // namespace j12
