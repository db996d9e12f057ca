#pragma once
// Where the game's data (scenes, templates, shaders) is found when no --assets-dir is given.

#include <string>

namespace bb {

// The data folder of this executable: the source tree's assets when it runs where it was built,
// else the installed folder beside it (BINDIR/../share/boxbots for the
// usual layout), so that a moved prefix keeps working. When the executable cannot be found
// (no /proc), the folder of the configured install prefix.
std::string default_assets_dir();

// Empty when `dir` holds the game's data, else what is missing, for an error message.
std::string assets_problem(const std::string& dir);

}  // namespace bb
