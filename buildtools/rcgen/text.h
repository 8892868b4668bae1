// Text forms of the resource compiler: the UTF-8 of the description to the
// UTF-16 of dialog templates and to the code page 932 of string tables,
// through the layer's own code page 932 tables.
#pragma once

#include <optional>
#include <string>

namespace rcgen {

// The UTF-16 of a UTF-8 text; nullopt for bytes that are no UTF-8.
std::optional<std::u16string> utf16FromUtf8(const std::string& utf8);

// The code page 932 bytes of a text; nullopt when a character has no code.
std::optional<std::string> cp932FromUtf16(const std::u16string& text);

}  // namespace rcgen
