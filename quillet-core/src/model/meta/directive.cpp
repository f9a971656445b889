// Catalogue entries of the macro-defining directives.
#include "model/meta/meta.h"

namespace quillet::meta {
namespace {

// In each snippet ${1:name} and ${2:value} are tab stops with default text; the bcond snippets
// have a single stop and no $0, so the cursor ends after the option name. The examples show the
// defined name in use, such as %{with tests} guarding a BuildRequires line.
constexpr Meta entries[] = {
    {"%define", "Локальный макросс", "%define ${1:name} ${2:value}",
     "%define somever 1.2\nVersion: %{somever}",
     "Определяет локальный макрос, доступное только внутри текущего spec-файла. Может быть "
     "переопределено внутри блока %if, %prep и т.д."},
    {"%global", "Глобальный макросс", "%global ${1:name} ${2:value}",
     "%global srcname quillet\nSource0: %{srcname}-%{version}.tar.gz",
     "Определяет глобальный макрос, доступное на всём протяжении spec-файла. Переопределение "
     "запрещено, используется для констант."},
    {"%bcond", "Условная сборочная опция", "%bcond ${1:option}",
     "%bcond tests 1\n%if %{with tests}\nBuildRequires: gtest-devel\n%endif",
     "Объявляет условную сборочную опцию. Второй аргумент задаёт значение по умолчанию: `1` — "
     "включена, `0` — выключена. Состояние проверяется через `%{with <option>}` и меняется ключами "
     "`--with`/`--without` при rpmbuild."},
    {"%bcond_with", "Опция сборки", "%bcond_with ${1:feature}",
     "%bcond_with docs\n%if %{with docs}\nBuildRequires: doxygen\n%endif",
     "Объявляет опцию, выключенную по умолчанию. Включается ключом `--with <feature>` при "
     "rpmbuild; проверяется через `%{with <feature>}`."},
    {"%bcond_without", "Опция сборки", "%bcond_without ${1:feature}",
     "%bcond_without tests\n%if %{with tests}\nBuildRequires: gtest-devel\n%endif",
     "Объявляет опцию, включённую по умолчанию. Выключается ключом `--without <feature>` при "
     "rpmbuild; проверяется через `%{with <feature>}`."},
};

} // namespace

// Comes first in the search order of all and find, so a directive name shadows an equal name in
// any later table; meta.h records 5 entries.
std::span<const Meta> directive() { return entries; }

} // namespace quillet::meta
