#include "app/run.h"

#include "app/arguments.h"
#include "app/mainform.h"
#include "app/messages.h"
#include "app/script.h"
#include "package/builtin.h"
#include "platform/cmdline.h"
#include "platform/debris.h"
#include "platform/display_path.h"
#include "platform/env.h"
#include "vcl/backend.h"
#include "vcl/vcl.h"

namespace {

// The title of the program's message boxes before there is a dialog: the
// dialog's own.
std::string Title() {
  return std::string(package::kBuiltinName) + " Install tool";
}

}  // namespace

int Run_Installer() {
  const Arguments arguments = Parse_Arguments(platform::Command_Line_Arguments());
  switch (arguments.action) {
    case Arguments::kHelp:
      vcl::Write_Text(Usage_Text(), false, Title(), Usage_Box_Text());
      return kExitDone;
    case Arguments::kVersion:
      vcl::Write_Text(Version_Text(), false, Title());
      return kExitDone;
    case Arguments::kUsage:
      vcl::Write_Text("tarvick-install: " + arguments.error + "\n" + Usage_Text(), true, Title(),
                      arguments.error + ".\n\n" + Usage_Box_Text());
      return kExitUsage;
    case Arguments::kInstall:
    case Arguments::kRemove:
    case Arguments::kRun:
      break;
  }
  // Whatever killed commands left in the temporary folder (a package's
  // scratch folder, a dry run's copies) goes first.
  platform::Remove_Debris(platform::Temp_Folder());
  if (arguments.action != Arguments::kRun) return Run_Script(arguments);
  vcl::TApplication application;
  try {
    vcl::Application->Initialize();
    vcl::Application->CreateForm(Form1);
    if (!Form1->StartupError.empty()) {
      // A package folder that cannot be installed: its reason, and no dialog.
      const app::Message message =
          app::Package_Message(platform::Display_Path(Form1->PackageFolder), Form1->StartupError);
      vcl::MessageDlg(message.text, message.details, vcl::mtError);
      return kExitFailed;
    }
    if (!Form1->HasGame() && !vcl::CanSelectDirectory()) {
      // No game, and no way to ask for another folder: the reason, and no dialog.
      const app::Message message = Form1->NoGameMessage();
      vcl::MessageDlg(message.text, message.details, vcl::mtError);
      return kExitFailed;
    }
    vcl::Application->Run();
  } catch (const vcl::Exception& exception) {
    vcl::Application->ShowException(&exception);
  } catch (const std::exception& exception) {
    const vcl::Exception shown(exception.what());
    vcl::Application->ShowException(&shown);
  }
  return vcl::Application->ExitCode() == 0 ? kExitDone : kExitFailed;
}
