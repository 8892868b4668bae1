// A sender and a receiver of one record stream, each with its own control
// block, as the two ends of a transmission hold them.
#pragma once

#include <vector>

#include "q9tvmcmp/q9tvmcmp.h"

namespace q9tvmcmp_test {

using Bytes = std::vector<BYTE>;

class Link {
 public:
  explicit Link(DWORD length, BYTE fill = 0x20) {
    sender_.recordLength = receiver_.recordLength = length;
    sender_.fillChar = receiver_.fillChar = fill;
    ok_ = InitiateCompress(&sender_) == 0 && InitiateCompress(&receiver_) == 0;
  }
  ~Link() {
    TerminateCompress(&sender_);
    TerminateCompress(&receiver_);
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  bool ok() const { return ok_; }

  // Compresses record; the output area is exactly as large as the header
  // promises, so that a longer output shows as an overflow.
  Bytes send(Bytes record) {
    Bytes out(CMP_MAX_OUTPUT(record.size()));
    sender_.recordLength = static_cast<DWORD>(record.size());
    sender_.record = record.data();
    sender_.data = out.data();
    const int n = Compress(&sender_);
    out.resize(n < 0 ? 0 : n);
    lastSend_ = n;
    return out;
  }

  // Decompresses data into a record of length bytes; the result code is
  // left in lastReceive().
  Bytes receive(Bytes data, DWORD length) {
    Bytes record(length, 0xA5);
    receiver_.recordLength = length;
    receiver_.record = record.data();
    receiver_.data = data.data();
    receiver_.dataLength = static_cast<DWORD>(data.size());
    lastReceive_ = Decompress(&receiver_);
    return record;
  }

  int lastSend() const { return lastSend_; }
  int lastReceive() const { return lastReceive_; }
  CompressControl& sender() { return sender_; }
  CompressControl& receiver() { return receiver_; }

 private:
  CompressControl sender_{};
  CompressControl receiver_{};
  bool ok_ = false;
  int lastSend_ = 0;
  int lastReceive_ = 0;
};

}  // namespace q9tvmcmp_test
