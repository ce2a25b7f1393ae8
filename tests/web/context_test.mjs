// The WebGL context taken away mid-run and given back (WEBGL_lose_context, as the browser does
// with a background tab or a restarted GPU process): the page keeps it restorable; the frames go
// on while it is lost, with the page saying so; once it is back the program resets its device
// and the picture at the run's end is the one a run that never lost its context shows, pixel for
// pixel below the text line (whose frame rate is the host's), with the state file byte for byte
// the same; and nothing reaches the console as an error or a WebGL complaint.
//   node --experimental-websocket tests/web/context_test.mjs --url http://127.0.0.1:PORT/ --shots DIR
// The site must serve tests/web/site/ as tests/ beside the page (scripts/test-web does).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Browser } from './cdp.mjs';
import { readPng } from './png.mjs';
import { checks } from './checks.mjs';

const args = process.argv.slice(2);
const option = (name) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : undefined; };
const url = option('--url');
const shots = option('--shots');
if (!url || !shots) {
  console.error('usage: context_test.mjs --url URL --shots DIR');
  process.exit(2);
}
mkdirSync(shots, { recursive: true });

const WIDTH = 800, HEIGHT = 600;
const TEXT_LINE_BOTTOM = 40;
const FRAMES = 150;
const LOSE_AT = 30, RESTORE_AT = 70;  // frames the run has stepped when the test acts
const QUERY = `layout=0&seed=11&frames=${FRAMES}&state=1&input=tests/context.input`;
const CONTEXT = "document.getElementById('canvas').getContext('webgl')";

const { check, expect, finish } = checks();
const browser = await Browser.launch({ width: 1400, height: 900 });
const page = await browser.newPage({ width: 1400, height: 900 });
await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });

async function open(query) {
  await page.goto(new URL(`index.html?${query}`, url).href);
  await page.waitFor("window.stakovin && window.stakovin.status !== 'loading'", 60000);
}
async function ended() {
  await page.waitFor("window.stakovin.status === 'ended'", 120000, 50);
  return page.evaluate('({ exitStatus: stakovin.exitStatus, stateText: stakovin.stateText, events: stakovin.contextEvents })');
}
async function canvasShot(name) {
  const r = await page.evaluate("(() => { const r = document.getElementById('canvas').getBoundingClientRect(); return { x: r.x, y: r.y }; })()");
  const png = await page.screenshot(join(shots, name), { x: r.x, y: r.y, width: WIDTH, height: HEIGHT, scale: 1 });
  return readPng(png);
}
const status = () => page.evaluate("[stakovin.status, document.getElementById('status').textContent]");
// Pixels of rows y0..y1 where the two pictures differ, and those of the first that are lit.
function compare(a, b, y0, y1) {
  let differing = 0, lit = 0;
  for (let y = y0; y < y1; y++) {
    for (let x = 0; x < WIDTH; x++) {
      const p = a.pixel(x, y), q = b.pixel(x, y);
      if (p[0] !== q[0] || p[1] !== q[1] || p[2] !== q[2]) differing++;
      if (p[0] + p[1] + p[2] > 300) lit++;
    }
  }
  return { differing, lit };
}

try {
  let plain = null;
  await check(`a run that keeps its context, to frame ${FRAMES}`, async () => {
    await open(QUERY);
    const end = await ended();
    expect(end.exitStatus === 0, `the run ended with status ${end.exitStatus}`);
    expect(end.stateText, 'no state at the end of the run');
    expect(end.events.length === 0, `context events in a run that kept its context: ${JSON.stringify(end.events)}`);
    plain = { ...end, picture: await canvasShot('context-kept.png') };
  });

  let lost = null;
  await check('the context lost mid-run: the frames go on and the page says so', async () => {
    await open(QUERY);
    await page.waitFor(`stakovin.frameNumber() >= ${LOSE_AT}`, 30000, 10);
    await page.evaluate(`window.loseContext = ${CONTEXT}.getExtension('WEBGL_lose_context'), window.loseContext.loseContext(), 0`);
    await page.waitFor('stakovin.contextLost', 10000, 10);
    const [hook, line] = await status();
    expect(hook === 'context lost' && /context lost/.test(line), `the page says ${hook}: "${line}"`);
    const lostAt = await page.evaluate('stakovin.frameNumber()');
    await page.waitFor(`stakovin.frameNumber() >= ${Math.max(RESTORE_AT, lostAt + 20)}`, 30000, 10);
    expect(await page.evaluate(`${CONTEXT}.isContextLost()`), 'the context came back by itself');
    expect(await page.evaluate('stakovin.contextLost'), 'the program no longer says the context is lost');
    await page.evaluate('window.loseContext.restoreContext(), 0');
    await page.waitFor('!stakovin.contextLost', 20000, 10);
    const [hookBack, lineBack] = await status();
    expect(hookBack === 'running' && /running/.test(lineBack), `back, the page says ${hookBack}: "${lineBack}"`);
    lost = { ...(await ended()) };
    lost.picture = await canvasShot('context-restored.png');
    expect(lost.exitStatus === 0, `the run ended with status ${lost.exitStatus}`);
    const events = lost.events;
    expect(events.length === 2 && events[0][0] === 'context-lost' && events[1][0] === 'context-restored',
      `the context's events: ${JSON.stringify(events)}`);
    expect(events[1][1] < FRAMES - 5, `restored only at frame ${events[1][1]} of ${FRAMES}`);
    return `lost at frame ${events[0][1]}, back at frame ${events[1][1]}`;
  });

  await check('after the context came back the state is the one of the run that kept it', async () => {
    expect(plain && lost, 'a run is missing');
    writeFileSync(join(shots, 'context-kept.json'), plain.stateText);
    writeFileSync(join(shots, 'context-restored.json'), lost.stateText);
    expect(lost.stateText === plain.stateText, 'the state files differ');
  });

  await check('after the context came back the picture is the one of the run that kept it', async () => {
    expect(plain && lost, 'a run is missing');
    const scene = compare(lost.picture, plain.picture, TEXT_LINE_BOTTOM, HEIGHT);
    expect(scene.differing === 0, `${scene.differing} pixels below the text line differ`);
    // The help panel's text is part of that; the text line's own glyphs must be back too.
    const line = compare(lost.picture, plain.picture, 0, TEXT_LINE_BOTTOM);
    const kept = compare(plain.picture, lost.picture, 0, TEXT_LINE_BOTTOM);
    expect(line.lit > kept.lit / 2, `the text line has ${line.lit} lit pixels, ${kept.lit} in the run that kept its context`);
    return `${scene.lit} lit pixels below the text line, ${line.lit} in it`;
  });

  await check('the page logged no error and WebGL no complaint', async () => {
    // Calling loseContext is itself reported as a context lost, and only that is expected.
    const complaints = page.messages.filter((m) => /\bWebGL: [A-Z_]+/.test(m.text) && !/CONTEXT_LOST_WEBGL: loseContext/.test(m.text));
    expect(page.errors.length === 0, page.errors.join('\n'));
    expect(complaints.length === 0, complaints.map((m) => `${m.type}: ${m.text}`).join('\n'));
  });
} finally {
  await browser.close();
}
finish();
