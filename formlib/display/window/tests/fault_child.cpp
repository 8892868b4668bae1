// Second process of the exception-guard test: the engine attached to this
// program, after a filter of the program's own; a session with an I/O
// window; an I/O-window dispatcher that writes the blocks it was handed to
// files of its own (argv[1] names their folder) and then faults.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "window_layer.h"

namespace {

std::string gFolder;

void writeBlock(const char* name, const void* data, size_t size) {
  const int fd = open((gFolder + "/" + name).c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0) return;
  if (write(fd, data, size) < 0) _exit(3);
  close(fd);
}

LONG WINAPI earlierFilter(PEXCEPTION_POINTERS) {
  writeBlock("earlier", "called", 6);
  return EXCEPTION_CONTINUE_SEARCH;
}

// A read through an address near null, which the sanitizers do not stop
// before the processor faults.
__attribute__((noinline)) int readNearNull(int zero) {
  volatile long base = zero;
  volatile int* nowhere = reinterpret_cast<int*>(base + 16);
  return *nowhere;
}

LONG faultingDispatcher(WORD, MdRequestNode* node, WCT* session, PCT* block) {
  writeBlock("wct.bin", session, sizeof *session);
  writeBlock("pct.bin", block, sizeof *block);
  writeBlock("rpb.bin", node, sizeof *node);
  writeBlock("dcom.bin", session->currentFeedback, sizeof *session->currentFeedback);
  return readNearNull(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gFolder = argv[1];
  SetUnhandledExceptionFilter(earlierFilter);
  if (!MdwAttach(GetModuleHandleA(nullptr))) return 4;
  MdwState().ioDispatch = faultingDispatcher;

  static MdRequestNode nodes[2];
  static WCT session;
  static PCT block;
  static MpFeedbackArea feedback;
  std::memcpy(session.links.tag, "WCT ", 4);
  session.nodePool.block = nodes;
  session.nodePool.count = 1;
  session.nodePool.freeCount = 1;
  std::memcpy(nodes[0].links.tag, "RPB ", 4);
  session.nodePool.freeList.first = session.nodePool.freeList.last = &nodes[0].links;
  session.frameWindow = CreateWindowExA(0, MdwState().classNames[0], "Fault test", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                        nullptr, nullptr, MdwState().instance, nullptr);
  std::memcpy(feedback.recordKind, "  ", 2);
  std::memcpy(feedback.formName, "FORM01  ", 8);
  std::memcpy(feedback.returnCode, "00", 2);
  session.currentFeedback = &feedback;
  std::memcpy(block.links.tag, "PCT ", 4);
  block.session = &session;
  block.number = 1;
  block.window = CreateWindowExA(0, MdwState().classNames[2], "", WS_CHILD, 0, 0, 100, 50, session.frameWindow, nullptr,
                                 MdwState().instance, nullptr);
  MdwReportReturnCode("00", 321);

  MdRequestNode click{};
  click.body.key.requestClass = MD_CLASS_EVENT;
  click.body.key.eventCode = MD_CODE_MOUSE;
  click.body.event.eventWord = 1;
  click.body.event.x = 40;
  click.body.event.y = 12;
  MdwRouteRequest(MD_CODE_MOUSE, &click, &session, &block);
  return 0;  // not reached
}
