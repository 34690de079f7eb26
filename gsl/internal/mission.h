// Mission files written from layout text: the full mission, with the
// player's flight and one ground unit per object, and the mission head,
// with the player's flight only and a string table.
#pragma once

#include <string>

namespace gsl {

// GSL_Lay2Mis, for use inside other routines.
int Lay_To_Mis(const std::string& layout_text, const std::string& mission,
               const std::string& title);
// Writes the mission head from the origin of the layout text. The scenery
// layer line is written only when `scenery_layer` is given and not empty.
int Write_Mission_Head(const std::string& layout_text, const std::string& mission,
                       const std::string& title, const char* scenery_layer);

}  // namespace gsl
