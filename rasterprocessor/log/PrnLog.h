// Debug copies of a job's printer data and face bitmaps.
//
// The state is process-wide and kept between jobs: a copy path, once set,
// stays for the process (a later job deletes the old copy when it starts and
// appends to the same path). Every file is reached through the debug-file
// opener of src/utils/FileUtils: never through a link, created 0600, written
// only when it is a regular file of the process's user. Jobs are serialised by
// the job processor; the switches are atomic, the two texts are not.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace tavprn::log {

class PrnLog {
public:
    PrnLog() = delete;

    static constexpr const char* PRN_FILE_NAME = "tavunidrv.prn";
    static constexpr const char* BMP_FILE_NAME = "tavx0page%d.bmp";
    static constexpr const char* RESIZED_BMP_FILE_NAME = "tavx0_resized_page%d.bmp";

    /// Decides the copies of the next job: `folder` (null: the spool folder)
    /// becomes the copies' folder; with a named folder the printer-data copy
    /// goes to folder + "/tavunidrv.prn", without one only when a file of that
    /// name already exists in the spool folder. A folder that is empty or only
    /// "/" switches both copies off.
    static void setParamters(bool prn, bool bmp, const char* folder);
    /// Appends the bytes to the printer-data copy; true when it is switched on,
    /// has a path and every byte was written.
    static bool pushPrn(unsigned char* data, std::size_t length);
    /// Deletes the printer-data copy (only a regular file of the process's user).
    static void removePrnFile();
    static bool isPrnFileRequired();
    static bool isBmpFileRequired();
    /// The path of a face bitmap's copy: the copies' folder, "/", and
    /// "tavx0page<page>.bmp" (or "tavx0_resized_page<page>.bmp").
    static std::string getBmpPath(int page, bool resized);

    /// The current copy folder and printer-data copy path (empty when none).
    static std::string prnDirectory();
    static std::string prnFilePath();

private:
    static std::atomic<bool> isPrnFile;
    static std::atomic<bool> isBmpFile;
    static std::string& directory;
    static std::string& filePath;
};

} // namespace tavprn::log
