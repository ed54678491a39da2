// Ribbon and duplex-preset records and their number vocabularies.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace tavrel {

namespace ribbon {

/// Panel bits of a ribbon, and of one face of a duplex preset.
enum Attribute : int32_t {
    BLACK = 1,
    MONO = 2,        // ribbon level only
    OVERLAY = 4,
    SHORT_PANEL = 8, // ribbon level only
    HOLOGRAM = 16,
    OVERLAY_SECOND = 128,
    CLEAR_FILM = 256,
    I_PANEL = 512,
    UV = 1024,
};

} // namespace ribbon

/// One consumable as the printer reports it by number, with the duplex
/// presets it allows. A plain value; the invalid ribbon has type -1.
class Ribbon {
public:
    /// Ribbon type numbers as printers report them.
    enum Type : int32_t {
        UNKNOWN = -1,
        YMCKO = 0,
        KO = 1,
        YMCKOS = 3,
        YMCKOK = 4,
        YMCKOS13 = 5,
        YMCKOKS13 = 9,
        YMCKOKOS = 10,
        SOKO = 12,
        YMCKOO = 13,
        SO = 16,
        HOLO = 91,
        KBLACK = 100,
        KBLUE = 101,
        KGREEN = 102,
        KRED = 103,
        KWHITE = 105,
        KMETALGOLD = 106,
        KMETALSILVER = 107,
        KSCRATCH = 108,
        KWAX = 112,
        KSIGNATURE = 114,
        KPREMIUM = 115,
        KRMS = 116,
        YMCK = 1000,
        YMCKK = 1001,
        YMCFK = 1002,
        YMCKH = 1003,
        YMCKI = 1004,
        YMCKKI = 1005,
        YMCKS = 1050,
        YMCKKS = 1051,
        KBLACK_R = 1100,
        CLEAR = 2000,
    };

    /// Duplex kinds, one bit each: front/back, C colour, M monochrome.
    enum Duplex : int32_t {
        NoDuplex = 0,
        DUPLEX_CC = 1,
        DUPLEX_CM = 2,
        DUPLEX_MC = 4,
        DUPLEX_MM = 8,
    };

    /// One duplex preset: the panels printed on each face. The invalid
    /// preset has number -1.
    class Config {
    public:
        /// Preset numbers, unique across the catalogue.
        enum Type : int32_t {
            INVALID = -1,
        };

        Config() = default;
        /// Throws std::invalid_argument for a null `name`.
        Config(Type type, Ribbon::Type ribbonType, const char* name, Ribbon::Duplex duplex, int rectoAttributes,
               int versoAttributes);
        Config(const Config&) = default;
        Config(Config&&) = default;
        Config& operator=(const Config&) = default;
        Config& operator=(Config&&) = default;
        ~Config() = default;

        bool isValid() const { return type != INVALID; }
        bool has(Ribbon::Duplex d) const { return (duplex & d) == d; }
        bool rectoHas(ribbon::Attribute a) const { return (rectoAttributes & a) == a; }
        bool versoHas(ribbon::Attribute a) const { return (versoAttributes & a) == a; }
        /// Held whole by the front or whole by the back.
        bool has(ribbon::Attribute a) const { return rectoHas(a) || versoHas(a); }

        Type type = INVALID;
        Ribbon::Type ribbonType = Ribbon::UNKNOWN;
        std::string name; // front panels, "/", back panels
        Ribbon::Duplex duplex = NoDuplex;
        int rectoAttributes = 0;
        int versoAttributes = 0;
    };

    using Configs = std::map<Config::Type, Config>;

    /// The invalid ribbon.
    Ribbon() = default;
    /// Keeps only the presets of `configs` whose ribbon type is `type`.
    /// Throws std::invalid_argument for a null `name` or `gpdCode`.
    Ribbon(Type type, const char* name, const char* gpdCode, int attributes, int duplex, Config::Type defaultConfig,
           const Configs& configs);
    /// A deep copy with every preset; nothing is filtered.
    Ribbon(const Ribbon&) = default;
    Ribbon(Ribbon&&) = default;
    Ribbon& operator=(const Ribbon&) = default;
    Ribbon& operator=(Ribbon&&) = default;
    ~Ribbon() = default;

    bool isValid() const { return type != UNKNOWN; }
    bool has(ribbon::Attribute a) const { return (attributes & a) == a; }
    bool has(Duplex d) const { return (duplex & d) == d; }

    /// Removes every preset whose number is not in `numbers`; the default
    /// preset number stays as it is.
    void keepOnly(const std::list<Config::Type>& numbers);
    /// A copy of the default preset; the invalid preset when the ribbon holds none.
    Config findDefaultConfig() const;

    /// Exact, case-sensitive; NoDuplex for any other text.
    static Duplex duplexFromString(const std::string& text);
    /// The table's own text; null for a value that is not a single kind or NoDuplex.
    static const char* duplexToString(Duplex d);

    /// One row of the duplex name table.
    struct DuplexName {
        const char* text;
        Duplex value;
    };
    /// The duplex name table, in byte-wise order of the texts. Constant data,
    /// usable from the moment the library is loaded.
    static const DuplexName duplexNames[5];

    Type type = UNKNOWN;
    std::string name;    // short name, e.g. "YMCKO"
    std::string gpdCode; // driver code, e.g. "RC_YMCKO"
    int attributes = 0;  // ribbon::Attribute bits
    int duplex = 0;      // Duplex kinds allowed
    Config::Type defaultConfig = Config::INVALID;
    Configs configs;
};

} // namespace tavrel
