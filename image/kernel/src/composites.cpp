// Members of a "CompositeIDArray": one line of 32-bit object ids.
#include <cstring>

#include "kernel.h"

namespace {

// Opens the composite for mode when index lies inside it and its data are
// 32-bit entries; null with the error recorded.
ImgAccessor* openMembers(ImgContext context, ImgObject composite, std::int32_t index, const char* mode) {
  const ImgObjectRecord* r = imgCheckObject(context, composite);
  if (!r) return nullptr;
  // Checked before any data is opened, because the callers turn index straight into a byte offset:
  // xDimension 3 allows 0 to 2.
  if (index < 0 || index >= r->attributes.xDimension) {
    imgReportError(context, IPI_OUT_OF_RANGE);
    return nullptr;
  }
  ImgAccessor* accessor = imgOpenAccessor(context, composite, mode, 1, nullptr, 0);
  if (accessor && accessor->dataType != IPI_INTEGER32) {
    imgReportError(context, IPI_MISMATCH_DATA_TYPE);
    // The accessor is already open when the type is checked, so it must be closed before giving
    // up.
    imgCloseAccessor(context, accessor);
    return nullptr;
  }
  return accessor;
}

}  // namespace

// Null can mean a failure or a stored id of 0; the context's last error helps to tell them apart.
ZUN_EXPORT ImgObject Ipi010(ImgContext context, ImgObject composite, std::int32_t index) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return nullptr;
  ImgAccessor* accessor = openMembers(context, composite, index, "r");
  if (!accessor) return nullptr;
  std::uint32_t id = 0;
  if (const std::uint8_t* line = imgLineForRead(context, accessor->dataView, 0)) {
    // Copied bytewise, as the line pointer need not be aligned for 32-bit access. Index 2 reads
    // bytes 8 to 11.
    std::memcpy(&id, line + static_cast<std::size_t>(index) * sizeof id, sizeof id);
  }
  imgCloseAccessor(context, accessor);
  return reinterpret_cast<ImgObject>(static_cast<std::uintptr_t>(id));
}

ZUN_EXPORT int Ipi011(ImgContext context, ImgObject member, ImgObject composite, std::int32_t index) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  ImgAccessor* accessor = openMembers(context, composite, index, "w");
  if (!accessor) return Ipi003b(context);
  int result = IPI_NO_ERROR;
  std::uint8_t* line = imgLineForWrite(context, accessor->dataView, 0);
  if (line) {
    const auto id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(member));
    // Replaces four bytes of the line only. For an existing file imgLineForWrite has read the line
    // first, so the commit writes the other members back unchanged.
    std::memcpy(line + static_cast<std::size_t>(index) * sizeof id, &id, sizeof id);
  }
  // The error code is fetched before the accessor is closed, so closing cannot change what is
  // returned.
  if (!line || !imgCommitLine(context, accessor->dataView, 0)) result = Ipi003b(context);
  imgCloseAccessor(context, accessor);
  return result;
}
