// The engine's private heap: made at attach, destroyed at detach; every
// block comes zeroed.
#include "window_layer.h"

void* MdwHeapAlloc(size_t size) { return HeapAlloc(MdwState().heap, HEAP_ZERO_MEMORY, size); }

LONG MdwHeapFree(void* block) { return HeapFree(MdwState().heap, 0, block) ? 0 : -1; }
