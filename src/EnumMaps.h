// Upper-case texts of the public enumerations, one constant map per direction.
#pragma once

#include "tavrel/tavrel_cards.h"
#include "tavrel/tavrel_mag.h"
#include "tavrel/tavrel_pcsc.h"
#include "tavrel/tavrel_rc.h"
#include "tavrel/tavrel_service.h"

#include <map>
#include <string>

namespace tavrel {

class EnumMaps {
public:
    EnumMaps() = delete;

    // Each map is built on its first use and only read afterwards; look-ups
    // are exact (texts are case-sensitive), and a missing entry is the caller's case.
    static const std::map<tavrel_mag_coercivity_e, std::string>& getMagCoercivityStrFromEnum();
    static const std::map<std::string, tavrel_mag_coercivity_e>& getMagCoercivityEnumFromStr();
    static const std::map<tavrel_pcsc_protocol_e, std::string>& getPcscProtocolStrFromEnum();
    static const std::map<tavrel_pcsc_disposition_e, std::string>& getPcscDispositionStrFromEnum();
    static const std::map<tavrel_service_action_e, std::string>& getServiceActionStrFromEnum();
    static const std::map<std::string, tavrel_service_action_e>& getServiceActionFromStr();
    static const std::map<tavrel_intray_e, std::string>& getInputTrayStrFromEnum();
    static const std::map<std::string, tavrel_intray_e>& getInputTrayEnumFromStr();
    static const std::map<tavrel_outtray_e, std::string>& getOutputTrayStrFromEnum();
    static const std::map<std::string, tavrel_outtray_e>& getOutputTrayEnumFromStr();
    static const std::map<tavrel_pos_e, std::string>& getCardPosStrFromEnum();
    static const std::map<tavrel_mag_format_e, std::string>& getMagFormatStrFromEnum();
    static const std::map<std::string, tavrel_mag_format_e>& getMagFormatEnumFromStr();
    /// Every return code by its name without the "TAVREL_RC_" prefix ("OK" included).
    static const std::map<std::string, tavrel_return_code_e>& getRCEnumFromStr();
};

} // namespace tavrel
