// Drawing on printer pages through cairo. Figures arrive in device pixels;
// the page's matrix turns pixels into points. Raster operations other than
// plain painting become a multiply by the bits that keep the destination
// followed by a difference with the bits that are set, which is exact for
// black-and-white and has a vector form in PDF; PostScript draws such parts as
// images.
#include "printer_page.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-ps.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>

namespace zun::gdi {

namespace {

constexpr std::uint32_t kAllBits = 0xFFFFFF;
constexpr double kTenthsOfMmPerInch = 254.0;

void setColour(cairo_t* cr, std::uint32_t rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// What paints one figure: a split raster operation for each of the 8x8
// cells of a brush (all cells equal for a solid colour).
struct Ink {
  bool none = true;
  bool uniform = true;
  std::array<RopSplit, 64> cells{};
  POINT origin{0, 0};
};

template <class F>
Ink brushInk(const DcState& s, const BrushObject* brush, F&& split) {
  Ink ink;
  const RealBrush real = realizeColourBrush(s, brush);
  if (real.none) return ink;
  ink.none = false;
  ink.origin = real.origin;
  for (int i = 0; i < 64; ++i) {
    ink.cells[i] = real.paint[i] ? split(real.value[i]) : RopSplit{kAllBits, 0};
    if (ink.cells[i].a != ink.cells[0].a || ink.cells[i].b != ink.cells[0].b) ink.uniform = false;
  }
  return ink;
}

Ink rop2BrushInk(const DcState& s, const BrushObject* brush, int rop2) {
  return brushInk(s, brush, [&](std::uint32_t v) { return splitRop2(rop2, v); });
}

Ink colourInk(std::uint32_t rgb, int rop2) {
  Ink ink;
  ink.none = false;
  ink.cells.fill(splitRop2(rop2, rgb));
  return ink;
}

template <typename Pixel>
cairo_surface_t* imageOf(int w, int h, const Pixel& pixel) {
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  unsigned char* data = cairo_image_surface_get_data(img);
  const int stride = cairo_image_surface_get_stride(img);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | pixel(x, y);
  }
  cairo_surface_mark_dirty(img);
  return img;
}

// Sets an 8x8 tile as the repeating source, aligned to the brush origin.
void setTile(cairo_t* cr, const Ink& ink, bool maskPart) {
  cairo_surface_t* tile = imageOf(8, 8, [&](int x, int y) {
    const RopSplit& c = ink.cells[y * 8 + x];
    return maskPart ? c.a : c.b;
  });
  cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, -ink.origin.x, -ink.origin.y);
  cairo_pattern_set_matrix(p, &m);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
  cairo_surface_destroy(tile);
}

// Paints the current path with an ink: op fills or strokes it and keeps it.
void paintInk(cairo_t* cr, const Ink& ink, const std::function<void()>& op) {
  if (ink.none) return;
  bool opaque = true, keepsAll = true, masks = false, sets = false;
  for (const RopSplit& c : ink.cells) {
    opaque = opaque && c.opaque();
    keepsAll = keepsAll && c.keepsDestination();
    masks = masks || c.a != kAllBits;
    sets = sets || c.b != 0;
  }
  if (keepsAll) return;
  auto source = [&](bool maskPart) {
    if (ink.uniform)
      setColour(cr, maskPart ? ink.cells[0].a : ink.cells[0].b);
    else
      setTile(cr, ink, maskPart);
  };
  cairo_save(cr);
  if (opaque) {
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    source(false);
    op();
  } else {
    if (masks) {
      cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
      source(true);
      op();
    }
    if (sets) {
      cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
      source(false);
      op();
    }
  }
  cairo_restore(cr);
}

void fillPath(cairo_t* cr, const Ink& ink) {
  paintInk(cr, ink, [cr] { cairo_fill_preserve(cr); });
}

// Strokes the current path with the DC's pen as the raster core would: thin
// pens one pixel wide with their dash pattern (gaps in the background colour
// when opaque), wide pens with their caps and joins.
void strokePath(cairo_t* cr, const DcState& s) {
  if (!drawsLines(s.pen.get())) return;
  const PenObject& pen = *s.pen;
  const int width = penDeviceWidth(s);
  cairo_save(cr);
  cairo_set_line_width(cr, std::max(1, width));
  if (width <= 1) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  } else {
    const DWORD cap = pen.extended ? (pen.style & PS_ENDCAP_MASK) : PS_ENDCAP_ROUND;
    const DWORD join = pen.extended ? (pen.style & PS_JOIN_MASK) : PS_JOIN_ROUND;
    cairo_set_line_cap(cr, cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                           : cap == PS_ENDCAP_FLAT ? CAIRO_LINE_CAP_BUTT
                                                   : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, join == PS_JOIN_BEVEL   ? CAIRO_LINE_JOIN_BEVEL
                            : join == PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER
                                                    : CAIRO_LINE_JOIN_ROUND);
  }
  auto stroke = [cr] { cairo_stroke_preserve(cr); };
  const std::vector<int> dashes = width <= 1 ? dashPattern(pen) : std::vector<int>{};
  if (!dashes.empty()) {
    if (s.bkMode == OPAQUE) paintInk(cr, colourInk(rgbValue(s.bkColor), s.rop2), stroke);
    std::vector<double> d(dashes.begin(), dashes.end());
    cairo_set_dash(cr, d.data(), static_cast<int>(d.size()), 0);
  }
  paintInk(cr, colourInk(rgbValue(pen.color), s.rop2), stroke);
  cairo_restore(cr);
}

