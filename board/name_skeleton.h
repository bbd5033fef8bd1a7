// Names compared as people read them: two names are one when their Unicode
// confusable skeletons (UTS #39, ICU's spoof checker) agree after case
// folding, with diacritical marks left out. "HON1", "ｈｏｎ１", Cyrillic
// "hоn1" and "hòn1" all read as "hon1".
#pragma once

#include <string>
#include <string_view>

namespace board {

// The skeleton of a name the name rule allows, as UTF-8; a name ICU cannot
// read (never one the rule allows) is its own skeleton, marked apart.
std::string nameSkeleton(std::string_view name);

}  // namespace board
