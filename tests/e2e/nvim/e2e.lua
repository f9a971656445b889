-- End-to-end test of quillet-server with Neovim's built-in LSP client, run headless by run.sh.
-- Starts the server for the `spec` file type, answers the profile question from a handler, opens
-- a copy of a real spec file and checks what the user sees: diagnostics, hover, completion, a
-- jump into the profile's macro file, the whole-document layout fix and the profile command.
-- Exits 0 when every step passes, 1 with the reason on the first failure.

local api = vim.api

local function out(line)
  io.stdout:write(line .. '\n')
  io.stdout:flush()
end

local function env(name)
  local value = os.getenv(name)
  if value == nil or value == '' then
    error('environment variable ' .. name .. ' is not set (run the test through run.sh)', 0)
  end
  return value
end

-- A failed check: its message is the whole report, without a traceback.
local function fail(message)
  error({ check = message }, 0)
end

local function expect_equal(what, actual, expected)
  if not vim.deep_equal(actual, expected) then
    fail(string.format('%s:\n  expected %s\n  got      %s', what, vim.inspect(expected), vim.inspect(actual)))
  end
end

local function write_file(path, text)
  local file = assert(io.open(path, 'wb'))
  file:write(text)
  file:close()
end

local function read_file(path)
  local file = io.open(path, 'rb')
  if not file then
    return nil
  end
  local text = file:read('*a')
  file:close()
  return text
end

-- Every wait is bounded; a step that times out fails with what it was waiting for.
local WAIT_MS = 30000

-- Problems that Neovim's client reports about the server; any of them fails the run.
local lsp_errors = {}

local function check_no_lsp_errors()
  if #lsp_errors > 0 then
    fail('Neovim reported LSP errors:\n  ' .. table.concat(lsp_errors, '\n  '))
  end
end

