// Files in and out of the page. Download gives two files of the same moment: the state (an F5
// file's bytes) and the run's input recording so far with its setup line; the Linux program
// replays that recording to that state byte for byte, and so do the page's runs that Open starts
// from each file (the snapshot through the file picker, the recording dropped on the page). A
// map opens with its textures, also where its materials name a folder for them. A file the
// program refuses leaves the run going, with the program's own message on the page; a run that
// an opened file replaces is kept as a snapshot first.
//   node --experimental-websocket tests/web/files_test.mjs --url http://127.0.0.1:PORT/
//        --native build/app/stakovin --shots DIR
// Run from the repository root (the Linux program and the map come from ./data).
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Browser } from './cdp.mjs';
import { checks } from './checks.mjs';

const args = process.argv.slice(2);
const option = (name) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : undefined; };
const url = option('--url');
const nativeProgram = option('--native');
const shots = option('--shots');
if (!url || !nativeProgram || !shots) {
  console.error('usage: files_test.mjs --url URL --native STAKOVIN --shots DIR');
  process.exit(2);
}

const { check, expect, finish } = checks();
const WAIT_MS = 20000;
const root = resolve(shots, 'files');
const downloads = join(root, 'downloads');
const fixtures = join(root, 'fixtures');
rmSync(root, { recursive: true, force: true });
mkdirSync(downloads, { recursive: true });
mkdirSync(fixtures, { recursive: true });

const browser = await Browser.launch({ width: 1200, height: 800 });
const page = await browser.newPage({ width: 1200, height: 800 });
await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });
await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });

// The Linux program, headless; its state file's text.
function runLinux(extra, name) {
  const state = join(root, name);
  const r = spawnSync(nativeProgram, ['--headless', ...extra, '--state', state], { encoding: 'utf8', timeout: 300000 });
  expect(r.status === 0, `the Linux program ${extra.join(' ')} ended with ${r.status}: ${r.stderr}`);
  return readFileSync(state, 'utf8');
}
function fixture(name, content) {
  const path = join(fixtures, name);
  writeFileSync(path, content);
  return path;
}
async function canvasAt(x, y) {
  const r = await page.evaluate("(() => { const r = document.getElementById('canvas').getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width }; })()");
  const k = r.w / 800;
  return [r.x + x * k, r.y + y * k];
}
async function clickElement(id) {
  const r = await page.evaluate(`(() => { const r = document.getElementById('${id}').getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`);
  await page.click(r.x, r.y);
}
const frame = () => page.evaluate('stakovin.frameNumber()');
const currentArgs = () => page.evaluate('stakovinPage.currentArgs()');
const problem = () => page.evaluate("document.getElementById('problem').hidden ? '' : document.getElementById('problem').textContent");
// Files through the page's file picker, as a person chooses them.
async function choose(paths) {
  const { result } = await page.send('Runtime.evaluate', { expression: "document.getElementById('open-file')" });
  await page.send('DOM.setFileInputFiles', { files: paths, objectId: result.objectId });
}
// A file dropped on the page.
async function drop(name, text) {
  await page.evaluate(`(() => {
    const data = new DataTransfer();
    data.items.add(new File([${JSON.stringify(text)}], ${JSON.stringify(name)}));
    document.getElementById('panel').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  })()`);
}
// The next run's state as it starts (taken in its 'started' event, before any frame).
async function captureNextStart() {
  await page.evaluate(`(() => {
    window.startState = null;
    if (!window.startWatch) {
      window.startWatch = true;
      stakovinPage.onEvent((what) => {
        if (what === 'started' && window.startState === null) window.startState = stakovin.stateAt(stakovin.frameNumber());
      });
    }
  })()`);
}
async function startedState() {
  await page.waitFor('window.startState !== null', 60000);
  return page.evaluate('window.startState');
}
async function waitDownloads(count) {
  const deadline = Date.now() + WAIT_MS;
  for (;;) {
    const done = readdirSync(downloads).filter((n) => !n.endsWith('.crdownload'));
    if (done.length >= count && readdirSync(downloads).length === done.length) return done.sort();
    if (Date.now() > deadline) throw new Error(`downloads after ${WAIT_MS} ms: ${readdirSync(downloads)}`);
    await sleep(50);
  }
}

