/*
 * Turns the engine's failures into advice a player can follow, and rewrites engine paths into the
 * forms the user knows. Failure_Of gathers the facts of an outcome with its paths already
 * rewritten, Problem_Of picks one case from them, and Failure_Message writes that case's text and
 * keeps the full reason as the details. Much of the choice rests on the quoted paths in the
 * reason, which are compared with a table of game files and with the temporary folder. Path_Forms
 * does the rewriting, trying its longest form first.
 */
#include "app/messages.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/display_path.h"
#include "platform/env.h"
#include "platform/path.h"

namespace app {

namespace {

// Where `part` first stands in `text`, without regard to case; npos if not.
size_t Find(const std::string& text, const std::string& part, size_t from = 0) {
  if (part.size() > text.size()) return std::string::npos;
  for (size_t at = from; at + part.size() <= text.size(); ++at) {
    // The loop's bound keeps the whole part inside the text, so the comparison does not run past
    // its end.
    if (platform::Holds_No_Case(text, at, part)) return at;
  }
  return std::string::npos;
}

// The game files a player may meet in a message, by the end of their path.
struct Game_File {
  const char* ending;  // with '\' between folders
  const char* name;    // as a player calls it
};
// File_Of takes the first row that fits. "Facilities\\" ends with a separator, so it fits whatever
// lies in that folder, while the other rows name one file or folder.
constexpr Game_File kGameFiles[] = {
    {"global_layer\\gsl.lib", "the game's scenery library"},
    {"qclocations.xml", "the game's quick-combat list"},
    {"global_layer\\global_layer.csv", "the game's global layer table"},
    {"global_layer\\packages", "the installer's record of the packages installed"},
    {"Facilities\\", "a facility definition of the game"},
    {"tarvick.lock", "the game folder's lock file"},
};

// A path's end with '\' for every separator, for comparing with kGameFiles.
std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Whether the path (with '\' between folders) runs through `ending` from
// the start of one of its components on.
bool Runs_Through(const std::string& path, const std::string& ending) {
  for (size_t at = Find(path, ending); at != std::string::npos; at = Find(path, ending, at + 1)) {
    // A hit inside a component does not count, and the search goes on one character later. In
    // "C:\old-tarvick.lock\tarvick.lock" the first hit follows "-" and is passed over; the second
    // follows "\" and counts. What comes after the ending is not tested, so a file under
    // "global_layer\packages" fits that row too.
    if (at == 0 || path[at - 1] == '\\') return true;
  }
  return false;
}

// The game file that `reason` is about: its player's name and its path as
// the reason gives it, the first quoted path that is a game file.
struct Named_File {
  std::string name;  // "" when the reason names no game file
  std::string path;
};
Named_File File_Of(const std::string& reason) {
  for (size_t at = reason.find('"'); at != std::string::npos;) {
    const size_t close = reason.find('"', at + 1);
    // A quote without its partner ends the search, since no path can be cut out.
    if (close == std::string::npos) break;
    const std::string quoted = reason.substr(at + 1, close - at - 1);
    for (const Game_File& f : kGameFiles) {
      // Only the copy for comparing has its separators changed; the path returned is spelled as in
      // the reason.
      if (Runs_Through(Backslashed(quoted), f.ending)) return {f.name, quoted};
    }
    // Goes on behind the closing quote, so that it is not taken for the opening one of the next
    // pair.
    at = reason.find('"', close + 1);
  }
  return {};
}

// Whether `path` is the folder `folder` or lies in it.
bool In_Folder(const std::string& path, const std::string& folder) {
  // Trailing separators go first, so "/tmp/" and "/tmp" behave alike. A root such as "/" becomes
  // empty here and holds nothing.
  std::string f = folder;
  while (!f.empty() && platform::Is_Separator(f.back())) f.pop_back();
  if (f.empty() || path.compare(0, f.size(), f) != 0) return false;
  // The character after the folder must be a separator: "/tmp/a" lies in "/tmp", "/tmpa" does not.
  return path.size() == f.size() || platform::Is_Separator(path[f.size()]);
}

// Whether a quoted path of the reason lies in the temporary folder, and not
// in a game folder inside it.
bool Names_Temp_Folder(const Failure& failure) {
  const std::string& reason = failure.reason;
  for (size_t at = reason.find('"'); at != std::string::npos;) {
    const size_t close = reason.find('"', at + 1);
    if (close == std::string::npos) break;
    const std::string path = reason.substr(at + 1, close - at - 1);
    // When one folder lies in the other, a path can be in both, and the longer folder decides.
    // With the game in "/tmp/game" and "/tmp" as the temporary folder, "/tmp/game/x" is the
    // game's. With the game in "/srv" and "/srv/tmp" as the temporary folder, "/srv/tmp/x" is
    // temporary, since 4 is not greater than 8.
    const bool in_game = !failure.game_folder.empty() && In_Folder(path, failure.game_folder) &&
                         failure.game_folder.size() > failure.temp_folder.size();
    if (In_Folder(path, failure.temp_folder) && !in_game) return true;
    at = reason.find('"', close + 1);
  }
  return false;
}

std::string Quoted(const std::string& path) {
  return Quoted_Path(path);
}

// "Tarvick was not installed" / "Tarvick was not removed".
std::string Not_Done(const Command_Words& w) {
  return w.package + (w.install ? " was not installed" : " was not removed");
}

// What the player does to try again.
std::string Again(const Command_Words& w) {
  // Advice for a script must not name a button, as there is none to press.
  if (!w.dialog) return "run the command again";
  return w.install ? "press Install again" : "press Remove again";
}

std::string Capitalised(std::string text) {
  // Changes the ASCII letters a to z only, whose capitals lie 32 lower. A text that starts with
  // any other byte stays as it is.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text;
}

// The temporary folder a reason names, and the variable that names it.
std::string Temp_Told() {
  std::string variable = "TEMP";
  // A variable that comes back unexpanded is taken as not set. TMP is named only when it is set
  // and TEMP is not; with neither set the advice names TEMP, the one to create.
  if (platform::Expand_Environment("%temp%") == "%temp%") {
    variable = platform::Expand_Environment("%tmp%") != "%tmp%" ? "TMP" : "TEMP";
  }
  return variable;
}

}  // namespace

std::string Quoted_Path(const std::string& path) {
  return "\"" + path + "\"";
}

Failure Failure_Of(const package::Outcome& outcome, const Path_Forms& forms,
                   const std::string& game_shown) {
  Failure failure;
  // The reason is rewritten before anything reads it, so the messages and the folder comparisons
  // work on the user's forms.
  failure.reason = forms.Shown(outcome.message);
  failure.kind = outcome.kind;
  failure.refusal = outcome.refusal;
  for (const package::Problem& p : outcome.problems) {
    // The first problem that is an error describes the failure. Problems of other severity are
    // passed over, and later errors are left to the reason.
    if (p.severity != package::Problem::kError) continue;
    failure.problem = p.kind;
    failure.id = p.id;
    failure.game_file = forms.Shown(p.game_file);
    break;
  }
  // The same form that Target_Of gives the temporary folder in the rewritten texts;
  // Names_Temp_Folder compares the two as plain strings.
  failure.temp_folder = platform::Display_Path(platform::Temp_Folder());
  failure.game_folder = game_shown;
  return failure;
}

// The order of the tests decides when several would fit: the engine's explicit refusal, then the
// package problem, then the kind of error together with the paths in the reason.
Problem Problem_Of(const Failure& failure, bool install) {
  using install::Refusal;
  using platform::Error_Kind;
  switch (failure.refusal) {
    case Refusal::kNoGame:
      return Problem::kNoGame;
    case Refusal::kChangedByOther:
      return Problem::kChangedByOther;
    case Refusal::kCutShort:
      return Problem::kCutShort;
    case Refusal::kReadOnly:
      return Problem::kReadOnly;
    case Refusal::kNotPlainFile:
      return Problem::kNotPlainFile;
    case Refusal::kNone:
      break;
  }
  // The kind must suit the command: a conflict while installing means the package is there
  // already, and not found while removing means it is not. Any other pairing gets the general
  // message.
  if (failure.problem == "installed") {
    if (failure.kind == Error_Kind::Conflict && install) return Problem::kAlreadyInstalled;
    if (failure.kind == Error_Kind::Not_Found && !install) return Problem::kNotInstalled;
    return Problem::kOther;
  }
  if (failure.problem == "id") return Problem::kIdTaken;
  if (failure.problem == "kept" && failure.kind == Error_Kind::Conflict) {
    return Problem::kCopyInTheWay;
  }
  const bool names_game_file = !File_Of(failure.reason).name.empty();
  // A full disk or a busy folder is settled before the paths are looked at. A full disk met while
  // writing a temporary file is thus told as a full disk, not as a wrong temporary folder.
  switch (failure.kind) {
    case Error_Kind::No_Space:
      return Problem::kNoSpace;
    case Error_Kind::Busy:
      return Problem::kBusy;
    default:
      break;
  }
  // Tested before the permission and missing file cases, which would otherwise send the user to
  // the game folder for trouble in the temporary one.
  if (!failure.temp_folder.empty() && Names_Temp_Folder(failure)) {
    return Problem::kTemp;
  }
  switch (failure.kind) {
    case Error_Kind::No_Permission:
      return Problem::kNoPermission;
    case Error_Kind::Not_Found:
      // Without a known game file in the reason, the advice to repair the game would have no
      // ground, so the general message is used.
      return names_game_file ? Problem::kMissingFile : Problem::kOther;
    case Error_Kind::Malformed:
      return names_game_file ? Problem::kDamaged : Problem::kOther;
    default:
      return Problem::kOther;
  }
}

Message Failure_Message(const Command_Words& w, const Failure& failure) {
  const std::string& reason = failure.reason;
  const Named_File file = File_Of(reason);
  // Example: a reason that quotes "C:\Game\qclocations.xml" gives the game's quick-combat list
  // followed by that path in quotes. The fallback wording keeps each sentence below whole when no
  // game file is named.
  const std::string the_file =
      file.name.empty() ? "a file of the game folder" : file.name + " " + Quoted(file.path);
  std::string text;
  switch (Problem_Of(failure, w.install)) {
    case Problem::kNoGame:
      // Takes the text alone; the details are the engine's reason here as in every other case.
      text = No_Game_Message(w.game, w.dialog).text;
      break;
    case Problem::kMissingFile:
      text = Not_Done(w) + ": " + the_file + " is missing, and " + w.package +
             " needs it. Repair or reinstall the game, then " + Again(w) + ".";
      break;
    case Problem::kReadOnly:
      // The file opens this sentence, so its first letter is raised; the other cases put it after
      // a colon or inside the sentence.
      text = Capitalised(the_file) + " is read-only. Make it writable and " + Again(w) + ".";
      break;
    case Problem::kNoPermission:
      text = Not_Done(w) + ": the system does not let you change " + the_file +
             ". Run the installer as a user who may change the game folder (as administrator "
             "for a game under Program Files), then " +
             Again(w) + ".";
      break;
    case Problem::kNotPlainFile:
      text = Not_Done(w) + ": " + the_file +
             " is not a plain file (a link, a folder or a device stands there), and the "
             "installer changes plain files only. Put the file itself there, then " +
             Again(w) + ".";
      break;
    case Problem::kDamaged:
      text = Not_Done(w) + ": " + the_file +
             " is damaged: it is not what the game keeps there. Repair or reinstall the game, "
             "then " +
             Again(w) + ".";
      break;
    case Problem::kTemp: {
      // The separator at the end is dropped for reading, but the last character stays, so a root
      // folder does not turn into an empty name.
      std::string folder = failure.temp_folder;
      while (folder.size() > 1 && platform::Is_Separator(folder.back())) folder.pop_back();
      const std::string variable = Temp_Told();
      // Not found is told as a missing folder, and every other kind that leads here as one that
      // cannot be written to.
      const bool missing = failure.kind == platform::Error_Kind::Not_Found;
      text = Not_Done(w) + ": the temporary folder " + Quoted(folder) + " (named by " + variable +
             ") " + (missing ? "does not exist" : "cannot be written to") + ". Set " + variable +
             " to a folder you may write to, or make that folder, then start the installer "
             "again.";
      break;
    }
    case Problem::kBusy:
      text = Not_Done(w) +
             ": another program is changing the game folder right now (another installer, or "
             "the gsl tool). Wait until it has finished, then " +
             Again(w) + ".";
      break;
    case Problem::kNoSpace:
      text = Not_Done(w) + ": the disk is full. Make room on it, then " + Again(w) + ".";
      break;
    case Problem::kChangedByOther:
      text = Not_Done(w) + ": another program changed " + the_file + " since the last package " +
             "was installed or removed, and the installer does not build over that change. "
             "To keep it, run gsl package adopt " +
             Quoted(w.game) + " first; or put the file back as it was. Then " + Again(w) + ".";
      break;
    case Problem::kAlreadyInstalled:
      text = w.package + " is already installed in " + Quoted(w.game) + ".";
      break;
    case Problem::kNotInstalled:
      text = w.package + " is not installed in " + Quoted(w.game) + ".";
      break;
    case Problem::kIdTaken: {
      text = Not_Done(w) + ": the game already has a facility with the ID " + failure.id +
             ", which this installer did not put there. Remove that facility first, or ask the "
             "package's author for another ID.";
      break;
    }
    case Problem::kCopyInTheWay: {
      const std::string& kept = failure.game_file;
      // The last ".before-" is the one that counts: "a.xml.before-2" gives "a.xml", and
      // "a.before-1.before-2" gives "a.before-1". Without that mark both names in the message are
      // the same.
      const size_t suffix = kept.rfind(".before-");
      const std::string own = suffix == std::string::npos ? kept : kept.substr(0, suffix);
      text = Not_Done(w) + ": there is your own file " + Quoted(own) +
             " and an earlier copy of it that the installer kept, " + Quoted(kept) +
             ". Move one of the two away, then " + Again(w) + ".";
      break;
    }
    case Problem::kCutShort:
      text = Not_Done(w) +
             ": an earlier command on the game folder was cut short and still "
             "holds " +
             the_file +
             ". Start the installer again on the game folder, which finishes or "
             "undoes that command; if that does not help, run gsl recover " +
             Quoted(w.game) + ".";
      break;
    case Problem::kOther:
      // Says no more than that the command failed; the reason is in the details below.
      text = Not_Done(w) + ".";
      break;
  }
  // Ends every case above, so their texts must close with a full stop and need not say what state
  // the folder is in.
  if (w.unchanged) {
    text += " Nothing was changed.";
  } else {
    text +=
        " Not every change could be undone yet: start the installer again on this folder, "
        "and it undoes them.";
  }
  return Message{text, reason};
}

Message No_Game_Message(const std::string& game, bool dialog) {
  Message message;
  // The details stay empty here; a caller that wants them adds the text of No_Game_Details.
  message.text = "There is no game in " + Quoted(game) + ": it has no scenery library (" +
                 platform::Native_Separators("global_layer\\gsl.lib") + "). " +
                 (dialog ? "Choose the game folder."
                         : "Give the game folder, the one that holds the game's program.");
  return message;
}

Message Package_Message(const std::string& package_shown, const std::string& reason) {
  Message message;
  message.text = "The package " + Quoted(package_shown) +
                 " cannot be installed: it is not a complete, correct package. Nothing was "
                 "changed. Ask its author for a corrected one.";
  message.details = reason;
  return message;
}

void Path_Forms::Add(const std::string& handed, const std::string& shown) {
  // Shown reads the last character of each form and moves on by its length, so an empty form must
  // not get into the list.
  if (handed.empty()) return;
  for (const auto& form : forms_) {
    // The first shown form given for a path stays; a later one for the same path is ignored.
    if (form.first == handed) return;
  }
  forms_.emplace_back(handed, shown);
  // Longest first, so a folder inside another one is tried before it: "/tmp/game/" ahead of
  // "/tmp/".
  std::stable_sort(forms_.begin(), forms_.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

namespace {

// Where a path in a message ends: a quote, a blank, a comma, a colon, a
// semicolon, a parenthesis or the end.
bool Ends_Path(char c) {
  // A blank may also stand inside a path. What follows it is then copied as it stands, without a
  // change of separators.
  return c == '"' || c == ' ' || c == ',' || c == ':' || c == ';' || c == ')';
}

}  // namespace

std::string Path_Forms::Shown(const std::string& text) const {
  // Example on Windows, with the form "C:/Game/" shown as "C:\Game": in the quoted path
  // "C:/Game/global_layer/gsl.lib" the form matches after the quote, the rest is
  // "global_layer/gsl.lib", and the output is "C:\Game\global_layer\gsl.lib".
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const std::pair<std::string, std::string>* match = nullptr;
    // A path starts a message, or follows a quote, a blank or a parenthesis.
    const bool boundary =
        at == 0 || text[at - 1] == '"' || text[at - 1] == ' ' || text[at - 1] == '(';
    for (const auto& form : forms_) {
      // When less text is left than the form is long, the comparison fails without reading past
      // the end.
      if (!boundary || text.compare(at, form.first.size(), form.first) != 0) continue;
      // A whole component: a handed form that ends with a separator, or one
      // followed by a separator or the path's end.
      const size_t next = at + form.first.size();
      // Keeps "/tmp" from matching the start of "/tmpfile". A full stop is let through as well,
      // since it may end the sentence.
      if (!platform::Is_Separator(form.first.back()) && next < text.size() &&
          !platform::Is_Separator(text[next]) && !Ends_Path(text[next]) && text[next] != '.') {
        continue;
      }
      match = &form;
      // The list runs from long to short, so the first match is the most exact one.
      break;
    }
    if (match == nullptr) {
      // Text outside a known path is copied one character at a time, which leaves the reason's
      // other words and unknown paths unchanged.
      out += text[at++];
      continue;
    }
    out += match->second;
    at += match->first.size();
    // The rest of the path, with the platform's separators; the shown form
    // ends without one, so a handed separator is put back only before more.
    size_t end = at;
    while (end < text.size() && !Ends_Path(text[end])) ++end;
    std::string rest = text.substr(at, end - at);
    // A rest of "." is the sentence's full stop, not a file, so "C:/Game/." becomes "C:\Game."
    // with no separator between. An empty rest gets none either.
    if (platform::Is_Separator(match->first.back()) && !rest.empty() && rest != ".") {
      rest = "\\" + rest;
    }
    // Here the form had no separator and a single one follows it, as in "/tmp/" for the form
    // "/tmp"; it is dropped so that the folder is shown in one way.
    if (rest.size() == 1 && platform::Is_Separator(rest[0])) rest.clear();
    out += platform::Native_Separators(rest);
    // The rewritten path is skipped as a whole, so no form is applied to it a second time.
    at = end;
  }
  return out;
}

}  // namespace app
