// Whole-file reads and writes.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace tavrel {

class FileUtils {
public:
    FileUtils() = delete;

    /// A new stream opened on `path` for binary writing (truncating), owned by
    /// the caller; never null, in fail state when the file could not be opened.
    static std::ofstream* openFile(const std::string& path);

    /// Creates or truncates `path` and writes the bytes; true when the file
    /// opened and the write went through.
    static bool writeFile(const std::string& path, const char* data, unsigned long size);
    static bool writeFile(const std::string& path, const std::string& text);
    /// Writes all of `data` to an open descriptor (retrying short and
    /// interrupted writes); false on the first failure.
    static bool writeAll(int fd, const std::string& data);

    /// Replaces `*out` with every byte of the file; the answer is whether the
    /// file opened (false for a null `out`, which is then left unchanged).
    static bool readFile(const std::string& path, std::vector<char>* out);
    static bool readFile(const std::string& path, std::vector<char>& out) { return readFile(path, &out); }
    /// As above into a new array (release with delete[]) and its size; an empty
    /// file gives size 0 and a new empty array.
    static bool readFile(const std::string& path, char** out, unsigned long* size);
};

} // namespace tavrel
