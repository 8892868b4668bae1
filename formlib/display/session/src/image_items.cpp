// Image items of an I/O window on a data write: the item's data names a
// picture file (a metafile, a bitmap, or an image the bitmap converter turns
// into a bitmap); the picture goes into the window layer's picture item of
// the image-item table entry, which the window's repaints draw.
#include <cstring>
#include <string>

#include "display_api.h"
#include "cell_operations.h"
#include "display_trace.h"
#include "frame_controls.h"
#include "io_controls.h"
#include "window_form.h"

namespace {

bool bitmapsOnly(BYTE kind) { return kind >= 0x80 && kind <= 0x83; }

// The window layer's picture item of an image-item table entry.
constexpr int kPictureHandle = 0;
// Room added to the media folder list for the resolved name.
constexpr size_t kPathRoom = 262;

MdImageEntry* entriesOf(PCT* window) {
  return static_cast<MdImageEntry*>(MdfWindowFormOf(window)->buffers[MD_WB_IMAGES].data);
}

// The entry of an image element: image elements take the entries in the
// order of the item table.
MdImageEntry* entryOf(PCT* window, WORD element) {
  WORD index = 0;
  for (WORD k = 0; k < element; ++k)
    if (MdfWindowItem2(window, k)->outputKind == MD_OUT_IMAGE) ++index;
  return index < MdfWindowFormOf(window)->imageItems ? entriesOf(window) + index : nullptr;
}

MdPictureItem*& pictureOf(MdImageEntry* entry) {
  return reinterpret_cast<MdPictureItem*&>(entry->handles[kPictureHandle]);
}

// The picture item given back: its OLE object, bitmap, graph, metafile
// and bytes, and its place in the window's picture list.
void releasePicture(PCT* window, MdImageEntry* entry) {
  MdPictureItem*& picture = pictureOf(entry);
  if (!picture) return;
  if (picture->ole.object) MdwDeleteOleItem(window, picture);
  MdwFreeImageItem(window, picture);
  MdwDeleteMetafile(&picture->image);
  MdwFreeImageBytes(window->session, &picture->image);
  MdfListUnlink(&window->images, &picture->links);
  delete picture;
  picture = nullptr;
}

const char* mediaFolders(const WCT* session) {
  const MdWindowInfo* info = session ? session->windowInfo : nullptr;
  if (!info || !info->texts[MD_TX_MEDIADIR]) return "";
  return reinterpret_cast<const char*>(info) + info->texts[MD_TX_MEDIADIR];
}

// The picture's name: the data part without its trailing blanks and nulls.
std::string pictureName(const BYTE* data, WORD length) {
  if (!data) return {};
  std::string name(reinterpret_cast<const char*>(data), length);
  const size_t end = name.find_last_not_of(std::string(" \0", 2));
  return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

// The image definition of an element (the form's image term; a form
// without it makes every image item a picture that files may fill).
struct ImageDefinition {
  BYTE type = 1;     // 1 picture, 2 graph
  BYTE kind = 0x20;  // 0x20-0x23 files, 0x80-0x83 bitmaps only
  std::string defaultName;
};
ImageDefinition definitionOf(const PCT* window, WORD element) {
  ImageDefinition d;
  const MEDT* form = window->form;
  MdFormView view;
  if (!form || MdfFormViewOf(form->definition, form->work, &view) != 0) return d;
  const MdTerm& images = view.terms[MD_TERM_IMAGES];
  const MdTerm& items = view.terms[MD_TERM_ITEMS];
  if (!images.length || !items.length) return d;
  // The term passed the form's check: one record per item list entry.
  const DWORD index = static_cast<DWORD>(form->fitElements[element].fie_bsctbl - items.data) / MD_ITEM_ENTRY;
  const BYTE* r = images.data + index * MD_IMAGE_RECORD;
  if (!r[0]) return d;
  d.type = r[0] & 0x03;
  d.kind = r[1];
  if (r[2]) {
    const DWORD at = DWORD(r[4]) << 8 | r[5];
    d.defaultName.assign(reinterpret_cast<const char*>(images.data + at + 1), images.data[at]);
  }
  return d;
}
bool pictureKind(BYTE kind) { return (kind >= 0x20 && kind <= 0x23) || bitmapsOnly(kind); }

// The picture of the session's picture list ("#EVD" entries: a kind
// letter and a handle) of a name, or null.
const MdFormEntry* listedPicture(WCT* session, const std::string& name) {
  if (!session || name.empty() || name.size() > 8) return nullptr;
  char key[9] = {};
  std::memcpy(key, name.data(), name.size());
  for (MdListLinks* l = session->vdtPool.busyList.first; l; l = l->next) {
    const auto* e = reinterpret_cast<const MdFormEntry*>(l);
    if (MdfFormNameMatches(&e->name, key)) return e;
  }
  return nullptr;
}

// The picture's name in the display code: EUC and VUD records converted as
// the data write converts, Unicode sessions' UTF-8 through UCS-2 into the
// system code page; false when it does not convert.
bool nameInDisplayCode(WCT* session, std::string& name) {
  if (!session || name.empty()) return true;
  constexpr WORD kRoom = 520;
  BYTE out[kRoom] = {};
  MdConversionBlock block{reinterpret_cast<const BYTE*>(name.data()), out, static_cast<WORD>(name.size()), kRoom,
                          0, 0, {0x81, 0x40}, '?', 0, 0};
  if (session->codeKind == 16) {
    BYTE wide[kRoom] = {};
    MdConversionBlock toWide = block;
    toWide.destination = wide;
    toWide.destinationSize = kRoom / 2;  // characters
    if (MdwUtf8ToUcs2(&toWide) != 0) return false;
    MdConversionBlock toAnsi{wide, out, toWide.resultLength, kRoom, 0, 0, {0x81, 0x40}, '?', 0, 0};
    if (MdwUcs2ToAnsi(&toAnsi) != 0) return false;
    name.assign(reinterpret_cast<char*>(out), toAnsi.resultLength);
    return true;
  }
  WORD produced = 0;
  if (MdfRecordTextToDisplay(session, block.source, block.sourceLength, out, kRoom, &produced) != 0) return false;
  // The record code's own blanks (a VUD record's 0x40) end the name too.
  name = pictureName(out, produced);
  return true;
}

enum class Source { Skip, Metafile, Bitmap, Converted };

// The picture's source by the item's attribute letter; without attribute
// parts every picture is a metafile.
Source sourceOf(const BYTE* part) {
  if (!part) return Source::Metafile;
  switch (part[0]) {
    case ' ':
    case 'T':
    case 'K':
      return Source::Metafile;
    case 'B':
      return Source::Bitmap;
    case 'J':
    case 'P':
    case 'V':
      return Source::Converted;
    default:
      return Source::Skip;  // 'X' leaves the item as it is; other letters output nothing
  }
}

// The item's earlier picture cleared from the screen and given back.
LONG clearShownPicture(PCT* window, MpFeedbackArea* feedback, MdIttElement& item, MdImageEntry* entry) {
  if (!(item.it_stflg & MD_IT_OUTPUT)) return 0;
  if (MdPictureItem* picture = pictureOf(entry)) {
    if (MdwClearImageItem(window, picture) != 0) {
      MdfSetCode(feedback, 'C', 'X', 1601);
      return -1;
    }
  }
  releasePicture(window, entry);
  entry->flags = 0;
  entry->verb = 0;
  item.it_stflg = static_cast<BYTE>(item.it_stflg & ~(MD_IT_OUTPUT | MD_IT_REDRAW));
  return 0;
}

// A picture item over the element's cells.
MdPictureItem* newPicture(const MdItt2Element& e) {
  auto* picture = new MdPictureItem{};
  std::memcpy(picture->links.tag, "PICT", 4);
  picture->column = e.column;
  picture->row = e.row;
  picture->columns = e.cellsPerLine;
  picture->rows = e.lines;
  picture->background = MD_INDEX_BACKGROUND;
  return picture;
}

// Loads the picture file into the item's bitmap; the code and its site on
// failure. The converter's temporary bitmap file is the caller's to delete.
LONG loadPicture(PCT* window, MpFeedbackArea* feedback, MdPictureItem* picture, Source source, char letter,
                 const char* path, char* converted) {
  WCT* session = window->session;
  const char* file = path;
  if (source == Source::Converted) {
    const LONG c = MdwConvertImageFile(path, converted, session, letter);
    if (c != 0) {
      MdfSetCode(feedback, '4', '2', c == -1 ? 1618 : 1619);
      return -1;
    }
    file = converted;
  }
  if (source == Source::Metafile) {
    if (MdwLoadMetafile(session, &picture->image, file) != 0) {
      MdfSetCode(feedback, '4', '2', 1609);
      return -1;
    }
    const LONG rendered = MdwRenderMetafileBitmap(window->window, picture);
    const LONG deleted = MdwDeleteMetafile(&picture->image);
    if (rendered != 0) {
      MdfSetCode(feedback, '4', '4', 1612);
      return -1;
    }
    if (deleted != 0) {
      MdfSetCode(feedback, 'F', '7', 1613);
      return -1;
    }
    return 0;
  }
  if (MdwLoadImageBytes(session, &picture->image, file) != 0) {
    MdfSetCode(feedback, '4', '2', 1608);
    return -1;
  }
  const LONG made = MdwCreateItemBitmap(window->window, picture, picture->flags);
  const LONG freed = MdwFreeImageBytes(session, &picture->image);
  if (made != 0) {
    // Bytes that are no bitmap are a picture file that cannot be read.
    MdfSetCode(feedback, '4', '2', 1608);
    return -1;
  }
  if (freed != 0) {
    MdfSetCode(feedback, 'F', '7', 1611);
    return -1;
  }
  return 0;
}

// The shown item's cells marked output, and the item reported as the
// cursor item.
void markShown(PCT* window, MpFeedbackArea* feedback, WORD element) {
  MdWindowForm* wf = MdfWindowFormOf(window);
  const MdItt2Element& e = *MdfWindowItem2(window, element);
  MdIttElement& item = *MdfWindowItem(window, element);
  item.it_stflg |= MD_IT_OUTPUT;
  if (e.page != window->currentPage) return;
  item.it_stflg |= MD_IT_REDRAW;
  if (MdCellPair* flags = MdfWindowPairs(window, MD_WB_MAP_FLAGS)) {
    for (WORD line = 0; line < e.lines; ++line)
      for (WORD column = 0; column < e.cellsPerLine; ++column) {
        const long at = MdfMapIndex(window, long(e.row) + line, long(e.column) + column);
        if (at >= 0) flags[at].flags |= MD_MAP_OUTPUT;
      }
  }
  if (!feedback) return;
  std::memset(feedback->groupNameOut, 0, sizeof feedback->groupNameOut);
  feedback->fieldNumberOut = 0;
  feedback->itemNumberOut2 = 0;
  if (wf->settings.addressing == 2) {
    feedback->fieldNumberOut = window->form->fitElements[element].fie_fldtnum;
    feedback->itemNumberOut2 = window->form->fitElements[element].fie_itno;
  } else if (e.attributes.name[0] && e.attributes.name[0] != ' ') {
    // Group-addressed: the group that holds the item (zeros for none).
    std::memcpy(feedback->groupNameOut, e.attributes.name, sizeof feedback->groupNameOut);
  }
}

}  // namespace

namespace {

// The picture's file resolved against the media folders; false when the
// name does not resolve.
bool resolved(PCT* window, const std::string& name, std::string& path) {
  const char* folders = mediaFolders(window->session);
  const size_t room = std::strlen(folders) + name.size() + kPathRoom;
  path.assign(room, '\0');
  if (MdfResolvePath(folders, name.c_str(), path.data(), static_cast<DWORD>(room),
                     window->session ? window->session->urlOptions : nullptr) != 0)
    return false;
  path.resize(std::strlen(path.c_str()));
  return true;
}

// Letter 'O': the file to link, then blanks, an optional '#' and a digit
// that give the activation verb.
struct OleName {
  std::string file;
  int verb = -1;
  bool hash = false;
};
OleName oleNameOf(const std::string& data) {
  OleName o;
  const size_t blank = data.find(' ');
  o.file = data.substr(0, blank);
  size_t at = blank == std::string::npos ? data.size() : data.find_first_not_of(' ', blank);
  if (at < data.size() && data[at] == '#') {
    o.hash = true;
    ++at;
  }
  if (at < data.size() && data[at] >= '0' && data[at] <= '9') o.verb = data[at] - '0';
  return o;
}

LONG linkOleItem(PCT* window, MpFeedbackArea* feedback, MdPictureItem* picture, MdImageEntry* entry,
                 const std::string& data) {
  const OleName o = oleNameOf(data);
  std::string path;
  if (!resolved(window, o.file, path)) return MdfSetCode(feedback, 'G', 'H', 1606), -1;
  switch (MdwCreateOleLink(window, picture, path.c_str())) {
    case 0: break;
    case -5: return MdfSetCode(feedback, 'G', 'H', 1606), -1;
    case -2: return MdfSetCode(feedback, '4', '2', 1605), -1;
    default: return MdfSetCode(feedback, 'G', 'B', 1604), -1;
  }
  entry->flags = 0x01;
  entry->verb = 0;
  if (o.verb >= 0) {
    entry->flags |= 0x02;
    entry->verb = static_cast<BYTE>(o.verb);
    if (o.hash) entry->flags |= 0x04;
  }
  if (MdwDrawOleItem(window, picture, picture->flags) != 0) return MdfSetCode(feedback, '4', '4', 1607), -1;
  return 0;
}

// A BMP file's bytes (in a heap block) of a bitmap the caller holds.
BYTE* bitmapFileBytes(HBITMAP bitmap, DWORD* size) {
  BITMAP b{};
  if (!GetObjectA(bitmap, sizeof b, &b) || b.bmWidth <= 0 || b.bmHeight <= 0) return nullptr;
  const DWORD stride = static_cast<DWORD>(b.bmWidth) * 4, bits = stride * static_cast<DWORD>(b.bmHeight);
  const DWORD total = 14 + 40 + bits;
  auto* out = static_cast<BYTE*>(MdwHeapAlloc(total));
  if (!out) return nullptr;
  std::memset(out, 0, 54);
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = b.bmWidth;
  info.bmiHeader.biHeight = b.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(nullptr);
  const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(b.bmHeight), out + 54, &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (lines != b.bmHeight) {
    MdwHeapFree(out);
    return nullptr;
  }
  auto put32 = [&](int at, DWORD v) { std::memcpy(out + at, &v, 4); };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, total);
  put32(10, 54);
  std::memcpy(out + 14, &info.bmiHeader, 40);
  *size = total;
  return out;
}

// A picture of the session's picture list in the item: a bitmap through
// its file bytes, a metafile rendered and left to its owner.
LONG showListed(PCT* window, MpFeedbackArea* feedback, MdPictureItem* picture, const MdFormEntry& listed) {
  const auto handle = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(listed.value));
  if (listed.kind == 'B') {
    picture->image.bytes = bitmapFileBytes(static_cast<HBITMAP>(handle), &picture->image.size);
    if (!picture->image.bytes) return MdfSetCode(feedback, '4', '4', 1610), -1;
    const LONG made = MdwCreateItemBitmap(window->window, picture, picture->flags);
    MdwFreeImageBytes(window->session, &picture->image);
    return made == 0 ? 0 : (MdfSetCode(feedback, '4', '4', 1610), -1);
  }
  picture->image.metafile = handle;
  picture->image.metafileKind = MD_METAFILE_ENHANCED;
  const LONG rendered = MdwRenderMetafileBitmap(window->window, picture);
  picture->image.metafile = nullptr;  // the list's owner keeps it
  picture->image.metafileKind = MD_METAFILE_NONE;
  return rendered == 0 ? 0 : (MdfSetCode(feedback, '4', '4', 1612), -1);
}

}  // namespace

