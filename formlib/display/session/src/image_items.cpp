// Image items of an I/O window on a data write: the item's data names a
// picture file (a metafile, a bitmap, or an image the bitmap converter turns
// into a bitmap); the picture goes into the window layer's picture item of
// the image-item table entry, which the window's repaints draw.
#include <cstring>
#include <string>

#include "display_api.h"
#include "io_controls.h"
#include "window_form.h"

namespace {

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

// The picture item given back: its bitmap, graph, metafile and bytes, and
// its place in the window's picture list.
void releasePicture(PCT* window, MdImageEntry* entry) {
  MdPictureItem*& picture = pictureOf(entry);
  if (!picture) return;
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

LONG MdfShowImageItem(MpFeedbackArea* feedback, PCT* window, const BYTE* part, const BYTE* data, WORD element) {
  MdImageEntry* entry = entryOf(window, element);
  if (!entry) return 0;
  const Source source = sourceOf(part);
  if (source == Source::Skip) return 0;
  MdIttElement& item = *MdfWindowItem(window, element);
  if (clearShownPicture(window, feedback, item, entry) != 0) return -1;
  const MdItt2Element& e = *MdfWindowItem2(window, element);
  const std::string name = pictureName(data, e.dataLength);
  if (name.empty()) return 0;
  const char* folders = mediaFolders(window->session);
  const size_t room = std::strlen(folders) + name.size() + kPathRoom;
  std::string path(room, '\0');
  if (MdfResolvePath(folders, name.c_str(), path.data(), static_cast<DWORD>(room),
                     window->session ? window->session->urlOptions : nullptr) != 0) {
    MdfSetCode(feedback, '4', '2', source == Source::Metafile ? 1609 : source == Source::Bitmap ? 1608 : 1618);
    return -1;
  }
  MdPictureItem* picture = newPicture(e);
  char converted[MAX_PATH + 1] = {};
  const LONG loaded =
      loadPicture(window, feedback, picture, source, part ? static_cast<char>(part[0]) : ' ', path.c_str(), converted);
  // The converter's bitmap file goes on every path.
  if (converted[0]) MdwDeleteFile(converted);
  if (loaded != 0) {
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

LONG MdfOutputImageData(PCT* window, MpFeedbackArea* feedback, const BYTE* record, int scope, WORD element) {
  MdWindowForm* wf = MdfWindowFormOf(window);
  if (!wf) return 0;
  auto show = [&](WORD k) {
    const MdItt2Element* e = MdfWindowItem2(window, k);
    const BYTE* part = record && e->attributeOffset != MD_NO_RECORD ? record + e->attributeOffset : nullptr;
    const BYTE* data = record && e->dataOffset != MD_NO_RECORD ? record + e->dataOffset : nullptr;
    return MdfShowImageItem(feedback, window, part, data, k);
  };
  if (scope != 1)
    return element < wf->elements && MdfWindowItem2(window, element)->outputKind == MD_OUT_IMAGE ? show(element) : 0;
  LONG result = 0;
  for (WORD k = 0; k < wf->elements; ++k)
    if (MdfWindowItem2(window, k)->outputKind == MD_OUT_IMAGE && show(k) != 0) result = -1;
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

// The element of the "CVD " request: by group name, by field number, or
// -1 with the return code set.
long clearTarget(PCT* window, MpFeedbackArea* f) {
  MdWindowForm* wf = MdfWindowFormOf(window);
  const bool byGroup = wf->settings.addressing != 2 && f->recordName[0] != ' ' && f->recordName[0] != 0;
  for (WORD k = 0; k < wf->elements; ++k) {
    const MdItt2Element* e = MdfWindowItem2(window, k);
    const bool named = byGroup ? std::memcmp(e->attributes.name, f->recordName, 6) == 0
                               : window->form->fitElements[k].fie_fldtnum == f->fieldNumber;
    if (!named) continue;
    if (e->outputKind != MD_OUT_IMAGE) return MdfSetCode(f, 'D', '7', 1898), -1;
    return k;
  }
  return byGroup ? (MdfSetCode(f, '2', '4', 1888), -1) : (MdfSetCode(f, '2', '7', 1890), -1);
}

// An image element's picture taken off the screen; the cell map forgets
// its output mark.
LONG clearImage(PCT* window, MpFeedbackArea* f, WORD element) {
  MdImageEntry* entry = entryOf(window, element);
  MdIttElement& item = *MdfWindowItem(window, element);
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

}  // namespace

LONG MdfClearImageData(PCT* window, MdRequestNode* node) {
  MpFeedbackArea* f = node->body.request.feedbackArea;
  MdWindowForm* wf = MdfWindowFormOf(window);
  char name[9] = {};
  std::memcpy(name, f->formName, 8);
  if (char* blank = std::strchr(name, ' ')) *blank = 0;
  const char* path = f->formNamePointer;
  if (!wf || !window->form || !MdfFormKeyMatches(window->form, path ? nullptr : name, path))
    return MdfSetCode(f, '5', '1', 1878), -1;
  MdfSetCode(f, '0', '0', 0);
  LONG result = 0;
  if (f->scope == 'V') {
    for (WORD k = 0; k < wf->elements; ++k)
      if (MdfWindowItem2(window, k)->outputKind == MD_OUT_IMAGE && clearImage(window, f, k) != 0) result = -1;
  } else if (f->scope != ' ' && f->scope != 0) {
    return MdfSetCode(f, 'A', '8', 1879), -1;
  } else {
    const long element = clearTarget(window, f);
    if (element < 0) return -1;
    result = clearImage(window, f, static_cast<WORD>(element));
  }
  if (window->window) MdwRepaint(window);
  return result;
}
