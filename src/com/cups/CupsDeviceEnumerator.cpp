#include "src/com/cups/CupsDeviceEnumerator.h"

#include "logging/LogSite.h"
#include "src/settings/SettingIo/unix/FileKeyValueBuffer.h"
#include "src/settings/SettingIo/unix/TavConfigurationFolder.h"
#include "src/utils/FileUtils.h"
#include "src/utils/LogText.h"

#include <cerrno>

TAVREL_LOG_SOURCE("../../src/com/cups/CupsDeviceEnumerator")

namespace tavrel {

namespace {

/// The text that marks a queue of the maker's CUPS driver.
constexpr char kDriverMark[] = " CUPS";

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string driverVersionOf(const std::string& makeAndModel)
{
    // The first match of ([0-9]+\.[0-9.]+), found in one pass over the whole
    // text (a regular expression engine recurses per character matched: a
    // long text would overflow the stack). The digits before the dot are
    // always a whole run of digits, so the first run followed by a dot and a
    // digit or dot starts the version, which ends with the digits and dots
    // after that dot.
    const std::size_t size = makeAndModel.size();
    std::size_t i = 0;
    while (i < size) {
        if (!isDigit(makeAndModel[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < size && isDigit(makeAndModel[i]))
            ++i;
        if (i + 1 < size && makeAndModel[i] == '.' && (isDigit(makeAndModel[i + 1]) || makeAndModel[i + 1] == '.')) {
            std::size_t end = i + 1;
            while (end < size && (isDigit(makeAndModel[end]) || makeAndModel[end] == '.'))
                ++end;
            return makeAndModel.substr(start, end - start);
        }
    }
    return std::string();
}

bool readFirstWord(const std::string& path, std::string* word)
{
    if (word)
        word->clear();
    // The folders are group-writable: never follow a link, never open
    // anything but a regular file, never wait on it.
    std::string text;
    if (!FileUtils::readRegularFile(path, text, FileKeyValueBuffer::kMaxFileBytes)) {
        if (errno == EFBIG)
            TAV_LOG_WARN << "The file " << path << " is larger than " << FileKeyValueBuffer::kMaxFileBytes
                         << " bytes: not read";
        return false;
    }
    std::size_t begin = 0;
    while (begin < text.size() && isBlank(text[begin]))
        ++begin;
    std::size_t end = begin;
    while (end < text.size() && !isBlank(text[end]))
        ++end;
    if (word)
        word->assign(text, begin, end - begin);
    return true;
}

bool deviceFromCupsDest(const cups_dest_t* dest, tavrel_model_e model, std::string& driverVersion, bool& supervised,
                        std::string& srvAddress, bool& online, tavrel_link_e& link, std::string& uri)
{
    const CupsLib* lib = CupsLib::get();
    driverVersion = driverVersionOf(lib->option(dest, "printer-make-and-model"));

    supervised = true;
    srvAddress.clear();
    const std::string queue = (dest && dest->name) ? dest->name : "";
    std::string folder;
    try {
        folder = TavConfigurationFolder::getPrinterFolder(queue, Device::findBrand(model));
    } catch (const std::exception& e) {
        TAV_LOG_ERROR << "no configuration folder for '" << queue << "': " << e.what();
    }
    // Without a folder the queue counts as managed and has no service address.
    if (!folder.empty()) {
        std::string word;
        if (readFirstWord(folder + "/PrinterIsManaged", &word))
            supervised = word.empty() || word[0] != '0';
        if (readFirstWord(folder + "/srvAddress", &word))
            srvAddress = word;
    }

    online = lib->option(dest, "printer-state-reasons") != "offline-report";
    uri = lib->option(dest, "device-uri");
    link = uri.rfind("socket://", 0) == 0 ? TAVREL_LINK_TCP : TAVREL_LINK_USB;
    return true;
}

CupsDeviceDesc::CupsDeviceDesc(const std::string& queue, const std::string& driver)
{
    name = queue;
    driverName = driver;
}

void CupsDeviceDesc::setData(void* /*data*/) {}

Device CupsDeviceDesc::makeDevice(tavrel_model_e model)
{
    Device device;
    const CupsDestHolder holder(name);
    const cups_dest_t* dest = holder.getDest();
    if (!dest)
        return device;

    std::string driverVersion;
    bool supervised = true;
    std::string srvAddress;
    bool online = true;
    tavrel_link_e link = TAVREL_LINK_NONE;
    std::string uri;
    deviceFromCupsDest(dest, model, driverVersion, supervised, srvAddress, online, link, uri);

    device.setId(name);
    device.setName(name);
    device.setDriverName(CupsLib::get()->option(dest, "printer-make-and-model"));
    device.setDriverVersion(driverVersion);
    device.setModel(model);
    device.setSupervised(supervised);
    // The Obrisa is never managed by the service on its own say-so.
    if (model == TAVREL_MODEL_TAVREL_OBRISA)
        device.setSupervised(false);
    device.setSrvAddress(srvAddress);
    device.setOnline(online);
    device.setLink(link);
    device.setUri(uri);
    return device;
}

bool CupsDeviceEnumerator::isUsable()
{
    const CupsLib* lib = CupsLib::get();
    return lib->isAvailable() && lib->cupsGetDests && lib->cupsFreeDests && lib->cupsGetNamedDest &&
           lib->cupsGetOption;
}

std::list<std::shared_ptr<DeviceDesc>> CupsDeviceEnumerator::enumerate() const
{
    std::list<std::shared_ptr<DeviceDesc>> descriptions;
    const CupsLib* lib = CupsLib::get();
    const CupsDestsHolder holder;
    const cups_dest_t* dests = holder.getDests();
    for (int i = 0; i < holder.getSize(); ++i) {
        const cups_dest_t& dest = dests[i];
        const std::string queue = dest.name ? dest.name : "";
        std::string makeAndModel;
        const bool present = lib->getOption(&dest, "printer-make-and-model", &makeAndModel);
        TAV_LOG_TRACE << "enumerate: " << LogText::printable(queue) << " --- " << LogText::printable(makeAndModel);
        const std::size_t at = makeAndModel.find(kDriverMark);
        if (!present || at == std::string::npos)
            continue;
        descriptions.push_back(std::make_shared<CupsDeviceDesc>(queue, makeAndModel.substr(0, at)));
    }
    return descriptions;
}

} // namespace tavrel
