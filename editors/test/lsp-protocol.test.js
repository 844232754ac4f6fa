// The framing and the JSON-RPC of the language server, byte for byte: what a client library
// never sends (malformed JSON, bad headers, requests out of order) gets its error answer and
// the server goes on, and no input makes it crash or hang.
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const { describe, it } = require('node:test');
const { asm180, temporaryDirectory, uriOf } = require('./support/lsp');

const patience = Number(process.env.ASM180_LSP_TIMEOUT_MS) || 10000;

// The server on raw pipes: frames written as given, frames read back and parsed.
class RawServer {
  constructor() {
    assert.ok(fs.existsSync(asm180), `${asm180} does not exist: build it, or set ASM180`);
    this.dir = temporaryDirectory('asm180-lsp-raw-');
    this.process = childProcess.spawn(asm180, ['--lsp'], { cwd: this.dir, stdio: ['pipe', 'pipe', 'pipe'] });
    this.process.stdin.on('error', () => {});  // a server that ended early shows in its status
    this.received = [];
    this.buffer = Buffer.alloc(0);
    this.stderr = '';
    this.waiters = new Set();
    this.process.stderr.on('data', (chunk) => { this.stderr += chunk; });
    this.process.stdout.on('data', (chunk) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      for (;;) {
        const end = this.buffer.indexOf('\r\n\r\n');
        if (end < 0) break;
        const header = this.buffer.subarray(0, end).toString('ascii');
        const length = Number(/^Content-Length: *(\d+)$/im.exec(header)?.[1]);
        assert.ok(Number.isInteger(length), `a header without its length: ${header}`);
        if (this.buffer.length < end + 4 + length) break;
        this.received.push(JSON.parse(this.buffer.subarray(end + 4, end + 4 + length).toString('utf8')));
        this.buffer = this.buffer.subarray(end + 4 + length);
      }
      for (const waiter of this.waiters) waiter();
    });
    this.exited = new Promise((resolve) => {
      this.process.on('exit', (code, signal) => resolve({ code, signal }));
    });
  }

  write(bytes) { this.process.stdin.write(bytes); }

  frame(body) {
    const bytes = typeof body === 'string' || Buffer.isBuffer(body)
      ? Buffer.from(body) : Buffer.from(JSON.stringify({ jsonrpc: '2.0', ...body }));
    return Buffer.concat([Buffer.from(`Content-Length: ${bytes.length}\r\n\r\n`), bytes]);
  }

  send(body) { this.write(this.frame(body)); }

  // The first message not yet taken that answers `id` (or one of the ids of an array).
  answer(id) {
    const ids = [id].flat();
    return new Promise((resolve, reject) => {
      const check = () => {
        const k = this.received.findIndex((m) => 'id' in m && !('method' in m) && ids.includes(m.id));
        if (k < 0) return;
        this.waiters.delete(check);
        clearTimeout(timer);
        resolve(this.received.splice(k, 1)[0]);
      };
      const timer = setTimeout(() => {
        this.waiters.delete(check);
        reject(new Error(`no answer to ${JSON.stringify(id)}; received ${JSON.stringify(this.received)}\n${this.stderr}`));
      }, patience);
      this.waiters.add(check);
      check();
    });
  }

  async initialize() {
    this.send({ id: 'init', method: 'initialize', params: { processId: null, rootUri: uriOf(this.dir), capabilities: {} } });
    const answer = await this.answer('init');
    assert.ok(answer.result && answer.result.capabilities, JSON.stringify(answer));
    this.send({ method: 'initialized', params: {} });
  }

  // The exit status, once the process has ended by itself; a hang is killed and fails.
  async status() {
    const timer = setTimeout(() => this.process.kill('SIGKILL'), patience);
    const status = await this.exited;
    clearTimeout(timer);
    fs.rmSync(this.dir, { recursive: true, force: true });
    return status;
  }
}

const errorCode = (answer) => answer.error && answer.error.code;

