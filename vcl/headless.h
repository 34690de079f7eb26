// Headless backend, for unit tests: draws nothing. Tests press buttons
// through the application (TApplication::Press), read captions and enabled
// states from the controls, and read here what each Repaint showed.
#pragma once

#include <functional>
#include <optional>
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

  // The answers of the folder chooser, in order: a folder, or nullopt for
  // a cancelled chooser. The backend offers a chooser once an answer is
  // queued or Offer_Chooser(true) is called; with no answer left it is
  // cancelled.
  void Answer_Folder(std::optional<std::string> folder) {
    answers_.push_back(std::move(folder));
    can_choose_ = true;
  }
  void Offer_Chooser(bool offer) { can_choose_ = offer; }
  // The questions the chooser was opened with.
  const std::vector<std::string>& Questions() const { return questions_; }

  const std::vector<Snapshot>& Repaints() const { return repaints_; }
  const std::vector<std::string>& Errors() const { return errors_; }
  const std::vector<std::string>& Notes() const { return notes_; }
  // The details shown with each error and note, in the same order.
  const std::vector<std::string>& Error_Details() const { return error_details_; }
  const std::vector<std::string>& Note_Details() const { return note_details_; }

  void Run(TApplication& app, TForm& form) override;
  void Repaint(TForm& form) override;
  void Show_Error(const std::string& message, const std::string& details) override {
    errors_.push_back(message);
    error_details_.push_back(details);
  }
  void Show_Note(const std::string& message, const std::string& details) override {
    notes_.push_back(message);
    note_details_.push_back(details);
  }
  bool Choose_Folder(const std::string& title, std::string& folder) override;
  bool Can_Choose_Folder() const override { return can_choose_; }

 private:
  std::vector<std::function<void(TApplication&, TForm&)>> steps_;
  std::vector<Snapshot> repaints_;
  std::vector<std::string> errors_;
  std::vector<std::string> notes_;
  std::vector<std::string> error_details_;
  std::vector<std::string> note_details_;
  std::vector<std::optional<std::string>> answers_;
  size_t next_answer_ = 0;
  bool can_choose_ = false;
  std::vector<std::string> questions_;
};

}  // namespace vcl
