// The first printer model of the main family whose default resolution is 600
// dpi, for benchmarks of 600-dpi cards.
#pragma once

#include "src/settings/AllSettings.h"

inline tavrel_model_e model600()
{
    for (int m = 1; m <= 51; ++m) {
        const auto model = static_cast<tavrel_model_e>(m);
        const tavrel::SettingsTable& table = tavrel::AllSettings::ByModel(model);
        const auto it = table.find(TAVSETTINGS_KEY_Resolution);
        if (m != TAVREL_MODEL_TAVREL_KELVORA && it != table.end() && it->second.GetDefaultStringValue() == "DPI600")
            return model;
    }
    return TAVREL_MODEL_TAVREL_NORVANE_2;
}
