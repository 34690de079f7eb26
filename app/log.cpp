/*
 * Formats one log entry as text and appends it to the log file. Log_Text builds the whole record
 * as one string, and Append_Log hands it over in a single call and passes on the reason of a
 * failure.
 */
#include "app/log.h"

#include <ctime>

#include "platform/append.h"
#include "platform/display_path.h"
#include "platform/error.h"
#include "platform/format.h"

namespace app {

namespace {

std::string Now_Utc() {
  const std::time_t now = std::time(nullptr);
  std::tm parts = {};
#ifdef _WIN32
  // The two functions take the same arguments in opposite order.
  gmtime_s(&parts, &now);
#else
  gmtime_r(&now, &parts);
#endif
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become "2024-01".
  return platform::Format("%04d-%02d-%02d %02d:%02d:%02d UTC", parts.tm_year + 1900,
                          parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                          parts.tm_sec);
}

// One line of the record, whatever the text holds.
std::string Line(const std::string& label, const std::string& text) {
  std::string line = "  " + label + ": " + text;
  for (char& c : line) {
    // Each line break character becomes one blank, so "\r\n" leaves two. Otherwise a message of
    // several lines would break the rule of one line for each part.
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line + "\n";
}

}  // namespace

std::string Log_Text(const Log_Entry& e) {
  std::string text = Now_Utc() + " tarvick-install " + TARVICK_VERSION + ": " + e.command;
  if (!e.package.empty()) text += " " + e.package;
  text += " in \"" + e.game + "\"\n";
  text += Line(e.ok ? "done" : "failed", e.result);
  // Empty parts are left out, so a record may be as short as its first line and its result.
  if (!e.details.empty()) text += Line("details", e.details);
  for (const std::string& change : e.changes) {
    text += Line("change", platform::Native_Separators(change));
  }
  if (!e.note.empty()) text += Line("note", e.note);
  return text;
}

bool Append_Log(const std::string& path, const Log_Entry& entry, std::string& error) {
  platform::Clear_Error();
  if (platform::Append_To_File(path, Log_Text(entry))) return true;
  error = platform::Error();
  return false;
}

}  // namespace app