LONG MdfShowImageItem(MpFeedbackArea* feedback, PCT* window, const BYTE* part, const BYTE* data, WORD element) {
  MdImageEntry* entry = entryOf(window, element);
  if (!entry) return 0;
  const ImageDefinition definition = definitionOf(window, element);
  const char letter = part ? static_cast<char>(part[0]) : ' ';
  const bool ole = part && letter == 'O';
  const Source source = ole ? Source::Bitmap : sourceOf(part);
  if (source == Source::Skip) return 0;
  if (bitmapsOnly(definition.kind) && letter != 'B') return 0;
  MdIttElement& item = *MdfWindowItem(window, element);
  const MdItt2Element& e = *MdfWindowItem2(window, element);
  // The form's default name stands on the first output after a new form
  // (not with 'K', which keeps what the record names).
  const MdWindowForm* wf = MdfWindowFormOf(window);
  std::string name = wf->firstOutput && letter != 'K' && !definition.defaultName.empty()
                         ? definition.defaultName
                         : pictureName(data, e.dataLength);
  if (!nameInDisplayCode(window->session, name)) return -1;
  const MdFormEntry* listed = ole ? nullptr : listedPicture(window->session, name);
  if (listed) {
    // A listed bitmap takes 'B' or blank, a listed metafile 'T' or blank.
    const char wanted = listed->kind == 'B' ? 'B' : 'T';
    if (part && letter != wanted && letter != ' ') return 0;
  }
  if (clearShownPicture(window, feedback, item, entry) != 0) return -1;
  if (name.empty()) return 0;
  MdPictureItem* picture = newPicture(e);
  char converted[MAX_PATH + 1] = {};
  LONG loaded = 0;
  std::string path;
  if (ole) {
    loaded = linkOleItem(window, feedback, picture, entry, name);
  } else if (listed) {
    loaded = showListed(window, feedback, picture, *listed);
  } else if (!resolved(window, name, path)) {
    MdfSetCode(feedback, '4', '2', source == Source::Metafile ? 1609 : source == Source::Bitmap ? 1608 : 1618);
    loaded = -1;
  } else {
    loaded = loadPicture(window, feedback, picture, source, letter, path.c_str(), converted);
  }
  // The converter's bitmap file goes on every path.
  if (converted[0]) MdwDeleteFile(converted);
  if (loaded != 0) {
    if (picture->ole.object) MdwDeleteOleItem(window, picture);
    entry->flags = 0;
    entry->verb = 0;
    MdwFreeImageItem(window, picture);
    MdwFreeImageBytes(window->session, &picture->image);
    delete picture;
    return -1;
  }
  pictureOf(entry) = picture;
  MdfListAppend(&window->images, &picture->links);
  markShown(window, feedback, element);
  if (e.page == window->currentPage) MdwDrawImageItem(window, picture);
  return 0;
}

