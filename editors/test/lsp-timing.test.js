// How long the code takes, as the server shows it: the hover of a statement (its size and the
// states of both CPUs), the sums of a selection (asm180/timing) and the inlay hints, on a
// routine with a loop, a conditional return, a macro and a CALL with a [t=N] comment. Every
// number is worked out by hand from the two CPUs' tables; the status bar's text from the
// answer, as the extension writes it.
'use strict';

const assert = require('node:assert/strict');
const { describe, it, before, after } = require('node:test');
const { Project, Server, hoverText, protocol } = require('./support/lsp');
const { timingStatus } = require('../timing');

// The addresses of the listing, and the states Z80/HD64180 of each instruction.
const files = {
  'copy.asm': [
    "define(`PAUSE', `        LD      B,$1",            // 0
    "$2:     DJNZ    $2')dnl",                          // 1
    '        .ORG    100H',                             // 2
    '$routine[[COPY:   LD      HL,SRC',                 // 3  0100  10  9
    '        LD      DE,DST',                           // 4  0103  10  9
    '        LD      C,4',                              // 5  0106   7  6
    '$loop[[NEXT:   LD      A,(HL)',                    // 6  0108   7  6
    '        OR      A',                                // 7  0109   4  4
    '        $retz^RET     Z',                          // 8  010A  5/11 5/10
    '        LD      (DE),A',                           // 9  010B   7  7
    '        INC     HL',                               // 10 010C   6  4
    '        INC     DE',                               // 11 010D   6  4
    '        $pause^PAUSE(3, WAIT)',                    // 12 010E   7  6, 0110 DJNZ 8/13 7/9
    '        DEC     C',                                // 13 0112   4  4
    '        JR      NZ,NEXT]]',                        // 14 0113  7/12 6/8
    '        $call^CALL    DONE            ; [t=40] the output', // 15 0115  17 16
    '        RET',                                      // 16 0118  10  9
    ']]DONE:   RET',                                    // 17 0119  10  9
    '        $ldir^LDIR',                               // 18 011A  16/21 12/14
    '        $mlt^MLT     DE',                          // 19 011C   -  17
    '$data[[SRC:    $db^.DB     1,2,3,0',               // 20 011E  data
    'DST:    .DB     0,0,0,0]]',                        // 21 0122  data
    '',
  ],
};

const allHints = { addresses: true, states: true, routineTotals: true };
const timingRequest = new protocol.RequestType('asm180/timing');

async function started(options) {
  const project = new Project(files);
  const server = new Server({ cwd: project.dir });
  await server.initialize(project.dir, options);
  await server.open(project.uri('copy.asm'), project.text('copy.asm'));
  await server.diagnosticsOf(project.uri('copy.asm'), (d) => d.length === 0);
  return { project, server };
}

async function stopped({ project, server }) {
  if (server) assert.deepEqual(await server.stop(), { code: 0, signal: null });
  if (project) project.remove();
}