describe('JSON-RPC errors, after which the server goes on', () => {
  // Each case: what is written, the id of the error answer (null where the message has none
  // that can be read) and its code, or the codes it may have: a lone surrogate is JSON to some
  // parsers and a method of that name is unknown; none is written back as it came.
  const cases = [
    ['malformed JSON', '{"jsonrpc": "2.0", "id": 1, "method": "textDocument/hover", ', null, -32700],
    ['JSON that is not an object', '[1, 2]', null, -32600],
    ['a number', '42', null, -32600],
    ['a method that is not a string', '{"jsonrpc": "2.0", "id": 4, "method": 7}', 4, -32600],
    ['an unknown method', '{"jsonrpc": "2.0", "id": 5, "method": "asm180/noSuchMethod"}', 5, -32601],
    // params that are no structured value make no valid request object of JSON-RPC.
    ['parameters of the wrong type', '{"jsonrpc": "2.0", "id": 6, "method": "textDocument/hover", "params": "here"}', 6, [-32600, -32602]],
    ['parameters without their position', '{"jsonrpc": "2.0", "id": 7, "method": "textDocument/definition", ' +
      '"params": {"textDocument": {"uri": "file:///nowhere.asm"}}}', 7, -32602],
    ['a lone surrogate in a string', '{"jsonrpc": "2.0", "id": 8, "method": "\\udc80"}', [null, 8], [-32700, -32601]],
    ['bytes that are not UTF-8', Buffer.from('{"jsonrpc": "2.0", "id": 9, "method": "\xff\xfe"}', 'latin1'), [null, 9], [-32700, -32601]],
  ];

  it('answer each in turn, and then a request as usual', async () => {
    const server = new RawServer();
    await server.initialize();
    for (const [name, body, id, code] of cases) {
      server.write(server.frame(body));
      const answer = await server.answer(id);
      assert.ok([code].flat().includes(errorCode(answer)), `${name}: ${JSON.stringify(answer)}`);
      assert.ok(answer.error.message, `${name}: the error says what it is`);
    }
    // A notification that nobody knows is dropped without an answer; the next request is
    // answered as the next message.
    server.send({ method: 'asm180/noSuchNotification', params: {} });
    server.send({ method: '$/setTrace', params: { value: 'off' } });
    server.send({ id: 10, method: 'workspace/symbol', params: { query: '' } });
    assert.deepEqual((await server.answer(10)).result, []);
    assert.deepEqual(server.received.filter((m) => 'id' in m), []);
    server.send({ id: 11, method: 'shutdown' });
    assert.equal((await server.answer(11)).result, null);
    server.send({ method: 'exit' });
    assert.deepEqual(await server.status(), { code: 0, signal: null });
  });
});

describe('the life of a session', () => {
  it('before initialize, every request is refused with ServerNotInitialized', async () => {
    const server = new RawServer();
    server.send({ id: 1, method: 'textDocument/hover', params: { textDocument: { uri: 'file:///a.asm' }, position: { line: 0, character: 0 } } });
    assert.equal(errorCode(await server.answer(1)), -32002);
    server.send({ method: 'exit' });
    assert.deepEqual(await server.status(), { code: 1, signal: null });
  });

  it('after shutdown, requests are refused, and exit ends with status 0', async () => {
    const server = new RawServer();
    await server.initialize();
    server.send({ id: 1, method: 'shutdown' });
    assert.equal((await server.answer(1)).result, null);
    server.send({ id: 2, method: 'workspace/symbol', params: { query: '' } });
    assert.equal(errorCode(await server.answer(2)), -32600);
    server.send({ method: 'exit' });
    assert.deepEqual(await server.status(), { code: 0, signal: null });
  });

  it('exit without shutdown ends with status 1', async () => {
    const server = new RawServer();
    await server.initialize();
    server.send({ method: 'exit' });
    assert.deepEqual(await server.status(), { code: 1, signal: null });
  });

  it('frames split anywhere, or several in one write, are read by their byte length', async () => {
    const server = new RawServer();
    await server.initialize();
    const uri = uriOf(`${server.dir}/u.asm`);
    // A document of characters of two and four bytes: the length counts bytes, not characters.
    const open = server.frame({ method: 'textDocument/didOpen', params: { textDocument: { uri, languageId: 'asm180', version: 1, text: '; ü𝄞\nX:      NOP\n' } } });
    const hover = server.frame({ id: 1, method: 'textDocument/hover', params: { textDocument: { uri }, position: { line: 1, character: 0 } } });
    const both = Buffer.concat([open, hover]);
    for (const cut of [1, 17, open.length - 3, open.length + 5]) {
      server.write(both.subarray(0, cut));
      await new Promise((resolve) => setTimeout(resolve, 30));
      server.write(both.subarray(cut));
      const answer = await server.answer(1);
      assert.ok(!answer.error, JSON.stringify(answer));
      server.send({ method: 'textDocument/didClose', params: { textDocument: { uri } } });
    }
    server.send({ id: 2, method: 'shutdown' });
    await server.answer(2);
    server.send({ method: 'exit' });
    assert.deepEqual(await server.status(), { code: 0, signal: null });
  });
});

describe('input that ends the stream: the server ends, without a crash or a hang', () => {
  const cases = [
    ['a header without Content-Length', 'Content-Type: application/json\r\n\r\n{}'],
    ['a Content-Length beyond any message', 'Content-Length: 99999999999999999999\r\n\r\n{"jsonrpc"'],
    ['a negative Content-Length', 'Content-Length: -5\r\n\r\n{}'],
    ['a Content-Length that is no number', 'Content-Length: twelve\r\n\r\n{}'],
    ['a body shorter than its length', 'Content-Length: 100\r\n\r\n{"jsonrpc": "2.0"}'],
    ['bytes with no header at all', Buffer.from([0, 1, 2, 255, 13, 10, 13, 10, 7])],
    ['a header line of a megabyte', `Content-Length: 2\r\nX-Filler: ${'x'.repeat(1 << 20)}`],
    ['nothing at all', ''],
  ];
  for (const [name, bytes] of cases) {
    it(name, async () => {
      const server = new RawServer();
      await server.initialize();
      server.write(bytes);
      server.process.stdin.end();
      const { code, signal } = await server.status();
      assert.equal(signal, null, `${name}: ended by ${signal}\n${server.stderr}`);
      assert.ok(code === 0 || code === 1, `${name}: status ${code}\n${server.stderr}`);
    });
  }
});
