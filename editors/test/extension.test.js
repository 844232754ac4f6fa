// The VS Code extension as vsce packages it: the package holds what node loads, and
// activate() starts asm180 --lsp with the settings of package.json, which the server then
// applies. VS Code itself is a stand-in here that records what the extension asks of it; the
// server is the real one (ASM180, or build/asm180).
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const Module = require('node:module');
const path = require('node:path');
const { describe, it, before, after } = require('node:test');
const { asm180, Project, Server, temporaryDirectory, protocol } = require('./support/lsp');

const editors = path.join(__dirname, '..');
const manifest = JSON.parse(fs.readFileSync(path.join(editors, 'package.json'), 'utf8'));

// Loads a module of the unpacked extension afresh, with `vscode` (and any module of `stubs`)
// given.
function loadWith(file, stubs) {
  for (const key of Object.keys(require.cache)) {
    if (key.startsWith(path.dirname(file))) delete require.cache[key];
  }
  const resolve = Module._resolveFilename;
  Module._resolveFilename = function (request, ...rest) {
    return request in stubs ? `stub:${request}` : resolve.call(this, request, ...rest);
  };
  for (const [name, exports] of Object.entries(stubs)) {
    require.cache[`stub:${name}`] = { id: name, filename: name, loaded: true, exports };
  }
  try {
    return require(file);
  } finally {
    Module._resolveFilename = resolve;
    for (const name of Object.keys(stubs)) delete require.cache[`stub:${name}`];
  }
}

// Any property, call or construction gives another stand-in: enough for a module that takes
// classes and functions from `vscode` when it is loaded.
function anything() {
  return new Proxy(function stub() {}, {
    get: (target, key) => (key === 'then' ? undefined : anything()),
    apply: () => anything(),
    construct: () => anything(),
  });
}

