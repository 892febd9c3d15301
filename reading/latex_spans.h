// LaTeX as the judging side reads it: not prose are commands (\name, a Cyrillic name such
// as \сабака included, and \ with one character after it), the arguments that hold keys,
// labels, references, file names, URLs and the like (the one table in latex_spans.cpp),
// \verb|...|, comments (% to the line's end; \% is a percent sign), math ($...$, $$...$$,
// \(...\), \[...\], the equation and align family of environments) and verbatim
// environments. Arguments of other commands are prose (\section{...}, \emph{...}), and so
// are the optional notes before a citation's key (\cite[с.~5]{key}).
#pragma once

#include <string_view>
#include <vector>

#include "reading/markup_spans.h"

namespace qlm {

std::vector<ByteSpan> latex_spans(std::string_view text);

}  // namespace qlm