void pathThroughCentres(cairo_t* cr, const std::vector<POINT>& pts, bool close) {
  cairo_move_to(cr, pts[0].x + 0.5, pts[0].y + 0.5);
  for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x + 0.5, pts[i].y + 0.5);
  if (close) cairo_close_path(cr);
}

void ellipsePath(cairo_t* cr, double l, double t, double r, double b) {
  if (r <= l || b <= t) return;
  cairo_save(cr);
  cairo_translate(cr, (l + r) / 2, (t + b) / 2);
  cairo_scale(cr, (r - l) / 2, (b - t) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr);
  cairo_restore(cr);
}

void roundRectPath(cairo_t* cr, double l, double t, double r, double b, double cw, double ch) {
  const double rx = std::min(cw, r - l) / 2, ry = std::min(ch, b - t) / 2;
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, l, t, r - l, b - t);
    return;
  }
  auto corner = [&](double cx, double cy, double from) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, from + M_PI / 2);
    cairo_restore(cr);
  };
  cairo_new_sub_path(cr);
  corner(r - rx, t + ry, -M_PI / 2);
  corner(r - rx, b - ry, 0);
  corner(l + rx, b - ry, M_PI / 2);
  corner(l + rx, t + ry, M_PI);
  cairo_close_path(cr);
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Whether cairo writes a font object for the face. For some CFF faces (the
// OCR-B files among them) cairo's PDF writer embeds nothing, reports
// success and leaves a document whose page names a missing object: a page
// of one glyph in memory shows it.
bool cairoEmbeds(cairo_font_face_t* f, FT_Face face) {
  std::string pdf;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendToString, &pdf, 10, 10);
  cairo_t* cr = cairo_create(surface);
  cairo_set_font_face(cr, f);
  cairo_set_font_size(cr, 5);
  const FT_UInt index = FT_Get_Char_Index(face, '0');
  const cairo_glyph_t glyph{index ? index : (face->num_glyphs > 1 ? 1u : 0u), 1, 5};
  cairo_show_glyphs(cr, &glyph, 1);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return pdf.find("/FontFile") != std::string::npos || pdf.find("/Type3") != std::string::npos;
}

cairo_user_data_key_t outlineKey;

// A glyph of an outline face: the FreeType face's path at one unit an em,
// filled.
cairo_status_t renderOutline(cairo_scaled_font_t* scaled, unsigned long glyph, cairo_t* cr,
                             cairo_text_extents_t* extents) {
  auto* inner = static_cast<cairo_font_face_t*>(
      cairo_font_face_get_user_data(cairo_scaled_font_get_font_face(scaled), &outlineKey));
  cairo_set_font_face(cr, inner);
  cairo_set_font_size(cr, 1);
  const cairo_glyph_t g{glyph, 0, 0};
  cairo_glyph_extents(cr, &g, 1, extents);
  cairo_glyph_path(cr, &g, 1);
  cairo_fill(cr);
  return CAIRO_STATUS_SUCCESS;
}

// A face cairo cannot embed goes into the document as a Type 3 font of its
// outlines (a user font over it); the text stays extractable.
cairo_font_face_t* outlineFace(cairo_font_face_t* inner) {
  cairo_font_face_t* f = cairo_user_font_face_create();
  cairo_user_font_face_set_render_glyph_func(f, renderOutline);
  cairo_font_face_set_user_data(f, &outlineKey, inner, nullptr);
  return f;
}

