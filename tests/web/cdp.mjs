// A small client of the Chrome DevTools protocol for the browser tests: starts Debian's
// headless Chromium with a fresh profile, opens pages, evaluates script, types and clicks
// through Input.dispatch*, takes screenshots, and gathers the console's errors and the page's
// uncaught exceptions. Node 20 with --experimental-websocket (the global WebSocket); nothing
// from npm, and no browser but /usr/bin/chromium.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const CHROMIUM = process.env.STAKOVIN_CHROMIUM || '/usr/bin/chromium';
const COMMAND_TIMEOUT_MS = 30000;

// Headless, software WebGL (SwiftShader through ANGLE), no sandbox (the tests run as root),
// and nothing that reaches the network on its own.
const CHROMIUM_FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--disable-quic', '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-extensions', '--disable-default-apps',
  '--mute-audio', '--disable-dev-shm-usage', '--remote-debugging-port=0',
];

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what}: no answer in ${ms} ms`)), ms); }),
  ]);
}

export class Browser {
  static async launch({ width = 800, height = 600, startTimeoutMs = 30000 } = {}) {
    if (typeof WebSocket !== 'function') throw new Error('no global WebSocket: run node with --experimental-websocket');
    const profile = mkdtempSync(join(tmpdir(), 'stakovin-chromium-'));
    const args = [...CHROMIUM_FLAGS, `--user-data-dir=${profile}`, `--window-size=${width},${height}`, 'about:blank'];
    const proc = spawn(CHROMIUM, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let log = '';
    proc.stderr.on('data', (d) => { if (log.length < 20000) log += d; });
    const exited = new Promise((resolve) => proc.once('exit', (code, signal) => resolve({ code, signal })));
    // Chromium writes the port it took, and the browser endpoint's path, into the profile.
    const portFile = join(profile, 'DevToolsActivePort');
    const deadline = Date.now() + startTimeoutMs;
    let port, path;
    for (;;) {
      if (existsSync(portFile)) {
        const lines = readFileSync(portFile, 'utf8').split('\n');
        if (lines.length >= 2 && lines[1].startsWith('/')) { port = Number(lines[0]); path = lines[1]; break; }
      }
      if (proc.exitCode !== null) throw new Error(`chromium exited at start (${proc.exitCode}):\n${log}`);
      if (Date.now() > deadline) { proc.kill('SIGKILL'); throw new Error(`chromium wrote no DevToolsActivePort in ${startTimeoutMs} ms:\n${log}`); }
      await sleep(50);
    }
    const ws = new WebSocket(`ws://127.0.0.1:${port}${path}`);
    await withTimeout(new Promise((resolve, reject) => {
      ws.addEventListener('open', resolve, { once: true });
      ws.addEventListener('error', () => reject(new Error('cannot connect to chromium\'s DevTools endpoint')), { once: true });
    }), 10000, 'DevTools connection');
    return new Browser(proc, exited, ws, profile, () => log);
  }

  constructor(proc, exited, ws, profile, log) {
    this.proc = proc;
    this.exited = exited;
    this.ws = ws;
    this.profile = profile;
    this.log = log;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Set();
    ws.addEventListener('message', (e) => this.#receive(JSON.parse(e.data)));
    ws.addEventListener('close', () => {
      for (const { reject } of this.pending.values()) reject(new Error('DevTools connection closed'));
      this.pending.clear();
    });
  }

  #receive(message) {
    if (message.id !== undefined) {
      const waiter = this.pending.get(message.id);
      if (!waiter) return;
      this.pending.delete(message.id);
      if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
      else waiter.resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message);
  }

  // One protocol command; sessionId addresses a page's session.
  send(method, params = {}, sessionId = undefined, timeoutMs = COMMAND_TIMEOUT_MS) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    const answer = new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, method }));
    this.ws.send(JSON.stringify(message));
    return withTimeout(answer, timeoutMs, method).finally(() => this.pending.delete(id));
  }

  async newPage({ width = 800, height = 600 } = {}) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, targetId, sessionId);
    await page.start(width, height);
    return page;
  }

  async close() {
    try {
      this.send('Browser.close', {}, undefined, 5000).catch(() => {});
      const done = await Promise.race([this.exited, sleep(5000).then(() => null)]);
      if (done === null) {
        this.proc.kill('SIGKILL');
        await this.exited;
      }
    } finally {
      try { this.ws.close(); } catch { /* already closed */ }
      rmSync(this.profile, { recursive: true, force: true });
    }
  }
}

