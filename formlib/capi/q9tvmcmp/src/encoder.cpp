// The coder walks the record once. Bytes equal to the previous record form
// unchanged runs: short ones (under 9 bytes) are cheaper copied into the
// current literal block than skipped with a new header, longer ones close the
// block and are skipped. Changed runs of 0x00 or of the fill character of 8
// or more bytes become fill items; shorter ones are copied like any changed
// byte. The header of the next literal block is reserved ahead of its bytes
// and left out of the result when nothing follows it.
#include "encoder.h"

#include <algorithm>
#include <cstring>

#include "q9tvmcmp/q9tvmcmp.h"

namespace q9tvmcmp {

namespace {

constexpr DWORD kShortestSkippedRun = 9;
constexpr DWORD kShortestFillRun = 8;

enum class RunKind { none, zero, fill };

class Encoder {
 public:
  Encoder(const BYTE* record, const BYTE* previous, DWORD length, BYTE fill, BYTE* out)
      : record_(record), previous_(previous), length_(length), fill_(fill), out_(out) {}

  DWORD encode() {
    DWORD i = 0;
    while (i < length_) {
      if (record_[i] == previous_[i]) {
        const DWORD end = unchangedEnd(i);
        if (unchanged_ == 0) {
          flushRun();
          unchangedStart_ = i;
        }
        unchanged_ += end - i;
        i = end;
        continue;
      }
      if (unchanged_ > 0) endUnchanged();
      const BYTE b = record_[i];
      if (b == 0x00 || b == fill_) {
        const RunKind kind = b == 0x00 ? RunKind::zero : RunKind::fill;
        if (runKind_ != kind) {
          flushRun();
          runKind_ = kind;
          runStart_ = i;
        }
        const DWORD end = changedEnd(i, b);
        run_ += end - i;
        i = end;
      } else {
        flushRun();
        const DWORD end = literalEnd(i);
        copyIntoBlock(i, end - i);
        i = end;
      }
    }
    flushRun();
    if (block_ > 0) {
      putWord(header_, block_);
      return write_;
    }
    return header_;
  }

 private:
  // The first position from i on where the record differs from the previous one.
  DWORD unchangedEnd(DWORD i) const {
    while (i + 8 <= length_) {
      std::uint64_t a, b;
      std::memcpy(&a, record_ + i, 8);
      std::memcpy(&b, previous_ + i, 8);
      if (a != b) break;
      i += 8;
    }
    while (i < length_ && record_[i] == previous_[i]) ++i;
    return i;
  }

  // The end of a run of changed bytes equal to b from i on.
  DWORD changedEnd(DWORD i, BYTE b) const {
    while (i < length_ && record_[i] == b && previous_[i] != b) ++i;
    return i;
  }

  // The end of the changed bytes from i on that are neither 0x00 nor the fill character.
  DWORD literalEnd(DWORD i) const {
    while (i < length_ && record_[i] != previous_[i] && record_[i] != 0x00 && record_[i] != fill_) ++i;
    return i;
  }

  void putWord(DWORD at, DWORD value) {
    out_[at] = static_cast<BYTE>(value >> 8);
    out_[at + 1] = static_cast<BYTE>(value);
  }

  void openHeader() {
    header_ = write_;
    write_ += 4;
    block_ = 0;
  }

  // Copies record bytes [start, start + count) into the current literal
  // block, giving a full block its length and going on in a new one.
  void copyIntoBlock(DWORD start, DWORD count) {
    while (count > 0) {
      if (block_ == CMP_MAX_BLOCK) {
        putWord(header_, CMP_MAX_BLOCK);
        openHeader();
      }
      if (block_ == 0) {
        putWord(header_ + 2, start);
        positioned_ = true;
      }
      const DWORD take = std::min(count, CMP_MAX_BLOCK - block_);
      std::memcpy(out_ + write_, record_ + start, take);
      write_ += take;
      block_ += take;
      start += take;
      count -= take;
    }
  }

  // A changed byte ends the pending unchanged run: the decoder's position no
  // longer follows on from the last item.
  void endUnchanged() {
    positioned_ = false;
    if (unchangedStart_ == 0) {
      // Leading unchanged bytes need nothing.
    } else if (unchanged_ < kShortestSkippedRun) {
      copyIntoBlock(unchangedStart_, unchanged_);
    } else if (block_ > 0) {
      putWord(header_, block_);
      openHeader();
    }
    unchanged_ = 0;
  }

  void flushRun() {
    if (runKind_ == RunKind::none) return;
    if (run_ < kShortestFillRun) {
      copyIntoBlock(runStart_, run_);
    } else {
      writeFillItems();
    }
    runKind_ = RunKind::none;
    run_ = 0;
  }

  void writeFillItems() {
    if (block_ > 0) {
      putWord(header_, block_);
    } else if (!positioned_) {
      // A zero-length block sets the position.
      putWord(header_, 0);
      putWord(header_ + 2, runStart_);
      positioned_ = true;
    } else {
      write_ = header_;
    }
    const BYTE value = runKind_ == RunKind::zero ? 0x00 : fill_;
    for (DWORD left = run_; left > 0;) {
      const DWORD count = std::min(left, CMP_MAX_BLOCK);
      out_[write_] = static_cast<BYTE>(0x80 | (count >> 8));
      out_[write_ + 1] = static_cast<BYTE>(count);
      out_[write_ + 2] = value;
      write_ += 3;
      left -= count;
    }
    openHeader();
  }

  const BYTE* record_;
  const BYTE* previous_;
  DWORD length_;
  BYTE fill_;
  BYTE* out_;

  DWORD header_ = 0;  // where the current literal block's header goes
  DWORD write_ = 4;
  DWORD block_ = 0;          // bytes in the current literal block
  bool positioned_ = false;  // the decoder's position is where the next item goes
  DWORD unchanged_ = 0;
  DWORD unchangedStart_ = 0;
  RunKind runKind_ = RunKind::none;
  DWORD run_ = 0;
  DWORD runStart_ = 0;
};

}  // namespace

DWORD encodeRecord(const BYTE* record, const BYTE* previous, DWORD length, BYTE fill, BYTE* out) {
  return Encoder(record, previous, length, fill, out).encode();
}

}  // namespace q9tvmcmp
