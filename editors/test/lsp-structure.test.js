// The call hierarchy and the folds of the language server, asked as VS Code asks them. The
// calls come from the targets the instructions were assembled with: a CALL in a macro's
// expansion, an RST that names no label, a routine in an included file called from the main
// file. Each case is a mark where the hierarchy is prepared and the calls expected, each as
// the routine and the marks of the places where it calls.
'use strict';

const assert = require('node:assert/strict');
const { describe, it, before, after } = require('node:test');
const { Project, Server, pathOf, protocol } = require('./support/lsp');

const files = {
  'main.asm': [
    '; main.asm calls the routines of io.inc',
    "define(`NEWLINE', `CALL    PUTC')dnl",
    '        .ORG    0',
    '$defStart[[START]]:  CALL    $callPrint[[PRINT]]',
    '        $callNewline[[NEWLINE]]',
    '        $rst38[[RST]]     38H',
    '$defStop[[STOP]]:   JR      $jrStop[[STOP]]',
    '        .ORG    38H',
    '$defIsr[[ISR]]:    CALL    $isrPutc[[PUTC]]',
    '        RETI',
    'include(io.inc)dnl',
    '',
  ],
  'io.inc': [
    '; io.inc: PRINT writes the text at HL up to its 0 byte',
    '$defPrint[[PRINT]]:  LD      A,(HL)',
    '        OR      A',
    '        RET     Z',
    '        CALL    $printPutc[[PUTC]]',
    '        INC     HL',
    '        JR      $jrPrint[[PRINT]]',
    '$defPutc[[PUTC]]:   OUT     (1),A',
    '        RET',
    '',
  ],
};

describe('the call hierarchy', () => {
  let project;
  let server;

  before(async () => {
    project = new Project(files);
    server = new Server({ cwd: project.dir });
    await server.initialize(project.dir);
    await server.open(project.uri('main.asm'), project.text('main.asm'));
    assert.deepEqual(await server.diagnosticsOf(project.uri('main.asm'), (d) => d.length === 0), []);
  });

  after(async () => {
    if (server) assert.deepEqual(await server.stop(), { code: 0, signal: null });
    if (project) project.remove();
  });

  const prepare = (mark) => server.request(protocol.CallHierarchyPrepareRequest.type, project.at(mark));
  const rangeOf = (mark) => project.location(mark).range;

  const prepared = [
    ['a call of a routine in an included file', 'callPrint', 'PRINT', 'defPrint'],
    ['a routine at its definition', 'defPutc', 'PUTC', 'defPutc'],
    ['an RST, which names no label: the routine at its target', 'rst38', 'ISR', 'defIsr'],
  ];
  for (const [name, mark, label, definition] of prepared) {
    it(`prepares ${name}`, async () => {
      const items = await prepare(mark);
      assert.equal(items.length, 1);
      assert.equal(items[0].name, label);
      assert.equal(items[0].kind, protocol.SymbolKind.Function);
      assert.equal(pathOf(items[0].uri), pathOf(project.location(definition).uri));
      assert.deepEqual(items[0].selectionRange, rangeOf(definition));
    });
  }

  // [name, the item's mark, the request, [[routine, marks of its calls]...]]
  const calls = [
    ['PRINT is called from START and from its own loop', 'defPrint', 'incoming',
      [['START', ['callPrint']], ['PRINT', ['jrPrint']]]],
    ['PUTC is called in a macro expansion, by ISR and by PRINT', 'defPutc', 'incoming',
      [['START', ['callNewline']], ['ISR', ['isrPutc']], ['PRINT', ['printPutc']]]],
    ['ISR is reached by RST 38H', 'defIsr', 'incoming', [['START', ['rst38']]]],
    ['START goes to PRINT, PUTC, ISR and STOP, ending at its JR', 'defStart', 'outgoing',
      [['PRINT', ['callPrint']], ['PUTC', ['callNewline']], ['ISR', ['rst38']], ['STOP', ['jrStop']]]],
    ['PRINT, past its RET Z, to its JR back', 'defPrint', 'outgoing',
      [['PUTC', ['printPutc']], ['PRINT', ['jrPrint']]]],
    ['PUTC calls nothing', 'defPutc', 'outgoing', []],
  ];
  for (const [name, mark, direction, expected] of calls) {
    it(name, async () => {
      const [item] = await prepare(mark);
      const type = direction === 'incoming' ? protocol.CallHierarchyIncomingCallsRequest.type
        : protocol.CallHierarchyOutgoingCallsRequest.type;
      const got = await server.request(type, { item });
      const other = direction === 'incoming' ? 'from' : 'to';
      assert.deepEqual(got.map((c) => [c[other].name, c.fromRanges]),
        expected.map(([routine, marks]) => [routine, marks.map(rangeOf)]));
    });
  }
});

describe('folding ranges', () => {
  const folded = {
    'fold.asm': [
      '$comment^; a header',
      '$commentEnd^; of two lines',
      "$define^define(`TWO', `nop",
      "$defineEnd^        nop')dnl",
      "$ifelse^ifelse(TWO, `nop",
      "        nop', `",
      "        halt', `",
      "$ifelseEnd^        ld a,2')",
      '        .SEGMENT DATA,8000H',
      '$data^        DATA',
      'BUF:    .DS     4',
      '$dataEnd^        .DB     1',
      '$code^        .CODE',
      '        NOP',
      '$codeEnd^        NOP',
      '',
    ],
  };

  it('fold comment blocks, a define, an ifelse and each segment', async () => {
    const project = new Project(folded);
    const server = new Server({ cwd: project.dir });
    try {
      await server.initialize(project.dir);
      const uri = project.uri('fold.asm');
      await server.open(uri, project.text('fold.asm'));
      assert.deepEqual(await server.diagnosticsOf(uri, (d) => d.length === 0), []);
      const got = await server.request(protocol.FoldingRangeRequest.type, { textDocument: { uri } });
      const line = (mark) => project.at(mark).position.line;
      const want = [
        ['comment', 'commentEnd', 'comment'], ['define', 'defineEnd'], ['ifelse', 'ifelseEnd'],
        ['data', 'dataEnd', 'region'], ['code', 'codeEnd', 'region'],
      ];
      assert.deepEqual(got.map((f) => [f.startLine, f.endLine, f.kind]),
        want.map(([start, end, kind]) => [line(start), line(end), kind]));
      assert.deepEqual(await server.stop(), { code: 0, signal: null });
    } finally {
      server.kill();
      project.remove();
    }
  });
});
