// The libcurl transfer under every request handle.
#include <time.h>

#include <cstring>
#include <mutex>

#include "internet_internal.h"

namespace zun::inet {

namespace {

// libcurl's global set-up is not thread-safe; it runs once per process.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A limit the test API may shrink; never below one millisecond.
long scaledMs(DWORD ms) {
  // Works in double so that the product cannot wrap before it is clamped. A limit of 0 becomes 1,
  // since libcurl takes a zero connect time-out as its built-in default. The upper bound fits a
  // 32-bit long, so a limit of 0xFFFFFFFF at factor 1 ends up as about 24.8 days.
  double v = static_cast<double>(ms) * timeoutScale();
  if (v < 1) v = 1;
  if (v > 2147483647.0) v = 2147483647.0;
  return static_cast<long>(v);
}

bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// Uses the monotonic clock, so setting the system time neither triggers nor delays a time-out.
unsigned long long monotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<unsigned long long>(ts.tv_sec) * 1000ull +
         static_cast<unsigned long long>(ts.tv_nsec) / 1000000ull;
}

// Keeps its own copy of the options, because libcurl is later given a pointer into the body.
// Failed handle creation is not reported here but by start().
Transfer::Transfer(const Options& options) : options_(options) {
  initCurlOnce();
  easy_ = curl_easy_init();
  multi_ = curl_multi_init();
}

Transfer::~Transfer() {
  // The easy handle has to leave the multi handle before either is cleaned up. The header list
  // goes last, since libcurl refers to it without copying.
  if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
  if (easy_) curl_easy_cleanup(easy_);
  if (multi_) curl_multi_cleanup(multi_);
  curl_slist_free_all(headerList_);
}

// Runs inside pump() on the reading thread. Returning a number other than the one received would
// make libcurl abort the transfer.
size_t Transfer::onData(char* data, size_t size, size_t n, void* self) {
  auto* t = static_cast<Transfer*>(self);
  t->pending_.append(data, size * n);
  t->lastActivity_ = monotonicMs();
  return size * n;
}

size_t Transfer::onHeader(char* data, size_t size, size_t n, void* self) {
  auto* t = static_cast<Transfer*>(self);
  // libcurl passes one whole header line per call. With the line end stripped, the blank line that
  // closes a header block shows up as an empty string.
  std::string line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  t->lastActivity_ = monotonicMs();
  if (startsWithIgnoringCase(line, "HTTP/")) {
    // A new reply (after an interim 1xx one) starts its header list afresh.
    t->replyHeaders_.clear();
    t->statusLine_ = line;
    size_t sp = line.find(' ');
    // For "HTTP/1.1 404 Not Found" the first blank is at 8, and strtol reads 404 and stops at the
    // next blank. A line without a blank gives 0.
    t->status_ = sp == std::string::npos ? 0 : std::strtol(line.c_str() + sp + 1, nullptr, 10);
  } else if (line.empty()) {
    // The blank line after a "100 Continue" finds status 100 and leaves the flag unset, so start()
    // goes on waiting.
    if (t->status_ >= 200) t->headersDone_ = true;
  } else {
    t->replyHeaders_.push_back(line);
  }
  return size * n;
}

int Transfer::onProgress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(self);
  unsigned long long now = monotonicMs();
  // Bytes sent count as activity too, so a long upload does not run into the receive limit while
  // it moves.
  if (dlnow != t->lastDown_ || ulnow != t->lastUp_) {
    t->lastDown_ = dlnow;
    t->lastUp_ = ulnow;
    t->lastActivity_ = now;
  }
  // The receive time-out limits a silence, not the whole transfer.
  if (now - t->lastActivity_ > static_cast<unsigned long long>(scaledMs(t->options_.receiveTimeoutMs))) {
    // A non-zero return makes libcurl end the transfer as aborted by the callback; the flag lets
    // failureError() report a time-out instead.
    t->timedOut_ = true;
    return 1;
  }
  return 0;
}

