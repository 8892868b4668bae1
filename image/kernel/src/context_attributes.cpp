// The 28 implementation and state attributes of a context (Ipi007, Ipi008).
#include <cstring>

#include "kernel.h"

namespace {

// One table ties each attribute name to a member of ImgContextAttributes and an initial value, and
// the rest of the code walks it. imgSetContextDefaults stores the initial values. Ipi007 and
// Ipi008 share forEachContextPair, which checks the context, looks up the name of each pair and
// hands the field to a small lambda that reads or stores it. Ipi007a and Ipi008a wrap a single
// pair and go through the array forms, so they follow the same checks.
struct ContextAttribute {
  const char* name;
  std::int32_t ImgContextAttributes::*field;
  std::int32_t initial;
};

constexpr std::int32_t kNoLimit = 2147483647;

// In the order in which the context holds them.
constexpr ContextAttribute kContextAttributes[] = {
    {"booleanPrecision", &ImgContextAttributes::booleanPrecision, 1},
    {"nonnegativeIntegerPrecision", &ImgContextAttributes::nonnegativeIntegerPrecision, 8},
    {"signedIntegerPrecision", &ImgContextAttributes::signedIntegerPrecision, 16},
    {"realArithmeticPrecision", &ImgContextAttributes::realArithmeticPrecision, 32},
    {"complexArithmeticPrecision", &ImgContextAttributes::complexArithmeticPrecision, 64},
    {"boundaryCondition", &ImgContextAttributes::boundaryCondition, 231},
    {"colourQuantization", &ImgContextAttributes::colourQuantization, 211},
    {"comformanceProfile", &ImgContextAttributes::comformanceProfile, 86},
    {"errorDiffusion", &ImgContextAttributes::errorDiffusion, 85},
    {"errorReportingState", &ImgContextAttributes::errorReportingState, 0},
    {"indexAssignmentState", &ImgContextAttributes::indexAssignmentState, 0},
    {"interpolation", &ImgContextAttributes::interpolation, 191},
    {"matchPointState", &ImgContextAttributes::matchPointState, 0},
    {"morphologicalOperation", &ImgContextAttributes::morphologicalOperation, 0},
    {"operationalState", &ImgContextAttributes::operationalState, IPI_STATE_OPEN_CODE},
    {"realArithmeticImplementation", &ImgContextAttributes::realArithmeticImplementation, 161},
    {"roiState", &ImgContextAttributes::roiState, 0},
    {"synchronicityState", &ImgContextAttributes::synchronicityState, 1},
    {"thresholdRamp", &ImgContextAttributes::thresholdRamp, 42},
    {"byteBoundary", &ImgContextAttributes::byteBoundary, 0},
    {"progressive", &ImgContextAttributes::progressive, 0},
    {"interlacePass", &ImgContextAttributes::interlacePass, 1},
    {"debugState", &ImgContextAttributes::debugState, 0},
    {"xDimensionLimit", &ImgContextAttributes::xDimensionLimit, kNoLimit},
    {"yDimensionLimit", &ImgContextAttributes::yDimensionLimit, kNoLimit},
    {"zDimensionLimit", &ImgContextAttributes::zDimensionLimit, kNoLimit},
    {"tDimensionLimit", &ImgContextAttributes::tDimensionLimit, kNoLimit},
    {"bDimensionLimit", &ImgContextAttributes::bDimensionLimit, kNoLimit},
};
// Adding or dropping a table row means changing this number too. A member without a row gets no
// initial value here and cannot be reached by name.
static_assert(sizeof kContextAttributes / sizeof kContextAttributes[0] == 28);

const ContextAttribute* findContextAttribute(const char* name) {
  // A null name counts as unknown, which also keeps it away from strcmp. The match is exact, so
  // callers must spell a name just as the table does.
  if (!name) return nullptr;
  for (const ContextAttribute& attribute : kContextAttributes) {
    if (std::strcmp(attribute.name, name) == 0) return &attribute;
  }
  return nullptr;
}

// Reads (Ipi007) or stores (Ipi008) each pair in order; an unknown name
// records 18 and stops there.
template <class Visit>
int forEachContextPair(ImgContext context, const ImgAttr* attributes, int count, Visit visit) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  // A count of zero or less touches no pair and reports success.
  for (int i = 0; i < count; ++i) {
    const ContextAttribute* attribute = findContextAttribute(attributes[i].name);
    if (!attribute) {
      // Nothing is rolled back. With three pairs of which the second is unknown, the first has
      // taken effect and the third is not looked at.
      imgReportError(context, IPI_OUT_OF_RANGE);
      return IPI_OUT_OF_RANGE;
    }
    // The field is passed as an lvalue, so a visitor that takes a reference can store into it.
    visit(context->attributes.*(attribute->field), attributes[i].value);
  }
  return IPI_NO_ERROR;
}

}  // namespace

void imgSetContextDefaults(ImgContextAttributes* attributes) {
  for (const ContextAttribute& attribute : kContextAttributes) attributes->*(attribute.field) = attribute.initial;
}

ZUN_EXPORT int Ipi007(ImgContext context, const ImgAttr* attributes, int count) {
  return forEachContextPair(context, attributes, count, [](std::int32_t field, std::intptr_t target) {
    // The pair's value is the address of a 32-bit integer to fill. A zero address is skipped,
    // though its name must still be known.
    if (target) *reinterpret_cast<std::int32_t*>(target) = field;
  });
}

ZUN_EXPORT std::int32_t Ipi007a(ImgContext context, const char* name) {
  // This 0 is what the caller gets when the lookup fails, so it looks the same as an attribute
  // whose value is 0.
  std::int32_t value = 0;
  const ImgAttr pair{name, reinterpret_cast<std::intptr_t>(&value)};
  Ipi007(context, &pair, 1);
  return value;
}

ZUN_EXPORT int Ipi008(ImgContext context, const ImgAttr* attributes, int count) {
  return forEachContextPair(context, attributes, count,
                            [](std::int32_t& field, std::intptr_t value) { field = static_cast<std::int32_t>(value); });
}

ZUN_EXPORT int Ipi008a(ImgContext context, const char* name, std::int32_t value) {
  const ImgAttr pair{name, value};
  return Ipi008(context, &pair, 1);
}
