// The device form: the record walk's figures written as records into the
// device-form chain, node after node, and the offset of each record kept
// in the figure table (the first read-chain node).
#include "device_form.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ovlrender/ovlrender.h"
#include "w32gdi/w32gdi.h"

namespace ovl0 {
namespace {

constexpr BYTE kMagic[4] = {'Z', 'O', 'V', 'F'};
constexpr WORD kVersion = 1;
constexpr BYTE kEndOfForm = 'Z';

// Bytes written across the chain's nodes; full once a byte finds no room.
class ChainWriter {
 public:
  // A node's length doubles as its fill level, so every node starts at 0, and those the form never
  // reaches stay at 0.
  explicit ChainWriter(ChainNode* first) : node_(first) {
    for (ChainNode* n = first; n; n = n->next) n->length = 0;
  }
  // A value may straddle nodes: with 3 bytes of room left, a 32-bit number puts 3 bytes here and 1
  // in the next node. Once the chain is full, further writes do nothing and the count of written
  // bytes stands still.
  void bytes(const void* data, size_t size) {
    const BYTE* p = static_cast<const BYTE*>(data);
    while (size > 0 && !full_) {
      if (!node_) {
        full_ = true;
        return;
      }
      const size_t room = kDeviceNodeBytes - node_->length;
      if (room == 0) {
        // The step to the next node waits until more bytes come, so a form that exactly fills the
        // last node does not count as full.
        node_ = node_->next;
        continue;
      }
      const size_t n = std::min(room, size);
      std::memcpy(node_->data + node_->length, p, n);
      node_->length = static_cast<WORD>(node_->length + n);
      p += n;
      size -= n;
      written_ += n;
    }
  }
  void u8(unsigned v) {
    const BYTE b = static_cast<BYTE>(v);
    bytes(&b, 1);
  }
  void u16(unsigned v) {
    const BYTE b[2] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8)};
    bytes(b, 2);
  }
  void u32(DWORD v) {
    const BYTE b[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                       static_cast<BYTE>(v >> 24)};
    bytes(b, 4);
  }
  // Rounds to the nearest whole number, halves away from zero; negative values keep their two's
  // complement form, so -1 is written as FF FF FF FF.
  void i32(double v) { u32(static_cast<DWORD>(static_cast<LONG>(std::lround(v)))); }
  bool full() const { return full_; }
  size_t written() const { return written_; }

 private:
  ChainNode* node_;
  size_t written_ = 0;
  bool full_ = false;
};

// Out-of-range values stop at the limits instead of wrapping: 70000 becomes 65535, where a plain
// cast to 16 bits would give 4464.
unsigned clamp16(double v) { return static_cast<unsigned>(std::clamp<long>(std::lround(v), 0, 0xFFFF)); }

// The figures as records: a kind letter, the body's length (32 bits) and
// the body; every number little-endian.
class FormCanvas : public ovlrender::Canvas {
 public:
  FormCanvas(ChainWriter& out, BYTE* table, size_t tableBytes) : out_(out), table_(table), tableBytes_(tableBytes) {}

  void line(ovlrender::Point from, ovlrender::Point to, const ovlrender::Pen& pen) override {
    // The body length goes out before the body, so it must equal what the calls below write: 16
    // bytes for two points plus the pen. With two dashes the pen takes 7 bytes and the body 23.
    begin('L', 16 + penBytes(pen));
    point(from);
    point(to);
    penOf(pen);
  }
  void box(ovlrender::Point low, ovlrender::Point high, const double radii[4], const ovlrender::Pen& pen,
           const ovlrender::Fill& fill) override {
    // Two points, four 16-bit radii and the 16-bit fill, then the pen.
    begin('B', 16 + 8 + 2 + penBytes(pen));
    point(low);
    point(high);
    for (int i = 0; i < 4; ++i) out_.u16(clamp16(radii[i]));
    fillOf(fill);
    penOf(pen);
  }
  void ellipse(ovlrender::Point centre, double rx, double ry, const ovlrender::Pen& pen,
               const ovlrender::Fill& fill) override {
    begin('E', 16 + 2 + penBytes(pen));
    point(centre);
    out_.i32(rx);
    out_.i32(ry);
    fillOf(fill);
    penOf(pen);
  }
  void text(const ovlrender::Text& t) override {
    // The 12 fixed bytes are the point (8), the size (2), the turns (1) and the typeface flag (1).
    begin('T', 12 + t.sjis.size());
    point(t.start);
    // The size is kept in tenths, so 10.5 is written as 105.
    out_.u16(clamp16(t.size * 10));
    out_.u8(t.quarterTurns & 3);
    out_.u8(t.gothic ? 1 : 0);
    out_.bytes(t.sjis.data(), t.sjis.size());
  }
  void image(ovlrender::Point a, ovlrender::Point b, const BYTE* bitmap, size_t size, size_t bitsAt) override {
    begin('I', 20 + size);
    point(a);
    point(b);
    out_.u32(static_cast<DWORD>(bitsAt));
    out_.bytes(bitmap, size);
  }
  bool tableFull() const { return tableFull_; }
  DWORD figures() const { return figures_; }

