// What an XML settings import must leave, whatever the text, stated once for
// the hostile-input test and the fuzz target: importFault answers an empty
// text when every invariant holds, else the first one broken.
//
// The import succeeds exactly when the text stays within the limits given
// (its size, the number of its elements and attributes, the nesting of its
// elements, the length of each attribute value), and a plain DOM parser
// reads it (as UTF-8 after the UTF-8 byte order mark, whatever it declares)
// as a document without a document type declaration whose top-level
// element is "settings"; a refused text changes nothing; no name
// the manager holds is passed on as an option; and what a successful import
// left exports to a document that imports back to the same values and
// options.
#pragma once

#include "src/settings/SettingsManager.h"
#include "src/settings/SettingsUtils.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/Attr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NamedNodeMap.h>
#include <Poco/SAX/XMLReader.h>

#include <cstddef>
#include <map>
#include <string>

namespace tavtest {

/// Small limits, so that small inputs reach them.
inline constexpr tavrel::SettingsManager::ImportLimits kSmallImportLimits{2048, 4, 64, 24, 48};

/// Whether the element and everything below it stay within the depth (the
/// element itself at `depth`) and the value length of `limits`; namespace
/// declarations are no attribute values.
inline bool withinLimits(const Poco::XML::Node* node, std::size_t depth,
                         const tavrel::SettingsManager::ImportLimits& limits)
{
    if (depth > limits.depth)
        return false;
    if (const Poco::XML::NamedNodeMap* attributes = node->attributes()) {
        for (unsigned long i = 0; i < attributes->length(); ++i) {
            const Poco::XML::Node* a = attributes->item(i);
            const bool declaration = a->nodeName() == "xmlns" || a->nodeName().rfind("xmlns:", 0) == 0;
            if (!declaration && a->nodeValue().size() > limits.valueBytes) {
                attributes->release();
                return false;
            }
        }
        attributes->release();
    }
    for (const Poco::XML::Node* child = node->firstChild(); child != nullptr; child = child->nextSibling())
        if (child->nodeType() == Poco::XML::Node::ELEMENT_NODE && !withinLimits(child, depth + 1, limits))
            return false;
    return true;
}

/// Elements and attributes (namespace declarations too) of the element and
/// everything below it.
inline void countMarkup(const Poco::XML::Node* node, std::size_t& elements, std::size_t& attributes)
{
    ++elements;
    if (const Poco::XML::NamedNodeMap* list = node->attributes()) {
        attributes += list->length();
        list->release();
    }
    for (const Poco::XML::Node* child = node->firstChild(); child != nullptr; child = child->nextSibling())
        if (child->nodeType() == Poco::XML::Node::ELEMENT_NODE)
            countMarkup(child, elements, attributes);
}

/// Whether `xml` is a settings document without a document type declaration
/// that stays within `limits`, read by a plain DOM parser.
inline bool plainlyASettingsDocument(const std::string& xml, const tavrel::SettingsManager::ImportLimits& limits)
{
    if (xml.size() > limits.bytes)
        return false;
    // The UTF-8 byte order mark outranks the declared encoding.
    const bool utf8Mark = xml.rfind("\xEF\xBB\xBF", 0) == 0;
    try {
        Poco::XML::DOMParser parser;
        if (utf8Mark)
            parser.setEncoding("UTF-8");
        parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
        parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
        const Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(xml);
        const Poco::XML::Element* root = document->documentElement();
        if (document->doctype() != nullptr || root == nullptr || root->nodeName() != "settings" ||
            !withinLimits(root, 1, limits))
            return false;
        // Namespace declarations are attributes too: counted without
        // namespaces, which keep them out of the tree.
        Poco::XML::DOMParser plain;
        if (utf8Mark)
            plain.setEncoding("UTF-8");
        plain.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, false);
        const Poco::AutoPtr<Poco::XML::Document> flat = plain.parseString(xml);
        std::size_t elements = 0;
        std::size_t attributes = 0;
        countMarkup(flat->documentElement(), elements, attributes);
        return elements <= limits.elements && attributes <= limits.attributes;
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

/// Imports `xml` into `m` within `limits` and checks what it left; `m`'s
/// values are put back afterwards. The export of what was taken is imported
/// back within the library's own limits.
inline std::string importFault(tavrel::SettingsManager& m, const std::string& xml,
                               const tavrel::SettingsManager::ImportLimits& limits =
                                   tavrel::SettingsManager::kImportLimits)
{
    using Options = std::map<std::string, std::string>;
    const auto before = settingValues(m);
    Options options;
    const bool ok = m.Import(xml, &options, limits);
    const auto after = settingValues(m);
    std::string fault;
    if (ok != plainlyASettingsDocument(xml, limits))
        fault = ok ? "taken though no plain settings document" : "refused though a plain settings document";
    else if (!ok && (after != before || !options.empty()))
        fault = "a refused document changed something";
    for (const auto& [name, value] : options)
        if (fault.empty() && m.ContainsKey(tavrel::SettingsUtils::keyFromString(name)))
            fault = "a held setting passed on as an option: " + name;
    if (fault.empty() && ok) {
        std::string exported;
        bool carried = true;
        for (const auto& [name, value] : options)
            carried = carried && tavrel::SettingsManager::MayHold(name) && tavrel::SettingsManager::MayHold(value);
        if (!m.Export(options, exported)) {
            // Only options a setting could not hold, or so many or so large
            // that the export outgrows a cap (the settings take about 400
            // KiB), stop it.
            using tavrel::SettingsManager;
            const bool fits = 2 * xml.size() + (std::size_t{1} << 20) < SettingsManager::kMaxImportBytes &&
                              1 + m.GetCollectionSize() + options.size() <= SettingsManager::kMaxImportElements;
            if (carried && fits)
                fault = "the export of an import is refused";
        } else {
            restoreValues(m, before);
            Options again;
            if (!m.Import(exported, &again))
                fault = "the export of an import is refused on import";
            else if (settingValues(m) != after || again != options)
                fault = "the export of an import reads back otherwise";
            else if (m.Export(again) != exported)
                fault = "the export of an import exports otherwise";
        }
    }
    restoreValues(m, before);
    return fault;
}

} // namespace tavtest
