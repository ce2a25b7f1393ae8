// Runs carried between the Linux program and the page, byte for byte, both ways.
// Linux to the page: the Linux program records tests/travel/travel.input (throws, a grab, time
// control, steering) with its end state and a state part way; the page replays the recording
// to the same state text, and from the part-way state goes on with the rest of the recording to
// the same bytes as the Linux program doing the same.
// The page to Linux: a run played in the page through the protocol's keys and mouse (throws, a
// grab, time control, steering) is recorded there; the Linux program replays that recording to
// the page's state text; the page's own state part way loads on Linux and goes on as in the
// page.
//   node --experimental-websocket tests/web/travel_test.mjs --url http://127.0.0.1:PORT/
//        --site DIR --native build/app/stakovin --shots DIR
// DIR of --site is the folder the server at URL serves: the test writes the files the page
// fetches into its travel/ folder. Run from the repository root (the Linux program reads ./data).
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Browser } from './cdp.mjs';
import { checks } from './checks.mjs';

const args = process.argv.slice(2);
const option = (name) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : undefined; };
const url = option('--url');
const site = option('--site');
const nativeProgram = option('--native');
const shots = option('--shots');
if (!url || !site || !nativeProgram || !shots) {
  console.error('usage: travel_test.mjs --url URL --site DIR --native STAKOVIN --shots DIR');
  process.exit(2);
}

const FRAMES = 300;   // each run's length
const PARTWAY = 120;  // the part-way state: inside the grab, time at half speed
const served = join(site, 'travel');  // fetched by the page as travel/NAME
const files = join(shots, 'travel');  // everything the runs wrote, for a look after a failure
mkdirSync(served, { recursive: true });
mkdirSync(files, { recursive: true });

const { check, expect, finish } = checks();

// The two texts are the same bytes; else the first line where they differ, shown from a little
// before its first differing column, with the files that hold them.
function expectSameText(got, gotFile, wanted, wantedFile) {
  if (got === wanted) return;
  const a = wanted.split('\n'), b = got.split('\n');
  let line = 0;
  while (line < a.length && line < b.length && a[line] === b[line]) line++;
  if (line >= a.length || line >= b.length)
    throw new Error(`${gotFile} and ${wantedFile} agree for ${line} lines, then one ends`);
  let column = 0;
  while (a[line][column] === b[line][column]) column++;
  const from = Math.max(0, column - 40);
  throw new Error(`${gotFile} differs from ${wantedFile} from line ${line + 1}, column ${column + 1}:\n` +
    `    expected: ...${a[line].slice(from, from + 120)}\n    got:      ...${b[line].slice(from, from + 120)}`);
}

// The Linux program, headless; the state file's text.
function runLinux(extra, stateName) {
  const state = join(files, stateName);
  const r = spawnSync(nativeProgram, ['--headless', ...extra, '--state', state], { encoding: 'utf8', timeout: 300000 });
  expect(r.status === 0, `the Linux program ${extra.join(' ')} ended with ${r.status}: ${r.stderr}`);
  return { path: state, text: readFileSync(state, 'utf8') };
}
// Puts a file where the page can fetch it; its address relative to the page.
function serve(name, text) {
  writeFileSync(join(served, name), text);
  return `travel/${name}`;
}
// Events every recording here must hold: throws, the grab, time control, steering.
function expectEvents(recording, what) {
  const missing = ['rbutton down', 'mbutton down', 'lbracket down', 'rbracket down', ' p down', ' n down',
    ' cursor ', /^\d+ (up|down|left|right) down$/m].filter((e) => (typeof e === 'string' ? !recording.includes(e) : !e.test(recording)));
  expect(missing.length === 0, `${what} lacks ${missing.map(String).join(', ')}`);
}

const browser = await Browser.launch({ width: 1000, height: 720 });
const page = await browser.newPage({ width: 1000, height: 720 });
await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });

