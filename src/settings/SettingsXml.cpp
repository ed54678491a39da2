// A settings manager's settings as one XML document, and back.
//
// Export writes every setting of the manager and then the caller's options
// through Poco's DOM writer, and refuses a document the import would not
// take back. Import reads a document from outside the library, so it bounds
// everything before and while it parses (SettingsManager::ImportLimits):
// the size of the text, the number of its elements and attributes, the
// nesting of elements and the length of one value. The text goes to expat,
// the parser under Poco's XML, in two pieces, its prolog and the rest (a
// parse fed in many chunks scans a token again at every chunk it spans: its
// work grows with the square of a long value), and the import keeps only
// what it reads of the `setting` elements: there is no tree to build, walk
// or tear down, and nothing recurses with the depth of the document.
//
// A document type declaration is refused where the parser meets it, before
// anything inside it is read: no entity a document declares is ever
// expanded (external ones would pull local files into values that a later
// export shows; nested ones would exhaust memory); the parser meets it in
// the prolog, before it copies the rest of the text. "<!DOCTYPE" in a
// comment, a section or a value is text like any other.
// Before the parse, one pass over the text's markup (its comments, sections,
// processing instructions and tags), in the code units the parser reads
// (bytes, or UTF-16 in the byte order it finds), counts the elements and
// attributes, whose cost in the parser is far above their bytes: one start
// tag may carry millions of attributes before the parser reports it. The
// parse counts them again as it reports them.
// A document in an 8-bit encoding the parser does not know itself is first
// read into UTF-8 through Poco's text encodings, as Poco's own DOM parser
// reads it. A document opening with the UTF-8 byte order mark is read as
// UTF-8 whatever its declaration names: its bytes are never converted as
// another encoding.
// Nothing is set unless the whole document was read.
#include "src/settings/SettingsManager.h"

#include "logging/LogSite.h"
#include "src/settings/SettingsUtils.h"
#include "tavrel/tavrel_io.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/Attr.h>
#include <Poco/DOM/DOMWriter.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/Exception.h>
#include <Poco/TextConverter.h>
#include <Poco/TextEncoding.h>
#include <Poco/UTF8Encoding.h>
#include <Poco/XML/XMLWriter.h>

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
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

/// Sets an attribute of `element`. Poco's own Element::setAttribute loses the
/// attribute it made when its value cannot be copied (memory ran out): here
/// it is held until the element holds it.
void setAttribute(Element& element, const std::string& name, const std::string& value)
{
    AutoPtr<Poco::XML::Attr> attribute = element.ownerDocument()->createAttribute(name);
    attribute->setValue(value);
    element.setAttributeNode(attribute.get());
}

