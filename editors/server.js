// How the extension starts the language server and what it tells it, from the asm180 settings;
// kept apart from extension.js, which needs VS Code, so that the tests run it in node alone.
'use strict';

const path = require('node:path');

// The executable and its arguments. A relative path with a directory in it is taken from the
// workspace folder, as a build task would take it; a bare name is looked up on the PATH.
function serverExecutable(settings, folder) {
  let command = settings.path || 'asm180';
  if (folder && !path.isAbsolute(command) && /[\\/]/.test(command))
    command = path.join(folder, command);
  return { command, args: ['--lsp'], options: folder ? { cwd: folder } : {} };
}

// What initialize carries as initializationOptions; the server asks for the same object again
// under the section asm180 of workspace/configuration whenever the settings change.
function initializationOptions(settings) {
  const hints = settings.inlayHints || {};
  return {
    arguments: Array.isArray(settings.arguments) ? settings.arguments : [],
    mainFiles: Array.isArray(settings.mainFiles) ? settings.mainFiles : [],
    timing: settings.timing || 'both',
    inlayHints: {
      addresses: hints.addresses === true,
      states: hints.states === true,
      routineTotals: hints.routineTotals === true,
    },
  };
}

module.exports = { serverExecutable, initializationOptions };
