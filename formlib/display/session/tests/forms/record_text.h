// Record text judged by converters outside the engine: iconv for the
// Shift-JIS, EUC and Unicode codes, the form-definition reader's
// conversion for VUD.
#pragma once

#include <fstream>
#include <string>

#include "forms_fixture.h"
#include "q9tvsmda/kanji_text.h"
#include "window_pixels.h"

namespace forms_test {

// text converted by iconv from one code to another.
inline std::string iconvOf(const std::string& from, const std::string& to, const std::string& text) {
  const std::string in = formFolder() + "/iconv.in";
  std::ofstream(in, std::ios::binary) << text;
  return run("iconv -f " + from + " -t " + to + " <'" + in + "'");
}

// VUD text as Shift-JIS by the form-definition reader's conversion (empty
// when it refuses the text).
inline std::string sjisOfVud(const std::string& vud) {
  miconv_session s{};
  BYTE out[64] = {};
  DWORD produced = 0;
  const LONG rc = ebvudtosjis(reinterpret_cast<const BYTE*>(vud.data()), static_cast<DWORD>(vud.size()), out,
                              sizeof(out), &produced, 1, 3, "?", "\x81\x48", 2, &s);
  miconv_relase(&s);
  return rc < 0 ? std::string() : std::string(reinterpret_cast<char*>(out), produced);
}

}  // namespace forms_test
