// The model and manufacturer tables behind the catalogue look-ups of
// tavrel::Device.
#pragma once

#include "src/com/Device.h"

#include <string>
#include <vector>

namespace tavrel::device {

/// One row of the model table.
struct ModelDesc {
    ModelDesc(Device::Manufacturer manufacturer, tavrel_mark_e mark, tavrel_model_e model, std::string markName,
              std::string modelName, int vid, int pid, int oem, std::string typeName, Brand::Name brand,
              int attributes);

    Device::Manufacturer manufacturer;
    tavrel_mark_e mark;
    tavrel_model_e model;
    std::string markName;
    std::string modelName;
    std::string fullName;          // markName + " " + modelName
    std::string modelNameNoSpaces; // modelName without blanks
    std::string fullNameNoSpaces;  // fullName without blanks
    int vid;
    int pid;
    int oem;         // the printer's answer to "Roem"
    std::string typeName; // the printer's answer to "Rtp"
    Brand::Name brand;
    int attributes; // OR of Attribute bits
};

/// One row of the manufacturer table.
struct ManufacturerDesc {
    Device::Manufacturer id;
    std::string name;
    std::string altName;
};

/// The model table: 52 rows, row i holding model i. Built on first use.
const std::vector<ModelDesc>& allModels();
/// The manufacturer table: ids 0 to 3. Built on first use.
const std::vector<ManufacturerDesc>& allManufacturers();

/// A copy of `text` without any blank (other white space stays).
std::string removeSpaces(const std::string& text);
/// A copy of `text` with every "_" turned into a blank.
std::string underscoresToSpaces(const std::string& text);

} // namespace tavrel::device
