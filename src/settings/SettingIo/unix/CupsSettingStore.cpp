#include "src/settings/SettingIo/unix/CupsSettingStore.h"

#include "logging/LogSite.h"
#include "src/com/cups/CupsLib.h"
#include "src/com/cups/CupsUtils.h"
#include "src/settings/Setting.h"
#include "src/settings/SettingIo/unix/PpdDefaults.h"
#include "src/utils/FileUtils.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

TAVREL_LOG_SOURCE("../../src/settings/SettingIo/unix/CupsSettingStore")

// The PPD functions of libcups are deprecated, not gone: the PPD is where the
// queue keeps its defaults.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace tavrel {

namespace {

using Needed = std::initializer_list<std::pair<bool, const char*>>;
#define TAVREL_CUPS_NEEDS(f) std::pair<bool, const char*>(lib.f != nullptr, #f)

// Whether the binding offers every function of `needed`. The first time it
// does not, one error line says why; later refusals are silent.
bool offers(const CupsLib& lib, Needed needed)
{
    static std::atomic<bool> told{false};
    const char* missing = nullptr;
    if (!lib.isAvailable())
        missing = "";
    for (const auto& [bound, name] : needed)
        if (missing == nullptr && !bound)
            missing = name;
    if (missing == nullptr)
        return true;
    if (!told.exchange(true)) {
        if (*missing == '\0')
            TAV_LOG_ERROR << "CUPS settings are unavailable: no CUPS library could be loaded";
        else
            TAV_LOG_ERROR << "CUPS settings are unavailable: the CUPS library lacks " << missing;
    }
    return false;
}

// Both lists follow the binding's look-up order, so that a library lacking
// one function is reported by the name at which the look-ups stopped.
bool readerOffered(const CupsLib& lib)
{
    return offers(lib, {TAVREL_CUPS_NEEDS(cupsFreeDests), TAVREL_CUPS_NEEDS(cupsGetNamedDest),
                        TAVREL_CUPS_NEEDS(cupsGetOption), TAVREL_CUPS_NEEDS(cupsGetPPD),
                        TAVREL_CUPS_NEEDS(ppdOpenFile), TAVREL_CUPS_NEEDS(ppdFindOption), TAVREL_CUPS_NEEDS(ppdClose)});
}

bool writerOffered(const CupsLib& lib)
{
    return offers(lib, {TAVREL_CUPS_NEEDS(cupsDoFileRequest),   TAVREL_CUPS_NEEDS(cupsEncodeOptions),
                        TAVREL_CUPS_NEEDS(cupsFileClose),       TAVREL_CUPS_NEEDS(cupsFilePrintf),
                        TAVREL_CUPS_NEEDS(cupsFreeDests),       TAVREL_CUPS_NEEDS(cupsGetDests),
                        TAVREL_CUPS_NEEDS(cupsGetIntegerOption), TAVREL_CUPS_NEEDS(cupsGetNamedDest),
                        TAVREL_CUPS_NEEDS(cupsGetOption),       TAVREL_CUPS_NEEDS(cupsGetPPD),
                        TAVREL_CUPS_NEEDS(cupsLastError),       TAVREL_CUPS_NEEDS(cupsLastErrorString),
                        TAVREL_CUPS_NEEDS(cupsRemoveOption),    TAVREL_CUPS_NEEDS(cupsSetDests),
                        TAVREL_CUPS_NEEDS(cupsTempFile2),       TAVREL_CUPS_NEEDS(cupsUser),
                        TAVREL_CUPS_NEEDS(httpAssembleURIf),    TAVREL_CUPS_NEEDS(ippAddString),
                        TAVREL_CUPS_NEEDS(ippDelete),           TAVREL_CUPS_NEEDS(ippNewRequest),
                        TAVREL_CUPS_NEEDS(ippPort)});
}

#undef TAVREL_CUPS_NEEDS

// The setting's name, "" for a key without one.
std::string nameOf(const Setting& setting)
{
    const char* name = setting.GetKeyName();
    return name != nullptr ? name : "";
}

// A PPD line holds one statement: a control byte (a line feed above all)
// in a value would add lines of its own to the queue's PPD.
bool isPlainValue(std::string_view value)
{
    return std::ranges::none_of(value, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// A file libcups made for this process, removed whatever becomes of the
// operation.
class LocalFile {
public:
    explicit LocalFile(std::string path) : _path(std::move(path)) {}
    ~LocalFile()
    {
        if (!_path.empty())
            ::unlink(_path.c_str());
    }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    const std::string& path() const { return _path; }

private:
    std::string _path;
};

// The queue's PPD fetched into a local file; "" when there is none.
std::string fetchPpd(const CupsLib& lib, const cups_dest_t& dest)
{
    const char* path = lib.cupsGetPPD(dest.name);
    return path != nullptr ? path : "";
}

// Saves the client's options of every destination, this one's as `dest`
// holds them now: saving this destination alone would drop the options the
// client keeps for all others.
void saveDestinations(const CupsLib& lib, const cups_dest_t& dest)
{
    const CupsDestsHolder all;
    std::vector<cups_dest_t> dests(all.getDests(), all.getDests() + all.getSize());
    const auto same = std::ranges::find_if(dests, [&](const cups_dest_t& d) {
        return d.name != nullptr && d.instance == nullptr && ::strcasecmp(d.name, dest.name) == 0;
    });
    if (same != dests.end()) {
        same->num_options = dest.num_options;
        same->options = dest.options;
    } else {
        dests.push_back(dest);
    }
    lib.cupsSetDests(static_cast<int>(dests.size()), dests.data());
}

} // namespace

// ---- reader -------------------------------------------------------------------

CupsSettingReader::CupsSettingReader(const std::string& queueName)
    : SettingReader(TAVSETTINGS_CONNECTOR_CUPS), _formatter(ValueFormattor::Build(TAVSETTINGS_CONNECTOR_CUPS, true)),
      _queueName(queueName)
{
}

CupsSettingReader::~CupsSettingReader() = default;

bool CupsSettingReader::Get(Setting* setting)
{
    if (!IsCompatible(setting) || !readerOffered(*CupsLib::get()))
        return false;
    const CupsDestHolder holder(_queueName);
    cups_dest_s* dest = holder.getDest();
    if (dest == nullptr)
        return false;
    return _readValueFromOptions(setting, dest) || _readValueFromPpdFile(setting, dest);
}

bool CupsSettingReader::_readValueFromOptions(Setting* setting, cups_dest_s* dest)
{
    const std::string option = _formatter->FormatKey(nameOf(*setting));
    const char* value = CupsLib::get()->cupsGetOption(option.c_str(), dest->num_options, dest->options);
    return value != nullptr && setting->SetValue(_formatter->Format(*setting, value));
}

bool CupsSettingReader::_readValueFromPpdFile(Setting* setting, cups_dest_s* dest)
{
    const CupsLib& lib = *CupsLib::get();
    const LocalFile fetched(fetchPpd(lib, *dest));
    if (fetched.path().empty())
        return false;
    ppd_file_t* ppd = lib.ppdOpenFile(fetched.path().c_str());
    if (ppd == nullptr)
        return false;
    const std::string option = _formatter->FormatKey(nameOf(*setting));
    const ppd_option_t* found = lib.ppdFindOption(ppd, option.c_str());
    const bool read = found != nullptr && setting->SetValue(_formatter->Format(*setting, found->defchoice));
    lib.ppdClose(ppd);
    return read;
}

// ---- writer -------------------------------------------------------------------

CupsSettingWriter::CupsSettingWriter(const std::string& queueName)
    : SettingWriter(TAVSETTINGS_CONNECTOR_CUPS), _formatter(ValueFormattor::Build(TAVSETTINGS_CONNECTOR_CUPS, false)),
      _queueName(queueName)
{
}

CupsSettingWriter::~CupsSettingWriter() = default;

bool CupsSettingWriter::Set(Setting* setting)
{
    if (!IsCompatible(setting) || !writerOffered(*CupsLib::get()))
        return false;
    if (!isPlainValue(setting->GetValue())) {
        TAV_LOG_ERROR << "Set: the value of " << nameOf(*setting)
                      << " holds a control byte and is not written to " << _queueName;
        return false;
    }
    CupsDestHolder holder(_queueName);
    if (CupsUtils::hasRunningJob(_queueName)) {
        TAV_LOG_WARN << "Set: can't set setting on " << _queueName << " while printing";
        return false;
    }
    cups_dest_s* dest = holder.getDest();
    if (dest == nullptr) {
        TAV_LOG_ERROR << "Set: error while opening " << _queueName;
        return false;
    }
    if (!_writeToPpdFile(setting, dest))
        return false;
    saveDestinations(*CupsLib::get(), *dest);
    return true;
}

bool CupsSettingWriter::_writeToPpdFile(Setting* setting, cups_dest_s* dest)
{
    const CupsLib& lib = *CupsLib::get();
    const LocalFile fetched(fetchPpd(lib, *dest));
    if (fetched.path().empty()) {
        TAV_LOG_ERROR << "Set: could not obtain settings file for " << dest->name;
        return false;
    }
    char tempName[256] = {};
    cups_file_t* temp = lib.cupsTempFile2(tempName, sizeof tempName);
    if (temp == nullptr)
        return false;
    const LocalFile made(tempName);

    const std::string name = nameOf(*setting);
    const std::string option = _formatter->FormatKey(name);
    // A file that cannot be read has no default line either.
    std::string ppd;
    if (!FileUtils::readRegularFile(fetched.path(), ppd, kMaxPpdBytes, true) && errno == EFBIG)
        TAV_LOG_ERROR << "Set: the settings file for " << dest->name << " is larger than " << kMaxPpdBytes << " bytes";
    // A setting without a value (never read) writes its default: an empty
    // choice would leave the queue a default line that names no choice.
    const PpdRewrite rewrite = rewritePpdDefault(ppd, option, _formatter->Format(*setting, setting->GetValueOrDefault()));
    bool written = true;
    for (const std::string& line : rewrite.lines)
        written = lib.cupsFilePrintf(temp, "%s\n", line.c_str()) >= 0 && written;
    // The destination's option would hide the new default when read back.
    for (int i = 0; i < rewrite.replaced; ++i)
        dest->num_options = lib.cupsRemoveOption(option.c_str(), dest->num_options, &dest->options);
    written = lib.cupsFileClose(temp) == 0 && written;
    const bool replaced = rewrite.replaced > 0;

    // Nothing was written: the queue keeps its default.
    if (!replaced) {
        TAV_LOG_ERROR << "Set: setting " << name << " (formatted: " << option << ") was not found in configuration for "
                      << dest->name;
        return false;
    }
    // A PPD cut short (a full disk) must not replace the queue's.
    if (!written) {
        TAV_LOG_ERROR << "Set: an error occured while writing the setting " << name << " (formatted: " << option
                      << "): the new settings file could not be written";
        return false;
    }

    char uri[1024] = {};
    lib.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", lib.ippPort(),
                         "/printers/%s", dest->name);
    const bool isClass = (lib.cupsGetIntegerOption("printer-type", dest->num_options, dest->options) & 1) != 0;
    ipp_t* request = lib.ippNewRequest(isClass ? IPP_OP_CUPS_ADD_MODIFY_CLASS : IPP_OP_CUPS_ADD_MODIFY_PRINTER);
    if (request == nullptr) {
        TAV_LOG_ERROR << "Set: an error occured while writing the setting " << name << " (formatted: " << option
                      << "): no request could be made";
        return false;
    }
    lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, lib.cupsUser());
    lib.cupsEncodeOptions(request, dest->num_options, dest->options);
    // The request is consumed by the call.
    lib.ippDelete(lib.cupsDoFileRequest(CUPS_HTTP_DEFAULT, request, "/admin", made.path().c_str()));
    if (lib.cupsLastError() != IPP_STATUS_OK) {
        const char* why = lib.cupsLastErrorString();
        TAV_LOG_ERROR << "Set: an error occured while writing the setting " << name << " (formatted: " << option
                      << "): " << (why != nullptr ? why : "");
        return false;
    }
    return true;
}

} // namespace tavrel