// Key names as the DOM's KeyboardEvent.key, with their code and Windows virtual-key code (which
// Chromium needs to make a keydown out of a dispatched key).
const KEYS = {
  ArrowLeft: ['ArrowLeft', 37], ArrowUp: ['ArrowUp', 38], ArrowRight: ['ArrowRight', 39], ArrowDown: ['ArrowDown', 40],
  Escape: ['Escape', 27], Enter: ['Enter', 13], Tab: ['Tab', 9], Backspace: ['Backspace', 8], ' ': ['Space', 32],
  Shift: ['ShiftLeft', 16], Control: ['ControlLeft', 17], Alt: ['AltLeft', 18],
  Insert: ['Insert', 45], Delete: ['Delete', 46], Home: ['Home', 36], End: ['End', 35],
  PageUp: ['PageUp', 33], PageDown: ['PageDown', 34],
  '[': ['BracketLeft', 219], ']': ['BracketRight', 221],
};
for (let i = 1; i <= 12; i++) KEYS[`F${i}`] = [`F${i}`, 111 + i];
for (let i = 0; i <= 9; i++) KEYS[`Numpad${i}`] = [`Numpad${i}`, 96 + i];

function keyDescription(key) {
  if (KEYS[key]) {
    const [code, vk] = KEYS[key];
    const isNumpad = key.startsWith('Numpad');
    return { key: isNumpad ? key.slice(6) : key, code, windowsVirtualKeyCode: vk, text: key === ' ' ? ' ' : (isNumpad ? key.slice(6) : undefined), location: isNumpad ? 3 : 0 };
  }
  if (/^[a-zA-Z0-9]$/.test(key)) {
    const upper = key.toUpperCase();
    const code = /[0-9]/.test(key) ? `Digit${key}` : `Key${upper}`;
    return { key, code, windowsVirtualKeyCode: upper.charCodeAt(0), text: key };
  }
  throw new Error(`no key description for ${JSON.stringify(key)}`);
}

const MODIFIER_BITS = { Alt: 1, Control: 2, Meta: 4, Shift: 8 };

export class Page {
  constructor(browser, targetId, sessionId) {
    this.browser = browser;
    this.targetId = targetId;
    this.sessionId = sessionId;
    this.errors = [];    // console errors, uncaught exceptions, failed loads, crashes: strings
    this.messages = [];  // every console message and log entry: { type, text } (a log entry's source too)
    this.loadWaiters = [];
    this.modifiers = 0;
    browser.listeners.add((m) => this.#event(m));
  }

  send(method, params = {}, timeoutMs = COMMAND_TIMEOUT_MS) {
    return this.browser.send(method, params, this.sessionId, timeoutMs);
  }

  async start(width, height) {
    await Promise.all([this.send('Page.enable'), this.send('Runtime.enable'), this.send('Log.enable')]);
    await this.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
  }

  #event(m) {
    if (m.sessionId !== this.sessionId) return;
    const p = m.params || {};
    switch (m.method) {
      case 'Runtime.consoleAPICalled': {
        const text = (p.args || []).map((a) => (a.value !== undefined ? String(a.value) : a.description || a.type)).join(' ');
        this.messages.push({ type: p.type, text });
        if (p.type === 'error' || p.type === 'assert') this.errors.push(`console.${p.type}: ${text}`);
        break;
      }
      case 'Runtime.exceptionThrown': {
        const d = p.exceptionDetails || {};
        this.errors.push(`exception: ${(d.exception && d.exception.description) || d.text}`);
        break;
      }
      case 'Log.entryAdded':
        if (p.entry) this.messages.push({ type: p.entry.level, text: p.entry.text, source: p.entry.source });
        if (p.entry && p.entry.level === 'error') this.errors.push(`log (${p.entry.source}): ${p.entry.text}${p.entry.url ? ' ' + p.entry.url : ''}`);
        break;
      case 'Inspector.targetCrashed':
        this.errors.push('the page crashed');
        break;
      case 'Page.loadEventFired':
        for (const resolve of this.loadWaiters.splice(0)) resolve();
        break;
      default:
        break;
    }
  }

