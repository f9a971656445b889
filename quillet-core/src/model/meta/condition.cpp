// Catalogue entries of the conditional keywords.
#include "model/meta/meta.h"

namespace quillet::meta {
namespace {

constexpr Meta entries[] = {
    {"%if",
     "Условный блок",
     "%if ${1:condition}\n  $2\n%else\n  $3\n%endif\n$0",
     "%if ${1:condition}\n  $2\n%else\n  $3\n%endif\n$0",
     "Начало блока. Выполняется, если выражение истинно. Требует `%endif` и может содержать `%else`."},
    {"%ifarch",
     "При архитектуре",
     "%ifarch ${1:x86_64 aarch64}\n  $2\n%else\n  $3\n%endif\n$0",
     "%if ${1:condition}\n  $2\n%else\n  $3\n%endif\n$0",
     "При архитектуре."},
    {"%ifnarch",
     "Не архитектура",
     "%ifnarch ${1:i386}\n  $2\n%else\n  $3\n%endif\n$0",
     "%if ${1:condition}\n  $2\n%else\n  $3\n%endif\n$0",
     "Не архитектура."},
    {"%ifos",
     "При ОС",
     "%ifos ${1:linux}\n  $2\n%else\n  $3\n%endif\n$0",
     "%if ${1:condition}\n  $2\n%else\n  $3\n%endif\n$0",
     "При ОС."},
    {"%ifnos",
     "Не ОС",
     "%ifnos ${1:windows}\n  $2\n%else\n  $3\n%endif\n$0",
     "%if ${1:condition}\n  $2\n%else\n  $3\n%endif\n$0",
     "Не ОС."},
    {"%else",
     "Альтернативная ветка",
     "%else\n  $0",
     "%if ${1:condition}\n  $2\n%else\n  $3\n%endif\n$0",
     "Альтернативная ветка."},
    {"%endif",
     "Конец блока",
     "%endif",
     "%if ${1:condition}\n  $2\n%else\n  $3\n%endif\n$0",
     "Закрывает условный блок (%if, %ifarch, %ifnarch, %ifos, %ifnos). Обязателен для каждого открывающего оператора."},
};

} // namespace

std::span<const Meta> condition() { return entries; }

} // namespace quillet::meta
