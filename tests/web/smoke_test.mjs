// The browser proof page in headless Chromium: the module runs and prints the hashes of its
// simulation and of the shipped map it loads (the same as the native build's when --expect and
// --expect-map give them), the .wasm is served as WebAssembly, the first frame clears the WebGL
// canvas to the expected colour both as WebGL reads it back and as a screenshot shows it, the
// glyph atlas is served, keys and mouse buttons reach the page, and nothing reaches the console
// as an error.
//   node --experimental-websocket tests/web/smoke_test.mjs --url http://127.0.0.1:PORT/
//        [--expect 'terrain ... boxes ... live N frames N'] [--expect-map 'map ... triangles N textures N']
//        [--screenshot smoke.png]
import { Browser } from './cdp.mjs';
import { readPng } from './png.mjs';

const args = process.argv.slice(2);
const option = (name) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : undefined; };
const url = option('--url');
const expected = option('--expect');
const expectedMap = option('--expect-map');
const screenshotPath = option('--screenshot');
if (!url) {
  console.error('usage: smoke_test.mjs --url URL [--expect HASH_LINE] [--expect-map MAP_LINE] [--screenshot PATH]');
  process.exit(2);
}

const CLEAR = [32, 96, 160, 255];  // platform/web/smoke_main.cpp's clear colour
const SMOKE_FRAMES = 300;          // platform/web/smoke_sim.h's steps
let passed = 0, failed = 0, skipped = 0;
async function check(name, body) {
  try {
    const note = await body();
    if (note === 'skip') { skipped++; console.log(`skip - ${name}`); return; }
    passed++;
    console.log(`ok - ${name}${note ? ` (${note})` : ''}`);
  } catch (e) {
    failed++;
    console.log(`not ok - ${name}: ${e.message}`);
  }
}
function expectEqual(actual, wanted, what) {
  if (JSON.stringify(actual) !== JSON.stringify(wanted)) {
    throw new Error(`${what}: ${JSON.stringify(actual)}, expected ${JSON.stringify(wanted)}`);
  }
}

