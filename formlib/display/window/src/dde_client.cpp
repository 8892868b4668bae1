// The DDE client of a session: at open it connects to an application's
// server (starting the server program when none answers); a data exchange
// pokes the session's data to the server and requests its reply.
#include "window_layer.h"

namespace {

// Every transaction waits as long as the server takes.
constexpr DWORD kTimeout = 0x7FFFFFFF;
// WinExec returns once the program runs, not once it has registered its
// service: the second connect is tried for up to five seconds.
constexpr int kStartTries = 100;
constexpr DWORD kStartPause = 50;

class StringHandle {
 public:
  StringHandle(DWORD instance, const char* text)
      : instance_(instance), handle_(text ? DdeCreateStringHandleA(instance, text, CP_WINANSI) : nullptr) {}
  ~StringHandle() {
    if (handle_) DdeFreeStringHandle(instance_, handle_);
  }
  StringHandle(const StringHandle&) = delete;
  StringHandle& operator=(const StringHandle&) = delete;
  HSZ get() const { return handle_; }

 private:
  DWORD instance_;
  HSZ handle_;
};

bool connected(const WCT* session) { return session->ddeInstance != 0 && session->ddeConversation != nullptr; }

// The conversation, or null with the DDE error in *error.
HCONV connect(DWORD instance, HSZ service, HSZ topic, UINT* error) {
  HCONV conversation = DdeConnect(instance, service, topic, nullptr);
  *error = conversation ? DMLERR_NO_ERROR : DdeGetLastError(instance);
  return conversation;
}

LONG giveUp(DWORD instance, LONG result) {
  DdeUninitialize(instance);
  return result;
}

}  // namespace

HDDEDATA CALLBACK MdwDdeCallBack(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  return nullptr;
}

LONG MdwDdeConnect(int testOnly, WCT* session, const char* program, const char* service, const char* topic) {
  DWORD instance = 0;
  if (DdeInitializeA(&instance, MdwDdeCallBack, APPCMD_CLIENTONLY | CBF_SKIP_ALLNOTIFICATIONS, 0) != DMLERR_NO_ERROR)
    return -2;
  HCONV conversation = nullptr;
  {
    StringHandle serviceName(instance, service);
    if (!serviceName.get()) return giveUp(instance, -2);
    const bool withTopic = topic && topic[0];
    StringHandle topicName(instance, withTopic ? topic : nullptr);
    if (withTopic && !topicName.get()) return giveUp(instance, -2);
    UINT error = 0;
    conversation = connect(instance, serviceName.get(), topicName.get(), &error);
    if (!conversation) {
      if (error != DMLERR_NO_CONV_ESTABLISHED) return giveUp(instance, -2);
      const UINT started = WinExec(program, SW_SHOWNOACTIVATE);
      if (started < 32) return giveUp(instance, started == 0 || started == 8 ? -1 : -2);
      for (int tries = 0; !conversation && error == DMLERR_NO_CONV_ESTABLISHED && tries < kStartTries; ++tries) {
        Sleep(kStartPause);
        conversation = connect(instance, serviceName.get(), topicName.get(), &error);
      }
      if (!conversation) return giveUp(instance, -2);
    }
  }
  if (testOnly) return giveUp(instance, 0);
  session->ddeInstance = instance;
  session->ddeConversation = conversation;
  return 0;
}

LONG MdwDdeExchange(WCT* session, MdDdeExchange* exchange) {
  exchange->replyLength = 0;
  if (!connected(session)) return -1;
  const DWORD instance = session->ddeInstance;
  // An error left by an earlier exchange that failed is not this one's.
  DdeGetLastError(instance);
  {
    const UINT format = RegisterClipboardFormatA(exchange->pokeFormat);
    StringHandle item(instance, exchange->pokeItem);
    if (!format || !item.get()) return -1;
    if (!DdeClientTransaction(const_cast<LPBYTE>(exchange->pokeData), exchange->pokeLength, session->ddeConversation,
                              item.get(), format, XTYP_POKE, kTimeout, nullptr))
      return -1;
  }
  const UINT format = RegisterClipboardFormatA(exchange->replyFormat);
  StringHandle item(instance, exchange->replyItem);
  if (!format || !item.get()) return -1;
  HDDEDATA reply =
      DdeClientTransaction(nullptr, 0, session->ddeConversation, item.get(), format, XTYP_REQUEST, kTimeout, nullptr);
  if (!reply) return -1;
  exchange->replyLength = DdeGetData(reply, exchange->reply, exchange->replySize, 0);
  const UINT error = DdeGetLastError(instance);
  const BOOL freed = DdeFreeDataHandle(reply);
  return error == DMLERR_NO_ERROR && freed ? 0 : -1;
}

LONG MdwDdeDisconnect(WCT* session) {
  if (!connected(session)) return -1;
  DdeUninitialize(session->ddeInstance);
  session->ddeInstance = 0;
  session->ddeConversation = nullptr;
  return 0;
}
