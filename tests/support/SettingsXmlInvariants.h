// What an XML settings import must leave, whatever the text, stated once for
// the hostile-input test and the fuzz target: importFault answers an empty
// text when every invariant holds, else the first one broken.
//
// The import succeeds exactly when the text stays within the limits given
// (its size, the number of its elements and attributes, the nesting of its
// elements, the length of each attribute value), and a plain XML parser
// (Poco's SAX parser) reads it, as UTF-8 after the UTF-8 byte order mark
// whatever it declares, as a document without a document type declaration
// whose top-level element is "settings" by its qualified name, whatever
// namespace URIs it declares; a refused text changes nothing; no name the
// manager holds is passed on as an option; and what a successful import
// left exports to a document that imports back to the same values and
// options.
// The parser's own limits are not the import's: a text declaring UTF-8 by
// another name Poco knows ("utf8") is read as UTF-8 (Poco's table for an
// encoding the parser does not know itself takes no character past
// U+FFFF), and a namespace URI holding a tab (which the parser cannot take
// in a URI: it separates the parts of names with it) is checked against
// the namespace rules with the tab escaped.
#pragma once

#include "src/settings/SettingsManager.h"
#include "src/settings/SettingsUtils.h"

#include <Poco/SAX/Attributes.h>
#include <Poco/SAX/DefaultHandler.h>
#include <Poco/SAX/LexicalHandler.h>
#include <Poco/SAX/SAXParser.h>
#include <Poco/TextEncoding.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace tavtest {

/// Small limits, so that small inputs reach them.
inline constexpr tavrel::SettingsManager::ImportLimits kSmallImportLimits{2048, 4, 64, 24, 48};

