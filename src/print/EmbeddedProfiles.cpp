/*
 * Hands out the embedded profile arrays as spans, choosing the printer profile from the model's
 * numeric value.
 */
#include "src/print/EmbeddedProfiles.h"

namespace tavrel::profiles {

std::span<const unsigned char> adobeRgb()
{
    return {kAdobeRgb, kAdobeRgbSize};
}

std::span<const unsigned char> printerProfile(tavrel_model_e model)
{
    const int m = static_cast<int>(model);
    if (m == 26 || m == 27)
        return {kPrinter1, kPrinter1Size};
    if ((m >= 35 && m <= 43) || (m >= 49 && m <= 51))
        return {kPrinter2, kPrinter2Size};
    if (m >= 45 && m <= 47)
        return {kPrinter3, kPrinter3Size};
    // Any model value outside those ranges gets an empty span.
    return {};
}

} // namespace tavrel::profiles
