// Shared by the registry, profile and event-log tests: second processes,
// whole files, and a reader of the event-log files that checks every length
// and offset it follows.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace regtest {

// Gives the tests a view of the store that doesn't pass through the API under test: plain file
// access, a second process, and a parser for event logs. Paths start from ZUN_HOME, which must be
// set before the first call, because a string can't be built from a null pointer. A Child is
// started by its constructor, read through readLine() or readAll(), and then reaped by wait() or
// by its destructor. readEventLog() builds on the small byte readers below it and throws at a
// length or string that doesn't fit.
inline std::string home() { return std::getenv("ZUN_HOME"); }

// A file that can't be opened gives an empty string, the same as an empty file. readEventLog()
// uses this to treat a missing log as one without records.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the file's whole content; it is flushed and closed when the stream goes out of scope,
// so a reader can follow at once.
inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A running w32base_child_registry with its standard output on a pipe.
struct Child {
  // Stays positive as long as there is a process to reap; wait() sets it back to -1, which tells
  // the destructor that nothing is left to do.
  pid_t pid = -1;
  FILE* out = nullptr;

  explicit Child(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid = fork();
    if (pid == 0) {
      // Puts the pipe's write end in place of standard output; the two original descriptors are
      // then of no more use in the child.
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      const std::string program = ZUN_TEST_OUT_DIR "/w32base_child_registry";
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      // Reached only when execv fails. _exit leaves without flushing stdio buffers copied from the
      // parent or running its exit handlers.
      _exit(127);
    }
    // The parent must give up its own write end, or reading would never come to an end after the
    // child has exited.
    close(fds[1]);
    out = fdopen(fds[0], "r");
  }
  // A copy would close the same stream and reap the same process a second time.
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    // The pipe is closed before the wait, so a child blocked on a full pipe is released and the
    // wait can end.
    if (out) fclose(out);
    if (pid > 0) wait();
  }

  // The next line of its output without the line end; false at its end.
  bool readLine(std::string& line) {
    char buffer[4096];
    // A line longer than 4095 bytes comes back in several pieces, each as a line of its own.
    if (!fgets(buffer, sizeof buffer, out)) return false;
    line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return true;
  }
  // Reads until the write end is closed, normally by the child's exit. Call it before wait() when
  // there may be much output, since a child with a full pipe can't finish.
  std::string readAll() {
    std::string all, line;
    while (readLine(line)) all += line + "\n";
    return all;
  }
  // Its exit code, or 128 + signal.
  int wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    // Forgets the process once it is reaped, so the destructor doesn't wait for a pid that may by
    // then belong to another one.
    pid = -1;
    // A child killed with SIGKILL, signal 9, gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Only sends the signal; the process remains to be reaped by wait().
  void kill() { ::kill(pid, SIGKILL); }
};

// Two small digits for each byte, so 0x95 0x5C gives "955c". Empty input gives "-", which keeps
// its place visible in a line whose fields are separated by blanks.
inline std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so that bytes from 0x80 up don't become negative indexes into the digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out.empty() ? "-" : out;
}

struct EventRecord {
  uint32_t number = 0, timeGenerated = 0, timeWritten = 0, eventId = 0;
  uint16_t type = 0, category = 0;
  std::string source, computer;
  std::vector<std::string> strings;
  std::string data;
};

// Puts the lowest byte first: 78 56 34 12 is read as 0x12345678. The casts to unsigned char keep
// bytes from 0x80 up from filling the higher bits with ones.
inline uint32_t le32(const std::string& b, size_t at) {
  if (at + 4 > b.size()) throw std::runtime_error("read past the end");
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
inline uint16_t le16(const std::string& b, size_t at) { return static_cast<uint16_t>(le32(b + "\0\0", at) & 0xffff); }

// The zero itself has to lie before limit, so a string can't run on into the next part of the
// record.
inline std::string zeroTerminated(const std::string& b, size_t at, size_t limit) {
  size_t end = b.find('\0', at);
  if (end == std::string::npos || end >= limit) throw std::runtime_error("string runs out of its record");
  return b.substr(at, end - at);
}

// Every record of $ZUN_HOME/log/<log>.evt; throws on a damaged file.
inline std::vector<EventRecord> readEventLog(const std::string& log) {
  const std::string file = readFile(home() + "/log/" + log + ".evt");
  std::vector<EventRecord> records;
  if (file.empty()) return records;
  if (le32(file, 0) != 0x30 || le32(file, 4) != 0x654c664c) throw std::runtime_error("bad file header");
  // The records begin right after the header of 0x30 bytes, and each one's length leads to the
  // next.
  for (size_t at = 0x30; at < file.size();) {
    const uint32_t length = le32(file, at);
    // The fixed fields take 56 bytes and the length repeated at the end takes 4, so no record is
    // shorter than 60. The lower bound also keeps the loop moving, as a length of 0 would read the
    // same place for ever.
    if (length < 60 || length % 4 || at + length > file.size()) throw std::runtime_error("bad record length");
    const std::string r = file.substr(at, length);
    // The length stands at both ends of a record; a mismatch means that it was cut off or
    // overwritten.
    if (le32(r, 4) != 0x654c664c || le32(r, length - 4) != length) throw std::runtime_error("bad record frame");
    EventRecord e;
    e.number = le32(r, 8);
    e.timeGenerated = le32(r, 12);
    e.timeWritten = le32(r, 16);
    e.eventId = le32(r, 20);
    e.type = le16(r, 24);
    const uint16_t count = le16(r, 26);
    e.category = le16(r, 28);
    size_t stringAt = le32(r, 36);
    const uint32_t dataLength = le32(r, 48), dataAt = le32(r, 52);
    e.source = zeroTerminated(r, 56, length);
    // The second name starts right behind the zero of the first: a source of 10 letters puts it at
    // 56 + 10 + 1 = 67.
    e.computer = zeroTerminated(r, 56 + e.source.size() + 1, length);
    for (uint16_t i = 0; i < count; ++i) {
      // The data follows the strings, so its start is the limit that no string may cross.
      e.strings.push_back(zeroTerminated(r, stringAt, dataAt));
      stringAt += e.strings.back().size() + 1;
    }
    if (dataAt + dataLength > length - 4) throw std::runtime_error("data runs out of its record");
    e.data = r.substr(dataAt, dataLength);
    records.push_back(e);
    at += length;
  }
  return records;
}

}  // namespace regtest
