// The server driven through vscode-languageserver-protocol as an editor drives it, and the
// diagnostics of the command line to compare with its own.
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const protocol = require('vscode-languageserver-protocol/node');

const {
  asm180, annotate, position, utf16Column, uriOf, pathOf, temporaryDirectory, Project,
} = require('./marks');

// A slow build (the sanitizers) answers more slowly; nothing here waits on time otherwise.
const patience = Number(process.env.ASM180_LSP_TIMEOUT_MS) || 10000;

// The server as an editor runs it: its own process, spoken to over standard input and output.
class Server {
  constructor({ cwd, executable = asm180, args = ['--lsp'] } = {}) {
    assert.ok(fs.existsSync(executable), `${executable} does not exist: build it, or set ASM180`);
    this.process = childProcess.spawn(executable, args, { cwd, stdio: ['pipe', 'pipe', 'pipe'] });
    this.stderr = '';
    this.process.stderr.on('data', (chunk) => { this.stderr += chunk; });
    this.exited = new Promise((resolve) => {
      this.process.on('exit', (code, signal) => resolve({ code, signal }));
    });
    // A request that the server can no longer answer fails with the reason.
    this.ended = this.exited.then((status) => {
      throw new Error(`the server ended (${JSON.stringify(status)}); on stderr:\n${this.stderr}`);
    });
    this.ended.catch(() => {});
    this.process.stdin.on('error', () => {});
    this.connection = protocol.createProtocolConnection(
      new protocol.StreamMessageReader(this.process.stdout),
      new protocol.StreamMessageWriter(this.process.stdin));
    this.diagnostics = new Map();  // uri -> the last diagnostics published for it
    this.publishes = [];           // every publication, in order
    this.messages = [];            // window/showMessage and window/logMessage
    this.settings = undefined;     // the answer to workspace/configuration, section asm180
    this.configurationRequests = [];
    this.waiters = new Set();
    this.connection.onNotification(protocol.PublishDiagnosticsNotification.type, (params) => {
      this.diagnostics.set(params.uri, params.diagnostics);
      this.publishes.push(params);
      this.wake();
    });
    this.connection.onNotification(protocol.ShowMessageNotification.type, (params) => {
      this.messages.push(params);
      this.wake();
    });
    this.connection.onNotification(protocol.LogMessageNotification.type, (params) => {
      this.messages.push(params);
    });
    this.connection.onRequest(protocol.ConfigurationRequest.type, (params) => {
      this.configurationRequests.push(params);
      this.wake();
      return params.items.map((item) => (item.section === 'asm180' ? this.settings ?? null : null));
    });
    this.connection.onRequest(protocol.RegistrationRequest.type, () => null);
    this.connection.onRequest(protocol.UnregistrationRequest.type, () => null);
    this.connection.onRequest(protocol.WorkDoneProgressCreateRequest.type, () => null);
    this.connection.onRequest(protocol.ShowMessageRequest.type, (params) => {
      this.messages.push(params);
      return null;
    });
    this.connection.listen();
    this.versions = new Map();
  }

  wake() { for (const waiter of this.waiters) waiter(); }

  // Waits until a condition on what the server sent holds, and returns its value.
  async until(condition, what, timeout = patience) {
    const value = condition();
    if (value) return value;
    return new Promise((resolve, reject) => {
      const check = () => {
        const result = condition();
        if (!result) return;
        cleanup();
        resolve(result);
      };
      const timer = setTimeout(() => {
        cleanup();
        reject(new Error(`timed out waiting for ${what}; the server wrote on stderr:\n${this.stderr}`));
      }, timeout);
      const cleanup = () => { clearTimeout(timer); this.waiters.delete(check); };
      this.waiters.add(check);
    });
  }

  // The diagnostics of a file once they satisfy `accept`, the last ones published if they never
  // do (so that the assertion after it shows them).
  async diagnosticsOf(uri, accept, timeout = patience) {
    try {
      await this.until(() => this.diagnostics.has(uri) && accept(this.diagnostics.get(uri)),
        `the diagnostics of ${uri}`, timeout);
    } catch {
      // The caller's assertion says what differs.
    }
    return this.diagnostics.get(uri);
  }