LONG MdfShowGraphItem(PCT* window, MpFeedbackArea* feedback, const BYTE* data, WORD element) {
  MdImageEntry* entry = entryOf(window, element);
  if (!entry) return 0;
  MdIttElement& item = *MdfWindowItem(window, element);
  if (clearShownPicture(window, feedback, item, entry) != 0) return MdfSetCode(feedback, 'C', 'X', 1614), -1;
  const MdItt2Element& e = *MdfWindowItem2(window, element);
  std::string name = pictureName(data, e.dataLength);
  if (!nameInDisplayCode(window->session, name)) return -1;
  std::string path;
  if (!name.empty() && !resolved(window, name, path)) path = name;
  MdPictureItem* picture = newPicture(e);
  char code[2] = {' ', ' '};
  const LONG drawn = MdwLoadGraph(window->window, picture, &picture->graph, nullptr, path.c_str(), code);
  if (drawn != 0) {
    // The library's own code for a graph it could not make.
    if (drawn == -4)
      MdfSetCode(feedback, code[0], code[1], 1615);
    else if (drawn == -3)
      MdfSetCode(feedback, 'G', 'D', 1616);
    else
      MdfSetCode(feedback, 'G', 'C', 1615);
    MdwFreeImageItem(window, picture);
    delete picture;
    return -1;
  }
  pictureOf(entry) = picture;
  MdfListAppend(&window->images, &picture->links);
  markShown(window, feedback, element);
  if (e.page == window->currentPage) MdwDrawImageItem(window, picture);
  return 0;
}