AutoPtr<Element> exportSettingElement(Document& document, const std::string& name, const std::string& value,
                                      bool option)
{
    AutoPtr<Element> element = document.createElement(kSetting);
    setAttribute(*element, "name", name);
    setAttribute(*element, "value", value);
    if (option)
        setAttribute(*element, "is_option", "true");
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
/// 16-bit units of UTF-16, which the parser takes for a text opening with a
/// byte order mark (FE FF, FF FE) or with a zero byte among its first two
/// (big-endian when the first is zero: "\0<", "\0 "...; little-endian when
/// the second is: "<\0", " \0"...). Markup is ASCII in each.
class Units {
public:
    explicit Units(std::string_view text) : _text(text)
    {
        if (text.size() < 2)
            return;
        _bigEndian = text.starts_with("\xFE\xFF") || text[0] == '\0';
        if (_bigEndian || text.starts_with("\xFF\xFE") || text[1] == '\0')
            _width = 2;
    }

    bool wide() const { return _width == 2; }
    std::size_t width() const { return _width; }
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
        for (std::size_t i = findUnit(ascii[0], from); i != std::string_view::npos; i = findUnit(ascii[0], i + 1))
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
    /// The first 16-bit unit at or after `from` that is the ASCII character:
    /// its low byte found by memchr, its high byte zero.
    std::size_t findUnit(char c, std::size_t from) const
    {
        const std::size_t low = _bigEndian ? 1 : 0;
        const char* const begin = _text.data();
        const char* const end = begin + 2 * size();
        for (const char* p = begin + std::min(2 * from, 2 * size()) + low; p < end;) {
            p = static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
            if (p == nullptr)
                break;
            const auto offset = static_cast<std::size_t>(p - begin);
            if (offset % 2 == low && begin[offset ^ 1] == '\0')
                return offset / 2;
            ++p;
        }
        return std::string_view::npos;
    }

    std::string_view _text;
    std::size_t _width = 1;
    bool _bigEndian = false;
};

/// Units past "<!DOCTYPE" within which the parser reports the declaration
/// (its name, its external identifiers).
constexpr std::size_t kDoctypeMargin = 64 * 1024;

/// What a document's markup holds, read as the parser reads it: comments,
/// CDATA sections and processing instructions are skipped whole, a tag up to
/// its ">" with its quoted values skipped ("<" stands in none, ">" may).
struct Markup {
    std::size_t elements = 0;   ///< start tags
    std::size_t attributes = 0; ///< quoted values in start tags
    /// Bytes of the text up to its first start tag or a document type
    /// declaration (which the parse refuses where it stands), and a margin
    /// for the declaration's name and identifiers; the whole text when
    /// neither stands in it.
    std::size_t prologBytes = std::string_view::npos;
};

/// Counts the markup of the text, stopping once a count passes its limit,
/// or at a document type declaration. Past the first malformed construct the
/// counts may be wrong: the parser refuses the text there, before it reaches
/// what was miscounted.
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
            markup.prologBytes = (at + kDoctypeMargin) * text.width();
            break;
        } else if (text.at(at, "<!") || text.at(at, "</")) {
            end = text.find(">", at + 2);
        } else {
            if (prolog)
                markup.prologBytes = at * text.width();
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

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

/// Where the encoding's name stands in the XML declaration opening an 8-bit
/// text (after a UTF-8 byte order mark): its first byte and its end; npos
/// for both without a declaration or a name in it.
std::pair<std::size_t, std::size_t> declaredEncoding(std::string_view text)
{
    constexpr auto npos = std::string_view::npos;
    std::size_t at = text.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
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
/// as it is (`utf8` left empty), as it does a text after the UTF-8 byte
/// order mark, which it reads as UTF-8. An empty answer, or why the text
/// cannot be read: an encoding neither knows, or one that writes markup
/// otherwise than ASCII does (the parser takes none such), or bytes that
/// are none of its characters.
std::string readThroughPoco(const std::string& xml, std::string& utf8)
{
    utf8.clear();
    const auto [begin, end] = declaredEncoding(xml);
    if (begin == std::string::npos || Units(xml).wide() || xml.starts_with(kUtf8Mark))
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
    Poco::UTF8Encoding target;
    Poco::TextConverter converter(*encoding, target);
    if (converter.convert(xml.data(), static_cast<int>(xml.size()), utf8) != 0) {
        utf8.clear();
        return "the text is not " + name;
    }
    // The declaration is ASCII, which the encoding writes as it is: the name
    // stands where it stood.
    utf8.replace(begin, end - begin, "UTF-8");
    return {};
}

// ---- the parse ----------------------------------------------------------------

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
/// top-level element itself) through expat, as the DOM names them: an
/// element and its attributes by their qualified names, so "a:setting" or
/// "a:name" is not one of ours. Throws std::runtime_error, its text the
/// reason, for a malformed text, a document type declaration and a text
/// past `limits` (the size of the text is checked by the caller). `utf8`
/// has the parser read the text as UTF-8 whatever it declares.
class DocumentReader {
public:
    DocumentReader(const SettingsManager::ImportLimits& limits, bool utf8)
        : _limits(limits), _parser(XML_ParserCreateNS(utf8 ? "UTF-8" : nullptr, kSeparator))
    {
        if (_parser == nullptr)
            throw std::bad_alloc();
        XML_SetReturnNSTriplet(_parser, 1);
        XML_SetUserData(_parser, this);
        XML_SetElementHandler(_parser, &DocumentReader::startElement, &DocumentReader::endElement);
        XML_SetStartDoctypeDeclHandler(_parser, &DocumentReader::startDoctype);
    }
    ~DocumentReader() { XML_ParserFree(_parser); }
    DocumentReader(const DocumentReader&) = delete;
    DocumentReader& operator=(const DocumentReader&) = delete;

    /// Parses the text in two pieces: its first `prologBytes` (where a
    /// document type declaration is met and refused before the parser
    /// copies the rest into its buffer), then the rest.
    Read read(const std::string& xml, std::size_t prologBytes)
    {
        if (xml.size() > static_cast<std::size_t>(INT_MAX))
            throw std::runtime_error("the document is larger than " + std::to_string(INT_MAX) + " bytes");
        const std::size_t first = std::min(prologBytes, xml.size());
        if (XML_Parse(_parser, xml.data(), static_cast<int>(first), first == xml.size()) != XML_STATUS_OK ||
            (first < xml.size() &&
             XML_Parse(_parser, xml.data() + first, static_cast<int>(xml.size() - first), XML_TRUE) != XML_STATUS_OK)) {
            if (_thrown)
                std::rethrow_exception(_thrown);
            if (_refusal.empty())
                _refusal = XML_ErrorString(XML_GetErrorCode(_parser)) + where();
            throw std::runtime_error(_refusal);
        }
        return std::move(_read);
    }

private:
    /// What the parser puts between a name's namespace URI, its local part
    /// and its prefix. A URI may hold any character (a space, a tab, a
    /// colon...), and the parser refuses a declaration whose URI holds the
    /// separator: a byte that never stands in the UTF-8 it hands over keeps
    /// every URI acceptable and every name unambiguous.
    static constexpr XML_Char kSeparator = '\xFF';

    /// A name as the parser gives it ("uri local prefix", "uri local" or
    /// "local", separated by kSeparator): its local part, and whether it has
    /// no prefix.
    static std::string_view localName(std::string_view name, bool& plain)
    {
        const std::size_t first = name.find(kSeparator);
        if (first == std::string_view::npos) {
            plain = true;
            return name;
        }
        const std::size_t second = name.find(kSeparator, first + 1);
        plain = second == std::string_view::npos;
        return name.substr(first + 1, plain ? std::string_view::npos : second - first - 1);
    }
    static bool plainly(const XML_Char* name, std::string_view ours)
    {
        bool plain = false;
        return localName(name, plain) == ours && plain;
    }

    std::string where() const
    {
        return " (line " + std::to_string(XML_GetCurrentLineNumber(_parser)) + ", column " +
               std::to_string(XML_GetCurrentColumnNumber(_parser)) + ")";
    }
    /// Ends the parse, the reason told by `read`.
    void refuse(std::string reason)
    {
        if (_refusal.empty())
            _refusal = std::move(reason);
        XML_StopParser(_parser, XML_FALSE);
    }

    /// Runs a handler's work on the reader. Nothing is thrown through the
    /// parser's own (C) frames: what the work throws (memory running out)
    /// stops the parse and is thrown again from `read`.
    template <typename Work>
    static void handle(void* self, const Work& work)
    {
        auto* reader = static_cast<DocumentReader*>(self);
        try {
            work(*reader);
        } catch (...) {
            reader->_thrown = std::current_exception();
            XML_StopParser(reader->_parser, XML_FALSE);
        }
    }

    static void XMLCALL startDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        handle(self, [](DocumentReader& reader) { reader.refuse("a document type declaration is not accepted"); });
    }

    static void XMLCALL startElement(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        handle(self, [name, attributes](DocumentReader& reader) { reader.start(name, attributes); });
    }
    static void XMLCALL endElement(void* self, const XML_Char*)
    {
        --static_cast<DocumentReader*>(self)->_depth;
    }

    void start(const XML_Char* name, const XML_Char** attributes)
    {
        if (!_refusal.empty())
            return;
        std::size_t count = 0;
        while (attributes[2 * count] != nullptr)
            ++count;
        _attributes += count;
        if (++_elements > _limits.elements || _attributes > _limits.attributes) {
            refuse(_elements > _limits.elements ? "more than " + std::to_string(_limits.elements) + " elements"
                                                : "more than " + std::to_string(_limits.attributes) + " attributes");
            return;
        }
        if (++_depth > _limits.depth) {
            refuse("elements nest deeper than " + std::to_string(_limits.depth) + where());
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (std::strlen(attributes[2 * i + 1]) > _limits.valueBytes) {
                refuse("a value is longer than " + std::to_string(_limits.valueBytes) + " bytes" + where());
                return;
            }
        }
        if (_depth == 1)
            _read.underSettings = plainly(name, "settings");
        if (!_read.underSettings || !plainly(name, kSetting))
            return;
        Entry entry;
        bool hasName = false;
        bool hasValue = false;
        for (std::size_t i = 0; i < count; ++i) {
            const XML_Char* value = attributes[2 * i + 1];
            if (plainly(attributes[2 * i], "name")) {
                entry.name = value;
                hasName = true;
            } else if (plainly(attributes[2 * i], "value")) {
                entry.value = value;
                hasValue = true;
            } else if (plainly(attributes[2 * i], "is_option")) {
                entry.option = std::strcmp(value, "true") == 0;
            }
        }
        if (hasName && hasValue)
            _read.entries.push_back(std::move(entry));
    }

    const SettingsManager::ImportLimits& _limits;
    XML_Parser _parser;
    Read _read;
    std::string _refusal;
    std::exception_ptr _thrown;
    std::size_t _depth = 0;
    std::size_t _elements = 0;
    std::size_t _attributes = 0;
};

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
    setAttribute(*root, "version", tavrel_version());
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
    // A stream whose buffer could not grow (memory ran out) stops writing and
    // tells it only by its state: a document cut short is no export.
    if (!out) {
        TAV_LOG_ERROR << "Export: the document could not be written whole";
        return false;
    }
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
        // The UTF-8 mark wins over the declaration: what the mark opens is
        // never read as another encoding.
        const bool utf8Mark = xml.starts_with(kUtf8Mark);
        if (const auto [begin, end] = declaredEncoding(xml); utf8Mark && begin != std::string::npos) {
            const std::string_view name = std::string_view(xml).substr(begin, end - begin);
            if (!sameName(name, "UTF-8") && !sameName(name, "UTF8"))
                TAV_LOG_WARN << "Import: the document opens with the UTF-8 byte order mark but declares "
                             << (SettingsUtils::isXmlText(name) ? std::string(name) : std::string("another encoding"))
                             << ": it is read as UTF-8";
        }
        std::string utf8;
        if (const std::string problem = readThroughPoco(xml, utf8); !problem.empty()) {
            TAV_LOG_ERROR << "Import: parse error: " << problem;
            return false;
        }
        const std::string& text = utf8.empty() ? xml : utf8;
        const Markup markup = markupOf(Units(text), limits);
        if (markup.elements > limits.elements || markup.attributes > limits.attributes) {
            TAV_LOG_ERROR << "Import: parse error: more than "
                          << (markup.elements > limits.elements ? limits.elements : limits.attributes)
                          << (markup.elements > limits.elements ? " elements" : " attributes");
            return false;
        }
        Read read = DocumentReader(limits, utf8Mark).read(text, markup.prologBytes);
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
    } catch (const Poco::Exception& e) {
        TAV_LOG_ERROR << "Import: parse error: " << e.displayText();
    } catch (const std::exception& e) {
        TAV_LOG_ERROR << "Import: parse error: " << e.what();
    }
    return false;
}

} // namespace tavrel
