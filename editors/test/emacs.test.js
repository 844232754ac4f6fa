// The language server in Emacs through eglot, started by the configuration that
// examples/editors gives (asm180.el), in a batch Emacs on the project of the server's tests:
// the diagnostics (through Flymake), a hover and a definition must arrive where they should.
// Needs node, and Emacs with eglot (built in from Emacs 29; Debian 12's elpa-eglot before);
// skips without them, except under CI=true, where it fails.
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

test('Emacs shows the diagnostics, the hover and the definition of the server', (t) => {
  const probe = childProcess.spawnSync('emacs', ['--batch', '--eval', "(require 'eglot)"], { encoding: 'utf8' });
  if (probe.error || probe.status !== 0) {
    assert.ok(process.env.CI !== 'true', 'Emacs with eglot is not installed, and CI needs this test');
    t.skip(probe.error ? 'emacs is not installed' : 'eglot is not installed');
    return;
  }
  assert.ok(fs.existsSync(asm180), `${asm180} does not exist: build it, or set ASM180`);
  const project = new Project(files);
  // The example runs "asm180" from the PATH, as a user's would.
  const bin = temporaryDirectory('asm180-emacs-bin-');
  fs.symlinkSync(path.resolve(asm180), path.join(bin, 'asm180'));
  const casesFile = path.join(bin, 'cases.json');
  const resultFile = path.join(bin, 'result.json');
  const main = project.path('main.asm');
  const io = project.path('io.inc');
  try {
    fs.writeFileSync(casesFile, JSON.stringify({
      example: path.join(root, 'examples', 'editors', 'asm180.el'),
      open: [main, io],
      diagnostics: { [main]: 1, [io]: 1 },
      requests: [
        { method: 'textDocument/hover', file: main, position: project.at('useCount').position },
        { method: 'textDocument/definition', file: main, position: project.at('useCount').position },
      ],
      timeout,
    }));
    const run = childProcess.spawnSync('emacs', ['--batch', '-l', path.join(__dirname, 'emacs.el')], {
      cwd: project.dir,
      encoding: 'utf8',
      timeout: timeout * 4,
      env: { ...process.env, PATH: `${bin}${path.delimiter}${process.env.PATH}`, ASM180_EMACS_CASES: casesFile, ASM180_EMACS_RESULT: resultFile },
    });
    assert.equal(run.status, 0, `emacs: ${run.error || ''} ${run.signal || ''}\n${run.stdout}\n${run.stderr}`);
    const result = JSON.parse(fs.readFileSync(resultFile, 'utf8'));
    assert.equal(result.error, undefined, `${result.error}\n${run.stderr}`);
    assert.equal(result.servers, 1, 'one server for the project, both files in it');

    // Each diagnostic at its place, its message the command line's, a hint after it if any
    // (eglot puts the diagnostic's source, if any, before it).
    const assertDiagnostics = (found, want) => {
      assert.deepEqual(found.map((d) => [d.line, d.character]),
        want.map(([mark]) => [project.at(mark).position.line, project.at(mark).position.character]));
      found.forEach((d, k) => assert.ok(d.message.replace(/^[^:\s]*: /, '').startsWith(want[k][1]), d.message));
    };
    assertDiagnostics(result.diagnostics[main], [['callLoada', 'expression must be in range -128 to 255']]);
    assertDiagnostics(result.diagnostics[io], [['errOrg', 'undefined opcode']]);

    const [hover, definition] = result.answers;
    const contents = [hover.contents].flat().map((c) => (typeof c === 'string' ? c : c.value)).join('\n');
    assert.match(contents, /equate/i);
    assert.match(contents, /\b10\b/);
    assert.deepEqual([definition].flat().map((l) => {
      const { line, character } = (l.range || l.targetSelectionRange).start;
      return [pathOf(l.uri || l.targetUri), line, character];
    }), [[io, project.at('defCount').position.line, project.at('defCount').position.character]]);
  } finally {
    project.remove();
    fs.rmSync(bin, { recursive: true, force: true });
  }
});
