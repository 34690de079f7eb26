// The installer's entry point: one dialog on the game folder given as the
// first argument, or on the program's own folder.
#include "app/mainform.h"
#include "platform/cmdline.h"
#include "vcl/vcl.h"

int main(int argc, char** argv) {
  platform::Record_Main_Arguments(argc, argv);
  vcl::TApplication application;
  try {
    vcl::Application->Initialize();
    vcl::Application->CreateForm(Form1);
    vcl::Application->Run();
  } catch (const vcl::Exception& exception) {
    vcl::Application->ShowException(&exception);
  } catch (const std::exception& exception) {
    const vcl::Exception shown(exception.what());
    vcl::Application->ShowException(&shown);
  }
  return 0;
}
