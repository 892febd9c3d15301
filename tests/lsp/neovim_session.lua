-- A session of Neovim's own language server client with qlm lsp, run by
-- qlm_lsp_neovim_test.cpp as `nvim --headless -u NONE -S neovim_session.lua`. Opens the
-- document $QLM_DOCUMENT, attaches qlm lsp ($QLM_PROGRAM, dictionary $QLM_DICTIONARY), and
-- writes what it saw to $QLM_FINDINGS as JSON: the diagnostics on opening, after an edit
-- behind an astral character, after applying the
-- first quick fix that edits the text, and after running the add-to-dictionary command of
-- another word; the buffer's text at each step; and any error. Judging what it saw is the
-- test's; every wait here is bounded.
local findings = { errors = {} }
local wait_ms = 10000

local function note_error(message)
  table.insert(findings.errors, message)
end

local function finish()
  local encoded, json = pcall(vim.fn.json_encode, findings)
  if not encoded then json = vim.fn.json_encode({ errors = { "findings not encodable: " .. vim.inspect(findings) } }) end
  local file = io.open(vim.env.QLM_FINDINGS, "w")
  file:write(json)
  file:close()
  vim.cmd("qall!")
end

-- The buffer's diagnostics as qlm check writes its lines: LINE:COLUMN: WORD, the column in
-- characters.
local function diagnostic_lines(buffer)
  local lines = {}
  local diagnostics = vim.diagnostic.get(buffer)
  table.sort(diagnostics, function(a, b)
    if a.lnum ~= b.lnum then return a.lnum < b.lnum end
    return a.col < b.col
  end)
  for _, d in ipairs(diagnostics) do
    local text = vim.api.nvim_buf_get_lines(buffer, d.lnum, d.lnum + 1, false)[1]
    local column = vim.str_utfindex(text, d.col)
    table.insert(lines, string.format("%d:%d: %s", d.lnum + 1, column + 1, text:sub(d.col + 1, d.end_col)))
    if d.source ~= "qlm" then note_error("a diagnostic from " .. tostring(d.source)) end
  end
  return lines
end

local function buffer_text(buffer)
  return table.concat(vim.api.nvim_buf_get_lines(buffer, 0, -1, false), "\n") .. "\n"
end

-- How many times the server has published diagnostics. What vim.diagnostic holds between an
-- edit and the server's answer to it is the old columns over the new text, so every wait is
-- for a publication rather than for a change.
local publications = 0

-- Waits for the publication after `seen`; gives the buffer's diagnostics then.
local function published_diagnostics(buffer, seen)
  if not vim.wait(wait_ms, function() return publications > seen end, 20) then
    note_error("no diagnostics published after publication " .. seen)
  end
  return diagnostic_lines(buffer)
end

local function code_actions(buffer, client, diagnostic)
  local text = vim.api.nvim_buf_get_lines(buffer, diagnostic.lnum, diagnostic.lnum + 1, false)[1]
  -- The cursor at the word's first character, in UTF-16 code units as the client speaks.
  local _, character = vim.str_utfindex(text, diagnostic.col)
  local place = { line = diagnostic.lnum, character = character }
  local params = {
    textDocument = { uri = vim.uri_from_bufnr(buffer) },
    range = { start = place, ["end"] = place },
    context = { diagnostics = {} },
  }
  local replies = vim.lsp.buf_request_sync(buffer, "textDocument/codeAction", params, wait_ms)
  if not replies or not replies[client] or replies[client].err then
    note_error("no code actions: " .. vim.inspect(replies))
    return {}
  end
  return replies[client].result or {}
end

local function first_diagnostic(buffer)
  local diagnostics = vim.diagnostic.get(buffer)
  table.sort(diagnostics, function(a, b)
    if a.lnum ~= b.lnum then return a.lnum < b.lnum end
    return a.col < b.col
  end)
  return diagnostics[1]
end

local function run()
  vim.cmd("edit " .. vim.fn.fnameescape(vim.env.QLM_DOCUMENT))
  local buffer = vim.api.nvim_get_current_buf()
  local client = vim.lsp.start_client({
    name = "qlm",
    cmd = { vim.env.QLM_PROGRAM, "lsp" },
    root_dir = vim.env.QLM_ROOT,
    init_options = { dictionary = vim.env.QLM_DICTIONARY },
    handlers = {
      ["textDocument/publishDiagnostics"] = function(...)
        vim.lsp.diagnostic.on_publish_diagnostics(...)
        publications = publications + 1
      end,
      ["window/showMessage"] = function(_, result)
        note_error("showMessage: " .. result.message)
      end,
    },
  })
  if not client then
    note_error("start_client failed")
    return
  end
  if not vim.lsp.buf_attach_client(buffer, client) then
    note_error("buf_attach_client failed")
    return
  end

  findings.opened = published_diagnostics(buffer, 0)
  findings.opened_text = buffer_text(buffer)

  -- An edit after the astral character, which Neovim sends as an incremental change in
  -- UTF-16 code units.
  local line = vim.api.nvim_buf_get_lines(buffer, 1, 2, false)[1]
  local after_emoji = line:find("\240\159\152\128", 1, true) + 3
  local seen = publications
  vim.api.nvim_buf_set_text(buffer, 1, after_emoji, 1, after_emoji, { " ниизвестное" })
  findings.edited = published_diagnostics(buffer, seen)
  findings.edited_text = buffer_text(buffer)

  -- The first quick fix that edits the text, for the first unknown word.
  local diagnostic = first_diagnostic(buffer)
  if not diagnostic then return end
  local lsp_client = vim.lsp.get_client_by_id(client)
  local actions = code_actions(buffer, client, diagnostic)
  findings.titles = {}
  for _, action in ipairs(actions) do table.insert(findings.titles, action.title) end
  for _, action in ipairs(actions) do
    if action.edit then
      findings.fixed_word = vim.api.nvim_buf_get_lines(buffer, diagnostic.lnum, diagnostic.lnum + 1, false)[1]
        :sub(diagnostic.col + 1, diagnostic.end_col)
      findings.fix_title = action.title
      seen = publications
      vim.lsp.util.apply_workspace_edit(action.edit, lsp_client.offset_encoding)
      findings.fixed = published_diagnostics(buffer, seen)
      findings.fixed_text = buffer_text(buffer)
      break
    end
  end

  -- Adding the word that is now first to the dictionary, by its code action's command.
  diagnostic = first_diagnostic(buffer)
  if not diagnostic then return end
  for _, action in ipairs(code_actions(buffer, client, diagnostic)) do
    if action.command then
      findings.added = action.command.arguments[1]
      seen = publications
      local reply = vim.lsp.buf_request_sync(buffer, "workspace/executeCommand", action.command, wait_ms)
      if not reply or not reply[client] or reply[client].err then
        note_error("executeCommand failed: " .. vim.inspect(reply))
      end
      break
    end
  end
  findings.after_adding = published_diagnostics(buffer, seen)
  findings.after_adding_text = buffer_text(buffer)

  lsp_client.stop()
  vim.wait(wait_ms, function() return lsp_client.is_stopped() end, 20)
end

local ok, problem = pcall(run)
if not ok then note_error(tostring(problem)) end
finish()