-- Waits until `condition` holds; an LSP error reported meanwhile ends the wait and the run.
local function wait_for(what, condition)
  local done = vim.wait(WAIT_MS, function() return #lsp_errors > 0 or condition() end, 20)
  check_no_lsp_errors()
  if not done then
    fail('timed out waiting for ' .. what)
  end
end

local original_notify = vim.notify
vim.notify = function(message, level, opts)
  if level ~= nil and level >= vim.log.levels.ERROR then
    table.insert(lsp_errors, 'notify: ' .. tostring(message))
  end
  return original_notify(message, level, opts)
end

-- What the server sent to the window, in order of arrival.
local shown = {}
local logged = {}
local questions = {}
local publications = 0
-- The answer given to the next profile question.
local profile_answer = 'e2e'

local handlers = {
  ['window/showMessageRequest'] = function(_, params)
    table.insert(questions, params)
    for _, action in ipairs(params.actions or {}) do
      if action.title == profile_answer then
        return action
      end
    end
    table.insert(lsp_errors, 'profile question without the action ' .. profile_answer .. ': ' .. vim.inspect(params))
    return vim.NIL
  end,
  ['window/showMessage'] = function(_, params)
    table.insert(shown, params)
    if params.type == 1 then
      table.insert(lsp_errors, 'error message from the server: ' .. tostring(params.message))
    end
  end,
  ['window/logMessage'] = function(_, params)
    table.insert(logged, params)
    if params.type == 1 then
      table.insert(lsp_errors, 'error log message from the server: ' .. tostring(params.message))
    end
  end,
  ['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
    publications = publications + 1
    return vim.lsp.handlers['textDocument/publishDiagnostics'](err, result, ctx, config)
  end,
}

local function request(bufnr, method, params)
  local responses, err = vim.lsp.buf_request_sync(bufnr, method, params, WAIT_MS)
  if not responses then
    fail(method .. ' got no answer: ' .. tostring(err))
  end
  local _, response = next(responses)
  if response == nil then
    fail(method .. ' got no answer from the server')
  end
  if response.err then
    fail(method .. ' answered with an error: ' .. vim.inspect(response.err))
  end
  return response.result
end

local function line_of(bufnr, pattern)
  for index, line in ipairs(api.nvim_buf_get_lines(bufnr, 0, -1, true)) do
    if line:find(pattern, 1, true) then
      return index - 1, line
    end
  end
  fail('no line containing ' .. pattern)
end

local function diagnostics_of(bufnr)
  local result = {}
  for _, d in ipairs(vim.diagnostic.get(bufnr)) do
    table.insert(result, {
      lnum = d.lnum, col = d.col, end_lnum = d.end_lnum, end_col = d.end_col,
      severity = d.severity, message = d.message, source = d.source,
    })
  end
  table.sort(result, function(a, b)
    if a.lnum ~= b.lnum then
      return a.lnum < b.lnum
    end
    return a.col < b.col
  end)
  return result
end

local S = vim.diagnostic.severity
local INDENT_MESSAGE = 'Файл содержит некорректные отступы. Приведение к стандарту: 4 пробела, LF, без хвостов.'
local LAYOUT_ACTION = 'Привести документ к стандарту (4 пробела, LF, без хвостов)'
local SPEC_NAME = 'python-pyramid-fas-openid.spec'

local function run()
  local server = env('QUILLET_SERVER')
  local corpus = env('QUILLET_CORPUS_DIR')
  local here = env('QUILLET_E2E_DIR')
  local home = env('QUILLET_E2E_HOME')

  local macro_file = vim.loop.fs_realpath(here .. '/python.macros')
  if not macro_file then
    fail('macro file fixture missing in ' .. here)
  end

  -- The server's configuration: the profile "e2e" loads the macro file fixture.
  local config_dir = env('XDG_CONFIG_HOME') .. '/quillet-workspace'
  vim.fn.mkdir(config_dir, 'p')
  write_file(config_dir .. '/config.toml', table.concat({
    '[profile.default]',
    '',
    '[profile.e2e.macros]',
    'path = ["' .. macro_file .. '"]',
    '',
  }, '\n'))

  -- A private copy of the corpus file: the edits below must never reach the corpus.
  local original = read_file(corpus .. '/' .. SPEC_NAME)
  if not original then
    fail('corpus file ' .. SPEC_NAME .. ' not found in ' .. corpus)
  end
  local spec_path = vim.loop.fs_realpath(home .. '/work') .. '/' .. SPEC_NAME
  write_file(spec_path, original)

  -- The set-up that the README gives for Neovim's built-in client.
  vim.cmd('filetype on')
  local client_id
  local exit_code
  local stopping = false
  api.nvim_create_autocmd('FileType', {
    pattern = 'spec',
    callback = function(args)
      if not client_id then
        client_id = vim.lsp.start_client({
          name = 'quillet',
          cmd = { server },
          root_dir = vim.fn.fnamemodify(args.file, ':p:h'),
          handlers = handlers,
          on_error = function(code, err)
            table.insert(lsp_errors, 'client error ' .. tostring(vim.lsp.client_errors[code]) .. ': ' .. vim.inspect(err))
          end,
          on_exit = function(code, signal)
            exit_code = { code = code, signal = signal }
            if not stopping then
              table.insert(lsp_errors, string.format('the server exited (code %d, signal %d)', code, signal))
            end
          end,
        })
        if not client_id then
          table.insert(lsp_errors, 'the server could not be started: ' .. server)
          return
        end
      end
      vim.lsp.buf_attach_client(args.buf, client_id)
    end,
  })

  vim.cmd('edit ' .. vim.fn.fnameescape(spec_path))
  local buf = api.nvim_get_current_buf()
  expect_equal('file type of ' .. SPEC_NAME, vim.bo[buf].filetype, 'spec')
  check_no_lsp_errors()
  local uri = vim.uri_from_bufnr(buf)

  -- The profile question arrives as soon as the document is opened.
  wait_for('the profile question', function() return #questions > 0 end)
  expect_equal('profile question', questions[1], {
    type = 3,
    message = 'Выберите профиль для файла:\n' .. uri,
    actions = { { title = 'default' }, { title = 'e2e' } },
  })
  out('ok  profile question answered with e2e')

  wait_for('the diagnostics of ' .. SPEC_NAME, function() return publications > 0 end)
  wait_for('the ready message', function() return #logged > 0 end)
  expect_equal('ready message', logged[1], { type = 3, message = 'LSP-cервер: готов!' })

  local sitelib = "Макрос не найден: 'python3_sitelib'"
  local initial = {
    { lnum = 0, col = 0, end_lnum = 0, end_col = 0, severity = S.INFO, message = INDENT_MESSAGE, source = 'quillet-server' },
    { lnum = 29, col = 9, end_lnum = 29, end_col = 17, severity = S.INFO,
      message = 'Значение тега начинается в колонке 9, должно быть 20.', source = 'quillet-server' },
    { lnum = 58, col = 0, end_lnum = 58, end_col = 18, severity = S.WARN, message = sitelib },
    { lnum = 59, col = 0, end_lnum = 59, end_col = 18, severity = S.WARN, message = sitelib },
  }
  expect_equal('diagnostics after opening', diagnostics_of(buf), initial)
  out('ok  diagnostics after opening')

  -- Hover over a macro defined by the document and over a tag line.
  local source_line, source_text = line_of(buf, 'Source0:')
  local modname_col = source_text:find('%{modname}', 1, true) + 2
  local hover = request(buf, 'textDocument/hover', {
    textDocument = { uri = uri }, position = { line = source_line, character = modname_col },
  })
  -- A %global value runs to the end of its line, line feed included.
  expect_equal('hover over %{modname}', hover, {
    contents = {
      kind = 'markdown',
      value = '🧩 **Макрос** `%{modname}`\n\n---\n\n**Значение:** `pyramid_fas_openid\n`\n\n**Файл:** `'
        .. spec_path .. '` (строка `1`)\n',
    },
  })
  local arch_line = line_of(buf, 'BuildArch:')
  hover = request(buf, 'textDocument/hover', {
    textDocument = { uri = uri }, position = { line = arch_line, character = 2 },
  })
  local arch_head = '📘 🏷️ **`BuildArch` — Архитектура сборки**\n\n---\n\n'
  if not (hover and hover.contents and hover.contents.value:sub(1, #arch_head) == arch_head
      and hover.contents.value:find('\n\n**Пример:**\n```spec\nBuildArch: x86_64\n```', 1, true)) then
    fail('hover over BuildArch: unexpected ' .. vim.inspect(hover))
  end
  -- The floating window that K opens shows the macro's value.
  api.nvim_win_set_cursor(0, { source_line + 1, modname_col })
  vim.lsp.buf.hover()
  local float_text, float_win
  wait_for('the hover window', function()
    for _, win in ipairs(api.nvim_list_wins()) do
      if api.nvim_win_get_config(win).relative ~= '' then
        float_win = win
        float_text = table.concat(api.nvim_buf_get_lines(api.nvim_win_get_buf(win), 0, -1, false), '\n')
        return true
      end
    end
    return false
  end)
  if not (float_text and float_text:find('pyramid_fas_openid', 1, true)) then
    fail('hover window does not show the value of %{modname}: ' .. vim.inspect(float_text))
  end
  api.nvim_win_close(float_win, true)
  out('ok  hover')

  -- Completion as the omni-completion menu shows it at the start of an empty line.
  local empty_line = vim.fn.search('^$', 'nw') - 1
  local completion = request(buf, 'textDocument/completion', {
    textDocument = { uri = uri }, position = { line = empty_line, character = 0 },
  })
  local menu = {}
  for _, item in ipairs(vim.lsp.util.text_document_completion_list_to_complete_items(completion or {}, '')) do
    menu[item.abbr] = { word = item.word, kind = item.kind, menu = item.menu }
  end
  expect_equal('completion of the profile macro', menu['%{py3_build}'],
    { word = '%{py3_build}', kind = 'Variable', menu = 'Определённый макрос' })
  expect_equal('completion of the document macro', menu['%{modname}'],
    { word = '%{modname}', kind = 'Variable', menu = 'Определённый макрос' })
  expect_equal('completion of a tag', menu['BuildRequires'],
    { word = 'BuildRequires:', kind = 'Keyword', menu = 'Зависимости сборки' })
  expect_equal('completion of a section', menu['%prep'] and menu['%prep'].kind, 'Keyword')
  out('ok  completion')

  -- Go to definition from the %py3_build line lands in the profile's macro file.
  local build_line = line_of(buf, '%py3_build')
  api.nvim_win_set_cursor(0, { build_line + 1, 3 })
  vim.lsp.buf.definition()
  wait_for('the jump into ' .. macro_file, function()
    return api.nvim_buf_get_name(0) == macro_file
  end)
  expect_equal('cursor after the jump', api.nvim_win_get_cursor(0), { 2, 0 })
  expect_equal('line under the cursor', api.nvim_get_current_line(), '%py3_build %{__python3} setup.py build')
  vim.cmd('buffer ' .. buf)
  out('ok  go to definition')

  -- The layout fix from the code action menu replaces the buffer by its normal form.
  local offered = {}
  local original_select = vim.ui.select
  vim.ui.select = function(items, opts, on_choice)
    for _, item in ipairs(items) do
      local title = opts.format_item(item)
      table.insert(offered, title)
    end
    for _, item in ipairs(items) do
      if opts.format_item(item) == LAYOUT_ACTION then
        return on_choice(item)
      end
    end
    on_choice(nil)
  end
  local before = api.nvim_buf_get_lines(buf, 0, -1, true)
  local published = publications
  vim.lsp.buf.code_action()
  wait_for('the code action menu', function() return #offered > 0 end)
  vim.ui.select = original_select
  check_no_lsp_errors()
  expect_equal('code actions offered', offered,
    { 'Выровнять значение тега Summary', 'Выровнять все теги', LAYOUT_ACTION })

  local after = api.nvim_buf_get_lines(buf, 0, -1, true)
  local changed = {}
  for index = 1, math.max(#before, #after) do
    if before[index] ~= after[index] then
      table.insert(changed, { line = index, before = before[index], after = after[index] })
    end
  end
  -- The only line off the four-blank grid is a changelog line indented by two blanks.
  expect_equal('lines changed by the layout fix', changed, { {
    line = 157,
    before = '  See https://fedoraproject.org/wiki/FinalizingFedoraSwitchtoPython3',
    after = '    See https://fedoraproject.org/wiki/FinalizingFedoraSwitchtoPython3',
  } })
  expect_equal('buffer modified', vim.bo[buf].modified, true)

  -- The change goes back to the server, which no longer reports the layout.
  wait_for('the diagnostics after the layout fix', function()
    return publications > published
  end)
  expect_equal('diagnostics after the layout fix', diagnostics_of(buf), { initial[2], initial[3], initial[4] })
  out('ok  code action')

  -- A line typed into the buffer: Neovim converts the server's UTF-16 columns to byte columns.
  local description_line = line_of(buf, '%description -n python3-pyramid-fas-openid')
  published = publications
  api.nvim_buf_set_lines(buf, description_line + 1, description_line + 1, true, { 'Описание %{nosuchmacro}' })
  wait_for('the diagnostics after typing', function() return publications > published end)
  local typed = description_line + 1
  local shifted = { initial[2], vim.deepcopy(initial[3]), vim.deepcopy(initial[4]) }
  shifted[2].lnum, shifted[2].end_lnum = initial[3].lnum + 1, initial[3].end_lnum + 1
  shifted[3].lnum, shifted[3].end_lnum = initial[4].lnum + 1, initial[4].end_lnum + 1
  table.insert(shifted, 2, { lnum = typed, col = #'Описание ', end_lnum = typed, end_col = #'Описание %{nosuchmacro}',
    severity = S.WARN, message = "Макрос не найден: 'nosuchmacro'" })
  expect_equal('diagnostics after typing a line', diagnostics_of(buf), shifted)
  out('ok  diagnostics after typing')

  -- quillet.changeProfile puts the empty profile "default" in force: the profile's macros go.
  profile_answer = 'default'
  published = publications
  local asked = #questions
  vim.lsp.buf.execute_command({ command = 'quillet.changeProfile', arguments = { uri } })
  local confirmation = 'Профиль для файла \'' .. uri .. '\' переключён на \'default\''
  wait_for('the profile change confirmation', function()
    for _, message in ipairs(shown) do
      if message.message == confirmation then
        return true
      end
    end
    return false
  end)
  expect_equal('questions asked by the command', #questions, asked + 1)
  expect_equal('messages shown', shown, { { type = 3, message = confirmation } })
  if publications <= published then
    fail('no diagnostics published after the profile change')
  end
  expect_equal('definition under the empty profile', request(buf, 'textDocument/definition', {
    textDocument = { uri = uri }, position = { line = build_line, character = 3 },
  }), nil)
  out('ok  profile command')

  -- Stop the client as :qa would; the server ends on its own with status 0.
  stopping = true
  vim.lsp.stop_client(client_id)
  wait_for('the server to exit', function() return exit_code ~= nil end)
  expect_equal('server exit', exit_code, { code = 0, signal = 0 })
  check_no_lsp_errors()

  -- Neovim's LSP log holds the client's errors, among them whatever the server wrote to stderr.
  local log = read_file(vim.lsp.get_log_path()) or ''
  local errors = {}
  for line in log:gmatch('[^\n]+') do
    if line:find('[ERROR]', 1, true) then
      table.insert(errors, line)
    end
  end
  if #errors > 0 then
    fail('Neovim logged LSP errors:\n  ' .. table.concat(errors, '\n  '))
  end
  out('ok  server stopped cleanly, no LSP errors')
end

local ok, err = xpcall(run, function(e)
  if type(e) == 'table' and e.check then
    return e.check
  end
  return debug.traceback(tostring(e), 2)
end)
if ok then
  out('e2e nvim: all steps passed')
  vim.cmd('qall!')
else
  out('FAIL ' .. tostring(err))
  vim.cmd('cquit 1')
end
