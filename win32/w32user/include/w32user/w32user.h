// The public header of the Windows stand-in layer's windows library: classes
// and windows, message queues, input and the system metrics, headless.
#pragma once

#include "w32base/w32base.h"
#include "w32user/caret.h"
#include "w32user/clipboard.h"
#include "w32user/commctrl.h"
#include "w32user/controls.h"
#include "w32user/cursor.h"
#include "w32user/dde.h"
#include "w32user/dialogs.h"
#include "w32user/geometry.h"
#include "w32user/imm.h"
#include "w32user/keyboard.h"
#include "w32user/messages.h"
#include "w32user/menu.h"
#include "w32user/metrics.h"
#include "w32user/msgbox.h"
#include "w32user/sound.h"
#include "w32user/testapi.h"
#include "w32user/windows.h"
