// The touch controls on a phone: headless Chromium emulating a 390 x 844 touch screen, its
// fingers dispatched through the DevTools protocol (Input.dispatchTouchEvent). The controls stay
// hidden with a mouse and show at the first touch; they lie over the picture, inside the
// screen both ways up, out of the picture's centre. On the picture a finger dragged turns the
// camera, a pinch zooms by whole notches, two fingers held and dragged pull a box, a finger held
// still throws; the pad steers and lifts the player's box, the throw button throws one box and
// the wireframe toggle holds Shift. A run played with fingers alone, recorded in the page,
// replays in the Linux program (--input) to the page's state bytes: every touch went through
// the program's own keys, buttons, cursor and wheel.
//   node --experimental-websocket tests/web/touch_test.mjs --url http://127.0.0.1:PORT/
//        --native build/app/stakovin --shots DIR
// Run from the repository root (the Linux program reads ./data).
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Browser } from './cdp.mjs';
import { checks } from './checks.mjs';

const args = process.argv.slice(2);
const option = (name) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : undefined; };
const url = option('--url');
const nativeProgram = option('--native');
const shots = option('--shots');
if (!url || !nativeProgram || !shots) {
  console.error('usage: touch_test.mjs --url URL --native STAKOVIN --shots DIR');
  process.exit(2);
}
const files = join(shots, 'touch');
mkdirSync(files, { recursive: true });

const { check, expect, finish } = checks();

const WAIT_MS = 20000;  // far beyond a few frames of the page's 40 ms pace in software WebGL
const PORTRAIT = { width: 390, height: 844 };
const LANDSCAPE = { width: 844, height: 390 };
const CONTROLS = ['steer forward', 'steer back', 'steer left', 'steer right', 'lift', 'throw', 'wireframes'];
// Virtual-key codes (platform/keys/keys.h) the controls press.
const VK = { up: 0x26, down: 0x28, left: 0x25, right: 0x27, space: 0x20, shift: 0x10, lbutton: 0x01, rbutton: 0x02, mbutton: 0x04 };
const ZOOM_PER_NOTCH = 1.15;  // play/controls.h

const browser = await Browser.launch({ width: 1000, height: 700 });
const page = await browser.newPage({ width: 1000, height: 700 });
await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });

async function phone({ width, height }) {
  await page.send('Emulation.setDeviceMetricsOverride', {
    width, height, deviceScaleFactor: 2, mobile: true,
    screenOrientation: width > height ? { type: 'landscapePrimary', angle: 90 } : { type: 'portraitPrimary', angle: 0 },
  });
  await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  // Two animation frames: the page has placed everything for the new size.
  await page.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
}

async function open(query) {
  await page.goto(new URL(`index.html?${query}`, url).href);
  await page.waitFor("window.stakovin && ['running', 'ended'].includes(window.stakovin.status) && window.stakovin.firstFrameTime", 60000);
  expect(await page.evaluate('window.stakovin.status') === 'running', `?${query}: the run did not start`);
}
const frame = () => page.evaluate('stakovin.frameNumber()');
async function frames(n) {
  const to = (await frame()) + n;
  await page.waitFor(`stakovin.frameNumber() >= ${to} || stakovin.status === 'ended'`, WAIT_MS, 10);
}
const snapshotKey = (code) => page.evaluate(`Module._stakovin_snapshot_key(${code})`);
async function waitKey(code, down, what) {
  try {
    await page.waitFor(`Module._stakovin_snapshot_key(${code}) === ${down ? 128 : 0}`, WAIT_MS, 10);
  } catch {
    throw new Error(`${what}: key ${code} is not ${down ? 'down' : 'up'} in the snapshot`);
  }
}

// Fingers: [[x, y], ...] in CSS pixels of the viewport, each its own finger by its place in the
// list; an empty list lifts every finger.
async function fingers(type, points) {
  await page.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map(([x, y], id) => ({ x, y, id, radiusX: 2, radiusY: 2, force: 1 })),
  });
}
// Fingers moving from `from` to `to` in `steps` steps, a frame apart.
async function slide(from, to, steps) {
  for (let s = 1; s <= steps; s++) {
    await fingers('touchMove', from.map(([x, y], i) => [x + (to[i][0] - x) * s / steps, y + (to[i][1] - y) * s / steps]));
    await frames(1);
  }
}
const lift = () => fingers('touchEnd', []);

