// What the macro phase did, as the language server shows it: the semantic tokens of a source
// with every kind and both branches of an ifelse, the text left out as inactive regions, the
// expansion of a statement and the listing view of a file. The answers are worked out by hand
// from the sources below (their columns, and the listing's layout of line number, address
// field and code field).
'use strict';

const assert = require('node:assert/strict');
const { describe, it, before, after } = require('node:test');
const { Project, Server, protocol } = require('./support/lsp');

const request = (method) => new protocol.RequestType(method);

const files = {
  'main.asm': [
    "$left1[[define(`LOAD', `LD      A,$1')dnl",
    ']]        .SEGMENT DATA,8000H',
    '        .CODE',
    '        .EQU    PORT,10H',
    '        .SET    STEP,2',
    // STEP is no macro: the pair does not match, and the last argument is taken.
    "$onIfelse^ifelse(STEP,2,$left2[[`        NOP']],`        HALT')",
    "ifelse(a,a,`        RLCA',$left3[[`        RRCA']])",
    '$onLoad^START:  LOAD(PORT)',
    '        $onOut^OUT     (PORT),A ; port',
    '        AND     MASK',
    "        .DB     \"ab\",'c'",
    '        JR      NZ,START',
    '        DATA',
    '        .EQU    MASK,1 SHL 3',
    "$onDefine^$left4[[define(`TWO', `NOP",
    "        $1')]]",
    '        $onTwo^TWO(',
    '$onHalt^HALT)',
    '        .END',
    '',
  ],
};

// The tokens as "line:column text type modifiers", from 1.
function decode(data, legend, text) {
  const lines = text.split('\n');
  const out = [];
  let line = 0;
  let character = 0;
  for (let k = 0; k < data.length; k += 5) {
    line += data[k];
    character = data[k] === 0 ? character + data[k + 1] : data[k + 1];
    const modifiers = legend.tokenModifiers.filter((_, bit) => data[k + 4] & (1 << bit));
    out.push(`${line + 1}:${character + 1} ${lines[line].substr(character, data[k + 2])} ` +
      `${legend.tokenTypes[data[k + 3]]}${modifiers.map((m) => ` ${m}`).join('')}`);
  }
  return out;
}

