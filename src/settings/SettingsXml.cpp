// A settings manager's settings as one XML document, and back.
//
// Export writes every setting of the manager and then the caller's options
// through Poco's DOM writer, and refuses a document the import would not
// take back. Import reads a document from outside the library, so it bounds
// everything before and while it parses (SettingsManager::ImportLimits):
// the size of the text, the nesting of elements and the length of one
// value. The text goes to Poco's pull parser in one piece (a parse fed in
// chunks scans a token again at every chunk it spans: its work grows with
// the square of a long value), and the import keeps only what it reads of
// the `setting` elements: there is no tree to build, walk or tear down, and
// nothing recurses with the depth of the document. A document type
// declaration is refused before parsing, by its opening "<!DOCTYPE" found
// anywhere in the text (external entities would pull local files into
// values that a later export shows; nested ones would exhaust memory).
// Nothing is set unless the whole document was read.
#include "src/settings/SettingsManager.h"

#include "logging/LogSite.h"
#include "src/settings/SettingsUtils.h"
#include "tavrel/tavrel_io.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMWriter.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/Exception.h>
#include <Poco/XML/XMLStreamParser.h>
#include <Poco/XML/XMLStreamParserException.h>
#include <Poco/XML/XMLWriter.h>

#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

TAVREL_LOG_SOURCE("../../src/settings/SettingsXml")

