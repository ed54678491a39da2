// A settings manager's settings as one XML document, and back.
//
// Export writes every setting of the manager and then the caller's options
// through Poco's DOM writer. Import reads the document from outside the
// library, so its parser takes no document type declaration at all: the
// declaration is refused as soon as it starts, before any entity in it is
// declared (external entities would pull local files into values that a
// later export shows; nested ones would exhaust memory), and a text larger
// than kMaxImportBytes is refused before parsing. Values set before a parse
// error stay set.
#include "src/settings/SettingsManager.h"

#include "logging/LogSite.h"
#include "src/settings/SettingsUtils.h"
#include "tavrel/tavrel_io.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMBuilder.h>
#include <Poco/DOM/DOMWriter.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeFilter.h>
#include <Poco/DOM/NodeIterator.h>
#include <Poco/Exception.h>
#include <Poco/SAX/SAXException.h>
#include <Poco/SAX/SAXParser.h>
#include <Poco/XML/XMLWriter.h>

#include <sstream>

TAVREL_LOG_SOURCE("../../src/settings/SettingsXml")

namespace tavrel {

namespace {

using Poco::AutoPtr;
using Poco::XML::Document;
using Poco::XML::Element;
using Poco::XML::Node;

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

/// Poco's DOM builder, refusing a document type declaration where it starts.
class NoDtdBuilder : public Poco::XML::DOMBuilder {
public:
    using DOMBuilder::DOMBuilder;

protected:
    void startDTD(const Poco::XML::XMLString&, const Poco::XML::XMLString&, const Poco::XML::XMLString&) override
    {
        throw Poco::XML::SAXException("a document type declaration is not accepted");
    }
};

/// The document of `xml`, parsed with namespaces as Poco's DOM parser does,
/// without external entities or a document type declaration.
AutoPtr<Document> parseDocument(const std::string& xml)
{
    Poco::XML::SAXParser parser;
    parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, true);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACE_PREFIXES, true);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
    NoDtdBuilder builder(parser);
    return AutoPtr<Document>(builder.parseMemoryNP(xml.data(), xml.size()));
}

} // namespace

std::string SettingsManager::Export(const std::map<std::string, std::string>& options) const
{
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
    return out.str();
}

bool SettingsManager::Import(const std::string& xml, std::map<std::string, std::string>* options)
{
    try {
        if (xml.size() > kMaxImportBytes) {
            TAV_LOG_ERROR << "Import: parse error: the document is larger than " << (kMaxImportBytes >> 20)
                          << " MiB";
            return false;
        }
        const AutoPtr<Document> document = parseDocument(xml);
        Node* settings = document->getNodeByPath("settings");
        if (settings == nullptr) {
            TAV_LOG_ERROR << "Import: xml bad format error";
            return false;
        }
        Poco::XML::NodeIterator it(settings, Poco::XML::NodeFilter::SHOW_ELEMENT);
        for (Node* node = it.nextNode(); node != nullptr; node = it.nextNode()) {
            if (node->nodeName() != kSetting || !node->hasAttributes())
                continue;
            const auto* element = static_cast<const Element*>(node);
            if (!element->hasAttribute("name") || !element->hasAttribute("value"))
                continue;
            const std::string& name = element->getAttribute("name");
            const std::string& value = element->getAttribute("value");
            const bool option = element->hasAttribute("is_option") && element->getAttribute("is_option") == "true";

            if (Setting* setting = GetSetting(SettingsUtils::keyFromString(name))) {
                TAV_LOG_DEBUG << "Import: importing value " << name;
                if (option)
                    TAV_LOG_WARN << "Setting " << name << " was exported as an option but is imported as a setting";
                setting->SetValue(value); // a refused value keeps the old one
                continue;
            }
            if (!option)
                TAV_LOG_WARN << "Setting " << name << " will not be imported as a standard setting";
            if (options != nullptr)
                (*options)[name] = value;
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
