// Running and timing for library_bench: each routine in a process of its
// own (the benchmark program started again, through a launcher forked while
// it holds little memory), its time and peak memory measured, and the
// rounds' medians reported in a table against their goals.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

// The path of the benchmark program, which the routines run in.
extern std::string self_path;
// Goals not met so far.
extern int failures;

// The rounds of each measurement: GSL_BENCH_ROUNDS, at least 5.
int Rounds();

struct Run {
  double seconds = 0;
  double peak_mb = 0;
  bool ok = true;
};

double Now();
// Runs `argv` as a process of its own and waits for it; its time (measured
// from outside unless the child reports its own on its standard output as
// "seconds ok"), its peak resident memory and whether it succeeded.
Run Run_Directly(const std::vector<std::string>& argv, bool reports_time);
// Starts the launcher, which later runs every process; call it first.
void Start_Launcher();
// Runs `argv` through the launcher, as Run_Directly does.
Run Run_Process(const std::vector<std::string>& argv, bool reports_time);
// A shell command.
Run Shell(const std::string& command);
// A routine of the library, run in this program started again.
Run Call(const std::vector<std::string>& args);

double Median(std::vector<double> values);

struct Measured {
  double seconds = 0, limit_seconds = 0, ratio = 0, peak_mb = 0;
  bool ok = true;
};
// The routine and its limit, in turn, each round after `prepare`.
Measured Measure(const std::function<void()>& prepare, const std::function<Run()>& routine,
                 const std::function<Run()>& limit);

// A table's heading, and one row of it: a goal met when the ratio is at most
// `goal` and the peak memory under 16 MB.
void Heading(const std::string& title);
void Report(const std::string& what, const Measured& m, const char* limit, double goal);

}  // namespace bench
