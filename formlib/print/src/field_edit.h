// Field value editing.
#pragma once

#include "code_conversion.h"
