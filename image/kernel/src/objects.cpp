// Objects: creation from a class template or a parent (Ipi000 and its class
// wrappers), deletion with reuse of dead records (Ipi002), the queries
// Ipi097, Ipi098 and Ipi099, and the release of an object's data.
#include <cstring>

#include "kernel.h"
#include "w32base/files.h"
#include "w32base/memory.h"

namespace {

bool isImageClass(ImgClass c) {
  return c == imgClass(IPI_COLOUR_IMAGE) || c == imgClass(IPI_GENERIC_IMAGE) || c == imgClass(IPI_MONOCHROME_IMAGE);
}

// A child has its parent's class, or an image parent has an image, a region
// of interest or a spectrum child.
bool childClassAllowed(ImgClass parent, ImgClass child) {
  if (parent == child) return true;
  if (!isImageClass(parent)) return false;
  return isImageClass(child) || child == imgClass(IPI_ROI) || child == imgClass(IPI_POWER_SPECTRUM_ARRAY) ||
         child == imgClass(IPI_TRANSFER_FUNCTION_ARRAY) || child == imgClass(IPI_WINDOW_FUNCTION_ARRAY);
}

// The first dead record of the chain, or a new zeroed record appended to it.
ImgObjectRecord* takeRecord(ImgObjectRecord** chain) {
  ImgObjectRecord** link = chain;
  for (; *link; link = &(*link)->next) {
    if (!(*link)->alive) return *link;
  }
  auto* record = static_cast<ImgObjectRecord*>(imgHeapAlloc(sizeof(ImgObjectRecord)));
  if (record) *link = record;
  return record;
}

void adjustTemplate(ImgContext context, ImgObjectRecord* record) {
  ImgAttributes& a = record->attributes;
  const ImgContextAttributes& c = context->attributes;
  if (record->objectClass == imgClass(IPI_DITHER_ARRAY)) {
    a.dataType = IPI_NONNEGATIVE;
    a.dataPrecision = c.nonnegativeIntegerPrecision;
    a.xDimension = 4;
    a.yDimension = 4;
    a.scaleFactor = 16;
  } else if (record->objectClass == imgClass(IPI_MASK_ARRAY)) {
    a.dataType = IPI_NONNEGATIVE;
    a.dataPrecision = c.nonnegativeIntegerPrecision;
  } else if (record->objectClass == imgClass(IPI_WINDOW_FUNCTION_ARRAY)) {
    a.dataType = IPI_REAL;
    a.dataPrecision = c.realArithmeticPrecision;
  }
}

// A child takes its parent's description but none of its data: no caller
// memory, file, library memory (neither the address nor the block's handle,
// which stays the parent's alone) and no format until the group is copied.
void takeParentAttributes(ImgContext context, ImgObjectRecord* record, const ImgObjectRecord* parent) {
  ImgAttributes& a = record->attributes;
  const ImgContextAttributes& c = context->attributes;
  a = parent->attributes;
  a.applicationAddressSpace = nullptr;
  a.fileFormat = 0;
  a.fileName = nullptr;
  a.workSpace = nullptr;
  a.workSpaceHandle = nullptr;
  const ImgClass cls = record->objectClass;
  if (cls == imgClass(IPI_COLOUR_IMAGE)) {
    a.zDimension = 1;
    a.tDimension = 1;
  } else if (cls == imgClass(IPI_MONOCHROME_IMAGE)) {
    a.zDimension = 1;
    a.tDimension = 1;
    a.bDimension = 1;
  } else if (cls == imgClass(IPI_ROI)) {
    a.dataType = IPI_NONNEGATIVE;
    a.dataPrecision = c.nonnegativeIntegerPrecision;
  } else if (cls == imgClass(IPI_POWER_SPECTRUM_ARRAY) || cls == imgClass(IPI_TRANSFER_FUNCTION_ARRAY)) {
    a.dataType = IPI_COMPLEX;
    a.dataPrecision = c.complexArithmeticPrecision;
  } else if (cls == imgClass(IPI_WINDOW_FUNCTION_ARRAY)) {
    a.dataType = IPI_REAL;
    a.dataPrecision = c.realArithmeticPrecision;
  }
}

// A fresh id that no live object of the context holds (the counter may have
// wrapped in a long-running process).
std::uint32_t freshId(ImgContext context) {
  std::uint32_t id = imgNextObjectId();
  while (imgLookupObject(context, id)) id = imgNextObjectId();
  return id;
}

// A growable stack of records on the process heap, for the name search.
class RecordStack {
 public:
  ~RecordStack() { imgHeapFree(items_); }
  bool push(ImgObjectRecord* record) {
    if (!record) return true;
    if (count_ == capacity_) {
      const std::size_t capacity = capacity_ ? capacity_ * 2 : 32;
      auto* items = static_cast<ImgObjectRecord**>(imgHeapAlloc(capacity * sizeof(ImgObjectRecord*)));
      if (!items) return false;
      if (count_) std::memcpy(items, items_, count_ * sizeof(ImgObjectRecord*));
      imgHeapFree(items_);
      items_ = items;
      capacity_ = capacity;
    }
    items_[count_++] = record;
    return true;
  }
  bool empty() const { return count_ == 0; }
  ImgObjectRecord* pop() { return items_[--count_]; }

