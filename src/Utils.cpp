/*
 * Holds general helpers: names of return codes, the errno message, creation of files, folders and
 * symbolic links with fixed modes and a group, and conversion between hexadecimal text and bytes.
 * The creators pass a step string to FileUtils, which may replace it with the stage that failed;
 * logCreationFailure then picks its wording from it. stderror preserves errno, so each failure
 * path can log and still leave errno as the system set it.
 */
#include "src/Utils.h"

#include "logging/LogSite.h"
#include "src/ReturnCodes.h"
#include "src/utils/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iomanip>
#include <sstream>

TAVREL_LOG_SOURCE("../../src/Utils")

namespace tavrel {

namespace {

// Owner and group may read and write, others get nothing; the folder mode adds search rights for
// the same two.
constexpr mode_t kFileMode = 0660;
constexpr mode_t kFolderMode = 0770;
// readlink fills at most this many bytes. A target of 256 characters or more cannot be told from a
// truncated one, so createLink treats it as a mismatch.
constexpr std::size_t kLinkReadSize = 256;

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

// Linear scan of kReturnCodes; code 42 with no row gives "TAVREL_RC_EUDEFINED(42)".
std::string Utils::rcCodeToString(int code)
{
    for (const ReturnCodeName& rc : kReturnCodes)
        if (rc.code == code)
            return rc.name;
    return "TAVREL_RC_EUDEFINED(" + std::to_string(code) + ")";
}

std::string Utils::stderror()
{
    // errno is captured before anything else can change it and put back afterwards, so a caller
    // can log the message and still test errno.
    const int err = errno;
    char buffer[256] = {};
    // GNU strerror_r: answers the message, which may or may not be in `buffer`.
    const char* text = ::strerror_r(err, buffer, sizeof(buffer));
    errno = err;
    return text != nullptr ? text : "";
}

bool Utils::setFileAcls(const std::string& /*path*/)
{
    return true;
}

namespace {

// The error line of a file or folder that could not be made.
void logCreationFailure(const char* kind, const std::string& path, const char* step)
{
    // Read first, before the string work and logging below can disturb errno.
    const std::string reason = Utils::stderror();
    // step names the stage that failed: "group" and "mode" get their own wording. For example, a
    // folder failing at "mode" logs "Failed to set the rights for folder <path>: <reason>"; any
    // other step counts as creation.
    const std::string what = std::strcmp(step, "group") == 0  ? "Failed to set GID of "
                             : std::strcmp(step, "mode") == 0 ? "Failed to set the rights for "
                                                              : "";
    if (!what.empty()) {
        TAV_LOG_ERROR << what << kind << " " << path << ": " << reason;
    } else if (std::strcmp(kind, "file") == 0) {
        TAV_LOG_ERROR << "Failed to create " << path << ": " << reason;
    } else {
        TAV_LOG_ERROR << "Could not create folder " << path << ": " << reason;
    }
}

} // namespace

bool Utils::createEmptyFile(const std::string& path, unsigned int gid)
{
    struct stat st {};
    // stat follows links, so a path that already names anything reachable (a file, a folder or a
    // link to one) is left alone and only the ACL step runs.
    if (::stat(path.c_str(), &st) != 0) {
        // Only a new file: a link planted at the path (even a dangling one)
        // is never followed, so nothing outside the path is created or changed.
        const char* step = "create";
        // step starts as "create" and may be replaced with the stage FileUtils reports as failed.
        const int fd = FileUtils::createFile(path, kFileMode, FileUtils::Creation::New, gid, &step);
        if (fd < 0) {
            logCreationFailure("file", path, step);
            return false;
        }
        ::close(fd);
    }
    return setFileAcls(path);
}

bool Utils::createFolder(const std::string& path, unsigned int gid)
{
    const char* step = "create";
    if (!FileUtils::createFolder(path, kFolderMode, gid, &step)) {
        logCreationFailure("folder", path, step);
        return false;
    }
    return setFileAcls(path);
}

bool Utils::createLink(const std::string& target, const std::string& link)
{
    struct stat st {};
    // lstat, not stat: an existing link is judged by itself, even when its target is gone.
    if (::lstat(link.c_str(), &st) != 0) {
        bool made = ::symlink(target.c_str(), link.c_str()) == 0;
        if (made) {
            // Only a real folder gets the mode; a link at the target is not followed.
            const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // Fails when the target is missing, is not a folder or is itself a link; the new link
            // stays in place and false is returned.
            made = fd >= 0 && ::fchmod(fd, kFolderMode) == 0;
            if (fd >= 0) {
                // The errno from open or fchmod is kept across close so that the log line reports
                // it.
                const int err = errno;
                ::close(fd);
                errno = err;
            }
        }
        if (!made) {
            TAV_LOG_ERROR << "Failed to create link " << quoted(link) << " with target " << quoted(target) << ": "
                          << stderror();
            return false;
        }
        return true;
    }

    char content[kLinkReadSize];
    // readlink does not terminate the text, so the comparison uses the returned length; a link
    // holding the 6 bytes /srv/a matches target "/srv/a" exactly.
    const ssize_t length = ::readlink(link.c_str(), content, sizeof(content));
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof(content) &&
        target.compare(0, std::string::npos, content, static_cast<std::size_t>(length)) == 0)
        return true;
    // An existing entry that is not a link makes readlink fail; that error is logged before the
    // mismatch message.
    if (length < 0) {
        TAV_LOG_ERROR << "readlink() error: " << stderror();
    }
    TAV_LOG_ERROR << "The link " << quoted(link) << " exists but the target is not " << quoted(target);
    TAV_LOG_INFO << quoted(link) << " may be removed to return to a working configuration, but previous settings might be lost";
    return false;
}

int Utils::convertHexStrToTavbuf(const std::string& hexStr, char* buf, int bufSize)
{
    // Each byte takes two digits: "0aff" gives count 2 and the bytes 0x0A and 0xFF.
    const std::size_t count = hexStr.size() / 2;
    // The checks run in this order. With bufSize 1, "abc" gives count 1, passes this check and is
    // refused by the next one as ill-formatted.
    if (bufSize < 0 || count > static_cast<std::size_t>(bufSize)) {
        TAV_LOG_ERROR << "hexStr length exceeds buf_size";
        return -6;
    }
    if (hexStr.size() % 2 != 0) {
        TAV_LOG_ERROR << "Hex string ill-formatted";
        return -6;
    }
    // An empty string needs no buffer and returns 0.
    if (count != 0 && buf == nullptr) {
        TAV_LOG_ERROR << "Hex string ill-formatted";
        return -6;
    }

    // One hexadecimal stream for the whole text: what an extraction leaves
    // unread stays ahead of the next pair.
    std::stringstream stream;
    stream >> std::hex;
    for (std::size_t i = 0; i < count; ++i) {
        // Reading a pair to its end sets eofbit, which would make the next insertion fail;
        // clearing the state lets every pair be appended.
        stream.clear();
        stream << hexStr.substr(2 * i, 2);
        int value = 0;
        // A pair with no leading hex digit, such as "zz", fails extraction and the call returns
        // -6, with the earlier bytes already written to buf.
        if (!(stream >> value)) {
            TAV_LOG_ERROR << "Hex string ill-formatted";
            return -6;
        }
        buf[i] = static_cast<char>(value & 0xFF);
    }
    return static_cast<int>(count);
}

int Utils::convertTavbufToHexStr(const char* data, unsigned long length, std::string& hexStr)
{
    if (length != 0 && data == nullptr) {
        TAV_LOG_ERROR << "Tavbuf to hex conversion failure occured";
        return -6;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Appends rather than replaces, so any text already in hexStr stays in front.
    hexStr.reserve(hexStr.size() + 2 * length);
    for (unsigned long i = 0; i < length; ++i) {
        // Unsigned, so bytes above 0x7F index the digit table correctly: char -1 becomes 255 and
        // yields "FF".
        const auto byte = static_cast<unsigned char>(data[i]);
        hexStr.push_back(kDigits[byte >> 4]);
        hexStr.push_back(kDigits[byte & 0x0F]);
    }
    return 0;
}

} // namespace tavrel
