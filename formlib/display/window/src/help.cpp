// Help of a session's forms: the help key opens the help file that the
// form names at the keyword of the current item (or the form's default
// keyword); both are stored in the session's record code and are turned
// into the system code first. Closing a session closes its help.
#include <cstring>

#include "session_calls.h"
#include "window_layer.h"

namespace {

// The record code's texts go through a conversion handle: EUC for record
// code kinds 1, 3 and 4, VUD for 5; Unicode sessions narrow UCS-2 to the ANSI
// code page; the others are copied.
enum class Route { Copy, Unicode, Euc, Vud };

Route routeOf(const WCT* session) {
  if (session->codeKind == MD_CODE_KIND_UNICODE) return Route::Unicode;
  switch (session->recordCodeKind) {
    case 1:
    case 3:
    case 4:
      return Route::Euc;
    case 5:
      return Route::Vud;
    default:
      return Route::Copy;
  }
}

// The session's conversion handle replaced by one of its own while the
// texts are converted.
class HelpConversion {
 public:
  HelpConversion(WCT* session, Route route) : session_(session), kept_(session->conversion) {
    if (route != Route::Euc && route != Route::Vud) return;
    own_ = MdwOpenConversion(route == Route::Euc ? MD_CODE_EUC : MD_CODE_VUD, MD_CODE_SJIS, session);
    if (own_ != MdNoConversion()) session->conversion = own_;
  }
  ~HelpConversion() {
    session_->conversion = kept_;
    if (own_ && own_ != MdNoConversion()) MdwCloseConversion(own_);
  }
  HelpConversion(const HelpConversion&) = delete;
  HelpConversion& operator=(const HelpConversion&) = delete;
  bool failed() const { return own_ == MdNoConversion(); }

 private:
  WCT* session_;
  MdConversionHandle* kept_;
  MdConversionHandle* own_ = nullptr;
};

// One text into out (MD_HELP_NAME_SIZE bytes), ended with NUL.
void convertText(WCT* session, Route route, const BYTE* text, WORD length, char* out) {
  std::memset(out, 0, MD_HELP_NAME_SIZE);
  const WORD room = MD_HELP_NAME_SIZE - 1;
  if (!text || length == 0) return;
  if (route == Route::Copy) {
    std::memcpy(out, text, length < room ? length : room);
    return;
  }
  MdConversionBlock block{};
  block.source = text;
  block.destination = reinterpret_cast<BYTE*>(out);
  // Unicode sessions store byte lengths of UCS-2 texts.
  block.sourceLength = route == Route::Unicode ? static_cast<WORD>(length / 2) : length;
  block.destinationSize = room;
  std::memcpy(block.substituteDouble, session->substitute, 2);
  block.substituteSingle = session->placeholderSingle ? session->placeholderSingle : ' ';
  switch (route) {
    case Route::Unicode:
      MdwUcs2ToAnsi(&block);
      break;
    case Route::Euc:
      MdwEucToSjis(session, &block);
      break;
    default:
      MdwConvertToDisplay(session, &block);
      break;
  }
  out[block.resultLength < room ? block.resultLength : room] = 0;
}

PCT* blockOf(HWND window) {
  PCT* block = MdwBlockOfWindow(window);
  // A block window's help is its I/O window's.
  return block && block->owner ? block->owner : block;
}

}  // namespace

LONG MdwGetHelpTopic(MdHelpTopic* topic) {
  PCT* block = blockOf(topic->window);
  if (!block || !block->session) return -1;
  WCT* session = block->session;
  MdHelpInfo info{};
  if (MdfGetHelpInfo(block, &info) != 0) return -1;
  const Route route = routeOf(session);
  HelpConversion conversion(session, route);
  if (conversion.failed()) return -1;
  char file[MD_HELP_NAME_SIZE];
  convertText(session, route, info.keyword, info.keywordLength, topic->keyword);
  convertText(session, route, info.file, info.fileLength, file);
  // A fixed-length name ends at its first blank, before it is looked for
  // in the help folder too.
  if (char* blank = std::strchr(file, ' ')) *blank = 0;
  std::memset(topic->file, 0, MD_HELP_NAME_SIZE);
  if (info.folder && info.folder[0]) {
    // Not found there: the name as it is (MdfResolvePath copies it).
    MdfResolvePath(info.folder, file, topic->file, MD_HELP_NAME_SIZE, session->urlOptions);
  } else {
    std::strcpy(topic->file, file);
  }
  return 0;
}

LONG MdwShowHelp(HWND window) {
  MdHelpTopic topic{};
  topic.window = window;
  if (MdwGetHelpTopic(&topic) != 0) return -1;
  WCT* session = blockOf(window)->session;
  return WinHelpA(session->frameWindow, topic.file, HELP_KEY, reinterpret_cast<ULONG_PTR>(topic.keyword)) ? 0 : -1;
}

void MdwQuitHelp(HWND window) {
  if (window && IsWindow(window)) WinHelpA(window, "", HELP_QUIT, 0);
}
