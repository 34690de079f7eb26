// The system's dialogs that the Windows backend shows: message boxes titled
// as the dialog, and the folder chooser.
// clang-format off
// The layer's headers come first (see backend_win32.h).
#include "vcl/backend_win32.h"
#include <shlobj.h>
#include <shobjidl.h>
// clang-format on

#include <string>

#include "platform/cmdline.h"
#include "platform/encoding.h"
#include "platform/path.h"

namespace vcl::win32 {

using platform::Utf8;
using platform::Wide;

namespace {

// The dialog's caption; before there is a dialog, the program's name
// without folder and extension.
std::wstring Title() {
  if (Application != nullptr && Application->MainForm() != nullptr &&
      !Application->MainForm()->Caption().empty()) {
    return Wide(Application->MainForm()->Caption());
  }
  std::string name = platform::Name_Part(platform::Executable_Path());
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name.empty() ? std::wstring(L"Error") : Wide(name);
}

}  // namespace

void Message_Box(HWND owner, const std::string& message, const std::string& details, UINT icon) {
  std::string text = message;
  if (!details.empty()) text += "\n\nDetails:\n" + details;
  // Messages are UTF-8, as the platform layer keeps paths: a path in
  // them shows whole, whatever the code page.
  MessageBoxW(owner, Wide(text).c_str(), Title().c_str(),
              MB_OK | icon | (owner == nullptr ? MB_TOPMOST | MB_SETFOREGROUND : 0));
}

bool Choose_Folder(HWND owner, const std::string& title, std::string& folder) {
  const HRESULT initialised =
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  struct Uninitialise {
    bool due;
    ~Uninitialise() {
      if (due) CoUninitialize();
    }
  } uninitialise{SUCCEEDED(initialised)};
  const std::wstring question = Wide(title);
  IFileOpenDialog* dialog = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog)))) {
    DWORD options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST |
                       FOS_NOCHANGEDIR);
    dialog->SetTitle(question.c_str());
    IShellItem* start = nullptr;
    if (!folder.empty() &&
        SUCCEEDED(SHCreateItemFromParsingName(Wide(folder).c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&start)))) {
      dialog->SetFolder(start);
      start->Release();
    }
    bool chosen = false;
    IShellItem* result = nullptr;
    if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&result))) {
      PWSTR path = nullptr;
      if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path != nullptr) {
        folder = Utf8(path);
        chosen = true;
        CoTaskMemFree(path);
      }
      result->Release();
    }
    dialog->Release();
    return chosen;
  }
  BROWSEINFOW browse = {};
  browse.hwndOwner = owner;
  browse.lpszTitle = question.c_str();
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&browse);
  if (list == nullptr) return false;
  std::wstring path(32768, L'\0');
  const bool chosen = SHGetPathFromIDListEx(list, path.data(), static_cast<DWORD>(path.size()),
                                            GPFIDL_DEFAULT) != FALSE;
  CoTaskMemFree(list);
  if (!chosen) return false;
  path.resize(wcslen(path.c_str()));
  folder = Utf8(path);
  return true;
}

}  // namespace vcl::win32
