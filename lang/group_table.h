#pragma once

#include <array>
#include <string_view>

namespace vorlund::lang {

// The language files of the product family share one numbering of text
// groups; each group is a section of the language file. Only the groups this
// program uses are named here, the others belong to the family's other
// programs and stay empty (a lookup there gives the German text).
inline constexpr std::size_t kGroupCount = 66;

struct GroupName {
    int group;
    std::string_view section;
};

inline constexpr std::array<GroupName, 8> kGroupNames{{
    {0, "common"},
    {1, "lib"},
    {15, "CAPI"},
    {22, "HELPFILES"},
    {37, "TARVO"},
    {38, "TARVO-MENUE"},
    {50, "5.00"},
    {59, "2009"},
}};

// The section of a group; empty for a group without a name here and for
// numbers outside the table.
constexpr std::string_view group_section(int group) {
    if (group < 0 || static_cast<std::size_t>(group) >= kGroupCount) {
        return {};
    }
    for (const auto& entry : kGroupNames) {
        if (entry.group == group) {
            return entry.section;
        }
    }
    return {};
}

static_assert(group_section(37) == "TARVO");
static_assert(group_section(2).empty());
static_assert(group_section(kGroupCount).empty());

}  // namespace vorlund::lang
