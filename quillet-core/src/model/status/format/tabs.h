// Indentation check: the document against its normal layout (four-blank indentation steps,
// line feed line ends, no trailing white space, exactly one final line feed).
#pragma once

#include <string>
#include <string_view>

#include "model/diagnostic/diagnostic.h"

namespace quillet::formatting {

/// The normal form of `text`: CR LF folded to LF; each line re-indented by four blanks per
/// started step of four columns of its leading tabs (4 columns) and blanks (1 column), with
/// leading and trailing Unicode white space removed, except white space after a final
/// backslash, which it escapes; blank lines empty; one final line feed. The body and
/// terminator lines of here-documents (see here_documents) are kept as they are, only the
/// carriage returns before their line feeds dropped. Linear in the size of `text`.
std::string normal_form(std::string_view text);

/// True when `normal_form(text) == text`, found without building the normal form: most lines
/// are judged by their first and last bytes.
bool in_normal_form(std::string_view text);

/// Nothing when `text` is in normal form; otherwise one diagnostic at 0:0 and one "source"
/// action replacing the whole document by its normal form.
CheckResult tabs(std::string_view text);

} // namespace quillet::formatting
