// The language server over a session: which files it assembles and with what settings, the
// editor's unsaved text, files changed on disk, positions in UTF-16 and UTF-8, cancelled
// requests, and the files it must neither write nor block on.
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const { describe, it } = require('node:test');
const {
  Project, Server, hoverText, locations, pathOf, temporaryDirectory, gnuDiagnostics,
  assertSameAsCommandLine, protocol,
} = require('./support/lsp');
const { files } = require('./support/project');

// A session on a project: the server started in the project's directory and initialized, the
// body run, the server stopped (it must end with status 0) and the project removed.
async function session(projectFiles, options, body) {
  const project = new Project(projectFiles);
  const server = new Server({ cwd: project.dir });
  try {
    await server.initialize(project.dir, options);
    await body(server, project);
    assert.deepEqual(await server.stop(), { code: 0, signal: null });
  } finally {
    server.kill();
    project.remove();
  }
}

// The messages of diagnostics, in the order of their places, are the texts expected, each
// followed by nothing or by a hint.
function assertMessages(diagnostics, texts) {
  const messages = [...(diagnostics || [])]
    .sort((a, b) => a.range.start.line - b.range.start.line || a.range.start.character - b.range.start.character)
    .map((d) => d.message);
  assert.deepEqual(messages.map((m, k) => (texts[k] && m.startsWith(texts[k]) ? texts[k] : m)), texts);
}
const hover = async (server, at) => hoverText(await server.request(protocol.HoverRequest.type, at));

describe('which files are assembled', () => {
  it('an included file opened alone is assembled through the main file that includes it', () =>
    session(files, {}, async (server, project) => {
      await server.open(project.uri('io.inc'), project.text('io.inc'));
      const got = await server.diagnosticsOf(project.uri('io.inc'), (d) => d.length === 1);
      assertMessages(got, ['undefined opcode']);
      assert.deepEqual(got[0].range.start, project.at('errOrg').position);
      assert.match(await hover(server, project.at('defCount')), /used\D{0,12}\b(1|once)\b|\b1\s+(use|time|reference)/i);
    }));

  const shared = {
    'one.asm': ['VALUE:  .CEQU   1', 'include(x.inc)dnl', ''],
    'two.asm': ['VALUE:  .CEQU   300', 'include(x.inc)dnl', ''],
    'x.inc': ['        LD      A,$useValue^VALUE', '        ORG     0', ''],
  };

  it("each file's diagnostics are published once, whichever main files include it", () =>
    session(shared, {}, async (server, project) => {
      await server.open(project.uri('x.inc'), project.text('x.inc'));
      const got = await server.diagnosticsOf(project.uri('x.inc'), (d) => d.length >= 2);
      // undefined opcode from both runs, the range error from two.asm's alone.
      assertMessages(got, ['expression must be in range -128 to 255', 'undefined opcode']);
    }));

  it('mainFiles says which files are main files, and so the values of their names', () =>
    session(shared, { initializationOptions: { mainFiles: ['one.asm'] } }, async (server, project) => {
      await server.open(project.uri('x.inc'), project.text('x.inc'));
      const got = await server.diagnosticsOf(project.uri('x.inc'), (d) => d.length === 1);
      assertMessages(got, ['undefined opcode']);
      const text = await hover(server, project.at('useValue'));
      assert.match(text, /equate/i);
      assert.doesNotMatch(text, /300|12C/i);
    }));
});

