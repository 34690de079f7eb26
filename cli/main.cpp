// gsl: the scenery library's routines and the inspection of its files, from
// the command line. Exit status 0 done, 1 failed (or problems found), 2 a
// usage error; results on standard output, one line of reason on standard
// error.
#include <algorithm>
#include <sstream>

#include "cli/cli.h"
#include "platform/cmdline.h"
#include "platform/console.h"
#include "platform/debris.h"
#include "platform/env.h"

#ifndef GSL_VERSION
#define GSL_VERSION "unknown"
#endif

namespace {

// The edit distance of two words: insertions, deletions, substitutions and
// swaps of neighbours each count one.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The verbs of `group` closest to `word`: those that start with it, else
// those at the least edit distance from the word or from the name's start
// (at most three).
std::vector<std::string> Closest(const CLI::App& group, const std::string& word) {
  std::vector<std::string> names;
  for (const CLI::App* verb : group.get_subcommands([](const CLI::App*) { return true; })) {
    names.push_back(verb->get_name());
  }
  std::vector<std::string> found;
  for (const std::string& name : names) {
    if (!word.empty() && name.compare(0, word.size(), word) == 0) found.push_back(name);
  }
  if (found.empty()) {
    size_t best = static_cast<size_t>(-1);
    for (const std::string& name : names) {
      // A word cut short counts by the start of the name as well.
      const size_t d = std::min(Distance(word, name), Distance(word, name.substr(0, word.size())));
      if (d < best) best = d, found.clear();
      if (d == best) found.push_back(name);
    }
  }
  if (found.size() > 3) found.resize(3);
  return found;
}

// The first argument that should name a verb (of gsl, or of a group such as
// "gsl entry") and names none: its error line, else "".
std::string Unknown_Verb(const CLI::App& app, const std::vector<std::string>& arguments) {
  const CLI::App* at = &app;
  std::string path;
  for (const std::string& argument : arguments) {
    if (at->get_subcommands([](const CLI::App*) { return true; }).empty()) return "";
    if (argument.empty() || argument[0] == '-') return "";
    const CLI::App* verb = nullptr;
    for (const CLI::App* candidate : at->get_subcommands([](const CLI::App*) { return true; })) {
      if (candidate->check_name(argument)) verb = candidate;
    }
    if (verb == nullptr) {
      std::string line = "unknown verb '" + path + argument + "'";
      const std::vector<std::string> closest = Closest(*at, argument);
      for (size_t i = 0; i < closest.size(); ++i) {
        line += (i == 0                    ? "; did you mean '"
                 : i + 1 == closest.size() ? "' or '"
                                           : "', '") +
                path + closest[i];
      }
      if (!closest.empty()) line += "'?";
      return line + " (see gsl " + path + "--help)";
    }
    path += argument + " ";
    at = verb;
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  platform::Record_Main_Arguments(argc, argv);
  // Whatever killed commands left in the temporary folder (a dry run's
  // copies, a package's scratch folder) goes first, whatever the verb.
  platform::Remove_Debris(platform::Temp_Folder());
  cli::Context context;
  CLI::App app(
      "gsl: inspect and edit the game's scenery library, layouts, missions and "
      "facility database.\nA game folder stands wherever a game file does.",
      "gsl");
  app.set_version_flag("--version", "gsl " GSL_VERSION);
  app.require_subcommand(1);
  // Options are "--name" on every platform: "/work/game" is a path, not an
  // option, also on Windows. Set before the verbs, which inherit it.
  app.allow_windows_style_options(false);
  app.footer("Example:\n  gsl list build/demo-game\n  gsl place --help");
  cli::Add_Inspection_Verbs(app, context);
  cli::Add_Container_Verbs(app, context);
  cli::Add_Layout_Verbs(app, context);
  cli::Add_Placement_Verbs(app, context);
  cli::Add_Database_Verbs(app, context);
  cli::Add_Package_Verbs(app, context);
  cli::Add_Recover_Verbs(app, context);

  std::vector<std::string> arguments = platform::Command_Line_Arguments();
  if (!arguments.empty()) arguments.erase(arguments.begin());
  const std::string unknown = Unknown_Verb(app, arguments);
  if (!unknown.empty()) {
    cli::Report_Failure(unknown);
    return cli::kUsage;
  }
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) {  // --help or --version
      std::ostringstream out, err;
      app.exit(error, out, err);
      platform::Write_Standard_Output(out.str());
      return cli::kDone;
    }
    // Point at the help of the verb that was being parsed.
    std::string verb = "gsl";
    for (const CLI::App* at = &app; !at->get_subcommands().empty();) {
      at = at->get_subcommands().front();
      verb += " " + at->get_name();
    }
    cli::Report_Failure(std::string(error.what()) + " (see " + verb + " --help)");
    return cli::kUsage;
  } catch (const cli::Path_Error& error) {
    // A path that cannot be handed to the library (it fits no code page the
    // routines take, and has no short name).
    return cli::Report_Failure(error.what());
  }
  return context.status;
}
