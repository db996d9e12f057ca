#pragma once
#include "upward/detail.hpp"
