// The options text of a job: the driver's settings as pairs of NUL-terminated
// texts (key, NUL, value, NUL, ...) in a zero-filled buffer of 16,256 bytes,
// of which at most 16,255 are used, so a value at the very end of the text is
// still NUL-terminated. Look-ups compare whole keys, byte for byte; the first
// pair with a key wins.
//
// Look-ups without a position go through an index of the keys, sorted once
// per text (a text of 130 features is looked up some 200 times per job).
//
// Magnetic track data ("Track1Data" to "Track3Data") never reaches the log:
// `logSettings` shows those values as "<hidden>" and their length.
#pragma once

#include <string_view>
#include <vector>

namespace tavprn::processor::raw::option {

class IExternalInterSettingsReader {
public:
    virtual ~IExternalInterSettingsReader() = default;
    /// The value of the first pair with `key` from offset `*position` (0 when
    /// `position` is null), or null; `*position` then moves to the next pair.
    virtual const char* findFeature(const char* key, int* position) = 0;
    /// Replaces the text; false (and empty) for more than 16,255 bytes.
    virtual bool readPCSettingsFromBuffer(const char* data, int length) = 0;
    /// Updates the text from a pair list ending with an empty key.
    virtual bool updatePCSettingsFromBuffer(const char* data) = 0;
    virtual int getMaxSize() = 0;
    virtual void logSettings() = 0;
};

class ExternalInterSettings final : public IExternalInterSettingsReader {
public:
    static constexpr int kMaxSize = 16256;

    /// An empty list: one NUL, length 1.
    ExternalInterSettings();
    /// A copy of the `length` bytes when 0 <= length < 16,256 (and the bytes
    /// are given); otherwise empty with length 0.
    ExternalInterSettings(const char* data, int length);
    ExternalInterSettings(const ExternalInterSettings&) = delete;
    ExternalInterSettings& operator=(const ExternalInterSettings&) = delete;
    ~ExternalInterSettings() override;

    const char* findFeature(const char* key, int* position) override;
    bool readPCSettingsFromBuffer(const char* data, int length) override;
    bool updatePCSettingsFromBuffer(const char* data) override;
    int getMaxSize() override { return kMaxSize; }
    void logSettings() override;

    /// The offset of the first pair with `key`, or -1.
    int findFeaturePosition(const char* key) const;
    /// Zero-fills the caller's `*size` bytes, then copies the text when it
    /// fits, `*size` becoming its length (else 0 and false).
    bool writePCSettingsToBuffer(char* out, int* size) const;

    // The editing side.
    /// Appends the pair after the last one, keeping a final NUL, when the text
    /// stays within 16,255 bytes (else nothing); false only for a null argument.
    bool insertSetting(const char* key, const char* value);
    /// Removes the first pair with `key`, closing the gap: 0, or 1 when absent.
    int removeSetting(const char* key);
    /// Replaces the key's value (the pair moves to the end), or adds the pair.
    bool updateSetting(const char* key, const char* value);

    int getLength() const { return _length; }
    const char* getBuffer() const { return _buffer; }

private:
    /// Offset of the pair after the one at `offset`.
    int nextPair(int offset) const;
    void load(const char* data, int length);
    /// The offset of the first pair with `key` from `offset` on, or -1.
    int walk(const char* key, int offset) const;
    /// The offset of the first pair with `key` through the index, or -1 (a
    /// walk when the index cannot be had).
    int indexed(const char* key);
    /// The value of the pair at `offset`, null when it starts past the text.
    const char* valueAt(int offset) const;

    struct IndexEntry {
        std::string_view key;
        int offset;
    };

    char _buffer[kMaxSize];
    int _length = 0;
    /// Keys in byte order, equal keys in text order; valid while `_indexed`.
    std::vector<IndexEntry> _index;
    bool _indexed = false;
};

} // namespace tavprn::processor::raw::option
