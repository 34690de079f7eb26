#include "app/run.h"

#include "app/arguments.h"
#include "app/mainform.h"
#include "gsl/internal/scratch.h"
#include "platform/debris.h"
#include "platform/cmdline.h"
#include "vcl/backend.h"
#include "vcl/vcl.h"

int Run_Installer() {
  const Arguments arguments = Parse_Arguments(platform::Command_Line_Arguments());
  switch (arguments.action) {
    case Arguments::kHelp:
      vcl::Write_Text(Usage_Text(), false);
      return kExitDone;
    case Arguments::kVersion:
      vcl::Write_Text(Version_Text(), false);
      return kExitDone;
    case Arguments::kUsage:
      vcl::Write_Text("tarvick-install: " + arguments.error + "\n" + Usage_Text(), true);
      return kExitUsage;
    case Arguments::kRun:
      break;
  }
  // Whatever killed commands left in the temporary folder (a package's
  // scratch folder, a dry run's copies) goes first.
  platform::Remove_Debris(gsl::Temp_Folder());
  vcl::TApplication application;
  try {
    vcl::Application->Initialize();
    vcl::Application->CreateForm(Form1);
    if (!Form1->StartupError.empty()) {
      // A package folder that cannot be installed: its reason, and no dialog.
      vcl::MessageDlg("tarvick-install: " + Form1->StartupError, vcl::mtError);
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
