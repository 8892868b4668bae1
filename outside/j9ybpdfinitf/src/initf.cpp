// GRAF2PDF_initF: reads the writer setting file through the layer's file
// calls (drive paths and Linux paths alike) and starts a document in the
// writer library.
#include <string>

#include "j9ybgraf2pdf/j9ybgraf2pdf.h"
#include "w32base/w32base.h"

namespace {

constexpr DWORD kSettingLimit = 1u << 20;  // a setting file is a few lines

bool readWhole(const char* name, std::string* text) {
  HANDLE file =
      CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  bool ok = size != INVALID_FILE_SIZE && size <= kSettingLimit;
  if (ok) {
    text->resize(size);
    DWORD read = 0;
    ok = ReadFile(file, text->data(), size, &read, nullptr) && read == size;
  }
  CloseHandle(file);
  return ok;
}

}  // namespace

int GRAF2PDF_initF(Graf2PdfDoc* doc, const char* settingFile) {
  if (!doc || !settingFile || !*settingFile) return GRAF2PDF_BAD_CALL;
  std::string text;
  if (!readWhole(settingFile, &text)) return GRAF2PDF_FILE_ERROR;
  return Graf2PdfStartDocument(doc, text.data(), static_cast<DWORD>(text.size()));
}
