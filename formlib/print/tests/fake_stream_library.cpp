// A recording stream library for the tests (module kind 29): it keeps what
// the back-end hands it in a QkFakeState and answers what the test set
// there. Which entries exist is chosen by the exports file of each build.
#include "fake_stream_library.h"

#include <cstring>
#include <string>

#include "w32base/module_abi.h"

namespace {

// Shared by all entries: the test sets the answers in it and reads the recordings from it. Nothing
// here resets it, so the call lists grow over successive opens, while single fields keep the
// latest value.
QkFakeState state;
// The handle of every successful open; the other entries do not check it. It must not be 0, which
// mintqkv returns for a refusal.
constexpr QkHandle kHandle = 7;

// The value of an item of a tag and length list, or null.
const BYTE* itemValue(const BYTE* list, WORD wanted) {
  // The list starts with a four-byte total that counts itself. Items follow, each with a 16-bit
  // tag, a 16-bit length and the value. With total 16 and one item of length 8, the item is at 4,
  // its value at 8, and the step to 16 ends the loop.
  DWORD total = 0;
  std::memcpy(&total, list, 4);
  for (DWORD at = 4; at + 4 <= total;) {
    WORD head[2];
    std::memcpy(head, list + at, 4);
    if (head[0] == wanted) return list + at + 4;
    // The length excludes the four header bytes, so even an empty item moves the scan forward.
    at += 4 + head[1];
  }
  return nullptr;
}

// Returns 0 so that an entry with no answer of its own can return the result directly.
LONG record(const char* name) {
  state.calls.emplace_back(name);
  return 0;
}

}  // namespace

// Hands out the live object, not a copy, so an answer changed by the test applies from the next
// call.
ZUN_EXPORT QkFakeState* qkfake_state() { return &state; }

// Everything is recorded before the answer is chosen, so a refused open can be inspected too, and
// the kept level block shows what the caller passed, before an error code is written to it.
ZUN_EXPORT QkHandle mintqkv(QkLevelBlock* level, QkCodeBlock* code, const BYTE* openList) {
  record("mintqkv");
  state.level = *level;
  state.code = *code;
  DWORD total = 0;
  std::memcpy(&total, openList, 4);
  state.openList.assign(openList, openList + total);
  // The item's value is a pointer to the text, not the text itself. The pointer is copied out
  // bytewise because the list gives no alignment, and the text is then copied into the state.
  // Without this item the earlier command stays.
  if (const BYTE* command = itemValue(openList, QK_OPEN_COMMAND)) {
    const char* text = nullptr;
    std::memcpy(&text, command, sizeof text);
    state.command = text;
  }
  // A refusal is told in two places: the code in the caller's level block and the handle 0.
  if (state.startError) {
    level->errorCode = state.startError;
    return 0;
  }
  return kHandle;
}
ZUN_EXPORT LONG mtrmqkv(QkHandle, LONG* cancel) {
  record("mtrmqkv");
  // The field starts at -1, so a test can tell an output that was never ended from one ended with
  // 0.
  state.cancel = *cancel;
  return state.endResult;
}
ZUN_EXPORT LONG mgeterr(QkHandle, LONG* code) {
  record("mgeterr");
  *code = state.geterr;
  // The error code goes out through the pointer; the return value only says that the query worked.
  return 0;
}
ZUN_EXPORT LONG minqqkv(LONG* capabilities, LONG* first, LONG* second) {
  record("minqqkv");
  *capabilities = state.capabilities;
  *first = *second = 0;
  return 0;
}
// Keeps each list whole, its leading total included. The answer is shared with mchgpag, so a test
// that sets pageResult affects both entries.
ZUN_EXPORT LONG msetbwp(QkHandle, const BYTE* list) {
  record("msetbwp");
  DWORD total = 0;
  std::memcpy(&total, list, 4);
  state.pageLists.emplace_back(list, list + total);
  return state.pageResult;
}
ZUN_EXPORT LONG mchgpag(QkHandle) {
  record("mchgpag");
  return state.pageResult;
}

