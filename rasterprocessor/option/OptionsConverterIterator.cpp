/*
 * Fills the fixed-size table that OptionsConverter::convert walks from index 0 to 62, one feature
 * converter per entry. The trailing number on each line is the entry's index, and the other option
 * files refer to those indices. Converters share state only through the option sets and resource
 * slots in the data they receive. Moving an entry can therefore change which value survives, not
 * just the order of commands.
 */
#include "rasterprocessor/option/OptionsConverterIterator.h"

#include "rasterprocessor/option/GpdFeatures.h"

namespace tavprn::processor::raw::option {

// Several dependencies are set by position. Black management (7) must precede black custom (8).
// Ribbon, duplex and printing mode (10 to 12) precede the overlay converters (14 to 17), which
// read PrintingMode. UV (55), UV custom (56) and dual deposit (57) read UvManagement before silver
// (59) clears it. Black printing (62) writes ColorMode last. The initializer count must equal
// kConverters: one extra entry does not compile, and one fewer leaves a trailing null pointer that
// convert calls without a check.
const OptionsConverterIterator::Converter OptionsConverterIterator::mapping[kConverters] = {
    gpd_feature_driver_type::convert,                    // 0
    gpd_feature_std_resolution::convert,                 // 1
    gpd_feature_formname::convert,                       // 2
    gpd_feature_formcustomX::convert,                    // 3
    gpd_feature_send_blank_panel::convert,               // 4
    gpd_feature_highquality_mode::convert,               // 5
    gpd_feature_monoreader_type::convert,                // 6
    gpd_feature_black_management::convert,               // 7
    gpd_feature_black_custom::convert,                   // 8
    gpd_feature_page_rotation_180::convert,              // 9
    gpd_feature_ribbon_type::convert,                    // 10
    gpd_feature_duplex::convert,                         // 11
    gpd_feature_printing_mode::convert,                  // 12
    gpd_feature_rw_card::convert,                        // 13
    gpd_feature_overlay_management::convert,             // 14
    gpd_feature_overlay_custom::convert,                 // 15
    gpd_feature_overlay_second_management::convert,      // 16
    gpd_feature_overlay_second_custom::convert,          // 17
    gpd_feature_halftoning::convert,                     // 18
    gpd_feature_smoothing::convert,                      // 19
    gpd_feature_inputtray::convert,                      // 20
    gpd_feature_outputtray::convert,                     // 21
    gpd_feature_rejectbox::convert,                      // 22
    gpd_feature_feedercfg::convert,                      // 23
    gpd_feature_feederpos::convert,                      // 24
    gpd_feature_card_thickness::convert,                 // 25
    gpd_feature_cardpreloading::convert,                 // 26
    gpd_feature_Xvalues::convert,                        // 27
    gpd_feature_thresholdvalueX::convert,                // 28
    gpd_feature_orientation::convert,                    // 29
    gpd_feature_text_region::convert,                    // 30
    gpd_feature_region_printing_mode::convert,           // 31
    gpd_feature_pipe_detection::convert,                 // 32
    gpd_feature_mag_coercivity::convert,                 // 33
    gpd_feature_mag_trackX_encoding::convert,            // 34
    gpd_feature_Xpanel::convert,                         // 35
    gpd_feature_X_panel_shift::convert,                  // 36
    gpd_feature_text_rectangle_error::convert,           // 37
    gpd_feature_send_spooler_session::convert,           // 38
    gpd_feature_disable_auto_eject::convert,             // 39
    gpd_feature_send_print_status_disable_mode::convert, // 40
    gpd_feature_internal_strictpagesetup::convert,       // 41
    gpd_feature_send_iqla::convert,                      // 42
    gpd_feature_iqlaX::convert,                          // 43
    gpd_feature_heat_level::convert,                     // 44
    gpd_feature_image_density::convert,                  // 45
    gpd_feature_passthrough::convert,                    // 46
    gpd_feature_trackXdata::convert,                     // 47
    gpd_feature_igblacksub::convert,                     // 48
    gpd_feature_monochrome_speed::convert,               // 49
    gpd_feature_digital_scrambling::convert,             // 50
    gpd_feature_color_profile_mode::convert,             // 51
    gpd_feature_color_profile_custom::convert,           // 52
    gpd_feature_color_profile_rendering::convert,        // 53
    gpd_feature_covering_pixels::convert,                // 54
    gpd_feature_uv_management::convert,                  // 55
    gpd_feature_uv_custom::convert,                      // 56
    gpd_feature_dualDeposite_management::convert,        // 57
    gpd_feature_no_transfer_areas::convert,              // 58
    gpd_feature_silver_management::convert,              // 59
    gpd_feature_silver_custom::convert,                  // 60
    gpd_feature_gamma_correction::convert,               // 61
    gpd_feature_black_printing::convert,                 // 62
};

} // namespace tavprn::processor::raw::option
