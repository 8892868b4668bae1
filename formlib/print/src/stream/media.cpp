// Media of file outputs: image files placed on the page. For a stream the
// media work area STMVDI keeps the file being placed (its path split into
// folder, name and extension, its media kind and whether it is a fetched
// copy to delete when released); PDF outputs go to the PDF back-end's
// media area. Graphics requests and embedded objects are not supported by
// file outputs.
#include <cstring>
#include <string>

#include "engine.h"
#include "pdf/pdf_backend.h"
#include "stream/stream_backend.h"

namespace {

constexpr int kByExtension = 0x8000;  // the media kind is the extension's
// The core's option bits of a placement.
constexpr int kStretch = 0x01, kClip = 0x02, kNotCentred = 0x04;

bool fileOutput(const DITBL* d) {
  const BYTE kind = d->printer->modelKind;
  return kind == MP_PRINTER_STREAM || kind == MP_PRINTER_PDF;
}

int refuse(MpStatusContext* s, const char* code, WORD detail, const char* routine) {
  mpStatus(s, streamStatus(code, detail));
  MP_TRACE(s, routine, nullptr, 0);
  return -1;
}

// The library's media kind of a media type.
WORD libraryMediaKind(int type) {
  switch (type) {
    case 1:
      return 1;
    case 6:
      return 3;
    case 8:
      return 9;
    case 12:
      return 6;
    case 13:
      return 8;
    case 14:
      return 7;
    default:
      return 5;
  }
}

// The full path of the area's parts, in a buffer of the path's own size:
// folder, separator, name, "." and extension when there is one.
std::string fullPath(const STMVDI* m) {
  std::string path = m->folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += m->name;
  if (m->extension[0]) path += std::string(".") + m->extension;
  return path;
}

// Copies at most the field's size less its terminator.
void setField(char (&field)[STREAM_PATH_SIZE], const char* text) {
  std::strncpy(field, text, STREAM_PATH_SIZE - 1);
  field[STREAM_PATH_SIZE - 1] = 0;
}

// The path's folder, name and extension (after the last dot of the name).
void splitPath(const char* path, STMVDI* m) {
  const char* name = path;
  for (const char* c = path; *c; ++c)
    if (*c == '\\' || *c == '/') name = c + 1;
  std::string folder(path, name);
  if (!folder.empty()) folder.pop_back();
  const char* dot = std::strrchr(name, '.');
  setField(m->folder, folder.c_str());
  setField(m->name, dot ? std::string(name, dot).c_str() : name);
  setField(m->extension, dot ? dot + 1 : "");
}

}  // namespace

int mpfmd_stmvdstr(MpStatusContext* s, DITBL* d, MpDeviceHead* b) {
  switch (d->printer->modelKind) {
    case MP_PRINTER_STREAM: {
      StreamDevice* stream = streamOf(b);
      mpqkv_vdrelease(stream);
      return mpqkv_vdstr(s, d, stream);
    }
    case MP_PRINTER_PDF:
      return mppdf_vdstr(s, d, b, 0);
    default:
      return refuse(s, "09", 0x3dd0, "mpfmd_stmvdstr");
  }
}

int mpfmd_stmvdend(MpStatusContext* s, DITBL* d, MpDeviceHead* b) {
  switch (d->printer->modelKind) {
    case MP_PRINTER_STREAM:
      mpqkv_vdrelease(streamOf(b));
      return 0;
    case MP_PRINTER_PDF:
      return mppdf_vdend(s, d, b);
    default:
      return refuse(s, "09", 0x3dd0, "mpfmd_stmvdend");
  }
}

void* mpfmd_stmvdget(MpStatusContext* s, DITBL* d, MpDeviceHead* b, LPCSTR file, int kind, int* loadedKind,
                     int fetched) {
  if (!fileOutput(d)) {
    refuse(s, "09", 0x3dd0, "mpfmd_stmvdget");
    return nullptr;
  }
  int type = kind & ~kByExtension;
  if (kind & kByExtension) {
    const SHORT byName = mppdf_mediakind(file, nullptr);
    if (byName > 0) type = byName;
  }
  if (loadedKind) *loadedKind = type;
  if (d->printer->modelKind == MP_PRINTER_PDF) {
    PdfDevice* pdf = pdfOf(b);
    if (!pdf->media) {
      refuse(s, "21", 0x0dd0, "mpfmd_stmvdget");
      return nullptr;
    }
    mppdf_setmedia(pdf->media, file);
    void* media = mppdf_vdget(s, d, b, type);
    if (!media) refuse(s, "42", 0x3ed2, "mpfmd_stmvdget");
    return media;
  }
  STMVDI* m = streamOf(b)->media;
  if (!m) {
    refuse(s, "21", 0x0dd0, "mpfmd_stmvdget");
    return nullptr;
  }
  splitPath(file, m);
  m->fetchedCopy = fetched ? 1 : 0;
  m->mediaKind = libraryMediaKind(type);
  m->unit = 2;
  return m;
}

