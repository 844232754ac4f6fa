// The language server against the command line on the examples of the repository: its
// references are the uses that --xref lists, the addresses of its hovers those of --sld, and
// its diagnostics those of --diagnostics=gnu, also after edits that put errors in.
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { describe, it, before, after } = require('node:test');
const {
  asm180, Server, hoverText, locations, pathOf, uriOf, temporaryDirectory, gnuDiagnostics,
  assertSameAsCommandLine, protocol,
} = require('./support/lsp');

const root = path.join(__dirname, '..', '..');

const examples = [
  {
    name: 'examples/debugging', main: 'counter.asm', arguments: [],
    // An error in an expansion of two levels and one with a hint, before the end.
    edit: { file: 'counter.asm', before: '        .END', insert: '        OUTCH(300)\n        ORG 5\n' },
  },
  {
    name: 'examples/blink', main: 'blink.asm', arguments: ['--include-dir=include'],
    // An error in a file included two deep, found through --include-dir.
    edit: { file: 'include/timing.inc', before: 'MSROUNDS:', insert: '        LD      A,CPU_KHZ\n' },
  },
];

// An address as a hover may write it (see hex in lsp.test.js).
const hex = (value) => {
  const short = value.toString(16);
  return new RegExp(`(?<![0-9A-Za-z])(?:(?:0x|\\$)0*${short}H?|0*${short}H|${short.padStart(4, '0')})(?![0-9A-Za-z])`, 'i');
};

for (const example of examples) {
  describe(`${example.name}: the server and the command line agree`, () => {
    let dir;
    let server;
    let xref;
    let sld;
    const read = (file) => fs.readFileSync(path.resolve(dir, file), 'utf8');
    const at = (file, line, character) => ({ textDocument: { uri: uriOf(path.join(dir, file)) }, position: { line: line - 1, character } });

    before(async () => {
      dir = temporaryDirectory('asm180-lsp-example-');
      fs.cpSync(path.join(root, example.name), dir, { recursive: true });
      const out = temporaryDirectory('asm180-lsp-outputs-');
      const run = childProcess.spawnSync(asm180, ['--quiet', `--xref=${out}/x.xrf`, `--sld=${out}/x.sld`,
        `--output=${out}/x.hex`, '-L', ...example.arguments, example.main], { cwd: dir, encoding: 'utf8' });
      assert.equal(run.status, 0, run.stdout + run.stderr);
      xref = fs.readFileSync(`${out}/x.xrf`, 'utf8').trim().split('\n').map((line) => {
        const [name, value, definition, ...uses] = line.split(/\s+/);
        return { name, value: parseInt(value, 16), definition, uses: uses[0] === 'unused' ? [] : uses };
      });
      sld = fs.readFileSync(`${out}/x.sld`, 'utf8').split('\n').map((l) => l.split('|'))
        .filter((f) => f[6] === 'T' && f[2] === '')
        .map((f) => ({ file: f[0], line: Number(f[1]), address: Number(f[5]) }));
      fs.rmSync(out, { recursive: true, force: true });
      server = new Server({ cwd: dir });
      await server.initialize(dir, { initializationOptions: { arguments: example.arguments } });
      await server.open(uriOf(path.join(dir, example.main)), read(example.main));
    });

    after(async () => {
      if (server) assert.deepEqual(await server.stop(), { code: 0, signal: null });
      if (dir) fs.rmSync(dir, { recursive: true, force: true });
    });

    it('references are the uses of --xref, each line once', async () => {
      assert.ok(xref.length > 5);
      const place = (l) => `${path.relative(dir, pathOf(l.uri))}:${l.range.start.line + 1}`;
      for (const symbol of xref) {
        const [file, line] = symbol.definition.split(':');
        const column = new RegExp(`\\b${symbol.name}\\b`, 'i').exec(read(file).split('\n')[line - 1]).index;
        for (const includeDeclaration of [false, true]) {
          const found = await server.request(protocol.ReferencesRequest.type,
            { ...at(file, Number(line), column), context: { includeDeclaration } });
          const want = includeDeclaration ? [symbol.definition, ...symbol.uses] : symbol.uses;
          assert.deepEqual([...new Set(locations(found).map(place))].sort(), [...new Set(want)].sort(),
            `${symbol.name}, includeDeclaration ${includeDeclaration}`);
        }
      }
    });

    it('the hover of each statement written in a file shows the address of --sld', async () => {
      assert.ok(sld.length > 5);
      for (const { file, line, address } of sld) {
        const text = read(file).split('\n')[line - 1];
        // The operation, after the labels of the line.
        const operation = /^(?:\s*[A-Za-z_.][A-Za-z0-9_.]*:)*\s*/.exec(text)[0].length;
        const shown = hoverText(await server.request(protocol.HoverRequest.type, at(file, line, operation)));
        assert.match(shown, hex(address), `${file}:${line} at ${address.toString(16)}: ${shown}`);
      }
    });

    it('the diagnostics are those of --diagnostics=gnu, on an edited text too, and go with the errors', async () => {
      const file = example.edit.file;
      const uri = uriOf(path.join(dir, file));
      const original = read(file);
      await server.open(uri, original);
      const edited = original.replace(example.edit.before, example.edit.insert + example.edit.before);
      assert.notEqual(edited, original);
      await server.change(uri, edited);
      await server.diagnosticsOf(uri, (d) => d.length > 0);
      fs.writeFileSync(path.join(dir, file), edited);
      const expected = gnuDiagnostics(dir, [...example.arguments, example.main]);
      assert.ok(expected.length > 0);
      await assertSameAsCommandLine(server, expected, (f) => fs.readFileSync(f, 'utf8'));
      fs.writeFileSync(path.join(dir, file), original);
      await server.change(uri, original);
      assert.deepEqual(await server.diagnosticsOf(uri, (d) => d.length === 0), []);
      assert.deepEqual(gnuDiagnostics(dir, [...example.arguments, example.main]), []);
      for (const published of server.diagnostics.keys())
        assert.deepEqual(await server.diagnosticsOf(published, (d) => d.length === 0), [], published);
    });
  });
}
