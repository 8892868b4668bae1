// The servers that the internet tests talk to, started once per test
// program as a child process on 127.0.0.1 (test_servers.py), with the files
// they serve and a self-signed certificate that openssl makes at test time.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "child_process.h"

namespace zun_test {

class TestServers {
 public:
  static TestServers& get() {
    static TestServers servers;
    return servers;
  }

  int port(const std::string& name) const { return ports_.at(name); }
  std::string http(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port("http")) + path; }
  std::string https(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port("https")) + path;
  }
  const std::string& work() const { return work_; }
  std::string file(const std::string& name) const { return work_ + "/files/" + name; }

  // The bytes of a file on disk.
  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // What curl downloads from url: the reference for what a URL holds.
  std::string curl(const std::string& url) const {
    std::string out = work_ + "/curl.out";
    std::string cmd = "curl -s -k --noproxy '*' -o '" + out + "' '" + url + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("curl failed: " + url);
    return slurp(out);
  }
  // The request log lines the HTTP server wrote since the last call.
  std::string takeRequestLog() {
    std::string all = slurp(work_ + "/requests.log");
    std::string fresh = all.substr(logSeen_ < all.size() ? logSeen_ : all.size());
    logSeen_ = all.size();
    return fresh;
  }

 private:
  TestServers() {
    char pattern[] = ZUN_TEST_OUT_DIR "/inet-servers-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    work_ = pattern;
    makeFiles();
    std::string cert = "openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + work_ + "/key.pem' -out '" + work_ +
                       "/cert.pem' -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost 2>/dev/null";
    if (std::system(cert.c_str()) != 0) throw std::runtime_error("openssl failed");
    start();
  }
  ~TestServers() {
    if (toChild_ >= 0) close(toChild_);  // the servers end when their input ends
    if (child_.wait(10) == -1) child_.stop();
    // The served files (5 MiB of them), the certificate and the logs go with
    // the servers: one folder a test program would pile up in the build.
    std::error_code ignored;
    std::filesystem::remove_all(work_, ignored);
  }

  void makeFiles() {
    std::string files = work_ + "/files";
    mkdir(files.c_str(), 0755);
    std::ofstream(files + "/text.txt", std::ios::binary) << "Hello from the test server.\r\nSecond line.\r\n";
    std::ofstream(files + "/empty.bin", std::ios::binary);
    std::ofstream(files + "/ten.bin", std::ios::binary) << "0123456789";
    std::mt19937 random(8);
    std::string big(5 * 1024 * 1024, '\0');
    for (char& c : big) c = static_cast<char>(random());
    std::ofstream(files + "/big.bin", std::ios::binary) << big;
  }

  void start() {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    zun_test::ChildProcess::Options options;
    options.descriptors = {{in[0], 0}, {out[1], 1}};
    options.outputFile = work_ + "/servers.log";
    if (!child_.start({"/usr/bin/python3", ZUN_INET_SERVERS_SCRIPT, work_}, options))
      throw std::runtime_error("test servers could not be started");
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word != "READY") throw std::runtime_error("test servers did not start: " + line);
    while (words >> word) {
      size_t eq = word.find('=');
      ports_[word.substr(0, eq)] = std::stoi(word.substr(eq + 1));
    }
  }

  std::string work_;
  zun_test::ChildProcess child_;
  int toChild_ = -1;
  std::map<std::string, int> ports_;
  size_t logSeen_ = 0;
};

}  // namespace zun_test
