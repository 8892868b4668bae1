// GRAF2PDF_initF: reads the writer setting file through the layer's file
// calls (drive paths and Linux paths alike) and starts a document in the
// writer library.
#include <string>

#include "j9ybgraf2pdf/j9ybgraf2pdf.h"
#include "settings.h"
#include "w32base/w32base.h"

namespace {

constexpr DWORD kSettingLimit = 1u << 20;  // a setting file is a few lines

}  // namespace

int GRAF2PDF_initF(Graf2PdfDoc* doc, const char* settingFile) {
  if (!doc || !settingFile || !*settingFile) return GRAF2PDF_BAD_CALL;
  std::string text;
  if (!graf2pdf::readWholeFile(settingFile, kSettingLimit, &text)) return GRAF2PDF_FILE_ERROR;
  return Graf2PdfStartDocument(doc, text.data(), static_cast<DWORD>(text.size()));
}