let snapshot = null;  // {name, path, text, frame}: the downloaded state
let recording = null;  // {name, path, text}: the downloaded recording
try {
  await page.goto(new URL('index.html?layout=1&seed=7', url).href);
  await page.waitFor("window.stakovin && window.stakovin.status === 'running'", 60000);

  await check('download gives the state of the moment and the input recording so far, with its setup line', async () => {
    await page.evaluate("document.getElementById('canvas').focus()");
    await page.waitFor('stakovin.frameNumber() >= 10', WAIT_MS, 20);
    await page.click(...await canvasAt(400, 300), 'right');  // a throw
    await page.keyDown('ArrowUp');
    await page.waitFor('stakovin.frameNumber() >= 30', WAIT_MS, 20);
    await page.keyUp('ArrowUp');
    await page.wheel(...await canvasAt(400, 300), -200);
    await page.click(...await canvasAt(300, 250), 'right');
    await page.waitFor('stakovin.frameNumber() >= 90', WAIT_MS, 20);
    await clickElement('download');
    const files = await waitDownloads(2);
    const json = files.find((n) => n.endsWith('.json')), input = files.find((n) => n.endsWith('.txt'));
    expect(json && input, `downloaded: ${files}`);
    snapshot = { name: json, path: join(downloads, json), text: readFileSync(join(downloads, json), 'utf8') };
    snapshot.frame = JSON.parse(snapshot.text).frame;
    recording = { name: input, path: join(downloads, input), text: readFileSync(join(downloads, input), 'utf8') };
    expect(snapshot.frame >= 90, `the state is of frame ${snapshot.frame}`);
    expect(recording.text.includes('\n# setup: layout 1 seed 7 boxes 25 scale 8\n'), `${input} has no setup line of the run`);
    for (const event of ['rbutton down', 'up down', 'up up', 'wheel ']) expect(recording.text.includes(event), `${input} lacks "${event}"`);
    const last = Number(recording.text.trim().split('\n').pop().split(' ')[0]);
    expect(last < snapshot.frame, `${input}'s last event is at frame ${last}, the state at ${snapshot.frame}`);
    return `${json}, ${input}`;
  });

  await check('the Linux program replays the downloaded recording to the downloaded state\'s bytes', async () => {
    expect(snapshot, 'nothing was downloaded');
    const linux = runLinux(['--input', recording.path, '--frames', String(snapshot.frame)], 'linux-replay.json');
    expect(linux === snapshot.text, `the replay to frame ${snapshot.frame} differs from ${snapshot.name}`);
  });

  await check('the downloaded snapshot, opened with the file picker, starts a run at its state\'s bytes; the run it replaces is kept', async () => {
    expect(snapshot, 'nothing was downloaded');
    const kept = await page.evaluate('stakovinSaves.snapshots().length');
    const replaced = await frame();
    await captureNextStart();
    await choose([snapshot.path]);
    const started = await startedState();
    const now = await page.evaluate('stakovinSaves.snapshots()');
    expect(now.length === kept + 1 && now[0].frame >= replaced, `the snapshots after the open: ${JSON.stringify(now)}`);
    expect(JSON.stringify(await currentArgs()) === JSON.stringify(['--load-state', `/run/open/${snapshot.name}`]),
      `the run's arguments: ${await currentArgs()}`);
    expect(started === snapshot.text, `the opened run starts at another state (frame ${started && JSON.parse(started).frame})`);
  });

  await check('the downloaded recording, dropped on the page, replays to the downloaded state\'s bytes', async () => {
    expect(snapshot, 'nothing was downloaded');
    await captureNextStart();
    await drop(recording.name, recording.text);
    await startedState();
    expect(JSON.stringify(await currentArgs()) === JSON.stringify(['--input', `/run/open/${recording.name}`]),
      `the run's arguments: ${await currentArgs()}`);
    const at = await page.evaluate(`stakovin.stateAt(${snapshot.frame})`);
    expect(at === snapshot.text, `the replay's state of frame ${snapshot.frame} is not the downloaded one`);
  });

  // The shipped map as a user's: its first texture looked for in a folder of its own.
  const mesh = readFileSync('data/test_map0.x', 'utf8').replace('"grass.bmp"', '"textures\\\\grass.bmp"');
  expect(mesh.includes('"textures\\\\grass.bmp"'), 'the shipped map names no grass.bmp');
  const valley = fixture('valley.x', mesh);
  const textures = ['grass.bmp', 'rock.bmp', 'dirt.bmp'].map((n) => resolve('data', n));
  for (const [what, chosen, missing] of [
    ['a map opened with its textures runs on them', [valley, ...textures], []],
    ['a map opened alone runs, the page naming the textures it lacks', [valley], ['textures/grass.bmp', 'rock.bmp', 'dirt.bmp']],
  ]) {
    await check(what, async () => {
      const errors = page.errors.length;
      await captureNextStart();
      await choose(chosen);
      await startedState();
      expect(JSON.stringify(await currentArgs()) === JSON.stringify(['--map', '/run/open/valley.x']), `the run's arguments: ${await currentArgs()}`);
      const f = await frame();
      await page.waitFor(`stakovin.frameNumber() > ${f + 3}`, WAIT_MS, 20);
      const said = await problem();
      const notLoaded = [...said.matchAll(/texture "([^"]+)" NOT loaded/g)].map((m) => m[1].replace(/\\+/g, '/'));
      expect(JSON.stringify(notLoaded) === JSON.stringify(missing), `the page says: ${said}`);
      // The desktop's warnings go to the console too, each of them on the page.
      const lines = said.split('\n');
      const logged = page.errors.splice(errors).map((e) => e.replace(/^console\.error: /, ''));
      const unexplained = logged.filter((e) => !lines.includes(e));
      expect(unexplained.length === 0, `on the console but not on the page: ${unexplained.join('\n')}`);
    });
  }

  await check('a file the program refuses leaves the run going, the program\'s message on the page', async () => {
    const pool30 = runLinux(['--boxes', '30', '--frames', '3', '--layout', '2', '--seed', '1'], 'pool-30.json');
    const cases = [
      [[fixture('old.json', '{\n  "frame": 3,\n  "version": 7\n}\n')], /\/run\/open\/old\.json:3: version 7: this program reads version 2 only/],
      [[fixture('jump.txt', '# setup: layout 0 seed 1 boxes 25 scale 8\n4 jump down\n')], /\/run\/open\/jump\.txt:2: unknown key 'jump'/],
      [[fixture('broken.x', 'xof 0303txt 0032\nFrame {\n')], /'Frame' object is not closed[^]*the map \/run\/open\/broken\.x cannot be used/],
      [[fixture('elsewhere.txt', '# setup: layout 0 seed 1 boxes 25 scale 8 map maps/hills.x\n0 up down\n')],
        /maps\/hills\.x[^]*the map maps\/hills\.x cannot be used/],
      [[fixture('pool-30.json', pool30), fixture('with-25.txt', '# setup: layout 0 seed 1 boxes 25 scale 8\n')],
        /pool-30\.json: the state is for a pool of 30 boxes, the run has 25 \(the input script's setup\)/],
      [[resolve('data/grass.bmp')], /grass\.bmp: a texture opens together with the map/],
      [[fixture('noise.bin', Buffer.from([0, 1, 2, 3, 255, 0]))], /noise\.bin: not a snapshot, an input recording, a map/],
      [[fixture('a.json', '{}'), fixture('b.json', '{}')], /a\.json, b\.json: one snapshot at a time/],
    ];
    await page.evaluate("stakovinPage.startRun({ args: ['--layout', '0', '--seed', '3'] })");
    await page.waitFor("stakovin.status === 'running'", 60000);
    const runArgs = await currentArgs();
    for (const [paths, said] of cases) {
      const names = paths.map((p) => p.split('/').pop()).join(', ');
      const before = await frame();
      await choose(paths);
      try {
        await page.waitFor(`document.getElementById('problem').textContent.includes(${JSON.stringify(names)})`, WAIT_MS);
      } catch {
        throw new Error(`${names}: the page shows no problem naming it (it shows "${await problem()}")`);
      }
      const text = await problem();
      expect(said.test(text), `${names}: the page says "${text}"`);
      expect(JSON.stringify(await currentArgs()) === JSON.stringify(runArgs), `${names}: the run now has ${await currentArgs()}`);
      await page.waitFor(`stakovin.frameNumber() > ${before + 2}`, WAIT_MS, 20);
    }
  });

  await check('the page logged no error', async () => {
    expect(page.errors.length === 0, page.errors.join('\n'));
  });
} finally {
  await browser.close();
}
finish();
