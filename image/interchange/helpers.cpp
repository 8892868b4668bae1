// Small helpers of the interchange entries.
#include <cstring>

#include "interchange.h"
#include "w32base/files.h"

std::intptr_t imgAttributeOf(ImgContext context, ImgObject object, const char* name) {
  return Ipi005a(context, object, name);
}

ImgObjectRecord* imgFindObject(ImgContext context, ImgObject object) {
  const auto number = reinterpret_cast<std::uintptr_t>(object);
  ImgObjectRecord* r = number <= UINT32_MAX ? imgLookupObject(context, static_cast<std::uint32_t>(number)) : nullptr;
  return r && r->alive ? r : nullptr;
}

bool imgObjectIs(ImgContext context, ImgObject object, ImgClassIndex index) {
  const ImgObjectRecord* r = imgFindObject(context, object);
  return r && r->objectClass == imgClass(index);
}

ImgObject imgMakeChild(ImgContext context, ImgObject parent, const ImgAttr* attributes, int count) {
  return Ipi000(context, nullptr, Ipi097(context, parent), parent, attributes, count);
}

ImgAttr* imgJoinAttributes(ImgContext context, const ImgAttr* attributes, int count, const ImgAttr* extra,
                           int extraCount) {
  if (count < 0 || !attributes) count = 0;
  auto* list =
      static_cast<ImgAttr*>(imgAlloc(context, (static_cast<std::size_t>(count) + extraCount) * sizeof(ImgAttr)));
  if (!list) return nullptr;
  if (count > 0) std::memcpy(list, attributes, static_cast<std::size_t>(count) * sizeof(ImgAttr));
  if (extraCount > 0) std::memcpy(list + count, extra, static_cast<std::size_t>(extraCount) * sizeof(ImgAttr));
  return list;
}

std::int64_t imgSourceLength(ImgContext context, ImgObject source, const ImgStorage* view) {
  if (view->repository == IPI_FILE) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(view->file, &size) ? size.QuadPart : -1;
  }
  const std::intptr_t size = imgAttributeOf(context, source, "size");
  return size > 0 ? size : -1;
}
