// The markup a text is written in, as the judging side learns it: from an editor's language
// id, from a file's name, or from a name the user gives. What is prose in each markup is
// markup_spans.h's; how a judge uses that is prose_text.h's.
#pragma once

#include <optional>
#include <string_view>

namespace qlm {

enum class MarkupLanguage { Plain, Markdown, Latex, Html };

// An editor's language id (the protocol's languageId): markdown, gfm as Markdown; tex,
// latex, plaintex, plain-tex, LaTeX as LaTeX; html, mhtml as HTML; anything else, the empty
// id included, as plain text. Ids are matched exactly, as editors send them.
MarkupLanguage markup_of_language_id(std::string_view language_id);

// By the name's extension, in any case: .md, .markdown as Markdown; .tex as LaTeX; .html,
// .htm as HTML; any other name (standard input's "-" included) as plain text.
MarkupLanguage markup_of_file_name(std::string_view file_name);

// A name the user gives (an option's value): plain, markdown, latex, html, or any language
// id that markup_of_language_id names a markup by. Nothing for a name it does not know, so
// that the caller can say so.
std::optional<MarkupLanguage> markup_named(std::string_view name);

// The markup's own name, as markup_named takes it: "plain", "markdown", "latex", "html".
std::string_view markup_name(MarkupLanguage language);

}  // namespace qlm