ZUN_EXPORT LONG msetdtc(QkHandle, const QkColourTable* table) {
  record("msetdtc");
  // Only the latest table is kept; the number of calls is in the call list.
  state.colours = *table;
  return state.colourResult;
}

ZUN_EXPORT LONG msettfat(QkHandle, const BYTE* attributes) {
  record("msettfat");
  // This list has a 16-bit total, unlike the 32-bit one of the open and page lists; reading four
  // bytes would take in part of its contents.
  WORD total = 0;
  std::memcpy(&total, attributes, 2);
  state.attributes.assign(attributes, attributes + total);
  return state.textResult;
}
ZUN_EXPORT LONG mputtf(QkHandle, const BYTE* request) {
  record("mputtf");
  // The byte count is at offset 8 and the text starts at 12, so a five-byte text is kept as 17
  // bytes, header included.
  LONG count = 0;
  std::memcpy(&count, request + 8, 4);
  state.texts.emplace_back(request, request + 12 + count);
  return state.putResult;
}

// Line and fill entries: recorded with their values.
namespace {

// Writes the call as one line, such as "msetlnw 5", and does so before deciding the answer, so a
// call made to fail through failEntry is still recorded.
LONG drawn(const char* name, std::initializer_list<LONG> values) {
  record(name);
  std::string line = name;
  for (LONG v : values) line += " " + std::to_string(v);
  state.drawing.push_back(line);
  return state.failEntry == name ? 1 : 0;
}

LONG points(const char* name, const LONG* count, const LONG* xy) {
  record(name);
  std::string line = std::string(name) + " " + std::to_string(*count);
  // The count is in points and each has two coordinates, so a count of 2 reads four values:
  // "mputpl 2 x y x y".
  for (LONG i = 0; i < 2 * *count; ++i) line += " " + std::to_string(xy[i]);
  state.drawing.push_back(line);
  return state.failEntry == name ? 1 : 0;
}

LONG arc(const char* name, const QkArcBlock& a, const LONG* zero, std::initializer_list<LONG> more) {
  // The order of the line is fixed: centre, start, end and radius, then the entry's extra values,
  // then the value behind the last pointer. For mputacca that puts the sector's extra value just
  // before the end.
  std::initializer_list<LONG> head = {a.centreX, a.centreY, a.startX, a.startY, a.endX, a.endY, a.radius};
  std::vector<LONG> all(head);
  all.insert(all.end(), more);
  all.push_back(*zero);
  record(name);
  std::string line = name;
  for (LONG v : all) line += " " + std::to_string(v);
  state.drawing.push_back(line);
  return state.failEntry == name ? 1 : 0;
}

}  // namespace

ZUN_EXPORT LONG msetlnk(QkHandle, const LONG* kind, const WORD* d) {
  // Six words are read from d whatever the kind, so the caller must supply all of them.
  return drawn("msetlnk", {*kind, d[0], d[1], d[2], d[3], d[4], d[5]});
}
ZUN_EXPORT LONG msetlnw(QkHandle, const LONG* v) { return drawn("msetlnw", {*v}); }
ZUN_EXPORT LONG msetolcps(QkHandle, const LONG* v) { return drawn("msetolcps", {*v}); }
ZUN_EXPORT LONG msetlnc(QkHandle, const LONG* v) { return drawn("msetlnc", {*v}); }
ZUN_EXPORT LONG msetolnv(QkHandle, const LONG* v) { return drawn("msetolnv", {*v}); }
ZUN_EXPORT LONG msetflis(QkHandle, const LONG* v) { return drawn("msetflis", {*v}); }
ZUN_EXPORT LONG msetfec(QkHandle, const LONG* v) { return drawn("msetfec", {*v}); }
ZUN_EXPORT LONG msethi(QkHandle, const LONG* pattern, const LONG* grey) { return drawn("msethi", {*pattern, *grey}); }
ZUN_EXPORT LONG mputpl(QkHandle, const LONG* count, const LONG* xy) { return points("mputpl", count, xy); }
ZUN_EXPORT LONG mputplg(QkHandle, const LONG* count, const LONG* xy) { return points("mputplg", count, xy); }
ZUN_EXPORT LONG mputacax(QkHandle, const QkArcBlock* a, const LONG* zero) { return arc("mputacax", *a, zero, {}); }
ZUN_EXPORT LONG mputacca(QkHandle, const QkSectorBlock* a, const LONG* zero) {
  return arc("mputacca", a->arc, zero, {a->one});
}

