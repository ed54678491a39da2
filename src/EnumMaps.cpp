/*
 * Maps each public enumeration to its upper-case text and, for most of them, back again. Every map
 * is a function-local static built on first use; C++ makes that first build happen once even when
 * several threads call at the same time. Each reverse map is built by inverting its forward map,
 * so the two directions cannot disagree. Protocol, disposition and card position have no reverse
 * map here. The return-code map is built from the kReturnCodes table instead.
 */
#include "src/EnumMaps.h"

#include "src/ReturnCodes.h"

#include <string_view>

namespace tavrel {

namespace {

// Swaps keys and values. If two values share one text, emplace keeps the first pair seen, which is
// the smaller enum value because std::map iterates in key order.
template <typename E>
std::map<std::string, E> inverted(const std::map<E, std::string>& byValue)
{
    std::map<std::string, E> byText;
    for (const auto& [value, text] : byValue)
        byText.emplace(text, value);
    return byText;
}

} // namespace

const std::map<tavrel_mag_coercivity_e, std::string>& EnumMaps::getMagCoercivityStrFromEnum()
{
    // Never destroyed, like every static object of this file: threads may still use them while the process exits.
    static const auto& map = *new const std::map<tavrel_mag_coercivity_e, std::string>{
        {TAVREL_MAG_COERCIVITY_PRINTER, "PRINTER"},
        {TAVREL_MAG_COERCIVITY_AUTO, "AUTO"},
        {TAVREL_MAG_COERCIVITY_LOCO, "LOCO"},
        {TAVREL_MAG_COERCIVITY_HICO, "HICO"},
    };
    return map;
}

const std::map<std::string, tavrel_mag_coercivity_e>& EnumMaps::getMagCoercivityEnumFromStr()
{
    // Calling the forward getter here builds the forward map first if it does not exist yet, so
    // the two maps can be first used in either order.
    static const auto& map =
        *new const std::map<std::string, tavrel_mag_coercivity_e>(inverted(getMagCoercivityStrFromEnum()));
    return map;
}

const std::map<tavrel_pcsc_protocol_e, std::string>& EnumMaps::getPcscProtocolStrFromEnum()
{
    static const auto& map = *new const std::map<tavrel_pcsc_protocol_e, std::string>{
        {TAVREL_PCSC_PROTOCOL_NONE, "NONE"}, {TAVREL_PCSC_PROTOCOL_T0, "T0"},   {TAVREL_PCSC_PROTOCOL_T1, "T1"},
        {TAVREL_PCSC_PROTOCOL_RAW, "RAW"},   {TAVREL_PCSC_PROTOCOL_ANY, "ANY"},
    };
    return map;
}

const std::map<tavrel_pcsc_disposition_e, std::string>& EnumMaps::getPcscDispositionStrFromEnum()
{
    static const auto& map = *new const std::map<tavrel_pcsc_disposition_e, std::string>{
        {TAVREL_PCSC_DISPOSITION_NONE, "NONE"},
        {TAVREL_PCSC_DISPOSITION_LEAVE, "LEAVE"},
        {TAVREL_PCSC_DISPOSITION_RESET, "RESET"},
        {TAVREL_PCSC_DISPOSITION_UNPOWER, "UNPOWER"},
    };
    return map;
}

const std::map<tavrel_service_action_e, std::string>& EnumMaps::getServiceActionStrFromEnum()
{
    static const auto& map = *new const std::map<tavrel_service_action_e, std::string>{
        {TAVREL_SERVICE_ACTION_NONE, "NONE"},
        {TAVREL_SERVICE_ACTION_OK, "OK"},
        {TAVREL_SERVICE_ACTION_RETRY, "RETRY"},
        {TAVREL_SERVICE_ACTION_CANCEL, "CANCEL"},
    };
    return map;
}

const std::map<std::string, tavrel_service_action_e>& EnumMaps::getServiceActionFromStr()
{
    static const auto& map =
        *new const std::map<std::string, tavrel_service_action_e>(inverted(getServiceActionStrFromEnum()));
    return map;
}

const std::map<tavrel_intray_e, std::string>& EnumMaps::getInputTrayStrFromEnum()
{
    static const auto& map = *new const std::map<tavrel_intray_e, std::string>{
        {TAVREL_INTRAY_FEEDER, "FEEDER"}, {TAVREL_INTRAY_MANUAL, "MANUAL"},     {TAVREL_INTRAY_MANUALANDCMD, "MANUALANDCMD"},
        {TAVREL_INTRAY_BEZEL, "BEZEL"},   {TAVREL_INTRAY_BOTH, "BOTH"},         {TAVREL_INTRAY_NOFEEDER, "NOFEEDER"},
        {TAVREL_INTRAY_REAR, "REAR"},
    };
    return map;
}

const std::map<std::string, tavrel_intray_e>& EnumMaps::getInputTrayEnumFromStr()
{
    static const auto& map = *new const std::map<std::string, tavrel_intray_e>(inverted(getInputTrayStrFromEnum()));
    return map;
}

const std::map<tavrel_outtray_e, std::string>& EnumMaps::getOutputTrayStrFromEnum()
{
    static const auto& map = *new const std::map<tavrel_outtray_e, std::string>{
        {TAVREL_OUTTRAY_STANDARD, "STANDARD"},
        {TAVREL_OUTTRAY_STANDARDSTANDBY, "STANDARDSTANDBY"},
        {TAVREL_OUTTRAY_MANUAL, "MANUAL"},
        {TAVREL_OUTTRAY_ERROR, "ERROR"},
        {TAVREL_OUTTRAY_ERRORSTANDBY, "ERRORSTANDBY"},
        {TAVREL_OUTTRAY_EJECT, "EJECT"},
        {TAVREL_OUTTRAY_BEZEL, "BEZEL"},
        {TAVREL_OUTTRAY_ERRORSLOT, "ERRORSLOT"},
        {TAVREL_OUTTRAY_LOCKED, "LOCKED"},
    };
    return map;
}

const std::map<std::string, tavrel_outtray_e>& EnumMaps::getOutputTrayEnumFromStr()
{
    static const auto& map = *new const std::map<std::string, tavrel_outtray_e>(inverted(getOutputTrayStrFromEnum()));
    return map;
}

const std::map<tavrel_pos_e, std::string>& EnumMaps::getCardPosStrFromEnum()
{
    static const auto& map = *new const std::map<tavrel_pos_e, std::string>{
        {TAVREL_POS_INSERT, "INSERT"},
        {TAVREL_POS_INSERTBACK, "INSERTBACK"},
        {TAVREL_POS_INSERTEJECT, "INSERTEJECT"},
        {TAVREL_POS_EJECT, "EJECT"},
        {TAVREL_POS_REJECT, "REJECT"},
        {TAVREL_POS_CONTACT, "CONTACT"},
        {TAVREL_POS_CONTACTLESS, "CONTACTLESS"},
        {TAVREL_POS_SCAN, "SCAN"},
        {TAVREL_POS_MAG, "MAG"},
        {TAVREL_POS_PRINT, "PRINT"},
    };
    return map;
}

const std::map<tavrel_mag_format_e, std::string>& EnumMaps::getMagFormatStrFromEnum()
{
    static const auto& map = *new const std::map<tavrel_mag_format_e, std::string>{
        {TAVREL_MAG_FORMAT_UNKNOWN, "UNKNOWN"}, {TAVREL_MAG_FORMAT_ISO1, "ISO1"},
        {TAVREL_MAG_FORMAT_ISO2, "ISO2"},       {TAVREL_MAG_FORMAT_ISO3, "ISO3"},
        {TAVREL_MAG_FORMAT_SIPASS, "SIPASS"},   {TAVREL_MAG_FORMAT_CUSTOM2, "CUSTOM2"},
        {TAVREL_MAG_FORMAT_JIS2, "JIS2"},       {TAVREL_MAG_FORMAT_CUSTOM4, "CUSTOM4"},
    };
    return map;
}

const std::map<std::string, tavrel_mag_format_e>& EnumMaps::getMagFormatEnumFromStr()
{
    static const auto& map = *new const std::map<std::string, tavrel_mag_format_e>(inverted(getMagFormatStrFromEnum()));
    return map;
}

const std::map<std::string, tavrel_return_code_e>& EnumMaps::getRCEnumFromStr()
{
    // Built by a lambda that runs once, so the finished map can be const.
    static const auto& map = *new const std::map<std::string, tavrel_return_code_e>([] {
        constexpr std::string_view kPrefix = "TAVREL_RC_";
        std::map<std::string, tavrel_return_code_e> byName;
        for (const ReturnCodeName& rc : kReturnCodes) {
            std::string_view name = rc.name;
            // Only a leading prefix is removed: "TAVREL_RC_OK" becomes "OK", and a name without
            // the prefix is kept whole.
            if (name.starts_with(kPrefix))
                name.remove_prefix(kPrefix.size());
            // If two names are the same after stripping, emplace keeps the code that comes first
            // in kReturnCodes.
            byName.emplace(std::string(name), static_cast<tavrel_return_code_e>(rc.code));
        }
        return byName;
    }());
    return map;
}

} // namespace tavrel