// cairo faces over the layer's FreeType faces, plain and emboldened; the
// FreeType faces live as long as the process.
cairo_font_face_t* cairoFace(FT_Face face, bool bold) {
  static std::map<std::pair<FT_Face, bool>, cairo_font_face_t*> faces;
  const auto key = std::make_pair(face, bold);
  if (auto it = faces.find(key); it != faces.end()) return it->second;
  cairo_font_face_t* f = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
  if (bold) cairo_ft_font_face_set_synthesize(f, CAIRO_FT_SYNTHESIZE_BOLD);
  if (!cairoEmbeds(f, face)) f = outlineFace(f);
  faces.emplace(key, f);
  return f;
}

std::string utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

void rectanglePath(cairo_t* cr, const RECT& r) {
  cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// cairo writes a document in many small pieces; they reach the file in
// blocks of kOutputBlock bytes.
constexpr size_t kOutputBlock = 64 * 1024;

cairo_status_t writeToFile(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<DocumentFile*>(closure);
  if (out->pending.size() + length > kOutputBlock && !out->flush()) return CAIRO_STATUS_WRITE_ERROR;
  if (length >= kOutputBlock) {
    DWORD written = 0;
    return WriteFile(out->handle, data, length, &written, nullptr) && written == length ? CAIRO_STATUS_SUCCESS
                                                                                        : CAIRO_STATUS_WRITE_ERROR;
  }
  out->pending.insert(out->pending.end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

PrinterGeometry geometryOf(const ZunPrinterSetup& setup) {
  PrinterGeometry g;
  g.dpiX = setup.dpiX > 0 ? setup.dpiX : 600;
  g.dpiY = setup.dpiY > 0 ? setup.dpiY : g.dpiX;
  int w = setup.paperWidth > 0 ? setup.paperWidth : 2100, h = setup.paperLength > 0 ? setup.paperLength : 2970;
  if (setup.orientation == DMORIENT_LANDSCAPE) std::swap(w, h);
  auto pixels = [](int tenths, int dpi) { return saturateInt(double(tenths) * dpi / kTenthsOfMmPerInch); };
  g.physicalWidth = pixels(w, g.dpiX);
  g.physicalHeight = pixels(h, g.dpiY);
  g.offsetX = pixels(std::max(0, setup.offsetX), g.dpiX);
  g.offsetY = pixels(std::max(0, setup.offsetY), g.dpiY);
  g.widthPt = w * 72.0 / kTenthsOfMmPerInch;
  g.heightPt = h * 72.0 / kTenthsOfMmPerInch;
  return g;
}

PrinterDevice::PrinterDevice(const ZunPrinterSetup& setup, bool information)
    : setup_(setup), geometry_(geometryOf(setup)), information_(information) {
  if (setup.outputPath) setupOutput_ = setup.outputPath;
  setup_.outputPath = nullptr;
}

PrinterDevice::~PrinterDevice() {
  if (inDocument_) abortDoc();
}

std::optional<int> PrinterDevice::deviceCaps(int index) const {
  const PrinterGeometry& g = geometry_;
  switch (index) {
    case TECHNOLOGY:
      return DT_RASPRINTER;
    case HORZSIZE:
      return static_cast<int>(std::lround(g.printableWidth() * 25.4 / g.dpiX));
    case VERTSIZE:
      return static_cast<int>(std::lround(g.printableHeight() * 25.4 / g.dpiY));
    case HORZRES:
      return g.printableWidth();
    case VERTRES:
      return g.printableHeight();
    case LOGPIXELSX:
      return g.dpiX;
    case LOGPIXELSY:
      return g.dpiY;
    case BITSPIXEL:
      return 24;
    case NUMRESERVED:
    case SIZEPALETTE:
      return 0;
    case ASPECTX:
      return g.dpiY;
    case ASPECTY:
      return g.dpiX;
    case ASPECTXY:
      return static_cast<int>(std::lround(std::hypot(g.dpiX, g.dpiY)));
    case PHYSICALWIDTH:
      return g.physicalWidth;
    case PHYSICALHEIGHT:
      return g.physicalHeight;
    case PHYSICALOFFSETX:
      return g.offsetX;
    case PHYSICALOFFSETY:
      return g.offsetY;
    case SCALINGFACTORX:
    case SCALINGFACTORY:
      return 0;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    default:
      return std::nullopt;
  }
}

int PrinterDevice::startDoc(const DOCINFOA* info) {
  if (information_ || inDocument_) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  const std::string docName = info && info->lpszDocName ? info->lpszDocName : "";
  std::string path = info && info->lpszOutput && *info->lpszOutput ? info->lpszOutput : setupOutput_;
  if (path.empty()) path = spoolerDocumentOutput(*this, docName);
  if (path.empty()) {
    char temp[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, temp);
    if (n == 0 || n >= MAX_PATH) return SP_ERROR;
    const char* ending = setup_.format == ZUN_PRINT_POSTSCRIPT ? ".ps"
                         : setup_.format == ZUN_PRINT_PNG      ? ".png"
                                                               : ".pdf";
    path = std::string(temp) + "zunprint-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(jobs_ + 1) +
           ending;
  }
  cancelled_ = false;
  pages_ = 0;
  pageFiles_.clear();
  passed_.clear();
  outputPath_ = path;
  outputNamed_ = info && info->lpszOutput && *info->lpszOutput;
  docName_ = docName;
  if (setup_.format == ZUN_PRINT_PNG) {
    // Pages are written one by one as they end.
    inDocument_ = true;
    return ++jobs_;
  }
  // The document is written under a name of its own and takes the output's
  // name only when it ends, so no half-written document is ever found there.
  partialPath_ = path + ".part-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(jobs_ + 1);
  const size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos) ZunRemoveDeadPartialFiles(path.substr(0, slash + 1).c_str());
  file_.handle =
      CreateFileA(partialPath_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  file_.pending.clear();
  if (file_.handle == INVALID_HANDLE_VALUE) return SP_ERROR;
  const double wPt = geometry_.widthPt, hPt = geometry_.heightPt;
  surface_ = setup_.format == ZUN_PRINT_POSTSCRIPT ? cairo_ps_surface_create_for_stream(writeToFile, &file_, wPt, hPt)
                                                   : cairo_pdf_surface_create_for_stream(writeToFile, &file_, wPt, hPt);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    CloseHandle(file_.handle);
    file_.handle = INVALID_HANDLE_VALUE;
    DeleteFileA(partialPath_.c_str());
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return SP_ERROR;
  }
  if (setup_.format != ZUN_PRINT_POSTSCRIPT && info && info->lpszDocName) {
    // Document names are CP932; PDF metadata takes UTF-8.
    WCHAR wide[512];
    const int n = MultiByteToWideChar(932, 0, info->lpszDocName, -1, wide, 512);
    char utf8[1536];
    if (n > 0 && WideCharToMultiByte(CP_UTF8, 0, wide, n, utf8, sizeof(utf8), nullptr, nullptr) > 0)
      cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, utf8);
  }
  inDocument_ = true;
  return ++jobs_;
}

void PrinterDevice::setDevmode(const DEVMODEA* dm) {
  devmode_.clear();
  if (!dm || dm->dmSize < offsetof(DEVMODEA, dmFormName) || dm->dmSize > 4096) return;
  // The public fields only: the spooler reads no driver's private block.
  const BYTE* bytes = reinterpret_cast<const BYTE*>(dm);
  devmode_.assign(bytes, bytes + dm->dmSize);
  reinterpret_cast<DEVMODEA*>(devmode_.data())->dmDriverExtra = 0;
}

void PrinterDevice::reset(const ZunPrinterSetup& setup) {
  ZunPrinterSetup next = setup;
  next.format = setup_.format;
  next.outputPath = nullptr;
  if (inPage_) {
    pending_ = next;
    return;
  }
  pending_.reset();
  setup_ = next;
  geometry_ = geometryOf(setup_);
}

int PrinterDevice::startPage() {
  if (cancelled_) {
    SetLastError(ERROR_PRINT_CANCELLED);
    return SP_ERROR;
  }
  if (!inDocument_ || inPage_) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  if (pending_) {
    setup_ = *pending_;
    geometry_ = geometryOf(setup_);
    pending_.reset();
  }
  if (setup_.format == ZUN_PRINT_PNG) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, geometry_.physicalWidth, geometry_.physicalHeight);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface_);
      surface_ = nullptr;
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return SP_ERROR;
    }
  } else if (setup_.format == ZUN_PRINT_POSTSCRIPT) {
    // Each page takes the paper of the set-up it starts with.
    cairo_ps_surface_set_size(surface_, geometry_.widthPt, geometry_.heightPt);
  } else {
    cairo_pdf_surface_set_size(surface_, geometry_.widthPt, geometry_.heightPt);
  }
  cr_ = cairo_create(surface_);
  // White paper under everything, so that operations reading the page (an
  // inversion, a difference) find white where nothing was drawn.
  cairo_set_source_rgb(cr_, 1, 1, 1);
  cairo_paint(cr_);
  // Device pixels count from the printable area's corner.
  if (setup_.format != ZUN_PRINT_PNG) cairo_scale(cr_, 72.0 / geometry_.dpiX, 72.0 / geometry_.dpiY);
  cairo_translate(cr_, geometry_.offsetX, geometry_.offsetY);
  inPage_ = true;
  return 1;
}

