// The VS Code extension: the grammar of package.json, and asm180 itself as the language server
// of the asm180 sources (asm180 --lsp, through vscode-languageclient).
'use strict';

const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');
const { serverExecutable, initializationOptions } = require('./server');
const macroViews = require('./macro_views');
const { registerMeasures } = require('./measures');

let client;

function settings() {
  const config = vscode.workspace.getConfiguration('asm180');
  return {
    path: config.get('path'),
    arguments: config.get('arguments'),
    mainFiles: config.get('mainFiles'),
    timing: config.get('timing'),
    inlayHints: {
      addresses: config.get('inlayHints.addresses'),
      states: config.get('inlayHints.states'),
      routineTotals: config.get('inlayHints.routineTotals'),
    },
  };
}

function workspaceFolder() {
  const folders = vscode.workspace.workspaceFolders;
  return folders && folders.length > 0 && folders[0].uri.scheme === 'file'
    ? folders[0].uri.fsPath
    : undefined;
}

async function start() {
  const current = settings();
  const executable = serverExecutable(current, workspaceFolder());
  client = new LanguageClient('asm180', 'asm180', executable, {
    // The server reads the files of a run from the disk, so only files on it are its own.
    documentSelector: [{ scheme: 'file', language: 'asm180' }],
    initializationOptions: initializationOptions(current),
    synchronize: {
      // A change of arguments or mainFiles is told to the server, which asks for them again.
      configurationSection: 'asm180',
      // An included file may have any name; the server keeps to the files its runs read.
      fileEvents: vscode.workspace.createFileSystemWatcher('**/*'),
    },
  });
  macroViews.attach(client);
  await client.start();
}

async function restart() {
  if (client) await client.stop();
  client = undefined;
  await start();
}

async function activate(context) {
  context.subscriptions.push(
    vscode.commands.registerCommand('asm180.restartServer', restart),
    // Another executable needs another process.
    vscode.workspace.onDidChangeConfiguration((event) => {
      if (event.affectsConfiguration('asm180.path')) restart();
    }),
  );
  macroViews.register(context);
  registerMeasures(context, () => client);
  await start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
