// The project of the tests of the language server, in marked text (support/lsp.js, annotate):
// main.asm includes defs.inc, which includes io.inc; NEWLINE calls PUTCH, which calls PUTA;
// STEP is set twice; io.inc has an error (ORG without its dot) and LOADA(300) one in an
// expansion; ENTRY makes a label from its argument, so AGAIN is defined by macro text.
'use strict';

const files = {
  'main.asm': [
    '; main.asm - the project of the editor tests; defs.inc includes io.inc.',
    '$incDefs^include($complInc^$linkDefs[[defs.inc]])dnl',
    '',
    '        .SEGMENT $defData[[DATA]],8000H',
    '        .ORG    100H',
    '$defStart[[START]]:  LD      SP,$useStack[[STACK]]',
    '        $ldCount^LD      A,$complArg^$useCount[[COUNT]]',
    '        $callPutch^PUTCH($sigPutch^65)',
    '        $callNewline^NEWLINE',
    '        .SET    $defStep1[[STEP]],7',
    '        LD      BC,$useStep1[[STEP]]',
    '        .SET    $defStep2[[STEP]],300',
    '        LD      DE,$useStep2[[STEP]]',
    '        $callLoada^LOADA(300)',
    '        CALL    $useWait1[[WAIT]]',
    '        LD      ($useBuffer[[BUFFER]]),A',
    '        $callEntry^ENTRY(AGAIN,$sigEntry^5)',
    '        JR      $useAgain[[AGAIN]]',
    '        JP      $useStart1[[START]]',
    '$defWait[[WAIT]]:   IN      A,($useStatus[[STATUS]])',
    '        AND     $useReady[[READY]]',
    '        JR      $complCond^Z,$useWait2[[WAIT]]',
    '        RET',
    '        $complOp^',
    '        $useData[[DATA]]',
    '$defBuffer[[BUFFER]]: .DS     $useBufsz[[BUFFERSZ]]',
    '        .CODE',
    '$defStack[[STACK]]:  .CEQU   0FF00H',
    '        .END    $useStart2[[START]]',
    '',
  ],
  'defs.inc': [
    '; defs.inc - the macros of main.asm, and the ports of io.inc.',
    '$incIo^include($linkIo[[io.inc]])dnl',
    "$defPuta^define(`$namePuta[[PUTA]]', `OUT     (CONSOLE),A')dnl",
    "$defPutch^define(`$namePutch[[PUTCH]]', `LD      A,$1",
    "        PUTA')dnl",
    "$defNewline^define(`$nameNewline[[NEWLINE]]', `PUTCH(13)",
    "        PUTCH(10)')dnl",
    "$defLoada^define(`$nameLoada[[LOADA]]', `LD      A,$1')dnl",
    "$defEntry^define(`$nameEntry[[ENTRY]]', `$1:  LD      A,$2')dnl",
    '',
  ],
  'io.inc': [
    '; io.inc - the ports and the bits of the console.',
    '        .EQU    $defConsole[[CONSOLE]],01H',
    '        .EQU    $defStatus[[STATUS]],02H',
    '$defReady[[READY]]:  .CEQU   1',
    '$defCount[[COUNT]]:  .CEQU   10',
    '$defBufsz[[BUFFERSZ]]: .CEQU 16',
    // The assembler places this diagnostic after the word it is about, on its last letter.
    '        OR$errOrg^G     0',
    '',
  ],
};

module.exports = { files };
