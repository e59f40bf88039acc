/*
 * Runs external programs as children: one-shot runs waited to their exit status, and peers whose
 * standard output reaches a reader thread through a pipe. The reader splits the output into lines,
 * stores them under the mutex and wakes waitForLine through the condition variable. The destructor
 * sends SIGTERM and reaps the child before joining the reader, whose read ends once the pipe's
 * write end is closed.
 */
#include "realkernel/peer_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace quarlo_test {

namespace {

// Starts argv with standard output on stdout_fd (or /dev/null for -1); -1 when fork fails.
pid_t spawn(const std::vector<std::string>& argv, int stdout_fd) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (stdout_fd == -1) {
      stdout_fd = ::open("/dev/null", O_WRONLY);
    }
    dup2(stdout_fd, STDOUT_FILENO);
    execvp(args[0], args.data());
    // Reached only when execvp fails; 127 is the shell's status for a command that could not run.
    _exit(127);
  }
  return pid;
}

int waitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int runProgram(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv, -1);
  return pid < 0 ? -1 : waitForExit(pid);
}

PeerProcess::PeerProcess(const std::vector<std::string>& argv) {
  int out[2];
  // With O_CLOEXEC neither pipe end leaks into the executed program; dup2 gives the child a
  // standard output without the flag.
  if (pipe2(out, O_CLOEXEC) != 0) return;
  pid_ = spawn(argv, out[1]);
  ::close(out[1]);
  if (pid_ < 0) {
    ::close(out[0]);
    return;
  }
  reader_ = std::thread([this, fd = out[0]] { readLines(fd); });
}

PeerProcess::~PeerProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitForExit(pid_);
  }
  if (reader_.joinable()) reader_.join();
}

void PeerProcess::readLines(int fd) {
  std::string partial;
  char chunk[512];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    partial.append(chunk, static_cast<size_t>(got));
    size_t end;
    while ((end = partial.find('\n')) != std::string::npos) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(partial.substr(0, end));
      }
      changed_.notify_all();
      partial.erase(0, end + 1);
    }
  }
  ::close(fd);
}

bool PeerProcess::waitForLine(const std::function<bool(const std::string&)>& condition,
                              std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Kept across wakeups so each line is tested once; the predicate runs with the mutex held.
  size_t checked = 0;
  return changed_.wait_for(lock, limit, [&] {
    for (; checked < lines_.size(); ++checked) {
      if (condition(lines_[checked])) return true;
    }
    return false;
  });
}

std::vector<std::string> PeerProcess::lines() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

}  // namespace quarlo_test