const browser = await Browser.launch({ width: 800, height: 600 });
try {
  const page = await browser.newPage({ width: 800, height: 600 });
  const started = Date.now();
  let smoke;

  await check('the page loads and the module prints its simulation hashes', async () => {
    await page.goto(new URL('smoke.html', url).href);
    smoke = await page.waitFor('window.stakovinSmoke', 30000);
    if (!/^terrain [0-9a-f]{16} boxes [0-9a-f]{16} live 16 frames \d+$/.test(smoke)) throw new Error(`printed ${smoke}`);
    const printed = page.messages.some((m) => m.type === 'log' && m.text === `smoke: ${smoke}`);
    if (!printed) throw new Error('the hashes were not printed to the console');
    return smoke;
  });

  // The terrain is built from sums and products alone, and the boxes are stepped with the
  // program's own sines and arc tangents: both hashes are the native build's, bit for bit.
  await check('the terrain and boxes hashes are the native build\'s', async () => {
    if (!expected) throw new Error('no native hash to compare (the native web_smoke_hash program did not run)');
    const [, terrain, boxes] = /^terrain (\S+) boxes (\S+)/.exec(smoke);
    expectEqual(terrain, /^terrain (\S+)/.exec(expected)[1], 'terrain hash');
    expectEqual(boxes, /boxes (\S+)/.exec(expected)[1], 'boxes hash');
    return `boxes ${boxes}`;
  });

  await check('the shipped map loads from the preloaded data as in the native build', async () => {
    const map = await page.waitFor('window.stakovinMap', 30000);
    if (!/^map [0-9a-f]{16} triangles \d+ textures \d+$/.test(map)) throw new Error(map);
    if (expectedMap) expectEqual(map, expectedMap, 'browser');
    return map;
  });

  await check('the .wasm is served as application/wasm', async () => {
    const type = await page.evaluate("fetch('stk_web_smoke.wasm').then((r) => r.headers.get('content-type'))");
    expectEqual(type, 'application/wasm', 'content type');
  });

  await check('the glyph atlas is served beside the program', async () => {
    const atlas = await page.evaluate(`Promise.all([fetch('glyphs.txt').then((r) => r.text()),
      fetch('glyphs.png').then((r) => r.blob()).then((b) => createImageBitmap(b)).then((i) => [i.width, i.height])])`);
    const [text, size] = atlas;
    const lines = text.split('\n');
    expectEqual(lines[0], 'stakovin glyph atlas 1', 'first line');
    const sizeLine = lines.find((l) => l.startsWith('atlas '));
    expectEqual(sizeLine, `atlas ${size[0]} ${size[1]}`, 'the PNG\'s size against the metrics');
    expectEqual(lines.filter((l) => l.startsWith('glyph ')).length, 95, 'glyph lines');
    return `${size[0]} x ${size[1]}`;
  });

  let frame;
  await check('the first frame clears the WebGL canvas to the colour', async () => {
    frame = await page.waitFor('window.stakovinFrame', 30000);
    if (frame.error) throw new Error(frame.error);
    expectEqual(frame.pixel, CLEAR, 'pixel read back');
    expectEqual(frame.glError, 0, 'GL error');
    const times = await page.evaluate('window.stakovinTimes');
    return `page times: main ${times.main.toFixed(0)} ms, ${SMOKE_FRAMES} steps done ${times.simulated.toFixed(0)} ms, ` +
      `first frame ${frame.time.toFixed(0)} ms; ${Date.now() - started} ms after navigation was asked`;
  });

  await check('a screenshot shows the cleared canvas', async () => {
    const rect = await page.evaluate("(() => { const r = document.getElementById('canvas').getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()");
    const png = readPng(await page.screenshot(screenshotPath));
    const [x, y, w, h] = rect.map(Math.round);
    for (const [px, py] of [[x + 2, y + 2], [x + w >> 1, y + h >> 1], [x + w - 3, y + h - 3]]) {
      const got = png.pixel(px, py);
      if (got.some((v, i) => Math.abs(v - CLEAR[i]) > 2)) throw new Error(`pixel (${px}, ${py}) is ${got}`);
    }
    const outside = png.pixel(2, 2);
    if (outside.slice(0, 3).every((v, i) => Math.abs(v - CLEAR[i]) <= 2)) throw new Error('the page outside the canvas has the clear colour too');
    return screenshotPath ? screenshotPath : `${png.width} x ${png.height}`;
  });

  await check('keys and mouse buttons reach the page', async () => {
    await page.evaluate(`(() => {
      window.seen = [];
      const note = (e) => window.seen.push(e.type + ':' + (e.key !== undefined ? e.key : e.button));
      for (const t of ['keydown', 'keyup']) window.addEventListener(t, note);
      const canvas = document.getElementById('canvas');
      for (const t of ['mousedown', 'mouseup']) canvas.addEventListener(t, note);
      canvas.addEventListener('contextmenu', (e) => e.preventDefault());
      return true;
    })()`);
    await page.press('a');
    await page.press('ArrowLeft');
    await page.keyDown('Shift');
    await page.press('F1');
    await page.keyUp('Shift');
    await page.click(320 + 80, 240 + 16, 'right');
    const seen = await page.evaluate('window.seen');
    expectEqual(seen, ['keydown:a', 'keyup:a', 'keydown:ArrowLeft', 'keyup:ArrowLeft', 'keydown:Shift', 'keydown:F1',
      'keyup:F1', 'keyup:Shift', 'mousedown:2', 'mouseup:2'], 'events');
  });

  await check('nothing reached the console as an error', async () => {
    if (page.errors.length > 0) throw new Error(page.errors.join('; '));
  });
  await page.close();
} finally {
  await browser.close();
}
console.log(`${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ''}`);
process.exit(failed > 0 ? 1 : 0);
