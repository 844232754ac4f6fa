-- asm180 as the language server of Neovim's built-in client, for *.asm and *.inc files.
-- Copy this file to ~/.config/nvim/plugin/ (or paste it into init.lua) and change the
-- settings below, which are those of a build: one server runs for each project, the folder of
-- the nearest .git above the file (or the current directory).
local settings = {
  arguments = {},  -- as on the command line: { '--include-dir=include', '--define=CPU_KHZ=9216' }
  mainFiles = {},  -- { 'blink.asm' }; none: every .asm file that no other file includes
}

local function root_of(file)
  local git = vim.fn.finddir('.git', vim.fn.fnamemodify(file, ':p:h') .. ';')
  return git ~= '' and vim.fn.fnamemodify(git, ':p:h:h') or vim.fn.getcwd()
end

local function config(root)
  return {
    name = 'asm180',
    cmd = { 'asm180', '--lsp' },
    root_dir = root,
    init_options = settings,
    settings = { asm180 = settings },  -- the answer to workspace/configuration
  }
end

local clients = {}  -- Neovim 0.7: the client of each project, by its folder

vim.api.nvim_create_autocmd({ 'BufReadPost', 'BufNewFile' }, {
  pattern = { '*.asm', '*.ASM', '*.inc', '*.INC' },
  callback = function(event)
    local root = root_of(event.file)
    if vim.lsp.start then
      -- Neovim 0.8 and later start the client, or attach the buffer to the one running.
      vim.lsp.start(config(root), { bufnr = event.buf })
    else
      local id = clients[root]
      if not (id and vim.lsp.get_client_by_id(id)) then
        id = vim.lsp.start_client(config(root))
        clients[root] = id
      end
      vim.lsp.buf_attach_client(event.buf, id)
    end
    -- Neovim 0.10 maps K, grr and grn itself; these keys work in every version.
    local map = function(keys, action) vim.keymap.set('n', keys, action, { buffer = event.buf }) end
    map('K', vim.lsp.buf.hover)
    map('gd', vim.lsp.buf.definition)
    map('gr', vim.lsp.buf.references)
    map('<F2>', vim.lsp.buf.rename)
  end,
})
