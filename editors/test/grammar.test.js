// Loads the TextMate grammar with the engine that editors use and checks the scopes that
// sample lines get. Run with: npm ci && npm test
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const oniguruma = require('vscode-oniguruma');
const textmate = require('vscode-textmate');

const grammarPath = path.join(__dirname, '..', 'asm180.tmLanguage.json');

async function loadGrammar() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) =>
      scopeName === 'source.asm180'
        ? textmate.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath)
        : null,
  });
  return registry.loadGrammar('source.asm180');
}

// Tokenises the lines in turn, as an editor does, and returns for each line its tokens as
// [text, innermost scope without the ".asm180" suffix].
function tokenize(grammar, lines) {
  let state = textmate.INITIAL;
  return lines.map((line) => {
    const result = grammar.tokenizeLine(line, state);
    state = result.ruleStack;
    return result.tokens.map((token) => [
      line.slice(token.startIndex, token.endIndex),
      token.scopes[token.scopes.length - 1].replace(/\.asm180$/, ''),
    ]);
  });
}

// Each case: source lines and, per line, the scope expected for some of its token texts.
const cases = [
  {
    name: 'label, Z80 mnemonic, registers, number and comment',
    lines: ['LOOP:   LD      A,(IX+5)        ; load'],
    expect: [[['LOOP', 'entity.name.label'], ['LD', 'keyword.other.mnemonic.z80'],
      ['A', 'variable.language.register'], ['IX', 'variable.language.register'],
      ['5', 'constant.numeric.decimal'], ['; load', 'comment.line.semicolon']]],
  },
  {
    name: 'HD64180 instructions and several labels on a line',
    lines: ['A1: .B2: MLT BC', '        out0    (3FH),a'],
    expect: [[['A1', 'entity.name.label'], ['.B2', 'entity.name.label'],
      ['MLT', 'keyword.other.mnemonic.hd64180'], ['BC', 'variable.language.register']],
    [['out0', 'keyword.other.mnemonic.hd64180'], ['3FH', 'constant.numeric.hex'],
      ['a', 'variable.language.register']]],
  },
  {
    name: 'AND is an instruction where the operation stands and an operator elsewhere',
    lines: ['        AND     B', 'X:      .DB     Y AND 0FH, NOT Z1 SHL 2'],
    expect: [[['AND', 'keyword.other.mnemonic.z80'], ['B', 'variable.language.register']],
    [['.DB', 'keyword.control.directive'], ['AND', 'keyword.operator.word'],
      ['NOT', 'keyword.operator.word'], ['SHL', 'keyword.operator.word']]],
  },
  {
    name: 'numbers in every base',
    lines: ['  .DW 0FFH,$FF,0x1F,H\'1F,X\'1F,377Q,377O,0377,O\'377,Q\'7,1010B,B\'1010,12,12D,D\'12'],
    expect: [[['0FFH', 'constant.numeric.hex'], ['$FF', 'constant.numeric.hex'],
      ['0x1F', 'constant.numeric.hex'], ['H\'1F', 'constant.numeric.hex'],
      ['X\'1F', 'constant.numeric.hex'], ['377Q', 'constant.numeric.octal'],
      ['377O', 'constant.numeric.octal'], ['0377', 'constant.numeric.octal'],
      ['O\'377', 'constant.numeric.octal'], ['Q\'7', 'constant.numeric.octal'],
      ['1010B', 'constant.numeric.binary'], ['B\'1010', 'constant.numeric.binary'],
      ['12', 'constant.numeric.decimal'], ['12D', 'constant.numeric.decimal'],
      ['D\'12', 'constant.numeric.decimal']]],
  },
  {
    name: 'strings and character constants with escapes; AF\' starts no constant',
    lines: ['MSG:    .DB     "Hi;\\n",\'A\',\'\\x41\'', '        EX      AF,AF\'', '        NOP'],
    expect: [[['"', 'punctuation.definition.string.begin'], ['Hi;', 'string.quoted.double'],
      ['\\n', 'constant.character.escape'], ['A', 'string.quoted.single'],
      ['\\x41', 'constant.character.escape']],
    [['EX', 'keyword.other.mnemonic.z80'], ['AF\'', 'variable.language.register']],
    [['NOP', 'keyword.other.mnemonic.z80']]],
  },
  {
    name: 'directives and conditions',
    lines: ['        .SEGMENT RAM,0', '        JP      NZ,START', '        .COMMAND +L-S',
      '        .END    START'],
    expect: [[['.SEGMENT', 'keyword.control.directive']],
    [['JP', 'keyword.other.mnemonic.z80'], ['NZ', 'support.constant.condition']],
    [['.COMMAND', 'keyword.control.directive']], [['.END', 'keyword.control.directive']]],
  },
  {
    name: 'macro built-ins, quoted bodies, parameters and reserved names',
    lines: ['define(`LOADA\', `ld a,$1\')dnl', 'macro(COPY, `ld hl,$1', '        ld de,$2\')dnl',
      'x eval(1) ifelse($#,0,,`$*\')'],
    expect: [[['define', 'support.function.builtin.macro'], ['LOADA', 'string.quoted.other.macro'],
      ['ld', 'keyword.other.mnemonic.z80'], ['$1', 'variable.parameter.macro'],
      ['dnl', 'support.function.builtin.macro']],
    [['macro', 'support.function.builtin.macro'], ['hl', 'variable.language.register']],
    [['de', 'variable.language.register'], ['$2', 'variable.parameter.macro'],
      ['dnl', 'support.function.builtin.macro']],
    [['eval', 'invalid.illegal.reserved.macro'], ['ifelse', 'support.function.builtin.macro'],
      ['$#', 'variable.parameter.macro'], ['$*', 'variable.parameter.macro']]],
  },
];

test('the grammar gives the expected scopes', async (t) => {
  const grammar = await loadGrammar();
  for (const c of cases) {
    await t.test(c.name, () => {
      const lines = tokenize(grammar, c.lines);
      c.expect.forEach((expected, n) => {
        for (const [text, scope] of expected) {
          const token = lines[n].find(([tokenText]) => tokenText === text);
          assert.ok(token, `line ${n + 1} has no token "${text}": ${JSON.stringify(lines[n])}`);
          assert.equal(token[1], scope, `"${text}" in line ${n + 1}: ${c.lines[n]}`);
        }
      });
    });
  }
});
