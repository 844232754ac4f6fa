-- Run by neovim.test.js in a headless Neovim (nvim --headless -u NONE): loads the example
-- configuration of examples/editors, opens the project's files as a user would, and writes
-- down what the built-in client got (diagnostics, hover, definition) for the test to judge.
-- ASM180_NVIM_CASES names the JSON file of what to do, ASM180_NVIM_RESULT where to write.
local cases = vim.fn.json_decode(table.concat(vim.fn.readfile(vim.env.ASM180_NVIM_CASES), '\n'))
local result = { version = tostring(vim.version().major) .. '.' .. tostring(vim.version().minor) }

local function clients_of(buf)
  local list = {}
  local all = vim.lsp.get_clients and vim.lsp.get_clients() or vim.lsp.get_active_clients()
  for _, client in pairs(all) do
    if vim.lsp.buf_is_attached(buf, client.id) then table.insert(list, client) end
  end
  return list
end

local function run()
  dofile(cases.example)
  result.files = {}
  for _, name in ipairs(cases.open) do
    vim.cmd('edit ' .. vim.fn.fnameescape(name))
    local buf = vim.api.nvim_get_current_buf()
    vim.wait(cases.timeout, function() return #clients_of(buf) > 0 end, 20)
    local ids = {}
    for _, client in ipairs(clients_of(buf)) do table.insert(ids, client.id) end
    result.files[name] = { clients = ids }
  end

  result.diagnostics = {}
  for name, count in pairs(cases.diagnostics) do
    local buf = vim.fn.bufadd(name)
    vim.wait(cases.timeout, function() return #vim.diagnostic.get(buf) >= count end, 20)
    local found = {}
    for _, d in ipairs(vim.diagnostic.get(buf)) do
      table.insert(found, { line = d.lnum, character = d.col, message = d.message })
    end
    result.diagnostics[name] = found
  end

  result.answers = {}
  for _, request in ipairs(cases.requests) do
    vim.cmd('buffer ' .. vim.fn.bufnr(request.file))
    local buf = vim.api.nvim_get_current_buf()
    local params = { textDocument = { uri = vim.uri_from_bufnr(buf) }, position = request.position }
    local responses = vim.lsp.buf_request_sync(buf, request.method, params, cases.timeout) or {}
    local answer = vim.NIL
    for _, response in pairs(responses) do
      if response.result ~= nil then answer = response.result end
    end
    table.insert(result.answers, answer)
  end
end

local ok, err = pcall(run)
if not ok then result.error = tostring(err) end
vim.fn.writefile({ vim.fn.json_encode(result) }, vim.env.ASM180_NVIM_RESULT)
vim.cmd('qall!')