describe('timings on a routine with a loop, a conditional return and a macro', () => {
  let s;
  before(async () => { s = await started({ initializationOptions: { inlayHints: allHints } }); });
  after(() => stopped(s));

  describe('hover on a statement: its size and the states of both CPUs', () => {
    const cases = [
      ['a conditional return, not taken and taken', 'retz',
        '010A: C8  ; 1 byte, Z80 5 (11 taken), HD64180 5 (10 taken)'],
      ['a call, whose [t=N] the hover leaves to the sums', 'call',
        '0115: CD 19 01  ; 3 bytes, Z80 17, HD64180 16'],
      ['a block instruction: its last pass and a pass that repeats', 'ldir',
        '011A: ED B0  ; 2 bytes, Z80 16 (21 repeating), HD64180 12 (14 repeating)'],
      ["an HD64180 instruction, which the Z80 has not", 'mlt',
        '011C: ED 5C  ; 2 bytes, not on the Z80, HD64180 17'],
      ['data, which takes no time', 'db', '011E: 01 02 03 00  ; 4 bytes'],
      ['a macro call: each statement of its expansion and their sum', 'pause',
        '010E: 06 03  ; 2 bytes, Z80 7, HD64180 6\n' +
        '0110: 10 FE  ; 2 bytes, Z80 8 (13 taken), HD64180 7 (9 taken)\n' +
        '; in all: 4 bytes, Z80 15 (20 with the last branch taken), HD64180 13 (15 with the last branch taken)'],
    ];
    for (const [name, mark, expected] of cases) {
      it(name, async () => {
        const text = hoverText(await s.server.request(protocol.HoverRequest.type, s.project.at(mark)));
        assert.ok(text.includes(expected), `${text}\nholds\n${expected}`);
      });
    }
  });

  describe('asm180/timing: the sums of a selection, every conditional branch not taken and the last one taken', () => {
    // [mark of the selection, statements, bytes, a conditional branch, Z80, HD64180]
    const cases = [
      // 10+10+7 +7+4+5+7+6+6 +7+8 +4+7 +(17+40)+10, and 12 for the JR NZ taken;
      // 9+9+6 +6+4+5+7+4+4 +6+7 +4+6 +(16+40)+9, and 8 for it. The selection ends at the start
      // of DONE's line, which it leaves out.
      ['the routine, to its RET', 'routine', 15, 25, true, [155, 160], [142, 144]],
      ['the loop, once round and once more with JR NZ going back', 'loop', 10, 13, true, [61, 66], [53, 55]],
      ['the line of a macro call (a cursor): LD B,n and DJNZ', 'pause', 2, 4, true, [15, 20], [13, 15]],
      ['an unconditional call, with its [t=40] in both sums', 'call', 1, 3, false, [57, 57], [56, 56]],
      ['data: bytes and no time', 'data', 2, 8, false, [0, 0], [0, 0]],
    ];
    for (const [name, mark, statements, bytes, conditionalBranch, z80, hd64180] of cases) {
      it(name, async () => {
        const { uri, range } = s.project.location(mark);
        const result = await s.server.request(timingRequest, { textDocument: { uri }, range });
        assert.deepEqual(result, {
          statements,
          bytes,
          conditionalBranch,
          z80: { notTaken: z80[0], lastTaken: z80[1], complete: true },
          hd64180: { notTaken: hd64180[0], lastTaken: hd64180[1], complete: true },
        });
      });
    }

    it("an HD64180 instruction leaves the Z80's sum incomplete", async () => {
      const result = await s.server.request(timingRequest, {
        textDocument: { uri: s.project.uri('copy.asm') },
        range: { start: { line: 18, character: 0 }, end: { line: 19, character: 16 } },
      });
      assert.deepEqual([result.z80.complete, result.hd64180], [false, { notTaken: 29, lastTaken: 29, complete: true }]);
    });
  });

  describe('inlay hints: the address and bytes, the states, and the total of a routine at its label', () => {
    // [line, the label of its hint: each kind in turn]
    const cases = [
      [3, '0100: 21 1E 01 · Z80 10, HD64180 9 · routine Z80 155/160, HD64180 142/144'],
      // From NEXT on: 7+4+5+7+6+6+7+8+4+7+57+10, the JR NZ taken 12; 6+4+5+7+4+4+6+7+4+6+56+9, 8.
      [6, '0108: 7E · Z80 7, HD64180 6 · routine Z80 128/133, HD64180 118/120'],
      [8, '010A: C8 · Z80 5/11, HD64180 5/10'],
      // The statements of an expansion together, without a [t=N] of theirs.
      [12, '010E: 06 03 10 FE · Z80 15/20, HD64180 13/15'],
      [14, '0113: 20 F3 · Z80 7/12, HD64180 6/8'],
      [15, '0115: CD 19 01 · Z80 17, HD64180 16'],
      [17, '0119: C9 · Z80 10, HD64180 9 · routine Z80 10, HD64180 9'],
      [18, '011A: ED B0 · Z80 16/21, HD64180 12/14'],
      [19, '011C: ED 5C · Z80 none, HD64180 17'],
      // A label of data begins no routine.
      [20, '011E: 01 02 03 00'],
      [2, undefined],
    ];
    let hints;
    before(async () => {
      hints = await s.server.request(protocol.InlayHintRequest.type, {
        textDocument: { uri: s.project.uri('copy.asm') },
        range: { start: { line: 0, character: 0 }, end: { line: 23, character: 0 } },
      });
    });
    for (const [line, label] of cases) {
      it(`line ${line + 1}`, () => {
        const text = s.project.text('copy.asm').split('\n')[line];
        const here = hints.filter((h) => h.position.line === line);
        assert.deepEqual(here.map((h) => h.label), label === undefined ? [] : [label]);
        for (const h of here) assert.equal(h.position.character, text.length, 'at the end of the line');
      });
    }

    it("a routine's tooltip says where it ends and what each sum is", () => {
      const [copy] = hints.filter((h) => h.position.line === 3);
      assert.equal(copy.tooltip, 'COPY to its return at copy.asm:17: 25 bytes, ' +
        'Z80 155 (160 with the last branch taken), HD64180 142 (144 with the last branch taken)');
    });

    it('only for the lines asked for', async () => {
      const some = await s.server.request(protocol.InlayHintRequest.type, {
        textDocument: { uri: s.project.uri('copy.asm') },
        range: { start: { line: 8, character: 0 }, end: { line: 9, character: 0 } },
      });
      assert.deepEqual([...new Set(some.map((h) => h.position.line))], [8, 9]);
    });
  });
});