 private:
  ImgObjectRecord** items_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace

ImgObjectRecord* imgCheckObject(ImgContext context, ImgObject object) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return nullptr;
  const auto number = reinterpret_cast<std::uintptr_t>(object);
  ImgObjectRecord* record =
      number <= UINT32_MAX ? imgLookupObject(context, static_cast<std::uint32_t>(number)) : nullptr;
  if (!record || !record->alive) {
    imgReportError(context, IPI_INVALID_INSTANCE);
    return nullptr;
  }
  return record;
}

void imgReleaseData(ImgContext context, ImgObjectRecord* object) {
  ImgAttributes& a = object->attributes;
  imgHeapFree(object->name);
  object->name = nullptr;
  // The library's temporary file goes with the object, whether or not its
  // data was complete; one that cannot be deleted is reported, and the rest
  // of the object's data is released all the same.
  if ((object->flags & IPI_FLAG_TMPNAM) && a.fileName && !DeleteFileA(a.fileName)) {
    imgReportError(context, IPI_SYSTEM_ERROR);
  }
  object->flags &= ~IPI_FLAG_TMPNAM;
  imgHeapFree(a.fileName);  // the library's copy, whatever the repository
  a.fileName = nullptr;
  if (a.repository == IPI_LIBRARY_MEMORY && a.workSpace) {
    GlobalUnlock(a.workSpaceHandle);
    GlobalFree(a.workSpaceHandle);
    a.workSpace = nullptr;
    a.workSpaceHandle = nullptr;
  }
  imgFreeFormatInfo(context, object);
  object->flags &= ~IPI_FLAG_INITED;
}

void imgFreeObjectTree(ImgContext context, ImgObjectRecord* record) {
  while (record) {
    ImgObjectRecord* next = record->next;
    imgFreeObjectTree(context, record->firstChild);
    imgUnregisterObject(context, record->id);
    imgReleaseData(context, record);
    imgHeapFree(record);
    record = next;
  }
}

ZUN_EXPORT ImgObject Ipi000(ImgContext context, const char* name, ImgClass objectClass, ImgObject parent,
                            const ImgAttr* attributes, int count) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return nullptr;
  if (!imgIsClass(objectClass)) {
    imgReportError(context, IPI_INCORRECT_CLASS);
    return nullptr;
  }
  ImgObjectRecord* parentRecord = nullptr;
  if (parent) {
    parentRecord = imgCheckObject(context, parent);
    if (!parentRecord) return nullptr;
    if (!childClassAllowed(parentRecord->objectClass, objectClass)) {
      imgReportError(context, IPI_MISMATCH_CLASS);
      return nullptr;
    }
  }
  ImgObjectRecord* record = takeRecord(parentRecord ? &parentRecord->firstChild : &context->firstObject);
  if (!record) {
    imgReportError(context, IPI_SYSTEM_ERROR);
    return nullptr;
  }
  bool nameFailed = false;
  record->name = imgCopyText(name, &nameFailed);
  record->id = nameFailed ? 0 : freshId(context);
  if (nameFailed || !imgRegisterObject(context, record)) {
    imgHeapFree(record->name);
    record->name = nullptr;
    record->id = 0;
    imgReportError(context, IPI_SYSTEM_ERROR);
    return nullptr;
  }
  record->alive = 1;
  record->flags = 0;
  record->objectClass = objectClass;
  record->parent = parentRecord;
  record->formatInfo = nullptr;
  if (parentRecord) {
    takeParentAttributes(context, record, parentRecord);
    imgInheritFormatInfo(context, record, parentRecord);
  } else {
    record->attributes = objectClass->defaults;
    adjustTemplate(context, record);
  }
  if (attributes && count > 0) imgApplyAttributes(context, record, attributes, count, ImgApplyPass{});
  return imgHandleOf(record);
}

