// A record's bytes as document text and back: each code kind converts to
// UTF-16 (Shift-JIS through the layer's code page 932, UCS-2 directly, EUC
// and VUD through the code-conversion front end), and a piece of the record
// is text only when its text converts back to the very same bytes; the
// rest stays bytes, so a record read back is the record written.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "w32base/types.h"

namespace q9tvmprc {

using Bytes = std::vector<BYTE>;

// The record code kinds by their document names.
enum class CodeKind { kSjis, kEuc, kEucS90, kVudKana, kVudAscii, kUcs2 };
std::optional<CodeKind> codeKindOf(int codeSystem);
std::optional<CodeKind> codeKindNamed(const std::string& name);
const char* codeKindName(CodeKind kind);

// One code kind's conversions to and from UTF-8.
class Codec {
 public:
  virtual ~Codec() = default;
  virtual std::optional<std::string> toUtf8(const BYTE* data, size_t size) = 0;
  virtual std::optional<Bytes> fromUtf8(const std::string& text) = 0;
  // Lengths of the characters of the record, for pieces that convert alone;
  // empty when the code keeps a shift state (the record is one piece).
  virtual std::vector<size_t> characters(const BYTE* data, size_t size) const = 0;
};

// Null with `error` set when the code-conversion front end cannot serve
// the kind ("15").
std::unique_ptr<Codec> makeCodec(CodeKind kind, std::string* error);

// A piece of a record: text, or bytes that do not convert.
struct Piece {
  bool text;
  std::string utf8;  // text
  Bytes bytes;       // bytes
};

// The record as pieces: one text piece when the whole record converts;
// else its characters, the text ones merged where the code allows.
std::vector<Piece> splitRecord(Codec& codec, const BYTE* data, size_t size);

// True when the text holds only characters that XML keeps as they are.
bool keepsInXml(const std::string& utf8);

std::string toHex(const BYTE* data, size_t size);
std::optional<Bytes> fromHex(const std::string& text);

}  // namespace q9tvmprc