const rectOf = (selector) => page.evaluate(`(() => { const e = document.querySelector(${JSON.stringify(selector)});
  if (!e) return null; const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; })()`);
const control = (label) => `#touch-controls [aria-label="${label}"]`;
const centreOf = (r) => [r.x + r.w / 2, r.y + r.h / 2];
async function picture() {
  const r = await rectOf('#canvas');
  return { ...r, cx: r.x + r.w / 2, cy: r.y + r.h / 2 };
}
const shown = () => page.evaluate("(() => { const o = document.getElementById('touch-controls'); return o !== null && !o.hidden && o.getBoundingClientRect().width > 0; })()");
// A control pressed by a finger for `hold` frames.
async function tap(label, hold = 2) {
  const r = await rectOf(control(label));
  expect(r, `no control ${label}`);
  await fingers('touchStart', [centreOf(r)]);
  await frames(hold);
  await lift();
}
const player = () => page.evaluate('stakovin.playerCentre()');
const distanceOf = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
// Waits until the player's box is at rest (its centre still to a thousandth over three
// frames), so that what moves it next is the control under test; its centre.
async function settle(what) {
  let last = await player();
  for (let i = 0; i < 150; i++) {
    await frames(3);
    const now = await player();
    if (distanceOf(last, now) < 1e-3) return now;
    last = now;
  }
  throw new Error(`${what}: the player's box does not come to rest`);
}
const yaw = () => page.evaluate('stakovin.cameraYaw()');
const cameraDistance = () => page.evaluate('stakovin.cameraDistance()');

