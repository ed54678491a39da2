// A text-to-text table with a flat text form: keys and values alternate,
// each followed by one separator byte.
#pragma once

#include <map>
#include <string>

namespace tavrel {

class TavrelKeyValueBuffer {
public:
    /// An empty table with the separator NUL; a read-only table ignores
    /// `setValue` and `setBuffer`.
    explicit TavrelKeyValueBuffer(bool readOnly = false);
    /// A writable table with the separator NUL, filled from `text`.
    explicit TavrelKeyValueBuffer(const std::string& text);
    explicit TavrelKeyValueBuffer(const char* text) : TavrelKeyValueBuffer(std::string(text ? text : "")) {}
    virtual ~TavrelKeyValueBuffer();

    TavrelKeyValueBuffer(const TavrelKeyValueBuffer&) = default;
    TavrelKeyValueBuffer& operator=(const TavrelKeyValueBuffer&) = default;

    /// Re-reads the backing store; an in-memory table has none (false).
    virtual bool load();
    /// Writes the backing store; an in-memory table has none (false).
    virtual bool save();

    bool contains(const std::string& key) const;
    /// The value of `key`, or "" when it is absent.
    std::string value(const std::string& key) const;
    /// The value of `key`, or `fallback` when it is absent.
    std::string value(const std::string& key, const std::string& fallback) const;
    /// Parses the value as a decimal int (leading blanks and a sign accepted,
    /// stops at the first non-digit); false, `out` untouched, when there is
    /// no number or it does not fit 32 bits.
    bool valueToInt(const std::string& key, int& out) const;

    /// Sets or replaces an entry; an empty value removes the key. Ignored for
    /// a read-only table, an empty key, or a key or value holding the
    /// separator (it would shift the flat text).
    void setValue(const std::string& key, const std::string& value);
    /// Erases the entry (also on a read-only table); true when it was there.
    bool remove(const std::string& key);

    /// Replaces every entry with those of the flat text. A key without its
    /// value, or a last piece without its separator, is dropped.
    void setBuffer(const std::string& text);
    /// The flat text of all entries, in ascending byte order of the keys.
    std::string buffer() const;

    char separator() const { return _separator; }
    void setSeparator(char separator) { _separator = separator; }

    /// Number of entries.
    std::size_t size() const { return _entries.size(); }

private:
    std::map<std::string, std::string> _entries;
    char _separator = '\0';
    bool _readOnly = false;
};

} // namespace tavrel