LONG MdfActivateOleItem(PCT* window, WORD element) {
  MdImageEntry* entry = entryOf(window, element);
  if (!entry || !(entry->flags & 0x02) || !pictureOf(entry)) return 0;
  return MdwActivateOleItem(pictureOf(entry), window, entry->verb) == 0 ? 0 : -1;
}

LONG MdfRepaintOleItem(PCT* window, MdRequestNode* node) {
  constexpr DWORD kShown = 0x0002;
  auto* picture = reinterpret_cast<MdPictureItem*>(node->body.event.x);
  if (!(window->stateFlags & kShown) || !picture) return 0;
  for (MdListLinks* l = window->images.first; l; l = l->next) {
    if (l != &picture->links) continue;
    MdwClearImageItem(window, picture);
    MdwDrawOleItem(window, picture, picture->flags);
    MdwDrawImageItem(window, picture);
    MdwRepaint(window);
    break;
  }
  return 0;
}

LONG MdfFreeShownImages(PCT* window, MpFeedbackArea* feedback) {
  MdWindowForm* wf = MdfWindowFormOf(window);
  if (!wf || !wf->buffers[MD_WB_IMAGES].data) return 0;
  LONG result = 0;
  for (WORD k = 0; k < wf->elements; ++k) {
    if (MdfWindowItem2(window, k)->outputKind != MD_OUT_IMAGE) continue;
    MdImageEntry* entry = entryOf(window, k);
    MdIttElement& item = *MdfWindowItem(window, k);
    if (entry && clearShownPicture(window, feedback, item, entry) != 0) {
      if (feedback) MdfSetCode(feedback, 'C', 'X', 1600);
      result = -1;
    }
  }
  return result;
}