#define IPI_CLASS_WRAPPER(function, index)                                                                         \
  ZUN_EXPORT ImgObject function(ImgContext context, const char* name, ImgObject parent, const ImgAttr* attributes, \
                                int count) {                                                                       \
    return Ipi000(context, name, imgClass(index), parent, attributes, count);                                      \
  }

IPI_CLASS_WRAPPER(Ipi000a, IPI_COLOUR_IMAGE)
IPI_CLASS_WRAPPER(Ipi000b, IPI_GENERIC_IMAGE)
IPI_CLASS_WRAPPER(Ipi000c, IPI_MONOCHROME_IMAGE)
IPI_CLASS_WRAPPER(Ipi000d, IPI_HISTOGRAM)
IPI_CLASS_WRAPPER(Ipi000e, IPI_LOOKUP_TABLE)
IPI_CLASS_WRAPPER(Ipi000f, IPI_MATRIX)
IPI_CLASS_WRAPPER(Ipi000g, IPI_DITHER_ARRAY)
IPI_CLASS_WRAPPER(Ipi000h, IPI_IMPULSE_RESPONSE_ARRAY)
IPI_CLASS_WRAPPER(Ipi000i, IPI_MASK_ARRAY)
IPI_CLASS_WRAPPER(Ipi000j, IPI_ROI)
IPI_CLASS_WRAPPER(Ipi000k, IPI_POWER_SPECTRUM_ARRAY)
IPI_CLASS_WRAPPER(Ipi000l, IPI_TRANSFER_FUNCTION_ARRAY)
IPI_CLASS_WRAPPER(Ipi000m, IPI_WINDOW_FUNCTION_ARRAY)
IPI_CLASS_WRAPPER(Ipi000n, IPI_TUPLE)
IPI_CLASS_WRAPPER(Ipi000z, IPI_COMPOSITE_ID_ARRAY)

ZUN_EXPORT int Ipi002(ImgContext context, ImgObject object) {
  ImgObjectRecord* record = imgCheckObject(context, object);
  if (!record) return Ipi003b(context);
  record->alive = 0;
  imgUnregisterObject(context, record->id);
  record->id = 0;
  imgReleaseData(context, record);
  imgFreeObjectTree(context, record->firstChild);
  record->firstChild = nullptr;
  return IPI_NO_ERROR;
}

ZUN_EXPORT ImgClass Ipi097(ImgContext context, ImgObject object) {
  const ImgObjectRecord* record = imgCheckObject(context, object);
  return record ? record->objectClass : nullptr;
}

ZUN_EXPORT ImgObject Ipi098(ImgContext context, ImgObject object) {
  const ImgObjectRecord* record = imgCheckObject(context, object);
  return record ? imgHandleOf(record->parent) : nullptr;
}

// The walk visits a record, then the records after it in its chain with
// their descendants, then its own descendants.
ZUN_EXPORT ImgObject Ipi099(ImgContext context, ImgObject start, const char* name) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return nullptr;
  ImgObjectRecord* first = context->firstObject;
  if (start) {
    first = imgCheckObject(context, start);
    if (!first) return nullptr;
  }
  RecordStack pending;
  bool pushed = pending.push(first);
  while (pushed && !pending.empty()) {
    ImgObjectRecord* record = pending.pop();
    if (record->alive && record->name && name && std::strcmp(record->name, name) == 0) return imgHandleOf(record);
    pushed = pending.push(record->firstChild) && pending.push(record->next);
  }
  imgReportError(context, pushed ? IPI_INVALID_INSTANCE : IPI_SYSTEM_ERROR);
  return nullptr;
}
