// The program's page in headless Chromium, as a player meets it: the run starts on its 800 x 600
// canvas; the pictures of both scenes, plain and with Shift held, pass the picture checks every
// device's program passes and stand within their tolerance of the Linux program's pictures of the
// same run; F2 rebuilds the pins; P pauses (the picture below the text line stands still); a
// right click throws a box; the run stops while the canvas has no focus; an input script given in
// the address replays to the Linux program's state within the tolerance; Esc ends the run and the
// page says so; the address's options reach the program; and nothing reaches the console as an
// error. Prints the figures of the note (first frame, frame times, the distance of the browser's
// states from Linux's).
//   node --experimental-websocket tests/web/page_test.mjs --url http://127.0.0.1:PORT/
//        --native build/app/stakovin --checker build/tests/gfx/program_picture_check
//        --shots DIR
// Run from the repository root (the native program reads ./data). The site must serve
// tests/web/site/ as tests/ beside the page (scripts/test-web does).
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Browser } from './cdp.mjs';
import { readPng } from './png.mjs';
import { checks } from './checks.mjs';

const args = process.argv.slice(2);
const option = (name) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : undefined; };
const url = option('--url');
const nativeProgram = option('--native');
const checker = option('--checker');
const shots = option('--shots');
if (!url || !nativeProgram || !checker || !shots) {
  console.error('usage: page_test.mjs --url URL --native STAKOVIN --checker PROGRAM_PICTURE_CHECK --shots DIR');
  process.exit(2);
}
mkdirSync(shots, { recursive: true });

// How far a box's centre in the browser may lie from the Linux program's after the same run, in
// world units: none. The page steps with the program's own generator and maths, the same bits as
// Linux (tests/web/travel_test.mjs compares the whole state files byte for byte).
const STATE_TOLERANCE = 0;
const TEXT_LINE_BOTTOM = 40;  // the text line's rows, which show the host's own frame rate
const WIDTH = 800, HEIGHT = 600;

const { check, expect, finish } = checks();

// Wider than the canvas, so that a drag can leave it.
const browser = await Browser.launch({ width: 1200, height: 720 });
const page = await browser.newPage({ width: 1200, height: 720 });
// The page runs only while its canvas has the focus, which a headless window never gets from a
// desktop: the protocol grants it.
await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });

async function open(query) {
  const started = Date.now();
  await page.goto(new URL(`index.html${query ? '?' + query : ''}`, url).href);
  await page.waitFor("window.stakovin && window.stakovin.status !== 'loading'", 60000);
  return started;
}
async function runToEnd(query, timeoutMs = 180000) {
  await open(query);
  await page.waitFor("window.stakovin.status === 'ended'", timeoutMs, 100);
  const result = await page.evaluate('({ exitStatus: stakovin.exitStatus, state: stakovin.state })');
  expect(result.exitStatus === 0, `the run of ?${query} ended with status ${result.exitStatus}`);
  return result.state;
}
async function canvasRect() {
  return page.evaluate("(() => { const r = document.getElementById('canvas').getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; })()");
}
async function canvasShot(path) {
  const r = await canvasRect();
  const png = await page.screenshot(path, { x: r.x, y: r.y, width: WIDTH, height: HEIGHT, scale: 1 });
  return readPng(png);
}
async function waitFrames(count, timeoutMs = 30000) {
  const start = await page.evaluate('stakovin.frameNumber()');
  await page.waitFor(`stakovin.frameNumber() >= ${start + count}`, timeoutMs, 20);
}
function runNative(extra, name) {
  const png = join(shots, `linux-${name}.png`), json = join(shots, `linux-${name}.json`);
  const r = spawnSync(nativeProgram, ['--headless', ...extra, '--screenshot', png, '--state', json],
    { encoding: 'utf8', timeout: 300000 });
  expect(r.status === 0, `the Linux program ${extra.join(' ')} ended with ${r.status}: ${r.stderr}`);
  return { png, json, state: JSON.parse(readFileSync(json, 'utf8')) };
}
// Largest distance between the centres of the same slots' boxes; the live slots must agree.
function stateDistance(a, b) {
  expect(a.frame === b.frame, `frame ${a.frame} against ${b.frame}`);
  expect(a.boxes.length === b.boxes.length, `${a.boxes.length} slots against ${b.boxes.length}`);
  let most = 0;
  a.boxes.forEach((box, i) => {
    const other = b.boxes[i];
    expect(Boolean(box.in_use) === Boolean(other.in_use), `slot ${i} live in one run only`);
    if (!box.in_use) return;
    const d = Math.hypot(...box.centre.map((v, k) => v - other.centre[k]));
    most = Math.max(most, d);
  });
  return most;
}
function runChecker(checkerArgs) {
  const r = spawnSync(checker, checkerArgs, { encoding: 'utf8', timeout: 120000 });
  expect(r.status === 0, `${checkerArgs.map((a) => a.split('/').pop()).join(' ')}:\n${r.stdout}${r.stderr}`);
  return r.stdout.trim().split('\n').pop();
}
function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v[v.length >> 1];
}

