#pragma once

#include <string>
#include <string_view>

namespace vorlund::lang {

// Language files write control characters as escapes. They are undone by four
// successive passes over the whole text, in this order: "\\" to a backslash,
// "\t" to a tab, "\r" to a carriage return, "\n" to a line feed. Each pass
// works left to right and does not look again at what it produced; every
// replacement shortens the text by one. Because the passes follow each other,
// a written "\\n" ends as a line feed, as it always has in these files.
std::string undo_escapes(std::string_view text);

}  // namespace vorlund::lang
