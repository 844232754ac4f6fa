// What the extension adds to VS Code for the measures of the code: the timing of the selection
// in the status bar (asm180/timing), the references that a code lens shows (asked for when it
// is clicked, as References gives them without the definition), and the list of the
// definitions that nothing uses (the server's command asm180.unusedDefinitions).
'use strict';

const vscode = require('vscode');
const { timingStatus } = require('./timing');

// A selection that moves is asked about once it rests this long.
const settleMs = 100;

function registerMeasures(context, clientOf) {
  const item = vscode.window.createStatusBarItem(vscode.StatusBarAlignment.Right, 100);
  item.name = 'asm180 timing';
  let timer;
  let asked = 0;
  const show = async () => {
    const editor = vscode.window.activeTextEditor;
    const client = clientOf();
    if (!editor || editor.document.languageId !== 'asm180' || !client) {
      item.hide();
      return;
    }
    const number = ++asked;
    let result = null;
    try {
      result = await client.sendRequest('asm180/timing', {
        textDocument: { uri: editor.document.uri.toString() },
        range: client.code2ProtocolConverter.asRange(editor.selection),
      });
    } catch {
      // A server that is starting or gone has nothing to say.
    }
    // The answer about a later selection is the one shown.
    if (number !== asked) return;
    const status = timingStatus(result, vscode.workspace.getConfiguration('asm180').get('timing'));
    if (!status) {
      item.hide();
      return;
    }
    item.text = `$(watch) ${status.text}`;
    item.tooltip = status.tooltip;
    item.show();
  };
  const update = () => {
    clearTimeout(timer);
    timer = setTimeout(show, settleMs);
  };
  context.subscriptions.push(
    vscode.commands.registerCommand('asm180.showReferences', async (uri, position) => {
      const client = clientOf();
      if (!client) return undefined;
      const locations = await client.sendRequest('textDocument/references',
        { textDocument: { uri }, position, context: { includeDeclaration: false } });
      const c = client.protocol2CodeConverter;
      return vscode.commands.executeCommand('editor.action.showReferences', c.asUri(uri),
        c.asPosition(position), (locations || []).map((l) => c.asLocation(l)));
    }),
    vscode.commands.registerCommand('asm180.listUnusedDefinitions', async () => {
      const client = clientOf();
      if (!client) return;
      const found = await client.sendRequest('workspace/executeCommand',
        { command: 'asm180.unusedDefinitions', arguments: [] });
      if (!found || found.length === 0) {
        vscode.window.showInformationMessage('asm180: every definition is used');
        return;
      }
      const c = client.protocol2CodeConverter;
      const picked = await vscode.window.showQuickPick(found.map((d) => ({
        label: d.name,
        description: d.containerName,
        detail: `${vscode.workspace.asRelativePath(c.asUri(d.location.uri))}:${d.location.range.start.line + 1}`,
        location: d.location,
      })), { title: 'Definitions that nothing uses', matchOnDescription: true, matchOnDetail: true });
      if (!picked) return;
      const location = c.asLocation(picked.location);
      await vscode.window.showTextDocument(location.uri, { selection: location.range });
    }),
    item,
    vscode.window.onDidChangeTextEditorSelection(update),
    vscode.window.onDidChangeActiveTextEditor(update),
    vscode.workspace.onDidChangeConfiguration((event) => {
      if (event.affectsConfiguration('asm180.timing')) update();
    }),
    { dispose: () => clearTimeout(timer) },
  );
}

module.exports = { registerMeasures };