// Sets up the easy handle, hands it to the multi handle and pumps until there is something to
// report. Call it once, before read().
bool Transfer::start() {
  if (!easy_ || !multi_) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  const Options& o = options_;
  curl_easy_setopt(easy_, CURLOPT_URL, o.url.c_str());
  // Keeps libcurl from using signals, which would disturb a process with several threads.
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  // Only the proxy that the session names applies, never the environment's.
  curl_easy_setopt(easy_, CURLOPT_PROXY, o.proxy.c_str());
  curl_easy_setopt(easy_, CURLOPT_NOPROXY, "");
  // Redirects are not followed here; a 3xx reply reaches the caller like any other.
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https,ftp,gopher");
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onData);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  // Progress calls are off by default in libcurl; without this line onProgress would not run and
  // silence would have no limit.
  curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
  curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, scaledMs(o.connectTimeoutMs));
  if (o.hasCredentials) {
    curl_easy_setopt(easy_, CURLOPT_USERNAME, o.user.c_str());
    curl_easy_setopt(easy_, CURLOPT_PASSWORD, o.password.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
  }
  if (o.ignoreCertErrors) {
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  if (!o.verb.empty()) {
    if (o.http10) curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    if (o.hasBody) {
      // libcurl keeps this pointer without copying, so options_ must stay unchanged during the
      // transfer. The explicit size lets the body contain NUL bytes. Setting the fields also makes
      // the method POST.
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, o.body.data());
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(o.body.size()));
    }
    // A POST with a body needs nothing more. A GET with a body must not take this branch, as
    // HTTPGET would undo the POST set-up; it falls through to CUSTOMREQUEST, which changes just
    // the method word. HEAD needs NOBODY, or libcurl would wait for a body that does not come.
    if (strcasecmp(o.verb.c_str(), "GET") == 0 && !o.hasBody) {
      curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    } else if (strcasecmp(o.verb.c_str(), "HEAD") == 0) {
      curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    } else if (strcasecmp(o.verb.c_str(), "POST") != 0 || !o.hasBody) {
      curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, o.verb.c_str());
    }
    // WinInet sends no Expect header and no header of its own that a caller
    // replaced; an empty "Name:" entry removes one of libcurl's.
    headerList_ = curl_slist_append(headerList_, "Expect:");
    for (const std::string& h : o.headers) headerList_ = curl_slist_append(headerList_, h.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
  } else if (startsWithIgnoringCase(o.url, "ftp:")) {
    // "-" selects active mode with the machine's default address.
    if (!o.ftpPassive) curl_easy_setopt(easy_, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(easy_, CURLOPT_FTP_USE_EPSV, o.ftpPassive ? 1L : 0L);
  }
  // The silence is measured from here; with the initial 0 the first progress call would see a huge
  // gap and time out.
  lastActivity_ = monotonicMs();
  curl_multi_add_handle(multi_, easy_);
  // HTTP waits for the reply's headers; other schemes for their first data.
  auto ready = [&] { return o.verb.empty() ? !pending_.empty() : headersDone_; };
  while (!ready() && pump()) {
  }
  // An HTTP transfer that ended without complete headers is a failure even when libcurl reports
  // success.
  if (!headersDone_ && !o.verb.empty()) {
    SetLastError(failureError());
    return false;
  }
  // If data came before the error, start() succeeds: read() hands out those bytes first and
  // reports the error afterwards.
  if (finished_ && result_ != CURLE_OK && pending_.empty()) {
    SetLastError(failureError());
    return false;
  }
  return true;
}

// The step that ends the transfer returns false as well, though it may have added data, so callers
// must look at pending_ again after their loop.
bool Transfer::pump() {
  if (finished_) return false;
  int running = 0;
  curl_multi_perform(multi_, &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
    if (msg->msg == CURLMSG_DONE) {
      finished_ = true;
      result_ = msg->data.result;
    }
  }
  if (finished_) return false;
  // Wakes early on socket activity and waits at most 20 ms otherwise, so the time-out check in
  // onProgress keeps getting its turn.
  curl_multi_poll(multi_, nullptr, 0, 20, nullptr);
  return true;
}

DWORD Transfer::failureError() const {
  // Checked first because a time-out also leaves an abort code in result_.
  if (timedOut_) return ERROR_INTERNET_TIMEOUT;
  if (result_ == CURLE_OK) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  long verify = 0;
  curl_easy_getinfo(easy_, CURLINFO_SSL_VERIFYRESULT, &verify);
  return errorFromCurl(result_, verify);
}

// Blocks until count bytes are there or the transfer ends. With 10 bytes left and a count of 4096
// it returns 10, and the next call returns true with 0.
bool Transfer::read(void* buffer, DWORD count, DWORD* got) {
  while (pending_.size() - pendingPos_ < count && pump()) {
  }
  size_t available = pending_.size() - pendingPos_;
  // An error is held back until the buffer is drained, and later calls then repeat it.
  if (available == 0 && finished_ && result_ != CURLE_OK) {
    *got = 0;
    SetLastError(failureError());
    return false;
  }
  size_t n = available < count ? available : count;
  if (n) std::memcpy(buffer, pending_.data() + pendingPos_, n);
  pendingPos_ += n;
  // Space is reclaimed once everything is consumed; until then pendingPos_ marks the part already
  // handed out.
  if (pendingPos_ == pending_.size()) {
    pending_.clear();
    pendingPos_ = 0;
  }
  *got = static_cast<DWORD>(n);
  return true;
}

}  // namespace zun::inet
