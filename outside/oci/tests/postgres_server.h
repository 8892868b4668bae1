// A private PostgreSQL server for the tests: initdb into a temporary
// folder, the server listening on a socket in that folder only (no TCP),
// password authentication for the user "zun", stopped and removed at the end
// of the test program, or by a watcher within a second of the program's end
// when it ends without its destructors (a crash, an abort). As root the
// server runs as the system user "postgres", since initdb refuses root.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pgtest {

inline constexpr char kUser[] = "zun";
inline constexpr char kPassword[] = "zun-test-pw";

inline std::string shellOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

class Server {
 public:
  // The one server of the test program, started on first use; null with
  // reason() set when it cannot start.
  static Server* shared() {
    static std::unique_ptr<Server> server(new Server());
    return server->running_ ? server.get() : nullptr;
  }
  static std::string reason() { return shared_reason(); }

  // The database name for the client: a postgresql:// URL on the socket.
  std::string url() const { return "postgresql:///postgres?host=" + dir_ + "&port=5432"; }

  // psql's unaligned output of a query, fields separated by `separator`.
  std::string psql(const std::string& sql, const std::string& separator = "|") const {
    const std::string script = dir_ + "/query.sql";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
      std::fputs(sql.c_str(), f);
      std::fclose(f);
    }
    return shellOutput("PGPASSWORD=" + std::string(kPassword) + " psql -X -q -v ON_ERROR_STOP=1 -At -F \"" +
                       separator + "\" \"" + url() + "&user=" + kUser + "\" -f " + script + " 2>&1");
  }

  // Drops every table of the database, so that a test starts from an empty
  // one whatever ran before it in the process; psql's complaints, "" when
  // none.
  std::string emptyDatabase() const {
    return psql("set client_min_messages = warning; drop schema public cascade; create schema public;");
  }

  ~Server() {
    if (running_) std::system((asOwner() + pgBin_ + "/pg_ctl -D " + dir_ + "/data -m fast -w stop >/dev/null").c_str());
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

 private:
  static std::string& shared_reason() {
    static std::string text;
    return text;
  }

  Server() {
    pgBin_ = newestPgBin();
    if (pgBin_.empty()) {
      shared_reason() = "initdb not found (package postgresql)";
      return;
    }
    char folder[] = "/tmp/zun_pg_XXXXXX";
    if (!mkdtemp(folder)) {
      shared_reason() = "no temporary folder";
      return;
    }
    dir_ = folder;
    if (geteuid() == 0 && std::system(("chown postgres " + dir_).c_str()) != 0) {
      shared_reason() = "no system user postgres";
      return;
    }
    const std::string passwordFile = dir_ + "/password";
    std::system((asOwner() + "sh -c 'echo " + kPassword + " > " + passwordFile + "'").c_str());
    const std::string init = asOwner() + pgBin_ + "/initdb -N -D " + dir_ + "/data -U " + kUser +
                             " --auth=scram-sha-256 --pwfile=" + passwordFile + " -E UTF8 --locale=C >" + dir_ +
                             "/initdb.log 2>&1";
    if (std::system(init.c_str()) != 0) {
      shared_reason() = "initdb failed: " + shellOutput("cat " + dir_ + "/initdb.log");
      return;
    }
    const std::string start = asOwner() + pgBin_ + "/pg_ctl -D " + dir_ + "/data -l " + dir_ + "/server.log -w -o \"-k " +
                              dir_ + " -p 5432 -c listen_addresses= -c fsync=off\" start >/dev/null";
    if (std::system(start.c_str()) != 0) {
      shared_reason() = "the server did not start: " + shellOutput("cat " + dir_ + "/server.log");
      return;
    }
    running_ = true;
    watchOwner();
  }

  // Stops the server and removes its folder once this process has gone.
  void watchOwner() const {
    const std::string stop = asOwner() + pgBin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop";
    const std::string watcher = "while kill -0 " + std::to_string(getpid()) + " 2>/dev/null; do sleep 1; done; " +
                                "if [ -d " + dir_ + "/data ]; then " + stop + "; rm -rf " + dir_ + "; fi";
    std::system(("setsid sh -c '" + watcher + "' </dev/null >/dev/null 2>&1 &").c_str());
  }

  static std::string asOwner() { return geteuid() == 0 ? "runuser -u postgres -- " : ""; }

  // Debian installs the server programs under /usr/lib/postgresql/<major>/bin.
  static std::string newestPgBin() {
    std::string best;
    int bestMajor = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
      const int major = std::atoi(entry.path().filename().c_str());
      if (major > bestMajor && std::filesystem::exists(entry.path() / "bin" / "initdb")) {
        bestMajor = major;
        best = (entry.path() / "bin").string();
      }
    }
    return best;
  }

  std::string dir_, pgBin_;
  bool running_ = false;
};

}  // namespace pgtest
