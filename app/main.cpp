// The installer's entry point: one dialog on the game folder given as the
// first argument, or on the program's own folder; with "--package DIR"
// before it, for that package folder. Exit status 0, or 1 when the package
// folder cannot be installed, 2 for "--package" without a folder.
#include "app/mainform.h"
#include "platform/cmdline.h"
#include "vcl/vcl.h"

int main(int argc, char** argv) {
  platform::Record_Main_Arguments(argc, argv);
  vcl::TApplication application;
  try {
    vcl::Application->Initialize();
    const std::vector<std::string> arguments = platform::Command_Line_Arguments();
    if (arguments.size() == 2 && arguments[1] == "--package") {
      const vcl::Exception usage("usage: tarvick-install [--package PACKAGE-FOLDER] [GAME-FOLDER]");
      vcl::Application->ShowException(&usage);
      return 2;
    }
    vcl::Application->CreateForm(Form1);
    if (!Form1->StartupError.empty()) {
      const vcl::Exception refused(Form1->StartupError);
      vcl::Application->ShowException(&refused);
      return 1;
    }
    vcl::Application->Run();
  } catch (const vcl::Exception& exception) {
    vcl::Application->ShowException(&exception);
  } catch (const std::exception& exception) {
    const vcl::Exception shown(exception.what());
    vcl::Application->ShowException(&shown);
  }
  return 0;
}
