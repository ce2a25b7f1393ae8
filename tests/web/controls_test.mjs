// Every control of the program's table of controls through the browser shell into the program's
// input snapshot: for each binding, and for each KeyboardEvent.code or mouse button that gives its
// key (both Shifts, both Ctrls), the DevTools protocol's real input events go to the page (with
// the row's modifier held); the snapshot of the next frames must hold exactly that key and
// modifier down and the control must read held there; after the release nothing is held. Then
// the wheel, whole notches and parts of one. Esc, the table's last control, ends the run with its
// snapshot showing it. The table and the key table's browser side come from the page itself
// (stakovin_controls), the snapshot from its hooks (stakovin_snapshot_key, stakovin_control_held,
// stakovin_wheel_seen).
//   node --experimental-websocket tests/web/controls_test.mjs --url http://127.0.0.1:PORT/
import { Browser } from './cdp.mjs';
import { checks } from './checks.mjs';

const args = process.argv.slice(2);
const option = (name) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : undefined; };
const url = option('--url');
if (!url) {
  console.error('usage: controls_test.mjs --url URL');
  process.exit(2);
}

const { check, expect, finish } = checks();

const WAIT_MS = 15000;  // far beyond a few frames of the page's 40 ms pace in software WebGL

const browser = await Browser.launch({ width: 1000, height: 700 });
const page = await browser.newPage({ width: 1000, height: 700 });
// The page runs only while its canvas has the focus, which a headless window never gets from a
// desktop: the protocol grants it.
await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });

// The codes down in the last frame's snapshot.
const SNAPSHOT_DOWN = "Array.from({ length: 256 }, (_, c) => c).filter((c) => Module._stakovin_snapshot_key(c) === 128)";
async function snapshotDown() { return page.evaluate(SNAPSHOT_DOWN); }
async function waitForSnapshot(codes, what) {
  const wanted = JSON.stringify([...codes].sort((a, b) => a - b));
  try {
    await page.waitFor(`JSON.stringify(${SNAPSHOT_DOWN}) === ${JSON.stringify(wanted)}`, WAIT_MS, 20);
  } catch {
    throw new Error(`${what}: the snapshot holds [${await snapshotDown()}] down, not ${wanted}`);
  }
}

const MODIFIER_BITS = { 16: 8, 17: 2 };  // the protocol's Shift and Ctrl bits by virtual-key code
let modifiers = 0;
let centre = { x: 0, y: 0 };
// A source is { key, dom } for a key of the keyboard or { key, button } for a mouse button.
async function send(source, down) {
  if (source.button) {
    await page.send('Input.dispatchMouseEvent', {
      type: down ? 'mousePressed' : 'mouseReleased', x: centre.x, y: centre.y, button: source.button,
      buttons: down ? { left: 1, right: 2, middle: 4 }[source.button] : 0, clickCount: 1, modifiers,
    });
    return;
  }
  if (MODIFIER_BITS[source.key]) modifiers = down ? modifiers | MODIFIER_BITS[source.key] : modifiers & ~MODIFIER_BITS[source.key];
  // The program's code is the Windows virtual-key code, which Chromium wants beside the DOM code.
  const location = /Right$/.test(source.dom) ? 2 : /Left$/.test(source.dom) && MODIFIER_BITS[source.key] ? 1 : /^Numpad/.test(source.dom) ? 3 : 0;
  await page.send('Input.dispatchKeyEvent', {
    type: down ? 'rawKeyDown' : 'keyUp', code: source.dom, windowsVirtualKeyCode: source.key,
    nativeVirtualKeyCode: source.key, location, modifiers,
  });
}

