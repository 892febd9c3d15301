-- A Neovim session on a user's own set-up (the README's init.lua, read as Neovim reads it),
-- run by qlm_lsp_setups_test.cpp as `nvim --headless -i NONE -S neovim_markdown_session.lua
-- FILE`: waits for qlm lsp's diagnostics of the file's buffer and writes them to
-- $QLM_FINDINGS as JSON, as qlm check writes its lines (LINE:COLUMN: WORD, the column in
-- characters), with the buffer's filetype and any error. Every wait is bounded.
local findings = { errors = {}, diagnostics = {} }
local buffer = vim.api.nvim_get_current_buf()

local function finish()
  local file = io.open(vim.env.QLM_FINDINGS, "w")
  file:write(vim.fn.json_encode(findings))
  file:close()
  vim.cmd("qall!")
end

findings.filetype = vim.bo[buffer].filetype
if not vim.wait(20000, function() return #vim.diagnostic.get(buffer) > 0 end, 20) then
  table.insert(findings.errors, "no diagnostics within 20 s; clients: " .. vim.inspect(vim.lsp.buf_get_clients(buffer)))
end
local diagnostics = vim.diagnostic.get(buffer)
table.sort(diagnostics, function(a, b)
  if a.lnum ~= b.lnum then return a.lnum < b.lnum end
  return a.col < b.col
end)
for _, d in ipairs(diagnostics) do
  local text = vim.api.nvim_buf_get_lines(buffer, d.lnum, d.lnum + 1, false)[1]
  table.insert(findings.diagnostics,
               string.format("%d:%d: %s", d.lnum + 1, vim.str_utfindex(text, d.col) + 1, text:sub(d.col + 1, d.end_col)))
end
finish()
