// The language server in Neovim's built-in client, started by the configuration that
// examples/editors gives (vim.lsp.start from 0.8 on, vim.lsp.start_client on 0.7), in a
// headless Neovim on the project of the server's tests: the diagnostics, a hover and two
// definitions must arrive where they should. Needs node and nvim; skips without nvim, except
// under CI=true, where it fails.
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const { asm180, Project, temporaryDirectory, pathOf } = require('./support/marks');
const { files } = require('./support/project');

const root = path.join(__dirname, '..', '..');
const timeout = Number(process.env.ASM180_LSP_TIMEOUT_MS) || 10000;

test('Neovim shows the diagnostics, the hover and the definitions of the server', (t) => {
  const version = childProcess.spawnSync('nvim', ['--version'], { encoding: 'utf8' });
  if (version.error) {
    assert.ok(process.env.CI !== 'true', 'nvim is not installed, and CI needs this test');
    t.skip('nvim is not installed');
    return;
  }
  assert.ok(fs.existsSync(asm180), `${asm180} does not exist: build it, or set ASM180`);
  const project = new Project(files);
  // The example runs "asm180" from the PATH, as a user's would.
  const bin = temporaryDirectory('asm180-nvim-bin-');
  fs.symlinkSync(path.resolve(asm180), path.join(bin, 'asm180'));
  const casesFile = path.join(bin, 'cases.json');
  const resultFile = path.join(bin, 'result.json');
  const main = project.path('main.asm');
  const io = project.path('io.inc');
  const requests = [
    { method: 'textDocument/hover', mark: 'useCount' },
    { method: 'textDocument/definition', mark: 'useCount' },
    { method: 'textDocument/definition', mark: 'callNewline' },
  ];
  try {
    fs.writeFileSync(casesFile, JSON.stringify({
      example: path.join(root, 'examples', 'editors', 'asm180.lua'),
      open: [main, io],
      diagnostics: { [main]: 1, [io]: 1 },
      requests: requests.map((r) => ({ method: r.method, file: main, position: project.at(r.mark).position })),
      timeout,
    }));
    const run = childProcess.spawnSync('nvim', ['--headless', '-u', 'NONE', '-i', 'NONE', '-n',
      '-c', `luafile ${path.join(__dirname, 'neovim.lua')}`], {
      cwd: project.dir,
      encoding: 'utf8',
      timeout: timeout * 4,
      env: { ...process.env, PATH: `${bin}${path.delimiter}${process.env.PATH}`, ASM180_NVIM_CASES: casesFile, ASM180_NVIM_RESULT: resultFile },
    });
    assert.equal(run.status, 0, `nvim: ${run.error || ''} ${run.signal || ''}\n${run.stdout}\n${run.stderr}`);
    const result = JSON.parse(fs.readFileSync(resultFile, 'utf8'));
    assert.equal(result.error, undefined, result.error);
    t.diagnostic(`Neovim ${result.version}`);

    // Both buffers are attached to one client, the server of the project.
    const [first, second] = [result.files[main].clients, result.files[io].clients];
    assert.equal(first.length, 1, 'main.asm has its client');
    assert.deepEqual(second, first, 'io.inc has the same client');

    const diagnostic = (mark, message) => ({ ...project.at(mark).position, message });
    // Each diagnostic at its place, its message the command line's, a hint after it if any.
    const assertDiagnostics = (found, want) => {
      assert.deepEqual(found.map((d) => [d.line, d.character]),
        want.map(([mark]) => [project.at(mark).position.line, project.at(mark).position.character]));
      found.forEach((d, k) => assert.ok(d.message.startsWith(want[k][1]), d.message));
    };
    assertDiagnostics(result.diagnostics[main], [['callLoada', 'expression must be in range -128 to 255']]);
    assertDiagnostics(result.diagnostics[io], [['errOrg', 'undefined opcode']]);

    const [hover, countDefinition, macroDefinition] = result.answers;
    const contents = [hover.contents].flat().map((c) => (typeof c === 'string' ? c : c.value)).join('\n');
    assert.match(contents, /equate/i);
    assert.match(contents, /\b10\b/);
    const place = (answer) => [answer].flat().map((l) => {
      const { line, character } = (l.range || l.targetSelectionRange).start;
      return [pathOf(l.uri || l.targetUri), line, character];
    });
    const at = (file, mark) => [project.path(file), project.at(mark).position.line, project.at(mark).position.character];
    assert.deepEqual(place(countDefinition), [at('io.inc', 'defCount')]);
    // At the define, or at the name it defines.
    const macro = place(macroDefinition);
    assert.ok([[at('defs.inc', 'defNewline')], [at('defs.inc', 'nameNewline')]].some((want) =>
      JSON.stringify(macro) === JSON.stringify(want)), JSON.stringify(macroDefinition));
  } finally {
    project.remove();
    fs.rmSync(bin, { recursive: true, force: true });
  }
});
