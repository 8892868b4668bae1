// The document object behind a caller's document context: the settings
// it was started with and its pages.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "j9ybgraf2pdf/j9ybgraf2pdf.h"
#include "pagedraw/pagedraw.h"
#include "settings.h"

namespace graf2pdf {

struct LoadedFont {
  FontSetting setting;
  pagedraw::FontFile file;
  std::string faceSystemCode;  // the face name in code page 932
};

struct LoadedSettings {
  Settings settings;
  std::vector<LoadedFont> fonts;
  const LoadedFont* find(LONG number) const {
    for (const LoadedFont& f : fonts) {
      if (f.setting.number == number) return &f;
    }
    return nullptr;
  }
};

// An overlay registered under its number: the document's form and its
// extent in points.
struct OverlayForm {
  int form;
  double width, height;
};

struct DocumentObject {
  std::shared_ptr<const LoadedSettings> settings;
  pagedraw::Document pages;
  LONG dpi[2] = {0, 0};  // of the next images; 0 the file's own
  std::map<LONG, OverlayForm> overlays;
};

inline DocumentObject* documentOf(Graf2PdfDoc* doc) {
  return doc ? static_cast<DocumentObject*>(doc->document) : nullptr;
}

}  // namespace graf2pdf
