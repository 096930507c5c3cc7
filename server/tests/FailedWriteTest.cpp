// The service's SQLite file when writes fail: a data folder it cannot write is
// refused at start with one line, and a write that fails part-way (past a
// file-size limit) is answered as an error while the file keeps everything
// answered before. The service runs as a child process with the limit or the
// lost rights its own.
#include <grp.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <thread>

#include "TestEnv.h"
#include "VerifiedStore.h"

namespace scores {
namespace {

namespace fs = std::filesystem;

// A copy of gyrotube-scores in a folder anyone may enter, for a child run as
// nobody: the clone may lie in a folder nobody cannot enter (a mode-700 home).
const std::string& BinaryForNobody() {
  static const std::string binary = [] {
    std::string folder = (fs::temp_directory_path() / "gyro-scores-nobody-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return std::string(SCORES_BINARY);
    chmod(folder.c_str(), 0755);
    const std::string copy = folder + "/gyrotube-scores";
    fs::copy_file(SCORES_BINARY, copy);
    chmod(copy.c_str(), 0755);
    static const struct Remove {
      std::string folder;
      ~Remove() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
      }
    } remove{folder};
    return copy;
  }();
  return binary;
}

// gyrotube-scores as a child: plain HTTP on a free loopback port, its
// standard error gathered by a thread (a pipe, so that no file-size limit
// applies to it).
class Child {
 public:
  // `before`: a program that runs the service (strace and its options).
  Child(const std::string& dataDir, rlim_t fileSizeLimit, bool unprivileged, std::vector<std::string> extra = {},
        std::vector<std::string> before = {}) {
    const bool asNobody = unprivileged && geteuid() == 0;
    std::string binary = asNobody ? BinaryForNobody() : std::string(SCORES_BINARY);
    std::vector<std::string> args = {binary,       "--secret", test::kSecret,         "--port", "0",
                                     "--data-dir", dataDir,    "--register-per-hour", "0",      "--threads",
                                     "2"};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!before.empty()) {
      args.insert(args.begin(), before.begin(), before.end());
      binary = before[0];
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    pid = fork();
    if (pid == 0) {
      dup2(ends[1], 2);
      close(ends[0]);
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      if (fileSizeLimit > 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(120);
      // No folder's mode stops root.
      if (asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(121);
      execv(binary.c_str(), argv.data());
      _exit(122);
    }
    close(ends[1]);
    reader = std::thread([this, fd = ends[0]] {
      char buffer[4096];
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        std::lock_guard<std::mutex> lock(mutex);
        log.append(buffer, static_cast<size_t>(n));
      }
      close(fd);
    });
  }
  ~Child() {
    if (pid > 0) kill(pid, SIGKILL), Wait();
    if (reader.joinable()) reader.join();
  }
  // The port once it listens, 0 when it ended first.
  int Port() {
    for (int i = 0; i < 3000; ++i) {
      const std::string text = Log();
      if (size_t at = text.find("\"event\":\"listening\""); at != std::string::npos)
        return std::atoi(text.c_str() + text.find("\"port\":", at) + 7);
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  int Wait() {
    if (pid > 0) waitpid(pid, &status, 0), pid = -1;
    if (reader.joinable()) reader.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Whether the log shows `text` within `deadline`.
  bool LogShows(const std::string& text, std::chrono::milliseconds deadline) {
    for (auto end = std::chrono::steady_clock::now() + deadline; Log().find(text) == std::string::npos;) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  std::string Log() {
    std::lock_guard<std::mutex> lock(mutex);
    return log;
  }
  pid_t pid = -1;

 private:
  int status = 0;
  std::mutex mutex;
  std::string log;
  std::thread reader;
};

std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string IntegrityCheck(const std::string& file) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW)
      result = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    sqlite3_finalize(check);
  }
  sqlite3_close(db);
  return result;
}

TEST(FailedWrite, ADataFolderTheServiceCannotWriteIsRefusedWithOneLine) {
  test::TempDir dir;
  const std::string data = dir.path + "/data";
  fs::create_directories(data);
  OpenSqlite({data + "/scores.db", "full", 1})->Register("Ann", "ann", 0, 5);
  const std::string before = ReadText(data + "/scores.db");
  chmod(dir.path.c_str(), 0755);
  chmod(data.c_str(), 0555);
  chmod((data + "/scores.db").c_str(), 0644);

  Child service(data, 0, true);
  EXPECT_EQ(service.Port(), 0);
  EXPECT_EQ(service.Wait(), 2);
  const std::string log = service.Log();
  EXPECT_NE(log.find("gyrotube-scores: data-dir " + data + " cannot be written: Permission denied\n"),
            std::string::npos)
      << log;
  chmod(data.c_str(), 0755);
  EXPECT_EQ(ReadText(data + "/scores.db"), before);
}

// The descriptors of this process open on `path`.
int OpenOn(const std::string& path) {
  int n = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    n += fs::read_symlink(fd.path(), ec) == fs::path(path);
  }
  return n;
}

// A store that cannot be opened (here: a file that is no database, found
// only once its schema is read) lets go of the file: the checkpointer
// retries its connection every second on a full disk.
TEST(FailedWrite, AStoreThatCannotOpenItsFileLeavesNothingOpen) {
  test::TempDir dir;
  const std::string file = dir.path + "/scores.db";
  std::ofstream(file) << std::string(8192, 'x');
  const std::pair<const char*, std::function<void()>> openers[] = {
      {"scores",
       [&] {
         OpenSqlite({file, "full", 1});
       }},
      {"verified board", [&] { OpenVerifiedSqlite(file); }},
  };
  for (const auto& [what, open] : openers) {
    EXPECT_THROW(open(), StoreError) << what;
    EXPECT_EQ(OpenOn(file), 0) << what;
  }
}

TEST(FailedWrite, PastAFileSizeLimitTheServiceAnswersAnErrorAndTheFileKeepsWhatWasAnswered) {
  test::TempDir dir;
  const std::string file = dir.path + "/scores.db";
  int32_t ann = OpenSqlite({file, "full", 1})->Register("Ann", "ann", 0, 5).id;
  // Room for the file as it is and a little journal: the first registrations
  // fit, the later ones fail part-way.
  Child service(dir.path, fs::file_size(file) + 16384, false);
  const int port = service.Port();
  ASSERT_GT(port, 0) << service.Log();
  httplib::Client client("127.0.0.1", port);
  std::vector<int32_t> answered;
  int failed = 0;
  for (int i = 0; i < 60; ++i) {
    auto r = client.Post(std::string(protocol::kPath),
                         protocol::EncodeForm(test::AccountForm("Player" + std::to_string(i), i)),
                         std::string(protocol::kFormContentType));
    ASSERT_TRUE(r) << "no answer to request " << i << ":\n" << service.Log();
    const std::string payload = protocol::Unwrap(r->body);
    if (r->status == 200) {
      answered.push_back(std::atoi(payload.c_str()));
    } else {
      EXPECT_EQ(r->status, 500);
      EXPECT_TRUE(protocol::IsError(payload)) << payload;
      ++failed;
    }
  }
  EXPECT_GT(failed, 0) << "the limit was never reached";
  EXPECT_FALSE(answered.empty()) << "nothing fitted under the limit";
  const std::string log = service.Log();
  // Once per spell of failures: a checkpoint may make room again for a while.
  auto count = [&](const std::string& event) {
    int n = 0;
    for (size_t at = log.find(event); at != std::string::npos; at = log.find(event, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("\"storage-failed\""), 1 + count("\"storage-recovered\"")) << log;
  kill(service.pid, SIGTERM);
  EXPECT_EQ(service.Wait(), 0) << service.Log();

  EXPECT_EQ(IntegrityCheck(file), "ok");
  auto store = OpenSqlite({file, "full", 1});
  answered.push_back(ann);
  for (int32_t id : answered) EXPECT_TRUE(store->List(id, 0, 0, 10).has_value()) << id;
}

// What strace saw the service do, from the lines of `strace -f -ttt -T -y`:
// each call's start and end (seconds), the file or socket it was on, and the
// first bytes it carried.
struct Call {
  std::string name, target, data;
  double start = 0, end = 0;
};
std::vector<Call> ReadTrace(const std::string& file) {
  static const std::regex whole(R"(^(\d+) +([\d.]+) (\w+)\((\d+)<([^>]*)>(.*)<([\d.]+)>$)");
  static const std::regex unfinished(R"(^(\d+) +([\d.]+) (\w+)\((\d+)<([^>]*)>(.*)<unfinished \.\.\.>$)");
  static const std::regex resumed(R"(^(\d+) +([\d.]+) <\.\.\. (\w+) resumed>(.*)<([\d.]+)>$)");
  std::vector<Call> calls;
  std::map<std::string, size_t> open;  // pid -> its unfinished call
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, whole)) {
      double start = std::stod(m[2]);
      calls.push_back({m[3], m[5], m[6], start, start + std::stod(m[7])});
    } else if (std::regex_match(line, m, unfinished)) {
      open[m[1]] = calls.size();
      calls.push_back({m[3], m[5], m[6], std::stod(m[2]), -1});
    } else if (std::regex_match(line, m, resumed) && open.count(m[1])) {
      Call& c = calls[open[m[1]]];
      c.end = c.start + std::stod(m[5]);
      c.data += m[4];
      open.erase(m[1]);
    }
  }
  return calls;
}

// Concurrent registrations, traced: every answer leaves after a sync of the
// write-ahead log that began once its request had been read, and writes that
// arrive together share a sync.
TEST(FailedWrite, NoAnswerToAWriteLeavesBeforeTheSyncOfItsCommit) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed (scripts/setup)";
  test::TempDir dir;
  const std::string trace = dir.path + "/trace.txt";
  // LeakSanitizer cannot run under ptrace: off for the traced service.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
  Child service(dir.path + "/data", 0, false, {},
                {"/usr/bin/strace", "-f", "-qq", "-ttt", "-T", "-y", "-s", "24", "-E", options, "-o", trace, "-e",
                 "trace=fsync,fdatasync,sendmsg,sendto,recvmsg,recvfrom"});
  fs::create_directories(dir.path + "/data");
  const int port = service.Port();
  ASSERT_GT(port, 0) << service.Log();
  std::vector<std::thread> clients;
  std::atomic<int> answered = 0;
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&, t] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      for (int i = 0; i < 10; ++i) {
        auto r =
            client.Post(std::string(protocol::kPath),
                        protocol::EncodeForm(test::AccountForm("T" + std::to_string(t) + "n" + std::to_string(i), i)),
                        std::string(protocol::kFormContentType));
        if (r && r->status == 200) ++answered;
      }
    });
  }
  for (auto& c : clients) c.join();
  ASSERT_EQ(answered, 80) << service.Log();
  // The service is strace's child: ended with SIGTERM, strace follows.
  std::string children =
      ReadText("/proc/" + std::to_string(service.pid) + "/task/" + std::to_string(service.pid) + "/children");
  ASSERT_FALSE(children.empty());
  kill(std::atoi(children.c_str()), SIGTERM);
  EXPECT_EQ(service.Wait(), 0) << service.Log();

  std::vector<Call> calls = ReadTrace(trace);
  std::vector<const Call*> syncs;
  std::map<std::string, double> requestRead;  // connection -> when its last request's bytes were in
  int answers = 0;
  for (const Call& c : calls) {
    if ((c.name == "fdatasync" || c.name == "fsync") && c.target.ends_with("scores.db-wal")) syncs.push_back(&c);
  }
  ASSERT_FALSE(syncs.empty()) << "no sync of the log traced";
  for (const Call& c : calls) {
    if (!c.target.starts_with("socket:")) continue;
    if ((c.name == "recvmsg" || c.name == "recvfrom") && c.data.find("MSG_PEEK") == std::string::npos &&
        c.data.find('"') != std::string::npos) {
      requestRead[c.target] = c.end;
    } else if ((c.name == "sendmsg" || c.name == "sendto") && c.data.find("\"HTTP/1.1 200 ") != std::string::npos) {
      ++answers;
      double read = requestRead[c.target];
      bool synced = std::any_of(syncs.begin(), syncs.end(),
                                [&](const Call* s) { return s->start >= read && s->end > 0 && s->end <= c.start; });
      EXPECT_TRUE(synced) << "an answer on " << c.target << " at " << std::fixed << c.start
                          << " left before a sync of the request read at " << read;
    }
  }
  EXPECT_EQ(answers, 80);
  // Grouped: fewer syncs than writes.
  EXPECT_LT(syncs.size(), 80u);
  std::printf("80 registrations from 8 clients: %zu syncs of the log\n", syncs.size());
}

