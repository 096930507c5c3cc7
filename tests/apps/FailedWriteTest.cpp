// A preferences write that fails, part-way past a file-size limit or at once
// in a folder it may not write, leaves the previous file as it was, and the
// game says so once and plays on. The real program runs as a child process:
// the limit and the lost rights are its own, as a player's would be.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;  // the exit status, -1 when it did not exit (a signal)
  std::string err;
};

// A folder of its own that anyone may enter, with a copy of gyrotube-sim and
// the catalogue it reads: the clone may lie in a folder that nobody cannot
// enter (a mode-700 home). Made once per process, removed at its end.
const std::string& FolderForNobody() {
  static const std::string folder = [] {
    std::string pattern = (fs::temp_directory_path() / "gyro-nobody-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return std::string();
    chmod(pattern.c_str(), 0755);
    fs::copy_file(std::string(GYRO_BINARY_DIR) + "/apps/gyrotube-sim/gyrotube-sim", pattern + "/gyrotube-sim");
    fs::copy_file(std::string(GYRO_SOURCE_DIR) + "/data/catalogue.json", pattern + "/catalogue.json");
    chmod((pattern + "/gyrotube-sim").c_str(), 0755);
    chmod((pattern + "/catalogue.json").c_str(), 0644);
    static const struct Remove {
      std::string folder;
      ~Remove() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
      }
    } remove{pattern};
    return pattern;
  }();
  return folder;
}

// gyrotube-sim with `args`; `fileSizeLimit` bytes per file when above 0;
// `unprivileged` runs it as nobody when the test runs as root, whom no folder's
// mode stops.
Outcome RunSim(const std::vector<std::string>& args, rlim_t fileSizeLimit, bool unprivileged) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const bool asNobody = unprivileged && geteuid() == 0;
  const std::string program =
      asNobody ? FolderForNobody() + "/gyrotube-sim" : std::string(GYRO_BINARY_DIR) + "/apps/gyrotube-sim/gyrotube-sim";
  const std::string dataDir = asNobody ? FolderForNobody() : std::string();
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], 2);
    dup2(open("/dev/null", O_WRONLY), 1);
    close(pipeEnds[0]);
    if (fileSizeLimit > 0) {
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(120);
    }
    setenv("XDG_CONFIG_HOME", "/nonexistent", 1);  // no settings file of the user running the tests
    if (asNobody) {
      setenv("GYRO_DATA_DIR", dataDir.c_str(), 1);
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(121);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(122);
  }
  close(pipeEnds[1]);
  Outcome out;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) out.err.append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class FailedWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "gyro-failed-write-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    file = (folder / "preferences.json").string();
    // A best of 1 on hard: the run below (seed 1, no input) falls with 4 at
    // frame 109 and so writes a new best, a file longer than this one.
    std::ofstream(file) << "{\"Options\": \"10010\", \"Score2\": 1}";
    chmod(file.c_str(), 0644);
    before = ReadText(file);
  }
  void TearDown() override {
    chmod(folder.c_str(), 0700);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  void ExpectFileAndFolderAsBefore() {
    EXPECT_EQ(ReadText(file), before);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"preferences.json"}) << "a temporary file was left behind";
  }

  fs::path folder;
  std::string file, before;
};

const std::vector<std::string> kRun = {"--difficulty", "2", "--frames", "300"};

TEST_F(FailedWrite, PastAFileSizeLimitThePreviousFileStaysAndTheGameSaysSoOnce) {
  std::vector<std::string> args = kRun;
  args.insert(args.end(), {"--prefs", file});
  // Ten bytes: the new file's first write goes part-way, the next one fails.
  const Outcome run = RunSim(args, 10, false);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Count(run.err, "\n"), 1) << run.err;
  // The file about to be replaced is first written as the backup: that write is the one refused.
  EXPECT_EQ(run.err.rfind("gyrotube-sim: cannot save the preferences: cannot write " + file + ".bak.tmp.", 0), 0u)
      << run.err;
  EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
  ExpectFileAndFolderAsBefore();
}

TEST_F(FailedWrite, InAReadOnlyFolderThePreviousFileStaysAndTheGameSaysSoOnce) {
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  std::vector<std::string> args = kRun;
  args.insert(args.end(), {"--prefs", file});
  const Outcome run = RunSim(args, 0, true);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Count(run.err, "\n"), 1) << run.err;
  EXPECT_EQ(run.err.rfind("gyrotube-sim: cannot save the preferences: cannot create a temporary file for " + file, 0),
            0u)
      << run.err;
  ExpectFileAndFolderAsBefore();
}

}  // namespace