describe('the timing settings', () => {
  it('no inlay hints until a kind is turned on, then that kind alone, on the CPU asm180.timing names', async () => {
    const s = await started({ settings: {} });
    try {
      const hints = async (line) => (await s.server.request(protocol.InlayHintRequest.type, {
        textDocument: { uri: s.project.uri('copy.asm') },
        range: { start: { line: 0, character: 0 }, end: { line: 23, character: 0 } },
      })).filter((h) => line === undefined || h.position.line === line).map((h) => h.label);
      assert.deepEqual(await hints(), []);
      // As VS Code tells a change: the server asks for the section again.
      s.server.settings = { timing: 'hd64180', inlayHints: { states: true } };
      const asked = s.server.configurationRequests.length;
      await s.server.notify(protocol.DidChangeConfigurationNotification.type, { settings: null });
      await s.server.until(() => s.server.configurationRequests.length > asked, 'the settings asked for');
      assert.deepEqual(await hints(8), ['HD64180 5/10']);
      assert.deepEqual(await hints(19), ['HD64180 17']);
      const text = hoverText(await s.server.request(protocol.HoverRequest.type, s.project.at('retz')));
      assert.ok(text.includes('010A: C8  ; 1 byte, HD64180 5 (10 taken)\n'), text);
    } finally {
      await stopped(s);
    }
  });
});

describe('the status bar', () => {
  const routine = {
    statements: 15,
    bytes: 25,
    conditionalBranch: true,
    z80: { notTaken: 155, lastTaken: 160, complete: true },
    hd64180: { notTaken: 142, lastTaken: 144, complete: true },
  };
  const cases = [
    ['both CPUs, with the last branch taken', routine, 'both', 'Z80 155/160 · HD64180 142/144 · 25 B'],
    ['the Z80 alone', routine, 'z80', 'Z80 155/160 · 25 B'],
    ['the HD64180 alone', routine, 'hd64180', 'HD64180 142/144 · 25 B'],
    ['no conditional branch: one sum', { ...routine, conditionalBranch: false }, 'both', 'Z80 155 · HD64180 142 · 25 B'],
    ['an instruction without a timing', { ...routine, z80: { ...routine.z80, complete: false } }, 'both',
      'Z80 ? · HD64180 142/144 · 25 B'],
  ];
  for (const [name, result, shown, text] of cases) {
    it(name, () => assert.equal(timingStatus(result, shown).text, text));
  }

  it('says what the numbers are in its tooltip, and hides without a statement', () => {
    assert.equal(timingStatus(routine, 'both').tooltip, '15 statements, 25 bytes\n' +
      'Z80: 155 states with every conditional branch not taken, 160 with the last one taken\n' +
      'HD64180: 142 states with every conditional branch not taken, 144 with the last one taken');
    assert.equal(timingStatus({ ...routine, statements: 0 }, 'both'), null);
    assert.equal(timingStatus(null, 'both'), null);
  });
});