describe('the settings', () => {
  const withLibrary = {
    'main.asm': ['$inc^include(lib.inc)dnl', '        LD      A,$use^LIBVAL', ''],
    'lib/lib.inc': ['LIBVAL: .CEQU   3', ''],
  };
  // The macro phase's message and the note line it leaves in the text, both at the include,
  // then the name that lib.inc would have defined.
  const missing = ["cannot find include file 'lib.inc'", 'undefined opcode', 'undefined symbol on second pass'];

  it('arguments are those of the command line: --include-dir finds the include file', () =>
    session(withLibrary, { initializationOptions: { arguments: ['--include-dir=lib'] } },
      async (server, project) => {
        await server.open(project.uri('main.asm'), project.text('main.asm'));
        assert.match(await hover(server, project.at('use')), /equate/i);
        assert.deepEqual(await server.diagnosticsOf(project.uri('main.asm'), (d) => d.length === 0), []);
      }));

  it('a change of the settings is asked for on workspace/configuration and takes effect', () =>
    session(withLibrary, {}, async (server, project) => {
      const uri = project.uri('main.asm');
      await server.open(uri, project.text('main.asm'));
      assertMessages(await server.diagnosticsOf(uri, (d) => d.length === 3), missing);
      // As Neovim and Emacs tell it: the settings are not in the notification, but asked for.
      server.settings = { arguments: ['--include-dir=lib'], mainFiles: [] };
      const asked = server.configurationRequests.length;
      await server.notify(protocol.DidChangeConfigurationNotification.type, { settings: null });
      assert.deepEqual(await server.diagnosticsOf(uri, (d) => d.length === 0), []);
      assert.ok(server.configurationRequests.length > asked, 'the server asked for the settings');
      assert.ok(server.configurationRequests.at(-1).items.some((i) => i.section === 'asm180'));
      // As VS Code tells it, with the section in the notification too.
      server.settings = { arguments: [], mainFiles: [] };
      await server.notify(protocol.DidChangeConfigurationNotification.type,
        { settings: { asm180: server.settings } });
      assertMessages(await server.diagnosticsOf(uri, (d) => d.length === 3), missing);
    }));

  it('a client with no section asm180 (null) leaves the initializationOptions in force', () =>
    session(withLibrary, { initializationOptions: { arguments: ['--include-dir=lib'] }, settings: null },
      async (server, project) => {
        const uri = project.uri('main.asm');
        await server.open(uri, project.text('main.asm'));
        await server.notify(protocol.DidChangeConfigurationNotification.type, { settings: null });
        assert.match(await hover(server, project.at('use')), /equate/i);
        assert.deepEqual(await server.diagnosticsOf(uri, (d) => d.length === 0), []);
      }));
});

describe("the editor's text and the disk", () => {
  it('an unsaved edit of an included file changes the diagnostics of the file that includes it', () =>
    session(files, {}, async (server, project) => {
      const main = project.uri('main.asm');
      const defs = project.uri('defs.inc');
      await server.open(main, project.text('main.asm'));
      assert.equal((await server.diagnosticsOf(main, (d) => d.length === 1)).length, 1);
      await server.open(defs, project.text('defs.inc'));
      // LOADA loads HL now, which 300 fits.
      await server.change(defs, project.text('defs.inc').replace("`LD      A,$1'", "`LD      HL,$1'"));
      assert.deepEqual(await server.diagnosticsOf(main, (d) => d.length === 0), []);
      // Closed, it is read from the disk again.
      await server.closeDocument(defs);
      assert.equal((await server.diagnosticsOf(main, (d) => d.length === 1)).length, 1);
    }));

  it('an incremental edit, and diagnostics cleared when they go', () =>
    session(files, {}, async (server, project) => {
      const io = project.uri('io.inc');
      await server.open(io, project.text('io.inc'));
      await server.diagnosticsOf(io, (d) => d.length === 1);
      // "ORG" becomes ".ORG": one character inserted before it.
      const { position } = project.at('errOrg');
      const at = { line: position.line, character: position.character - 2 };
      await server.change(io, [{ range: { start: at, end: at }, text: '.' }]);
      assert.deepEqual(await server.diagnosticsOf(io, (d) => d.length === 0), []);
      assert.equal((await server.diagnosticsOf(project.uri('main.asm'), (d) => d.length === 1)).length, 1);
      // Saved, then closed: the disk still has the error.
      await server.save(io);
      await server.closeDocument(io);
      assert.equal((await server.diagnosticsOf(io, (d) => d.length === 1)).length, 1);
    }));

  it('a file changed on disk, as didChangeWatchedFiles tells it, is read again', () =>
    session(files, {}, async (server, project) => {
      await server.open(project.uri('main.asm'), project.text('main.asm'));
      const io = project.uri('io.inc');
      await server.diagnosticsOf(io, (d) => d.length === 1);
      fs.writeFileSync(project.path('io.inc'), project.text('io.inc').replace(' ORG ', '.ORG '));
      await server.notify(protocol.DidChangeWatchedFilesNotification.type,
        { changes: [{ uri: io, type: protocol.FileChangeType.Changed }] });
      assert.deepEqual(await server.diagnosticsOf(io, (d) => d.length === 0), []);
    }));
});