int mpfmd_stmvdwrt(MpStatusContext* s, DITBL* d, MpDeviceHead* b, void* media, const RECT* r, int options) {
  switch (d->printer->modelKind) {
    case MP_PRINTER_STREAM:
      return mpqkv_vdwrt(s, d, streamOf(b), static_cast<STMVDI*>(media), r, options);
    case MP_PRINTER_PDF:
      return mppdf_vdwrt(s, d, b, static_cast<PdfMediaArea*>(media), r, options);
    default:
      return refuse(s, "09", 0x3db0, "mpfmd_stmvdwrt");
  }
}

int mpqkv_vdwrt(MpStatusContext* s, DITBL*, StreamDevice* stream, STMVDI* m, const RECT* r, int options) {
  if (!m) return refuse(s, "21", 0x0dd0, "mpqkv_vdwrt");
  const std::string path = fullPath(m);
  const MpDeviceHead& head = stream->win.head;
  QkMediaBlock block{};
  block.kind = m->mediaKind;
  block.unit = m->unit;
  block.path = path.c_str();
  block.x = (head.originX + r->left) / 5;
  block.y = (head.originY + r->top) / 5;
  block.width = (r->right - r->left) / 5;
  block.height = (r->bottom - r->top) / 5;
  const bool stretch = options & kStretch;
  block.switches[0] = stretch ? 1 : 0;
  block.switches[1] = stretch ? 0 : 1;
  block.switches[2] = (options & kNotCentred) ? 0 : 1;
  block.switches[3] = block.switches[4] = (options & kClip) ? 1 : 0;
  if (streamEntry<QkSetmdaFn>(stream, kQkSetmda)(stream->stream, &block) == 0) return 0;
  const LONG code = streamError(stream);
  mpStatus(s, streamStatus("09", 0x4de0), code);
  MP_TRACE(s, "mpqkv_vdwrt", "QK_Msetmda", DWORD(code));
  return -1;
}

int mpfmd_stmvddel(MpStatusContext*, DITBL* d, MpDeviceHead* b, void* media) {
  // A PDF output's media area keeps no fetched copy of its own.
  if (d->printer->modelKind != MP_PRINTER_STREAM || !media) return 0;
  STMVDI* m = static_cast<STMVDI*>(media);
  if (!m->fetchedCopy || m != streamOf(b)->media) return 0;
  const std::string path = fullPath(m);
  DWORD error = 0;
  const int result = ExMpFilUrlDeleteFile(d->module, path.c_str(), 0, &error);
  m->fetchedCopy = 0;
  return result < 0 ? int(error & 0x7FFFFFFF) : 0;
}

// Media use and reset: nothing to do for a file output.
int mpfmd_stmvuet(MpStatusContext* s, DITBL* d, MpDeviceHead*) {
  return fileOutput(d) ? 0 : refuse(s, "09", 0x3dd0, "mpfmd_stmvuet");
}
int mpfmd_stmvdrst(MpStatusContext* s, DITBL* d, MpDeviceHead*) {
  return fileOutput(d) ? 0 : refuse(s, "09", 0x3dd0, "mpfmd_stmvdrst");
}

int mpfmd_stmgraph(MpStatusContext* s, DITBL* d, MpDeviceHead*) {
  return fileOutput(d) ? refuse(s, "42", 0x3ed0, "mpfmd_stmgraph") : refuse(s, "09", 0x3dd0, "mpfmd_stmgraph");
}

int mpfol_stmole2wrt(MpStatusContext* s, DITBL* d, MpDeviceHead*, LPCSTR, const RECT*, int) {
  return fileOutput(d) ? refuse(s, "42", 0x3ed1, "mpfol_stmole2wrt") : refuse(s, "09", 0x3dd0, "mpfol_stmole2wrt");
}

int mpfmt_stmdeltmpf(MpStatusContext* s, DITBL* d, MpDeviceHead*, const MpTempFileList*, int) {
  return fileOutput(d) ? 0 : refuse(s, "09", 0x3dd0, "mpfmt_stmdeltmpf");
}
