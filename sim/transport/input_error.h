#pragma once

#include <string>

#include "common/input_error.h"

namespace valto::transport {

// Input errors are the simulators' common type: file, line and item, what was expected and
// what was found. The program's top level prints what() on stderr and in the listing.
using InputLocation = valto::sim::InputLocation;
using InputError = valto::sim::InputError;

// A number as it appears in messages ("%.10g").
std::string formatNumber(double value);

}  // namespace valto::transport