describe('positions', () => {
  // Before each name a string of a character of two bytes (one UTF-16 unit) and one of four
  // bytes (two units).
  const text = {
    'u.asm': [
      'MSG:    .DB     "ü𝄞",$useVal[[VAL]]',
      '$defVal[[VAL]]:    .CEQU   5',
      '        .DB     "ü𝄞",$useNowhere[[NOWHERE]]',
      '',
    ],
  };
  for (const encoding of ['utf-16', 'utf-8']) {
    const offer = encoding === 'utf-8' ? { positionEncodings: ['utf-8', 'utf-16'] } : {};
    it(`are in ${encoding} when the client ${encoding === 'utf-8' ? 'offers it' : 'offers nothing'}`, () =>
      session(text, offer, async (server, project) => {
        assert.equal(server.capabilities.positionEncoding ?? 'utf-16', encoding);
        const uri = project.uri('u.asm');
        await server.open(uri, project.text('u.asm'));
        const got = await server.diagnosticsOf(uri, (d) => d.length === 1);
        assert.deepEqual(got.map((d) => [d.message, d.range.start]),
          [['undefined symbol on second pass', project.location('useNowhere', encoding).range.start]]);
        const found = locations(await server.request(protocol.DefinitionRequest.type, project.at('useVal', encoding)));
        assert.deepEqual(found, [project.location('defVal', encoding)]);
        const refs = await server.request(protocol.ReferencesRequest.type,
          { ...project.at('defVal', encoding), context: { includeDeclaration: true } });
        assert.deepEqual(locations(refs).map((l) => l.range.start.line).sort(), [0, 1]);
        assert.deepEqual(locations(refs).find((l) => l.range.start.line === 0),
          project.location('useVal', encoding));
        // An incremental edit in the same unit: NOWHERE becomes VAL.
        await server.change(uri, [{ range: project.location('useNowhere', encoding).range, text: 'VAL' }]);
        assert.deepEqual(await server.diagnosticsOf(uri, (d) => d.length === 0), []);
      }));
  }
});

describe('requests', () => {
  it('a cancelled request gets an answer, its result or RequestCancelled, and the next is answered', () =>
    session(files, {}, async (server, project) => {
      await server.open(project.uri('main.asm'), project.text('main.asm'));
      const source = new protocol.CancellationTokenSource();
      const answer = server.request(protocol.ReferencesRequest.type,
        { ...project.at('useStart1'), context: { includeDeclaration: true } }, source.token);
      source.cancel();
      try {
        await answer;
      } catch (error) {
        assert.equal(error.code, protocol.LSPErrorCodes.RequestCancelled, String(error));
      }
      // A cancel for a request long answered, or never made, changes nothing.
      await server.notify(new protocol.NotificationType('$/cancelRequest'), { id: 987654 });
      assert.match(await hover(server, project.at('useStart1')), /label/i);
    }));

  it('an unknown method is an error answer, and the server goes on', () =>
    session(files, {}, async (server, project) => {
      await assert.rejects(server.request(new protocol.RequestType('asm180/noSuchMethod'), {}),
        (error) => error.code === protocol.ErrorCodes.MethodNotFound);
      await server.notify(new protocol.NotificationType('asm180/noSuchNotification'), {});
      await assert.rejects(server.request(protocol.HoverRequest.type, { textDocument: 7 }),
        (error) => error.code === protocol.ErrorCodes.InvalidParams);
      await server.open(project.uri('main.asm'), project.text('main.asm'));
      assert.match(await hover(server, project.at('useStart1')), /label/i);
    }));
});

