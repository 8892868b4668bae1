// Mouse capture, the cursor kept at the edge of a window while a drag runs
// past it, and the session's cursor shape.
#include "window_layer.h"

LONG MdwCaptureMouse(PCT* block, int capture) {
  if (capture == 1) {
    SetCapture(block->window);
    return 0;
  }
  if (GetCapture() == block->window) {
    ReleaseCapture();
    ClipCursor(nullptr);
  }
  return 0;
}

LONG MdwClampCursor(const HWND* holder, int x, int y, int edges) {
  RECT client{};
  GetClientRect(*holder, &client);
  const POINT inside{x, y};
  if (PtInRect(&client, inside)) return 0;
  POINT at{x, y};
  if (edges & MD_EDGE_ABOVE)
    at.y = client.top - 1;
  else if (edges & MD_EDGE_BELOW)
    at.y = client.bottom;
  else if (edges & MD_EDGE_LEFT)
    at.x = client.left - 1;
  else if (edges & MD_EDGE_RIGHT)
    at.x = client.right;
  else
    at = POINT{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
  ClientToScreen(*holder, &at);
  SetCursorPos(at.x, at.y);
  return 0;
}

void MdwSetCursorShape(WCT* session, BYTE index) {
  session->drawing.busyIndex = index;
  SetCursor(session->drawing.cursors[index & 1]);
}
