// What the class library's tests share: dialog templates written in memory
// in the resource format, and the layer's message box records read back
// from the event log.
#pragma once

#include <string>
#include <vector>

#include "w32mfc/w32mfc.h"

namespace w32mfc_test {

// A plain dialog template (no font: the system font's units).
class TemplateWriter {
 public:
  TemplateWriter(DWORD style, short x, short y, short cx, short cy, const std::u16string& caption) {
    dword(style);
    dword(0);
    countAt_ = bytes_.size();
    word(0);
    word(static_cast<WORD>(x)), word(static_cast<WORD>(y)), word(static_cast<WORD>(cx)), word(static_cast<WORD>(cy));
    word(0);  // no menu
    word(0);  // the dialog class
    text(caption);
  }
  TemplateWriter& item(WORD atom, DWORD style, WORD id, const std::u16string& caption, short x = 4, short y = 4,
                       short cx = 60, short cy = 12) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    dword(style | WS_CHILD);
    dword(0);
    word(static_cast<WORD>(x)), word(static_cast<WORD>(y)), word(static_cast<WORD>(cx)), word(static_cast<WORD>(cy));
    word(id);
    word(0xFFFF), word(atom);
    text(caption);
    word(0);
    ++bytes_[countAt_];
    return *this;
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }
  const std::vector<BYTE>& bytes() const { return bytes_; }

 private:
  void word(WORD w) { bytes_.push_back(static_cast<BYTE>(w)), bytes_.push_back(static_cast<BYTE>(w >> 8)); }
  void dword(DWORD d) { word(static_cast<WORD>(d)), word(static_cast<WORD>(d >> 16)); }
  void text(const std::u16string& s) {
    for (char16_t c : s) word(c);
    word(0);
  }
  std::vector<BYTE> bytes_;
  size_t countAt_ = 0;
};

constexpr WORD kButtonAtom = 0x80, kEditAtom = 0x81, kStaticAtom = 0x82, kListBoxAtom = 0x83, kComboAtom = 0x85;

// The strings of the layer's message box records (event 2001): caption,
// text, answer, origin, style.
inline std::vector<std::vector<std::string>> messageBoxRecords() {
  std::vector<std::vector<std::string>> out;
  HANDLE log = OpenEventLogA(nullptr, "Application");
  if (!log) return out;
  std::vector<BYTE> buffer(1 << 16);
  DWORD read = 0, needed = 0;
  while (ReadEventLogA(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &read, &needed)) {
    for (DWORD at = 0; at < read;) {
      const auto* r = reinterpret_cast<const EVENTLOGRECORD*>(buffer.data() + at);
      if (r->EventID == 2001) {
        std::vector<std::string> strings;
        const char* s = reinterpret_cast<const char*>(r) + r->StringOffset;
        for (int i = 0; i < r->NumStrings; ++i) {
          strings.emplace_back(s);
          s += strings.back().size() + 1;
        }
        out.push_back(strings);
      }
      at += r->Length;
    }
  }
  CloseEventLog(log);
  return out;
}

}  // namespace w32mfc_test