LONG MdfOutputImageData(PCT* window, MpFeedbackArea* feedback, const BYTE* record, int scope, WORD element) {
  MdWindowForm* wf = MdfWindowFormOf(window);
  if (!wf) return 0;
  auto show = [&](WORD k, bool all) -> LONG {
    const MdItt2Element* e = MdfWindowItem2(window, k);
    const BYTE* part = record && e->attributeOffset != MD_NO_RECORD ? record + e->attributeOffset : nullptr;
    const BYTE* data = record && e->dataOffset != MD_NO_RECORD ? record + e->dataOffset : nullptr;
    const ImageDefinition d = definitionOf(window, k);
    if (d.type == 1 && pictureKind(d.kind)) return MdfShowImageItem(feedback, window, part, data, k);
    // Graph items are drawn when they are written one by one.
    if (d.type == 2 && !all) return MdfShowGraphItem(window, feedback, data, k);
    return 0;
  };
  if (scope != 1)
    return element < wf->elements && MdfWindowItem2(window, element)->outputKind == MD_OUT_IMAGE ? show(element, false)
                                                                                                : 0;
  LONG result = 0;
  for (WORD k = 0; k < wf->elements; ++k)
    if (MdfWindowItem2(window, k)->outputKind == MD_OUT_IMAGE && show(k, true) != 0) result = -1;
  return result;
}

