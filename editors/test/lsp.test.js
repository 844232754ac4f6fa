// The language server, asm180 --lsp, driven over standard input and output by the protocol
// library that VS Code's client is built on, on the project of support/project.js. Each
// feature is a table of cases: a mark in the project where the request stands, and what the
// answer must hold, worked out from the project's text (its listing, by hand).
'use strict';

const assert = require('node:assert/strict');
const { describe, it, before, after } = require('node:test');
const {
  Project, Server, hoverText, locations, editsOf, pathOf, protocol,
} = require('./support/lsp');
const { files } = require('./support/project');

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
// A value in hexadecimal as a hover may write it: 0100H, 100H, 0x100, $0100, or four digits
// as the listing has them (0100); never bare digits shorter than that, which could be decimal.
const hex = (digits) => {
  const short = digits.replace(/^0+(?=.)/, '');
  const four = short.padStart(4, '0');
  return new RegExp(`(?<![0-9A-Za-z])(?:(?:0x|\\$)0*${short}H?|0*${short}H|${four})(?![0-9A-Za-z])`, 'i');
};
const decimal = (n) => new RegExp(`(?<![0-9A-Za-z.$])${n}(?![0-9A-Za-z])`);
// "main.asm:6", "main.asm, line 6", "line 6 of main.asm".
const definedAt = (file, line) =>
  new RegExp(`${escape(file)}\\D{0,10}\\b${line}\\b|line ${line}\\D{0,12}${escape(file)}`);
// "used 2 times", "2 uses", "uses: 2", and "used once", "used twice".
const usedTimes = (n) => {
  const count = [n, ['', 'once', 'twice'][n]].filter(Boolean).join('|');
  return new RegExp(`used\\D{0,12}\\b(${count})\\b|\\b${n}\\s+(uses?|times?|references?)\\b|` +
    `\\b(uses?|references?)\\W{0,3}${n}\\b`, 'i');
};

// The marks of a project as locations, for comparing with answers: a range mark compares its
// range, a point mark (a place at a macro call, whose extent the server chooses) its start.
function sameLocation(project, mark, location) {
  const want = project.location(mark);
  if (pathOf(location.uri) !== pathOf(want.uri)) return false;
  const { start, end } = want.range;
  const isPoint = start.line === end.line && start.character === end.character;
  return isPoint ? deepEqual(location.range.start, start) : deepEqual(location.range, want.range);
}

function deepEqual(a, b) {
  try {
    assert.deepEqual(a, b);
    return true;
  } catch {
    return false;
  }
}

// The marks that a list of locations matches, each location once and each mark once; the
// places that match no mark are given by file:line:character. A candidate "a|b" is either
// mark (a macro's define, whose call or whose name a definition may point at).
function marksOf(project, found, candidates) {
  const matched = new Set();
  for (const location of found) {
    const mark = candidates.find((m) => m.split('|').some((one) => sameLocation(project, one, location)));
    matched.add(mark || `${pathOf(location.uri)}:${location.range.start.line + 1}:` +
      `${location.range.start.character + 1}-${location.range.end.line + 1}:${location.range.end.character + 1}`);
  }
  return [...matched].sort();
}

// The reason of a refusal: the message of an error answer, or of a window/showMessage that
// comes with an answer of null.
async function refusal(server, request) {
  const shown = server.messages.length;
  let result;
  try {
    result = await request;
  } catch (error) {
    assert.ok(error instanceof protocol.ResponseError, String(error));
    assert.ok(error.message.length > 0, 'a refusal gives its reason');
    return error.message;
  }
  assert.equal(result, null, `refused, but the answer was ${JSON.stringify(result)}`);
  const message = await server.until(() => server.messages.slice(shown).find((m) => m.type <= 2),
    'the reason of the refusal');
  return message.message;
}

