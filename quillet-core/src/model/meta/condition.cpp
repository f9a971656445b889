// Catalogue entries of the conditional keywords.
#include "model/meta/meta.h"

namespace quillet::meta {
namespace {

// Each entry gives name, label, snippet, example and description in the order of the Meta fields.
// The snippets use LSP placeholders: ${1:condition} is the first tab stop with default text, $2
// and $3 follow, and $0 is where the cursor ends, after the closing %endif. Only %else and %endif
// insert a fragment; the five openers insert a whole %if/%else/%endif block, so accepting one
// leaves the block balanced.
constexpr Meta entries[] = {
    {"%if", "Условный блок", "%if ${1:condition}\n  $2\n%else\n  $3\n%endif\n$0",
     "%if ${1:condition}\n  $2\n%else\n  $3\n%endif\n$0",
     "Начало блока. Выполняется, если выражение истинно. Требует `%endif` и может содержать "
     "`%else`."},
    {"%ifarch", "При архитектуре", "%ifarch ${1:x86_64 aarch64}\n  $2\n%else\n  $3\n%endif\n$0",
     "%if ${1:condition}\n  $2\n%else\n  $3\n%endif\n$0",
     "Начало блока, который выполняется, если целевая архитектура входит в список. Требует "
     "`%endif` и может содержать `%else`."},
    {"%ifnarch", "Не архитектура", "%ifnarch ${1:i386}\n  $2\n%else\n  $3\n%endif\n$0",
     "%if ${1:condition}\n  $2\n%else\n  $3\n%endif\n$0",
     "Начало блока, который выполняется, если целевая архитектура не входит в список. Требует "
     "`%endif` и может содержать `%else`."},
    {"%ifos", "При ОС", "%ifos ${1:linux}\n  $2\n%else\n  $3\n%endif\n$0",
     "%if ${1:condition}\n  $2\n%else\n  $3\n%endif\n$0",
     "Начало блока, который выполняется, если целевая ОС входит в список. Требует `%endif` и может "
     "содержать `%else`."},
    {"%ifnos", "Не ОС", "%ifnos ${1:windows}\n  $2\n%else\n  $3\n%endif\n$0",
     "%if ${1:condition}\n  $2\n%else\n  $3\n%endif\n$0",
     "Начало блока, который выполняется, если целевая ОС не входит в список. Требует `%endif` и "
     "может содержать `%else`."},
    {"%else", "Альтернативная ветка", "%else\n  $0",
     "%if ${1:condition}\n  $2\n%else\n  $3\n%endif\n$0",
     "Альтернативная ветка условного блока. Выполняется, если условие открывающего оператора "
     "ложно. Допустима не более одного раза в блоке."},
    {"%endif", "Конец блока", "%endif", "%if ${1:condition}\n  $2\n%else\n  $3\n%endif\n$0",
     "Закрывает условный блок (%if, %ifarch, %ifnarch, %ifos, %ifnos). Обязателен для каждого "
     "открывающего оператора."},
};

} // namespace

// The span refers to a static array, so pointers that all and find take from it stay valid for the
// whole run; meta.h records its count of 7, which must change with this table.
std::span<const Meta> condition() { return entries; }

} // namespace quillet::meta
