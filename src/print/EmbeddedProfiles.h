// The colour profiles the library embeds (generated at build time by
// tools/generate_profiles.cpp with Little CMS 2): the Adobe RGB (1998)
// display profile and one printer profile per model group. Constant data,
// never owned by a job.
#pragma once

#include "tavrel/tavrel_device.h"

#include <cstddef>
#include <span>

namespace tavrel::profiles {

extern const unsigned char kAdobeRgb[];
extern const unsigned char kPrinter1[];
extern const unsigned char kPrinter2[];
extern const unsigned char kPrinter3[];
extern const std::size_t kAdobeRgbSize;
extern const std::size_t kPrinter1Size;
extern const std::size_t kPrinter2Size;
extern const std::size_t kPrinter3Size;

std::span<const unsigned char> adobeRgb();
/// The printer profile of the model's group; empty for a model without one.
std::span<const unsigned char> printerProfile(tavrel_model_e model);

} // namespace tavrel::profiles
