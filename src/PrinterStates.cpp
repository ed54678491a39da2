/*
 * Translates printer states to and from their names using the tables kMajorStates and
 * kMinorStates, where the row at position n describes state n. A number-to-name lookup indexes the
 * table after a range check. A name-to-state lookup scans the rows in order with a loose
 * comparison, so the first matching row wins. Unknown input never fails: it maps to null, OFF or
 * PRINTER_UNKNOWN.
 */
#include "src/PrinterStates.h"

#include "src/Utils.h"

#include <cctype>

namespace tavrel {

namespace {

bool isSeparator(char c)
{
    return c == '_' || c == ' ';
}

/// Whether `given` names `tableName`: blanks and underscores are the same
/// character, letters compare without case, and both end together.
bool sameName(const char* given, const char* tableName)
{
    // Walks both strings in step. A difference in length shows when one string reaches its end
    // first, so "Jam" against "JAM_X" meets '\0' against '_' and returns false.
    for (;; ++given, ++tableName) {
        const char a = *given;
        const char b = *tableName;
        if (a == '\0' || b == '\0')
            return a == b;
        // A blank in one name matches an underscore in the other, one for one. So "PAPER JAM"
        // matches "paper_jam", but two blanks never match one underscore.
        if (isSeparator(a) && isSeparator(b))
            continue;
        // The cast to unsigned char keeps tolower away from negative values, which it does not
        // accept.
        if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b)))
            return false;
    }
}

} // namespace

const char* Utils::majorToString(MajorState state)
{
    const auto n = static_cast<unsigned>(state);
    return n < kMajorStateCount ? kMajorStates[n].name : nullptr;
}

const char* Utils::minorToString(MinorState state)
{
    const auto n = static_cast<unsigned>(state);
    return n < kMinorStateCount ? kMinorStates[n].name : nullptr;
}

MajorState Utils::majorFromString(const char* name)
{
    if (name != nullptr)
        for (const MajorStateRow& row : kMajorStates)
            if (sameName(name, row.name))
                return row.major;
    // A null name or no match gives OFF. When two rows share a name, the earlier row is returned.
    return MAJOR_OFF;
}

MinorState Utils::minorFromString(const char* name)
{
    if (name != nullptr)
        for (const MinorStateRow& row : kMinorStates)
            if (sameName(name, row.name))
                return row.minor;
    return MINOR_PRINTER_UNKNOWN;
}

MajorState Utils::majorFromMinor(MinorState state)
{
    const auto n = static_cast<unsigned>(state);
    return n < kMinorStateCount ? kMinorStates[n].major : MAJOR_OFF;
}

} // namespace tavrel
