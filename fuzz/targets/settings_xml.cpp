// XML settings documents into a settings manager: the import takes exactly
// the plain settings documents without a document type declaration that stay
// within its limits, changes nothing when it refuses one, passes no held
// setting on as an option, and what it took exports and imports back
// unchanged (tests/support/SettingsXmlInvariants.h, shared with the hostile
// test). Each input is imported within the library's limits and within small
// ones, so that small inputs reach the nesting, value and size caps.
#include "fuzz/FuzzTarget.h"
#include "src/settings/SettingsManager.h"
#include "support/SettingsXmlInvariants.h"

#include <string>

TAVREL_FUZZ_TARGET(data, size)
{
    // One manager for every input (a model: no store is touched); the
    // invariants put its values back after each import.
    static tavrel::SettingsManager* const manager = [] {
        auto* m = new tavrel::SettingsManager();
        m->Initialize(TAVREL_MODEL_TAVREL_OBRISA);
        return m;
    }();
    const std::string xml(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK_EQ(tavtest::importFault(*manager, xml), std::string());
    FUZZ_CHECK_EQ(tavtest::importFault(*manager, xml, tavtest::kSmallImportLimits), std::string());
}