try {
  await check('with a mouse the touch controls stay hidden; ?touch=1 shows them, ?touch=yes is refused', async () => {
    await open('seed=1&layout=0');
    expect(!(await shown()), 'the controls show before any touch');
    const p = await picture();
    await page.click(p.cx, p.cy, 'left');
    await frames(2);
    expect(!(await shown()), 'a mouse click showed the controls');
    await open('seed=1&layout=0&touch=1');
    expect(await shown(), '?touch=1 did not show the controls');
    const before = page.errors.length;
    await page.goto(new URL('index.html?touch=yes', url).href);
    await page.waitFor("window.stakovin && window.stakovin.status === 'ended'", 60000);
    const said = await page.evaluate("document.getElementById('status').textContent");
    expect(/touch=yes takes no value or 1/.test(said), `?touch=yes: the page says "${said}"`);
    page.errors.splice(before);  // the refusal is on the console too
  });

  await phone(PORTRAIT);
  await check('on a phone the controls show at the first touch', async () => {
    await open('seed=1&layout=0');
    expect(!(await shown()), 'the controls show before any touch');
    const p = await picture();
    await fingers('touchStart', [[p.cx, p.y + 20]]);
    await lift();
    await page.waitFor("!document.getElementById('touch-controls').hidden", WAIT_MS, 20);
    await frames(2);
    expect(await page.evaluate('stakovin.status') === 'running', 'the run does not go on after the touch');
  });

  for (const size of [PORTRAIT, LANDSCAPE]) {
    await check(`at ${size.width} x ${size.height} the controls lie over the picture, on the screen, see-through, apart and out of its centre`, async () => {
      await phone(size);
      const p = await picture();
      const rects = [];
      for (const label of CONTROLS) {
        const r = await rectOf(control(label));
        expect(r, `no control labelled ${label}`);
        expect(r.x >= 0 && r.y >= 0 && r.x + r.w <= size.width && r.y + r.h <= size.height,
          `${label} at ${JSON.stringify(r)} is not inside the ${size.width} x ${size.height} screen`);
        expect(r.w >= 28 && r.h >= 28, `${label} is ${r.w} x ${r.h}: too small for a finger`);
        expect(r.x < p.x + p.w && r.x + r.w > p.x && r.y < p.y + p.h && r.y + r.h > p.y, `${label} is not over the picture`);
        const [x, y] = centreOf(r);
        const top = await page.evaluate(`(() => { const e = document.elementFromPoint(${x}, ${y}); return e && e.closest('[aria-label]') ? e.closest('[aria-label]').getAttribute('aria-label') : null; })()`);
        expect(top === label, `at ${label}'s centre the finger meets ${top}`);
        const alpha = await page.evaluate(`(() => { const s = getComputedStyle(document.querySelector(${JSON.stringify(control(label))}));
          const m = s.backgroundColor.match(/rgba?\\(([^)]*)\\)/); const parts = m ? m[1].split(',') : [];
          return Number(s.opacity) * (parts.length === 4 ? Number(parts[3]) : 1); })()`);
        expect(alpha < 0.8, `${label}'s background is not see-through (alpha ${alpha})`);
        rects.push([label, r]);
      }
      for (let i = 0; i < rects.length; i++)
        for (let j = i + 1; j < rects.length; j++) {
          const [a, ra] = rects[i], [b, rb] = rects[j];
          expect(!(ra.x < rb.x + rb.w && rb.x < ra.x + ra.w && ra.y < rb.y + rb.h && rb.y < ra.y + ra.h), `${a} overlaps ${b}`);
        }
      // The picture's middle third is the scene's: no control covers it.
      const middle = { x: p.x + p.w / 3, y: p.y + p.h / 3, w: p.w / 3, h: p.h / 3 };
      for (const [label, r] of rects)
        expect(!(r.x < middle.x + middle.w && middle.x < r.x + r.w && r.y < middle.y + middle.h && middle.y < r.y + r.h),
          `${label} covers the middle of the picture`);
      return `picture ${Math.round(p.w)} x ${Math.round(p.h)}`;
    });

    await check(`at ${size.width} x ${size.height} a finger's place on the shown picture reaches the program in its 800 x 600 pixels`, async () => {
      const p = await picture();
      // A finger's place is told in whole CSS pixels: 800 / (shown width) of the program's.
      const slack = Math.max(1, 800 / p.w);
      for (const [fx, fy, px, py] of [[0.5, 0.5, 400, 300], [0.3, 0.4, 240, 240], [0.7, 0.2, 560, 120]]) {
        const x = Math.round(p.x + p.w * fx), y = Math.round(p.y + p.h * fy);
        await fingers('touchStart', [[x, y]]);
        await lift();
        await frames(2);
        const at = await page.evaluate('[Module._stakovin_cursor(0), Module._stakovin_cursor(1)]');
        expect(Math.abs(at[0] - px) <= slack && Math.abs(at[1] - py) <= slack,
          `(${fx}, ${fy}) of the picture, page pixel (${x}, ${y}), reached the program as ${at}, not ${px}, ${py}`);
      }
    });
  }
  await phone(PORTRAIT);

  await check('one finger on the picture: a tap turns nothing, a drag turns the camera its way', async () => {
    const p = await picture();
    const y = p.y + p.h * 0.3;
    const cases = [['a tap', [p.cx, y], [p.cx, y], 0], ['a drag right', [p.cx - 60, y], [p.cx + 60, y], 1],
      ['a drag left', [p.cx + 60, y], [p.cx - 60, y], -1]];
    const notes = [];
    for (const [what, from, to, sign] of cases) {
      const before = await yaw();
      await fingers('touchStart', [from]);
      await frames(1);
      await slide([from], [to], 10);
      await lift();
      await frames(2);
      const turned = (await yaw()) - before;
      expect(sign === 0 ? turned === 0 : Math.sign(turned) === sign && Math.abs(turned) > 0.2,
        `${what} turned the camera by ${turned} rad`);
      expect(await snapshotKey(VK.lbutton) === 0, `${what}: the left button is still down`);
      notes.push(`${what} ${turned.toFixed(3)}`);
    }
    return notes.join(', ');
  });

  await check('a pinch zooms by whole notches: spread nearer, back in farther, the camera unturned', async () => {
    const p = await picture();
    const start = await cameraDistance();
    const yaw0 = await yaw();
    const near = [[p.cx - 40, p.cy], [p.cx + 40, p.cy]];
    const far = [[p.cx - 120, p.cy], [p.cx + 120, p.cy]];
    // Spreading 80 pixels to 240 is log(3) / log(1.15) = 7.86 notches: 7 reach the camera.
    const cases = [['spread', near, far, start / ZOOM_PER_NOTCH ** 7], ['pinched back', far, near, start]];
    for (const [what, from, to, wanted] of cases) {
      await fingers('touchStart', [from[0]]);
      await fingers('touchStart', from);
      await slide(from, to, 8);
      await lift();
      await frames(2);
      const now = await cameraDistance();
      expect(Math.abs(now - wanted) < 1e-3 * wanted, `${what}: the camera is ${now} from the box, not ${wanted}`);
      expect(await snapshotKey(VK.mbutton) === 0, `${what}: the middle button is down`);
    }
    expect(await yaw() === yaw0, 'the pinch turned the camera');
    return `${start.toFixed(3)} -> ${(start / ZOOM_PER_NOTCH ** 7).toFixed(3)} -> back`;
  });

  await check('the steering pad and lift move the player\'s box through their keys', async () => {
    const cases = [['steer forward', VK.up], ['steer back', VK.down], ['steer left', VK.left], ['steer right', VK.right], ['lift', VK.space]];
    const notes = [];
    for (const [label, code] of cases) {
      const r = await rectOf(control(label));
      const before = await settle(`before ${label}`);
      await fingers('touchStart', [centreOf(r)]);
      await waitKey(code, true, `${label} held`);
      await frames(12);
      const during = await player();
      await lift();
      await waitKey(code, false, `${label} let go`);
      const moved = distanceOf(before, during);
      expect(moved > 0.05, `${label} moved the box ${moved}`);
      if (label === 'lift') expect(during[1] > before[1] + 0.05, `lift: the box went from y ${before[1]} to ${during[1]}`);
      notes.push(`${label} ${moved.toFixed(2)}`);
    }
    return notes.join(', ');
  });

  await check('a thumb on the pad and a finger dragging the picture act together, each as its own', async () => {
    const p = await picture();
    const pad = centreOf(await rectOf(control('steer left')));
    const y = p.y + p.h * 0.3;
    await settle('before the pad and the drag');
    const yaw0 = await yaw();
    await fingers('touchStart', [pad]);
    await waitKey(VK.left, true, 'the pad held');
    await fingers('touchStart', [pad, [p.cx + 60, y]]);
    await frames(1);
    for (let s = 1; s <= 10; s++) {
      await fingers('touchMove', [pad, [p.cx + 60 - 12 * s, y]]);
      await frames(1);
    }
    const held = [await snapshotKey(VK.left), await snapshotKey(VK.lbutton), await snapshotKey(VK.mbutton)];
    await lift();
    await waitKey(VK.left, false, 'the fingers lifted');
    const turned = (await yaw()) - yaw0;
    expect(held[0] === 128 && held[1] === 128 && held[2] === 0,
      `during the drag the snapshot holds left ${held[0]}, the left button ${held[1]}, the middle one ${held[2]}`);
    expect(turned < -0.2, `the drag left turned the camera by ${turned} rad`);
    return `turned ${turned.toFixed(3)}`;
  });

  await check('the throw button and a finger held still on the picture each throw one box', async () => {
    const p = await picture();
    const notes = [];
    const cases = [
      ['the throw button', async () => { await tap('throw'); }],
      ['a finger held still', async () => {
        await fingers('touchStart', [[p.cx + p.w * 0.2, p.y + p.h * 0.25]]);
        await sleep(900);
        await lift();
      }],
    ];
    for (const [what, act] of cases) {
      const before = await page.evaluate('stakovin.liveBoxes()');
      const yaw0 = await yaw();
      await act();
      await frames(3);
      const after = await page.evaluate('stakovin.liveBoxes()');
      expect(after === before + 1, `${what}: ${before} boxes became ${after}`);
      expect(await yaw() === yaw0, `${what} turned the camera`);
      notes.push(`${before} -> ${after}`);
    }
    return notes.join(', ');
  });

  await check('two fingers held on the player\'s box and dragged pull it, as the middle button does', async () => {
    const p = await picture();
    const yaw0 = await yaw();
    const distance0 = await cameraDistance();
    const before = await settle('before the grab');
    const at = [[p.cx, p.cy], [p.cx + 50, p.cy + 30]];
    await fingers('touchStart', [at[0]]);
    await fingers('touchStart', at);
    await waitKey(VK.mbutton, true, 'two fingers held');
    const to = at.map(([x, y]) => [x + 40, y - 50]);
    await slide(at, to, 10);
    const during = await player();
    await lift();
    await waitKey(VK.mbutton, false, 'the fingers lifted');
    const moved = distanceOf(before, during);
    expect(moved > 0.2, `the box moved ${moved}`);
    expect(during[1] > before[1] + 0.1, `the fingers went up, the box from y ${before[1]} to ${during[1]}`);
    expect(await yaw() === yaw0, 'the grab turned the camera');
    expect(await cameraDistance() === distance0, 'the grab zoomed');
    return `moved ${moved.toFixed(2)}`;
  });

  await check('the wireframe toggle holds Shift while it is on, also with a button of the page focused', async () => {
    for (const on of [true, false]) {
      await tap('wireframes', 1);
      await waitKey(VK.shift, on, `the toggle ${on ? 'on' : 'off'}`);
      const pressed = await page.evaluate(`document.querySelector(${JSON.stringify(control('wireframes'))}).getAttribute('aria-pressed')`);
      expect(pressed === String(on), `aria-pressed is ${pressed}`);
      await frames(4);
      expect(await snapshotKey(VK.shift) === (on ? 128 : 0), `Shift did not stay ${on ? 'down' : 'up'}`);
      // The canvas's blur lets every key go; the run goes on with the page's own button focused.
      await page.evaluate("document.getElementById('pause').focus()");
      await frames(4);
      expect(await snapshotKey(VK.shift) === (on ? 128 : 0), `with the pause button focused Shift is not ${on ? 'down' : 'up'}`);
      await page.evaluate("document.getElementById('canvas').focus()");
    }
  });

  await check('a run played with fingers alone replays on Linux to the page\'s state bytes', async () => {
    const FRAMES = 240;
    const query = `layout=0&seed=7&frames=${FRAMES}&record=1&state=1&touch=1`;
    await open(query);
    const p = await picture();
    const y = p.y + p.h * 0.3;
    await frames(5);
    await fingers('touchStart', [[p.cx - 50, y]]);
    await slide([[p.cx - 50, y]], [[p.cx + 30, y + 20]], 6);
    await lift();
    await tap('steer forward', 10);
    const pinch = [[p.cx - 40, p.cy], [p.cx + 40, p.cy]];
    await fingers('touchStart', [pinch[0]]);
    await fingers('touchStart', pinch);
    await slide(pinch, [[p.cx - 90, p.cy], [p.cx + 90, p.cy]], 5);
    await lift();
    await tap('throw');
    await tap('wireframes', 1);
    await tap('steer left', 8);
    const grab = [[p.cx, p.cy], [p.cx + 50, p.cy + 30]];
    await fingers('touchStart', [grab[0]]);
    await fingers('touchStart', grab);
    await waitKey(VK.mbutton, true, 'two fingers held');
    await slide(grab, grab.map(([x, gy]) => [x - 30, gy - 40]), 6);
    await lift();
    await tap('wireframes', 1);
    await tap('lift', 6);
    await fingers('touchStart', [[p.cx + p.w * 0.2, p.y + p.h * 0.25]]);
    await sleep(900);
    await lift();
    expect(await frame() < FRAMES - 5, `the run reached frame ${await frame()} before the playing was done`);
    await page.waitFor("window.stakovin.status === 'ended'", 180000, 100);
    const r = await page.evaluate('({ exitStatus: stakovin.exitStatus, stateText: stakovin.stateText, recording: stakovin.recording })');
    expect(r.exitStatus === 0 && typeof r.stateText === 'string' && typeof r.recording === 'string',
      `the page's run ended with ${r.exitStatus} and kept ${typeof r.stateText} state, ${typeof r.recording} recording`);
    const recording = join(files, 'touch.rec'), webState = join(files, 'web.json'), linuxState = join(files, 'linux.json');
    writeFileSync(recording, r.recording);
    writeFileSync(webState, r.stateText);
    const missing = ['lbutton down', 'rbutton down', 'mbutton down', 'shift down', 'space down', ' up down', ' left down', ' wheel ', ' cursor ']
      .filter((e) => !r.recording.includes(e));
    expect(missing.length === 0, `${recording} lacks ${missing.join(', ')}`);
    const run = spawnSync(nativeProgram, ['--headless', '--input', recording, '--frames', String(FRAMES), '--state', linuxState],
      { encoding: 'utf8', timeout: 300000 });
    expect(run.status === 0, `the Linux program ended with ${run.status}: ${run.stderr}`);
    const linux = readFileSync(linuxState, 'utf8');
    if (linux !== r.stateText) {
      const a = r.stateText.split('\n'), b = linux.split('\n');
      let line = 0;
      while (line < a.length && a[line] === b[line]) line++;
      throw new Error(`${linuxState} differs from ${webState} from line ${line + 1}: ${String(b[line]).slice(0, 100)} / ${String(a[line]).slice(0, 100)}`);
    }
    return `${r.recording.split('\n').length} lines`;
  });

  const errors = page.errors.filter((e) => !/favicon/.test(e));
  await check('nothing reached the console as an error', async () => {
    expect(errors.length === 0, errors.join('; '));
  });
} finally {
  await browser.close();
}
finish();
