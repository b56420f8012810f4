// A picture of a dialog a command showed, drawn from the module's own panel
// calls as the simulated host recorded them: the panel's size, the title,
// each control where the module placed it with its label (and the number
// field's value as it opened), and the OK and Cancel buttons a modal panel
// of the host has.
#pragma once

#include <string>

#include "sim/sim.h"

namespace cli {

// Writes PNG or SVG by the extension of path (.png, .svg), whole or not at
// all. Throws meshio::Error when the file cannot be written, and
// std::runtime_error when the picture cannot be drawn.
void drawDialogPicture(const sim::DialogRecord &dialog, const std::string &path);

}  // namespace cli
