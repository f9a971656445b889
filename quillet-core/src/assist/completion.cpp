// Placeholder until this area lands.
#include "assist/assist.h"
namespace quillet {
std::vector<CompletionItem> completion(const Status &) { return {}; }
} // namespace quillet