ZUN_EXPORT LONG msetmda(QkHandle, const QkMediaBlock* media) {
  record("msetmda");
  state.media.push_back(*media);
  // The path belongs to the caller and may not outlive the call. Its text is saved in mediaPaths
  // at the same index, and the pointer in the kept block is cleared so that it cannot be followed
  // later.
  state.media.back().path = nullptr;
  state.mediaPaths.emplace_back(media->path);
  return state.failEntry == "msetmda" ? 1 : 0;
}

ZUN_EXPORT LONG mlocbb(QkHandle, const QkBarGeometry* g, const LONG* kind, const BYTE* data, const WORD* words) {
  record("mlocbb");
  DWORD n = 0;
  // The data begins with its own four-byte length, so the saved string may contain zero bytes.
  std::memcpy(&n, data, 4);
  state.barcodes.push_back({"mlocbb",
                            {g->x, g->y, g->width, g->height, g->directionX, g->directionY},
                            *kind,
                            std::string(reinterpret_cast<const char*>(data + 4), n),
                            std::vector<WORD>(words, words + QK_BAR_WORDS)});
  return state.failEntry == "mlocbb" ? 1 : 0;
}
ZUN_EXPORT LONG mlocmwb(QkHandle, const QkBoxGeometry* g, const LONG* kind, const BYTE* data, const WORD* words) {
  record("mlocmwb");
  DWORD n = 0;
  std::memcpy(&n, data, 4);
  state.barcodes.push_back({"mlocmwb",
                            {g->x, g->y, g->width, g->height},
                            *kind,
                            std::string(reinterpret_cast<const char*>(data + 4), n),
                            std::vector<WORD>(words, words + QK_DATA_BAR_WORDS)});
  return state.failEntry == "mlocmwb" ? 1 : 0;
}
ZUN_EXPORT LONG mloc2bb(QkHandle, const QkBoxGeometry* g, const LONG* kind, const LONG* count, const BYTE* data,
                        const WORD* words) {
  record("mloc2bb");
  // This entry's data has an eight-byte header: the first number is stored as the last geometry
  // value, after the count, and the second is the length of the data that follows.
  DWORD head[2] = {};
  std::memcpy(head, data, 8);
  state.barcodes.push_back({"mloc2bb",
                            {g->x, g->y, g->width, g->height, *count, LONG(head[0])},
                            *kind,
                            std::string(reinterpret_cast<const char*>(data + 8), head[1]),
                            std::vector<WORD>(words, words + QK_2D_WORDS)});
  return state.failEntry == "mloc2bb" ? 1 : 0;
}

// The other drawing entries: recorded by name only.
#define QK_FAKE_ENTRY(name) \
  ZUN_EXPORT LONG name(QkHandle) { return record(#name); }
// These answer 0 and ignore failEntry, so a test cannot make them fail. The macro turns the
// entry's name into the recorded text, which keeps the two equal.
QK_FAKE_ENTRY(msetclrt)
QK_FAKE_ENTRY(mputpls)
QK_FAKE_ENTRY(mputra)
QK_FAKE_ENTRY(msetolnk)
QK_FAKE_ENTRY(msetolnw)
QK_FAKE_ENTRY(msetolnc)
