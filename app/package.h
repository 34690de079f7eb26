// The built-in facility package: the airbase and the docks of Tarvick as two
// FAC records, and the shipyard definition of the docks. Every line ends
// with a single LF, the last one included.
#pragma once

#include <string>
#include <vector>

// The city that the package installs; every text of the dialog names it.
inline constexpr char kCityName[] = "Tarvick";
// The airbase's ID: the package counts as installed when the scenery library holds it.
inline constexpr char kAirbaseId[] = "kv501";
inline constexpr char kDocksId[] = "kv502";

// Every game file that Install or Remove may change, as the transaction of
// a command lists them: the scenery library, the quick-combat locations, the
// global layer table, the docks' definition and the place where Install
// keeps a definition of the user's.
inline const std::vector<std::string> kPackageFiles = {
    "global_layer\\gsl.lib",
    "qclocations.xml",
    "global_layer\\global_layer.csv",
    "Facilities\\port_tarvick_1.xml",
    "Facilities\\port_tarvick_1.xml.before-tarvick",
};

// 105 bytes.
inline constexpr char kAirbaseRecord[] =
    "Great Britain\n"
    "Tarvick\n"
    "Tarvick\n"
    "kv501\n"
    "\n"
    "airbase_triple_1\n"
    "1\n"
    "1\n"
    "54.62500\n"
    "-5.86250\n"
    "0.000000\n"
    "0.000000\n"
    "CFS3Europe\n";

// 110 bytes.
inline constexpr char kDocksRecord[] =
    "Great Britain\n"
    "Tarvick\n"
    "Tarvick Docks\n"
    "kv502\n"
    "\n"
    "port_tarvick_1\n"
    "0\n"
    "0\n"
    "54.65000\n"
    "-5.875000\n"
    "0.000000\n"
    "0.000000\n"
    "CFS3Europe\n";

// 747 bytes: ten ships, each a unit type, a position and an angle in degrees.
inline constexpr char kShipyardDefinition[] =
    "<Facility Type=\"\" Flags=\"isShipyard\" OuterDistance=\"10001\">\n"
    "\t\t<Units>\n"
    "\t\t<Unit Type=\"#destroyer\" Position=\"-1000.0 200.0\" Angle=\"45.00\"/>\n"
    "\t\t<Unit Type=\"#auxiliary\" Position=\"800.0 0.0\" Angle=\"225.00\"/>\n"
    "\t\t<Unit Type=\"#auxiliary\" Position=\"-670.0 -400.0\" Angle=\"40.00\"/>\n"
    "\t\t<Unit Type=\"#destroyer\" Position=\"950.0 -400.0\" Angle=\"40.00\"/>\n"
    "\t\t<Unit Type=\"#destroyer\" Position=\"600.0 850.0\" Angle=\"140.00\"/>\n"
    "\t\t<Unit Type=\"#auxiliary\" Position=\"-800.0 600.0\" Angle=\"150.00\"/>\n"
    "\t\t<Unit Type=\"#auxiliary\" Position=\"870.0 400.0\" Angle=\"40.00\"/>\n"
    "\t\t<Unit Type=\"#destroyer\" Position=\"750.0 500.0\" Angle=\"210.00\"/>\n"
    "\t\t<Unit Type=\"#auxiliary\" Position=\"770.0 400.0\" Angle=\"40.00\"/>\n"
    "\t\t<Unit Type=\"#cruiser\" Position=\"0.0 50.0\" Angle=\"210.00\"/>\n"
    "\t\t</Units>\n"
    "</Facility>\n";
