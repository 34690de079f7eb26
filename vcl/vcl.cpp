#include "vcl/vcl.h"

#include <algorithm>

#include "vcl/backend.h"

namespace vcl {

TApplication* Application = nullptr;

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
  if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  while (!components_.empty()) delete components_.back();  // each one leaves the list
  // Also reached from the owner's own delete loop; its list still exists then, since members are
  // destroyed after the destructor body.
  if (owner_ != nullptr) {
    auto& list = owner_->components_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

TControl::~TControl() {
  SetParent(nullptr);
}

void TControl::SetParent(TWinControl* parent) {
  // Setting the same parent again must not move the control to the end of the list, which decides
  // stacking and tab ties.
  if (parent == parent_) return;
  if (parent_ != nullptr) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    parent_->Realign();
  }
  parent_ = parent;
  if (parent_ != nullptr) {
    parent_->controls_.push_back(this);
    parent_->Realign();
  }
}

void TControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (align_ != alNone && parent_ != nullptr) parent_->Realign();
  if (auto* self = dynamic_cast<TWinControl*>(this)) self->Realign();
}

void TControl::SetAlign(TAlign align) {
  align_ = align;
  if (parent_ != nullptr) parent_->Realign();
}

void TControl::Repaint() {
  TForm* form = GetParentForm(*this);
  if (form != nullptr && Application != nullptr) Application->Backend_In_Use().Repaint(*form);
}

TWinControl::~TWinControl() {
  // The children may outlive this part of the object (their owner destroys
  // them later); they must not reach back into it.
  for (TControl* child : controls_) child->parent_ = nullptr;
  controls_.clear();
}

std::vector<TWinControl*> TWinControl::TabList() const {
  std::vector<TWinControl*> list;
  for (TControl* child : controls_) {
    if (auto* win = dynamic_cast<TWinControl*>(child)) list.push_back(win);
  }
  // Stable, so ties keep the order of the SetParent calls: A, B, C with orders 1, 0, 0 give B, C,
  // A.
  std::stable_sort(list.begin(), list.end(), [](const TWinControl* a, const TWinControl* b) {
    return a->TabOrder() < b->TabOrder();
  });
  return list;
}

// Writes the fields directly, because SetBounds on an aligned child would call back into this
// method without end. Heights are kept and hidden children still take up room: heights 41 and 25
// give tops 0 and 41.
void TWinControl::Realign() {
  int top = 0;
  for (TControl* child : controls_) {
    if (child->align_ != alTop) continue;
    child->left_ = 0;
    child->top_ = top;
    child->width_ = ClientWidth();
    top += child->height_;
  }
}

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {
  SetBounds(0, 0, 65, 13);
}

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 185, 41);
}

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

void TButton::Click() {
  if (OnClick) OnClick(this);
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  SetVisible(false);  // until the application shows it
}

void TForm::SetClientWidth(int width) {
  client_width_ = width;
  Realign();
}

void TForm::Close() {
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  // Every other action takes the same path below: hide, and terminate if this is the main form.
  if (action == caNone) return;
  SetVisible(false);
  if (Application != nullptr && Application->MainForm() == this) Application->Terminate();
}

TForm* GetParentForm(const TControl& control) {
  const TControl* at = &control;
  while (at->Parent() != nullptr) at = at->Parent();
  return dynamic_cast<TForm*>(const_cast<TControl*>(at));
}

TApplication::TApplication() : TApplication(nullptr) {}

TApplication::TApplication(std::unique_ptr<Backend> backend)
    : TComponent(nullptr), backend_(std::move(backend)) {
  if (Application == nullptr) Application = this;
}

// Left to the base destructor, the forms would be deleted only after backend_ was gone.
TApplication::~TApplication() {
  // The forms go first: their handlers may still use the application.
  while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  if (backend_ == nullptr) backend_ = Make_Default_Backend();
}

Backend& TApplication::Backend_In_Use() {
  Initialize();
  return *backend_;
}

void TApplication::Run() {
  if (main_form_ == nullptr || terminated_) return;
  main_form_->SetVisible(true);
  Backend_In_Use().Run(*this, *main_form_);
}

void TApplication::ShowException(const Exception* E) {
  exit_code_ = 1;
  Backend_In_Use().Show_Error(E != nullptr ? E->Message() : std::string("Unknown error"),
                              std::string());
}

void MessageDlg(const std::string& text, TMsgDlgType type) {
  MessageDlg(text, std::string(), type);
}

void MessageDlg(const std::string& text, const std::string& details, TMsgDlgType type) {
  if (Application == nullptr) return;
  if (type == mtError) {
    Application->SetExitCode(1);
    Application->Backend_In_Use().Show_Error(text, details);
  } else {
    Application->Backend_In_Use().Show_Note(text, details);
  }
}

bool SelectDirectory(const std::string& Caption, std::string& Directory) {
  if (Application == nullptr) return false;
  return Application->Backend_In_Use().Choose_Folder(Caption, Directory);
}

bool CanSelectDirectory() {
  return Application != nullptr && Application->Backend_In_Use().Can_Choose_Folder();
}

void TApplication::Handle(const std::function<void()>& event) {
  try {
    event();
  } catch (const Exception& e) {
    ShowException(&e);
  } catch (const std::exception& e) {
    const Exception wrapped(e.what());
    ShowException(&wrapped);
  }
}

bool TApplication::Press(TButton& button) {
  if (!button.Enabled() || !button.Visible()) return false;
  Handle([&] { button.Click(); });
  return true;
}

// If OnClose throws, the form stays visible and the application keeps running.
void TApplication::Close_Box(TForm& form) {
  Handle([&] { form.Close(); });
}

}  // namespace vcl