LONG MdfOutputImageItems(PCT* window, MpFeedbackArea* feedback, const BYTE* record, int scope, WORD element) {
  // The busy text stands in the status line while pictures load.
  if (window->session) MdwSetStatusText(window->session, 1);
  const LONG result = MdfOutputImageData(window, feedback, record, scope, element);
  if (window->session) MdwSetStatusText(window->session, 0);
  return result;
}

void MdfReleaseImagePictures(PCT* window) {
  MdWindowForm* wf = MdfWindowFormOf(window);
  if (!wf || !wf->buffers[MD_WB_IMAGES].data) return;
  for (WORD k = 0; k < wf->imageItems; ++k) releasePicture(window, entriesOf(window) + k);
}

namespace {

// The element of the "CVD " request: by group name, by field number, by
// its number in the form's line-number list ("L", as a write's "L" names
// it), or -1 with the return code set.
long clearTarget(PCT* window, MpFeedbackArea* f) {
  MdWindowForm* wf = MdfWindowFormOf(window);
  const bool byLine = f->scope == 'L';
  const bool byGroup = !byLine && wf->settings.addressing != 2 && f->recordName[0] != ' ' && f->recordName[0] != 0;
  long other = -1;
  for (WORD k = 0; k < wf->elements; ++k) {
    const MdItt2Element* e = MdfWindowItem2(window, k);
    const MdFitElement& fit = window->form->fitElements[k];
    const bool named = byGroup  ? std::memcmp(e->attributes.name, f->recordName, 6) == 0
                       : byLine ? fit.fie_lgno == f->fieldNumber
                                : fit.fie_fldtnum == f->fieldNumber;
    if (!named) continue;
    if (e->outputKind == MD_OUT_IMAGE) return k;
    // A line may hold other fields before its image item.
    if (!byLine) return MdfSetCode(f, 'D', '7', 1898), -1;
    other = k;
  }
  if (other >= 0) return MdfSetCode(f, 'D', '7', 1898), -1;
  if (byLine) return MdfSetCode(f, '2', '7', 1889), -1;
  return byGroup ? (MdfSetCode(f, '2', '4', 1888), -1) : (MdfSetCode(f, '2', '7', 1890), -1);
}

// The first letter of an image element's attribute part in the request's
// record, in the display code (VUD records converted first); 0 without
// one, -1 when the conversion failed.
int pictureLetter(PCT* window, WORD element, const BYTE* record, const MdConversionHandle* converter) {
  const DWORD part = MdfWindowItem2(window, element)->attributeOffset;
  const BYTE length = MdfWindowFormOf(window)->settings.attributePartLength;
  if (!record || part == MD_NO_RECORD || !length) return 0;
  if (!converter) return record[part];
  BYTE converted[8] = {};
  MdConversionRun run{record + part, converted, length, sizeof converted, 0};
  if (MdwConvertRun(converter, &run) != 0) return -1;
  return run.outputLength ? converted[0] : 0;
}

// An image element's picture taken off the screen; the cell map forgets
// its output mark. An item whose attribute part in the request's record
// says 'X' keeps its picture ("CO").
LONG clearImage(PCT* window, MpFeedbackArea* f, WORD element, const BYTE* record,
                const MdConversionHandle* converter) {
  MdImageEntry* entry = entryOf(window, element);
  MdIttElement& item = *MdfWindowItem(window, element);
  const int letter = pictureLetter(window, element, record, converter);
  if (letter < 0) return MdfSetCode(f, 'C', 'X', 1891), -1;
  if (letter == 'X') return MdfSetCode(f, 'C', 'O', 1894), -1;
  if (!entry || !(item.it_stflg & MD_IT_OUTPUT)) return 0;
  if (clearShownPicture(window, f, item, entry) != 0) return MdfSetCode(f, 'C', 'X', 1895), -1;
  const MdItt2Element& e = *MdfWindowItem2(window, element);
  if (e.page != window->currentPage) return 0;
  if (MdCellPair* flags = MdfWindowPairs(window, MD_WB_MAP_FLAGS)) {
    for (WORD line = 0; line < e.lines; ++line)
      for (WORD column = 0; column < e.cellsPerLine; ++column) {
        const long at = MdfMapIndex(window, long(e.row) + line, long(e.column) + column);
        if (at >= 0) flags[at].flags &= static_cast<BYTE>(~MD_MAP_OUTPUT);
      }
  }
  return 0;
}

// The converter of a VUD session's attribute parts (null for other
// sessions); false when it cannot be opened.
bool vudConverter(PCT* window, MdConversionHandle** converter) {
  *converter = nullptr;
  const WCT* session = window->session;
  if (!session || session->recordCodeKind != 5) return true;
  const int source = MdfRecordTextSource(session);
  if (source < 0) return true;
  *converter = MdwOpenConversion(source, MD_CODE_SJIS, session);
  return *converter != nullptr;
}

}  // namespace

