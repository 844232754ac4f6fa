// Sources with marks, and a project of them written to a temporary workspace: what the tests
// of the language server share with those of the editors, which need node alone.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL, fileURLToPath } = require('node:url');

const root = path.join(__dirname, '..', '..', '..');
const asm180 = process.env.ASM180 || path.join(root, 'build', 'asm180');

// Marks in a source, in the way of clangd's Annotations: "^" is a point and "[[...]]" a range;
// "$name^" and "$name[[...]]" name them. A "$" that a name and a mark do not follow is text
// ("$1", "$FF"). The marks are taken out; their offsets are those of the text that is left.
function annotate(marked) {
  const points = new Map();
  const ranges = new Map();
  const open = [];
  let text = '';
  let k = 0;
  const add = (map, name, value) => {
    assert.ok(!map.has(name), `the mark ${name || '(unnamed)'} is given twice`);
    map.set(name, value);
  };
  while (k < marked.length) {
    const named = /^\$([A-Za-z][A-Za-z0-9]*)(\^|\[\[)/.exec(marked.slice(k));
    if (named) {
      if (named[2] === '^') add(points, named[1], text.length);
      else open.push({ name: named[1], start: text.length });
      k += named[0].length;
    } else if (marked[k] === '^') {
      add(points, '', text.length);
      k += 1;
    } else if (marked.startsWith('[[', k)) {
      open.push({ name: '', start: text.length });
      k += 2;
    } else if (marked.startsWith(']]', k) && open.length > 0) {
      const { name, start } = open.pop();
      add(ranges, name, [start, text.length]);
      k += 2;
    } else {
      text += marked[k++];
    }
  }
  assert.equal(open.length, 0, 'a range mark is not closed');
  return { text, points, ranges };
}

// The protocol's position of an offset of a text: the line, and the column in UTF-16 code
// units or (positionEncoding utf-8) in bytes.
function position(text, offset, encoding = 'utf-16') {
  const before = text.slice(0, offset);
  const lineStart = before.lastIndexOf('\n') + 1;
  const onLine = before.slice(lineStart);
  return {
    line: before.split('\n').length - 1,
    character: encoding === 'utf-8' ? Buffer.byteLength(onLine, 'utf8') : onLine.length,
  };
}

// The UTF-16 column of a byte column (from 1, as the command line counts) on a line of a text.
function utf16Column(text, line, byteColumn) {
  const lineText = text.split('\n')[line - 1] || '';
  return Buffer.from(lineText, 'utf8').subarray(0, byteColumn - 1).toString('utf8').length;
}

const uriOf = (file) => pathToFileURL(file).href;
const pathOf = (uri) => fileURLToPath(uri);

function temporaryDirectory(prefix) {
  return fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), prefix)));
}

// A workspace of files given as lines of marked text; marks are known by name across the
// files, so a case says "the definition of COUNT" as project.range('defCount').
class Project {
  constructor(files, dir = temporaryDirectory('asm180-lsp-')) {
    this.dir = dir;
    this.files = new Map();
    this.marks = new Map();
    for (const [name, lines] of Object.entries(files)) {
      const { text, points, ranges } = annotate(Array.isArray(lines) ? lines.join('\n') : lines);
      const file = path.join(dir, name);
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(file, text);
      this.files.set(name, text);
      for (const [mark, offset] of points) this.addMark(mark, { name, start: offset, end: offset });
      for (const [mark, [start, end]] of ranges) this.addMark(mark, { name, start, end });
    }
  }

  addMark(mark, place) {
    assert.ok(mark !== '', 'a project names its marks');
    assert.ok(!this.marks.has(mark), `the mark ${mark} is in two files`);
    this.marks.set(mark, place);
  }

  path(name) { return path.join(this.dir, name); }
  uri(name) { return uriOf(this.path(name)); }
  text(name) { return this.files.get(name); }

  mark(mark) {
    const place = this.marks.get(mark);
    assert.ok(place, `no mark ${mark}`);
    return place;
  }

  // The document and position of a point, or of the start of a range.
  at(mark, encoding) {
    const { name, start } = this.mark(mark);
    return {
      textDocument: { uri: this.uri(name) },
      position: position(this.text(name), start, encoding),
    };
  }

  location(mark, encoding) {
    const { name, start, end } = this.mark(mark);
    const text = this.text(name);
    return {
      uri: this.uri(name),
      range: { start: position(text, start, encoding), end: position(text, end, encoding) },
    };
  }

  remove() { fs.rmSync(this.dir, { recursive: true, force: true }); }
}

module.exports = {
  asm180, annotate, position, utf16Column, uriOf, pathOf, temporaryDirectory, Project,
};
