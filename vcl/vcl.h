// A small windowing layer of our own, in the style of the classic desktop
// component library: components that own other components, a form holding
// panels and push buttons, and an application object that runs the message
// loop. The classes only hold state and raise events; drawing and input are
// the work of a backend (backend.h), chosen when the application starts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vcl {

class Backend;
class TApplication;
class TForm;
class TWinControl;

class TObject {
 public:
  virtual ~TObject() = default;
};

// The exception class of the layer; its message is what the exception box shows.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component belongs to its owner, which destroys it with itself.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  // Destroys the owned components, the last created first, and leaves the
  // owner's list.
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
  std::string name_;
};

enum TAlign { alNone, alTop };

// A visible element with a position and size in pixels, relative to its
// parent's client area.
class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner) : TComponent(AOwner) {}
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption) { caption_ = caption; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }

  // Draws the control's form at once, from inside an event handler, so that
  // what was just set is on the screen before the handler goes on.
  void Repaint();

 private:
  friend class TWinControl;
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = alNone;
  std::string caption_;
  bool enabled_ = true;
  bool visible_ = true;
};

// A control that holds other controls and can take part in the tab order.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner) : TControl(AOwner) {}
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(static_cast<size_t>(index)); }
  int TabOrder() const { return tab_order_; }
  void SetTabOrder(int order) { tab_order_ = order; }
  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool stop) { tab_stop_ = stop; }
  // The child window controls in tab order (equal orders in creation order).
  std::vector<TWinControl*> TabList() const;

  virtual int ClientWidth() const { return Width(); }
  virtual int ClientHeight() const { return Height(); }
  // Lays out the top-aligned children: stacked from the top, full client width.
  void Realign();

 private:
  friend class TControl;
  std::vector<TControl*> controls_;
  int tab_order_ = 0;
  bool tab_stop_ = false;
};

enum TBevelCut { bvNone, bvLowered, bvRaised };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
// How a text too long for its control is shortened: not at all (it is
// clipped), at its end, or in its middle, keeping the start and the last
// component of a path.
enum TEllipsisPosition { epNone, epEndEllipsis, epPathEllipsis };

// A line of text on the form that takes no input and no focus. The caption
// is the whole text; the backend shows as much of it as fits.
class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* AOwner);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment) { alignment_ = alignment; }
  TEllipsisPosition EllipsisPosition() const { return ellipsis_; }
  void SetEllipsisPosition(TEllipsisPosition position) { ellipsis_ = position; }

 private:
  TAlignment alignment_ = taLeftJustify;
  TEllipsisPosition ellipsis_ = epNone;
};

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* AOwner);
  TBevelCut BevelInner() const { return bevel_inner_; }
  void SetBevelInner(TBevelCut cut) { bevel_inner_ = cut; }
  TBevelCut BevelOuter() const { return bevel_outer_; }
  void SetBevelOuter(TBevelCut cut) { bevel_outer_ = cut; }
  int BevelWidth() const { return bevel_width_; }
  void SetBevelWidth(int width) { bevel_width_ = width; }

 private:
  TBevelCut bevel_inner_ = bvNone;
  TBevelCut bevel_outer_ = bvRaised;
  int bevel_width_ = 1;
};

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);
  TNotifyEvent OnClick;
  // Raises OnClick, as a press of the button does.
  virtual void Click();
};

using TColor = uint32_t;
// System colours are flagged by the high bit and carry the system's colour index.
constexpr TColor clWindowText = 0x80000008u;
constexpr int DEFAULT_CHARSET = 1;

struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;  // negative: character height in pixels
  int Charset = DEFAULT_CHARSET;
  TColor Color = clWindowText;
};

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TPosition { poDesigned, poScreenCenter };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);

  int ClientWidth() const override { return client_width_; }
  int ClientHeight() const override { return client_height_; }
  void SetClientWidth(int width);
  void SetClientHeight(int height) { client_height_ = height; }
  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle style) { border_style_ = style; }
  TFormStyle FormStyle() const { return form_style_; }
  void SetFormStyle(TFormStyle style) { form_style_ = style; }
  TPosition Position() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }
  bool Scaled() const { return scaled_; }
  void SetScaled(bool scaled) { scaled_ = scaled; }
  TFont Font;

  TCloseEvent OnClose;
  // Closes the form: OnClose may change the action (caHide to begin with);
  // unless it sets caNone the form is hidden, and closing the application's
  // main form ends the application.
  void Close();

 private:
  int client_width_ = 0, client_height_ = 0;
  TFormBorderStyle border_style_ = bsSizeable;
  TFormStyle form_style_ = fsNormal;
  TPosition position_ = poDesigned;
  bool scaled_ = true;
};

// The form that `control` lies on; null when it is on none.
TForm* GetParentForm(const TControl& control);

// The application object: creates the forms, runs the message loop through
// its backend and shows exceptions. Its constructor makes it the global
// `Application` for its lifetime.
class TApplication : public TComponent {
 public:
  // Initialize() chooses the backend for the terminal or the standard streams.
  TApplication();
  // Runs on the given backend.
  explicit TApplication(std::unique_ptr<Backend> backend);
  ~TApplication() override;

  void Initialize();
  // Creates a form owned by the application; the first becomes the main form.
  template <typename Form>
  void CreateForm(Form*& reference) {
    reference = new Form(this);
    if (main_form_ == nullptr) main_form_ = reference;
  }
  TForm* MainForm() const { return main_form_; }
  // Shows the main form and handles input until the application terminates.
  void Run();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // The exception box: shows the exception's message. The program then
  // ends with exit code 1.
  void ShowException(const Exception* E);
  // The exit code with which the program ends: 0 until something fails.
  int ExitCode() const { return exit_code_; }
  void SetExitCode(int code) { exit_code_ = code; }

  // What the backends report. A press of a disabled or hidden button does
  // nothing and gives false. Exceptions raised by the handlers are shown by
  // ShowException and the loop goes on.
  bool Press(TButton& button);
  void Close_Box(TForm& form);

  Backend& Backend_In_Use();

 private:
  void Handle(const std::function<void()>& event);
  std::unique_ptr<Backend> backend_;
  TForm* main_form_ = nullptr;
  bool terminated_ = false;
  int exit_code_ = 0;
};

extern TApplication* Application;

enum TMsgDlgType { mtError, mtInformation };
// Tells the user something the way the platform does: a message box on
// Windows, a message line in the terminal, standard error in line mode. An
// error also sets the application's exit code to 1. Nothing without an
// application. `details`, when not empty, is the technical part (which
// routine, file and system error): the "Details" part of the message box,
// a second line in the terminal and in line mode.
void MessageDlg(const std::string& text, TMsgDlgType type);
void MessageDlg(const std::string& text, const std::string& details, TMsgDlgType type);

// Asks the user for a folder the way the platform does: the system's folder
// chooser on Windows, a prompt for a path in the terminal. `Caption` is the
// question; `Directory` names the folder to start from (the chooser may
// ignore it). True with the folder in `Directory` when the user chose one;
// false when they cancelled, or when the backend has no way to ask (see
// CanSelectDirectory).
bool SelectDirectory(const std::string& Caption, std::string& Directory);
// Whether the backend in use can ask for a folder (line mode cannot).
bool CanSelectDirectory();

}  // namespace vcl