try {
  await check('the run starts on an 800 x 600 canvas and draws its first frame', async () => {
    const asked = await open('');
    const first = await page.waitFor('window.stakovin.firstFrameTime', 60000);
    const wall = Date.now() - asked;
    const size = await page.evaluate("[document.getElementById('canvas').width, document.getElementById('canvas').height]");
    expect(size[0] === WIDTH && size[1] === HEIGHT, `canvas ${size}`);
    const r = await canvasRect();
    expect(r.width === WIDTH && r.height === HEIGHT, `shown at ${r.width} x ${r.height}`);
    expect(await page.evaluate('stakovin.poolSize()') === 25, 'the default pool is not 25 boxes');
    return `first frame ${first.toFixed(0)} ms after navigation began, ${wall} ms after it was asked`;
  });

  const pictures = {};
  for (const layout of [0, 1]) {
    for (const shift of [false, true]) {
      const name = `layout${layout}${shift ? '_shift' : ''}`;
      await check(`the picture of ${name} after 100 frames, and the state beside it`, async () => {
        const state = await runToEnd(`layout=${layout}&seed=1&frames=100&state=1${shift ? '&input=tests/shift.input' : ''}`);
        expect(state, 'no state at the end of the run');
        const png = join(shots, `web-${name}.png`), json = join(shots, `web-${name}.json`);
        await canvasShot(png);
        writeFileSync(json, JSON.stringify(state));
        const linux = runNative(['--frames', '100', '--layout', String(layout), '--seed', '1',
          ...(shift ? ['--input', 'tests/web/site/shift.input'] : [])], name);
        pictures[name] = { png, json, linux };
        return `boxes ${stateDistance(state, linux.state).toExponential(1)} units from Linux's`;
      });
    }
    await check(`layout ${layout}'s pictures pass the program's picture checks`, async () => {
      const plain = pictures[`layout${layout}`], shift = pictures[`layout${layout}_shift`];
      expect(plain && shift, 'no pictures');
      return runChecker([plain.png, plain.json, shift.png, shift.json]);
    });
    await check(`layout ${layout}'s pictures stand within the tolerance of the Linux program's`, async () => {
      const notes = [];
      for (const name of [`layout${layout}`, `layout${layout}_shift`]) {
        const p = pictures[name];
        expect(p, 'no pictures');
        notes.push(`${name}: ${runChecker(['--same-scene', p.linux.png, p.png])}`);
      }
      return notes.join('; ');
    });
  }

  await check('F2 rebuilds the pins', async () => {
    await open('layout=0&seed=2');
    await waitFrames(3);
    expect(await page.evaluate('stakovin.liveBoxes()') === 12, 'the chain is not 12 boxes');
    const before = await page.evaluate('stakovin.playerCentre()');
    expect(Math.abs(before[0] - 8) < 1 && Math.abs(before[2] + 24) < 1, `player box at ${before} before F2`);
    await page.press('F2');
    await waitFrames(2);
    expect(await page.evaluate('stakovin.liveBoxes()') === 11, 'the pins are not 11 boxes');
    const after = await page.evaluate('stakovin.playerCentre()');
    expect(Math.abs(after[0] + 14) < 1 && Math.abs(after[2] - 24) < 1, `player box at ${after} after F2`);
    return `player box from (${before.map((v) => v.toFixed(1))}) to (${after.map((v) => v.toFixed(1))})`;
  });

  await check('P pauses: two pictures apart in time are identical below the text line', async () => {
    await open('layout=0&seed=3');
    await waitFrames(5);
    await page.press('p');
    await page.waitFor('stakovin.paused()', 5000);
    await waitFrames(2);
    const first = await canvasShot(join(shots, 'web-paused-1.png'));
    await sleep(600);
    const frameBetween = await page.evaluate('stakovin.frameNumber()');
    await waitFrames(5);
    const second = await canvasShot(join(shots, 'web-paused-2.png'));
    let differing = 0;
    for (let y = TEXT_LINE_BOTTOM; y < HEIGHT; y++)
      for (let x = 0; x < WIDTH; x++)
        if (first.pixel(x, y).some((v, i) => v !== second.pixel(x, y)[i])) differing++;
    expect(differing === 0, `${differing} pixels changed while paused`);
    // Not a stopped page: frames went on being drawn.
    expect(await page.evaluate('stakovin.frameNumber()') > frameBetween, 'no frame was drawn while paused');
    await page.press('p');
    await page.waitFor('!stakovin.paused()', 5000);
  });

  await check('a right click throws a box, and the browser shows no menu for it', async () => {
    await open('layout=0&seed=4');
    await waitFrames(3);
    const before = await page.evaluate('stakovin.liveBoxes()');
    const r = await canvasRect();
    await page.evaluate("window.menuShown = 0, document.addEventListener('contextmenu', (e) => { if (!e.defaultPrevented) window.menuShown++; }), 0");
    await page.click(r.x + WIDTH / 2, r.y + HEIGHT / 2, 'right');
    await page.waitFor(`stakovin.liveBoxes() === ${before + 1}`, 5000);
    await waitFrames(5);
    expect(await page.evaluate('stakovin.liveBoxes()') === before + 1, 'more than one box was thrown');
    expect(await page.evaluate('window.menuShown') === 0, 'the context menu was not suppressed');
    return `${before} to ${before + 1} boxes`;
  });

  await check('F1 to F3, F5 and the arrows do not reach the browser\'s own actions', async () => {
    await open('layout=0&seed=4');
    await waitFrames(3);
    await page.evaluate("window.keysLeft = [], window.addEventListener('keydown', (e) => { if (!e.defaultPrevented) window.keysLeft.push(e.code); }), 0");
    for (const key of ['F1', 'F2', 'F3', 'F5', 'ArrowDown', 'ArrowLeft']) await page.press(key);
    const left = await page.evaluate('window.keysLeft');
    expect(left.length === 0, `the browser kept ${left.join(', ')}`);
  });

  await check('a drag keeps the pointer when it leaves the canvas', async () => {
    await open('layout=0&seed=4');
    await waitFrames(3);
    const r = await canvasRect();
    const y = r.y + HEIGHT / 2;
    // The yaw turns by the cursor's way: a drag from the middle to 150 pixels past the right
    // edge must turn (400 + 150) / 150 times as far as one of 150 pixels inside the canvas.
    async function drag(from, to) {
      const before = await page.evaluate('stakovin.cameraYaw()');
      await page.mouse('mouseMoved', from, y);
      await page.mouse('mousePressed', from, y, 'left', 1);
      await waitFrames(2);
      for (let i = 1; i <= 10; i++) {
        await page.mouse('mouseMoved', from + (to - from) * i / 10, y);
        await waitFrames(1);
      }
      await waitFrames(2);
      await page.mouse('mouseReleased', to, y, 'left', 1);
      await waitFrames(2);
      return (await page.evaluate('stakovin.cameraYaw()')) - before;
    }
    const inside = await drag(r.x + WIDTH / 2, r.x + WIDTH / 2 + 150);
    const outside = await drag(r.x + WIDTH / 2, r.x + WIDTH + 150);
    expect(inside !== 0, 'a drag inside the canvas did not turn the camera');
    const ratio = outside / inside, wanted = (WIDTH / 2 + 150) / 150;
    expect(Math.abs(ratio - wanted) < 0.1, `the drag past the edge turned ${ratio.toFixed(2)} times as far, not ${wanted.toFixed(2)}`);
    return `turned ${ratio.toFixed(2)} times as far`;
  });

  await check('frames stop while the canvas has no focus and go on when it has it again', async () => {
    await open('layout=0&seed=4');
    await waitFrames(3);
    await page.evaluate('document.getElementById("canvas").blur()');
    await page.waitFor("stakovin.status === 'waiting'", 5000);
    const stopped = await page.evaluate('stakovin.frameNumber()');
    await sleep(500);
    expect(await page.evaluate('stakovin.frameNumber()') === stopped, 'frames ran without the focus');
    const text = await page.evaluate("document.getElementById('status').textContent");
    expect(/click/.test(text), `the page says "${text}"`);
    const r = await canvasRect();
    await page.click(r.x + 20, r.y + HEIGHT - 20);
    await page.waitFor(`stakovin.frameNumber() > ${stopped + 3}`, 5000);
  });

  await check('an input script given in the address replays to the Linux program\'s state', async () => {
    const query = 'layout=0&seed=5&frames=150&state=1&input=tests/replay.input';
    const state = await runToEnd(query);
    const linux = runNative(['--frames', '150', '--layout', '0', '--seed', '5', '--input', 'tests/web/site/replay.input'], 'replay');
    const live = state.boxes.filter((b) => b.in_use).length;
    expect(live === 11 + 0, `${live} live boxes after the replay (the pins, the throws gone with F2)`);
    const d = stateDistance(state, linux.state);
    expect(d <= STATE_TOLERANCE, `boxes ${d} units from Linux's`);
    return `frame ${state.frame}, ${live} boxes, ${d.toExponential(1)} units from Linux's`;
  });

  // A throw's heading comes from the C library's rand(), whose sequence the browser's library
  // does not share with glibc: with a throw the runs part ways, which is reported, not held.
  await check('the browser\'s states at frames 25 and 60, with and without a throw, against Linux\'s', async () => {
    const notes = [];
    for (const frames of [25, 60]) {
      for (const thrown of [false, true]) {
        const input = thrown ? '&input=tests/throw.input' : '';
        const state = await runToEnd(`layout=0&seed=6&frames=${frames}&state=1${input}`);
        const linux = runNative(['--frames', String(frames), '--layout', '0', '--seed', '6',
          ...(thrown ? ['--input', 'tests/web/site/throw.input'] : [])], `distance-${frames}${thrown ? '-throw' : ''}`);
        const d = stateDistance(state, linux.state);
        expect(d <= STATE_TOLERANCE, `frame ${frames}${thrown ? ' with a throw' : ''}: ${d} units`);
        notes.push(`${frames}${thrown ? ' with a throw' : ''}: ${d.toExponential(1)}`);
      }
    }
    return `largest distance of a box from Linux's, units: ${notes.join(', ')}`;
  });

  await check('the address\'s options reach the program, and a wrong one is refused on the page', async () => {
    await open('layout=2&boxes=1000&seed=7');
    await waitFrames(2);
    expect(await page.evaluate('stakovin.poolSize()') === 1000, 'the pool is not 1000 boxes');
    const live = await page.evaluate('stakovin.liveBoxes()');
    expect(live > 500, `only ${live} boxes in the crowd`);
    const before = page.errors.length;
    await open('layout=1&colour=red');
    const text = await page.evaluate("document.getElementById('status').textContent");
    expect(/unknown option colour/.test(text), `the page says "${text}"`);
    page.errors.splice(before);  // the refusal is reported on the console too, as it should be
    return `${live} boxes live of 1000`;
  });

  await check('frame times at 25 and at 1000 boxes', async () => {
    const notes = [];
    for (const [query, label] of [['layout=0&seed=8', '25'], ['layout=2&boxes=1000&seed=8', '1000']]) {
      await open(query);
      await waitFrames(10);
      const times = [];
      for (let i = 0; i < 40; i++) {
        times.push(await page.evaluate('stakovin.lastFrameMs()'));
        await sleep(40);
      }
      const live = await page.evaluate('stakovin.liveBoxes()');
      notes.push(`${label} slots (${live} live): median ${median(times).toFixed(1)} ms, worst ${Math.max(...times).toFixed(1)} ms`);
    }
    return notes.join('; ');
  });

  await check('Esc ends the run and the page says so', async () => {
    await open('layout=0&seed=9');
    await waitFrames(3);
    await page.press('Escape');
    await page.waitFor("stakovin.status === 'ended'", 5000);
    expect(await page.evaluate('stakovin.exitStatus') === 0, 'the run ended with an error');
    const text = await page.evaluate("document.getElementById('status').textContent");
    expect(/ended/.test(text), `the page says "${text}"`);
    const frame = await page.evaluate('stakovin.frameNumber()');
    expect(frame === -1, 'the run still answers after its end');
  });

  await check('the page logged no error', async () => {
    expect(page.errors.length === 0, page.errors.join('\n'));
  });
} finally {
  await browser.close();
}
finish();
