// Snapshots that outlive the page: F5 saves a numbered snapshot wherever the focus is (on the
// picture, on the page's controls, on neither) and never reloads the page; the snapshots come
// back after a reload, listed with their frames, and F9 loads the newest to the state its file
// holds; the list loads one into the live run (its bytes exactly, the world frozen meanwhile),
// refuses one the run cannot take with the program's message and the world untouched, and
// deletes one for good. Two tabs of the page saving at once keep both their snapshots.
//   node --experimental-websocket tests/web/saves_test.mjs --url http://127.0.0.1:PORT/
import { Browser } from './cdp.mjs';
import { checks } from './checks.mjs';

const args = process.argv.slice(2);
const option = (name) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : undefined; };
const url = option('--url');
if (!url) {
  console.error('usage: saves_test.mjs --url URL');
  process.exit(2);
}

const { check, expect, finish } = checks();
const WAIT_MS = 20000;
const QUERY = 'layout=0&seed=5';

const browser = await Browser.launch({ width: 1200, height: 800 });
const page = await browser.newPage({ width: 1200, height: 800 });
// The page runs only while its canvas (or its own controls) has the focus, which a headless
// window never gets from a desktop: the protocol grants it.
await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });

async function open() {
  await page.goto(new URL(`index.html?${QUERY}`, url).href);
  await page.waitFor("window.stakovin && window.stakovin.status === 'running'", 60000);
}
const listed = () => page.evaluate("Array.from(document.querySelectorAll('#snapshots li[data-name]'), (li) => li.textContent)");
const names = () => page.evaluate('stakovinSaves.snapshots().map((s) => s.name)');
// The snapshot file's text in the program's folder; null when it is not there.
const fileText = (name) => page.evaluate(`(() => { try { return Module.FS.readFile('/${name}', { encoding: 'utf8' }); } catch (e) { return null; } })()`);
const frame = () => page.evaluate('stakovin.frameNumber()');
// The live world's state file, now (between two frames).
const stateNow = () => page.evaluate('stakovin.stateAt(stakovin.frameNumber())');
// Where the focus goes before a key: the picture, a button of the page's run controls, or
// nowhere in particular (the page's body), where the frames stop.
const FOCUS = {
  picture: "document.getElementById('canvas').focus()",
  'a button of the page': "document.getElementById('step').focus()",
  'nothing (the page itself)': 'document.activeElement.blur()',
};
async function focus(where) {
  await page.evaluate(FOCUS[where]);
  if (where === 'nothing (the page itself)') await page.waitFor("stakovin.status === 'waiting'", WAIT_MS);
}

