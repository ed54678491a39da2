// A settings manager's settings as one XML document, and back.
//
// Export writes every setting of the manager and then the caller's options
// through Poco's DOM writer, and refuses a document the import would not
// take back. Import reads a document from outside the library, so it bounds
// everything before and while it parses (SettingsManager::ImportLimits):
// the size of the text, the number of its elements and attributes, the
// nesting of elements and the length of one value. The text goes to Poco's
// pull parser in one piece (a parse fed in chunks scans a token again at
// every chunk it spans: its work grows with the square of a long value), and
// the import keeps only what it reads of the `setting` elements: there is no
// tree to build, walk or tear down, and nothing recurses with the depth of
// the document.
//
// Before the parse, one pass over the text's markup (its comments, sections,
// processing instructions and tags, as the parser will read them) counts the
// elements and attributes, whose cost in the parser is far above their
// bytes, and finds a document type declaration in the prolog, which is
// refused (external entities would pull local files into values that a
// later export shows; nested ones would exhaust memory); "<!DOCTYPE" in a
// comment, a section or a value is text like any other. A document in an
// 8-bit encoding the parser does not know itself is first read into UTF-8
// through Poco's text encodings, as Poco's own DOM parser reads it.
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
#include <Poco/TextConverter.h>
#include <Poco/TextEncoding.h>
#include <Poco/UTF8Encoding.h>
#include <Poco/XML/XMLStreamParser.h>
#include <Poco/XML/XMLStreamParserException.h>
#include <Poco/XML/XMLWriter.h>

#include <algorithm>
#include <cstring>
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
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\"?>\n";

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

/// The bytes Poco's writer gives an attribute value: "&", "<", ">", '"',
/// tab, line feed and carriage return as references, the rest as it is.
std::size_t attributeBytes(std::string_view value)
{
    std::size_t bytes = value.size();
    for (const char c : value) {
        switch (c) {
        case '"':
            bytes += 5; // &quot;
            break;
        case '&':
        case '\t':
        case '\n':
        case '\r':
            bytes += 4; // &amp; &#x9; &#xA; &#xD;
            break;
        case '<':
        case '>':
            bytes += 3; // &lt; &gt;
            break;
        default:
            break;
        }
    }
    return bytes;
}

/// The line of one `setting` element of the export, without an option mark.
std::size_t settingLineBytes(std::string_view name, std::string_view value)
{
    return std::strlen("\t<setting name=\"\" value=\"\"/>\n") + attributeBytes(name) + attributeBytes(value);
}

// ---- the text before the parse ----------------------------------------------

/// The code units of a document as the parser reads them: bytes, or the
/// 16-bit units of UTF-16 in either byte order, which the parser takes for a
/// text opening with a byte order mark or with "<" in that form. Markup is
/// ASCII in each.
class Units {
public:
    explicit Units(std::string_view text) : _text(text)
    {
        if (text.size() < 2)
            return;
        const std::string_view first = text.substr(0, 2);
        _bigEndian = first == "\xFE\xFF" || first == std::string_view("\0<", 2);
        if (_bigEndian || first == "\xFF\xFE" || first == std::string_view("<\0", 2))
            _width = 2;
    }

    bool wide() const { return _width == 2; }
    std::size_t size() const { return _text.size() / _width; }
    unsigned operator[](std::size_t i) const
    {
        if (_width == 1)
            return static_cast<unsigned char>(_text[i]);
        const auto hi = static_cast<unsigned char>(_text[2 * i + (_bigEndian ? 0 : 1)]);
        const auto lo = static_cast<unsigned char>(_text[2 * i + (_bigEndian ? 1 : 0)]);
        return hi << 8 | lo;
    }
    /// Whether the units at `i` spell the ASCII text.
    bool at(std::size_t i, std::string_view ascii) const
    {
        if (_width == 1)
            return _text.substr(i, ascii.size()) == ascii;
        if (size() - std::min(i, size()) < ascii.size())
            return false;
        for (std::size_t k = 0; k < ascii.size(); ++k)
            if ((*this)[i + k] != static_cast<unsigned char>(ascii[k]))
                return false;
        return true;
    }
    /// The first unit at or after `from` where the ASCII text stands; npos.
    std::size_t find(std::string_view ascii, std::size_t from) const
    {
        if (_width == 1)
            return _text.find(ascii, from);
        for (std::size_t i = from; i < size(); ++i)
            if (at(i, ascii))
                return i;
        return std::string_view::npos;
    }
    /// The first unit at or after `from` that is one of the ASCII characters.
    std::size_t findAny(std::string_view ascii, std::size_t from) const
    {
        if (_width == 1)
            return _text.find_first_of(ascii, from);
        for (std::size_t i = from; i < size(); ++i)
            if ((*this)[i] < 0x80 && ascii.find(static_cast<char>((*this)[i])) != std::string_view::npos)
                return i;
        return std::string_view::npos;
    }

private:
    std::string_view _text;
    std::size_t _width = 1;
    bool _bigEndian = false;
};

