#include "src/com/cups/CupsDeviceEnumerator.h"

#include "logging/LogSite.h"
#include "src/settings/SettingIo/unix/TavConfigurationFolder.h"
#include "src/utils/LogText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <regex>

TAVREL_LOG_SOURCE("../../src/com/cups/CupsDeviceEnumerator")

namespace tavrel {

namespace {

/// The text that marks a queue of the maker's CUPS driver.
constexpr char kDriverMark[] = " CUPS";
/// Longest make-and-model text searched for a version.
constexpr std::size_t kVersionSearchMax = 1023;
/// Longest part of a per-queue file that is read.
constexpr std::size_t kWordFileMax = 256;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::string driverVersionOf(const std::string& makeAndModel)
{
    static const std::regex version("([0-9]+\\.[0-9.]+)", std::regex::ECMAScript);
    const std::string text = makeAndModel.substr(0, kVersionSearchMax);
    std::smatch match;
    if (std::regex_search(text, match, version))
        return match[1].str();
    return std::string();
}

bool readFirstWord(const std::string& path, std::string* word)
{
    if (word)
        word->clear();
    struct stat info {};
    // The folders are group-writable: never follow a link, never open
    // anything but a regular file, never wait on it.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    char buffer[kWordFileMax];
    std::size_t size = 0;
    while (size < sizeof buffer) {
        const ssize_t n = ::read(fd, buffer + size, sizeof buffer - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size += static_cast<std::size_t>(n);
    }
    ::close(fd);

    std::size_t begin = 0;
    while (begin < size && isBlank(buffer[begin]))
        ++begin;
    std::size_t end = begin;
    while (end < size && !isBlank(buffer[end]))
        ++end;
    if (word)
        word->assign(buffer + begin, end - begin);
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