int PrinterDevice::endPage() {
  if (cancelled_) {
    SetLastError(ERROR_PRINT_CANCELLED);
    return SP_ERROR;
  }
  if (!inPage_) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  bool ok;
  if (setup_.format == ZUN_PRINT_PNG) {
    cairo_destroy(cr_);
    cr_ = nullptr;
    ok = writePngPage();
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
  } else {
    cairo_show_page(cr_);
    ok = cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr_);
    cr_ = nullptr;
  }
  inPage_ = false;
  ++pages_;
  if (!ok) {
    SetLastError(ERROR_WRITE_FAULT);
    return SP_ERROR;
  }
  // Between pages the application may cancel the job.
  if (abortProc_ && !abortProc_(handle_, 0)) {
    abortDoc();
    cancelled_ = true;
    SetLastError(ERROR_PRINT_CANCELLED);
    return SP_APPABORT;
  }
  return 1;
}

void PrinterDevice::closeDocument() {
  if (cr_) cairo_destroy(cr_);
  cr_ = nullptr;
  inPage_ = false;
  if (surface_) {
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
  }
  surface_ = nullptr;
  if (file_.handle != INVALID_HANDLE_VALUE) CloseHandle(file_.handle);
  file_.handle = INVALID_HANDLE_VALUE;
  file_.pending.clear();
  inDocument_ = false;
}