namespace tavrel {

namespace {

using Poco::AutoPtr;
using Poco::XML::Document;
using Poco::XML::Element;

const std::string kSetting = "setting";

AutoPtr<Element> exportSettingElement(Document& document, const std::string& name, const std::string& value,
                                      bool option)
{
    AutoPtr<Element> element = document.createElement(kSetting);
    element->setAttribute("name", name);
    element->setAttribute("value", value);
    if (option)
        element->setAttribute("is_option", "true");
    return element;
}

using Poco::XML::XMLStreamParser;
using Poco::XML::XMLStreamParserException;

/// The opening of a document type declaration in the document's encoding:
/// the same bytes in UTF-8, ISO-8859-1 and US-ASCII; in UTF-16 each followed
/// (little-endian) or preceded (big-endian) by a NUL, which the 17 bytes
/// below match either way.
bool mentionsDoctype(std::string_view text)
{
    static constexpr std::string_view k8Bit = "<!DOCTYPE";
    static constexpr std::string_view k16Bit{"<\0!\0D\0O\0C\0T\0Y\0P\0E", 17};
    return text.find(k8Bit) != std::string_view::npos || text.find(k16Bit) != std::string_view::npos;
}

/// One `setting` element with a name and a value, as read.
struct Entry {
    std::string name;
    std::string value;
    bool option = false;
};

/// What a document holds for an import.
struct Read {
    bool underSettings = false; ///< the top-level element is `settings`
    std::vector<Entry> entries; ///< in document order, when under `settings`
};

/// Reads the `setting` elements below the top-level element (and the
/// top-level element itself), as the DOM names them: an element and its
/// attributes by their qualified names, so "a:setting" or "a:name" is not
/// one of ours. Throws XMLStreamParserException for a malformed text and for
/// one past `limits` (the size of the text is checked by the caller).
Read readDocument(const std::string& xml, const SettingsManager::ImportLimits& limits)
{
    if (xml.empty()) // the parser takes no empty buffer
        throw XMLStreamParserException("", 1, 0, "no element found");
    XMLStreamParser parser(xml.data(), xml.size(), "",
                           XMLStreamParser::RECEIVE_ELEMENTS | XMLStreamParser::RECEIVE_ATTRIBUTES_EVENT);
    Read read;
    std::size_t depth = 0;
    // The `setting` element whose attributes come now, what it gave so far,
    // and which of ours the current attribute is.
    bool inSetting = false;
    bool hasName = false;
    bool hasValue = false;
    Entry entry;
    enum class Attribute { Other, Name, Value, IsOption } attribute = Attribute::Other;
    const auto endSetting = [&] {
        if (inSetting && hasName && hasValue)
            read.entries.push_back(std::move(entry));
        inSetting = hasName = hasValue = false;
        entry = Entry();
    };
    const auto plainly = [&](const char* name) { return parser.prefix().empty() && parser.localName() == name; };

    for (auto event = parser.next(); event != XMLStreamParser::EV_EOF; event = parser.next()) {
        switch (event) {
        case XMLStreamParser::EV_START_ELEMENT:
            endSetting(); // the parent's attributes are all in
            if (++depth > limits.depth)
                throw XMLStreamParserException(parser, "elements nest deeper than " + std::to_string(limits.depth));
            if (depth == 1)
                read.underSettings = plainly("settings");
            inSetting = read.underSettings && plainly("setting");
            break;
        case XMLStreamParser::EV_END_ELEMENT:
            endSetting();
            --depth;
            break;
        case XMLStreamParser::EV_START_ATTRIBUTE:
            attribute = !inSetting               ? Attribute::Other
                        : plainly("name")      ? Attribute::Name
                        : plainly("value")     ? Attribute::Value
                        : plainly("is_option") ? Attribute::IsOption
                                               : Attribute::Other;
            break;
        case XMLStreamParser::EV_CHARACTERS: { // an attribute's value: text content is not asked for
            std::string& value = parser.value();
            if (value.size() > limits.valueBytes)
                throw XMLStreamParserException(parser, "a value is longer than " + std::to_string(limits.valueBytes) +
                                                           " bytes");
            if (attribute == Attribute::Name) {
                entry.name = std::move(value);
                hasName = true;
            } else if (attribute == Attribute::Value) {
                entry.value = std::move(value);
                hasValue = true;
            } else if (attribute == Attribute::IsOption) {
                entry.option = value == "true";
            }
            break;
        }
        default:
            attribute = Attribute::Other;
            break;
        }
    }
    return read;
}

} // namespace

bool SettingsManager::Export(const std::map<std::string, std::string>& options, std::string& xml) const
{
    // A value the import would refuse, or one Poco's writer would cut the
    // document at, makes no document.
    for (const auto& [key, setting] : _settings) {
        if (!MayHold(setting.GetValueOrDefault())) {
            TAV_LOG_ERROR << "Export: the value of " << (setting.GetKeyName() ? setting.GetKeyName() : "")
                          << " cannot be exported";
            return false;
        }
    }
    for (const auto& [name, value] : options) {
        if (!MayHold(name) || !MayHold(value)) {
            TAV_LOG_ERROR << "Export: the option " << (SettingsUtils::isXmlText(name) ? name : "(unprintable)")
                          << " cannot be exported";
            return false;
        }
    }

    AutoPtr<Document> document = new Document;
    AutoPtr<Element> root = document->createElement("settings");
    root->setAttribute("version", tavrel_version());
    document->appendChild(root);
    for (const auto& [key, setting] : _settings) {
        const char* name = SettingsUtils::keyToString(key);
        root->appendChild(exportSettingElement(*document, name ? name : "", setting.GetValueOrDefault(), false));
    }
    for (const auto& [name, value] : options)
        root->appendChild(exportSettingElement(*document, name, value, true));

    // Poco's own declaration names the encoding; the document's has none.
    std::ostringstream out;
    out << "<?xml version=\"1.0\"?>\n";
    Poco::XML::DOMWriter writer;
    writer.setOptions(Poco::XML::XMLWriter::PRETTY_PRINT);
    writer.setNewLine("\n");
    writer.writeNode(out, document);
    std::string text = std::move(out).str();
    if (text.size() > kMaxImportBytes) {
        TAV_LOG_ERROR << "Export: the document would be larger than " << kMaxImportBytes
                      << " bytes, more than an import takes";
        return false;
    }
    xml = std::move(text);
    return true;
}

std::string SettingsManager::Export(const std::map<std::string, std::string>& options) const
{
    std::string xml;
    if (!Export(options, xml))
        throw std::runtime_error("the settings cannot be exported as a document an import takes back");
    return xml;
}

bool SettingsManager::Import(const std::string& xml, std::map<std::string, std::string>* options)
{
    return Import(xml, options, kImportLimits);
}

bool SettingsManager::Import(const std::string& xml, std::map<std::string, std::string>* options,
                             const ImportLimits& limits)
{
    try {
        if (xml.size() > limits.bytes) {
            TAV_LOG_ERROR << "Import: parse error: the document is larger than " << limits.bytes << " bytes";
            return false;
        }
        if (mentionsDoctype(xml)) {
            TAV_LOG_ERROR << "Import: parse error: a document type declaration is not accepted";
            return false;
        }
        Read read = readDocument(xml, limits);
        if (!read.underSettings) {
            TAV_LOG_ERROR << "Import: xml bad format error";
            return false;
        }
        for (Entry& entry : read.entries) {
            if (Setting* setting = GetSetting(SettingsUtils::keyFromString(entry.name))) {
                TAV_LOG_DEBUG << "Import: importing value " << entry.name;
                if (entry.option)
                    TAV_LOG_WARN << "Setting " << entry.name << " was exported as an option but is imported as a setting";
                if (_Holds(*setting, entry.value))
                    setting->SetValue(entry.value); // a refused value keeps the old one
                continue;
            }
            if (!entry.option)
                TAV_LOG_WARN << "Setting " << entry.name << " will not be imported as a standard setting";
            if (options != nullptr)
                (*options)[entry.name] = std::move(entry.value);
        }
        return true;
    } catch (const XMLStreamParserException& e) {
        TAV_LOG_ERROR << "Import: parse error: " << e.description() << " (line " << e.line() << ", column "
                      << e.column() << ")";
    } catch (const Poco::Exception& e) {
        TAV_LOG_ERROR << "Import: parse error: " << e.displayText();
    } catch (const std::exception& e) {
        TAV_LOG_ERROR << "Import: parse error: " << e.what();
    }
    return false;
}

} // namespace tavrel