  // Opens url and waits for its load event.
  async goto(url, timeoutMs = 30000) {
    const loaded = new Promise((resolve) => this.loadWaiters.push(resolve));
    const result = await this.send('Page.navigate', { url });
    if (result.errorText) throw new Error(`cannot open ${url}: ${result.errorText}`);
    await withTimeout(loaded, timeoutMs, `load of ${url}`);
  }

  // The value of a script expression (promises awaited), as JSON-able data.
  async evaluate(expression, timeoutMs = COMMAND_TIMEOUT_MS) {
    const r = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true }, timeoutMs);
    if (r.exceptionDetails) {
      const d = r.exceptionDetails;
      throw new Error(`evaluate ${expression}: ${(d.exception && d.exception.description) || d.text}`);
    }
    return r.result.value;
  }

  // Polls expression until it is truthy; its value, or an error after timeoutMs.
  async waitFor(expression, timeoutMs = 20000, intervalMs = 50) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.evaluate(expression);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`waited ${timeoutMs} ms for ${expression}`);
      await sleep(intervalMs);
    }
  }

  // key: a KeyboardEvent.key ('a', 'ArrowLeft', 'F1', 'Shift', ' ') or 'NumpadN'.
  async keyDown(key) {
    const d = keyDescription(key);
    if (MODIFIER_BITS[key]) this.modifiers |= MODIFIER_BITS[key];
    await this.send('Input.dispatchKeyEvent', { type: d.text ? 'keyDown' : 'rawKeyDown', modifiers: this.modifiers, ...d });
  }

  async keyUp(key) {
    const d = keyDescription(key);
    if (MODIFIER_BITS[key]) this.modifiers &= ~MODIFIER_BITS[key];
    const { text, ...rest } = d;
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', modifiers: this.modifiers, ...rest });
  }

  async press(key) {
    await this.keyDown(key);
    await this.keyUp(key);
  }

  // button: 'left', 'middle', 'right' or 'none'; x and y in CSS pixels of the page.
  async mouse(type, x, y, button = 'none', clickCount = 0) {
    const held = { none: 0, left: 1, right: 2, middle: 4 };
    const buttons = type === 'mousePressed' ? held[button] : 0;
    await this.send('Input.dispatchMouseEvent', { type, x, y, button, buttons, clickCount, modifiers: this.modifiers });
  }

  async mouseMove(x, y) { await this.mouse('mouseMoved', x, y); }

  async click(x, y, button = 'left') {
    await this.mouse('mouseMoved', x, y);
    await this.mouse('mousePressed', x, y, button, 1);
    await this.mouse('mouseReleased', x, y, button, 1);
  }

  async wheel(x, y, deltaY) {
    await this.send('Input.dispatchMouseEvent', { type: 'mouseWheel', x, y, deltaX: 0, deltaY, modifiers: this.modifiers });
  }

  // A PNG of the viewport, or of clip {x, y, width, height} in CSS pixels; written to path
  // when given. Returns the PNG's bytes.
  async screenshot(path = undefined, clip = undefined) {
    const params = { format: 'png', captureBeyondViewport: false };
    if (clip) params.clip = { ...clip, scale: 1 };
    const { data } = await this.send('Page.captureScreenshot', params);
    const png = Buffer.from(data, 'base64');
    if (path) writeFileSync(path, png);
    return png;
  }

  async close() {
    await this.browser.send('Target.closeTarget', { targetId: this.targetId }).catch(() => {});
  }
}
