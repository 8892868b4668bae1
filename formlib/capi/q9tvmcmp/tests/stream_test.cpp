// Generated record streams through both ends of a link, and through a
// decoder written apart from the library (record_decoder.py): every record
// comes back from both, and no compressed record exceeds CMP_MAX_OUTPUT.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "compression_support.h"

namespace {

using q9tvmcmp_test::Bytes;
using q9tvmcmp_test::Link;

constexpr BYTE kFill = 0x40;

struct Stream {
  std::string name;
  std::vector<Bytes> records;
};

// Bytes that are neither 0x00 nor the fill character.
Bytes plainBytes(std::mt19937& random, size_t n) {
  Bytes bytes(n);
  for (BYTE& b : bytes) {
    do b = static_cast<BYTE>(random());
    while (b == 0x00 || b == kFill);
  }
  return bytes;
}

Stream randomEdits() {
  std::mt19937 random(58);
  Stream s{"random edits", {}};
  Bytes record(4096, 0);
  for (int n = 0; n < 80; ++n) {
    const int edits = static_cast<int>(random() % 40);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % record.size();
      const size_t span = std::min<size_t>(1 + random() % (e % 5 == 0 ? 40 : 3), record.size() - at);
      const unsigned kind = random() % 4;
      for (size_t k = at; k < at + span; ++k) {
        record[k] = kind == 0 ? 0x00 : kind == 1 ? kFill : static_cast<BYTE>(random());
      }
    }
    s.records.push_back(record);
  }
  return s;
}

// A run of 0x00 or fill bytes of each length placed over plain bytes, and
// the plain record back again.
Stream fillRuns() {
  std::mt19937 random(7);
  Stream s{"fill runs", {}};
  const Bytes plain = plainBytes(random, CMP_MAX_RECORD);
  s.records.push_back(plain);
  for (size_t length : {7, 8, 9, 16, 32766, 32767, 32768, 40000, 65534, 65535}) {
    for (BYTE value : {BYTE{0x00}, kFill}) {
      Bytes record = plain;
      const size_t at = (record.size() - length) / 2;
      std::fill_n(record.begin() + at, length, value);
      s.records.push_back(record);
      s.records.push_back(plain);
    }
  }
  // Runs of both kinds back to back, with short unchanged gaps between.
  Bytes mixed = plain;
  for (size_t at = 100, k = 0; at + 60 < mixed.size() && k < 300; at += 61 + k % 9, ++k) {
    std::fill_n(mixed.begin() + at, 7 + k % 4, k % 2 ? kFill : BYTE{0x00});
    std::fill_n(mixed.begin() + at + 7 + k % 4, 8 + k % 3, k % 2 ? BYTE{0x00} : kFill);
  }
  s.records.push_back(mixed);
  return s;
}

Stream recordLengths() {
  std::mt19937 random(65535);
  Stream s{"record lengths", {}};
  for (size_t length : {0, 1, 7, 8, 9, 100, 32767, 32768, 65535, 300, 65535, 0, 5000, 65535, 65535}) {
    Bytes record = plainBytes(random, length);
    for (size_t at = 0; at < length; at += 1 + random() % 200) record[at] = random() % 3 ? 0x00 : kFill;
    if (length > 1000) std::fill_n(record.begin() + 500, 300, 0x00);
    s.records.push_back(record);
  }
  return s;
}

// Literal blocks that fill up at 32,767 bytes, with a short unchanged run
// and a short fill run across the boundaries, and a fill item right after a
// full block.
// Plain bytes that differ from previous at every position.
Bytes changedEverywhere(std::mt19937& random, const Bytes& previous) {
  Bytes record = plainBytes(random, previous.size());
  for (size_t k = 0; k < record.size(); ++k) {
    if (record[k] == previous[k]) record[k] = static_cast<BYTE>(previous[k] == 0x01 ? 0x02 : 0x01);
  }
  return record;
}

Stream blockSplits() {
  std::mt19937 random(32767);
  Stream s{"block splits", {}};
  const Bytes first = plainBytes(random, CMP_MAX_RECORD);
  s.records.push_back(first);
  Bytes second = changedEverywhere(random, first);
  std::copy_n(first.begin() + 32764, 6, second.begin() + 32764);
  std::fill_n(second.begin() + 2 * 32767 - 4, 5, kFill);
  s.records.push_back(second);
  Bytes third = changedEverywhere(random, second);
  std::fill_n(third.begin() + 32767, 20, 0x00);
  s.records.push_back(third);
  return s;
}

std::string tempPath(const char* name) {
  return std::string(ZUN_TEST_OUT_DIR) + "/q9tvmcmp_" + std::to_string(getpid()) + "_" + name;
}

void appendWord(std::string& out, size_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift);
}

class Streams : public testing::TestWithParam<Stream (*)()> {};

TEST_P(Streams, ComeBackThroughBothDecoders) {
  const Stream stream = GetParam()();
  Link link(static_cast<DWORD>(stream.records.front().size()), kFill);
  ASSERT_TRUE(link.ok());
  std::string coded;
  std::string expected;
  for (size_t n = 0; n < stream.records.size(); ++n) {
    const Bytes& record = stream.records[n];
    const Bytes data = link.send(record);
    ASSERT_GE(link.lastSend(), 0) << stream.name << " record " << n;
    EXPECT_LE(data.size(), CMP_MAX_OUTPUT(record.size())) << stream.name << " record " << n;
    EXPECT_EQ(link.receive(data, static_cast<DWORD>(record.size())), record) << stream.name << " record " << n;
    EXPECT_EQ(link.lastReceive(), static_cast<int>(record.size()));
    appendWord(coded, record.size());
    appendWord(coded, data.size());
    coded.append(data.begin(), data.end());
    expected.append(record.begin(), record.end());
  }
  const std::string in = tempPath("stream"), out = tempPath("records");
  std::ofstream(in, std::ios::binary) << coded;
  const std::string command = std::string(CMP_PYTHON) + " " + CMP_ORACLE + " " + in + " " + out;
  ASSERT_EQ(std::system(command.c_str()), 0) << stream.name;
  std::ifstream result(out, std::ios::binary);
  const std::string decoded((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(decoded == expected) << stream.name << ": the independent decoder disagrees";
  std::remove(in.c_str());
  std::remove(out.c_str());
}

INSTANTIATE_TEST_SUITE_P(Generated, Streams, testing::Values(&randomEdits, &fillRuns, &recordLengths, &blockSplits));

}  // namespace