  async initialize(dir, { initializationOptions, settings, positionEncodings, capabilities } = {}) {
    this.settings = settings;
    const client = {
      general: positionEncodings ? { positionEncodings } : undefined,
      workspace: {
        configuration: true,
        workspaceFolders: true,
        didChangeConfiguration: { dynamicRegistration: true },
        didChangeWatchedFiles: { dynamicRegistration: true },
        symbol: {},
      },
      textDocument: {
        synchronization: { didSave: true },
        publishDiagnostics: { relatedInformation: true, versionSupport: true },
        hover: { contentFormat: ['markdown', 'plaintext'] },
        definition: {},
        references: {},
        documentHighlight: {},
        documentLink: {},
        documentSymbol: { hierarchicalDocumentSymbolSupport: true },
        rename: { prepareSupport: true },
        completion: { completionItem: { documentationFormat: ['markdown', 'plaintext'] } },
        signatureHelp: { signatureInformation: { parameterInformation: { labelOffsetSupport: true } } },
      },
      window: { workDoneProgress: false, showMessage: {} },
      ...capabilities,
    };
    const result = await this.request(protocol.InitializeRequest.type, {
      processId: process.pid,
      clientInfo: { name: 'asm180 tests' },
      rootUri: uriOf(dir),
      workspaceFolders: [{ uri: uriOf(dir), name: path.basename(dir) }],
      initializationOptions,
      capabilities: client,
    });
    await this.connection.sendNotification(protocol.InitializedNotification.type, {});
    this.capabilities = result.capabilities;
    return result;
  }

  open(uri, text, version = 1) {
    this.versions.set(uri, version);
    return this.connection.sendNotification(protocol.DidOpenTextDocumentNotification.type, {
      textDocument: { uri, languageId: 'asm180', version, text },
    });
  }

  // The whole new text, or the changes of an incremental edit ({range, text}).
  change(uri, changes) {
    const version = (this.versions.get(uri) || 1) + 1;
    this.versions.set(uri, version);
    return this.connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
      textDocument: { uri, version },
      contentChanges: typeof changes === 'string' ? [{ text: changes }] : changes,
    });
  }

  save(uri, text) {
    return this.connection.sendNotification(protocol.DidSaveTextDocumentNotification.type,
      { textDocument: { uri }, text });
  }

  closeDocument(uri) {
    this.versions.delete(uri);
    return this.connection.sendNotification(protocol.DidCloseTextDocumentNotification.type,
      { textDocument: { uri } });
  }

  request(type, params, token) {
    return Promise.race([this.connection.sendRequest(type, params, token), this.ended]);
  }
  notify(type, params) { return this.connection.sendNotification(type, params); }

  // shutdown and exit as an editor ends a session; the exit status of the process (killed if
  // it does not end by itself).
  async stop() {
    const timer = setTimeout(() => this.process.kill('SIGKILL'), patience);
    try {
      await this.request(protocol.ShutdownRequest.type);
      await this.connection.sendNotification(protocol.ExitNotification.type);
    } catch {
      // The status says what went wrong.
    }
    const status = await this.exited;
    clearTimeout(timer);
    this.connection.dispose();
    return status;
  }

  kill() {
    if (this.process.exitCode === null && this.process.signalCode === null) this.process.kill('SIGKILL');
    this.connection.dispose();
  }
}

// The text of a hover, whatever form its contents take.
function hoverText(hover) {
  if (!hover) return '';
  const part = (c) => (typeof c === 'string' ? c : c.value);
  return Array.isArray(hover.contents) ? hover.contents.map(part).join('\n') : part(hover.contents);
}

// Locations as definition, references or workspace symbols give them: a Location, an array of
// them, or LocationLinks (whose place is the name, targetSelectionRange).
function locations(result) {
  if (!result) return [];
  return (Array.isArray(result) ? result : [result]).map((l) =>
    (l.targetUri ? { uri: l.targetUri, range: l.targetSelectionRange } : { uri: l.uri, range: l.range }));
}

