// What an XML settings import must leave, whatever the text, stated once for
// the hostile-input test and the fuzz target: importFault answers an empty
// text when every invariant holds, else the first one broken.
//
// The import succeeds exactly when a plain DOM parser (without external
// entities) reads the text as a document whose top-level element is
// "settings" and that has no document type declaration; a refused text
// changes nothing; no name the manager holds is passed on as an option; and
// what a successful import left exports to a document that imports back to
// the same values and options.
#pragma once

#include "src/settings/SettingsManager.h"
#include "src/settings/SettingsUtils.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/SAX/XMLReader.h>

#include <map>
#include <string>

namespace tavtest {

/// Whether a plain DOM parser reads `xml` as a settings document without a
/// document type declaration.
inline bool plainlyASettingsDocument(const std::string& xml)
{
    try {
        Poco::XML::DOMParser parser;
        parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
        parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
        const Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(xml);
        const Poco::XML::Element* root = document->documentElement();
        return document->doctype() == nullptr && root != nullptr && root->nodeName() == "settings";
    } catch (...) {
        return false;
    }
}

/// Every value of the manager, by key.
inline std::map<tavsettings_key_e, std::string> settingValues(tavrel::SettingsManager& m)
{
    std::map<tavsettings_key_e, std::string> values;
    for (unsigned long i = 0; i < m.GetCollectionSize(); ++i)
        values[m.GetKey(i)] = m.GetSetting(m.GetKey(i))->GetValue();
    return values;
}

/// Puts back values read by settingValues.
inline void restoreValues(tavrel::SettingsManager& m, const std::map<tavsettings_key_e, std::string>& values)
{
    for (const auto& [key, value] : values)
        m.GetSetting(key)->SetValue(value);
}

/// Imports `xml` into `m` and checks what it left; `m`'s values are put back
/// afterwards.
inline std::string importFault(tavrel::SettingsManager& m, const std::string& xml)
{
    using Options = std::map<std::string, std::string>;
    const auto before = settingValues(m);
    Options options;
    const bool ok = m.Import(xml, &options);
    const auto after = settingValues(m);
    std::string fault;
    if (ok != plainlyASettingsDocument(xml))
        fault = ok ? "taken though no plain settings document" : "refused though a plain settings document";
    else if (!ok && (after != before || !options.empty()))
        fault = "a refused document changed something";
    for (const auto& [name, value] : options)
        if (fault.empty() && m.ContainsKey(tavrel::SettingsUtils::keyFromString(name)))
            fault = "a held setting passed on as an option: " + name;
    if (fault.empty() && ok) {
        const std::string exported = m.Export(options);
        restoreValues(m, before);
        Options again;
        if (!m.Import(exported, &again))
            fault = "the export of an import is refused";
        else if (settingValues(m) != after || again != options)
            fault = "the export of an import reads back otherwise";
        else if (m.Export(again) != exported)
            fault = "the export of an import exports otherwise";
    }
    restoreValues(m, before);
    return fault;
}

} // namespace tavtest
