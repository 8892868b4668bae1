// The public header of the Windows stand-in layer's COM library, served
// under the module names ole32, oleaut32 and olepro32.
#pragma once

#include "w32com/automation.h"
#include "w32com/categories.h"
#include "w32com/com.h"
#include "w32com/connection.h"
#include "w32com/objects.h"
#include "w32com/stream.h"
#include "w32com/typelib.h"
