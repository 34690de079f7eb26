// Line backend, for scripts and tests: the form as lines of text on a
// stream, commands read one a line from another.
#include <istream>
#include <ostream>

#include "platform/ascii.h"
#include "vcl/backend.h"
#include "vcl/vcl.h"

namespace vcl {

namespace {

std::string Trimmed_Lower(const std::string& line) {
  size_t begin = 0, end = line.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (begin < end && blank(line[begin])) ++begin;
  while (end > begin && blank(line[end - 1])) --end;
  std::string text;
  for (size_t i = begin; i < end; ++i) {
    const char c = line[i];
    text += platform::Ascii_Lower(c);
  }
  return text;
}

class Line_Backend : public Backend {
 public:
  Line_Backend(std::istream& in, std::ostream& out, std::ostream& err)
      : in_(in), out_(out), err_(err) {}

  void Run(TApplication& app, TForm& form) override {
    shown_ = &form;
    last_.clear();
    last_labels_.clear();
    out_ << form.Caption() << '\n';
    std::string line;
    while (!app.Terminated()) {
      Report(form);
      if (!std::getline(in_, line)) {
        app.Close_Box(form);
        break;  // no input can follow, whatever the form decided
      }
      const std::string command = Trimmed_Lower(line);
      if (command.empty()) continue;
      TButton* button = Find(form, command);
      if (button == nullptr) {
        err_ << "unknown command: " << command << '\n';
        app.SetExitCode(1);
      } else if (!button->Enabled()) {
        err_ << "command not available now: " << Command_Name(*button) << '\n';
        app.SetExitCode(1);
      } else {
        app.Press(*button);
      }
      err_.flush();
    }
    shown_ = nullptr;
  }

  void Repaint(TForm& form) override {
    // Skips a form that Run is not showing. Report also records what it prints, so the loop does
    // not print the same state again after the handler returns.
    if (shown_ == &form) Report(form);
  }

  void Show_Error(const std::string& message, const std::string& details) override {
    Show("error: ", message, details);
  }

  void Show_Note(const std::string& message, const std::string& details) override {
    Show("note: ", message, details);
  }

 private:
  // The button whose command name, or its first letter, is `command`.
  static TButton* Find(const TForm& form, const std::string& command) {
    // The first match in tab order wins, and disabled buttons match too. If a disabled "work"
    // stands before an enabled "write", then "w" finds "work" and Run refuses it.
    for (TButton* button : Buttons(form)) {
      const std::string name = Command_Name(*button);
      if (name == command || (command.size() == 1 && !name.empty() && name[0] == command[0])) {
        return button;
      }
    }
    return nullptr;
  }

  void Show(const char* kind, const std::string& message, const std::string& details) {
    err_ << kind << message << '\n';
    if (!details.empty()) err_ << "details: " << details << '\n';
    err_.flush();
  }

  // Prints the state when it differs from the one printed last: the
  // labels' lines when they changed, then the status and the commands.
  void Report(const TForm& form) {
    std::string labels;
    for (const TLabel* label : Labels(form)) labels += label->Caption() + '\n';
    if (labels != last_labels_) {
      last_labels_ = labels;
      out_ << labels;
      last_.clear();  // the state follows them
    }
    std::string state = "status: " + Status_Text(form) + "\ncommands:";
    for (const TButton* button : Buttons(form)) {
      if (button->Enabled()) state += " " + Command_Name(*button);
    }
    state += '\n';
    if (state == last_) return;
    last_ = state;
    out_ << state;
    out_.flush();
  }

  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  const TForm* shown_ = nullptr;
  std::string last_;
  std::string last_labels_;
};

}  // namespace

std::unique_ptr<Backend> Make_Line_Backend(std::istream& in, std::ostream& out, std::ostream& err) {
  return std::make_unique<Line_Backend>(in, out, err);
}

}  // namespace vcl
