/*
 * Replays a record in a child process and turns the way that process ends into a verdict. Verify
 * and Start both claim a place through Take, then run Taken, which writes the record to a
 * temporary file, has RunWorker play it and removes the file. RunWorker forks, gathers both
 * outputs until they close or time runs out, reaps the child and lets Judge read its exit status
 * and text. The count of places and the file counter are atomic, since replays run on several
 * threads at once.
 */
#include "Verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace scores {

namespace {

// The last non-empty line of the worker's error output, without the
// program's and the file's name in front of it.
std::string Reason(const std::string& err, const std::string& file) {
  // The prefixes go in the order listed, each at most once: "gyrotube-sim: FILE: refused: bad
  // length" becomes "bad length".
  size_t end = err.find_last_not_of('\n');
  if (end == std::string::npos) return "no reason given";
  size_t start = err.rfind('\n', end);
  std::string line =
      err.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
  for (const std::string& prefix : {std::string("gyrotube-sim: "), file + ": ", std::string("refused: ")})
    if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
  return line.substr(0, 200);
}

Verdict BusyVerdict() {
  Verdict busy;
  busy.kind = Verdict::Kind::Busy;
  busy.reason = "every worker is busy";
  return busy;
}

// The worker's standard output and error until both close or `deadline`
// passes (true); closes both.
bool ReadOutputs(int outFd, int errFd, std::chrono::steady_clock::time_point deadline, std::string& stdoutText,
                 std::string& stderrText) {
  // Both pipes are watched together: reading one to its end first could hang, with the worker
  // blocked on the other once that pipe is full.
  bool timedOut = false;
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* into[2] = {&stdoutText, &stderrText};
  int open = 2;
  while (open > 0) {
    // Worked out anew on each pass, so a worker that keeps printing cannot push the deadline back.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      // Past 64 KiB the bytes are still read but dropped, so memory stays bounded while the worker
      // can go on writing.
      if (n > 0 && into[i]->size() < 65536) {
        into[i]->append(buffer, static_cast<size_t>(n));
      } else if (n <= 0) {
        close(fds[i].fd);
        // poll skips a negative descriptor, and the closing loop below does not close it twice.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  return timedOut;
}

// The verdict of a worker that ended with `status`.
Verdict Judge(int status, const std::string& stdoutText, const std::string& stderrText, const std::string& file) {
  // The verdict starts as Failed, so the paths that set no kind report a failure of the worker,
  // not a refusal of the record.
  Verdict v;
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    // The soft CPU limit raises SIGXCPU and the hard one, a second later, SIGKILL, so both are
    // read as the CPU limit.
    v.reason = sig == SIGXCPU || sig == SIGKILL ? "the worker ran past its CPU-time limit"
                                                : "the worker ended by signal " + std::to_string(sig);
    return v;
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 3 || code == 4) {
    v.kind = Verdict::Kind::Refused;
    v.reason = Reason(stderrText, file);
    return v;
  }
  long long score = 0, frame = 0;
  int difficulty = -1;
  // Exit status 0 alone is not enough: "score 1200 death-frame 5400 difficulty 2" fills all three
  // fields, while output with fewer falls through to Failed.
  if (code == 0 &&
      std::sscanf(stdoutText.c_str(), "score %lld death-frame %lld difficulty %d", &score, &frame, &difficulty) == 3) {
    v.kind = Verdict::Kind::Verified;
    v.score = static_cast<int32_t>(score);
    v.deathFrame = frame;
    v.difficulty = difficulty;
    v.reason = "verified";
    return v;
  }
  v.reason = "the worker failed (exit status " + std::to_string(code) + "): " + Reason(stderrText, file);
  return v;
}

}  // namespace

// No more threads than places in the queue: a started replay never waits
// for a thread.
Verifier::Verifier(VerifierOptions options)
    : options_(std::move(options)), pool_(static_cast<size_t>(std::max(1, options_.queue))) {
  if (options_.tempDir.empty()) options_.tempDir = "/tmp";
}

// Queued tasks use this object's members, so they must end before those are destroyed.
Verifier::~Verifier() { pool_.join(); }

bool Verifier::Take() {
  // fetch_add returns the count before the addition: with a queue of 4, a caller that sees 3 gets
  // the last place and one that sees 4 gives its addition back. Adding before testing keeps two
  // threads from both taking the last place. Each success must be paired with one fetch_sub by the
  // caller.
  if (running_.fetch_add(1) < options_.queue) return true;
  running_.fetch_sub(1);
  return false;
}

Verdict Verifier::Verify(std::string_view record) {
  if (!Take()) return BusyVerdict();
  Verdict v = Taken(record);
  running_.fetch_sub(1);
  return v;
}

void Verifier::Start(std::shared_ptr<const std::string> record, std::function<void(Verdict)> done) {
  if (!Take()) return done(BusyVerdict());
  // The task holds its own share of the record, because Taken gets only a view and the caller may
  // be gone by then.
  boost::asio::post(pool_, [this, record = std::move(record), done = std::move(done)] {
    Verdict v;
    // An exception that left the task would skip both the release of the place and the call to
    // `done`.
    try {
      v = Taken(*record);
    } catch (const std::exception& e) {
      v = {Verdict::Kind::Failed, 0, -1, -1, std::string("the replay could not run: ") + e.what()};
    }
    // The place is free before the answer goes: a client that posts again at
    // once finds it.
    running_.fetch_sub(1);
    done(std::move(v));
  });
}

Verdict Verifier::Taken(std::string_view record) {
  // The worker reads a file: the record is written to a name of our own,
  // never one taken from the request.
  std::string file =
      options_.tempDir + "/record-" + std::to_string(getpid()) + "-" + std::to_string(counter_.fetch_add(1)) + ".rec";
  // O_EXCL refuses a name that already exists, links included. The process id and the counter keep
  // names apart between processes and between replays.
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return {Verdict::Kind::Failed, 0, -1, -1,
            "cannot write the record for its worker: " + std::string(std::strerror(errno))};
  size_t written = 0;
  // write may take fewer bytes than asked, so it goes on from where it stopped; a record cut short
  // by an error is not given to a worker.
  while (written < record.size()) {
    ssize_t n = write(fd, record.data() + written, record.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(fd);
  Verdict v = written == record.size()
                  ? RunWorker(file)
                  : Verdict{Verdict::Kind::Failed, 0, -1, -1, "cannot write the record for its worker"};
  unlink(file.c_str());
  return v;
}

Verdict Verifier::RunWorker(const std::string& file) {
  // Close-on-exec keeps these pipes out of workers forked by other threads; a write end held there
  // would delay the end of output. The copies dup2 makes in the child lack the flag and survive
  // execve.
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {Verdict::Kind::Failed, 0, -1, -1, "no pipe for the worker"};
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return {Verdict::Kind::Failed, 0, -1, -1, "no pipe for the worker"};
  }
  // Everything the child needs is made before the fork: after it, in a
  // process with many threads, only async-signal-safe calls are allowed.
  std::vector<std::string> args{options_.program, "--replay", file};
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, which must stay unchanged until the fork.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char noConfig[] = "XDG_CONFIG_HOME=/nonexistent";
  char* envp[] = {noConfig, nullptr};
  const rlim_t cpu = static_cast<rlim_t>(options_.cpuSeconds);
  const rlim_t memory = static_cast<rlim_t>(options_.memoryBytes);
  const pid_t child = fork();
  if (child < 0) {
    for (int f : {out[0], out[1], err[0], err[1]}) close(f);
    return {Verdict::Kind::Failed, 0, -1, -1, "cannot start a worker"};
  }
  if (child == 0) {
    const rlimit cpuLimit{cpu, cpu + 1}, memoryLimit{memory, memory}, noCore{0, 0};
    setrlimit(RLIMIT_CPU, &cpuLimit);
    if (memory > 0) setrlimit(RLIMIT_AS, &memoryLimit);
    setrlimit(RLIMIT_CORE, &noCore);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(argv[0], argv.data(), envp);
    // Reached only when execve fails. _exit skips the exit handlers and buffers copied from the
    // service, and Judge reports status 127 as a failure.
    _exit(127);
  }
  // While the parent holds a write end, its reads would never see the end of the output.
  close(out[1]);
  close(err[1]);
  std::string stdoutText, stderrText;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.wallMs);
  const bool timedOut = ReadOutputs(out[0], err[0], deadline, stdoutText, stderrText);
  // Must come before waitpid, which would otherwise wait for as long as the hung worker lives.
  if (timedOut) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Tested before Judge, which would take this SIGKILL for the CPU limit.
  if (timedOut) return {Verdict::Kind::Failed, 0, -1, -1, "the worker ran past its wall-clock limit"};
  return Judge(status, stdoutText, stderrText, file);
}

}  // namespace scores
