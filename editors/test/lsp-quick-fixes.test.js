// The quick fixes of the language server, asked as VS Code asks them (textDocument/codeAction
// with the diagnostics under the cursor): each case is a mark over what the fix edits, the
// title it must have and the text it writes; applied together they mend the file.
'use strict';

const assert = require('node:assert/strict');
const { describe, it, before, after } = require('node:test');
const { Project, Server, protocol } = require('./support/lsp');

const files = {
  'hints.asm': [
    '; the traps of other assemblers, one a line, and a JR too far from its target',
    '        $org[[ORG]]     100H',
    'TEN:    $equ[[EQU]]     10',
    'BDOS$bdos[[    EQU]]     5       ; the entry',
    '        $near[[LF]]      A,1',
    '        .DW     $dollar[[$]]',
    "        .DB     $quotes[['Hi']],0",
    '        ld      a,($index[[ix]])',
    '        SUB     $acc[[A,]]5',
    'FAR:    .DS     200',
    '        $jr[[jr]]      nz,FAR',
    '',
  ],
  'main.asm': [
    '; main.asm uses a name of lib/ports.inc, which it does not include',
    '$includeAt^        LD      A,$usePort[[PORT]]',
    '',
  ],
  'lib/ports.inc': ['        .EQU    PORT,10H', ''],
};

// The text after edits of one file, the last first.
function applied(text, edits) {
  const offset = ({ line, character }) => {
    const lines = text.split('\n');
    return lines.slice(0, line).reduce((n, l) => n + l.length + 1, 0) + character;
  };
  const sorted = [...edits].sort((a, b) => offset(b.range.start) - offset(a.range.start));
  let out = text;
  for (const e of sorted) out = out.slice(0, offset(e.range.start)) + e.newText + out.slice(offset(e.range.end));
  return out;
}

describe('quick fixes', () => {
  let project;
  let server;

  before(async () => {
    project = new Project(files);
    server = new Server({ cwd: project.dir });
    await server.initialize(project.dir);
    for (const name of ['hints.asm', 'main.asm']) await server.open(project.uri(name), project.text(name));
    await server.diagnosticsOf(project.uri('hints.asm'), (d) => d.length >= 9);
  });

  after(async () => {
    if (server) assert.deepEqual(await server.stop(), { code: 0, signal: null });
    if (project) project.remove();
  });

  // The fixes offered with the cursor at a position, as VS Code asks for them.
  const actionsAt = (mark) => {
    const { textDocument, position } = project.at(mark);
    const diagnostics = (server.diagnostics.get(textDocument.uri) || [])
      .filter((d) => d.range.start.line === position.line);
    return server.request(protocol.CodeActionRequest.type, {
      textDocument, range: { start: position, end: position }, context: { diagnostics },
    });
  };

  const cases = [
    ['a directive without its dot', 'org', "Change to '.ORG'", '.ORG'],
    ['an equate after a label is .CEQU', 'equ', "Change to '.CEQU'", '.CEQU'],
    ['a label without its colon, the blanks kept', 'bdos', "Change to 'BDOS: .CEQU 5'", ':    .CEQU'],
    ['a mnemonic one letter off', 'near', "Change to 'LD'", 'LD'],
    ['$ for the location counter', 'dollar', "Write '*'", '*'],
    ['a string between apostrophes', 'quotes', 'Write "Hi"', '"Hi"'],
    ['(IX) without its offset, in the case it is written', 'index', "Write '(ix+0)'", 'ix+0'],
    ['the accumulator written before the operand', 'acc', "Write 'SUB 5'", ''],
    ['a JR too far from its target', 'jr', 'Change JR to JP', 'jp'],
    ['an undefined name that a file of the workspace defines', 'usePort',
      'Add include(lib/ports.inc), which defines PORT', 'include(lib/ports.inc)dnl\n'],
  ];
  for (const [name, mark, title, newText] of cases) {
    it(name, async () => {
      const actions = await actionsAt(mark);
      assert.deepEqual(actions.map((a) => a.title), [title]);
      const [action] = actions;
      assert.equal(action.kind, protocol.CodeActionKind.QuickFix);
      const { uri, range } = project.location(mark === 'usePort' ? 'includeAt' : mark);
      assert.deepEqual(Object.keys(action.edit.changes), [uri]);
      assert.deepEqual(action.edit.changes[uri], [{ range, newText }]);
      // It names the diagnostic it mends, as the editor has it.
      assert.equal(action.diagnostics.length, 1);
      assert.ok(server.diagnostics.get(uri).some((d) => JSON.stringify(d) === JSON.stringify(action.diagnostics[0])));
    });
  }

  it('none where no diagnostic stands on the line', async () => {
    const { textDocument } = project.at('org');
    const actions = await server.request(protocol.CodeActionRequest.type, {
      textDocument, range: { start: { line: 0, character: 0 }, end: { line: 0, character: 3 } },
      context: { diagnostics: [] },
    });
    assert.deepEqual(actions, []);
  });

  it('the preferred fixes of a whole file, applied at once, mend every line', async () => {
    for (const name of ['hints.asm', 'main.asm']) {
      const uri = project.uri(name);
      const lines = project.text(name).split('\n').length;
      const actions = await server.request(protocol.CodeActionRequest.type, {
        textDocument: { uri },
        range: { start: { line: 0, character: 0 }, end: { line: lines, character: 0 } },
        context: { diagnostics: server.diagnostics.get(uri) },
      });
      const preferred = actions.filter((a) => a.isPreferred);
      assert.ok(preferred.length >= 1, name);
      const fixed = applied(project.text(name), preferred.flatMap((a) => a.edit.changes[uri]));
      await server.change(uri, fixed);
      const after = await server.diagnosticsOf(uri, (d) => d.length === 0);
      assert.deepEqual(after.map((d) => d.message), [], `${name} after the fixes:\n${fixed}`);
    }
  });
});