try {
  let table;
  await check('the page starts and tells its table of controls', async () => {
    await page.goto(new URL('index.html?seed=1&layout=0', url).href);
    await page.waitFor("window.stakovin && window.stakovin.status !== 'loading'", 60000);
    expect(await page.evaluate('window.stakovin.status') === 'running', 'the run did not start');
    await page.waitFor('window.stakovin.firstFrameTime', 60000);
    table = JSON.parse(await page.evaluate("Module.ccall('stakovin_controls', 'string', [], [])"));
    const r = await page.evaluate("(() => { const r = document.getElementById('canvas').getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()");
    centre = r;
    expect(table.bindings.length > 0 && table.keys.length > 0, 'an empty table');
    return `${table.bindings.length} bindings, ${table.keys.length} keys`;
  });
  if (!table) throw new Error('no table of controls');

  const keyOf = (code) => table.keys.find((k) => k.code === code);
  const sourcesOf = (code) => {
    const key = keyOf(code);
    if (!key) return [];
    return key.button ? [{ key: code, button: key.button }] : key.dom.map((dom) => ({ key: code, dom }));
  };
  const quit = table.bindings[table.bindings.length - 1];

  for (const binding of table.bindings) {
    if (binding === quit) continue;
    const sources = sourcesOf(binding.key);
    await check(`${binding.input}: key ${binding.key} from each of its browser sources`, async () => {
      expect(sources.length > 0, 'the key has no KeyboardEvent.code and no button');
      const modifier = binding.modifier ? sourcesOf(binding.modifier)[0] : null;
      if (binding.modifier) expect(modifier, `the modifier ${binding.modifier} has no source`);
      const held = binding.modifier ? [binding.key, binding.modifier] : [binding.key];
      for (const source of sources) {
        const what = source.dom || `${source.button} button`;
        if (modifier) await send(modifier, true);
        await send(source, true);
        await waitForSnapshot(held, `${what} down`);
        expect(await page.evaluate(`Module._stakovin_control_held(${binding.action})`) === 1,
          `${what}: the control does not read held in the snapshot that holds its key`);
        await send(source, false);
        if (modifier) await send(modifier, false);
        await waitForSnapshot([], `${what} up`);
      }
      return sources.map((s) => s.dom || s.button).join(', ');
    });
  }

  await check('the wheel reaches the snapshot in notches away from the user, parts adding up', async () => {
    const turns = [[-100, 1], [300, -3], [-50, 0], [-50, 1]];  // deltaY in pixels, notches it adds
    let total = await page.evaluate('Module._stakovin_wheel_seen()');
    for (const [deltaY, notches] of turns) {
      await page.send('Input.dispatchMouseEvent', { type: 'mouseWheel', x: centre.x, y: centre.y, deltaX: 0, deltaY, modifiers: 0 });
      total += notches;
      try {
        await page.waitFor(`Module._stakovin_wheel_seen() === ${total}`, notches === 0 ? 500 : WAIT_MS, 20);
      } catch (e) {
        if (notches !== 0) throw new Error(`after deltaY ${deltaY} the snapshots' notches are ${await page.evaluate('Module._stakovin_wheel_seen()')}, not ${total}`);
      }
      const seen = await page.evaluate('Module._stakovin_wheel_seen()');
      expect(seen === total, `after deltaY ${deltaY} the snapshots' notches are ${seen}, not ${total}`);
    }
  });

  await check(`${quit.input}: its key reaches the snapshot and the run ends`, async () => {
    const [source] = sourcesOf(quit.key);
    expect(source, 'the key has no KeyboardEvent.code');
    await send(source, true);
    await page.waitFor("window.stakovin.status === 'ended'", WAIT_MS, 20);
    await send(source, false);
    const down = await snapshotDown();
    expect(JSON.stringify(down) === JSON.stringify([quit.key]), `the last snapshot holds [${down}] down`);
    expect(await page.evaluate('window.stakovin.exitStatus') === 0, 'the run did not end with status 0');
  });

  const errors = page.errors.filter((e) => !/favicon/.test(e));
  await check('nothing reached the console as an error', async () => {
    expect(errors.length === 0, errors.join('; '));
  });
} finally {
  await browser.close();
}
finish();
