// The guard around the I/O-window calls of the router. Linux has no
// structured exceptions: the engine's fault filter (the layer's unhandled
// exception filter, run from the fault signal) writes the exception dump for
// a fault inside a guarded call of its thread and then passes the fault on.
#pragma once

#include "window_layer.h"

// Sets the engine's filter, keeping the one set before it; and puts that one
// back.
void MdwInstallFaultFilter();
void MdwRemoveFaultFilter();

// Marks the I/O-window call that the router makes on this thread for as long
// as it lives (guards nest: the outer mark comes back afterwards).
class MdwGuardedCall {
 public:
  MdwGuardedCall(WORD code, WCT* session, PCT* block, MdRequestNode* node);
  ~MdwGuardedCall();
  MdwGuardedCall(const MdwGuardedCall&) = delete;
  MdwGuardedCall& operator=(const MdwGuardedCall&) = delete;

 private:
  const MdwGuardedCall* outer_;
  WORD code_;
  WCT* session_;
  PCT* block_;
  MdRequestNode* node_;
  friend LONG WINAPI MdwFaultFilter(PEXCEPTION_POINTERS pointers);
};

LONG WINAPI MdwFaultFilter(PEXCEPTION_POINTERS pointers);
