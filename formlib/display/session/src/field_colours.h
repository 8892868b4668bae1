// The fields' own colours given back at the end of an input request, and
// the error emphasis of fields that fail their exit checks
// (docs/display-dde.md).
#pragma once

#include "window_layer.h"

// Shows the fields of the scope that carry an error mark in the error
// emphasis and moves the input to the first of them (completion kind 48):
// the result of the next-field step, -1 on failure.
LONG MdfShowErrorFields(PCT* io);
