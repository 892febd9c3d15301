// Through the dictionary's code page 866 and back.
#include "qlm/lsp_suggestions.h"

#include "qlm/lsp_dictionary.h"

namespace qlm {

std::vector<std::string> replacements_for(const Dictionary&, std::string_view, std::size_t) { return {}; }

}  // namespace qlm
