// What the macro phase did, in VS Code: the text it left out dimmed (the server's
// textDocument/inactiveRegions), and two views of the server's, opened beside the source: the
// macro output of the statement at the cursor (asm180/expansion) and the file with the
// listing's addresses and code (asm180/listing).
'use strict';

const vscode = require('vscode');

const scheme = 'asm180-view';

// Tells the server that the client takes textDocument/inactiveRegions.
const inactiveRegionsFeature = {
  fillClientCapabilities(capabilities) {
    capabilities.textDocument = capabilities.textDocument || {};
    capabilities.textDocument.inactiveRegionsCapabilities = { inactiveRegions: true };
  },
  initialize() {},
  getState() { return { kind: 'static' }; },
  dispose() {},
};

// The views' texts by their URIs; a view asked again gets its new text.
const views = new Map();
let viewChanged;
let inactiveDecoration;
const inactive = new Map();  // document URI -> the ranges left out
let currentClient;

function decorate(editor) {
  if (!inactiveDecoration || !currentClient) return;
  const ranges = inactive.get(editor.document.uri.toString()) || [];
  editor.setDecorations(inactiveDecoration,
    ranges.map((r) => currentClient.protocol2CodeConverter.asRange(r)));
}

// Called for each client before it starts.
function attach(client) {
  currentClient = client;
  inactive.clear();
  client.registerFeature(inactiveRegionsFeature);
  client.onNotification('textDocument/inactiveRegions', (params) => {
    inactive.set(params.textDocument.uri, params.regions);
    for (const editor of vscode.window.visibleTextEditors) {
      if (editor.document.uri.toString() === params.textDocument.uri) decorate(editor);
    }
  });
}

async function show(method, title, withPosition) {
  const editor = vscode.window.activeTextEditor;
  if (!editor || !currentClient || editor.document.languageId !== 'asm180') return;
  const params = { textDocument: { uri: editor.document.uri.toString() } };
  if (withPosition) params.position = currentClient.code2ProtocolConverter.asPosition(editor.selection.active);
  const answer = await currentClient.sendRequest(method, params);
  let text = answer ? answer.text : '';
  if (withPosition && answer && answer.lines.length === 0) text = '; the macro phase left this statement out\n';
  const name = editor.document.uri.path.split('/').pop();
  const uri = vscode.Uri.from({ scheme, path: `/${title} of ${name}` });
  views.set(uri.toString(), text);
  viewChanged.fire(uri);
  const document = await vscode.workspace.openTextDocument(uri);
  await vscode.languages.setTextDocumentLanguage(document, withPosition ? 'asm180' : 'plaintext');
  await vscode.window.showTextDocument(document, { viewColumn: vscode.ViewColumn.Beside, preserveFocus: true });
}

// The commands, the views' documents and the decoration; each goes into the subscriptions.
function register(context) {
  viewChanged = new vscode.EventEmitter();
  inactiveDecoration = vscode.window.createTextEditorDecorationType({ opacity: '0.55' });
  context.subscriptions.push(
    vscode.commands.registerCommand('asm180.showExpansion', () => show('asm180/expansion', 'Expansion', true)),
    vscode.commands.registerCommand('asm180.showListing', () => show('asm180/listing', 'Listing', false)),
    vscode.workspace.registerTextDocumentContentProvider(scheme, {
      onDidChange: viewChanged.event,
      provideTextDocumentContent: (uri) => views.get(uri.toString()) || '',
    }),
    vscode.window.onDidChangeVisibleTextEditors((editors) => editors.forEach(decorate)),
    inactiveDecoration,
    viewChanged,
  );
}

module.exports = { attach, register, inactiveRegionsFeature };
