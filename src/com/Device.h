// The device record of one printer found by a search, and the catalogue
// look-ups over the model, manufacturer and brand tables.
#pragma once

#include "src/com/DeviceBrand.h"
#include "tavrel/tavrel_device.h"

#include <cstdint>
#include <string>

namespace tavrel {

namespace device {

/// Model attribute bits of the model table.
enum Attribute : int32_t {
    ATTR_NO_CLEANING_COUNTERS = 1,
    ATTR_VOSTRAL = 2,
    ATTR_OBRISA = 4,
    ATTR_NORVANE2 = 8,
    ATTR_PELMAR = 16,
};

} // namespace device

/// One printer: a print queue with the model recognised in it. Every value
/// derived from the model (mark, names, manufacturer, brand, attributes) is
/// looked up in the catalogue on each call.
class Device {
public:
    enum Manufacturer : int32_t {
        INVALID_MANUFACTURER = 0,
        MANUFACTURER_TAVREL = 1,
        MANUFACTURER_QORLUND = 2,
        MANUFACTURER_SULKA = 3,
    };

    Device() = default;
    Device(const Device&) = default;
    Device(Device&&) = default;
    Device& operator=(const Device&) = default;
    Device& operator=(Device&&) = default;
    virtual ~Device() = default;

    /// True when every text is empty, the model and link are 0 and both flags are off.
    bool isEmpty() const;

    const std::string& id() const { return _id; }
    void setId(const std::string& id) { _id = id; }
    const std::string& name() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    /// The display name, or the queue name while no display name is set.
    const std::string& displayName() const { return _displayName.empty() ? _name : _displayName; }
    void setDisplayName(const std::string& displayName) { _displayName = displayName; }
    const std::string& driverName() const { return _driverName; }
    void setDriverName(const std::string& driverName) { _driverName = driverName; }
    const std::string& driverVersion() const { return _driverVersion; }
    void setDriverVersion(const std::string& driverVersion) { _driverVersion = driverVersion; }
    tavrel_model_e model() const { return _model; }
    void setModel(tavrel_model_e model) { _model = model; }
    bool isSupervised() const { return _supervised; }
    void setSupervised(bool supervised) { _supervised = supervised; }
    /// A copy of the service address; empty means the brand's default.
    std::string getSrvAddress() const { return _srvAddress; }
    void setSrvAddress(const std::string& address) { _srvAddress = address; }
    bool isOnline() const { return _online; }
    void setOnline(bool online) { _online = online; }
    tavrel_link_e link() const { return _link; }
    void setLink(tavrel_link_e link) { _link = link; }
    const std::string& uri() const { return _uri; }
    void setUri(const std::string& uri) { _uri = uri; }

    // Values derived from the model.
    std::string markName() const;
    tavrel_mark_e mark() const;
    /// The full name: mark name, a blank, model name.
    std::string modelName() const;
    Manufacturer manufacturer() const;
    std::string manufacturerName() const;
    std::string manufacturerAltName() const;
    Brand::Name getBrandName() const;
    Brand getBrand() const;
    /// The model belongs to a brand whose local service can manage it.
    bool isOst2() const;
    bool isAttributeOn(device::Attribute attribute) const;

    // Catalogue look-ups. Texts compare ignoring ASCII letter case; a key
    // without a row is answered from row 0 (or with 0). Returned texts live
    // as long as the library.
    static tavrel_mark_e findMark(const std::string& name);
    static tavrel_mark_e findMark(tavrel_model_e model);
    /// Recognises a model from USB ids and a product name (blanks ignored).
    static tavrel_model_e findModel(const std::string& name, int vid, int pid);
    /// Recognises a model from a driver text, a URI's "model" query or the
    /// printer's type name with its OEM code (-1: none).
    static tavrel_model_e findModel(const std::string& name, int oem);
    static Brand findBrand(tavrel_model_e model);
    static bool isModelAttributeOn(tavrel_model_e model, device::Attribute attribute);
    static const char* toString(tavrel_mark_e mark);
    static const char* toString(tavrel_model_e model, bool full);
    static Manufacturer manufacturer(tavrel_model_e model);
    static const char* manufacturerName(Manufacturer manufacturer);
    static const char* manufacturerAltName(Manufacturer manufacturer);

private:
    std::string _id;
    std::string _name;
    std::string _displayName;
    std::string _driverName;
    std::string _driverVersion;
    tavrel_model_e _model = TAVREL_MODEL_INVALID;
    bool _supervised = false;
    std::string _srvAddress;
    bool _online = false;
    tavrel_link_e _link = TAVREL_LINK_NONE;
    std::string _uri;
};

} // namespace tavrel
