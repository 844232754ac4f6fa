// The timing of a selection in the status bar, from the server's answer to asm180/timing; kept
// apart from extension.js, which needs VS Code, so that the tests run it in node alone.
'use strict';

const cpus = [['z80', 'Z80'], ['hd64180', 'HD64180']];

// The text and tooltip of the status bar item for the CPUs that the setting asm180.timing shows
// ('both', 'z80' or 'hd64180'), or null when the selection holds no statement.
function timingStatus(result, shown = 'both') {
  if (!result || !result.statements) return null;
  const text = [];
  const tooltip = [`${result.statements} ${result.statements === 1 ? 'statement' : 'statements'}, ` +
    `${result.bytes} ${result.bytes === 1 ? 'byte' : 'bytes'}`];
  for (const [key, name] of cpus) {
    if (shown !== 'both' && shown !== key) continue;
    const sum = result[key];
    if (!sum.complete) {
      text.push(`${name} ?`);
      tooltip.push(`${name}: an instruction has no timing on it`);
    } else if (result.conditionalBranch) {
      text.push(`${name} ${sum.notTaken}/${sum.lastTaken}`);
      tooltip.push(`${name}: ${sum.notTaken} states with every conditional branch not taken, ` +
        `${sum.lastTaken} with the last one taken`);
    } else {
      text.push(`${name} ${sum.notTaken}`);
      tooltip.push(`${name}: ${sum.notTaken} states`);
    }
  }
  text.push(`${result.bytes} B`);
  return { text: text.join(' · '), tooltip: tooltip.join('\n') };
}

module.exports = { timingStatus };
