// Running and timing for library_bench (timed_runs.h).
#include "bench/timed_runs.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

std::string self_path;
int failures = 0;

int Rounds() {
  const char* rounds = getenv("GSL_BENCH_ROUNDS");
  return std::max(5, rounds != nullptr ? atoi(rounds) : 5);
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs `argv` as a process of its own and waits for it; its time (measured
// from outside unless the child reports its own on its standard output as
// "seconds ok"), its peak resident memory and whether it succeeded.
Run Run_Directly(const std::vector<std::string>& argv, bool reports_time) {
  int fds[2];
  if (pipe(fds) != 0) exit(1);
  const double start = Now();
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    if (!reports_time) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  Run run;
  run.seconds = Now() - start;
  run.peak_mb = usage.ru_maxrss / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (reports_time) {
    double seconds = 0;
    int ok = 0;
    if (sscanf(said.c_str(), "%lf %d", &seconds, &ok) == 2) {
      run.seconds = seconds;
      run.ok = run.ok && ok == 1;
    } else {
      run.ok = false;
    }
  }
  return run;
}

// The processes are started by a launcher: a copy of this program made at
// its start, while it holds little memory. The system counts a child's peak
// resident memory from its fork on, as at least its parent's at that time,
// and this program later holds a large library's names.
int launch_requests = -1, launch_results = -1;

bool Transfer(int fd, void* data, size_t n, bool reading) {
  char* at = static_cast<char*>(data);
  while (n > 0) {
    const ssize_t done = reading ? read(fd, at, n) : write(fd, at, n);
    if (done <= 0) return false;
    at += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

void Start_Launcher() {
  int requests[2], results[2];
  if (pipe2(requests, O_CLOEXEC) != 0 || pipe2(results, O_CLOEXEC) != 0) exit(1);
  if (fork() == 0) {
    close(requests[1]);
    close(results[0]);
    // A request: the argument count, whether the child reports its time,
    // then each argument as its length and bytes. It ends with the program.
    for (uint32_t count = 0; Transfer(requests[0], &count, sizeof count, true);) {
      bool reports_time = false;
      std::vector<std::string> argv(count);
      bool ok = Transfer(requests[0], &reports_time, sizeof reports_time, true);
      for (std::string& arg : argv) {
        uint32_t length = 0;
        ok = ok && Transfer(requests[0], &length, sizeof length, true);
        arg.resize(length);
        ok = ok && (length == 0 || Transfer(requests[0], &arg[0], length, true));
      }
      Run run = ok ? Run_Directly(argv, reports_time) : Run{};
      run.ok = run.ok && ok;
      if (!Transfer(results[1], &run, sizeof run, false)) break;
    }
    _exit(0);
  }
  close(requests[0]);
  close(results[1]);
  launch_requests = requests[1];
  launch_results = results[0];
}

Run Run_Process(const std::vector<std::string>& argv, bool reports_time) {
  if (launch_requests < 0) return Run_Directly(argv, reports_time);
  uint32_t count = static_cast<uint32_t>(argv.size());
  bool sent = Transfer(launch_requests, &count, sizeof count, false) &&
              Transfer(launch_requests, &reports_time, sizeof reports_time, false);
  for (const std::string& arg : argv) {
    uint32_t length = static_cast<uint32_t>(arg.size());
    sent = sent && Transfer(launch_requests, &length, sizeof length, false) &&
           Transfer(launch_requests, const_cast<char*>(arg.data()), length, false);
  }
  Run run;
  if (!sent || !Transfer(launch_results, &run, sizeof run, true)) exit(1);
  return run;
}

Run Shell(const std::string& command) {
  return Run_Process({"/bin/sh", "-c", command}, false);
}

// A routine of the library, run in this program started again.
Run Call(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {self_path, "--call"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run_Process(argv, true);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The routine and its limit, in turn, each round after `prepare`.
Measured Measure(const std::function<void()>& prepare, const std::function<Run()>& routine,
                 const std::function<Run()>& limit) {
  std::vector<double> times, limits, ratios;
  Measured m;
  for (int round = 0; round < Rounds(); ++round) {
    prepare();
    const Run r = routine();
    const Run l = limit();
    times.push_back(r.seconds);
    limits.push_back(l.seconds);
    ratios.push_back(r.seconds / l.seconds);
    m.ok = m.ok && r.ok && l.ok;
    m.peak_mb = std::max(m.peak_mb, r.peak_mb);
  }
  m.seconds = Median(times);
  m.limit_seconds = Median(limits);
  m.ratio = Median(ratios);
  return m;
}

void Heading(const std::string& title) {
  printf("\n%s\n\n", title.c_str());
  printf("| %-40s | %8s | %8s | %-13s | %5s | %7s | %s\n", "Operation", "seconds", "limit s",
         "ratio to", "goal", "peak MB", "");
  printf("|%s|%s|%s|%s|%s|%s|\n", std::string(42, '-').c_str(), std::string(10, '-').c_str(),
         std::string(10, '-').c_str(), std::string(15, '-').c_str(), std::string(7, '-').c_str(),
         std::string(9, '-').c_str());
}

void Report(const std::string& what, const Measured& m, const char* limit, double goal) {
  const bool met = m.ok && m.ratio <= goal && m.peak_mb < 16;
  if (!met) ++failures;
  printf("| %-40s | %8.3f | %8.3f | %5.2f x %-5s | %5.1f | %7.1f | %s\n", what.c_str(), m.seconds,
         m.limit_seconds, m.ratio, limit, goal, m.peak_mb,
         !m.ok ? "FAILED"
         : met ? "met"
               : "NOT MET");
  fflush(stdout);
}

}  // namespace bench
