/*
 * Builds the legend: eight token types and two modifiers, each identified by position.
 */
#include "model/semantic/legend.h"

namespace quillet {

Legend legend() {
  return {{"comment", "keyword", "variable", "modifier", "parameter", "macro", "number", "string"},
          {"readonly", "declaration"}};
}

} // namespace quillet
