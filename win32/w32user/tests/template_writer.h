// A dialog template in memory for the layer's tests: a plain template with
// a DS_SETFONT font and items by class atom.
#pragma once

#include <string>
#include <vector>

#include "w32user/w32user.h"

namespace zun_test {

// A dialog template in the resource format, as resource compilers write it.
class TemplateWriter {
 public:
  TemplateWriter(const std::u16string& caption, WORD count, const std::u16string& face = u"Gothic") {
    dword(WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT);
    dword(0);
    word(count);
    word(0), word(0), word(200), word(100);
    word(0);  // no menu
    word(0);  // the dialog class
    text(caption);
    word(9);
    text(face);
  }
  void item(WORD atom, DWORD style, WORD id, const std::u16string& caption, short x = 10, short y = 10, short cx = 80,
            short cy = 14) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    dword(style | WS_CHILD | WS_VISIBLE);
    dword(0);
    word(static_cast<WORD>(x)), word(static_cast<WORD>(y)), word(static_cast<WORD>(cx)), word(static_cast<WORD>(cy));
    word(id);
    word(0xFFFF), word(atom);
    text(caption);
    word(0);
  }
  // An item of a class given by name (the common controls).
  void item(const std::u16string& cls, DWORD style, WORD id, const std::u16string& caption, short x, short y, short cx,
            short cy) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    dword(style | WS_CHILD | WS_VISIBLE);
    dword(0);
    word(static_cast<WORD>(x)), word(static_cast<WORD>(y)), word(static_cast<WORD>(cx)), word(static_cast<WORD>(cy));
    word(id);
    text(cls);
    text(caption);
    word(0);
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

 private:
  void word(WORD w) { bytes_.push_back(static_cast<BYTE>(w)), bytes_.push_back(static_cast<BYTE>(w >> 8)); }
  void dword(DWORD d) { word(static_cast<WORD>(d)), word(static_cast<WORD>(d >> 16)); }
  void text(const std::u16string& s) {
    for (char16_t c : s) word(c);
    word(0);
  }
  std::vector<BYTE> bytes_;
};

}  // namespace zun_test