/// The encoding the XML declaration opening an 8-bit text names; empty
/// without one.
inline std::string declaredEncoding(std::string_view xml)
{
    constexpr auto npos = std::string_view::npos;
    constexpr std::string_view space = " \t\r\n";
    if (!xml.starts_with("<?xml"))
        return {};
    // Pseudo-attributes, each after white space: a name, "=", a quoted value.
    for (std::size_t at = 5; at < xml.size() && space.find(xml[at]) != npos;) {
        const std::size_t name = xml.find_first_not_of(space, at);
        const std::size_t equals = xml.find_first_of("=?>", name);
        if (equals == npos || xml[equals] != '=')
            return {};
        const std::size_t open = xml.find_first_not_of(space, equals + 1);
        if (open == npos || (xml[open] != '"' && xml[open] != '\''))
            return {};
        const std::size_t close = xml.find(xml[open], open + 1);
        if (close == npos)
            return {};
        std::string_view key = xml.substr(name, equals - name);
        key = key.substr(0, key.find_last_not_of(space) + 1);
        if (key == "encoding")
            return std::string(xml.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    return {};
}

/// What a document read without namespaces holds against the limits, and
/// the document written again as UTF-8 with the same names and namespace
/// declarations, but for their tabs and "%" written "%09" and "%25" (URIs
/// that were equal stay equal, and different ones different), for a check
/// of the namespace rules alone.
class PlainReading : public Poco::XML::DefaultHandler, public Poco::XML::LexicalHandler {
public:
    explicit PlainReading(const tavrel::SettingsManager::ImportLimits& limits) : _limits(limits) {}

    bool doctype = false;
    bool underSettings = false; ///< the top-level element is "settings"
    bool withinLimits = true;   ///< elements, attributes, nesting, values
    bool tabInAUri = false;
    std::string text;

    void startElement(const Poco::XML::XMLString&, const Poco::XML::XMLString&, const Poco::XML::XMLString& name,
                      const Poco::XML::Attributes& attributes) override
    {
        const auto count = static_cast<std::size_t>(attributes.getLength());
        _attributes += count;
        if (++_elements == 1)
            underSettings = name == "settings";
        ++_depth;
        withinLimits = withinLimits && _depth <= _limits.depth && _elements <= _limits.elements &&
                       _attributes <= _limits.attributes;
        text += "<" + name;
        for (int i = 0; i < static_cast<int>(count); ++i) {
            const std::string& attribute = attributes.getQName(i);
            const std::string& value = attributes.getValue(i);
            text += " " + attribute + "=\"";
            if (attribute == "xmlns" || attribute.starts_with("xmlns:")) {
                tabInAUri = tabInAUri || value.find('\t') != std::string::npos;
                for (const char c : value)
                    write(c == '\t' ? "%09" : c == '%' ? "%25" : std::string(1, c));
            } else {
                withinLimits = withinLimits && value.size() <= _limits.valueBytes;
                write(value);
            }
            text += "\"";
        }
        text += ">";
    }
    void endElement(const Poco::XML::XMLString&, const Poco::XML::XMLString&, const Poco::XML::XMLString& name) override
    {
        --_depth;
        text += "</" + name + ">";
    }
    void characters(const Poco::XML::XMLChar ch[], int start, int length) override { write({ch + start, ch + start + length}); }
    void processingInstruction(const Poco::XML::XMLString& target, const Poco::XML::XMLString& data) override
    {
        text += "<?" + target + " " + data + "?>";
    }

    void startDTD(const Poco::XML::XMLString&, const Poco::XML::XMLString&, const Poco::XML::XMLString&) override
    {
        doctype = true;
    }
    void endDTD() override {}
    void startEntity(const Poco::XML::XMLString&) override {}
    void endEntity(const Poco::XML::XMLString&) override {}
    void startCDATA() override {}
    void endCDATA() override {}
    void comment(const Poco::XML::XMLChar ch[], int start, int length) override
    {
        text += "<!--" + std::string(ch + start, ch + start + length) + "-->";
    }

private:
    /// Text as character data or an attribute value.
    void write(const std::string& value)
    {
        for (const char c : value) {
            switch (c) {
            case '&': text += "&amp;"; break;
            case '<': text += "&lt;"; break;
            case '>': text += "&gt;"; break;
            case '"': text += "&quot;"; break;
            case '\t': text += "&#9;"; break;
            case '\n': text += "&#10;"; break;
            case '\r': text += "&#13;"; break;
            default: text += c; break;
            }
        }
    }

    const tavrel::SettingsManager::ImportLimits& _limits;
    std::size_t _elements = 0;
    std::size_t _attributes = 0; ///< namespace declarations too
    std::size_t _depth = 0;
};

/// Whether `xml` is a settings document without a document type declaration
/// that stays within `limits`, read by a plain XML parser.
inline bool plainlyASettingsDocument(const std::string& xml, const tavrel::SettingsManager::ImportLimits& limits)
{
    if (xml.size() > limits.bytes)
        return false;
    const Poco::TextEncoding* declared = Poco::TextEncoding::find(declaredEncoding(xml));
    const bool utf8 = xml.starts_with("\xEF\xBB\xBF") ||
                      (declared != nullptr && std::string(declared->canonicalName()) == "UTF-8");
    const auto parse = [](const std::string& text, bool asUtf8, bool namespaces, PlainReading* reading) {
        Poco::XML::SAXParser parser;
        if (asUtf8)
            parser.setEncoding("UTF-8");
        parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
        parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
        parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, namespaces);
        if (reading != nullptr) {
            parser.setContentHandler(reading);
            parser.setProperty(Poco::XML::XMLReader::PROPERTY_LEXICAL_HANDLER,
                               static_cast<Poco::XML::LexicalHandler*>(reading));
        }
        parser.parseString(text);
    };
    try {
        // Names as written, and namespace declarations as the attributes
        // they are for the limits.
        PlainReading reading(limits);
        parse(xml, utf8, false, &reading);
        if (reading.doctype || !reading.underSettings || !reading.withinLimits)
            return false;
        // The namespace rules: each prefix declared, no attribute twice...
        try {
            parse(xml, utf8, true, nullptr);
            return true;
        } catch (...) {
            if (!reading.tabInAUri)
                return false;
        }
        parse(reading.text, false, true, nullptr);
        return true;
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
