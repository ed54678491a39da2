// The driver-feature converters: each reads one or a few driver features of
// the options text and writes job option keys (TavGdiOptions.h), binds files
// to resource slots, adds text rectangles or adds printer commands to the
// command aggregators. A converter keeps no state, never fails (a missing or
// malformed feature gives its default) and does nothing without data. The
// order in which they run is the table of OptionsConverterIterator.h.
#pragma once

#include "rasterprocessor/option/converter/OptionsConverterData.h"
#include "rasterprocessor/utils/Types.h"

namespace tavprn::processor::raw::option {

using converter::OptionsConverterData;

// Layout, ribbon and duplex.
class gpd_feature_driver_type { public: static void convert(OptionsConverterData* data); };
class gpd_feature_std_resolution { public: static void convert(OptionsConverterData* data); };
class gpd_feature_formname { public: static void convert(OptionsConverterData* data); };
class gpd_feature_formcustomX { public: static void convert(OptionsConverterData* data); };
class gpd_feature_send_blank_panel { public: static void convert(OptionsConverterData* data); };
class gpd_feature_highquality_mode { public: static void convert(OptionsConverterData* data); };
class gpd_feature_monoreader_type { public: static void convert(OptionsConverterData* data); };
class gpd_feature_page_rotation_180 { public: static void convert(OptionsConverterData* data); };
class gpd_feature_ribbon_type { public: static void convert(OptionsConverterData* data); };
class gpd_feature_duplex {
public:
    static void convert(OptionsConverterData* data);

private:
    static void updateDuplexModeOptions(OptionsConverterData* data, const char* mode);
};
class gpd_feature_printing_mode { public: static void convert(OptionsConverterData* data); };
class gpd_feature_rw_card { public: static void convert(OptionsConverterData* data); };
class gpd_feature_orientation { public: static void convert(OptionsConverterData* data); };
class gpd_feature_region_printing_mode { public: static void convert(OptionsConverterData* data); };
class gpd_feature_Xpanel { public: static void convert(OptionsConverterData* data); };
class gpd_feature_X_panel_shift { public: static void convert(OptionsConverterData* data); };

// Image quality.
class gpd_feature_halftoning { public: static void convert(OptionsConverterData* data); };
class gpd_feature_smoothing {
public:
    static void convert(OptionsConverterData* data);

private:
    static void updateSmoothingOptions(OptionsConverterData* data, const char* text, bool output);
};
class gpd_feature_Xvalues {
public:
    static void convert(OptionsConverterData* data);

private:
    static void updateValueOptions(OptionsConverterData* data, const char* text, int key, tavprn::type::CardFace face,
                                   int fallback);
};
class gpd_feature_thresholdvalueX { public: static void convert(OptionsConverterData* data); };
class gpd_feature_text_region {
public:
    static void convert(OptionsConverterData* data);

private:
    static void updateTextRegionOptions(OptionsConverterData* data, const char* text, tavprn::type::CardFace face);
    static void addTextRect(OptionsConverterData* data, tavprn::type::CardFace face, const long long* numbers, int flag);
};
class gpd_feature_gamma_correction { public: static void convert(OptionsConverterData* data); };
class gpd_feature_color_profile_mode { public: static void convert(OptionsConverterData* data); };
class gpd_feature_color_profile_custom { public: static void convert(OptionsConverterData* data); };
class gpd_feature_color_profile_rendering { public: static void convert(OptionsConverterData* data); };
class gpd_feature_covering_pixels { public: static void convert(OptionsConverterData* data); };
class gpd_feature_igblacksub { public: static void convert(OptionsConverterData* data); };

// Card handling and job behaviour.
class gpd_feature_inputtray { public: static void convert(OptionsConverterData* data); };
// Chooses its table by family and driver. The second family uses the shared stacker table. The
// main family uses a two-entry table for DriverSolvenRw and the full one otherwise. Without a
// match it writes 0.
class gpd_feature_outputtray { public: static void convert(OptionsConverterData* data); };
// Uses the main family's letter table, or the shared stacker table for the second family; without
// a match it writes 0.
class gpd_feature_rejectbox { public: static void convert(OptionsConverterData* data); };
// Uses one table for every family; "NONE" and an unmatched value both store 0.
class gpd_feature_feedercfg { public: static void convert(OptionsConverterData* data); };
// "PRINTER" and an unmatched value both store 0, while "OFF" stores the character '0'.
class gpd_feature_feederpos { public: static void convert(OptionsConverterData* data); };
// Acts only for DriverPelmar with the feature on, and writes only 1 into the card set; it never
// writes 0.
class gpd_feature_card_thickness { public: static void convert(OptionsConverterData* data); };
// DriverVostral maps a mode name to a letter. Other drivers store 'E' when the feature is on, and
// otherwise the default constant.
class gpd_feature_cardpreloading { public: static void convert(OptionsConverterData* data); };
// Writes 1 only when the feature is on; otherwise it writes nothing.
class gpd_feature_pipe_detection { public: static void convert(OptionsConverterData* data); };
// Writes nothing when the text matches neither name, so an earlier value stays.
class gpd_feature_mag_coercivity { public: static void convert(OptionsConverterData* data); };
// Runs tracks 1 to 3. A missing feature stores MagNone, while text that matches no encoding leaves
// that track's key unchanged.
class gpd_feature_mag_trackX_encoding {
public:
    static void convert(OptionsConverterData* data);

private:
    // `track` is 1-based and picks its key by offset from MagTrack1Encoding, so the three track
    // keys must be consecutive.
    static void updateMagEncodingOptions(OptionsConverterData* data, const char* text, int track);
};
// Accepts 0 to 20; an absent or out-of-range value stores 2.
class gpd_feature_text_rectangle_error { public: static void convert(OptionsConverterData* data); };
// An absent feature counts as on.
class gpd_feature_send_spooler_session { public: static void convert(OptionsConverterData* data); };
// Stores 1 when the feature is on and 0 otherwise.
class gpd_feature_disable_auto_eject { public: static void convert(OptionsConverterData* data); };
// Stores 1 when the feature is on and 0 otherwise.
class gpd_feature_send_print_status_disable_mode { public: static void convert(OptionsConverterData* data); };
// Marks both faces NotStrict when the feature is absent or off; an on value writes nothing.
class gpd_feature_internal_strictpagesetup { public: static void convert(OptionsConverterData* data); };
// Stores whatever readSmallNumber makes of the feature text.
class gpd_feature_monochrome_speed { public: static void convert(OptionsConverterData* data); };
// Writes only 1 into the card set, and only when the feature is on.
class gpd_feature_digital_scrambling { public: static void convert(OptionsConverterData* data); };

// Panel management.
class gpd_feature_black_management { public: static void convert(OptionsConverterData* data); };
class gpd_feature_black_custom { public: static void convert(OptionsConverterData* data); };
class gpd_feature_overlay_management {
public:
    static void convert(OptionsConverterData* data);

private:
    static void updateOverlayManagementOptions(OptionsConverterData* data, tavprn::type::CardFace face);
};
class gpd_feature_overlay_custom { public: static void convert(OptionsConverterData* data); };
class gpd_feature_overlay_second_management { public: static void convert(OptionsConverterData* data); };
class gpd_feature_overlay_second_custom { public: static void convert(OptionsConverterData* data); };
class gpd_feature_uv_management { public: static void convert(OptionsConverterData* data); };
class gpd_feature_uv_custom { public: static void convert(OptionsConverterData* data); };
class gpd_feature_dualDeposite_management { public: static void convert(OptionsConverterData* data); };
class gpd_feature_silver_management { public: static void convert(OptionsConverterData* data); };
class gpd_feature_silver_custom { public: static void convert(OptionsConverterData* data); };
class gpd_feature_black_printing { public: static void convert(OptionsConverterData* data); };

// Printer commands built from options.
class gpd_feature_send_iqla { public: static void convert(OptionsConverterData* data); };
// Writes six document values. Then, for each face whose SendIqla is 1, it reads a six-number list
// and sends an enable command plus the values. A face without IQLA gets contrast and brightness
// commands under DriverObrisa, or a disable command otherwise. It reads the face SendIqla values
// that gpd_feature_send_iqla stores.
class gpd_feature_iqlaX { public: static void convert(OptionsConverterData* data); };
// Adds one command per panel with a nonzero level, for each face with a full three-number list.
class gpd_feature_heat_level { public: static void convert(OptionsConverterData* data); };
// Adds one four-number command per face with a full list.
class gpd_feature_image_density { public: static void convert(OptionsConverterData* data); };
// In the main family, all tracks go into one front command block, framed with a size except for
// DriverSolvenRw and DriverVostral. In the second family, tracks go into ISO and JIS blocks chosen
// by the stored encoding keys, so this converter depends on those keys being written first.
class gpd_feature_trackXdata {
public:
    static void convert(OptionsConverterData* data);

private:
    static void addTavMagData(OptionsConverterData* data);
    static void addKelMagData(OptionsConverterData* data);
};
// Main-family faces get one area command per parsed area plus a tail command. Second-family faces
// get one command that KelCommand builds.
class gpd_feature_no_transfer_areas {
public:
    static void convert(OptionsConverterData* data);

private:
    // Acts only for ribbon types 1004 and 1005, and only with a non-empty list.
    static void addNoTransferAreas(OptionsConverterData* data, tavprn::type::CardFace face);
    static void KelAddNoTransferAreas(OptionsConverterData* data, tavprn::type::CardFace face);
};

// Passthrough commands.
class gpd_feature_passthrough {
public:
    // Reads "passthrough" and then "RawData" and adds each value's commands.
    static void convert(OptionsConverterData* data);

private:
    /// Adds the commands of one feature value; false when an entry could not be stored.
    static bool update(OptionsConverterData* data, const char* value);
};

} // namespace tavprn::processor::raw::option
