// How much each definition is used: the code lens above each label, equate, set symbol and
// macro with its references (those that textDocument/references gives), the definitions that
// nothing uses tagged unnecessary, and the workspace command that lists them. Two main files
// include lib.inc: a name of it that only the other uses is used.
'use strict';

const assert = require('node:assert/strict');
const { describe, it, before, after } = require('node:test');
const { Project, Server, locations, pathOf, protocol } = require('./support/lsp');

// A location by the start of its range: a mark at a macro call is a point.
const startOf = (l) => `${pathOf(l.uri)}:${l.range.start.line}:${l.range.start.character}`;
const byStart = (a, b) => a.range.start.line - b.range.start.line || a.range.start.character - b.range.start.character;

const files = {
  'main.asm': [
    'include(lib.inc)dnl',
    "define(`$defShow[[SHOW]]', `CALL    PRINT')dnl",
    "define(`$defTwice[[TWICE]]', `SHOW",
    "        SHOW')dnl",
    "define(`$defNever[[NEVER]]', `NOP')dnl",
    "define(`$defEntry[[ENTRY]]', `$1:  NOP')dnl",
    '        .SEGMENT DATA,8000H',
    '        .CODE',
    '        .ORG    100H',
    '$defStart[[START]]:  $callTwice^TWICE',
    '        LD      A,$useLimit[[LIMIT]]',
    '        JP      $useStart1[[START]]',
    '$defIdle[[IDLE]]:   HALT',
    '$defPrint[[PRINT]]:  RET',
    '        .SET    $defStep[[STEP]],1',
    '        $callEntry^ENTRY(HERE)',
    '        .END    $useStart2[[START]]',
    '',
  ],
  'lib.inc': [
    '        .EQU    $defLimit[[LIMIT]],10',
    '        .EQU    $defSpare[[SPARE]],20',
    '        .EQU    $defFromTwo[[FROMTWO]],3',
    '',
  ],
  'two.asm': [
    'include(lib.inc)dnl',
    '        LD      A,$useFromTwo[[FROMTWO]]',
    '',
  ],
};

const tagging = {
  textDocument: {
    publishDiagnostics: { relatedInformation: true, tagSupport: { valueSet: [1, 2] } },
    hover: { contentFormat: ['plaintext'] },
    codeLens: {},
    references: {},
  },
  workspace: { configuration: true, codeLens: { refreshSupport: false } },
};

