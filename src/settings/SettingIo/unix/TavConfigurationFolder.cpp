/*
 * Prepares the configuration folder of a printer queue. The folder itself lives under
 * /etc/printers, and a link reaches it from the brand root's "printers/" folder. getPrinterFolder
 * first makes the brand's "printers/" folder, then rejects URIs and names that are not plain queue
 * names. It then makes the target folder with the root's group, insists it is a real directory,
 * fills in brand.info and makes the link. Each step answers "" on failure, and exceptions are
 * caught and logged rather than passed on.
 */
#include "src/settings/SettingIo/unix/TavConfigurationFolder.h"

#include "logging/LogSite.h"
#include "src/utils/FileUtils.h"
#include "src/Utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

TAVREL_LOG_SOURCE("../../src/settings/SettingIo/unix/TavConfigurationFolder")

namespace tavrel {

namespace {

// The trailing slash lets targetFolder join the queue name with no separator of its own.
constexpr const char* kPrintersFolder = "/etc/printers/";
constexpr const char* kBrandInfoFile = "brand.info";

// Only a plain queue name makes a folder below /etc/printers.
bool isQueueName(const std::string& name)
{
    // Rejects "", ".", "..", and any name with '/' or NUL, so "../x" or "a/b" can never leave
    // /etc/printers.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

std::string TavConfigurationFolder::_buildBrandRootPath(Brand brand)
{
    try {
        const std::string root = brand.brandRoot();
        std::string path = root;
        // Exactly one slash is added: "/opt/b" and "/opt/b/" both give "/opt/b/printers/".
        if (path.empty() || path.back() != '/')
            path += '/';
        path += "printers/";
        struct stat st {};
        // The root itself must exist; its group (st_gid) becomes the group of the "printers/"
        // folder made below.
        if (root.empty() || ::stat(root.c_str(), &st) != 0) {
            TAV_LOG_ERROR << "The root folder " << root << " does not exist. "
                          << "It should be created and owned by the group '" << brand.groupName() << "'";
            return std::string();
        }
        return Utils::createFolder(path, st.st_gid) ? path : std::string();
    } catch (const std::exception& e) {
        TAV_LOG_ERROR << "No root folder for the brand: " << e.what();
    }
    return std::string();
}

std::string TavConfigurationFolder::targetFolder(const std::string& printerName)
{
    return kPrintersFolder + printerName;
}

std::string TavConfigurationFolder::getPrinterFolder(const std::string& printerName, Brand brand)
{
    try {
        // The brand's "printers/" folder is made before the name is checked, so it is created even
        // for a name rejected below.
        const std::string root = _buildBrandRootPath(brand);
        if (printerName.find("://") != std::string::npos) {
            TAV_LOG_INFO << "URI connections do not support driver configurations.";
            return std::string();
        }
        if (!isQueueName(printerName))
            return std::string();
        struct stat rootStat {};
        // rootStat supplies the group that the new target folder gets.
        if (root.empty() || ::stat(root.c_str(), &rootStat) != 0) {
            TAV_LOG_ERROR << "The configuration folder " << root << " does not exist."
                          << " It should be created and owned by the group '" << brand.groupName() << "'";
            return std::string();
        }

        const std::string target = targetFolder(printerName);
        const std::string link = root + printerName;
        struct stat st {};
        // Only ENOENT leads to creating the folder. Any other lstat error falls through to the
        // next check, which fails again and logs.
        if (::lstat(target.c_str(), &st) != 0 && errno == ENOENT && !Utils::createFolder(target, rootStat.st_gid))
            return std::string();
        // The folder must be a real one: a link planted in its place would
        // send every settings file elsewhere.
        if (::lstat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            TAV_LOG_ERROR << "The configuration folder " << target << " is not a folder";
            return std::string();
        }
        _buildBrandInfoFile(target, brand);
        // The link path, not the target, is returned, so callers reach the folder through the
        // brand root.
        return Utils::createLink(target, link) ? link : std::string();
    } catch (const std::exception& e) {
        TAV_LOG_ERROR << "No configuration folder for " << printerName << ": " << e.what();
    }
    return std::string();
}

bool TavConfigurationFolder::_buildBrandInfoFile(const std::string& folder, Brand brand)
{
    try {
        struct stat folderStat {};
        if (folder.empty() || ::stat(folder.c_str(), &folderStat) != 0)
            return false;
        std::string path = folder;
        if (path.back() != '/')
            path += '/';
        path += kBrandInfoFile;

        struct stat st {};
        // lstat looks at the entry itself, not at a link's target. A missing file is made empty
        // with the folder's group and then filled below. A non-empty regular file is kept as it
        // is.
        if (::lstat(path.c_str(), &st) != 0) {
            if (!Utils::createEmptyFile(path, folderStat.st_gid))
                return false;
        } else if (S_ISREG(st.st_mode) && st.st_size >= 1) {
            return true;
        }

        // No link is followed and only a regular file is written.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // O_NOFOLLOW makes open fail on a link. O_NONBLOCK keeps open from waiting on a FIFO.
        // fstat then rejects anything else that is not a regular file.
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            TAV_LOG_ERROR << "Failed to open " << path << " for writing";
            return false;
        }
        if (fd < 0) {
            TAV_LOG_ERROR << "Failed to open " << path << " for writing";
            return false;
        }
        // st now comes from fstat on the open file, so content written between the lstat and the
        // open is kept.
        if (st.st_size >= 1) { // filled meanwhile by someone else
            ::close(fd);
            return true;
        }
        const std::string name = brand.brandName();
        const bool written = FileUtils::writeAll(fd, name);
        // The error text is taken before close, which could change errno.
        const std::string reason = written ? std::string() : Utils::stderror();
        // A failed close counts as a failed write, since buffered data may not have reached the
        // file.
        if (::close(fd) != 0 || !written) {
            TAV_LOG_ERROR << "Failed to write " << path << ": " << (reason.empty() ? Utils::stderror() : reason);
            return false;
        }
        TAV_LOG_DEBUG << "Brand (" << name << ") written to " << path;
        return true;
    } catch (const std::exception& e) {
        TAV_LOG_ERROR << "No brand file in " << folder << ": " << e.what();
    }
    return false;
}

} // namespace tavrel
