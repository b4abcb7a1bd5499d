// OS/2 wildcard matching of one name against the last component of a search.
#pragma once

#include <string_view>

namespace lx {

// Characters are UTF-8 code points (a byte that is not part of valid UTF-8 is one of its own);
// letter case is ignored as Unicode simple case folding ignores it; `?` is one character other
// than a period; `*` is any run, the empty one included; a name without a period also matches
// as if it ended in one, so `*.*` matches README and `foo.` matches foo.
bool matchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace lx
