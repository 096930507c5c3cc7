/*
 * Runs the score service as a separate process and hands a test its address and log. The
 * constructor writes the secret file, fixes the argument list and calls Start, which spawns the
 * program and polls its log until it reports the port it listens on. Stop kills and reaps the
 * process. Arguments and board folder outlive a Stop, so a following Start serves the same folder,
 * but Url must be asked again because the port may differ.
 */
#pragma once
// The real gyrotube-scores as a child process, serving HTTPS on a free
// loopback port with a certificate made for the test, on a board of its own.
#include "support/TestWorld.h"
#include "support/TlsServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

class ScoreService {
 public:
  static constexpr const char* kSecret = "Tub3Secret42";

  // The authority's server certificate must name 127.0.0.1.
  explicit ScoreService(const Authority& authority, std::vector<std::string> extra = {})
      : folder(fs::path(TempPath("scores")).parent_path().string()) {
    std::ofstream(folder + "/secret") << kSecret << "\n";
    args = {GYRO_SCORES_BINARY,
            "--secret-file",
            folder + "/secret",
            "--port",
            "0",
            "--tls-cert",
            authority.certFile,
            "--tls-key",
            authority.keyFile,
            "--data-dir",
            folder + "/board",
            "--register-per-hour",
            "0",
            "--list-per-minute",
            "0",
            "--sqlite-sync",
            "off"};
    // Extra options follow the defaults. The list stays in the object, so each Start passes the
    // same one.
    for (std::string& a : extra) args.push_back(std::move(a));
    Start();
  }
  ~ScoreService() { Stop(); }
  ScoreService(const ScoreService&) = delete;
  ScoreService& operator=(const ScoreService&) = delete;

  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port); }
  std::string Log() const {
    std::ifstream in(folder + "/service.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  void Start() {
    const std::string log = folder + "/service.log";
    // Emptied before the spawn: a listening line left by an earlier run would otherwise be found
    // at once and its old port taken.
    std::ofstream(log, std::ios::trunc) << "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until the spawn has
    // returned.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error(std::string("cannot start ") + GYRO_SCORES_BINARY);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string text = Log();
      const std::size_t at = text.find("\"event\":\"listening\"");
      if (at != std::string::npos) {
        const std::size_t p = text.find("\"port\":", at);
        // The key with its quotes and colon is 7 characters long, so for "port":4711 the number is
        // read from the 4 on and ends at the first non-digit.
        port = std::atoi(text.c_str() + p + 7);
        return;
      }
      int status = 0;
      // WNOHANG gives 0 while the child runs. Once it has ended this call reaps it, and pid is
      // reset so that Stop cannot signal a stranger that got the same id.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        throw std::runtime_error("gyrotube-scores ended at start:\n" + text);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("gyrotube-scores did not start listening:\n" + Log());
  }

  void Stop() {
    // Nothing to do without a running child, so a test may call Stop itself before the destructor
    // does.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
  }

  std::string folder;
  int port = 0;

 private:
  std::vector<std::string> args;
  pid_t pid = -1;
};

}  // namespace testing_support