LONG MdfClearImageData(PCT* window, MdRequestNode* node) {
  MpFeedbackArea* f = node->body.request.feedbackArea;
  const auto* record = static_cast<const BYTE*>(node->body.request.recordArea);
  MdWindowForm* wf = MdfWindowFormOf(window);
  char name[9] = {};
  std::memcpy(name, f->formName, 8);
  if (char* blank = std::strchr(name, ' ')) *blank = 0;
  const char* path = f->formNamePointer;
  if (!wf || !window->form || !MdfFormKeyMatches(window->form, path ? nullptr : name, path))
    return MdfSetCode(f, '5', '1', 1878), -1;
  if (record) MdfTraceRecordData(record, MdfFormRecordLength(window->form));
  MdfSetCode(f, '0', '0', 0);
  const bool all = f->scope == 'V';
  if (!all && f->scope != ' ' && f->scope != 0 && f->scope != 'L') return MdfSetCode(f, 'A', '8', 1879), -1;
  if (!all && f->scope == 'L' && !f->fieldNumber) return MdfSetCode(f, '2', '7', 1880), -1;
  long element = -1;
  if (!all && (element = clearTarget(window, f)) < 0) return -1;
  MdConversionHandle* converter = nullptr;
  if (!vudConverter(window, &converter)) return MdfSetCode(f, 'C', 'X', all ? 1882 : 1891), -1;
  LONG result = 0;
  if (all) {
    for (WORD k = 0; k < wf->elements; ++k)
      if (MdfWindowItem2(window, k)->outputKind == MD_OUT_IMAGE && clearImage(window, f, k, record, converter) != 0)
        result = -1;
  } else {
    result = clearImage(window, f, static_cast<WORD>(element), record, converter);
  }
  if (converter && MdwCloseConversion(converter) != 0) {
    MdfSetCode(f, 'C', 'X', all ? 1884 : 1893);
    result = -1;
  }
  if (window->window) MdwRepaint(window);
  return result;
}
