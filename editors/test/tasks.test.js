// Reads the JSON files of examples/ as VS Code reads them, and runs the build task of
// examples/editors/tasks.json as VS Code runs it: its command in its directory, its problem
// matcher over what asm180 really writes. Needs only node; ASM180 names the executable
// (build/asm180 of this repository when unset).
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const root = path.join(__dirname, '..', '..');
const asm180 = process.env.ASM180 || path.join(root, 'build', 'asm180');

// JSON with comments, as VS Code's configuration files are: the comments go, and what is left
// must be JSON. VS Code also takes trailing commas, so a file read here is read there.
function parseJsonc(text) {
  let json = '';
  let k = 0;
  while (k < text.length) {
    if (text[k] === '"') {
      let end = k + 1;
      while (end < text.length && text[end] !== '"') end += text[end] === '\\' ? 2 : 1;
      json += text.slice(k, end + 1);
      k = end + 1;
    } else if (text.startsWith('//', k)) {
      const end = text.indexOf('\n', k);
      k = end < 0 ? text.length : end;
    } else if (text.startsWith('/*', k)) {
      const end = text.indexOf('*/', k + 2);
      if (end < 0) throw new SyntaxError('a comment is not closed');
      k = end + 2;
    } else {
      json += text[k++];
    }
  }
  return JSON.parse(json);
}

function jsonFiles(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const name = path.join(dir, entry.name);
    if (entry.isDirectory()) return jsonFiles(name);
    return entry.name.endsWith('.json') ? [name] : [];
  });
}

// The severity VS Code gives a match: error, warning (warn) and info by name, or E, W, I,
// hint and note; anything else is the matcher's own, or an error.
function severity(matcher, value) {
  const word = (value || '').toLowerCase();
  if (word === 'error' || value === 'E') return 'error';
  if (word === 'warning' || word === 'warn' || value === 'W') return 'warning';
  if (word === 'info' || word === 'hint' || word === 'note' || value === 'I') return 'info';
  return matcher.severity || 'error';
}

// The problems a matcher of one pattern finds in the output, one line at a time, each file
// as the editor opens it: with "autoDetect", the name under the given directory if that
// exists, else the name as it is.
function problems(matcher, output) {
  const pattern = matcher.pattern;
  const regexp = new RegExp(pattern.regexp);
  assert.deepEqual(matcher.fileLocation.slice(0, 1), ['autoDetect']);
  return output.split('\n').flatMap((line) => {
    const m = regexp.exec(line);
    if (!m) return [];
    const relative = path.resolve(matcher.fileLocation[1], m[pattern.file]);
    return [{
      file: fs.existsSync(relative) ? relative : m[pattern.file],
      line: Number(m[pattern.line]),
      column: m[pattern.column] === undefined ? undefined : Number(m[pattern.column]),
      severity: severity(matcher, m[pattern.severity]),
      message: m[pattern.message],
    }];
  });
}

// ${name} as VS Code replaces it in a task.
function substitute(value, variables) {
  if (Array.isArray(value)) return value.map((v) => substitute(v, variables));
  if (typeof value === 'object' && value !== null)
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, substitute(v, variables)]));
  if (typeof value !== 'string') return value;
  return value.replace(/\$\{(\w+)\}/g, (_, name) => {
    assert.ok(name in variables, `\${${name}} is not one of this test's variables`);
    return variables[name];
  });
}

test('the JSON files of examples/ are JSON with comments', () => {
  const files = jsonFiles(path.join(root, 'examples'));
  assert.ok(files.some((f) => f.endsWith(path.join('editors', 'tasks.json'))));
  for (const file of files)
    assert.doesNotThrow(() => parseJsonc(fs.readFileSync(file, 'utf8')), file);
});

test('the build task puts each diagnostic at its place and leaves the other lines out', () => {
  assert.ok(fs.existsSync(asm180), `${asm180} does not exist: build it, or set ASM180`);
  const tasks = parseJsonc(fs.readFileSync(path.join(root, 'examples/editors/tasks.json'), 'utf8'));
  // A source in a folder of the workspace that includes a file beside it; a directory where
  // the listing would go makes a diagnostic that belongs to no file.
  const workspace = fs.mkdtempSync(path.join(os.tmpdir(), 'asm180-tasks-'));
  try {
    const src = path.join(workspace, 'src');
    fs.mkdirSync(src);
    fs.writeFileSync(path.join(src, 'prog.asm'),
      "define(`LOADA', `ld a,$1')dnl\n" +
      '        include(defs.inc)\n' +
      '        LOADA(300)\n' +
      '        jp NOWHERE\n' +
      '        .DB 1, 300\n');
    fs.writeFileSync(path.join(src, 'defs.inc'), '        nop\n        ORG 0\n');
    fs.mkdirSync(path.join(src, 'prog.lst'));
    const file = path.join(src, 'prog.asm');
    const task = substitute(tasks.tasks[0], {
      workspaceFolder: workspace,
      file,
      fileBasename: 'prog.asm',
      fileDirname: src,
      relativeFile: path.join('src', 'prog.asm'),
    });
    assert.equal(task.type, 'process');
    assert.equal(task.command, 'asm180');
    const run = childProcess.spawnSync(asm180, task.args,
      { cwd: task.options.cwd, encoding: 'utf8' });
    assert.equal(run.status, 1, run.stderr);
    // The lines that must not become problems are there to be left out.
    assert.match(run.stderr, /^In file included from prog\.asm:2:$/m);
    assert.match(run.stderr, /^asm180: error: cannot open listing file$/m);
    const at = (name) => path.join(src, name);
    assert.deepEqual(problems(task.problemMatcher, run.stderr), [
      { file: at('defs.inc'), line: 2, column: 11, severity: 'error', message: 'undefined opcode' },
      {
        file: at('defs.inc'), line: 2, column: 11, severity: 'info',
        message: "did you mean '.ORG'?",
      },
      {
        file: at('prog.asm'), line: 3, column: 9, severity: 'error',
        message: 'expression must be in range -128 to 255',
      },
      {
        file: at('prog.asm'), line: 1, column: 1, severity: 'info',
        message: "in expansion of macro 'LOADA'",
      },
      {
        file: at('prog.asm'), line: 5, column: undefined, severity: 'error',
        message: 'expression must be in range -128 to 255',
      },
      {
        file: at('prog.asm'), line: 4, column: 12, severity: 'error',
        message: 'undefined symbol on second pass',
      },
    ]);
  } finally {
    fs.rmSync(workspace, { recursive: true, force: true });
  }
});
