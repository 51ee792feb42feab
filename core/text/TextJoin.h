// JoinWithEllipsis: the one way the client joins the parts of a multi-part
// name or phrase for display: "a...b...c"; one part stays as it is, no
// parts give the empty string. A pure function; any thread.
#pragma once

#include <string>
#include <vector>

namespace hlx {

std::string JoinWithEllipsis(const std::vector<std::string>& parts);

}  // namespace hlx
