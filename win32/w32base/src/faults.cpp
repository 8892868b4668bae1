// The unhandled-exception filter on fault signals. A fault signal becomes an
// EXCEPTION_RECORD and a CONTEXT, the filter is called from the handler, and
// unless it asks to continue, the handler that was there before the layer's
// takes the signal: the sanitizers' report, or the default action that ends
// the process.
#include <signal.h>
#include <ucontext.h>

#include <atomic>
#include <cstring>

#include "internal.h"

namespace {

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> currentFilter{nullptr};
std::atomic<bool> handlersInstalled{false};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// The handlers found when the layer's were installed, by signal number.
struct sigaction earlierHandlers[NSIG];

DWORD exceptionCode(int signal, int code) {
  switch (signal) {
    case SIGSEGV: return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS: return code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
    case SIGILL: return code == ILL_PRVOPC ? EXCEPTION_PRIV_INSTRUCTION : EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND: return EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES: return EXCEPTION_FLT_INEXACT_RESULT;
        default: return EXCEPTION_FLT_INVALID_OPERATION;
      }
    default: return EXCEPTION_ACCESS_VIOLATION;
  }
}

void fillContext(const ucontext_t* uc, CONTEXT& context) {
  const greg_t* r = uc->uc_mcontext.gregs;
  context.Rax = r[REG_RAX];
  context.Rcx = r[REG_RCX];
  context.Rdx = r[REG_RDX];
  context.Rbx = r[REG_RBX];
  context.Rsp = r[REG_RSP];
  context.Rbp = r[REG_RBP];
  context.Rsi = r[REG_RSI];
  context.Rdi = r[REG_RDI];
  context.R8 = r[REG_R8];
  context.R9 = r[REG_R9];
  context.R10 = r[REG_R10];
  context.R11 = r[REG_R11];
  context.R12 = r[REG_R12];
  context.R13 = r[REG_R13];
  context.R14 = r[REG_R14];
  context.R15 = r[REG_R15];
  context.Rip = r[REG_RIP];
  context.EFlags = static_cast<DWORD>(r[REG_EFL]);
}

// The earlier handler takes the fault. A handler of its own (a sanitizer's)
// is called as the kernel would have called it; otherwise the signal meets
// the default disposition: returning re-runs the faulting instruction.
void passOn(int signal, siginfo_t* info, void* raw) {
  const struct sigaction& earlier = earlierHandlers[signal];
  if ((earlier.sa_flags & SA_SIGINFO) && earlier.sa_sigaction) {
    earlier.sa_sigaction(signal, info, raw);
    return;
  }
  if (!(earlier.sa_flags & SA_SIGINFO) && earlier.sa_handler != SIG_DFL && earlier.sa_handler != SIG_IGN) {
    earlier.sa_handler(signal);
    return;
  }
  struct sigaction fallback;
  std::memset(&fallback, 0, sizeof fallback);
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  if (info->si_code <= 0) raise(signal);  // sent, not raised by an instruction
}

void onFault(int signal, siginfo_t* info, void* raw) {
  auto* uc = static_cast<ucontext_t*>(raw);
  EXCEPTION_RECORD record;
  std::memset(&record, 0, sizeof record);
  CONTEXT context;
  std::memset(&context, 0, sizeof context);
  fillContext(uc, context);
  record.ExceptionCode = exceptionCode(signal, info->si_code);
  record.ExceptionAddress = reinterpret_cast<PVOID>(context.Rip);
  if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION || record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) {
    // Windows gives the kind of access (0 read, 1 write) and the address.
    const bool write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
    record.NumberParameters = 2;
    record.ExceptionInformation[0] = write ? 1 : 0;
    record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info->si_addr);
  }
  EXCEPTION_POINTERS pointers{&record, &context};
  LPTOP_LEVEL_EXCEPTION_FILTER filter = currentFilter.load();
  if (filter && filter(&pointers) == EXCEPTION_CONTINUE_EXECUTION) return;
  passOn(signal, info, raw);
}

void installHandlers() {
  if (handlersInstalled.exchange(true)) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = onFault;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int s : kFaultSignals) sigaction(s, &action, &earlierHandlers[s]);
}

}  // namespace

W32API LPTOP_LEVEL_EXCEPTION_FILTER WINAPI SetUnhandledExceptionFilter(
    LPTOP_LEVEL_EXCEPTION_FILTER lpTopLevelExceptionFilter) {
  installHandlers();
  return currentFilter.exchange(lpTopLevelExceptionFilter);
}
