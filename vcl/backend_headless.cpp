#include "vcl/headless.h"
#include "vcl/vcl.h"

namespace vcl {

void Headless_Backend::Run(TApplication& app, TForm& form) {
  size_t next = 0;
  while (!app.Terminated()) {
    if (next == steps_.size()) {
      app.Close_Box(form);
      break;
    }
    // Copied, so that a step which grows `steps_` cannot disturb the one being run.
    const auto step = steps_[next++];  // a step may queue more
    step(app, form);
  }
  steps_.clear();
}

bool Headless_Backend::Choose_Folder(const std::string& title, std::string& folder) {
  questions_.push_back(title);
  if (next_answer_ >= answers_.size()) return false;
  const std::optional<std::string>& answer = answers_[next_answer_++];
  if (!answer) return false;
  folder = *answer;
  return true;
}

void Headless_Backend::Repaint(TForm& form) {
  Snapshot snapshot{Status_Text(form), {}};
  for (const TButton* button : Buttons(form)) {
    if (button->Enabled()) snapshot.commands.push_back(Command_Name(*button));
  }
  repaints_.push_back(snapshot);
  if (On_Repaint) On_Repaint();
}

}  // namespace vcl