void PrinterDevice::discardOutput() {
  if (!partialPath_.empty()) DeleteFileA(partialPath_.c_str());
  partialPath_.clear();
  for (const std::string& page : pageFiles_) DeleteFileA(page.c_str());
  pageFiles_.clear();
}

int PrinterDevice::endDoc() {
  if (cancelled_) {
    // The cancelled job is over; the DC may print another.
    cancelled_ = false;
    SetLastError(ERROR_PRINT_CANCELLED);
    return SP_ERROR;
  }
  if (!inDocument_) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // A page left open is ended, as the printer would eject it.
  if (inPage_ && endPage() <= 0) {
    if (inDocument_) abortDoc();
    cancelled_ = false;
    return SP_ERROR;
  }
  bool ok = true;
  if (surface_) {
    cairo_surface_finish(surface_);
    ok = cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS && file_.flush();
  }
  closeDocument();
  if (ok && !partialPath_.empty())
    ok = MoveFileExA(partialPath_.c_str(), outputPath_.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!ok) {
    discardOutput();
    SetLastError(ERROR_WRITE_FAULT);
    return SP_ERROR;
  }
  partialPath_.clear();
  pageFiles_.clear();
  if (!deviceName_.empty() && !handOverDocument(*this, docName_, outputPath_, outputNamed_)) return SP_ERROR;
  return 1;
}

// An aborted document leaves no output behind.
int PrinterDevice::abortDoc() {
  if (cancelled_) {
    cancelled_ = false;
    return 1;
  }
  if (!inDocument_) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  closeDocument();
  discardOutput();
  return 1;
}

cairo_t* PrinterDevice::begin(const DcState& s) {
  if (!inPage_) return nullptr;
  cairo_save(cr_);
  if (s.clip) {
    for (const RECT& r : s.clip->rects) rectanglePath(cr_, r);
    cairo_clip(cr_);
  }
  cairo_new_path(cr_);
  return cr_;
}

void PrinterDevice::end() {
  cairo_new_path(cr_);
  cairo_restore(cr_);
}

bool PrinterDevice::polyline(const DcState& s, const std::vector<POINT>& pts) {
  cairo_t* cr = begin(s);
  if (!cr) return true;
  pathThroughCentres(cr, pts, false);
  strokePath(cr, s);
  end();
  return true;
}

