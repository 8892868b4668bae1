// Images of PDF outputs: the media work area, the engine's media kinds the
// library takes by its version, and image files placed through the writer
// library at the resolution the output asks for, with the transparent
// colour as a mask.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "engine.h"
#include "pdf/pdf_backend.h"

namespace {

// The engine's media kinds by file extension, first match first.
struct MediaExtension {
  const char* extension;
  SHORT kind;
};
constexpr MediaExtension kMediaExtensions[] = {
    {"TIF", 6},   {"TIFF", 6}, {"JFX", 6},  {"BMP", 10}, {"JPEG", 12}, {"JPG", 12}, {"JPE", 12},
    {"JFIF", 12}, {"PNG", 15}, {"PCX", 12}, {"GIF", 6},  {"EMF", 13},  {"WMF", 14},
};

// Library image kinds by engine media kind, and the version that brings them.
struct ImageKind {
  int mediaKind;
  WORD libraryKind;
  // Compared with the number mppdf_ChkVersion builds. A library that gives no version stays at 0
  // and so gets only the rows with 0 here.
  int fromVersion;
};
// A media kind may have no row: 13 and 14, from EMF and WMF, are known by extension but yield no
// library kind. Kind 12 gives library kind 2 from 6010 on and nothing at 5020.
constexpr ImageKind kImageKinds[] = {{10, 1, 0}, {12, 2, 6010}, {6, 3, 6010}, {15, 4, 7010}};

constexpr int kResolutionVersion = 8010;
constexpr int kKeepAspectOff = 0x01, kClip = 0x02, kCentreOff = 0x04, kOwnResolution = 0x10, kNoMask = 0x20,
              kNoResolution = 0x40;
constexpr WORD kNoDpi = 0xFFFF;

// Reports an entry point the loaded library does not have; the caller still has to return -1
// itself.
void failEntry(MpStatusContext* s, WORD location, const char* callee) {
  mpStatus(s, pdfStatus("9H", location));
  MP_TRACE(s, "mppdf_vdwrt", callee, 0);
}

// The resolution of the next image: the output's, 72 when it is not a
// usable one, or 0 x 0 for the file's own.
void imageResolution(const DITBL* device, int options, LONG* x, LONG* y) {
  *x = *y = 0;
  // kNoResolution wins over everything else. Without it, either the option or the output's mode 2
  // is enough to use the output's resolution.
  if ((options & kNoResolution) || !((options & kOwnResolution) || device->pdf.resolutionMode == 2)) return;
  const WORD* r = device->pdf.imageResolution;
  const auto usable = [](WORD v) { return v != kNoDpi && v >= 36 && v <= 32768; };
  // One unusable value discards both: 300 x 20 becomes 72 x 72, not 300 x 72.
  if (!usable(r[0]) || !usable(r[1])) {
    *x = *y = 72;
    return;
  }
  *x = r[0];
  *y = r[1];
}

// Scales the bytes to the range 0 to 1, so 51 becomes 0.2 and 255 becomes 1.
Graf2PdfColour colourOf(const BYTE rgb[3]) {
  Graf2PdfColour c{};
  c.colourSpace = 3;
  for (int i = 0; i < 3; ++i) c.rgb[i] = rgb[i] / 255.0;
  return c;
}

}  // namespace

SHORT mppdf_mediakind(const char* name, const char* defaultExtension) {
  if (!name) return -1;
  const char* slash = std::strrchr(name, '/');
  const char* backslash = std::strrchr(name, '\\');
  // The later of the two starts is the file name, whichever separator the path uses. Looking for
  // the dot only from there keeps a dotted folder out of it: "a.b/c" has no extension.
  const char* file = std::max(slash ? slash + 1 : name, backslash ? backslash + 1 : name);
  const char* dot = std::strrchr(file, '.');
  // The default applies only when there is no dot at all. A name ending in a dot has an empty
  // extension, which matches no row and gives -1.
  const char* extension = dot ? dot + 1 : defaultExtension;
  if (!extension) return -1;
  for (const MediaExtension& m : kMediaExtensions) {
    if (strcasecmp(m.extension, extension) == 0) return m.kind;
  }
  return -1;
}

void mppdf_setmedia(PdfMediaArea* media, const char* path) {
  // One media area serves image after image, so the parts of the previous path are emptied before
  // the split.
  media->folder[0] = media->base[0] = media->extension[0] = 0;
  ExMpFilSplitPath(path, media->folder, media->base, media->extension, 1);
}

// Makes the one media area of the device block. It stays until mppdf_vdend, and its handle is kept
// inside the area itself.
int mppdf_vdstr(MpStatusContext* s, DITBL*, MpDeviceHead* block, int) {
  PdfDevice* pdf = pdfOf(block);
  ExMpSubArea list[] = {{nullptr, sizeof(PdfMediaArea)}, {nullptr, EXMP_SUBAREA_END}};
  DWORD error = 0;
  HGLOBAL handle = ExMpMemSpget(list, &error);
  if (!handle) {
    mpStatus(s, pdfStatus("21", 0x0ED0), LONG(error));
    MP_TRACE(s, "mppdf_vdstr", "ExMpMemSpget", error);
    return -1;
  }
  pdf->media = static_cast<PdfMediaArea*>(list[0].address);
  std::memset(pdf->media, 0, sizeof *pdf->media);
  // Seven bytes are the six letters and their terminating zero.
  std::memcpy(pdf->media->tag, "STMVDI", 7);
  pdf->media->handle = handle;
  return 0;
}