describe('what the macro phase did', () => {
  let project;
  let server;
  let legend;
  const inactive = new Map();
  const uri = () => project.uri('main.asm');

  before(async () => {
    project = new Project(files);
    server = new Server({ cwd: project.dir });
    server.connection.onNotification('textDocument/inactiveRegions', (params) => {
      inactive.set(params.textDocument.uri, params.regions);
      server.wake();
    });
    const capabilities = {
      textDocument: {
        semanticTokens: { requests: { full: true, range: true } },
        inactiveRegionsCapabilities: { inactiveRegions: true },
      },
    };
    const result = await server.initialize(project.dir, { capabilities });
    legend = result.capabilities.semanticTokensProvider.legend;
    assert.equal(result.capabilities.inactiveRegionsProvider, true);
    await server.open(uri(), project.text('main.asm'));
  });

  after(async () => {
    if (server) assert.deepEqual(await server.stop(), { code: 0, signal: null });
    if (project) project.remove();
  });

  it('gives every token the kind the run gave it, and marks what a macro produced', async () => {
    const tokens = await server.request(protocol.SemanticTokensRequest.type, { textDocument: { uri: uri() } });
    assert.deepEqual(decode(tokens.data, legend, project.text('main.asm')), [
      '1:1 define builtin', '1:9 LOAD macro definition', '1:27 $1 parameter', '1:31 dnl builtin',
      '2:9 .SEGMENT directive', '2:18 DATA segment definition', '2:23 8000H number',
      '3:9 .CODE directive',
      '4:9 .EQU directive', '4:17 PORT equate definition', '4:22 10H number',
      '5:9 .SET directive', '5:17 STEP setSymbol definition', '5:22 2 number',
      // The branch taken reaches the assembler through the built-in.
      '6:1 ifelse builtin', '6:38 HALT instruction produced',
      '7:1 ifelse builtin', '7:21 RLCA instruction produced',
      // The label is copied; the argument is produced where the call writes it.
      '8:1 START label definition', '8:9 LOAD macro', '8:14 PORT equate produced',
      '9:9 OUT instruction', '9:18 PORT equate', '9:24 A register', '9:26 ; port comment',
      '10:9 AND instruction', '10:17 MASK equate',
      '11:9 .DB directive', '11:17 "ab" string', "11:22 'c' string",
      '12:9 JR instruction', '12:17 NZ register', '12:20 START label',
      '13:9 DATA segment',
      '14:9 .EQU directive', '14:17 MASK equate definition', '14:22 1 number',
      '14:24 SHL operator', '14:28 3 number',
      '15:1 define builtin', '15:9 TWO macro definition', '16:9 $1 parameter',
      '17:9 TWO macro', '18:1 HALT instruction produced',
      '19:9 .END directive',
    ]);
    // A range gives the tokens that it touches.
    const range = { start: { line: 7, character: 10 }, end: { line: 8, character: 9 } };
    const some = await server.request(protocol.SemanticTokensRangeRequest.type,
      { textDocument: { uri: uri() }, range });
    assert.deepEqual(decode(some.data, legend, project.text('main.asm')),
      ['8:9 LOAD macro', '8:14 PORT equate produced', '9:9 OUT instruction']);
  });

  it('dims what the macro phase left out: the defines, dnl and the branches not taken', async () => {
    const regions = await server.until(() => inactive.get(uri()), 'the inactive regions');
    const want = ['left1', 'left2', 'left3', 'left4'].map((mark) => project.location(mark).range);
    assert.deepEqual(regions, want);
  });

  describe('the expansion of a statement', () => {
    const cases = [
      { name: 'a macro call', at: 'onLoad', lines: ['START:  LD      A,PORT'] },
      { name: 'the branch that ifelse takes', at: 'onIfelse', lines: ['        HALT'] },
      { name: 'a line copied as it is', at: 'onOut', lines: ['        OUT     (PORT),A ; port'] },
      { name: 'a define, which makes nothing', at: 'onDefine', lines: [] },
      { name: 'a call over two lines, from its first', at: 'onTwo', lines: ['        NOP', '        HALT'] },
      { name: 'the same from its second', at: 'onHalt', lines: ['        NOP', '        HALT'], from: 'onTwo' },
    ];
    for (const c of cases) {
      it(c.name, async () => {
        const answer = await server.request(request('asm180/expansion'), project.at(c.at));
        assert.deepEqual(answer.lines.map((l) => l.text), c.lines);
        assert.equal(answer.text, c.lines.map((l) => `${l}\n`).join(''));
        assert.equal(answer.range.start.line, project.at(c.from || c.at).position.line);
      });
    }
  });

  it('lays the listing out beside the lines of a file', async () => {
    const listed = new Project({
      'list.asm': [
        '        .ORG    100H',
        "define(`TWICE', `NOP",
        "        NOP')dnl",
        '        .EQU    N,12H',
        '        TWICE',
        '        .DB     1,2,3,4,5,6,7,8,9',
        '',
      ],
    }, `${project.dir}/listed`);
    const file = listed.uri('list.asm');
    await server.open(file, listed.text('list.asm'));
    const answer = await server.request(request('asm180/listing'), { textDocument: { uri: file } });
    // Line number, address field, code field of 16 positions, then the text from position
    // 30; a line a macro made is marked "+" before it, a further line of code stands alone.
    assert.equal(answer.text, [
      '000001 0100                          .ORG    100H',
      "000002                       define(`TWICE', `NOP",
      "000003                               NOP')dnl",
      '000004 0012                          .EQU    N,12H',
      '000005                               TWICE',
      '       0100 00              +        NOP',
      '       0101 00              +        NOP',
      '000006 0102 0102030405060708         .DB     1,2,3,4,5,6,7,8,9',
      '       010A 09',
      '',
    ].join('\n'));
    await server.closeDocument(file);
  });
});
