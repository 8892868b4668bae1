// Helpers of the interchange tests: fixtures made by outside tools, and the
// samples of an object as bytes.
#pragma once

#include <string>
#include <vector>

#include "test_support.h"
#include "w32base/files.h"
#include "w32base/sync.h"

namespace ipi_test {

inline std::string tool(const std::string& arguments) {
  return runCommand("/usr/bin/python3 " IPI_INTERCHANGE_TOOLS "/image_tool.py " + arguments + " 2>&1");
}

// The PNG fixtures and the numpy reference of the PNG filters.
inline std::string pngTool(const std::string& arguments) {
  return runCommand("/usr/bin/python3 " IPI_INTERCHANGE_TOOLS "/png_tool.py " + arguments + " 2>&1");
}

// Runs command through the shell and says whether it succeeded.
inline bool shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// command with every %s replaced by the quoted path.
inline std::string withPath(std::string command, const std::string& path) {
  for (std::size_t at; (at = command.find("%s")) != std::string::npos;) command.replace(at, 2, "'" + path + "'");
  return command;
}

inline std::vector<std::uint8_t> bytesOf(const std::string& path) {
  const std::string text = readFile(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class InterchangeTest : public ContextTest {
 protected:
  // A lookup table of 256 entries in library memory.
  ImgObject makeTable() {
    const ImgAttr memory{"repository", IPI_LIBRARY_MEMORY};
    return Ipi000e(context, nullptr, nullptr, &memory, 1);
  }
  // An image in library memory carrying lut (the converter's import target).
  ImgObject makeImage(ImgObject lut, ImgClassIndex cls = IPI_GENERIC_IMAGE) {
    const ImgAttr image[] = {{"repository", IPI_LIBRARY_MEMORY}, {"lut", address(lut)}};
    return Ipi000(context, nullptr, imgClass(cls), nullptr, image, lut ? 2 : 1);
  }
  // The object's data bytes in the library's layout.
  std::vector<std::uint8_t> dataOf(ImgObject object) {
    std::int64_t bits = get(object, "dataPrecision");
    if (get(object, "dataType") == IPI_NONNEGATIVE && bits < 8) bits = 8;
    const bool table = Ipi097(context, object) == imgClass(IPI_LOOKUP_TABLE);
    for (const char* name : {"xDimension", "yDimension", "zDimension", "tDimension", "bDimension"}) {
      if (table && (std::string(name) == "yDimension" || std::string(name) == "zDimension" ||
                    std::string(name) == "tDimension")) {
        continue;
      }
      bits *= get(object, name);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>((bits + 7) / 8));
    EXPECT_EQ(Ipi605(context, object, bytes.data(), nullptr, 0), 0);
    return bytes;
  }
  // One byte per element; boolean data unpacked in the object's bit order.
  std::vector<std::uint8_t> samplesOf(ImgObject object) {
    std::vector<std::uint8_t> data = dataOf(object);
    if (get(object, "dataType") != IPI_BOOLEAN) return data;
    const std::int64_t n = get(object, "xDimension") * get(object, "yDimension");
    const bool lsbFirst = get(object, "bitOrder") == IPI_LSB_FIRST;
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) samples[i] = (data[i / 8] >> (lsbFirst ? i % 8 : 7 - i % 8)) & 1;
    return samples;
  }
  // A new image of class cls in library memory holding samples (one byte each,
  // packed for boolean data), with the given geometry.
  ImgObject imageWith(ImgClassIndex cls, std::int32_t x, std::int32_t y, std::int32_t b, ImgDataType type,
                      std::int32_t precision, const std::vector<std::uint8_t>& data, ImgObject lut = nullptr) {
    const ImgAttr attributes[] = {{"repository", IPI_LIBRARY_MEMORY},
                                  {"xDimension", x},
                                  {"yDimension", y},
                                  {"bDimension", b},
                                  {"dataType", type},
                                  {"dataPrecision", precision},
                                  {"lut", address(lut)}};
    ImgObject object = Ipi000(context, nullptr, imgClass(cls), nullptr, attributes, lut ? 7 : 6);
    EXPECT_NE(object, nullptr);
    EXPECT_EQ(Ipi609(context, data.data(), object, nullptr, 0), 0);
    return object;
  }

  // An empty generic image in library memory.
  ImgObject plainLike(std::int32_t x, std::int32_t y, std::int32_t b, ImgDataType type, std::int32_t precision) {
    const ImgAttr attributes[] = {
        {"repository", IPI_LIBRARY_MEMORY}, {"xDimension", x}, {"yDimension", y}, {"bDimension", b}, {"dataType", type},
        {"dataPrecision", precision}};
    return Ipi000b(context, nullptr, nullptr, attributes, 6);
  }
  // An object over a coded stream in caller memory.
  ImgObject codedStream(const std::vector<std::uint8_t>& stream, ImgCompression compression, std::int32_t x,
                        std::int32_t y, std::int32_t b, ImgDataType type, std::int32_t precision,
                        ImgFileFormat format = IPI_FILE_RAW) {
    const ImgAttr attributes[] = {{"repository", IPI_CALLER_MEMORY},
                                  {"applicationAddressSpace", address(stream.data())},
                                  {"xDimension", x},
                                  {"yDimension", y},
                                  {"bDimension", b},
                                  {"dataType", type},
                                  {"dataPrecision", precision},
                                  {"fileFormat", format},
                                  {"compression", compression},
                                  {"size", static_cast<std::intptr_t>(stream.size())}};
    return Ipi000b(context, nullptr, nullptr, attributes, 10);
  }
  // The first size bytes of the coded object's file, read through the layer
  // (the file has the layer's form of a name).
  std::vector<std::uint8_t> dataOfFile(ImgObject coded, std::intptr_t size) {
    const auto* name = reinterpret_cast<const char*>(get(coded, "fileName"));
    HANDLE file =
        CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    DWORD got = 0;
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(ReadFile(file, bytes.data(), static_cast<DWORD>(size), &got, nullptr));
    EXPECT_EQ(got, static_cast<DWORD>(size));
    CloseHandle(file);
    return bytes;
  }

  TempFolder folder;
};

}  // namespace ipi_test