// Hands out the shared area with the library kind set, or null when the kind has no row or the
// version is too low. mppdf_vdwrt reads both this kind and the path from mppdf_setmedia, so both
// calls come before it.
PdfMediaArea* mppdf_vdget(MpStatusContext*, DITBL*, MpDeviceHead* block, int mediaKind) {
  PdfDevice* pdf = pdfOf(block);
  if (!pdf->media) return nullptr;
  for (const ImageKind& k : kImageKinds) {
    if (k.mediaKind == mediaKind && pdf->version >= k.fromVersion) {
      pdf->media->libraryKind = k.libraryKind;
      pdf->media->zero = 0;
      return pdf->media;
    }
  }
  return nullptr;
}

int mppdf_vdwrt(MpStatusContext* s, DITBL* device, MpDeviceHead* block, PdfMediaArea* media, const RECT* r,
                int options) {
  PdfDevice* pdf = pdfOf(block);
  const PdfEntries& e = pdf->entries;
  const bool resolutions = pdf->version >= kResolutionVersion;
  if (resolutions) {
    if (!e.resolution) {
      failEntry(s, 0x0EE1, "GRAF2PDF_ddxy");
      return -1;
    }
    LONG x = 0, y = 0;
    imageResolution(device, options, &x, &y);
    // Sent before each image, also as 0 x 0, so that an image with no resolution of its own to ask
    // for does not inherit the one set for the image before.
    const int result = pdfLocked(pdf, e.resolution, &pdf->doc, x, y);
    if (result != 0) {
      mpStatus(s, pdfStatus(result == GRAF2PDF_NO_MEMORY ? "21" : "9M", 0x4EE0), result);
      MP_TRACE(s, "mppdf_vdwrt", "GRAF2PDF_ddxy", DWORD(result));
      return -1;
    }
  }
  double corner[2], opposite[2];
  // The rectangle is relative to the block's origin, so the origin is added before the corners are
  // converted.
  pdfPoint(pdf, block->originX + r->left, block->originY + r->top, corner);
  pdfPoint(pdf, block->originX + r->right, block->originY + r->bottom, opposite);
  char path[3 * EXMP_PATH_SIZE] = "";
  ExMpFilCreatePath(media->folder, media->base, media->extension[0] ? media->extension : nullptr, path);
  const LONG keepAspect = (options & kKeepAspectOff) ? 0 : 1, centre = (options & kCentreOff) ? 0 : 1;
  const LONG clip = (options & kClip) ? 1 : 0;
  const WORD kind = media->libraryKind;
  // Masking needs a library kind other than 2, the one media kind 12 gets, and version 8010. If a
  // condition fails the image is still placed, without a mask.
  const bool masked =
      pdf->transparency == 1 && !(options & kNoMask) && (kind == 1 || kind == 3 || kind == 4) && resolutions;
  int result = 0;
  const char* callee = masked ? "GRAF2PDF_fimm" : "GRAF2PDF_fimg";
  if (masked) {
    if (!e.maskedImage) {
      failEntry(s, 0x0EE2, callee);
      return -1;
    }
    const Graf2PdfColour colour = colourOf(pdf->transparentColour);
    result = pdfLocked(pdf, e.maskedImage, &pdf->doc, static_cast<const double*>(corner),
                       static_cast<const double*>(opposite), LONG(0), keepAspect, centre, clip, clip,
                       static_cast<const char*>(path), &colour, &colour);
  } else {
    if (!e.image) {
      failEntry(s, 0x0EE0, callee);
      return -1;
    }
    result =
        pdfLocked(pdf, e.image, &pdf->doc, static_cast<const double*>(corner), static_cast<const double*>(opposite),
                  LONG(0), keepAspect, centre, clip, clip, static_cast<const char*>(path));
  }
  if (result != 0) {
    const char* code = result == GRAF2PDF_FILE_ERROR ? "42" : result == GRAF2PDF_NO_MEMORY ? "21" : "9M";
    mpStatus(s, pdfStatus(code, 0x4EE0), result);
    MP_TRACE(s, "mppdf_vdwrt", callee, DWORD(result));
    return -1;
  }
  return 0;
}

int mppdf_vdend(MpStatusContext*, DITBL*, MpDeviceHead* block) {
  PdfDevice* pdf = pdfOf(block);
  // The pointer is cleared after the release so that a second call does nothing. mpfpdf_close
  // depends on this: it calls here directly and again through mppdf_FreeSpace.
  if (pdf->media) ExMpMemSpdel(pdf->media->handle);
  pdf->media = nullptr;
  return 0;
}
