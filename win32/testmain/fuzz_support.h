// What fuzz targets share: the home they work in, and whole files written
// the way the layer's own writers replace them.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace zun_fuzz {

// $ZUN_HOME (the replay test and scripts/fuzz set it), or /tmp.
inline std::string home() {
  const char* h = std::getenv("ZUN_HOME");
  return h && *h ? h : "/tmp";
}

// A folder of the home, made when missing.
inline std::string folder(const std::string& name) {
  const std::string path = home() + "/" + name;
  mkdir(path.c_str(), 0700);
  return path;
}

// Writes beside the file and renames over it, so that a reader which keeps
// a file's identity sees a new file even within one clock tick.
inline void replaceFile(const std::string& path, const void* data, size_t size) {
  const std::string tmp = path + ".fuzz-tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::rename(tmp.c_str(), path.c_str());
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A listening TCP socket on the loopback, its port in port: the server a
// target answers the layer's requests with. Aborts when none can be made.
inline int loopbackListener(int& port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 16) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0)
    std::abort();
  port = ntohs(a.sin_port);
  return s;
}

}  // namespace zun_fuzz
