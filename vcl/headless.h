// Headless backend, for unit tests: draws nothing. Tests press buttons
// through the application (TApplication::Press), read captions and enabled
// states from the controls, and read here what each Repaint showed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vcl/backend.h"

namespace vcl {

class Headless_Backend : public Backend {
 public:
  // The form's state as a Repaint found it.
  struct Snapshot {
    std::string status;                 // Status_Text of the form
    std::vector<std::string> commands;  // the enabled buttons' commands, in tab order
  };

  // A step of the user's input for Run, run in the order queued. When the
  // steps are used up and the application still runs, Run acts as the close
  // box and returns.
  void Queue(std::function<void(TApplication&, TForm&)> step) { steps_.push_back(std::move(step)); }
  // Called at every Repaint, after its snapshot is taken.
  std::function<void()> On_Repaint;

  const std::vector<Snapshot>& Repaints() const { return repaints_; }
  const std::vector<std::string>& Errors() const { return errors_; }
  const std::vector<std::string>& Notes() const { return notes_; }

  void Run(TApplication& app, TForm& form) override;
  void Repaint(TForm& form) override;
  void Show_Error(const std::string& message) override { errors_.push_back(message); }
  void Show_Note(const std::string& message) override { notes_.push_back(message); }

 private:
  std::vector<std::function<void(TApplication&, TForm&)>> steps_;
  std::vector<Snapshot> repaints_;
  std::vector<std::string> errors_;
  std::vector<std::string> notes_;
};

}  // namespace vcl
