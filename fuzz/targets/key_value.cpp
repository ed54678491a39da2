// The key-value tables: a flat text of alternating keys and values, each
// ended by the separator (NUL or line feed), and the per-printer key-value
// file that holds one key line and one value line per entry. Whatever the
// text, the table keeps no empty key or value and nothing holding the
// separator, writes back a text that reads into the same table, and reads
// numbers only when they fit. The file reader reads a temporary file written
// with the input and must agree with the text reader. The first byte picks the
// separator and whether the file is read too.
#include "fuzz/FuzzTarget.h"
#include "src/settings/SettingIo/unix/FileKeyValueBuffer.h"
#include "src/settings/SettingIo/unix/TavrelKeyValueBuffer.h"
#include "support/ReferenceReaders.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using tavrel::FileKeyValueBuffer;
using tavrel::TavrelKeyValueBuffer;

namespace {

void checkTable(const TavrelKeyValueBuffer& table, std::size_t inputSize)
{
    const char sep = table.separator();
    const std::string text = table.buffer();
    // Every entry took at least 4 bytes of input: key, separator, value, separator.
    FUZZ_CHECK(table.size() * 4 <= inputSize);
    TavrelKeyValueBuffer again(false);
    again.setSeparator(sep);
    again.setBuffer(text);
    FUZZ_CHECK_EQ(again.size(), table.size());
    FUZZ_CHECK_EQ(again.buffer(), text);
    // The flat text alternates non-empty keys and values without the separator.
    std::size_t pieces = 0;
    for (std::size_t at = 0; at < text.size(); ++pieces) {
        const std::size_t next = text.find(sep, at);
        FUZZ_CHECK(next != std::string::npos && next > at);
        at = next + 1;
    }
    FUZZ_CHECK_EQ(pieces, table.size() * 2);

    // Every key's number reads as its value says.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t keyEnd = text.find(sep, at);
        const std::string key = text.substr(at, keyEnd - at);
        at = text.find(sep, keyEnd + 1) + 1;
        int value = 12345;
        int expected = 0;
        const bool ok = table.valueToInt(key, value);
        FUZZ_CHECK_EQ(ok, tavtest::reference::tableInt(table.value(key), expected));
        FUZZ_CHECK_EQ(value, ok ? expected : 12345);
    }
}

void checkFile(const std::string& input, const TavrelKeyValueBuffer& fromText)
{
    // A folder of its own, removed when the process ends.
    static const struct Folder {
        std::string path;
        Folder()
        {
            std::string pattern = std::filesystem::temp_directory_path() / "tavrel_fuzz_kv.XXXXXX";
            path = ::mkdtemp(pattern.data()) ? pattern : std::string();
        }
        ~Folder()
        {
            if (!path.empty())
                std::filesystem::remove_all(path);
        }
    } folder;
    FUZZ_CHECK(!folder.path.empty());
    const std::string path = folder.path + "/settings";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(input.data(), 1, input.size(), f);
        std::fclose(f);
    }
    FileKeyValueBuffer file(path);
    FUZZ_CHECK_EQ(file.buffer(), fromText.buffer());
    // What is saved reads back as the same table.
    FUZZ_CHECK(file.save());
    FUZZ_CHECK(file.load(true));
    FUZZ_CHECK_EQ(file.buffer(), fromText.buffer());
    ::unlink(path.c_str());
}

} // namespace

TAVREL_FUZZ_TARGET(data, size)
{
    if (size == 0)
        return;
    const bool lines = (data[0] & 1) != 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    TavrelKeyValueBuffer table(false);
    table.setSeparator(lines ? '\n' : '\0');
    table.setBuffer(input);
    checkTable(table, input.size());

    // Setting a key or value that holds the separator changes nothing.
    const std::string before = table.buffer();
    const char sep = table.separator();
    table.setValue("srvAddress", std::string("x") + sep + "y");
    table.setValue(std::string("k") + sep, "v");
    FUZZ_CHECK_EQ(table.buffer(), before);

    if (lines && (data[0] & 2) != 0)
        checkFile(input, table);
}