 private:
  // Width (2), dash count (1) and 2 bytes for each dash. The limit of four dashes must match the
  // one in penOf, or the announced length would be wrong.
  static size_t penBytes(const ovlrender::Pen& pen) { return 3 + 2 * std::min<size_t>(pen.dashes.size(), 4); }
  // A record starts: its offset goes into the table behind the count.
  void begin(char kind, size_t body) {
    // The count fills the first 4 bytes, so the third figure's offset goes to byte 12. When the
    // table has no room the record is still written but not counted, and writeDeviceForm then
    // reports -3.
    const size_t at = 4 + 4 * size_t(figures_);
    if (at + 4 > tableBytes_) {
      tableFull_ = true;
    } else {
      // Taken before the kind letter is written, so the offset points at the letter itself. It
      // counts bytes through the whole chain, not within a node.
      const DWORD offset = static_cast<DWORD>(out_.written());
      std::memcpy(table_ + at, &offset, 4);
      ++figures_;
      std::memcpy(table_, &figures_, 4);
    }
    out_.u8(static_cast<BYTE>(kind));
    out_.u32(static_cast<DWORD>(body));
  }
  void point(ovlrender::Point p) {
    out_.i32(p.x);
    out_.i32(p.y);
  }
  void penOf(const ovlrender::Pen& pen) {
    out_.u16(clamp16(pen.width));
    const size_t n = std::min<size_t>(pen.dashes.size(), 4);
    out_.u8(static_cast<unsigned>(n));
    for (size_t i = 0; i < n; ++i) out_.u16(clamp16(pen.dashes[i]));
  }
  void fillOf(const ovlrender::Fill& fill) { out_.u16(static_cast<unsigned>(std::clamp(fill.density, 0, 1000))); }

  ChainWriter& out_;
  BYTE* table_;
  size_t tableBytes_;
  DWORD figures_ = 0;
  bool tableFull_ = false;
};

// Where the drawing records start: behind the length word of a
// length-prefixed overlay, behind the block header of a record-structured one.
constexpr int kLengthPrefixedStream = 260;

}  // namespace

int writeDeviceForm(ChainNode* chain, const J9OverlayHolder& work, const J9OverlayReadRequest& request) {
  if (!work.dc || !request.data || request.readSize <= kLengthPrefixedStream) return -6;
  auto* tableNode = static_cast<ChainNode*>(work.readChain);
  if (!chain || !tableNode || !tableNode->data) return -3;
  const int dpiX = GetDeviceCaps(work.dc, LOGPIXELSX), dpiY = GetDeviceCaps(work.dc, LOGPIXELSY);
  if (dpiX <= 0 || dpiY <= 0) return -6;
  std::memset(tableNode->data, 0, 4);
  // Only the count word is claimed for now; the full length is set on success alone.
  tableNode->length = 4;
  ChainWriter out(chain);
  // Magic, version and resolution make 8 bytes, so the first figure's offset is 8.
  out.bytes(kMagic, 4);
  out.u16(kVersion);
  out.u16(kFormResolution);
  FormCanvas canvas(out, tableNode->data, kReadNodeBytes);
  // Device pixels become form units: on a device with half the form's resolution, pixel 7 becomes
  // 14.
  const ovlrender::Point origin{double(work.pixelX) * kFormResolution / dpiX,
                                double(work.pixelY) * kFormResolution / dpiY};
  const int rc =
      ovlrender::walkOverlay(request.data, static_cast<size_t>(request.readSize), kFormResolution, canvas, origin);
  // The end record has the shape of a figure with an empty body and is written before the results
  // are checked, so a lack of room for it counts as a full chain.
  out.u8(kEndOfForm);
  out.u32(0);
  if (rc == -2) return -6;
  if (rc < 0) return -1;
  // Checked after the walk's own errors, which therefore take precedence over a lack of room.
  if (out.full() || canvas.tableFull()) return -3;
  // Three figures give 4 + 12 = 16 bytes.
  tableNode->length = static_cast<WORD>(4 + 4 * canvas.figures());
  return 0;
}

// The caller's buffer must hold 3 bytes plus 2 for each value, as no size is passed: two values
// take 7 bytes. The return value is the number of bytes written, 0 for a null buffer.
int writeCommand(BYTE* out, Command command, std::initializer_list<WORD> values) {
  if (!out) return 0;
  int n = 0;
  out[n++] = 'Z';
  out[n++] = 'O';
  out[n++] = static_cast<BYTE>(command);
  for (WORD v : values) {
    out[n++] = static_cast<BYTE>(v);
    out[n++] = static_cast<BYTE>(v >> 8);
  }
  return n;
}

}  // namespace ovl0
