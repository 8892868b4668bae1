// Shared helpers of the operator tests: images made from raw elements, their
// data read back, and batches of cases that the numpy reference
// (tools/ops_tool.py) answers in one run.
#pragma once

#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace ipi_ops {

using Bytes = std::vector<std::uint8_t>;

inline Bytes randomBytes(std::size_t n, unsigned seed, int modulo = 256) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % modulo);
  return bytes;
}

// n 16-bit values in [low, high], as raw bytes.
inline Bytes randomShorts(std::size_t n, unsigned seed, int low = -32768, int high = 32767) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(low, high);
  Bytes bytes(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto v = static_cast<std::int16_t>(value(random));
    std::memcpy(&bytes[2 * i], &v, 2);
  }
  return bytes;
}

inline Bytes randomFloats(std::size_t n, unsigned seed, float low, float high) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(low, high);
  Bytes bytes(4 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const float v = value(random);
    std::memcpy(&bytes[4 * i], &v, 4);
  }
  return bytes;
}

template <class T>
Bytes rawOf(const std::vector<T>& values) {
  Bytes bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

template <class T>
std::vector<T> valuesOf(const Bytes& bytes) {
  std::vector<T> values(bytes.size() / sizeof(T));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

// Bits (one 0/1 byte each) packed most significant first, or least.
inline Bytes packBits(const Bytes& bits, bool msbFirst = true) {
  Bytes packed((bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i]) packed[i / 8] |= static_cast<std::uint8_t>(msbFirst ? 0x80 >> (i % 8) : 1 << (i % 8));
  }
  return packed;
}

struct Extents {
  std::int32_t x = 1, y = 1, z = 1, t = 1, b = 1;
  std::size_t elements() const { return static_cast<std::size_t>(x) * y * z * t * b; }
  std::string shape() const {  // bands, lines, columns as the reference reads them (z = t = 1)
    return std::to_string(b) + "," + std::to_string(y) + "," + std::to_string(x);
  }
};

inline const char* dtypeOf(ImgDataType type) {
  switch (type) {
    case IPI_SIGNED:
      return "i2";
    case IPI_REAL:
      return "f4";
    case IPI_BOOLEAN:
      return "bit";
    default:
      return "u1";
  }
}

// Cases for the numpy reference, answered in one run of the tool.
class Batch {
 public:
  explicit Batch(const ipi_test::TempFolder& folder) : folder_(folder) {}

  // An array file and its spec PATH:DTYPE:SHAPE.
  std::string array(const Bytes& bytes, const char* dtype, const std::string& shape) {
    const std::string path = folder_.file("array" + std::to_string(files_++));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path + ":" + dtype + ":" + shape;
  }
  // A case; its index reads its expected result after run().
  int add(const std::string& words) {
    lines_ += words + " out=" + folder_.file("expected" + std::to_string(cases_)) + "\n";
    return cases_++;
  }
  void run() {
    const std::string path = folder_.file("cases");
    std::ofstream(path) << lines_;
    ASSERT_EQ(ipi_test::runCommand("/usr/bin/python3 " IPI_OPERATOR_TOOLS "/ops_tool.py " + path + " 2>&1"), "");
  }
  Bytes expected(int index) const {
    const std::string text = ipi_test::readFile(folder_.file("expected" + std::to_string(index)));
    return Bytes(text.begin(), text.end());
  }

 private:
  const ipi_test::TempFolder& folder_;
  std::string lines_;
  int files_ = 0, cases_ = 0;
};

// One call of an operator on the frame, described for the reference and
// then run: up to two sources and a destination, each with its own extents,
// match point (x, y) and mask. Boolean data is held unpacked (one 0/1 byte
// an element) and packed for the objects.
struct FrameCase {
  std::string words;    // the reference's operation and its parameters
  bool colour = false;  // arrays are bands, lines, columns (else lines, columns)
  int sources = 1;
  ImgDataType sourceType = IPI_NONNEGATIVE, destinationType = IPI_NONNEGATIVE;
  Extents sourceExtents[2], destinationExtents;
  Bytes source[2], destination;
  Bytes sourceMask[2], destinationMask;  // empty: no mask
  std::int32_t sourcePoint[2][2] = {}, destinationPoint[2] = {};
  std::int32_t bitOrder = IPI_MSB_FIRST;  // of boolean objects
  bool packMsbFirst = true;               // how their data is packed
  std::string label;
  int index = -1;
};

inline std::string shapeOf(const FrameCase& c, const Extents& e) {
  return c.colour ? e.shape() : std::to_string(e.y) + "," + std::to_string(e.x);
}

// Registers the case's arrays and its line with the batch.
inline void describe(Batch& batch, FrameCase& c) {
  std::string words = c.words;
  const char* names[2] = {"a", "b"};
  for (int k = 0; k < c.sources; ++k) {
    const std::string n = names[k];
    words += " " + n + "=" + batch.array(c.source[k], dtypeOf(c.sourceType), shapeOf(c, c.sourceExtents[k]));
    if (!c.sourceMask[k].empty())
      words += " m" + n + "=" + batch.array(c.sourceMask[k], "u1", shapeOf(c, c.sourceExtents[k]));
    words += " s" + n + "=" + std::to_string(c.destinationPoint[0] - c.sourcePoint[k][0]) + "," +
             std::to_string(c.destinationPoint[1] - c.sourcePoint[k][1]);
  }
  words += " d=" + batch.array(c.destination, dtypeOf(c.destinationType), shapeOf(c, c.destinationExtents));
  if (!c.destinationMask.empty())
    words += " md=" + batch.array(c.destinationMask, "u1", shapeOf(c, c.destinationExtents));
  c.index = batch.add(words);
}

class OperatorTest : public ipi_test::ContextTest {
 protected:
  // An image of these extents in library memory holding data (raw elements;
  // boolean data packed), or zeros when data is empty.
  ImgObject image(ImgDataType type, Extents e, const Bytes& data, std::int32_t bitOrder = IPI_MSB_FIRST) {
    const ImgAttr attributes[] = {{"repository", IPI_LIBRARY_MEMORY},
                                  {"dataType", type},
                                  {"xDimension", e.x},
                                  {"yDimension", e.y},
                                  {"zDimension", e.z},
                                  {"tDimension", e.t},
                                  {"bDimension", e.b},
                                  {"bitOrder", bitOrder}};
    ImgObject object = Ipi000b(context, nullptr, nullptr, attributes, 8);
    EXPECT_NE(object, nullptr);
    if (!data.empty()) {
      EXPECT_EQ(Ipi609(context, data.data(), object, nullptr, 0), 0);
    }
    return object;
  }
  // An image with its "colourSpace".
  ImgObject colour(std::int32_t space, Extents e, const Bytes& data, ImgDataType type = IPI_NONNEGATIVE) {
    ImgObject object = image(type, e, data);
    EXPECT_EQ(set(object, "colourSpace", space), 0);
    return object;
  }
  // A mask of one byte per element of an object of extents e.
  ImgObject maskFor(ImgObject object, Extents e, unsigned seed) {
    ImgObject mask = image(IPI_NONNEGATIVE, e, randomBytes(e.elements(), seed, 3));
    EXPECT_EQ(set(object, "roi", address(mask)), 0);
    return mask;
  }
  void placeAt(ImgObject object, std::int32_t x, std::int32_t y) {
    EXPECT_EQ(set(object, "xMatchPoint", x), 0);
    EXPECT_EQ(set(object, "yMatchPoint", y), 0);
  }

  std::size_t dataBytes(ImgObject object) {
    std::size_t n = 1;
    for (const char* name : {"xDimension", "yDimension", "zDimension", "tDimension", "bDimension"}) {
      n *= static_cast<std::size_t>(get(object, name));
    }
    switch (get(object, "dataType")) {
      case IPI_BOOLEAN:
        return (n + 7) / 8;
      case IPI_SIGNED:
        return 2 * n;
      case IPI_REAL:
      case IPI_INTEGER32:
        return 4 * n;
      default:
        return n;
    }
  }
  Bytes dataOf(ImgObject object) {
    Bytes data(dataBytes(object));
    EXPECT_EQ(Ipi605(context, object, data.data(), nullptr, 0), 0);
    return data;
  }

  // The objects of a case (match points and masks on), the operator run on
  // them; the destination's data afterwards.
  Bytes run(const FrameCase& c, const std::function<int(ImgObject*, ImgObject)>& call, int expected = 0) {
    auto make = [&](ImgDataType type, const Extents& e, const Bytes& data) {
      return type == IPI_BOOLEAN ? image(type, e, packBits(data, c.packMsbFirst), c.bitOrder) : image(type, e, data);
    };
    ImgObject sources[2] = {};
    for (int k = 0; k < c.sources; ++k) {
      sources[k] = make(c.sourceType, c.sourceExtents[k], c.source[k]);
      placeAt(sources[k], c.sourcePoint[k][0], c.sourcePoint[k][1]);
      if (!c.sourceMask[k].empty()) {
        EXPECT_EQ(set(sources[k], "roi", address(image(IPI_NONNEGATIVE, c.sourceExtents[k], c.sourceMask[k]))), 0);
      }
    }
    ImgObject destination = make(c.destinationType, c.destinationExtents, c.destination);
    placeAt(destination, c.destinationPoint[0], c.destinationPoint[1]);
    if (!c.destinationMask.empty()) {
      EXPECT_EQ(set(destination, "roi", address(image(IPI_NONNEGATIVE, c.destinationExtents, c.destinationMask))), 0);
    }
    EXPECT_EQ(Ipi008a(context, "matchPointState", 1), 0);
    EXPECT_EQ(Ipi008a(context, "roiState", 1), 0);
    EXPECT_EQ(call(sources, destination), expected) << c.label;
    EXPECT_EQ(Ipi008a(context, "matchPointState", 0), 0);
    EXPECT_EQ(Ipi008a(context, "roiState", 0), 0);
    return dataOf(destination);
  }

  ipi_test::TempFolder folder;
};

// Unpacked bits (one 0/1 byte each) of n random elements.
inline Bytes randomBits(std::size_t n, unsigned seed) { return randomBytes(n, seed, 2); }

}  // namespace ipi_ops
