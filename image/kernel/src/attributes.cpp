// The generic attributes of an object (Ipi005, Ipi006): names and aliases,
// what setting each does besides storing, and the hand-over of every other
// name to the object's file-format group.
#include <cstring>

#include "kernel.h"

namespace {

// Where a generic attribute lives and what setting it does besides storing.
enum class Slot { Word, Address, CallerHandle, MemoryHandle, Id, FileName, Inited, Tmpnam };
// Only None leaves the inited flag alone: setGeneric clears it after storing a word with
// ClearsInited or DataType. FileFormat branches off to setFileFormat before the store.
enum class Effect { None, ClearsInited, DataType, FileFormat };

// Only the member pointer that matches slot is set. The others are null, and rows built by
// special() leave all three null, so code must switch on slot before it applies a pointer to an
// object.
struct GenericAttribute {
  const char* name;
  Slot slot;
  Effect effect;
  std::int32_t ImgAttributes::*word;  // Slot::Word
  void* ImgAttributes::*address;      // Slot::Address
  std::uint32_t ImgAttributes::*id;   // Slot::Id
};

// Word rows alone can carry an effect; the other builders fix it to None, and setGeneric looks at
// effect only in its Word case.
constexpr GenericAttribute word(const char* name, std::int32_t ImgAttributes::*field, Effect effect = Effect::None) {
  return {name, Slot::Word, effect, field, nullptr, nullptr};
}
constexpr GenericAttribute address(const char* name, void* ImgAttributes::*field) {
  return {name, Slot::Address, Effect::None, nullptr, field, nullptr};
}
constexpr GenericAttribute id(const char* name, std::uint32_t ImgAttributes::*field) {
  return {name, Slot::Id, Effect::None, nullptr, nullptr, field};
}
// For values that need code of their own in readGeneric and setGeneric, so a new slot needs a case
// in both switches.
constexpr GenericAttribute special(const char* name, Slot slot) {
  return {name, slot, Effect::None, nullptr, nullptr, nullptr};
}

// Carried by the attributes whose change means the object no longer counts as inited. Storing the
// same value again clears the flag too, as the old value is not compared.
constexpr Effect kLayout = Effect::ClearsInited;

// Searched in this order; aliases sit beside the names they stand for.
constexpr GenericAttribute kGenericAttributes[] = {
    address("applicationAddressSpace", &ImgAttributes::applicationAddressSpace),
    word("bitOrder", &ImgAttributes::bitOrder),
    word("byteOrder", &ImgAttributes::byteOrder),
    word("colourSpace", &ImgAttributes::colourSpace),
    word("compression", &ImgAttributes::compression, kLayout),
    word("compressionMethod", &ImgAttributes::compression, kLayout),
    word("k", &ImgAttributes::k),
    word("eolState", &ImgAttributes::eolState),
    word("predictor", &ImgAttributes::eolState),
    word("dataPrecision", &ImgAttributes::dataPrecision, kLayout),
    word("dataType", &ImgAttributes::dataType, Effect::DataType),
    word("fileFormat", &ImgAttributes::fileFormat, Effect::FileFormat),
    special("fileName", Slot::FileName),
    word("jIndexAssignment", &ImgAttributes::jIndexAssignment),
    word("kIndexAssignment", &ImgAttributes::kIndexAssignment),
    word("lIndexAssignment", &ImgAttributes::lIndexAssignment),
    word("mIndexAssignment", &ImgAttributes::mIndexAssignment),
    word("nIndexAssignment", &ImgAttributes::nIndexAssignment),
    word("repository", &ImgAttributes::repository),
    id("lut", &ImgAttributes::lut),
    id("roi", &ImgAttributes::roi),
    word("samplingFactor", &ImgAttributes::samplingFactor),
    word("scaleFactor", &ImgAttributes::scaleFactor),
    word("quarityFactor", &ImgAttributes::scaleFactor),
    word("size", &ImgAttributes::size),
    word("xDimension", &ImgAttributes::xDimension, kLayout),
    word("entries", &ImgAttributes::xDimension, kLayout),
    word("yDimension", &ImgAttributes::yDimension, kLayout),
    word("zDimension", &ImgAttributes::zDimension, kLayout),
    word("tDimension", &ImgAttributes::tDimension, kLayout),
    word("bDimension", &ImgAttributes::bDimension, kLayout),
    word("xMatchPoint", &ImgAttributes::xMatchPoint),
    word("yMatchPoint", &ImgAttributes::yMatchPoint),
    word("zMatchPoint", &ImgAttributes::zMatchPoint),
    word("tMatchPoint", &ImgAttributes::tMatchPoint),
    word("bMatchPoint", &ImgAttributes::bMatchPoint),
    address("workSpace", &ImgAttributes::workSpace),
    special("applAddressSpaceHandle", Slot::CallerHandle),
    special("workSpaceHandle", Slot::MemoryHandle),
    word("pixelInterpretation", &ImgAttributes::pixelInterpretation),
    word("widthByteBoundary", &ImgAttributes::widthByteBoundary),
    word("compressionLevel", &ImgAttributes::compressionLevel),
    word("filter", &ImgAttributes::filter),
    special("inited", Slot::Inited),
    special("tmpnam", Slot::Tmpnam),
};

// Exact, case-sensitive match. An alias has its own row with the same member pointer, so "entries"
// reads and writes xDimension. Null means the name is not generic, and callers then pass it to the
// format group. The name must not be null, which both callers check first.
const GenericAttribute* findGeneric(const char* name) {
  for (const GenericAttribute& attribute : kGenericAttributes) {
    if (std::strcmp(attribute.name, name) == 0) return &attribute;
  }
  return nullptr;
}

// 32-bit words are sign-extended; ids are unsigned, so that the value reads
// back as the object's handle.
std::intptr_t readGeneric(const ImgObjectRecord& object, const GenericAttribute& attribute) {
  const ImgAttributes& a = object.attributes;
  switch (attribute.slot) {
    case Slot::Word:
      return a.*(attribute.word);
    case Slot::Address:
      return reinterpret_cast<std::intptr_t>(a.*(attribute.address));
    case Slot::CallerHandle:
      return a.applAddressSpaceHandle;
    case Slot::MemoryHandle:
      return reinterpret_cast<std::intptr_t>(a.workSpaceHandle);
    case Slot::Id:
      return static_cast<std::intptr_t>(a.*(attribute.id));
    case Slot::FileName:
      // This is the object's own string and not a copy, so the caller must not free it.
      return reinterpret_cast<std::intptr_t>(a.fileName);
    case Slot::Inited:
      // Reduced to 1 or 0, whatever bit the flag occupies.
      return (object.flags & IPI_FLAG_INITED) ? 1 : 0;
    case Slot::Tmpnam:
      return (object.flags & IPI_FLAG_TMPNAM) ? 1 : 0;
  }
  return 0;
}

// The precision a data type takes from the context; 175 and unknown codes
// keep the object's.
bool precisionOf(const ImgContextAttributes& c, ImgDataType type, std::int32_t* precision) {
  switch (type) {
    case IPI_BOOLEAN:
      *precision = c.booleanPrecision;
      return true;
    case IPI_NONNEGATIVE:
      *precision = c.nonnegativeIntegerPrecision;
      return true;
    case IPI_SIGNED:
      *precision = c.signedIntegerPrecision;
      return true;
    case IPI_REAL:
      *precision = c.realArithmeticPrecision;
      return true;
    case IPI_COMPLEX:
      *precision = c.complexArithmeticPrecision;
      return true;
    default:
      // The target is left untouched here, which is how the object's dataPrecision survives;
      // setGeneric does not look at the result.
      return false;
  }
}

// "fileName" is taken once; the object owns its copy.
int setFileName(ImgContext context, ImgObjectRecord* object, std::intptr_t value) {
  // A later name is ignored but still reported as success. This also lets the repeated pass of
  // setFileFormat meet the same "fileName" entry again without a second copy replacing, and
  // leaking, the first.
  if (object->attributes.fileName) return IPI_NO_ERROR;
  // A separate flag tells a failed copy from a null result, which alone need not mean failure.
  bool failed = false;
  object->attributes.fileName = imgCopyText(reinterpret_cast<const char*>(value), &failed);
  if (failed) {
    imgReportError(context, IPI_SYSTEM_ERROR);
    return IPI_SYSTEM_ERROR;
  }
  return IPI_NO_ERROR;
}

// A new "fileFormat" replaces the group; the array is then applied once more,
// so that group attributes placed before "fileFormat" reach the new group.
int setFileFormat(ImgContext context, ImgObjectRecord* object, std::int32_t value, const ImgAttr* attributes, int count,
                  ImgApplyPass pass) {
  // The repeated pass meets the same "fileFormat" entry, so without the first test it could start
  // over again. Take a group attribute at index 0 and "fileFormat" at index 1: index 0 goes to the
  // old group, index 1 swaps the group and runs both entries again, and this time index 0 reaches
  // the new group while index 1 returns here. An unchanged format keeps its group and the values
  // in it.
  if (pass.repeated || value == object->attributes.fileFormat) return IPI_NO_ERROR;
  if (!imgAllocateFormatInfo(context, object, value)) {
    imgReportError(context, IPI_SYSTEM_ERROR);
    return IPI_SYSTEM_ERROR;
  }
  if (value == 0 || !attributes) return IPI_NO_ERROR;
  // The nested pass covers the whole array, after which the outer loop carries on behind
  // "fileFormat". Entries placed after it are therefore applied twice, so setting an attribute has
  // to be repeatable. skipStripsCount is handed on unchanged.
  return imgApplyAttributes(context, object, attributes, count, ImgApplyPass{true, pass.skipStripsCount});
}

// Stores one value. The array, its count and the pass are needed only for "fileFormat", which may
// have to apply the whole array again.
int setGeneric(ImgContext context, ImgObjectRecord* object, const GenericAttribute& attribute, std::intptr_t value,
               const ImgAttr* attributes, int count, ImgApplyPass pass) {
  ImgAttributes& a = object->attributes;
  // Keeps the low 32 bits: -1 stays -1 and reads back as -1, while 0x100000005 on a 64-bit build
  // becomes 5.
  const auto word = static_cast<std::int32_t>(value);
  switch (attribute.slot) {
    case Slot::Word:
      // Returns before the store below, so the new format number is not written by this function,
      // and setFileFormat can still compare it with the old one.
      if (attribute.effect == Effect::FileFormat) return setFileFormat(context, object, word, attributes, count, pass);
      a.*(attribute.word) = word;
      // The order of entries matters: "dataPrecision" 16 followed by "dataType" IPI_REAL ends with
      // the context's real precision, while the reverse order ends with 16.
      if (attribute.effect == Effect::DataType) precisionOf(context->attributes, word, &a.dataPrecision);
      // An "inited" entry of 1 must come after the layout attributes in the same array, or they
      // clear it again.
      if (attribute.effect != Effect::None) object->flags &= ~IPI_FLAG_INITED;
      return IPI_NO_ERROR;
    case Slot::Address:
      a.*(attribute.address) = reinterpret_cast<void*>(value);
      return IPI_NO_ERROR;
    case Slot::CallerHandle:
      a.applAddressSpaceHandle = value;
      return IPI_NO_ERROR;
    case Slot::MemoryHandle:
      a.workSpaceHandle = reinterpret_cast<HGLOBAL>(value);
      return IPI_NO_ERROR;
    case Slot::Id:
      // Only the low 32 bits of the handle are kept. applyRequests widens roi back with zeros, so
      // a handle has to fit in 32 bits to survive the round trip.
      a.*(attribute.id) = static_cast<std::uint32_t>(value);
      return IPI_NO_ERROR;
    case Slot::FileName:
      return setFileName(context, object, value);
    case Slot::Inited:
      // Any nonzero value sets the flag.
      if (value) {
        object->flags |= IPI_FLAG_INITED;
      } else {
        object->flags &= ~IPI_FLAG_INITED;
      }
      return IPI_NO_ERROR;
    case Slot::Tmpnam:  // read only
      // The value is dropped without an error, so the entries after it are still applied.
      return IPI_NO_ERROR;
  }
  return IPI_NO_ERROR;
}

}  // namespace

