// Sort keys for shown texts: byte strings whose plain byte order is the order
// of CollateText. Sorting many texts by their keys costs one collation pass
// per text instead of one per comparison.
#pragma once

#include <string>
#include <string_view>

namespace Tablora {

// Keys of two texts compare (as bytes) as CollateText compares the texts with
// the same IgnoreCase flag; texts that collate equal get equal keys.
std::string CollationKey(std::string_view S, bool IgnoreCase = true);

}  // namespace Tablora
