#include "registry_text.h"

#include <cstring>

namespace sdt {

DWORD DumpBuffer::add(const std::string& line) {
  if (error_ != 0) return error_;
  if (buffer_.size() + line.size() + 2 > kSize - 1 && flush() != 0) return error_;
  if (line.size() >= kSize - 1) {
    error_ = sink_(line.data(), line.size());
  } else {
    buffer_ += line;
  }
  return error_;
}

DWORD DumpBuffer::flush() {
  if (error_ == 0 && !buffer_.empty()) error_ = sink_(buffer_.data(), buffer_.size());
  buffer_.clear();
  return error_;
}

namespace {

enum class Writer { Text, Number, Binary, Multi };

struct TypeRow {
  DWORD type;
  const char* name;
  Writer writer;
};

// Searched in this order; a type not listed is "????" with binary rows.
const TypeRow kTypes[] = {
    {REG_SZ, "REG_SZ", Writer::Text},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ", Writer::Text},
    {REG_DWORD, "REG_DWORD", Writer::Number},
    {REG_BINARY, "REG_BINARY", Writer::Binary},
    {REG_MULTI_SZ, "REG_MULTI_SZ", Writer::Multi},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN", Writer::Number},
    {REG_LINK, "REG_LINK", Writer::Text},
    {REG_NONE, "REG_NONE", Writer::Binary},
    {REG_RESOURCE_LIST, "REG_RESOURCE_LIST", Writer::Binary},
    {REG_FULL_RESOURCE_DESCRIPTOR, "REG_FULL_RESOURCE_DESCRIPTOR", Writer::Binary},
    {REG_RESOURCE_REQUIREMENTS_LIST, "REG_RESOURCE_REQUIREMENTS_LIST", Writer::Binary},
};
const TypeRow kOtherType = {0, "????", Writer::Binary};

const TypeRow& rowOf(DWORD type) {
  for (const TypeRow& row : kTypes) {
    if (row.type == type) return row;
  }
  return kOtherType;
}

// A text value up to its first zero or the end of its data (the store keeps
// a text without its zero as it was written).
void addText(DumpBuffer& out, const BYTE* data, DWORD size) {
  if (size == 0) {
    out.add(" <Data     >\r\n");
    return;
  }
  const void* zero = std::memchr(data, 0, size);
  const size_t length = zero ? static_cast<const BYTE*>(zero) - data : size;
  out.add(" <Data     > " + std::string(reinterpret_cast<const char*>(data), length) + "\r\n\r\n");
}

// The first four bytes little-endian; a shorter value reads only its own
// bytes, the missing ones as 0 (also for the big-endian type).
void addNumber(DumpBuffer& out, const BYTE* data, DWORD size) {
  DWORD value = 0;
  for (DWORD i = 0; i < size && i < 4; ++i) value |= DWORD(data[i]) << (8 * i);
  char line[64];
  wsprintfA(line, " <Data     > %#08x\r\n\r\n", value);
  out.add(line);
}

void addBinary(DumpBuffer& out, const BYTE* data, DWORD size) {
  out.add(" <Data     >\r\n");
  DWORD i = 0;
  char line[128];
  for (; i + 16 <= size; i += 16) {
    const BYTE* b = data + i;
    wsprintfA(line, "    %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x\r\n", b[0],
              b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    out.add(line);
  }
  if (i < size) {
    std::string row = "    ";
    for (; i < size; ++i) {
      wsprintfA(line, i + 1 < size ? "%02x " : "%02x\r\n", data[i]);
      row += line;
    }
    out.add(row);
  }
  out.add("\r\n");
}

// Each string on a line of its own after four blanks; each zero that ends no
// string (an empty string, the list's end) an empty line; a last string
// without its zero is left out.
void addMulti(DumpBuffer& out, const BYTE* data, DWORD size) {
  out.add(" <Data     >\r\n");
  DWORD i = 0;
  while (i < size) {
    if (data[i] == 0) {
      out.add("\r\n");
      ++i;
      continue;
    }
    const void* zero = std::memchr(data + i, 0, size - i);
    if (!zero) break;
    const DWORD end = static_cast<DWORD>(static_cast<const BYTE*>(zero) - data);
    out.add("    " + std::string(reinterpret_cast<const char*>(data + i), end - i) + "\r\n");
    i = end + 1;
  }
}

}  // namespace

DWORD addValueData(DumpBuffer& out, DWORD type, const BYTE* data, DWORD size) {
  const TypeRow& row = rowOf(type);
  out.add(std::string(" <DataType > ") + row.name + "\r\n");
  switch (row.writer) {
    case Writer::Text:
      addText(out, data, size);
      break;
    case Writer::Number:
      addNumber(out, data, size);
      break;
    case Writer::Binary:
      addBinary(out, data, size);
      break;
    case Writer::Multi:
      addMulti(out, data, size);
      break;
  }
  return out.error();
}

}  // namespace sdt
