// Catalogue entries of the section headers.
#include "model/meta/meta.h"

namespace quillet::meta {
namespace {

// Names are matched byte for byte by find, so %verify and %verifyscript, or %trigger and
// %triggerin, are separate entries and neither matches the other. In snippets a placeholder that
// starts with a space, as in %package${1: devel}, gives %package devel by default and plain
// %package when the default is deleted; the script sections offer -p /bin/sh the same way.
// Sections whose body usually holds a command, such as %prep, %build and %install, insert that
// command on the next line before $0, so completion leaves a working section. Descriptions are
// Markdown, with option lists as indented items.
constexpr Meta entries[] = {
    {"%description", "Описание пакета или подпакета", "%description\n$0", "%description -l ru",
     "Подробное описание пакета или подпакета. Опции:\n  - `<name>` — имя подпакета;\n  - `-n "
     "<name>` — полное имя подпакета;\n  - `-l <lang>` — язык описания."},
    {"%package", "Определение подпакета", "%package${1: devel}\n$0",
     "%package devel\nSummary: Development files",
     "Создаёт подпакет. Опции:\n  - `<name>` — имя подпакета;\n"},
    {"%prep", "Подготовка исходников", "%prep\n%autosetup\n$0", "%prep\n%autosetup\n",
     "Подготовка исходников: распаковка архивов и наложение патчей. Обычно содержит `%autosetup` "
     "или `%setup` с `%patch`."},
    {"%conf", "Конфигурация исходников", "%conf\n%_configure\n$0",
     "%conf\n%cmake -DBUILD_TESTING=ON",
     "Конфигурация исходников перед сборкой, например вызов `%configure` или `%cmake`. Выполняется "
     "после `%prep` и перед `%build`."},
    {"%build", "Сборка проекта", "%build\n%make_build\n$0", "%build\nmake %{?_smp_mflags}",
     "Сборка проекта. Обычно вызывает `%make_build` или систему сборки проекта."},
    {"%check", "Этап тестирования", "%check\n$0", "%check\nmake test",
     "Этап тестирования после сборки. Может быть пропущен флагом `-T` при rpmbuild."},
    {"%install", "Установка в buildroot", "%install\n%make_install\n$0",
     "%install\ninstall -Dm755 bin/app %{buildroot}%{_bindir}/app",
     "Установка собранных файлов в `%{buildroot}`. Обычно вызывает `%make_install`."},
    {"%files", "Список файлов пакета",
     "%files${1: -n subpkg -f list}\n%doc README.md\n%{_bindir}/*\n$0",
     "%files\n%license LICENSE\n%doc README.md\n%{_bindir}/app",
     "Определяет файлы, включаемые в пакет. Опции:\n  - `-f <file>` — файл со списком файлов."},
    {"%clean", "Очистка временных файлов (устар.)", "%clean\nrm -rf %{buildroot}\n$0",
     "%clean\nrm -rf %{buildroot}",
     "Очистка временных файлов после сборки. Устарела: rpmbuild очищает `%{buildroot}` сам."},
    {"%changelog", "История изменений",
     "%changelog\n* ${1:Thu Oct 23 2025 You <email>} ${2:1.0-1}\n- ${3:Initial build}\n$0",
     "%changelog\n* Mon Jan 05 2026 Example Packager <packager@example.org> - 1.0-1\n- Initial "
     "package",
     "История изменений пакета. Каждая запись начинается строкой `* <дата> <автор> <email> - "
     "<версия>-<сборка>`, за ней следуют пункты, начинающиеся с `-`."},
    {"%pre", "Сценарий перед установкой", "%pre${1: -p /bin/sh}\n$0",
     "%pre -p /bin/sh\necho 'Preparing install'",
     "Сценарий, выполняемый перед установкой пакета. Опции:\n  - `-n <name>` — полное имя "
     "подпакета;\n  - `-p <program>` — интерпретатор сценария, например `/bin/sh` или `<lua>`."},
    {"%post", "Сценарий после установки", "%post${1: -p /bin/sh}\n$0", "%post\necho 'Installed.'",
     "Сценарий, выполняемый после установки пакета. Опции:\n  - `-n <name>` — полное имя "
     "подпакета;\n  - `-p <program>` — интерпретатор сценария, например `/bin/sh` или `<lua>`."},
    {"%preun", "Сценарий перед удалением", "%preun${1: -p /bin/sh}\n$0",
     "%preun\necho 'Uninstalling...'",
     "Сценарий, выполняемый перед удалением пакета. Опции:\n  - `-n <name>` — полное имя "
     "подпакета;\n  - `-p <program>` — интерпретатор сценария, например `/bin/sh` или `<lua>`."},
    {"%postun", "Сценарий после удаления", "%postun${1: -p /bin/sh}\n$0",
     "%postun\necho 'Removed.'",
     "Сценарий, выполняемый после удаления пакета. Опции:\n  - `-n <name>` — полное имя "
     "подпакета;\n  - `-p <program>` — интерпретатор сценария, например `/bin/sh` или `<lua>`."},
    {"%pretrans", "Перед транзакцией", "%pretrans${1: -p /bin/sh}\n$0",
     "%pretrans\necho 'Transaction starting'",
     "Сценарий, выполняемый в начале транзакции, до установки любых пакетов. Опции:\n  - `-n "
     "<name>` — полное имя подпакета;\n  - `-p <program>` — интерпретатор сценария, например "
     "`/bin/sh` или `<lua>`."},
    {"%posttrans", "После транзакции", "%posttrans${1: -p /bin/sh}\n$0",
     "%posttrans\necho 'Transaction done'",
     "Сценарий, выполняемый в конце транзакции, после установки всех пакетов. Опции:\n  - `-n "
     "<name>` — полное имя подпакета;\n  - `-p <program>` — интерпретатор сценария, например "
     "`/bin/sh` или `<lua>`."},
    {"%verifyscript", "Скрипт проверки", "%verifyscript${1: -p /bin/sh}\n$0",
     "%verifyscript\necho 'Verifying installation...'",
     "Сценарий, выполняемый при проверке пакета командой `rpm -V`. Опции:\n  - `-n <name>` — "
     "полное имя подпакета;\n  - `-p <program>` — интерпретатор сценария, например `/bin/sh` или "
     "`<lua>`."},
    {"%trigger", "Общий триггер", "%trigger${1:in|un|postun -- pkg}\n$0",
     "%triggerin -- mylib\necho 'Triggered by install of mylib'",
     "Базовый триггер. Опции:\n  - `in|un|postun` — стадия;\n  - `-- <pkg>` — зависимый пакет."},
    {"%triggerin", "Триггер при установке зависимого пакета", "%triggerin -- ${1:pkg}\n$0",
     "%triggerin -- coreutils\necho 'Triggered install'",
     "Сценарий, выполняемый при установке указанного пакета или этого пакета, если указанный уже "
     "установлен. Опции:\n  - `-n <name>` — полное имя подпакета;\n  - `-p <program>` — "
     "интерпретатор сценария;\n  - `-- <pkg>` — пакет, который вызывает триггер."},
    {"%triggerun", "Триггер при удалении зависимого пакета", "%triggerun -- ${1:pkg}\n$0",
     "%triggerun -- mylib\necho 'Triggered uninstall'",
     "Сценарий, выполняемый при удалении указанного пакета или этого пакета, если указанный "
     "установлен. Опции:\n  - `-n <name>` — полное имя подпакета;\n  - `-p <program>` — "
     "интерпретатор сценария;\n  - `-- <pkg>` — пакет, который вызывает триггер."},
    {"%triggerpostun", "Триггер после удаления", "%triggerpostun -- ${1:pkg}\n$0",
     "%triggerpostun -- libfoo\necho 'Triggered after removal'",
     "Сценарий, выполняемый после удаления указанного пакета. Опции:\n  - `-n <name>` — полное имя "
     "подпакета;\n  - `-p <program>` — интерпретатор сценария;\n  - `-- <pkg>` — пакет, который "
     "вызывает триггер."},
    {"%filetriggerin", "Файловый триггер при установке", "%filetriggerin -- ${1:path}\n$0",
     "%filetriggerin -- /usr/share/icons\necho 'Updating icon cache'",
     "Сценарий, выполняемый для каждого пакета, устанавливающего файлы по указанному пути. "
     "Опции:\n  - `-P <priority>` — приоритет выполнения;\n  - `-p <program>` — интерпретатор "
     "сценария;\n  - `-- <path>` — префикс путей, за которыми следит триггер."},
    {"%filetriggerun", "Файловый триггер при удалении", "%filetriggerun -- ${1:path}\n$0",
     "%filetriggerun -- /usr/share/mime\necho 'Removing mime data'",
     "Сценарий, выполняемый для каждого пакета, удаляющего файлы по указанному пути. Опции:\n  - "
     "`-P <priority>` — приоритет выполнения;\n  - `-p <program>` — интерпретатор сценария;\n  - "
     "`-- <path>` — префикс путей, за которыми следит триггер."},
    {"%filetriggerpostun", "Файловый триггер после удаления", "%filetriggerpostun -- ${1:path}\n$0",
     "%filetriggerpostun -- /usr/share/icons\necho 'Cache cleanup'",
     "Сценарий, выполняемый после удаления пакета с файлами по указанному пути. Опции:\n  - `-P "
     "<priority>` — приоритет выполнения;\n  - `-p <program>` — интерпретатор сценария;\n  - `-- "
     "<path>` — префикс путей, за которыми следит триггер."},
    {"%transfiletriggerin", "Filetrigger в транзакции (установка)",
     "%transfiletriggerin -- ${1:path}\n$0",
     "%transfiletriggerin -- /usr/share/mime\necho 'Mime installed during transaction'",
     "Сценарий, выполняемый один раз в конце транзакции, если в ней были установлены файлы по "
     "указанному пути. Опции:\n  - `-P <priority>` — приоритет выполнения;\n  - `-p <program>` — "
     "интерпретатор сценария;\n  - `-- <path>` — префикс путей, за которыми следит триггер."},
    {"%transfiletriggerun", "Filetrigger в транзакции (удаление)",
     "%transfiletriggerun -- ${1:path}\n$0",
     "%transfiletriggerun -- /usr/share/icons\necho 'Icons removed in transaction'",
     "Сценарий, выполняемый один раз в начале транзакции, если в ней будут удалены файлы по "
     "указанному пути. Опции:\n  - `-P <priority>` — приоритет выполнения;\n  - `-p <program>` — "
     "интерпретатор сценария;\n  - `-- <path>` — префикс путей, за которыми следит триггер."},
    {"%transfiletriggerpostun", "Filetrigger после транзакции",
     "%transfiletriggerpostun -- ${1:path}\n$0",
     "%transfiletriggerpostun -- /usr/share/icons\necho 'Post-transaction cleanup'",
     "Сценарий, выполняемый один раз в конце транзакции, если в ней были удалены файлы по "
     "указанному пути. Опции:\n  - `-P <priority>` — приоритет выполнения;\n  - `-p <program>` — "
     "интерпретатор сценария;\n  - `-- <path>` — префикс путей, за которыми следит триггер."},
    {"%verify", "Определяет атрибуты проверки файлов", "%verify\n$0",
     "%verify\n%attr(755,root,root) %{_bindir}/app",
     "Задаёт, какие атрибуты файла проверяет `rpm -V`. Используется в `%files` перед путём. "
     "Опции:\n  - `not` — исключить перечисленные атрибуты;\n  - `md5`, `size`, `link`, `user`, "
     "`group`, `mtime`, `mode`, `rdev` — атрибуты."},
    {"%generate_buildrequires", "Генерация зависимостей сборки", "%generate_buildrequires\n$0",
     "%generate_buildrequires\n",
     "Сценарий, который печатает дополнительные зависимости сборки, по одной на строку. "
     "Выполняется после `%prep`."},
    {"%policy", "Определение SELinux/AppArmor политик", "%policy\n$0", "%policy\n",
     "Подключает модуль политики безопасности SELinux к пакету."},
    {"%sepolicy", "Устаревшая секция SELinux policy", "%sepolicy\n$0",
     "%sepolicy\nload_policy /usr/share/selinux/mypkg.pp",
     "Устаревшая секция для модулей политики SELinux. Используйте отдельный подпакет с политикой."},
    {"%buildconfig", "Параметры конфигурации сборки", "%buildconfig\n$0", "%buildconfig\n",
     "Параметры конфигурации сборки, общие для этапов `%conf`, `%build` и `%install`."},
};

} // namespace

// The span covers all 32 entries, the count meta.h records, and adding or removing one changes
// what all returns. This table is searched third, after directives and conditionals, so a section
// name also listed there would be found in the earlier table. The array has static storage, so the
// span and the pointers that all and find hand out never dangle.
std::span<const Meta> section() { return entries; }

} // namespace quillet::meta
