// The print job an application builds on an open context before it prints:
// its settings, one image per card face and panel, and the cached prepared
// job (the execution data).
//
// Image bytes are shared, never copied again once set: a set image is held
// by the session and by every prepared job made from it, and is never
// changed (while a job makes its PRN it lends a face's colour image to the
// raster processor: the header bytes before the pixels hold the processor's
// own meanwhile and get theirs back after). Any use of the settings or the
// images, reads included, drops the session's prepared job; a caller that
// still holds it keeps it whole.
#pragma once

#include "src/print/PrintSettings.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavprn::processor {
class IJobProcessor;
}

namespace tavrel {

class Connection;
class PrnFile;
class PrintExecutionData;

/// The image slots of a print job. A face value other than 0 and 1 is kept
/// as given and checked as a back.
enum class Face : int {
    Front = 0,
    Back = 1,
};

enum class Panel : int {
    MainImage = 0, ///< the colour image
    Black = 1,
    Overlay = 2,
    SecondOverlay = 3,
    Silver = 4,
    RewriteAreas = 5,
    Uv = 6,
};

/// "Front", "Back"; an empty text for any other value.
const char* getFaceName(Face face);
/// "MainImage", "Black", "Overlay", "SecondOverlay", "Silver",
/// "RewriteAreas", "Uv"; an empty text for any other value.
const char* getPanelName(Panel panel);

/// The bytes of one image (a BMP file or a raw bitmap; parsed only when the
/// job is prepared), shared and never changed once set.
using ImageBytes = std::vector<char>;
using SharedImage = std::shared_ptr<const ImageBytes>;
/// The images of a job: a panel may hold null (a refused image).
using FaceImages = std::map<Panel, SharedImage>;
using JobImages = std::map<Face, FaceImages>;

/// Moves the bytes into a new shared image, without copying them.
SharedImage intoShared(ImageBytes&& bytes);
/// A 4 x 4 white BMP file of 102 bytes, one for the whole process.
const SharedImage& getBlankImage();

class ImagePrivate;

/// A holder of image file bytes, one of the three image sources of a session.
class Image {
public:
    Image();
    /// A copy of the bytes.
    Image(const char* data, std::size_t size);
    /// The file's bytes.
    explicit Image(const char* path);
    Image(const Image& other);
    Image& operator=(const Image& other);
    virtual ~Image();

    /// Drops the bytes held, then copies the new ones; true when there were
    /// some (not null, not 0). The int is not used.
    bool drawImage(const char* data, std::size_t size, int unused);
    /// The file's bytes in place of those held; false, keeping them, for a
    /// null path or a file that cannot be read. The int is not used.
    bool drawImage(const char* path, int unused);
    bool isEmpty() const;
    /// Writes the bytes to the file; false when empty, for a null path or a
    /// failed write.
    bool render(const char* path) const;
    /// Copies the bytes into `buffer` (when not null, at least `*size` bytes
    /// as asked first) and their count into `*size` (when not null); false
    /// when empty.
    bool render(char* buffer, std::size_t* size) const;
    /// The bytes into `*out`; false when empty (or `out` null).
    bool render(std::vector<char>* out) const;

private:
    std::unique_ptr<ImagePrivate> d;
};

class AutomaticPrintSession {
public:
    /// The settings built on the connection, no image, no prepared job.
    explicit AutomaticPrintSession(Connection& connection);
    AutomaticPrintSession(const AutomaticPrintSession&) = delete;
    AutomaticPrintSession& operator=(const AutomaticPrintSession&) = delete;
    ~AutomaticPrintSession();

    /// Drops the session's reference to the prepared job.
    void invalidate();
    /// The prepared job, made when none is cached (the raster processor's
    /// own log is switched off, the settings initialised when they were not,
    /// and the rules run first).
    std::shared_ptr<PrintExecutionData> executionData();

    /// The job's settings, after dropping the prepared job and, on first use,
    /// initialising them from the defaults and the rules.
    PrintSettings& settings()
    {
        invalidate();
        if (!_settings.isInitialised())
            _settings.init_auto();
        return _settings;
    }
    /// The job's settings as they are.
    PrintSettings& printSettings() { return _settings; }
    /// The job's settings and images as they are, for the job preparation.
    const PrintSettings& jobSettings() const { return _settings; }
    const JobImages& jobImages() const { return _images; }
    /// The job's images, after dropping the prepared job.
    JobImages& images()
    {
        invalidate();
        return _images;
    }

protected:
    Connection& _connection;
    PrintSettings _settings;
    JobImages _images;
    std::shared_ptr<PrintExecutionData> _executionData;
};

class PrintSession : public AutomaticPrintSession {
public:
    /// Makes the print session of a connection, or null.
    using Builder = PrintSession* (*)(Connection& connection);

    explicit PrintSession(Connection& connection);
    virtual ~PrintSession();

    virtual int printTestCard(int type) = 0;
    virtual int printExec(int timeoutMs) = 0;
    /// Copies the job's PRN into the container: 0, -1 when it does not take
    /// the whole PRN, or the job's error when no PRN could be made. The PRN is
    /// made once per prepared job.
    virtual int printTo(PrnFile& target);
    /// The PRN's size in bytes, or the job's error.
    virtual int getPrnSize();
    /// A new job processor of the raster processor for the session's family,
    /// owned by the caller.
    virtual tavprn::processor::IJobProcessor* getJobProcessor() const = 0;

    /// The job's settings as text, written to the file; false for an empty
    /// text or a failed write.
    bool exportPrintConfig(const std::string& path, char separator, char lineSeparator);

    /// The family of the session's connection.
    int type() const;
    bool isSilent() const { return _silent; }
    void setIsSilent(bool silent) { _silent = silent; }

    // ---- Images: each answers whether the image was taken ----
    /// False for an empty image.
    bool setImage(Face face, const Image& image, Panel panel);
    /// A copy of `size` bytes (0 gives an empty image); false for null data.
    bool setImage(Face face, const char* data, std::size_t size, Panel panel);
    /// The whole file; false for a null path or a file that cannot be read.
    bool setImage(Face face, const char* path, Panel panel);
    /// The blank image as the face's colour image.
    bool setBlankImage(Face face);
    /// Stores the image under the face and panel. A back image needs Duplex
    /// "HORIZONTAL" (forced, or set here; refused: nothing stored). A panel
    /// other than the colour image needs its management setting in the job;
    /// without it the slot is cleared (null stored) and the answer is false.
    bool _internalSetImage(Face face, Panel panel, SharedImage bytes);

    /// A new print session for the connection's family, owned by the caller;
    /// null when the family has none.
    static PrintSession* build(Connection& connection);
    /// Replaces the factory (null restores the library's own); answers the
    /// previous one. For tests that need a session of their own making.
    static Builder setBuilder(Builder builder);

private:
    bool _silent = false;
};

} // namespace tavrel
