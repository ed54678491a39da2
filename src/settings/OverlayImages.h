// The three built-in overlay images: whole-card one-bit bitmaps, 1016 x 648,
// each holding one filled rectangle, kept as constant Base64 texts of the
// library's raw bitmap form. They are the defaults of the custom overlay
// content settings (keys 121 to 123) in the per-model tables, referenced by
// pointer and never copied.
#pragma once

#include "src/settings/Setting.h"

namespace tavrel {

/// {"" , the AFNOR image}: columns 107 to 306, rows 388 to 574.
Setting::DefaultValue defaultAfnor1016x648B64();
/// {"", the ISO image}: columns 86 to 285, rows 268 to 455.
Setting::DefaultValue defaultIso1016x648B64();
/// {"", the magnetic-stripe image}: the whole width, rows 435 to 604.
Setting::DefaultValue defaultMag1016x648B64();

} // namespace tavrel