bool PrinterDevice::polyPolygon(const DcState& s, const std::vector<std::vector<POINT>>& figures) {
  cairo_t* cr = begin(s);
  if (!cr) return true;
  for (const auto& f : figures) pathThroughCentres(cr, f, true);
  cairo_set_fill_rule(cr, s.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  fillPath(cr, rop2BrushInk(s, s.brush.get(), s.rop2));
  strokePath(cr, s);
  end();
  return true;
}

// The border runs along the pixel centres of the box's outer pixels (inside
// the box by half its width for PS_INSIDEFRAME); without a pen the inside
// covers the box less its right and bottom pixel, as on the raster.
bool PrinterDevice::shape(const DcState& s, ShapeKind kind, const RECT& box, SIZE corner) {
  cairo_t* cr = begin(s);
  if (!cr) return true;
  const bool pen = drawsLines(s.pen.get());
  double l = box.left, t = box.top, r = box.right - 1, b = box.bottom - 1;
  if (pen) {
    const double inset = s.pen->dash() == PS_INSIDEFRAME ? penDeviceWidth(s) / 2.0 : 0.5;
    l = box.left + inset;
    t = box.top + inset;
    r = box.right - inset;
    b = box.bottom - inset;
  }
  switch (kind) {
    case ShapeKind::Rectangle:
      if (r > l && b > t) cairo_rectangle(cr, l, t, r - l, b - t);
      break;
    case ShapeKind::Ellipse:
      ellipsePath(cr, l, t, r, b);
      break;
    case ShapeKind::RoundRect:
      roundRectPath(cr, l, t, r, b, corner.cx, corner.cy);
      break;
  }
  fillPath(cr, rop2BrushInk(s, s.brush.get(), s.rop2));
  if (pen) strokePath(cr, s);
  end();
  return true;
}

bool PrinterDevice::fillRect(const DcState& s, const RECT& r, const BrushObject* brush) {
  cairo_t* cr = begin(s);
  if (!cr) return true;
  rectanglePath(cr, r);
  fillPath(cr, rop2BrushInk(s, brush, R2_COPYPEN));
  end();
  return true;
}

bool PrinterDevice::invertRect(const DcState& s, const RECT& r) {
  cairo_t* cr = begin(s);
  if (!cr) return true;
  rectanglePath(cr, r);
  fillPath(cr, colourInk(0, R2_NOT));
  end();
  return true;
}

bool PrinterDevice::setPixel(const DcState& s, POINT p, COLORREF color) {
  cairo_t* cr = begin(s);
  if (!cr) return true;
  cairo_rectangle(cr, p.x, p.y, 1, 1);
  fillPath(cr, colourInk(rgbValue(color), R2_COPYPEN));
  end();
  return true;
}

// A block transfer: without a source, the brush's cells through the
// operation tile the rectangle; with one, the result is drawn as images at
// the source's resolution, the pattern sampled at each pixel's destination.
bool PrinterDevice::blit(const DcState& s, const BlitImage& image) {
  cairo_t* cr = begin(s);
  if (!cr) return true;
  const std::uint8_t code = static_cast<std::uint8_t>(image.rop >> 16);
  if (!image.hasSource) {
    rectanglePath(cr, image.dst);
    fillPath(cr, brushInk(s, s.brush.get(), [&](std::uint32_t pat) { return splitRop3(code, pat, 0); }));
    end();
    return true;
  }
  const RealBrush brush = realizeColourBrush(s, s.brush.get());
  const int dw = image.dst.right - image.dst.left, dh = image.dst.bottom - image.dst.top;
  std::vector<RopSplit> splits(image.pixels.size());
  bool opaque = true, masks = false, sets = false;
  // The pattern is sampled only for an operation that reads it, and a pixel
  // with the pattern and source values of the one before it (most of a
  // picture) takes that one's split.
  const bool withPattern = !brush.none && usesPattern(code);
  std::uint32_t lastPat = 0, lastSrc = 0;
  RopSplit lastSplit = splitRop3(code, lastPat, lastSrc);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t px = image.pixels[static_cast<size_t>(y) * image.width + x];
      RopSplit& c = splits[static_cast<size_t>(y) * image.width + x];
      if (!(px >> 24)) {
        c = RopSplit{kAllBits, 0};
      } else {
        std::uint32_t pat = 0;
        // 64-bit products: a picture drawn into a large scaled destination
        // (a page metafile played into an N-up cell) overflows int.
        if (withPattern)
          brush.at(image.dst.left + int(std::int64_t(x) * dw / image.width),
                   image.dst.top + int(std::int64_t(y) * dh / image.height), pat);
        const std::uint32_t src = px & kAllBits;
        if (pat != lastPat || src != lastSrc) {
          lastSplit = splitRop3(code, pat, src);
          lastPat = pat;
          lastSrc = src;
        }
        c = lastSplit;
      }
      opaque = opaque && c.opaque();
      masks = masks || c.a != kAllBits;
      sets = sets || c.b != 0;
    }
  auto draw = [&](bool maskPart, cairo_operator_t op) {
    cairo_surface_t* img = imageOf(image.width, image.height, [&](int x, int y) {
      const RopSplit& c = splits[static_cast<size_t>(y) * image.width + x];
      return maskPart ? c.a : c.b;
    });
    cairo_save(cr);
    cairo_set_operator(cr, op);
    cairo_translate(cr, image.dst.left, image.dst.top);
    cairo_scale(cr, double(dw) / image.width, double(dh) / image.height);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, image.width, image.height);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(img);
  };
  if (opaque) {
    draw(false, CAIRO_OPERATOR_OVER);
  } else {
    if (masks) draw(true, CAIRO_OPERATOR_MULTIPLY);
    if (sets) draw(false, CAIRO_OPERATOR_DIFFERENCE);
  }
  end();
  return true;
}