/// What a document's markup holds, read as the parser reads it: comments,
/// CDATA sections and processing instructions are skipped whole, a tag up to
/// its ">" with its quoted values skipped ("<" stands in none, ">" may).
struct Markup {
    bool doctype = false;       ///< a document type declaration in the prolog
    std::size_t elements = 0;   ///< start tags
    std::size_t attributes = 0; ///< quoted values in start tags
};

/// Counts the markup of the text, stopping once a count passes its limit.
/// Past the first malformed construct the counts may be wrong: the parser
/// refuses the text there, before it reaches what was miscounted.
Markup markupOf(const Units& text, const SettingsManager::ImportLimits& limits)
{
    constexpr auto npos = std::string_view::npos;
    Markup markup;
    bool prolog = true;
    for (std::size_t at = text.find("<", 0);
         at != npos && markup.elements <= limits.elements && markup.attributes <= limits.attributes;) {
        std::size_t end = npos;
        if (text.at(at, "<!--")) {
            end = text.find("-->", at + 4);
        } else if (text.at(at, "<![CDATA[")) {
            end = text.find("]]>", at + 9);
        } else if (text.at(at, "<?")) {
            end = text.find("?>", at + 2);
        } else if (prolog && text.at(at, "<!DOCTYPE")) {
            markup.doctype = true;
            break;
        } else if (text.at(at, "<!") || text.at(at, "</")) {
            end = text.find(">", at + 2);
        } else {
            prolog = false;
            ++markup.elements;
            for (end = text.findAny("\"'>", at + 1); end != npos && text[end] != '>';
                 end = text.findAny("\"'>", end + 1)) {
                if (++markup.attributes > limits.attributes)
                    return markup;
                end = text.find(text[end] == '"' ? "\"" : "'", end + 1);
                if (end == npos)
                    break;
            }
        }
        at = end == npos ? npos : text.find("<", end + 1);
    }
    return markup;
}