describe('the extension', () => {
  let unpacked;

  before(() => {
    unpacked = temporaryDirectory('asm180-vsix-');
    let vsix = process.env.ASM180_VSIX;
    if (!vsix) {
      vsix = path.join(unpacked, 'asm180.vsix');
      const pack = childProcess.spawnSync('npx', ['--no-install', 'vsce', 'package', '--skip-license',
        '--allow-missing-repository', '-o', vsix], { cwd: editors, encoding: 'utf8' });
      assert.equal(pack.status, 0, pack.stdout + pack.stderr);
    }
    const unzip = childProcess.spawnSync('unzip', ['-q', vsix, '-d', unpacked], { encoding: 'utf8' });
    assert.equal(unzip.status, 0, unzip.stderr);
  });

  after(() => fs.rmSync(unpacked, { recursive: true, force: true }));

  it('is packaged with its grammar and the client library it loads, without the tests', () => {
    const inPackage = (name) => fs.existsSync(path.join(unpacked, 'extension', name));
    for (const name of [manifest.main, manifest.contributes.grammars[0].path,
      manifest.contributes.languages[0].configuration, 'node_modules/vscode-languageclient/package.json']) {
      assert.ok(inPackage(name), `the package holds ${name}`);
    }
    for (const name of ['test', 'node_modules/@vscode/vsce', 'node_modules/vscode-textmate']) {
      assert.ok(!inPackage(name), `the package leaves out ${name}`);
    }
    // Everything the extension requires, vscode-languageclient's own modules among them, is
    // in the package and loads.
    const loaded = loadWith(path.join(unpacked, 'extension', 'extension.js'), { vscode: anything() });
    assert.equal(typeof loaded.activate, 'function');
  });

  it('starts asm180 --lsp with the settings, which the server applies', async () => {
    const properties = manifest.contributes.configuration.properties;
    assert.deepEqual(Object.keys(properties).sort(), ['asm180.arguments', 'asm180.inlayHints.addresses',
      'asm180.inlayHints.routineTotals', 'asm180.inlayHints.states', 'asm180.mainFiles', 'asm180.path',
      'asm180.timing']);
    const project = new Project({
      'main.asm': ['include(lib.inc)dnl', '        LD      A,LIBVAL', ''],
      'other.asm': ['        LD      A,NOWHERE', ''],
      'lib/lib.inc': ['LIBVAL: .CEQU   3', ''],
    });
    // The user's settings over the defaults of package.json.
    const user = {
      'asm180.path': path.resolve(asm180), 'asm180.arguments': ['--include-dir=lib'], 'asm180.inlayHints.states': true,
    };
    const started = [];
    const vscode = {
      workspace: {
        workspaceFolders: [{ uri: { scheme: 'file', fsPath: project.dir } }],
        getConfiguration: (section) => ({
          get: (key) => {
            const name = `${section}.${key}`;
            assert.ok(name in properties, `${name} is a setting of package.json`);
            return name in user ? user[name] : properties[name].default;
          },
        }),
        createFileSystemWatcher: (glob) => ({ glob }),
        onDidChangeConfiguration: () => ({ dispose() {} }),
        registerTextDocumentContentProvider: (scheme) => ({ scheme }),
      },
      EventEmitter: class { dispose() {} },
      commands: { registerCommand: (command) => ({ command }) },
      window: {
        createTextEditorDecorationType: (style) => ({ style }),
        onDidChangeVisibleTextEditors: () => ({ dispose() {} }),
        createStatusBarItem: () => ({ show() {}, hide() {}, dispose() {} }),
        onDidChangeTextEditorSelection: () => ({ dispose() {} }),
        onDidChangeActiveTextEditor: () => ({ dispose() {} }),
      },
      StatusBarAlignment: { Left: 1, Right: 2 },
    };
    const features = [];
    class LanguageClient {
      constructor(id, name, serverOptions, clientOptions) {
        started.push({ id, serverOptions, clientOptions });
      }

      registerFeature(feature) { features.push(feature); }

      onNotification() {}

      async start() {}

      async stop() {}
    }
    const extension = loadWith(path.join(unpacked, 'extension', 'extension.js'),
      { vscode, 'vscode-languageclient/node': { LanguageClient } });
    const context = { subscriptions: [] };
    await extension.activate(context);
    const commands = manifest.contributes.commands.map((c) => c.command);
    assert.deepEqual(context.subscriptions.filter((s) => s.command).map((s) => s.command), commands);

    assert.equal(started.length, 1);
    const { serverOptions, clientOptions } = started[0];
    assert.deepEqual(clientOptions.documentSelector, [{ scheme: 'file', language: manifest.contributes.languages[0].id }]);
    assert.equal(clientOptions.synchronize.configurationSection, 'asm180');
    assert.deepEqual(clientOptions.initializationOptions, {
      arguments: ['--include-dir=lib'],
      mainFiles: [],
      timing: 'both',
      inlayHints: { addresses: false, states: true, routineTotals: false },
    });

    // The process VS Code would start, told what VS Code would tell it.
    assert.deepEqual(serverOptions.args, ['--lsp']);
    const capabilities = { textDocument: {} };
    for (const feature of features) feature.fillClientCapabilities(capabilities);
    const server = new Server({ cwd: serverOptions.options.cwd, executable: serverOptions.command });
    try {
      const { capabilities: answered } = await server.initialize(project.dir,
        { initializationOptions: clientOptions.initializationOptions, capabilities });
      assert.equal(answered.inactiveRegionsProvider, true);
      const main = project.uri('main.asm');
      await server.open(main, project.text('main.asm'));
      assert.deepEqual(await server.diagnosticsOf(main, (d) => d.length === 0), []);
      // The inlay hints that the user turned on: the states of LD A,n.
      const hints = await server.request(protocol.InlayHintRequest.type,
        { textDocument: { uri: main }, range: { start: { line: 0, character: 0 }, end: { line: 2, character: 0 } } });
      assert.deepEqual(hints.map((h) => h.label), ['Z80 7, HD64180 6']);
      const other = project.uri('other.asm');
      await server.open(other, project.text('other.asm'));
      const got = await server.diagnosticsOf(other, (d) => d.length === 1);
      assert.deepEqual(got.map((d) => d.message), ['undefined symbol on second pass']);
      assert.deepEqual(await server.stop(), { code: 0, signal: null });
    } finally {
      server.kill();
      project.remove();
    }
  });
});