// A WorkspaceEdit as {path: edits ordered by place}, from changes or from documentChanges.
function editsOf(edit) {
  const byFile = {};
  const add = (uri, edits) => { (byFile[pathOf(uri)] ||= []).push(...edits); };
  for (const [uri, edits] of Object.entries(edit.changes || {})) add(uri, edits);
  for (const change of edit.documentChanges || []) {
    assert.ok(change.textDocument, `only text edits are expected, not ${JSON.stringify(change)}`);
    add(change.textDocument.uri, change.edits);
  }
  for (const edits of Object.values(byFile)) {
    edits.sort((a, b) => a.range.start.line - b.range.start.line ||
      a.range.start.character - b.range.start.character);
  }
  return byFile;
}

// What the command line says with --diagnostics=gnu on the same files, writing no file there:
// each error with the notes after it, an expansion ("in expansion of macro") apart from a hint.
function gnuDiagnostics(cwd, args) {
  const run = childProcess.spawnSync(asm180,
    ['--diagnostics=gnu', '--color=never', '--quiet', '-L', '--output=/dev/null', ...args],
    { cwd, encoding: 'utf8' });
  assert.ok(run.status === 0 || run.status === 1, `${args.join(' ')}: status ${run.status}\n${run.stderr}`);
  const found = [];
  for (const line of run.stderr.split('\n')) {
    const m = /^(.+?):(\d+)(?::(\d+))?: (error|warning|note): (.*)$/.exec(line);
    if (!m || m[1] === 'asm180') continue;
    const place = { file: path.resolve(cwd, m[1]), line: Number(m[2]), column: m[3] ? Number(m[3]) : 0 };
    if (m[4] !== 'note') found.push({ ...place, severity: m[4], text: m[5], expansions: [], hints: [] });
    else if (/^in expansion of macro /.test(m[5])) found.at(-1).expansions.push({ ...place, text: m[5] });
    else found.at(-1).hints.push(m[5]);
  }
  return found;
}

// Compares the diagnostics the server published with those of the command line, once it has
// published as many in each file: each at the same place (a column converted to UTF-16), its
// text leading the message with each hint in it, each expansion note as related information.
async function assertSameAsCommandLine(server, expected, fileText) {
  const files = new Set(expected.map((d) => d.file));
  for (const file of files) {
    const wanted = expected.filter((d) => d.file === file);
    const published = (await server.diagnosticsOf(uriOf(file), (d) => d.length === wanted.length)) || [];
    const text = fileText(file);
    const place = (d) => ({
      line: d.line - 1,
      character: d.column ? utf16Column(text, d.line, d.column) : 0,
    });
    assert.equal(published.length, wanted.length,
      `${file}: published ${JSON.stringify(published, null, 1)}\nthe command line: ${JSON.stringify(wanted, null, 1)}`);
    const order = (a, b) => a.line - b.line || a.character - b.character;
    const got = published.map((d) => ({ ...d, at: d.range.start })).sort((a, b) => order(a.at, b.at));
    const want = wanted.map((d) => ({ ...d, at: place(d) })).sort((a, b) => order(a.at, b.at));
    want.forEach((w, k) => {
      const g = got[k];
      assert.deepEqual(g.at, w.at, `${file}: the place of '${w.text}'`);
      assert.equal(g.severity, protocol.DiagnosticSeverity.Error, `${file}: '${w.text}' is an error`);
      assert.ok(g.message.startsWith(w.text), `${file}: '${g.message}' begins with '${w.text}'`);
      for (const hint of w.hints) assert.ok(g.message.includes(hint), `'${g.message}' says '${hint}'`);
      const related = (g.relatedInformation || []).filter((r) => /^in expansion of macro /.test(r.message));
      assert.deepEqual(related.map((r) => ({
        file: pathOf(r.location.uri), line: r.location.range.start.line + 1, text: r.message,
      })), w.expansions.map((e) => ({ file: e.file, line: e.line, text: e.text })),
      `${file}: the expansions of '${w.text}'`);
    });
  }
}

module.exports = {
  asm180, annotate, position, utf16Column, uriOf, pathOf, temporaryDirectory, Project, Server,
  hoverText, locations, editsOf, gnuDiagnostics, assertSameAsCommandLine, protocol,
};
