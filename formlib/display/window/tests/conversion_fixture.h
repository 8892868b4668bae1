// What the conversion tests share: the install folder of the external-
// character product in the registry, a session with its code settings and
// conversion handle, and byte texts.
#pragma once

#include <string>

#include "engine_fixture.h"

namespace md10_test {

// Bytes of a text written as a string of escapes.
inline std::string bytes(const void* data, size_t n) { return std::string(static_cast<const char*>(data), n); }

// The external-character product's install folder, set while it lives.
class InstallFolder {
 public:
  explicit InstallFolder(const char* folder) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvex\\KORVEN\\Korven", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    RegSetValueExA(key, "insdir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                   static_cast<DWORD>(std::strlen(folder) + 1));
    RegCloseKey(key);
  }
  ~InstallFolder() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvex\\KORVEN\\Korven", 0, KEY_ALL_ACCESS, &key) == 0) {
      RegDeleteValueA(key, "insdir");
      RegCloseKey(key);
    }
  }
};

// A test of the conversion libraries: the engine binds them once a process
// and lets them go when its frame ends, so each test starts and ends
// without them, whatever ran before it in the process.
class FreshConversions : public testing::Test {
 protected:
  FreshConversions() { MdwReleaseConversionLibraries(); }
  ~FreshConversions() override { MdwReleaseConversionLibraries(); }
};

// A session whose text conversions go through a handle of the given kinds.
class ConversionSession {
 public:
  ConversionSession(int source, int target, BYTE variant = 0, BYTE codeOption = 0) {
    session_->vudVariant = variant;
    session_->codeOption = codeOption;
    session_->conversion = MdwOpenConversion(source, target, session_.get());
  }
  ~ConversionSession() { MdwCloseConversion(session_->conversion); }
  WCT* get() const { return session_.get(); }
  WCT* operator->() const { return session_.get(); }
  MdConversionHandle* handle() const { return session_->conversion; }
  // A second handle of the session for the other direction.
  void reopen(int source, int target) {
    MdwCloseConversion(session_->conversion);
    session_->conversion = MdwOpenConversion(source, target, session_.get());
  }

 private:
  Session session_{1};
};

// One run through a handle; the output bytes, or "<failed>".
inline std::string run(const MdConversionHandle* handle, const std::string& in, WORD room = 16) {
  std::string out(room, '\0');
  MdConversionRun r{reinterpret_cast<const BYTE*>(in.data()), reinterpret_cast<BYTE*>(out.data()),
                    static_cast<WORD>(in.size()), room, 0};
  if (MdwConvertRun(handle, &r) != 0) return "<failed>";
  out.resize(r.outputLength);
  return out;
}

// A conversion block over a text, with the session's usual substitutes.
struct Block {
  std::string source;
  std::string destination;
  MdConversionBlock block{};
  Block(const std::string& text, WORD room, BYTE wholeRun = 0, BYTE areaKind = 0, BYTE areaParameter = 0)
      : source(text), destination(2 * room, '\0') {  // room enough for UCS-2 too
    block.source = reinterpret_cast<const BYTE*>(source.data());
    block.destination = reinterpret_cast<BYTE*>(destination.data());
    block.sourceLength = static_cast<WORD>(source.size());
    block.destinationSize = room;
    block.wholeRun = wholeRun;
    block.substituteDouble[0] = 0x81;  // the display code's white square
    block.substituteDouble[1] = 0xA0;
    block.substituteSingle = '?';
    block.userAreaKind = areaKind;
    block.userAreaParameter = areaParameter;
  }
  // The result, in bytes (UCS-2 results: the length counts characters).
  std::string result(size_t unit = 1) const { return destination.substr(0, block.resultLength * unit); }
};

// A command's output (stdout) run through the shell, and its exit status.
inline std::string shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

// Bytes through iconv(1): the outside converter's reading of the text.
inline std::string iconvTool(const std::string& text, const char* from, const char* to, int* status = nullptr) {
  char path[] = "/tmp/md10_iconv_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  FILE* f = fdopen(fd, "wb");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  const std::string out = shell(std::string("iconv -f ") + from + " -t " + to + " " + path, status);
  unlink(path);
  return out;
}

}  // namespace md10_test
