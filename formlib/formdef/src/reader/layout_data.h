// The built-in record layouts and field templates (see layout_data.cpp).
#pragma once

#include "reader.h"

namespace fdr {

constexpr int kBuiltinTemplateCount = 382;
static_assert(kBuiltinTemplateCount <= kTemplateCount);
extern const Layout kBuiltinLayouts[kLayoutCount];
extern const Template kBuiltinTemplates[kBuiltinTemplateCount];

}  // namespace fdr