/// Whether two ASCII names are the same but for letter case.
bool sameName(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

/// Where the encoding's name stands in the XML declaration opening an 8-bit
/// text (after a UTF-8 byte order mark): its first byte and its end; npos
/// for both without a declaration or a name in it.
std::pair<std::size_t, std::size_t> declaredEncoding(std::string_view text)
{
    constexpr auto npos = std::string_view::npos;
    std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    if (text.substr(at, 5) != "<?xml")
        return {npos, npos};
    at += 5;
    const auto space = [&] {
        const std::size_t from = at;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
            ++at;
        return at > from;
    };
    // Each pseudo-attribute: white space, a name, "=", a quoted value.
    while (space()) {
        const std::size_t name = at;
        while (at < text.size() && ((text[at] >= 'a' && text[at] <= 'z') || (text[at] >= 'A' && text[at] <= 'Z')))
            ++at;
        const std::string_view key = text.substr(name, at - name);
        space();
        if (key.empty() || at >= text.size() || text[at] != '=')
            break;
        ++at;
        space();
        if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
            break;
        const std::size_t close = text.find(text[at], at + 1);
        if (close == npos)
            break;
        if (key == "encoding")
            return {at + 1, close};
        at = close + 1;
    }
    return {npos, npos};
}

/// Reads an 8-bit document declared in an encoding the parser does not know
/// but Poco's text encodings do (windows-1252, ISO-8859-15, "utf8" as Python
/// writes it...) into `utf8`, declared as UTF-8 there; the parser knows
/// UTF-8, UTF-16, ISO-8859-1 and US-ASCII itself, and reads any other text
/// as it is (`utf8` left empty). An empty answer, or why the text cannot be
/// read: an encoding neither knows, or one that writes markup otherwise than
/// ASCII does (the parser takes none such), or bytes that are none of its
/// characters.
std::string readThroughPoco(const std::string& xml, std::string& utf8)
{
    utf8.clear();
    const auto [begin, end] = declaredEncoding(xml);
    if (begin == std::string::npos || Units(xml).wide())
        return {};
    const std::string name = xml.substr(begin, end - begin);
    for (const char* known : {"UTF-8", "UTF-16", "UTF-16BE", "UTF-16LE", "ISO-8859-1", "US-ASCII"})
        if (sameName(name, known))
            return {};
    const Poco::TextEncoding* encoding = Poco::TextEncoding::find(name);
    bool asciiMarkup = encoding != nullptr;
    for (int c = 0; asciiMarkup && c < 0x80; ++c)
        asciiMarkup = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || encoding->characterMap()[c] == c;
    if (!asciiMarkup)
        return "unknown encoding " + name;
    const std::size_t bom = xml.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    Poco::UTF8Encoding target;
    Poco::TextConverter converter(*encoding, target);
    utf8.assign(xml, 0, bom);
    if (converter.convert(xml.data() + bom, static_cast<int>(xml.size() - bom), utf8) != 0) {
        utf8.clear();
        return "the text is not " + name;
    }
    // The declaration is ASCII, which the encoding writes as it is: the name
    // stands where it stood.
    utf8.replace(begin, end - begin, "UTF-8");
    return {};
}

// ---- the parse ----------------------------------------------------------------

using Poco::XML::XMLStreamParser;
using Poco::XML::XMLStreamParserException;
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

std::size_t SettingsManager::_ExportBytes(const std::map<tavsettings_key_e, const std::string*>& instead) const
{
    std::size_t bytes = kDeclaration.size() + std::strlen("<settings version=\"\">\n</settings>\n") +
                        std::strlen(tavrel_version());
    for (const auto& [key, setting] : _settings) {
        const auto replaced = instead.find(key);
        const std::string& value = replaced != instead.end() ? *replaced->second : setting.GetValue();
        const char* name = SettingsUtils::keyToString(key);
        bytes += settingLineBytes(name ? name : "", value.empty() ? setting.GetDefaultConstCharValue() : value);
    }
    return bytes;
}

bool SettingsManager::_Fits(tavsettings_key_e key, const std::string& value) const
{
    if (_ExportBytes({{key, &value}}) <= kMaxSettingsExportBytes)
        return true;
    TAV_LOG_ERROR << "The value of " << (SettingsUtils::keyToString(key) ? SettingsUtils::keyToString(key) : "")
                  << " is refused: the settings would take more than " << kMaxSettingsExportBytes
                  << " bytes in an export";
    return false;
}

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
    // The root, an element per setting and per option; name and value each,
    // the root its version, an option its mark.
    if (1 + _settings.size() + options.size() > kMaxImportElements ||
        1 + 2 * _settings.size() + 3 * options.size() > kMaxImportAttributes) {
        TAV_LOG_ERROR << "Export: the document would hold more than " << kMaxImportElements
                      << " elements, more than an import takes";
        return false;
    }
    std::size_t bytes = ExportBytes();
    for (const auto& [name, value] : options)
        bytes += settingLineBytes(name, value) + std::strlen(" is_option=\"true\"");
    if (bytes > kMaxImportBytes) {
        TAV_LOG_ERROR << "Export: the document would be larger than " << kMaxImportBytes
                      << " bytes, more than an import takes";
        return false;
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
    out << kDeclaration;
    Poco::XML::DOMWriter writer;
    writer.setOptions(Poco::XML::XMLWriter::PRETTY_PRINT);
    writer.setNewLine("\n");
    writer.writeNode(out, document);
    xml = std::move(out).str();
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
        std::string utf8;
        if (const std::string problem = readThroughPoco(xml, utf8); !problem.empty()) {
            TAV_LOG_ERROR << "Import: parse error: " << problem;
            return false;
        }
        const std::string& text = utf8.empty() ? xml : utf8;
        const Markup markup = markupOf(Units(text), limits);
        if (markup.doctype) {
            TAV_LOG_ERROR << "Import: parse error: a document type declaration is not accepted";
            return false;
        }
        if (markup.elements > limits.elements || markup.attributes > limits.attributes) {
            TAV_LOG_ERROR << "Import: parse error: more than "
                          << (markup.elements > limits.elements ? limits.elements : limits.attributes)
                          << (markup.elements > limits.elements ? " elements" : " attributes");
            return false;
        }
        Read read = readDocument(text, limits);
        if (!read.underSettings) {
            TAV_LOG_ERROR << "Import: xml bad format error";
            return false;
        }
        // What the settings would hold (the last value of a name wins) must
        // export.
        std::map<tavsettings_key_e, const std::string*> taken;
        for (const Entry& entry : read.entries) {
            const tavsettings_key_e key = SettingsUtils::keyFromString(entry.name);
            const Setting* setting = GetSetting(key);
            if (setting != nullptr && MayHold(entry.value) && setting->IsValidValue(entry.value))
                taken[key] = &entry.value;
        }
        if (_ExportBytes(taken) > kMaxSettingsExportBytes) {
            TAV_LOG_ERROR << "Import: the settings would take more than " << kMaxSettingsExportBytes
                          << " bytes in an export";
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