// Applies the entries in array order, later ones overriding earlier ones. Nothing is rolled back:
// when an entry fails, those before it stay set and those after it are not reached. With a count
// of 0 the array is not touched and may be null.
int imgApplyAttributes(ImgContext context, ImgObjectRecord* object, const ImgAttr* attributes, int count,
                       ImgApplyPass pass) {
  for (int i = 0; i < count; ++i) {
    const char* name = attributes[i].name;
    if (!name) continue;
    const GenericAttribute* generic = findGeneric(name);
    // Both branches get the whole array besides the single value, because a format change has to
    // run through it again.
    const int result = generic ? setGeneric(context, object, *generic, attributes[i].value, attributes, count, pass)
                               : imgSetFormatEntry(context, object, name, attributes[i].value, attributes, count, pass);
    if (result != IPI_NO_ERROR) return result;
  }
  return IPI_NO_ERROR;
}

// Treats the pair as an array of one. For "fileFormat" the repeated pass then finds only that
// entry and ends at once.
int imgSetAttribute(ImgContext context, ImgObjectRecord* object, const char* name, std::intptr_t value) {
  const ImgAttr pair{name, value};
  return imgApplyAttributes(context, object, &pair, 1, ImgApplyPass{});
}

// Here the value of each pair is the address that receives the result. A full intptr_t is written
// even for a 32-bit attribute, so the target must have that size. Pairs with a null name or
// address are skipped.
ZUN_EXPORT int Ipi005(ImgContext context, ImgObject object, const ImgAttr* attributes, int count) {
  const ImgObjectRecord* record = imgCheckObject(context, object);
  if (!record) return Ipi003b(context);
  for (int i = 0; i < count; ++i) {
    const char* name = attributes[i].name;
    auto* target = reinterpret_cast<std::intptr_t*>(attributes[i].value);
    if (!name || !target) continue;
    if (const GenericAttribute* generic = findGeneric(name)) {
      *target = readGeneric(*record, *generic);
    } else {
      // Whatever the group does with the name, the call goes on and still ends with IPI_NO_ERROR.
      imgGetFormatEntry(record, name, target);
    }
  }
  return IPI_NO_ERROR;
}

// The result starts at 0, so a refused object or a null name gives 0, which looks the same as a
// stored 0.
ZUN_EXPORT std::intptr_t Ipi005a(ImgContext context, ImgObject object, const char* name) {
  std::intptr_t value = 0;
  const ImgAttr pair{name, reinterpret_cast<std::intptr_t>(&value)};
  Ipi005(context, object, &pair, 1);
  return value;
}

ZUN_EXPORT int Ipi006(ImgContext context, ImgObject object, const ImgAttr* attributes, int count) {
  ImgObjectRecord* record = imgCheckObject(context, object);
  if (!record) return Ipi003b(context);
  // A null array counts as nothing to set. It has to be caught here, since imgApplyAttributes
  // reads the array whenever count is above 0.
  return attributes ? imgApplyAttributes(context, record, attributes, count, ImgApplyPass{}) : IPI_NO_ERROR;
}

ZUN_EXPORT int Ipi006a(ImgContext context, ImgObject object, const char* name, std::intptr_t value) {
  const ImgAttr pair{name, value};
  return Ipi006(context, object, &pair, 1);
}
