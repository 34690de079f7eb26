// The installer's dialog on the headless backend over a small game folder:
// what the dialog tests share.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mainform.h"
#include "gsl/gsl.h"
#include "package/builtin.h"
#include "platform/cmdline.h"
#include "platform/display_path.h"
#include "platform/path.h"
#include "tests/support/testing.h"
#include "vcl/headless.h"

namespace form_testing {

namespace ts = testing_support;

inline const std::string kLocations =
    "<Locations>\r\n"
    "\t<Country Name=\"Great Britain\">\r\n"
    "\t\t<City Name=\"Kelburn\">\r\n"
    "\t\t\t<Airbase ID=\"dm101\" Lat=\"N54*47'0.0000\" Lon=\"W5*35'0.0000\" Terrain=\"CFS3Europe\" "
    "GlobalLayer=\"CFS3Europe1943\"/>\r\n"
    "\t\t</City>\r\n"
    "\t</Country>\r\n"
    "</Locations>\r\n";
inline const std::string kTable =
    "airbase,grass,1,N54*47'0.0000,W5*35'0.0000,45.000000,36.000000,Kelburn,dm101,,,Great "
    "Britain,Kelburn,,,,,,,,no\r\n";

// A small game folder: a scenery library of one empty tile (that of
// Tarvick), a locations list and a table of one airbase each.
struct Game {
  ts::Folder folder;
  std::string lib = folder / "global_layer\\gsl.lib";
  std::string locations = folder / "qclocations.xml";
  std::string table = folder / "global_layer\\global_layer.csv";
  std::string xml = folder / "Facilities\\port_tarvick_1.xml";

  explicit Game(bool with_facilities_folder = true) {
    ts::Make_Folder(folder / "global_layer");
    if (with_facilities_folder) ts::Make_Folder(folder / "Facilities");
    EXPECT_EQ(GSL_Create_Empty_Gob("2e3ee.gob", lib.c_str()), 1);
    ts::Write(locations, kLocations);
    ts::Write(table, kTable);
  }
  void Place(const char* name, const char* id) {
    ASSERT_EQ(GSL_Add_Facility(lib.c_str(), name, id, 54.625, -5.8625, 0, 0.0), 1);
  }
  // The name of the facility placed under `id`; "" when there is none.
  std::string Placed(const char* id) const {
    char name[64] = {};
    GSL_Get_Facility_Name(folder.path().c_str(), id, name);
    return name;
  }
};

// The installer on the headless backend, started with `arguments`.
struct Installer {
  vcl::Headless_Backend* backend;
  std::unique_ptr<vcl::TApplication> app;
  TForm1* form = nullptr;

  // `prepare` sets the backend up before the form is made (a folder chooser).
  explicit Installer(const std::vector<std::string>& arguments,
                     const std::function<void(vcl::Headless_Backend&)>& prepare = nullptr) {
    platform::Set_Command_Line_Arguments(arguments);
    auto owned = std::make_unique<vcl::Headless_Backend>();
    backend = owned.get();
    if (prepare) prepare(*backend);
    app = std::make_unique<vcl::TApplication>(std::move(owned));
    app->CreateForm(form);
  }
  explicit Installer(const Game& game,
                     const std::function<void(vcl::Headless_Backend&)>& prepare = nullptr)
      : Installer({"tarvick-install", game.folder.path()}, prepare) {}

  // What the dialog shows: the enabled commands, then the status text.
  std::string Shown() const {
    std::string shown;
    for (const vcl::TButton* b : {form->Button1, form->Button2, form->Button4, form->Button3}) {
      if (b->Enabled() && b->Visible()) shown += b->Caption() + " ";
    }
    return shown + "| " + form->Panel1->Caption();
  }
  bool Press(vcl::TButton* button) { return app->Press(*button); }
};

inline const char kNotInstalled[] = "Install Exit | Tarvick not currently installed";
inline const char kInstalled[] = "Remove Exit | Tarvick currently installed";

// The built-in package's docks definition.
inline std::string Shipyard() {
  package::Package p;
  std::string error;
  EXPECT_TRUE(package::Load_Builtin_Package(p, error)) << error;
  return p.definitions.empty() ? std::string() : p.definitions[0].bytes;
}
inline const std::string kShipyardDefinition = Shipyard();

// The one error the command showed; "" when it showed none.
inline std::string Error_Shown(const Installer& installer) {
  const auto& errors = installer.backend->Errors();
  EXPECT_LE(errors.size(), 1u);
  return errors.empty() ? std::string() : errors.back();
}
inline std::string Details_Shown(const Installer& installer) {
  const auto& details = installer.backend->Error_Details();
  return details.empty() ? std::string() : details.back();
}

// A path of the game folder as the dialog shows it.
inline std::string Shown(const Game& game, const std::string& relative = std::string()) {
  const std::string folder = platform::Display_Path(game.folder.path());
  return relative.empty() ? folder : platform::Native_Separators(folder + "\\" + relative);
}

// Words of the program's inside that a player's message never holds.
inline void Expect_Plain_Words(const std::string& message) {
  for (const char* word : {"GSL_", "gob", "edits", "routine", "FAC", "injected", "errno", "scratch",
                           "snapshot", "journal"}) {
    EXPECT_EQ(message.find(word), std::string::npos) << word << " in: " << message;
  }
#ifndef _WIN32
  EXPECT_EQ(message.find('\\'), std::string::npos) << "a backslash in: " << message;
#endif
}

}  // namespace form_testing