describe('what the server touches', () => {
  it('writes no file, whatever the arguments ask for', async () => {
    const cwd = temporaryDirectory('asm180-lsp-cwd-');
    const project = new Project(files);
    const listing = (dir) => childProcess.execFileSync('find', [dir, '-printf', '%P %s\\n'], { encoding: 'utf8' });
    const before = [listing(project.dir), listing(cwd)];
    const server = new Server({ cwd });
    try {
      await server.initialize(project.dir, {
        initializationOptions: {
          arguments: ['+D', '--xref', '--sld', '--bin', '--depfile=main.d', '--output=main.hex'],
        },
      });
      await server.open(project.uri('main.asm'), project.text('main.asm'));
      await server.diagnosticsOf(project.uri('io.inc'), (d) => d.length === 1);
      assert.match(await hover(server, project.at('useStart1')), /label/i);
      assert.deepEqual(await server.stop(), { code: 0, signal: null });
      assert.deepEqual([listing(project.dir), listing(cwd)], before);
    } finally {
      server.kill();
      project.remove();
      fs.rmSync(cwd, { recursive: true, force: true });
    }
  });

  it('sends text of a file that is not UTF-8 as JSON can carry it', () =>
    session({ 'main.asm': ['include(latin.inc)dnl', '        $call^GREET', ''] }, {}, async (server, project) => {
      // Latin-1 on disk: the hint quotes the statement, the hover the body of the macro.
      fs.writeFileSync(project.path('latin.inc'),
        Buffer.from("define(`GREET', `.DB     \"\xe9t\xe9\"')dnl\nMSG DB \"caf\xe9\"\n", 'latin1'));
      await server.open(project.uri('main.asm'), project.text('main.asm'));
      const got = await server.diagnosticsOf(project.uri('latin.inc'), (d) => d.length === 1);
      assertMessages(got, ['undefined opcode']);
      assert.match(got[0].message, /did you mean 'MSG: \.DB "caf/);
      assert.match(await hover(server, project.at('call')), /macro/i);
    }));

  it('reads only regular files: a pipe in the workspace, included or not, blocks nothing', () =>
    session({ 'main.asm': ['$inc^include(pipe.inc)dnl', '$nop^        NOP', ''] }, {}, async (server, project) => {
      for (const name of ['pipe.inc', 'fifo.asm']) childProcess.execFileSync('mkfifo', [project.path(name)]);
      const uri = project.uri('main.asm');
      await server.open(uri, project.text('main.asm'));
      const got = await server.diagnosticsOf(uri, (d) => d.length > 0);
      assert.ok(got.length > 0 && got[0].message.includes('pipe.inc'), JSON.stringify(got));
      assert.equal(got[0].range.start.line, project.at('inc').position.line);
      await server.request(protocol.HoverRequest.type, project.at('nop'));
      await server.request(protocol.WorkspaceSymbolRequest.type, { query: '' });
    }));
});

describe('the same diagnostics as the command line', () => {
  it('on the project, and on its text as edited', () =>
    session(files, {}, async (server, project) => {
      const main = project.uri('main.asm');
      await server.open(main, project.text('main.asm'));
      await server.diagnosticsOf(project.uri('io.inc'), (d) => d.length === 1);
      const read = (file) => fs.readFileSync(file, 'utf8');
      await assertSameAsCommandLine(server, gnuDiagnostics(project.dir, ['main.asm']), read);
      // Errors in expansions of one and of two levels, and one with a hint in the file itself.
      const edited = project.text('main.asm').replace('        .END', "define(`TWICE', `LOADA($1)')dnl\n" +
        '        TWICE(999)\n        PUTCH(1000)\n        LF A,1\n        .END');
      await server.change(main, edited);
      await server.diagnosticsOf(main, (d) => d.length === 4);
      fs.writeFileSync(project.path('main.asm'), edited);
      await assertSameAsCommandLine(server, gnuDiagnostics(project.dir, ['main.asm']), read);
    }));
});