const saved = {};  // name -> file text, as F5 wrote it
try {
  await open();
  await page.waitFor('stakovin.frameNumber() > 30', 60000, 20);

  await check('F5 saves the next numbered snapshot wherever the focus is, and the page is not reloaded', async () => {
    await page.evaluate('window.sameDocument = true');
    let number = 0;
    for (const where of Object.keys(FOCUS)) {
      await focus(where);
      const before = await frame();
      await page.press('F5');
      const name = `stakovin-000${++number}.json`;
      try {
        await page.waitFor(`document.querySelector('#snapshots li[data-name="${name}"]') !== null`, WAIT_MS);
      } catch {
        throw new Error(`F5 with the focus on ${where} listed no ${name}; the list holds ${JSON.stringify(await listed())}`);
      }
      const text = await fileText(name);
      expect(text !== null, `${name} is listed but not in the program's folder`);
      const state = JSON.parse(text);
      expect(state.frame >= before, `${name} holds frame ${state.frame}, saved after frame ${before}`);
      const line = (await listed()).find((l) => l.startsWith(name));
      expect(line.includes(`frame ${state.frame}`), `the list says "${line}" for a snapshot of frame ${state.frame}`);
      saved[name] = text;
    }
    expect(await page.evaluate('window.sameDocument === true'), 'F5 reloaded the page');
    expect(JSON.stringify(await names()) === JSON.stringify(['stakovin-0003.json', 'stakovin-0002.json', 'stakovin-0001.json']),
      `the snapshots are ${await names()}`);
    await focus('picture');
    expect(await page.evaluate('stakovinSaves.settled()'), 'the browser\'s storage could not be opened');
  });

  await check('after a reload the snapshots are listed again with their frames and are the program\'s files again', async () => {
    await focus('picture');
    await page.waitFor('stakovin.frameNumber() > 160', 60000, 20);
    await page.press('F5');  // a late one, far ahead of the next run's first frames
    await page.waitFor('stakovinSaves.snapshots().length === 4', WAIT_MS);
    saved['stakovin-0004.json'] = await fileText('stakovin-0004.json');
    await page.evaluate('stakovinSaves.settled()');
    await open();
    const lines = await listed();
    expect(lines.length === 4, `the list after the reload: ${JSON.stringify(lines)}`);
    for (const [name, text] of Object.entries(saved)) {
      const f = JSON.parse(text).frame;
      expect(lines.some((l) => l.startsWith(name) && l.includes(`frame ${f}`)), `${name} (frame ${f}) is not listed: ${JSON.stringify(lines)}`);
      expect(await fileText(name) === text, `${name} is not the program's file with the saved bytes after the reload`);
    }
  });

  await check('F9 after the reload loads the newest snapshot: the next frame is its state\'s next frame', async () => {
    const newest = 'stakovin-0004.json';
    const s = JSON.parse(saved[newest]).frame;
    await focus('picture');
    const now = await frame();
    expect(now < s - 20, `the new run is at frame ${now} already, the snapshot at ${s}`);
    // The frame of F9 loads the state, then simulates it one frame on.
    const afterF9 = page.evaluate(`stakovin.stateAt(${s + 1})`);
    await page.press('F9');
    const got = await afterF9;
    expect(got !== null, `no state at frame ${s + 1}`);
    // The same state run one frame on by a run that starts from the file.
    await page.evaluate(`stakovinPage.startRun({ args: ['--load-state', '/${newest}', '--frames', '${s + 1}', '--state', '/run/one-on.json'] })`);
    await page.waitFor("stakovin.status === 'ended'", 60000);
    const oneOn = await page.evaluate('stakovin.stateText');
    expect(typeof oneOn === 'string' && JSON.parse(oneOn).frame === s + 1, `the run from ${newest} gave ${String(oneOn).slice(0, 60)}`);
    expect(got === oneOn, `after F9 the state of frame ${s + 1} is not the one the snapshot of frame ${s} goes on to`);
    await open();
  });

  await check('the list loads a snapshot into the live run: the world then holds its file\'s bytes', async () => {
    await focus('nothing (the page itself)');  // no frame between the load and the look
    for (const name of ['stakovin-0002.json', 'stakovin-0004.json']) {
      await page.evaluate(`document.querySelector('#snapshots li[data-name="${name}"] button[aria-label="load ${name}"]').click()`);
      const now = await stateNow();
      expect(now === saved[name], `after loading ${name} the world's state is not the file's (frame ${JSON.parse(now).frame})`);
    }
    const said = await page.evaluate("document.getElementById('status').textContent");
    expect(said.includes('loaded /stakovin-0004.json'), `the page says "${said}"`);
  });

  await check('a snapshot the run cannot take is refused with the program\'s message, the world untouched', async () => {
    await page.evaluate("stakovinPage.startRun({ args: ['--layout', '1', '--boxes', '30'] })");
    await page.waitFor("stakovin.status === 'running' && stakovin.poolSize() === 30", 60000);
    await page.waitFor('stakovin.frameNumber() > 5', WAIT_MS, 20);
    await focus('nothing (the page itself)');
    const before = await stateNow();
    await page.evaluate(`document.querySelector('#snapshots li[data-name="stakovin-0001.json"] button[aria-label="load stakovin-0001.json"]').click()`);
    const problem = await page.evaluate("document.getElementById('problem').hidden ? '' : document.getElementById('problem').textContent");
    expect(problem.includes('/stakovin-0001.json: the state is for a pool of 25 boxes, this run has 30'), `the page shows "${problem}"`);
    expect(await stateNow() === before, 'the world changed');
    await focus('picture');
    const f = await frame();
    await page.waitFor(`stakovin.frameNumber() > ${f + 3}`, WAIT_MS, 20);
  });

  await check('a deleted snapshot leaves the list, the program\'s folder and the storage; load then takes the one before', async () => {
    await open();
    await page.evaluate(`document.querySelector('#snapshots li[data-name="stakovin-0004.json"] button[aria-label="delete stakovin-0004.json"]').click()`);
    expect(!(await names()).includes('stakovin-0004.json'), 'still listed');
    expect(await fileText('stakovin-0004.json') === null, 'still in the program\'s folder');
    await focus('nothing (the page itself)');
    await page.evaluate("document.getElementById('load').click()");
    expect(await stateNow() === saved['stakovin-0003.json'], 'the load button did not load stakovin-0003.json');
    await page.evaluate('stakovinSaves.settled()');
    await open();
    expect(JSON.stringify(await names()) === JSON.stringify(['stakovin-0003.json', 'stakovin-0002.json', 'stakovin-0001.json']),
      `after a reload: ${await names()}`);
    expect(await fileText('stakovin-0004.json') === null, 'back in the program\'s folder after a reload');
    // The next F5 takes the free number again.
    await focus('picture');
    await page.press('F5');
    await page.waitFor("stakovinSaves.snapshots().some((s) => s.name === 'stakovin-0004.json')", WAIT_MS);
  });

  await check('two tabs saving the same number both keep their snapshot: the later one takes the next number', async () => {
    const other = await browser.newPage({ width: 1200, height: 800 });
    try {
      await other.send('Emulation.setFocusEmulationEnabled', { enabled: true });
      await other.goto(new URL(`index.html?layout=1&seed=9`, url).href);
      await other.waitFor("window.stakovin && window.stakovin.status === 'running'", 60000);
      await other.evaluate("document.getElementById('canvas').focus()");
      await other.waitFor('stakovin.frameNumber() > 10', WAIT_MS, 20);
      const taken = JSON.parse(await page.evaluate('JSON.stringify(stakovinSaves.snapshots())')).length;
      const number = String(taken + 1).padStart(4, '0');
      await other.evaluate('document.activeElement.blur()');
      await other.press('F5');
      await other.waitFor(`stakovinSaves.snapshots().some((s) => s.name === 'stakovin-${number}.json')`, WAIT_MS);
      const theirs = await other.evaluate(`Module.FS.readFile('/stakovin-${number}.json', { encoding: 'utf8' })`);
      await other.evaluate('stakovinSaves.settled()');
      expect(other.errors.length === 0, other.errors.join('\n'));
      // This tab has not seen it: its program writes the same number.
      await focus('nothing (the page itself)');
      await page.press('F5');
      const next = String(taken + 2).padStart(4, '0');
      await page.waitFor(`stakovinSaves.snapshots().some((s) => s.name === 'stakovin-${next}.json')`, WAIT_MS);
      const ours = await fileText(`stakovin-${next}.json`);
      await page.evaluate('stakovinSaves.settled()');
      await open();
      expect(await fileText(`stakovin-${number}.json`) === theirs, `stakovin-${number}.json is not the other tab's after a reload`);
      expect(await fileText(`stakovin-${next}.json`) === ours, `stakovin-${next}.json is not this tab's after a reload`);
      expect(theirs !== ours, 'the two tabs saved the same state');
    } finally {
      await other.close();
    }
  });

  await check('the page logged no error', async () => {
    expect(page.errors.length === 0, page.errors.join('\n'));
  });
} finally {
  await browser.close();
}
finish();