async function open(query) {
  await page.goto(new URL(`index.html?${query}`, url).href);
  await page.waitFor("window.stakovin && window.stakovin.status !== 'loading'", 60000);
}
// The page's run to its end: its state text (and recording when asked), kept in files too.
async function pageRun(query, name) {
  await open(query);
  await page.waitFor("window.stakovin.status === 'ended'", 180000, 100);
  return pageResult(query, name);
}
async function pageResult(query, name) {
  const r = await page.evaluate('({ exitStatus: stakovin.exitStatus, stateText: stakovin.stateText, recording: stakovin.recording })');
  expect(r.exitStatus === 0, `the page's run of ?${query} ended with status ${r.exitStatus}`);
  expect(typeof r.stateText === 'string', `the page's run of ?${query} kept no state text`);
  const state = join(files, `${name}.json`);
  writeFileSync(state, r.stateText);
  const result = { state, stateText: r.stateText };
  if (r.recording !== null) {
    result.recording = join(files, `${name}.rec`);
    result.recordingText = r.recording;
    writeFileSync(result.recording, r.recording);
  }
  return result;
}

try {
  // ---- Linux to the page
  const linuxRecording = join(files, 'linux.rec');
  const linuxEnd = runLinux(['--frames', String(FRAMES), '--layout', '0', '--seed', '11',
    '--input', 'tests/travel/travel.input', '--record', linuxRecording], 'linux-end.json');
  const recordingText = readFileSync(linuxRecording, 'utf8');
  const recordingUrl = serve('linux.rec', recordingText);
  const linuxPartway = runLinux(['--frames', String(PARTWAY), '--input', linuxRecording], `linux-${PARTWAY}.json`);
  const partwayUrl = serve(`linux-${PARTWAY}.json`, linuxPartway.text);
  const linuxOnward = runLinux(['--load-state', linuxPartway.path, '--input', linuxRecording, '--frames', String(FRAMES)],
    `linux-${PARTWAY}-${FRAMES}.json`);

  await check('the Linux recording holds throws, the grab, time control and steering', async () => {
    expect(recordingText.includes('# setup: layout 0 seed 11 '), 'no setup line');
    expectEvents(recordingText, linuxRecording);
    expect(/"grab": \[[0-9]/.test(linuxPartway.text), `no box is held at frame ${PARTWAY}`);
  });

  await check('the page replays the Linux recording to the same state bytes', async () => {
    const query = `input=${recordingUrl}&frames=${FRAMES}&state=1`;
    const r = await pageRun(query, 'web-replay');
    expectSameText(r.stateText, r.state, linuxEnd.text, linuxEnd.path);
  });

  await check(`the page loads the Linux state of frame ${PARTWAY} and goes on as Linux does`, async () => {
    const query = `load-state=${partwayUrl}&input=${recordingUrl}&frames=${FRAMES}&state=1`;
    const r = await pageRun(query, `web-${PARTWAY}-${FRAMES}`);
    expectSameText(r.stateText, r.state, linuxOnward.text, linuxOnward.path);
  });

  // ---- The page to Linux: a run played in the page
  let played = null;
  await check('a run played in the page is recorded there with throws, a grab, time control and steering', async () => {
    const query = `layout=0&seed=12&frames=${FRAMES}&record=1&state=1`;
    await open(query);
    const canvas = await page.evaluate("(() => { const r = document.getElementById('canvas').getBoundingClientRect(); return { x: r.x, y: r.y, scale: r.width / 800 }; })()");
    // A point of the program's 800 x 600 picture, wherever and at whatever size the page shows it.
    const at = (x, y) => [canvas.x + x * canvas.scale, canvas.y + y * canvas.scale];
    const frame = (f) => page.waitFor(`stakovin.frameNumber() >= ${f} || stakovin.status === 'ended'`, 60000, 10);
    // What is played, frame by frame (it lands on whichever frame the page has reached: the
    // recording says which).
    const steps = [
      [4, () => page.click(...at(400, 300), 'right')],
      [10, () => page.keyDown('ArrowUp')], [28, () => page.keyUp('ArrowUp')],
      [34, () => page.press(']')],
      [50, () => page.keyDown('ArrowLeft')], [66, () => page.keyUp('ArrowLeft')],
      [70, () => page.press('[')], [76, () => page.press('[')],
      [90, () => page.mouse('mouseMoved', ...at(400, 300))],
      [94, () => page.mouse('mousePressed', ...at(400, 300), 'middle', 1)],
    ];
    for (let i = 1; i <= 12; i++) steps.push([96 + 3 * i, () => page.mouse('mouseMoved', ...at(400 + 10 * i, 300 - 4 * i))]);
    steps.push(
      [138, () => page.mouse('mouseReleased', ...at(520, 252), 'middle', 1)],
      [144, () => page.press('p')], [150, () => page.press('n')], [156, () => page.press('n')], [162, () => page.press('p')],
      [168, () => page.press(']')],
      [174, () => page.click(...at(360, 270), 'right')],
      [182, () => page.keyDown('ArrowRight')], [200, () => page.keyUp('ArrowRight')],
      [210, () => page.press(']')],
      [220, () => page.click(...at(420, 320), 'right')],
    );
    for (const [f, act] of steps) {
      await frame(f);
      await act();
    }
    await page.waitFor("window.stakovin.status === 'ended'", 180000, 100);
    played = await pageResult(query, 'web-played');
    expect(played.recordingText.includes('# setup: layout 0 seed 12 '), `${played.recording} has no setup line`);
    expectEvents(played.recordingText, played.recording);
    const last = Number(played.recordingText.trim().split('\n').pop().split(' ')[0]);
    expect(last < FRAMES, `the recording's last event is at frame ${last}`);
  });

  await check('the Linux program replays the page\'s recording to the page\'s state bytes', async () => {
    expect(played, 'no run was played in the page');
    const linux = runLinux(['--input', played.recording, '--frames', String(FRAMES)], 'linux-replay-of-web.json');
    expectSameText(linux.text, linux.path, played.stateText, played.state);
  });

  await check('the page\'s state part way, in its grab, loads on Linux and goes on as in the page', async () => {
    expect(played, 'no run was played in the page');
    // The frame halfway through the grab, wherever the page's pace put it.
    const at = (event) => Number((played.recordingText.match(new RegExp(`^(\\d+) ${event}$`, 'm')) || [])[1]);
    const k = Math.floor((at('mbutton down') + at('mbutton up')) / 2);
    expect(k > 0, `no grab in ${played.recording}`);
    const webRecordingUrl = serve('web.rec', played.recordingText);
    const partway = await pageRun(`input=${webRecordingUrl}&frames=${k}&state=1`, `web-${k}`);
    expect(/"grab": \[[0-9]/.test(partway.stateText), `no box is held at frame ${k} in ${partway.state}`);
    const linux = runLinux(['--load-state', partway.state, '--input', played.recording, '--frames', String(FRAMES)],
      `linux-from-web-${k}.json`);
    const webOnward = await pageRun(`load-state=${serve(`web-${k}.json`, partway.stateText)}&input=${webRecordingUrl}&frames=${FRAMES}&state=1`,
      `web-from-web-${k}`);
    expectSameText(linux.text, linux.path, webOnward.stateText, webOnward.state);
    return `frame ${k}`;
  });

  await check('a switch with a value, and a state file from another site, are refused on the page', async () => {
    const before = page.errors.length;
    for (const [query, said] of [['record=yes', /record=yes takes no value or 1/],
      ['load-state=http://example.invalid/s.json', /load-state=.* is not a file of this site/]]) {
      await open(query);
      const text = await page.evaluate("document.getElementById('status').textContent");
      expect(said.test(text), `?${query}: the page says "${text}"`);
    }
    page.errors.splice(before);  // the refusals are reported on the console too
  });

  await check('the page logged no error', async () => {
    expect(page.errors.length === 0, page.errors.join('\n'));
  });
} finally {
  await browser.close();
}
finish();