// Text as glyphs of the font file, so that the file embeds the glyphs it
// uses and keeps the characters for extraction. The run is drawn in its own
// frame (turned by its escapement); turned glyphs go one at a time.
bool PrinterDevice::text(const DcState& s, const TextRun& run) {
  cairo_t* cr = begin(s);
  if (!cr) return true;
  const RealFont& font = *run.font;
  const int total = run.total();
  if (run.rect && (run.options & ETO_OPAQUE)) {
    rectanglePath(cr, *run.rect);
    fillPath(cr, colourInk(rgbValue(s.bkColor), R2_COPYPEN));
    cairo_new_path(cr);
  }
  if (run.rect && (run.options & ETO_CLIPPED)) {
    rectanglePath(cr, *run.rect);
    cairo_clip(cr);
  }
  cairo_translate(cr, run.frame.ox, run.frame.oy);
  cairo_rotate(cr, -run.frame.angle);
  if (s.bkMode == OPAQUE && !(run.rect && (run.options & ETO_OPAQUE))) {
    cairo_rectangle(cr, 0, -font.ascent, total, font.ascent + font.descent);
    fillPath(cr, colourInk(rgbValue(s.bkColor), R2_COPYPEN));
    cairo_new_path(cr);
  }
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_matrix_t m;
  cairo_matrix_init(&m, font.emX, 0, font.italic ? -0.21875 * font.em : 0, font.em, 0, 0);
  cairo_set_font_matrix(cr, &m);
  setColour(cr, rgbValue(s.textColor));
  std::string utf8;
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  FT_Face face = nullptr;
  auto flush = [&] {
    if (glyphs.empty()) return;
    cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs.data(),
                           static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                           cairo_text_cluster_flags_t(0));
    utf8.clear();
    glyphs.clear();
    clusters.clear();
  };
  for (const PlacedGlyph& g : run.glyphs) {
    if (g.face != face || g.turned) {
      flush();
      face = g.face;
      cairo_set_font_face(cr, cairoFace(g.face, font.weight >= 600));
    }
    const std::string bytes = utf8Of(g.code);
    utf8 += bytes;
    clusters.push_back(cairo_text_cluster_t{static_cast<int>(bytes.size()), 1});
    if (!g.turned) {
      glyphs.push_back(cairo_glyph_t{g.index, g.u, -g.v});
      continue;
    }
    cairo_save(cr);
    cairo_translate(cr, g.u, -g.v);
    cairo_rotate(cr, -M_PI / 2);
    glyphs.push_back(cairo_glyph_t{g.index, 0, 0});
    flush();
    cairo_restore(cr);
  }
  flush();
  const int thickness = std::max(1, font.em / 20);
  if (font.underline) cairo_rectangle(cr, 0, 1, total, thickness);
  if (font.strikeOut) cairo_rectangle(cr, 0, -font.ascent / 3, total, thickness);
  cairo_fill(cr);
  end();
  return true;
}

}  // namespace zun::gdi
