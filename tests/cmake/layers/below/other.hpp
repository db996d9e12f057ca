#pragma once
// Nothing of the project.
#include <vector>
