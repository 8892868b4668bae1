// The public header of the Windows stand-in layer's base library: the
// kernel and advapi subset that the system calls, with Windows names and
// semantics, on POSIX.
#pragma once

#include "w32base/types.h"
#include "w32base/errors.h"
#include "w32base/memory.h"
#include "w32base/files.h"
#include "w32base/sync.h"
#include "w32base/module.h"
#include "w32base/psapi.h"
#include "w32base/registry.h"
#include "w32base/eventlog.h"
#include "w32base/process.h"
#include "w32base/shell.h"
#include "w32base/shellfolders.h"
#include "w32base/security.h"
#include "w32base/text.h"
#include "w32base/env.h"
#include "w32base/format.h"
#include "w32base/volume.h"
#include "w32base/faults.h"
#include "w32base/testapi.h"