// A restart with the disk still full (the log of the last run not yet copied
// into the database, and no room to copy it): the service either serves the
// reads and answers the writes 500, its checkpointer failing and trying
// again, or refuses to start with one line. It never ends by itself.
TEST(FailedWrite, AStartWithTheDiskFullServesReadsAndAnswersWrites500) {
  test::TempDir dir;
  const std::string file = dir.path + "/scores.db";
  // A long log that only a checkpoint would copy into the file.
  const std::vector<std::string> longLog = {"--sqlite-wal-restart",   "64",   "--sqlite-wal-max", "128",
                                            "--sqlite-checkpoint-ms", "60000"};
  const std::vector<std::string> busyCheckpointer = {"--sqlite-wal-restart",   "64", "--sqlite-wal-max", "128",
                                                     "--sqlite-checkpoint-ms", "10"};
  std::vector<std::string> ids;
  {
    Child first(dir.path, 0, false, longLog);
    const int port = first.Port();
    ASSERT_GT(port, 0) << first.Log();
    httplib::Client client("127.0.0.1", port);
    for (int i = 0; i < 300; ++i) {
      auto r = client.Post(std::string(protocol::kPath),
                           protocol::EncodeForm(test::AccountForm("Full" + std::to_string(i), 10 + i)),
                           std::string(protocol::kFormContentType));
      ASSERT_TRUE(r && r->status == 200) << first.Log();
      const std::string payload = protocol::Unwrap(r->body);
      ids.push_back(payload.substr(0, payload.find('\t')));
    }
    kill(first.pid, SIGKILL);  // the log stays as it is
    first.Wait();
  }
  // Room for the files as they are and SQLite's shared index of the log
  // (32 KiB), not for the copy of the log into the database.
  const rlim_t full = std::max<rlim_t>(fs::file_size(file), 32768);
  ASSERT_GT(fs::file_size(file + "-wal"), 4 * full);
  int served = 0;
  for (int start = 0; start < 8; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    Child service(dir.path, full, false, busyCheckpointer);
    const int port = service.Port();
    if (port == 0) {
      // Refused: one line, a clear exit.
      const std::string log = service.Log();
      EXPECT_NE(service.Wait(), 0);
      EXPECT_EQ(log.find("terminate"), std::string::npos) << log;
      size_t errors = 0;
      for (size_t at = log.find("\"level\":\"error\""); at != std::string::npos;
           at = log.find("\"level\":\"error\"", at + 1))
        ++errors;
      EXPECT_EQ(errors, 1u) << log;
      continue;
    }
    ++served;
    httplib::Client client("127.0.0.1", port);
    auto list = client.Post(std::string(protocol::kPath), protocol::EncodeForm(test::ListForm(std::stoi(ids[3]), 0)),
                            std::string(protocol::kFormContentType));
    ASSERT_TRUE(list) << service.Log();
    EXPECT_EQ(list->status, 200) << list->body;
    EXPECT_NE(protocol::Unwrap(list->body).find("Full299*309"), std::string::npos) << list->body;
    auto write = client.Post(std::string(protocol::kPath),
                             protocol::EncodeForm(test::AccountForm("New" + std::to_string(start), 1)),
                             std::string(protocol::kFormContentType));
    ASSERT_TRUE(write) << service.Log();
    EXPECT_EQ(write->status, 500) << write->body;
    // A round of the checkpointer meets the full disk (it looks every 200 ms).
    EXPECT_TRUE(service.LogShows("\"checkpoint-failed\"", std::chrono::seconds(10))) << service.Log();
    kill(service.pid, SIGTERM);
    EXPECT_EQ(service.Wait(), 0) << service.Log();
    EXPECT_EQ(service.Log().find("terminate"), std::string::npos) << service.Log();
    EXPECT_NE(service.Log().find("\"checkpoint-failed\""), std::string::npos) << service.Log();
  }
  EXPECT_GT(served, 0) << "every start refused: nothing was served";
  auto store = OpenSqlite({file, "full", 1});
  for (const std::string& id : ids) EXPECT_TRUE(store->List(std::stoi(id), 0, 0, 10).has_value()) << id;
}

}  // namespace
}  // namespace scores
