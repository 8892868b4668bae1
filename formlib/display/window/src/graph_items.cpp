// Graph items: the outside graph library "w7agraph.dll", loaded once a
// session on its first graph item, draws a graph from a data file into a
// Windows metafile whose space is fixed; the metafile is rendered into a
// bitmap of the item's size on its background colour, which the picture
// drawing of the window shows.
#include <cstring>

#include "window_layer.h"

namespace {

constexpr char kGraphLibrary[] = "w7agraph.dll";
// The fixed space: window origin (-5000, 5000) and extent 10000 x 10000
// over a viewport of (width, -height).
constexpr int kSpaceOrigin = 5000;
constexpr int kSpaceExtent = 10000;
constexpr BYTE kCodeKindModeOne = 2;

// Copes with a half-finished load, where the work block or the library may be missing. All three
// fields are cleared, so the next graph item starts loading afresh.
void releaseLibrary(WCT* session) {
  if (session->graphLibrary) FreeLibrary(static_cast<HMODULE>(session->graphLibrary));
  if (session->graphWork) MdwHeapFree(session->graphWork);
  session->graphLibrary = nullptr;
  session->graphEntry = nullptr;
  session->graphWork = nullptr;
}

}  // namespace

// Loads and initializes the library when the session has none yet, then makes the graph. Returns
// -1 when the window has no session or the library or an entry is missing, -3 when its
// initialization fails and -4 for any failure in MdwMakeGraph.
LONG MdwLoadGraph(HWND window, MdPictureItem* item, MdGraphPicture* picture, const void* parameter,
                  const char* dataFile, char* returnCode) {
  PCT* block = MdwBlockOfWindow(window);
  if (!block || !block->session) return -1;
  WCT* session = block->session;
  if (!session->graphLibrary) {
    session->graphWork = MdwHeapAlloc(MD_GRAPH_WORK_SIZE);
    HMODULE library = session->graphWork ? LoadLibraryA(kGraphLibrary) : nullptr;
    session->graphLibrary = library;
    auto generate = library ? MdwBindEntry<MdGraphGenerate>(library, "xgrv_pl_generate") : nullptr;
    auto init = library ? MdwBindEntry<MdGraphInit>(library, "xgrv_pl_init") : nullptr;
    if (!generate || !init) {
      releaseLibrary(session);
      return -1;
    }
    if (init(session->graphWork) != 0) {
      // Not kept: the next graph item tries the library again.
      releaseLibrary(session);
      return -3;
    }
    // Set only after a successful init, which is why MdwMakeGraph can take a null entry to mean
    // that the library is not ready.
    session->graphEntry = reinterpret_cast<void*>(generate);
  }
  return MdwMakeGraph(window, item, picture, parameter, dataFile, returnCode) == 0 ? 0 : -4;
}

LONG MdwMakeGraph(HWND window, MdPictureItem* item, MdGraphPicture* picture, const void* parameter,
                  const char* dataFile, char* returnCode) {
  PCT* block = MdwBlockOfWindow(window);
  if (!block || !block->session || !block->session->graphEntry) return -1;
  WCT* session = block->session;
  const SIZE size = MdwItemPixelSize(block, item);
  if (size.cx <= 0 || size.cy <= 0) return -1;
  // A null name keeps the metafile in memory.
  HDC dc = CreateMetaFileA(nullptr);
  if (!dc) return -1;
  SetWindowOrgEx(dc, -kSpaceOrigin, kSpaceOrigin, nullptr);
  // The extents below take effect only in a mapping mode that allows them, so the mode comes
  // first.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, kSpaceExtent, kSpaceExtent, nullptr);
  // The negative height makes y grow upwards. For an item of 400 x 300, (-5000, 5000) falls on
  // pixel (0, 0), the centre (0, 0) on (200, 150) and (5000, -5000) on (400, 300).
  SetViewportExtEx(dc, size.cx, -size.cy, nullptr);
  // Zeroed and one byte longer than strncpy may fill, so a long name is cut but still terminated;
  // a null dataFile is passed on as an empty name.
  char name[MAX_PATH + 1] = {};
  if (dataFile) std::strncpy(name, dataFile, MAX_PATH);
  const int codeMode = session->codeKind == kCodeKindModeOne ? 1 : 2;
  auto generate = reinterpret_cast<MdGraphGenerate>(session->graphEntry);
  if (generate(session->graphWork, name, dc, parameter, codeMode) == -1) {
    // Exactly two bytes are copied from the work block, with no terminating zero.
    if (returnCode) std::memcpy(returnCode, static_cast<BYTE*>(session->graphWork) + MD_GRAPH_CODE_OFFSET, 2);
    // A metafile context must be closed to obtain the handle that can then be deleted.
    DeleteMetaFile(CloseMetaFile(dc));
    return -1;
  }
  HMETAFILE metafile = CloseMetaFile(dc);
  if (!metafile) return -1;
  // On success the picture owns the metafile; on failure it still belongs to this method, which
  // deletes it.
  if (MdwRenderGraph(session->drawing.colours, window, item->background, picture, metafile, size.cx, size.cy) != 0) {
    DeleteMetaFile(metafile);
    return -1;
  }
  return 0;
}

// Builds the new bitmap completely before touching the picture, so a failure leaves the earlier
// graph in place.
LONG MdwRenderGraph(const COLORREF* colours, HWND window, BYTE backgroundIndex, MdGraphPicture* picture,
                    HMETAFILE metafile, int width, int height) {
  HDC windowDc = GetDC(window);
  if (!windowDc) return -1;
  HDC memory = CreateCompatibleDC(windowDc);
  HBITMAP bitmap = memory ? CreateCompatibleBitmap(windowDc, width, height) : nullptr;
  ReleaseDC(window, windowDc);
  if (!bitmap) {
    if (memory) DeleteDC(memory);
    return -1;
  }
  // The bitmap stays selected, so memoryDc can serve as the source for drawing the picture.
  SelectObject(memory, bitmap);
  HBRUSH brush = CreateSolidBrush(MdwLookupColour(colours, backgroundIndex));
  const RECT all{0, 0, width, height};
  FillRect(memory, &all, brush);
  DeleteObject(brush);
  if (!PlayMetaFile(memory, metafile)) {
    DeleteDC(memory);
    DeleteObject(bitmap);
    return -1;
  }
  MdwFreeGraphPicture(picture);
  picture->metafile = metafile;
  picture->memoryDc = memory;
  picture->bitmap = bitmap;
  return 0;
}

// Ends the library's work and unloads it whatever the end call returns. The result is 0 only when
// that entry exists and reports 0; a session without the library gets -1.
LONG MdwFreeGraph(WCT* session) {
  if (!session->graphLibrary) return -1;
  auto term = MdwBindEntry<MdGraphTerm>(static_cast<HMODULE>(session->graphLibrary), "xgrv_pl_term");
  const bool ended = term && term(session->graphWork) == 0;
  releaseLibrary(session);
  return ended ? 0 : -1;
}

void MdwFreeGraphPicture(MdGraphPicture* picture) {
  // The context goes first because a bitmap cannot be deleted while it is selected into one.
  if (picture->memoryDc) DeleteDC(picture->memoryDc);
  if (picture->bitmap) DeleteObject(picture->bitmap);
  if (picture->metafile) DeleteMetaFile(picture->metafile);
  *picture = MdGraphPicture{};
}
