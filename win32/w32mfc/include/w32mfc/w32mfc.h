// The class library of the Windows stand-in layer: window, control,
// application and dialog objects that the system's classes derive from.
// Texts are std::string holding code page 932 bytes.
#pragma once

#include "w32mfc/application.h"
#include "w32mfc/common_controls.h"
#include "w32mfc/controls.h"
#include "w32mfc/dialog.h"
#include "w32mfc/window.h"