describe('the language server on a project of three files', () => {
  let project;
  let server;
  const mainUri = () => project.uri('main.asm');

  before(async () => {
    project = new Project(files);
    server = new Server({ cwd: project.dir });
    const { capabilities } = await server.initialize(project.dir);
    assert.equal(capabilities.positionEncoding ?? 'utf-16', 'utf-16');
    await server.open(mainUri(), project.text('main.asm'));
  });

  after(async () => {
    if (server) assert.deepEqual(await server.stop(), { code: 0, signal: null });
    if (project) project.remove();
  });

  describe('diagnostics, each published once for the file it is in', () => {
    const cases = [
      {
        name: 'an error in a file included two deep, with its hint and its include chain',
        file: 'io.inc',
        expect: [{
          at: 'errOrg',
          message: ['undefined opcode', "did you mean '.ORG'?"],
          related: [{ at: 'incIo', message: /includ/i }, { at: 'incDefs', message: /includ/i }],
        }],
      },
      {
        name: "an error in a macro's expansion, at the call, with the define as related information",
        file: 'main.asm',
        expect: [{
          at: 'callLoada',
          message: ['expression must be in range -128 to 255'],
          related: [{ at: 'defLoada', message: /^in expansion of macro 'LOADA'$/ }],
        }],
      },
      { name: 'none in the file of the macros', file: 'defs.inc', expect: [] },
    ];
    for (const c of cases) {
      it(c.name, async () => {
        const uri = project.uri(c.file);
        // A file without diagnostics need not have been published (the cases before it have
        // waited for the run); one with them is waited for.
        const got = (c.expect.length === 0 ? server.diagnostics.get(uri)
          : await server.diagnosticsOf(uri, (d) => d.length === c.expect.length)) || [];
        assert.equal(got.length, c.expect.length, JSON.stringify(got, null, 1));
        c.expect.forEach((want, k) => {
          const d = got[k];
          assert.deepEqual(d.range.start, project.at(want.at).position, d.message);
          assert.equal(d.severity, protocol.DiagnosticSeverity.Error);
          assert.ok(d.message.startsWith(want.message[0]), d.message);
          for (const text of want.message) assert.ok(d.message.includes(text), `${d.message} says ${text}`);
          const related = d.relatedInformation || [];
          // The related information of the case, in order; besides it only include chains.
          let next = 0;
          for (const r of related) {
            const w = want.related[next];
            const place = w && project.at(w.at);
            if (w && pathOf(r.location.uri) === pathOf(place.textDocument.uri) &&
                r.location.range.start.line === place.position.line && w.message.test(r.message)) {
              next += 1;
            } else {
              assert.match(r.message, /includ/i, `unexpected related information ${JSON.stringify(r)}`);
            }
          }
          assert.equal(next, want.related.length,
            `${JSON.stringify(related, null, 1)} holds ${JSON.stringify(want.related)}`);
        });
      });
    }
  });

  describe('hover', () => {
    const cases = [
      ['a label: its kind, value, definition and uses', 'useStart1',
        [/label/i, hex('0100'), decimal(256), definedAt('main.asm', 6), usedTimes(2)]],
      ['a label at its definition', 'defWait',
        [/label/i, hex('0126'), decimal(294), definedAt('main.asm', 20), usedTimes(2)]],
      ['an equate of a file included two deep', 'useCount',
        [/equate/i, hex('000A'), decimal(10), definedAt('io.inc', 5), usedTimes(1)]],
      ['a set symbol, with the value it has at its first use', 'useStep1',
        [/set/i, hex('07'), decimal(7), definedAt('main.asm', 10)]],
      ['the same set symbol at its second use', 'useStep2', [/set/i, hex('012C'), decimal(300)]],
      ['a segment, whose value is its base', 'useData', [/segment/i, hex('8000'), decimal(32768)]],
      ['a call of a macro that calls another: its define and its body', 'callNewline',
        [/macro/i, definedAt('defs.inc', 6), /PUTCH\(13\)/]],
      ['a call of a macro with two parameters', 'callEntry',
        [/macro/i, definedAt('defs.inc', 9), /\$1:\s+LD\s+A,\$2/]],
      ['a statement: its address and its bytes', 'ldCount', [hex('0103'), /3E[\s,]*0A/i]],
    ];
    for (const [name, mark, patterns] of cases) {
      it(name, async () => {
        const text = hoverText(await server.request(protocol.HoverRequest.type, project.at(mark)));
        for (const pattern of patterns) assert.match(text, pattern);
      });
    }
  });

  describe('go to definition', () => {
    const cases = [
      ['a label used later in its file', 'useStart1', ['defStart']],
      ['a backward jump to a label', 'useWait2', ['defWait']],
      ['an equate of a file included two deep', 'useCount', ['defCount']],
      ['a set symbol, to a definition of it', 'useStep2', ['defStep2'], ['defStep1']],
      ['a segment', 'useData', ['defData']],
      ['a call of a macro, to its define', 'callNewline', ['defNewline|nameNewline']],
      ['a label that a macro defines, to the call that produced it', 'useAgain', ['callEntry']],
      ['the file name of include(), to the file', 'linkIo', ['io.inc']],
    ];
    for (const [name, mark, expected, alsoAllowed = []] of cases) {
      it(name, async () => {
        const found = locations(await server.request(protocol.DefinitionRequest.type, project.at(mark)));
        if (expected[0].includes('.')) {
          assert.deepEqual(found.map((l) => [pathOf(l.uri), l.range.start]),
            [[project.path(expected[0]), { line: 0, character: 0 }]]);
          return;
        }
        const got = marksOf(project, found, [...expected, ...alsoAllowed]);
        for (const m of expected) assert.ok(got.includes(m), `${got} holds ${m}`);
        for (const m of got) assert.ok([...expected, ...alsoAllowed].includes(m), `${m} is unexpected`);
      });
    }
  });

  it('document links: the names in include() lead to their files', async () => {
    for (const [file, mark, target] of [['main.asm', 'linkDefs', 'defs.inc'], ['defs.inc', 'linkIo', 'io.inc']]) {
      let links = await server.request(protocol.DocumentLinkRequest.type,
        { textDocument: { uri: project.uri(file) } });
      links = await Promise.all(links.map((l) =>
        (l.target ? l : server.request(protocol.DocumentLinkResolveRequest.type, l))));
      assert.equal(links.length, 1, JSON.stringify(links));
      const { range } = project.location(mark);
      const link = links[0];
      assert.equal(link.range.start.line, range.start.line);
      assert.ok(link.range.start.character <= range.start.character &&
        link.range.end.character >= range.end.character, `${JSON.stringify(link.range)} holds the name`);
      assert.equal(pathOf(link.target), project.path(target));
    }
  });

  describe('references, with the uses in macro text at their calls', () => {
    const cases = [
      ['a label', 'useStart1', true, ['defStart', 'useStart1', 'useStart2']],
      ['a label, without its definition', 'useStart1', false, ['useStart1', 'useStart2']],
      ['an equate used only in the expansions of a macro that another calls', 'defConsole', true,
        ['callNewline', 'callPutch', 'defConsole']],
      ['an equate of another file', 'useCount', true, ['defCount', 'useCount']],
      ['a set symbol set twice', 'useStep1', true, ['defStep1', 'defStep2', 'useStep1', 'useStep2']],
    ];
    for (const [name, mark, includeDeclaration, expected] of cases) {
      it(name, async () => {
        const found = await server.request(protocol.ReferencesRequest.type,
          { ...project.at(mark), context: { includeDeclaration } });
        assert.deepEqual(marksOf(project, locations(found), expected), [...expected].sort());
      });
    }
  });

  describe('document highlights, in the file of the cursor', () => {
    const cases = [
      ['a set symbol', 'useStep2', ['defStep1', 'defStep2', 'useStep1', 'useStep2']],
      ['a label', 'useWait1', ['defWait', 'useWait1', 'useWait2']],
      ['an equate used only in another file', 'defConsole', ['defConsole']],
    ];
    for (const [name, mark, expected] of cases) {
      it(name, async () => {
        const at = project.at(mark);
        const found = await server.request(protocol.DocumentHighlightRequest.type, at);
        const got = marksOf(project, found.map((h) => ({ uri: at.textDocument.uri, range: h.range })), expected);
        assert.deepEqual(got, [...expected].sort());
      });
    }
  });

  describe('rename', () => {
    it('prepareRename gives the name under the cursor', async () => {
      const result = await server.request(protocol.PrepareRenameRequest.type, project.at('useStart1'));
      assert.ok(result, 'START can be renamed');
      assert.deepEqual(result.range || result, project.location('useStart1').range);
    });

    const cases = [
      ['an equate, in the file that defines it and in the one that uses it', 'useCount', 'TOTAL',
        { 'io.inc': ['defCount'], 'main.asm': ['useCount'] }],
      ['a set symbol, at both definitions and both uses', 'defStep1', 'STRIDE',
        { 'main.asm': ['defStep1', 'useStep1', 'defStep2', 'useStep2'] }],
      ['a label, at its definition and every use', 'defStart', 'BEGIN',
        { 'main.asm': ['defStart', 'useStart1', 'useStart2'] }],
    ];
    for (const [name, mark, newName, expected] of cases) {
      it(name, async () => {
        const edit = await server.request(protocol.RenameRequest.type, { ...project.at(mark), newName });
        const want = {};
        for (const [file, marks] of Object.entries(expected)) {
          want[project.path(file)] = marks.map((m) => ({ range: project.location(m).range, newText: newName }));
        }
        assert.deepEqual(editsOf(edit), want);
      });
    }

    const refusals = [
      ['a label that macro text defines', 'useAgain', 'AGAIN2', /macro/i],
      ['an equate that macro text uses', 'defConsole', 'PORT', /macro/i],
      ['a name to a register', 'useCount', 'HL', /reserved/i],
      ['a name to a mnemonic, in lower case', 'useCount', 'nop', /reserved/i],
      ['a name to a directive', 'useCount', '.ORG', /reserved/i],
      ['a name to one that another name is after its eighth character', 'useCount', 'BUFFERSZ2', /BUFFERSZ/],
      ['a name to another name in other case', 'useCount', 'ready', /READY/i],
      ['a name to no name at all', 'useCount', '9LIVES', /./],
      ['a macro', 'callNewline', 'CRLF', /./],
    ];
    for (const [name, mark, newName, reason] of refusals) {
      it(`refuses ${name}, and says why`, async () => {
        const message = await refusal(server,
          server.request(protocol.RenameRequest.type, { ...project.at(mark), newName }));
        assert.match(message, reason);
      });
    }

    for (const [name, mark] of [['macro text', 'useAgain'], ['macro text', 'defConsole'], ['a macro', 'callNewline']]) {
      it(`prepareRename refuses what ${name} makes or uses (${mark})`, async () => {
        const answer = server.request(protocol.PrepareRenameRequest.type, project.at(mark));
        let result;
        try {
          result = await answer;
        } catch (error) {
          assert.ok(error instanceof protocol.ResponseError && error.message.length > 0, String(error));
          return;
        }
        assert.equal(result, null);
      });
    }
  });

  describe('document symbols', () => {
    const cases = [
      ['main.asm', ['defData', 'defStart', 'defStep1', 'defWait', 'defBuffer', 'defStack']],
      ['defs.inc', ['defPuta', 'defPutch', 'defNewline', 'defLoada', 'defEntry']],
      ['io.inc', ['defConsole', 'defStatus', 'defReady', 'defCount', 'defBufsz']],
    ];
    const nameOf = (mark) => {
      const { name, start, end } = project.mark(mark);
      if (start !== end) return project.text(name).slice(start, end);
      return /`(\w+)'/.exec(project.text(name).slice(start))[1];
    };
    for (const [file, marks] of cases) {
      it(`of ${file}: each name it defines, at its line`, async () => {
        const symbols = await server.request(protocol.DocumentSymbolRequest.type,
          { textDocument: { uri: project.uri(file) } });
        const flat = symbols.flatMap(function all(s) { return [s, ...(s.children || []).flatMap(all)]; });
        for (const s of flat) {
          assert.ok(s.kind >= 1 && s.kind <= 26, `${s.name} has a symbol kind`);
          if (s.location) assert.equal(pathOf(s.location.uri), project.path(file));
        }
        const lineOf = (s) => (s.selectionRange || s.location.range).start.line;
        const got = new Map();
        for (const s of flat) got.set(s.name, [...(got.get(s.name) || []), lineOf(s)]);
        for (const mark of marks) {
          const name = nameOf(mark);
          assert.ok(got.has(name), `${[...got.keys()]} holds ${name}`);
          assert.ok(got.get(name).includes(project.at(mark).position.line), `${name} at its line`);
        }
        assert.ok(!got.has('COUNT') || file === 'io.inc', 'only the names the file defines');
      });
    }
  });

  describe('workspace symbols', () => {
    const cases = [
      ['ST', { START: 'defStart', STACK: 'defStack', STATUS: 'defStatus', STEP: 'defStep1' }, ['WAIT', 'COUNT']],
      ['NEWL', { NEWLINE: 'defNewline' }, ['PUTCH']],
    ];
    for (const [query, expected, absent] of cases) {
      it(`'${query}' finds the names of every file that hold it`, async () => {
        const symbols = await server.request(protocol.WorkspaceSymbolRequest.type, { query });
        for (const [name, mark] of Object.entries(expected)) {
          const s = symbols.find((x) => x.name === name);
          assert.ok(s, `${symbols.map((x) => x.name)} holds ${name}`);
          const want = project.at(mark);
          assert.equal(pathOf(s.location.uri), pathOf(want.textDocument.uri));
          if (s.location.range) assert.equal(s.location.range.start.line, want.position.line);
        }
        for (const name of absent) assert.ok(!symbols.some((x) => x.name === name), `not ${name}`);
      });
    }
  });

  describe('completion', () => {
    const labelsOf = (result) => (Array.isArray(result) ? result : result.items);
    const cases = [
      ['the operation of a statement: instructions, directives, macros and built-ins', 'complOp',
        ['LD', 'OUT0', 'MLT', '.ORG', '.DB', 'NEWLINE', 'PUTCH', 'define', 'include'], []],
      ['an operand: registers and symbols, no instructions', 'complArg',
        ['A', 'HL', 'IX', 'COUNT', 'START', 'STEP'], ['LDIR', 'NOP', '.ORG']],
      ['the operand of a conditional jump: the conditions', 'complCond',
        ['Z', 'NZ', 'C', 'NC', 'WAIT'], ['LDIR']],
      ['the argument of include(): the files beside the including one', 'complInc',
        ['defs.inc', 'io.inc'], ['LD', 'COUNT']],
    ];
    for (const [name, mark, present, absent] of cases) {
      it(name, async () => {
        const items = labelsOf(await server.request(protocol.CompletionRequest.type, project.at(mark)));
        const labels = items.map((i) => i.label);
        const has = (word) => labels.some((l) => l === word || l.toUpperCase() === word.toUpperCase() &&
          !/^[a-z]/.test(word));
        for (const word of present) assert.ok(has(word), `${labels.join(' ')} holds ${word}`);
        for (const word of absent) assert.ok(!labels.includes(word), `not ${word}`);
      });
    }

    it("a symbol's item shows its value", async () => {
      const items = labelsOf(await server.request(protocol.CompletionRequest.type, project.at('complArg')));
      const count = items.find((i) => i.label === 'COUNT');
      const resolved = count.detail || count.documentation
        ? count : await server.request(protocol.CompletionResolveRequest.type, count);
      const text = [resolved.detail, resolved.documentation?.value ?? resolved.documentation].join(' ');
      assert.ok(hex('000A').test(text) || decimal(10).test(text), text);
    });
  });

  describe('signature help on a macro call', () => {
    const cases = [
      ['a macro whose body uses $1', 'sigPutch', 'PUTCH', ['$1'], 0],
      ['a macro whose body uses $1 and $2, at its second argument', 'sigEntry', 'ENTRY', ['$1', '$2'], 1],
    ];
    for (const [name, mark, macro, parameters, active] of cases) {
      it(name, async () => {
        const help = await server.request(protocol.SignatureHelpRequest.type, project.at(mark));
        assert.ok(help && help.signatures.length > 0, 'a signature');
        const signature = help.signatures[help.activeSignature ?? 0];
        assert.match(signature.label, new RegExp(macro));
        const labels = (signature.parameters || []).map((p) =>
          (Array.isArray(p.label) ? signature.label.slice(p.label[0], p.label[1]) : p.label));
        assert.deepEqual(labels.map((l) => /\$\d/.exec(l)?.[0]), parameters);
        assert.equal(signature.activeParameter ?? help.activeParameter, active);
      });
    }
  });
});