describe('code lens, unused definitions and their list, on two main files that include one', () => {
  let project;
  let server;

  before(async () => {
    project = new Project(files);
    server = new Server({ cwd: project.dir });
    await server.initialize(project.dir, { capabilities: tagging });
    await server.open(project.uri('main.asm'), project.text('main.asm'));
    await server.diagnosticsOf(project.uri('main.asm'), (d) => d.length > 0);
  });

  after(async () => {
    if (server) assert.deepEqual(await server.stop(), { code: 0, signal: null });
    if (project) project.remove();
  });

  describe('code lens: the references above each definition', () => {
    // [mark of the definition, title, marks of its references]
    const cases = [
      ['defStart', '2 references', ['useStart1', 'useStart2']],
      ['defTwice', '1 reference', ['callTwice']],
      // SHOW is called in TWICE's text only; PRINT in SHOW's, both calls at TWICE's call.
      ['defShow', '0 references, 2 calls in macro text', []],
      ['defPrint', '1 reference', ['callTwice']],
      ['defNever', '0 references', []],
      ['defEntry', '1 reference', ['callEntry']],
      ['defIdle', '0 references', []],
      ['defStep', '0 references', []],
      ['defLimit', '1 reference', ['useLimit']],
      ['defSpare', '0 references', []],
      // Only the other main file uses it.
      ['defFromTwo', '1 reference', ['useFromTwo']],
    ];
    const lenses = new Map();
    before(async () => {
      for (const file of ['main.asm', 'lib.inc']) {
        lenses.set(file, await server.request(protocol.CodeLensRequest.type,
          { textDocument: { uri: project.uri(file) } }));
      }
    });
    for (const [mark, title, references] of cases) {
      it(`${mark}: ${title}`, async () => {
        const { name } = project.mark(mark);
        const { range } = project.location(mark);
        const lens = lenses.get(name).find((l) => l.range.start.line === range.start.line &&
          l.range.start.character === range.start.character);
        assert.ok(lens, `a lens at ${name}:${range.start.line + 1}`);
        assert.deepEqual(lens.range, range);
        assert.equal(lens.command.title, title);
        // A click on the lens asks for the references at the definition, as the extension does.
        if (references.length > 0) {
          assert.equal(lens.command.command, 'asm180.showReferences');
          assert.deepEqual(lens.command.arguments, [project.uri(name), range.start]);
          const [uri, position] = lens.command.arguments;
          const found = await server.request(protocol.ReferencesRequest.type,
            { textDocument: { uri }, position, context: { includeDeclaration: false } });
          assert.deepEqual(locations(found).map(startOf).sort(), references.map((m) => startOf(project.location(m))).sort());
        } else {
          assert.equal(lens.command.command, '');
        }
      });
    }

    it('one lens for each definition, none for a segment or a name that macro text defines', () => {
      assert.equal(lenses.get('main.asm').length, 8);
      assert.equal(lenses.get('lib.inc').length, 3);
    });
  });

  describe('what nothing uses', () => {
    it('is tagged unnecessary in an open document, as a hint', async () => {
      await server.open(project.uri('lib.inc'), project.text('lib.inc'));
      // Once the messages are those expected, the first of them given.
      const unused = async (file, count, first) => [...await server.diagnosticsOf(project.uri(file),
        (d) => d.length === count && [...d].sort(byStart)[0].message === first)].sort(byStart).map((d) => {
        assert.equal(d.severity, protocol.DiagnosticSeverity.Hint);
        assert.deepEqual(d.tags, [protocol.DiagnosticTag.Unnecessary]);
        return [d.message, d.range];
      });
      const expect = (file, entries) => entries.map(([message, mark]) => {
        assert.equal(project.mark(mark).name, file);
        return [message, project.location(mark).range];
      });
      assert.deepEqual(await unused('main.asm', 3, 'macro NEVER is not used'), expect('main.asm', [
        ['macro NEVER is not used', 'defNever'],
        ['label IDLE is not used', 'defIdle'],
        ['set symbol STEP is not used', 'defStep'],
      ]));
      assert.deepEqual(await unused('lib.inc', 1, 'equate SPARE is not used'),
        expect('lib.inc', [['equate SPARE is not used', 'defSpare']]));
      // A use in the other main file makes it used, and the tag goes.
      const two = project.text('two.asm').replace('FROMTWO', 'SPARE');
      await server.open(project.uri('two.asm'), two);
      assert.deepEqual(await unused('lib.inc', 1, 'equate FROMTWO is not used'),
        expect('lib.inc', [['equate FROMTWO is not used', 'defFromTwo']]));
      await server.change(project.uri('two.asm'), project.text('two.asm'));
      assert.deepEqual(await unused('lib.inc', 1, 'equate SPARE is not used'),
        expect('lib.inc', [['equate SPARE is not used', 'defSpare']]));
    });

    it('is listed by the command asm180.unusedDefinitions, file by file in the order of the text, a name that macro text defines at its call', async () => {
      const found = await server.request(protocol.ExecuteCommandRequest.type,
        { command: 'asm180.unusedDefinitions', arguments: [] });
      const byFile = (file) => found.filter((d) => d.location.uri === project.uri(file));
      assert.deepEqual(byFile('lib.inc').map((d) => [d.name, d.containerName]), [['SPARE', 'equate']]);
      assert.deepEqual(byFile('main.asm').map((d) => [d.name, d.containerName, d.location.range]), [
        ['NEVER', 'macro', project.location('defNever').range],
        ['IDLE', 'label', project.location('defIdle').range],
        ['STEP', 'set symbol', project.location('defStep').range],
        // At the name of the call, ENTRY.
        ['HERE', 'label', { start: project.at('callEntry').position,
          end: { ...project.at('callEntry').position, character: project.at('callEntry').position.character + 5 } }],
      ]);
      assert.equal(found.length, 5);
    });

    it('leaves unused a segment and a name that macro text defines untagged', async () => {
      const tagged = (await server.diagnosticsOf(project.uri('main.asm'), () => true)).map((d) => d.message);
      assert.ok(!tagged.some((m) => /DATA|HERE|ENTRY/.test(m)), tagged.join('\n'));
    });

    it('the server offers the command, and refuses another', async () => {
      assert.deepEqual(server.capabilities.executeCommandProvider.commands, ['asm180.unusedDefinitions']);
      await assert.rejects(server.request(protocol.ExecuteCommandRequest.type, { command: 'asm180.nothing' }),
        (error) => error.code === protocol.ErrorCodes.InvalidParams);
    });
  });
});

describe('a client that shows no tags', () => {
  it('gets no diagnostics for what nothing uses', async () => {
    const project = new Project(files);
    const server = new Server({ cwd: project.dir });
    try {
      await server.initialize(project.dir);
      await server.open(project.uri('main.asm'), project.text('main.asm'));
      assert.deepEqual(await server.diagnosticsOf(project.uri('main.asm'), () => true), []);
      assert.deepEqual(await server.stop(), { code: 0, signal: null });
    } finally {
      server.kill();
      project.remove();
    }
  });
});
