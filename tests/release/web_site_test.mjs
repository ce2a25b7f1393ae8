// The packed web site as a person unpacks and serves it (scripts/test-release does both), in
// headless Chromium: the page loads and names the release, the program starts and draws its
// first frame, the .wasm is served as WebAssembly, a short run of the chain scene ends normally
// with its boxes standing on the terrain (so the packed .data holds the shipped map), and
// nothing reaches the console as an error.
//   node --experimental-websocket tests/release/web_site_test.mjs --url http://127.0.0.1:PORT/ \
//        --version 0.1.0 [--screenshot PATH]
import { Browser } from '../web/cdp.mjs';
import { checks } from '../web/checks.mjs';

const args = process.argv.slice(2);
const option = (name) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : undefined; };
const url = option('--url');
const version = option('--version');
const screenshotPath = option('--screenshot');
if (!url || !version) {
  console.error('usage: web_site_test.mjs --url URL --version VERSION [--screenshot PATH]');
  process.exit(2);
}

// The chain scene's plateau is level ground at y 9.2 (README, "Where the scenes stand"); its
// boxes are dropped from y 10. Without the terrain their centres would be near y 3.6 by frame 30.
const PLATEAU_Y = 9.2;
const FRAMES = 30;

const { check, expect, finish } = checks();

const browser = await Browser.launch({ width: 900, height: 720 });
try {
  const page = await browser.newPage({ width: 900, height: 720 });
  // The run goes on only while the canvas has the focus, which the protocol grants.
  await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });

  await check('the page loads, names the release and starts the program', async () => {
    await page.goto(new URL('index.html', url).href);
    const hooks = await page.waitFor('window.stakovin && window.stakovin.version', 30000);
    expect(hooks === version, `the page's version is ${JSON.stringify(hooks)}, VERSION holds ${version}`);
    const shown = await page.evaluate("document.getElementById('version').textContent");
    expect(shown === `stakovin ${version}`, `the page shows ${JSON.stringify(shown)}`);
    await page.click(450, 300);  // the canvas, as a player starts
    const status = await page.waitFor(
      "['running', 'ended'].includes(window.stakovin.status) && window.stakovin.status", 60000);
    expect(status === 'running', `the page's status is ${status}`);
    await page.waitFor('window.stakovin.firstFrameTime !== null', 30000);
    const frame = await page.waitFor('window.stakovin.frameNumber() > 0 && window.stakovin.frameNumber()', 30000);
    return `frame ${frame}`;
  });

  await check('the .wasm is served as application/wasm', async () => {
    const type = await page.evaluate("fetch('stakovin.wasm').then((r) => r.headers.get('content-type'))");
    expect(type === 'application/wasm', `content type ${type}`);
  });

  if (screenshotPath) await page.screenshot(screenshotPath);

  await check(`a run of ${FRAMES} frames of the chain scene ends with its boxes on the terrain`, async () => {
    await page.goto(new URL(`index.html?layout=0&seed=1&frames=${FRAMES}&state`, url).href);
    await page.waitFor("window.stakovin && window.stakovin.status !== 'loading'", 60000);
    await page.click(450, 300);
    await page.waitFor("window.stakovin.status === 'ended'", 120000, 100);
    const { exitStatus, state } = await page.evaluate('({ exitStatus: stakovin.exitStatus, state: stakovin.state })');
    expect(exitStatus === 0, `the run ended with status ${exitStatus}`);
    expect(state && state.frame === FRAMES, `the state's frame is ${state && state.frame}`);
    const boxes = state.boxes.filter((b) => b.in_use);
    expect(boxes.length > 1, `${boxes.length} boxes in use`);
    const lowest = Math.min(...boxes.map((b) => b.centre[1]));
    expect(lowest > PLATEAU_Y, `a box's centre is at y ${lowest}, below the plateau at ${PLATEAU_Y}`);
    return `${boxes.length} boxes, lowest centre at y ${lowest.toFixed(3)}`;
  });

  await check('nothing reached the console as an error', async () => {
    expect(page.errors.length === 0, page.errors.join('; '));
  });
} finally {
  await browser.close();
}
finish();
