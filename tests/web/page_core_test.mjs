// The page around the program, as a player meets it: the whole picture (at 4:3) and the page's
// controls on the screen in wide, square, tall and phone-sized windows; a click at the shown
// picture's centre reaching the program as (400, 300) however it is scaled; a status line that
// says what is so (waiting without the focus, running, paused with P); the page's buttons
// pressing the program's keys, kept in the run's recording; runs that start again in the same
// page (play again after Esc, restart from the controls, startRun with files) to the same state
// bytes as a fresh page's run; an address the program would refuse refused on the page in the
// page's words, as the Linux program refuses it; the program's keys kept from the browser when a
// button has the focus, but for typing into a field; Esc closing the page's list of keys first;
// a missing data file told on the page; and nothing reaching the console as an error.
//   node --experimental-websocket tests/web/page_core_test.mjs --url http://127.0.0.1:PORT/
//        --native build/app/stakovin
// Run from the repository root (the native program reads ./data).
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { Browser } from './cdp.mjs';
import { checks } from './checks.mjs';
import { readPng } from './png.mjs';

const args = process.argv.slice(2);
const option = (name) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : undefined; };
const url = option('--url');
const nativeProgram = option('--native');
if (!url || !nativeProgram) {
  console.error('usage: page_core_test.mjs --url URL --native STAKOVIN');
  process.exit(2);
}

const { check, expect, finish } = checks();
const TEXT_LINE_BOTTOM = 40;  // the text line's rows, which show the host's own frame rate

const browser = await Browser.launch({ width: 1280, height: 720 });
let page = null;
const errors = [];  // of the pages closed so far
// A new tab of this size (a tab of its own for each, so that nothing of one window's emulation
// stays for the next).
async function viewport(width, height, deviceScaleFactor = 1, mobile = false) {
  if (page !== null) {
    errors.push(...page.errors);
    await page.close();
  }
  page = await browser.newPage({ width, height });
  await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });
  await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor, mobile });
}
async function open(query) {
  await page.goto(new URL(`index.html${query ? '?' + query : ''}`, url).href);
  await page.waitFor("window.stakovin && window.stakovin.status !== 'loading'", 60000);
}
async function openRunning(query) {
  await open(query);
  await page.waitFor("stakovin.status === 'running' && stakovin.frameNumber() >= 2", 30000);
}
async function waitFrames(count) {
  const start = await page.evaluate('stakovin.frameNumber()');
  await page.waitFor(`stakovin.frameNumber() >= ${start + count}`, 30000, 20);
}
const rectOf = (selector) => page.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; })()`);
const text = (selector) => page.evaluate(`document.querySelector(${JSON.stringify(selector)}).textContent`);
async function stateAt(frame) {
  const s = await page.evaluate(`stakovin.stateAt(${frame})`, 120000);
  expect(typeof s === 'string', `no state at frame ${frame}`);
  return s;
}
function expectSameText(got, wanted, what) {
  if (got === wanted) return;
  const a = wanted.split('\n'), b = got.split('\n');
  let line = 0;
  while (line < a.length && a[line] === b[line]) line++;
  throw new Error(`${what}: the state differs from line ${line + 1}: expected ${JSON.stringify((a[line] || '').slice(0, 80))}, got ${JSON.stringify((b[line] || '').slice(0, 80))}`);
}

// The controls every window must show whole (the snapshot list is empty until there are some).
const CONTROLS = ['#status', '#scene', '#boxes', '#seed', '#restart', '#pause', '#step', '#slower', '#faster',
  '#zoom-reset', '#keys-button', '#fullscreen', '#save', '#load', '#download', '#open', '#key-list'];

try {
  for (const [width, height, scale, mobile] of [[1280, 720, 1, false], [800, 600, 1, false], [390, 844, 3, true],
    [844, 390, 3, true], [1920, 1080, 2, false]]) {
    await check(`at ${width} x ${height} (${scale} device pixels a pixel) the whole picture and the controls are on the screen`, async () => {
      await viewport(width, height, scale, mobile);
      await openRunning('layout=0&seed=1');
      const inside = (r) => r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && r.x + r.width <= width + 0.5 && r.y + r.height <= height + 0.5;
      const picture = await rectOf('#canvas');
      expect(inside(picture), `the picture at ${JSON.stringify(picture)}`);
      expect(Math.abs(picture.width / picture.height - 4 / 3) < 0.01, `the picture is ${picture.width} x ${picture.height}`);
      // No smaller than half of the largest 4:3 picture the window holds.
      const largest = Math.min(width, height * 4 / 3);
      expect(picture.width >= largest / 2, `the picture is ${picture.width} wide in a window that holds ${largest.toFixed(0)}`);
      const buffer = await page.evaluate("[canvas.width, canvas.height]");
      expect(buffer[0] === 800 && buffer[1] === 600, `the drawing buffer is ${buffer}`);
      for (const id of CONTROLS) {
        const r = await rectOf(id);
        expect(inside(r), `${id} at ${JSON.stringify(r)}`);
        const overlap = !(r.x >= picture.x + picture.width || r.x + r.width <= picture.x || r.y >= picture.y + picture.height || r.y + r.height <= picture.y);
        expect(!overlap, `${id} lies over the picture`);
      }
      const rendering = await page.evaluate("canvas.style.imageRendering");
      return `picture ${picture.width.toFixed(0)} x ${picture.height.toFixed(0)} at (${picture.x.toFixed(0)}, ${picture.y.toFixed(0)}), ${rendering}`;
    });
  }

  for (const [width, height] of [[390, 844], [1920, 1080], [1280, 720]]) {
    await check(`at ${width} x ${height} the shown picture's points reach the program in its 800 x 600 pixels`, async () => {
      await viewport(width, height);
      await openRunning('layout=0&seed=1');
      const r = await rectOf('#canvas');
      // The browser tells the pointer in whole CSS pixels: a point of the picture is known to
      // within one of those, which is 800 / (shown width) of the program's pixels.
      const slack = Math.max(1, 800 / r.width);
      for (const [fx, fy, px, py] of [[0.5, 0.5, 400, 300], [0.25, 0.75, 200, 450], [0.9, 0.1, 720, 60]]) {
        const x = Math.round(r.x + r.width * fx), y = Math.round(r.y + r.height * fy);
        await page.mouseMove(x, y);
        await waitFrames(2);
        const at = await page.evaluate('[Module._stakovin_cursor(0), Module._stakovin_cursor(1)]');
        expect(Math.abs(at[0] - px) <= slack && Math.abs(at[1] - py) <= slack,
          `(${fx}, ${fy}) of the picture, page pixel (${x}, ${y}), reached the program as ${at}, not ${px}, ${py}`);
      }
      return `shown at ${r.width.toFixed(0)} x ${r.height.toFixed(0)}`;
    });
  }
  await viewport(1280, 720);

  await check('the status line says waiting without the focus, running with it, and paused while P pauses', async () => {
    await openRunning('layout=0&seed=3');
    const role = await page.evaluate("(() => { const s = document.getElementById('status'); return [s.getAttribute('role'), s.getAttribute('aria-live')]; })()");
    expect(role[0] === 'status' && role[1] === 'polite', `the status line is ${role}`);
    await page.evaluate('canvas.blur()');
    await page.waitFor("stakovin.status === 'waiting'", 5000);
    expect(/^waiting: click the picture/.test(await text('#status')), `without the focus the page says "${await text('#status')}"`);
    const r = await rectOf('#canvas');
    await page.click(r.x + r.width / 2, r.y + r.height / 2);
    await page.waitFor("stakovin.status === 'running'", 5000);
    await page.press('p');
    await page.waitFor("stakovin.status === 'paused'", 5000);
    expect(await page.evaluate('stakovin.paused()'), 'the program is not paused');
    expect(/^paused/.test(await text('#status')), `while paused the page says "${await text('#status')}"`);
    await waitFrames(2);  // a frame must see the key up between two presses
    await page.press('p');
    await page.waitFor("stakovin.status === 'running'", 5000);
    expect(/^running/.test(await text('#status')), `the page says "${await text('#status')}"`);
    // The drawing lost and given back (the WebGL device tells the page so).
    await page.evaluate("stakovinEvent('context-lost', 0)");
    expect(/^context lost/.test(await text('#status')), `after a lost context the page says "${await text('#status')}"`);
    await waitFrames(2);
    expect(/^context lost/.test(await text('#status')), `the frames' own news covered the lost context: "${await text('#status')}"`);
    await page.evaluate("stakovinEvent('context-restored', 0)");
    expect(/^running/.test(await text('#status')), `after the context came back the page says "${await text('#status')}"`);
    const label = await page.evaluate("canvas.getAttribute('aria-label')");
    expect(label && label.length > 10, 'the picture has no label');
    const ring = await page.evaluate("(canvas.focus(), getComputedStyle(canvas).outlineStyle + ' ' + getComputedStyle(canvas).outlineWidth)");
    expect(!/^none/.test(ring) && !/ 0px$/.test(ring), `the focused picture's outline is ${ring}`);
  });

  await check('the full-screen button puts the page in full screen and takes it out again', async () => {
    await openRunning('layout=0&seed=3');
    const r = await rectOf('#fullscreen');
    await page.click(r.x + r.width / 2, r.y + r.height / 2);
    await page.waitFor('document.fullscreenElement === document.documentElement', 5000);
    await page.waitFor("document.getElementById('fullscreen').textContent === 'leave full screen'", 5000);
    const picture = await rectOf('#canvas');
    expect(Math.abs(picture.width / picture.height - 4 / 3) < 0.01, `in full screen the picture is ${picture.width} x ${picture.height}`);
    await page.click(r.x + r.width / 2, r.y + r.height / 2);
    await page.waitFor('document.fullscreenElement === null', 5000);
    expect(await page.evaluate("stakovin.status") === 'running', 'the run did not go on');
  });

  await check('the page\'s buttons press the program\'s keys, and the run\'s recording keeps them', async () => {
    await openRunning('layout=0&seed=3&record=1');
    const clickOn = async (id) => { const r = await rectOf(id); await page.click(r.x + r.width / 2, r.y + r.height / 2); };
    await clickOn('#pause');
    await page.waitFor("stakovin.status === 'paused'", 5000);
    const paused = await page.evaluate('stakovin.frameNumber()');
    await clickOn('#step');
    await waitFrames(3);
    await clickOn('#faster');
    await clickOn('#slower');
    await clickOn('#zoom-reset');
    await clickOn('#keys-button');
    await clickOn('#pause');
    await page.waitFor("stakovin.status === 'running'", 5000);
    await waitFrames(3);
    await page.press('Escape');  // the focus is on a button: Esc reaches the program from there too
    await page.waitFor("stakovin.status === 'ended'", 5000);
    const recording = await page.evaluate('stakovin.recording');
    const missing = [' p down', ' n down', ' rbracket down', ' lbracket down', ' home down', ' h down', ' esc down']
      .filter((e) => !recording.includes(e));
    expect(missing.length === 0, `the recording lacks ${missing.join(', ')}`);
    return `paused at frame ${paused}`;
  });

  await check('Esc ends the run; play again starts a new one with the same command line, without a reload', async () => {
    await openRunning('layout=1&seed=9');
    await page.evaluate('window.sameDocument = true');
    await page.press('Escape');
    await page.waitFor("stakovin.status === 'ended'", 5000);
    expect(await page.evaluate('stakovin.exitStatus') === 0, 'the run ended with an error');
    expect(/ended/.test(await text('#status')), `the page says "${await text('#status')}"`);
    expect(await page.evaluate('!document.getElementById("play-again").hidden'), 'no play again button');
    const r = await rectOf('#play-again');
    await page.click(r.x + r.width / 2, r.y + r.height / 2);
    await page.waitFor("stakovin.status === 'running' && stakovin.frameNumber() >= 3", 10000);
    expect(await page.evaluate('window.sameDocument === true'), 'the page was loaded again');
    expect(await page.evaluate('stakovin.liveBoxes()') === 11, 'the new run is not the pins');
    const again = await page.evaluate('stakovinPage.currentArgs().join(" ")');
    expect(again === '--layout 1 --seed 9', `the new run's arguments are ${again}`);
    expect(await page.evaluate('document.getElementById("play-again").hidden'), 'play again is still offered');
  });

  await check('runs started again in one page, from the controls, reach the state bytes of a fresh page\'s run', async () => {
    await open('layout=1&boxes=30&seed=21&frames=60&state=1');
    await page.waitFor("stakovin.status === 'ended'", 60000);
    const fresh = await page.evaluate('stakovin.stateText');
    expect(typeof fresh === 'string', 'the fresh run kept no state');
    // A run with something in every record a next run must not inherit: a box thrown, a key
    // held, the stats and key panels shown, a slower rate, the world paused.
    await openRunning('layout=0&seed=5');
    const r = await rectOf('#canvas');
    await page.click(r.x + r.width / 2, r.y + r.height / 2, 'right');
    await page.keyDown('ArrowUp');
    for (const key of ['F4', 'h', '[']) await page.press(key);
    await waitFrames(4);
    await page.press('p');
    await page.waitFor("stakovin.status === 'paused'", 5000);
    await page.evaluate("scene.value = '1', boxes.value = '30', seed.value = '21', 0");
    const notes = [];
    for (let run = 1; run <= 2; run++) {
      await page.evaluate("document.getElementById('restart').click()");
      await page.waitFor("stakovin.status === 'running' || stakovin.status === 'waiting'", 5000);
      const args = await page.evaluate('stakovinPage.currentArgs().join(" ")');
      expect(args === '--layout 1 --boxes 30 --seed 21', `the controls started ${args}`);
      expectSameText(await stateAt(60), fresh, `run ${run} of the controls`);
      notes.push(`run ${run}: ${fresh.length} bytes alike`);
    }
    await page.keyUp('ArrowUp');
    return notes.join(', ');
  });

  await check('a run after another in the same page draws the picture the module\'s first run drew', async () => {
    // A page whose address starts nothing: the first run of its module is startRun's.
    await open('boxes=0');
    page.errors.splice(0);  // the refusal of the address is on the console
    const picture = async (name, before = async () => {}) => {
      await page.evaluate(`stakovinPage.startRun({ args: ['--layout', '0', '--seed', '1', '--frames', '40', '--screenshot', '/run/${name}.png'] })`);
      await before();
      await page.waitFor("stakovin.status === 'ended'", 60000);
      expect(await page.evaluate('stakovin.exitStatus') === 0, `the run of ${name} ended with ${await page.evaluate('stakovin.exitStatus')}`);
      const base64 = await page.evaluate(`(() => { const b = Module.FS.readFile('/run/${name}.png'); let s = ''; for (let i = 0; i < b.length; i += 8192) s += String.fromCharCode.apply(null, b.subarray(i, i + 8192)); return btoa(s); })()`);
      return readPng(Buffer.from(base64, 'base64'));
    };
    const first = await picture('first');
    // Between them a run that leaves every kind of drawing state behind: the crowd, wireframes,
    // the stats and key panels, a throw, a zoom.
    await page.evaluate("stakovinPage.startRun({ args: ['--layout', '2', '--seed', '3'] })");
    await page.waitFor("stakovin.status === 'running' && stakovin.frameNumber() >= 2", 30000);
    const r = await rectOf('#canvas');
    await page.click(r.x + r.width / 2, r.y + r.height / 2, 'right');
    for (const key of ['F4', 'h']) await page.press(key);
    await page.keyDown('Shift');
    await page.wheel(r.x + r.width / 2, r.y + r.height / 2, -300);
    await waitFrames(5);
    await page.keyUp('Shift');
    const again = await picture('again');
    let differing = 0;
    for (let y = TEXT_LINE_BOTTOM; y < 600; y++)
      for (let x = 0; x < 800; x++)
        if (first.pixel(x, y).some((v, i) => v !== again.pixel(x, y)[i])) differing++;
    expect(first.width === 800 && again.width === 800, `pictures of ${first.width} and ${again.width} pixels`);
    expect(differing === 0, `${differing} pixels below the text line differ`);
  });

  await check('a run that follows another holds no more of the browser\'s objects than the first did', async () => {
    // What the module holds of WebGL and of the page's event handlers, by kind (the runtime's own
    // tables; a released object leaves an empty slot).
    const HELD = "(() => { const live = (t) => Object.values(t).filter((o) => o).length; return { contexts: live(GL.contexts), buffers: live(GL.buffers), textures: live(GL.textures), programs: live(GL.programs), shaders: live(GL.shaders), handlers: JSEvents.eventHandlers.length }; })()";
    const held = [];
    await openRunning('layout=0&seed=6');
    for (let run = 0; run < 3; run++) {
      if (run > 0) {
        await page.evaluate("stakovinPage.startRun({ args: ['--layout', '0', '--seed', '6'] })");
        await page.waitFor("stakovin.status === 'running' && stakovin.frameNumber() >= 3", 30000);
      }
      await page.press('F4');  // the stats panel's text as well
      await waitFrames(3);
      held.push(await page.evaluate(HELD));
    }
    const first = JSON.stringify(held[0]);
    expect(held.every((h) => JSON.stringify(h) === first), `held by run: ${held.map((h) => JSON.stringify(h)).join(' then ')}`);
    expect(held[0].contexts === 1, `${held[0].contexts} WebGL contexts`);
    return first;
  });

  await check('the page\'s other modules hear every event of a run, and can speak on the page', async () => {
    await openRunning('layout=0&seed=8');
    await page.evaluate("window.heard = [], stakovinPage.onEvent((what, value) => heard.push(what + ' ' + value)), 0");
    await page.evaluate("stakovinPage.startRun({ args: ['--layout', '1', '--seed', '8'] })");
    await page.waitFor("stakovin.status === 'running'", 10000);
    expect(await page.evaluate('stakovinPage.currentArgs().join(" ")') === '--layout 1 --seed 8', 'currentArgs is not the new run\'s');
    await page.press('p');
    await page.waitFor("stakovin.status === 'paused'", 5000);
    await waitFrames(2);
    await page.press('Escape');
    await page.waitFor("stakovin.status === 'ended'", 5000);
    const heard = await page.evaluate('heard.join(", ")');
    expect(heard === 'ended 0, started 0, running 0, paused 0, ended 0', `heard ${heard}`);
    await page.evaluate("stakovinPage.say('said by a module'), stakovinPage.showProblem('a problem of a module')");
    expect(await text('#status') === 'said by a module', `the status line says "${await text('#status')}"`);
    expect(await page.evaluate("!document.getElementById('problem').hidden && document.getElementById('problem').textContent === 'a problem of a module'"), 'the problem is not shown');
  });

  await check('startRun writes its files and runs them as the address does', async () => {
    const input = readFileSync('tests/web/site/replay.input', 'utf8');
    await open('layout=0&seed=5&frames=150&state=1&input=tests/replay.input');
    await page.waitFor("stakovin.status === 'ended'", 60000);
    const fresh = await page.evaluate('stakovin.stateText');
    await page.evaluate(`stakovinPage.startRun({ args: ['--layout', '0', '--seed', '5', '--frames', '150', '--input', '/run/given/replay.input', '--state', '/run/given.json'], files: { '/run/given/replay.input': ${JSON.stringify(input)} } })`);
    await page.waitFor("stakovin.status === 'ended'", 60000);
    expect(await page.evaluate('stakovin.exitStatus') === 0, `the run ended with ${await page.evaluate('stakovin.exitStatus')}`);
    expectSameText(await page.evaluate('stakovin.stateText'), fresh, 'the run of startRun');
  });

  // Each value the page refuses is refused by the Linux program (usage error, status 2) and the
  // other way round for the good ones: the page's rules are the program's.
  const BAD = [['boxes', '-5'], ['boxes', '0'], ['boxes', '4097'], ['boxes', '2.5'], ['boxes', ''], ['layout', '9'],
    ['layout', '01'], ['seed', 'abc'], ['seed', '4294967296'], ['seed', '-1'], ['seed', '+3'], ['frames', '-1'],
    ['frames', '2147483648'], ['map-scale', '0'], ['map-scale', '10001'], ['map-scale', 'abc']];
  const GOOD = [['boxes', '4096'], ['boxes', '1'], ['seed', '4294967295'], ['seed', '007'], ['layout', '2'],
    ['frames', '0'], ['map-scale', '0.5'], ['map-scale', '1e3']];
  function linuxStatus(name, value) {
    const frames = name === 'frames' ? [] : ['--frames', '0'];
    const r = spawnSync(nativeProgram, ['--headless', ...frames, `--${name}`, value], { encoding: 'utf8', timeout: 120000 });
    return r.status;
  }
  await check('a value the program refuses is refused on the page, in the page\'s words, with the options it takes', async () => {
    const before = page.errors.length;
    for (const [name, value] of BAD) {
      await open(`${name}=${encodeURIComponent(value)}`);
      const problem = await text('#problem');
      const said = `${name} must be`;
      expect(problem.includes(said) && problem.includes(value === '' ? 'gave none' : `gave ${value}`),
        `?${name}=${value}: the page says "${problem}"`);
      expect(problem.includes('The page takes layout'), `?${name}=${value}: the page does not tell the options it takes`);
      expect(await page.evaluate('stakovin.exitStatus') === 2, `?${name}=${value} did not end as a usage error`);
      const status = linuxStatus(name, value);
      expect(status === 2, `the Linux program took --${name} '${value}' (status ${status})`);
    }
    await open('boxes=3&boxes=4');
    expect((await text('#problem')).includes('boxes is given twice'), `twice: the page says "${await text('#problem')}"`);
    page.errors.splice(before);  // each refusal is on the console too
    return `${BAD.length} values`;
  });
  await check('a value the program takes is taken by the page', async () => {
    for (const [name, value] of GOOD) {
      await open(name === 'frames' ? `frames=${value}` : `${name}=${encodeURIComponent(value)}&frames=1`);
      await page.waitFor("stakovin.status === 'ended' || stakovin.status === 'running'", 60000);
      expect(await page.evaluate('document.getElementById("problem").hidden'), `?${name}=${value}: the page says "${await text('#problem')}"`);
      const status = linuxStatus(name, value);
      expect(status === 0, `the Linux program refused --${name} '${value}' (status ${status})`);
    }
    return `${GOOD.length} values`;
  });
  await check('a run that cannot start, or a file of the address that is not there, is explained on the page', async () => {
    const before = page.errors.length;
    for (const [query, said, status] of [
      ['map=/data/no-such-map.x', /The run ended with an error: .*no-such-map\.x/, 1],
      ['input=tests/no-such.input', /tests\/no-such\.input could not be fetched \(404/, 2]]) {
      await open(query);
      await page.waitFor("stakovin.status === 'ended'", 30000);
      const problem = await text('#problem');
      expect(said.test(problem), `?${query}: the page says "${problem}"`);
      expect(await page.evaluate('stakovin.exitStatus') === status, `?${query} ended with ${await page.evaluate('stakovin.exitStatus')}`);
    }
    page.errors.splice(before);  // the program's reasons and the failed fetch are on the console too
  });

  await check('the controls refuse a bad number in the page\'s words and start nothing', async () => {
    await openRunning('layout=0&seed=2');
    await page.evaluate("boxes.value = '5000', document.getElementById('restart').click()");
    const problem = await text('#problem');
    expect(/boxes must be a whole number from 1 to 4096; the field has 5000/.test(problem), `the page says "${problem}"`);
    expect(await page.evaluate('stakovinPage.currentArgs().join(" ")') === '--layout 0 --seed 2', 'another run started');
  });
  await check('the scene field shows the scene a run without one drew', async () => {
    const seen = new Set();
    for (const seed of [1, 2, 3, 4, 5, 6]) {
      await openRunning(`seed=${seed}`);
      const shown = await page.evaluate('scene.value');
      const boxes = await page.evaluate('stakovin.liveBoxes()');
      expect(shown === (boxes === 12 ? '0' : '1'), `seed ${seed}: ${boxes} boxes live, the field shows ${shown}`);
      seen.add(shown);
    }
    return `scenes ${[...seen].join(', ')}`;
  });

  await check('with a button focused, the program\'s keys never reach the browser; a field still takes typing', async () => {
    await openRunning('layout=0&seed=4');
    await page.evaluate("window.sameDocument = true, window.keysLeft = [], window.addEventListener('keydown', (e) => { if (!e.defaultPrevented) keysLeft.push(e.code); }), document.getElementById('pause').focus(), 0");
    for (const key of ['F5', 'F1', 'F3', 'ArrowDown', ' ', 'Home']) await page.press(key);
    await sleep(300);
    expect(await page.evaluate('window.sameDocument === true'), 'F5 reloaded the page');
    const left = await page.evaluate('window.keysLeft');
    expect(left.length === 0, `the browser kept ${left.join(', ')}`);
    // They reach the program: F2 builds the pins.
    await page.press('F2');
    await page.waitFor('stakovin.liveBoxes() === 11', 5000);
    await page.evaluate("seed.value = '', seed.focus()");
    for (const key of ['4', 'p', '2']) await page.press(key);
    const typed = await page.evaluate('seed.value');
    expect(typed === '4p2', `the seed field took "${typed}"`);
    await waitFrames(3);
    expect(!(await page.evaluate('stakovin.paused()')), 'the p typed into the field paused the run');
  });

  await check('the page lists every key of the program\'s table; Esc closes that list before it ends a run', async () => {
    await openRunning('layout=0&seed=4');
    const table = JSON.parse(await page.evaluate("Module.ccall('stakovin_controls', 'string', [], [])"));
    const lines = await page.evaluate("Array.from(document.querySelectorAll('#key-lines li')).map((li) => li.textContent)");
    const rows = [...new Set(table.bindings.map((b) => `${b.input} ${b.effect}`))];
    const missing = rows.filter((row) => !lines.includes(row));
    expect(missing.length === 0, `the page's list lacks ${missing.join('; ')}`);
    for (const input of ['F4', 'F5', 'F9', 'Home']) expect(lines.some((l) => l.startsWith(input + ' ')), `no line for ${input}`);
    await page.evaluate("document.getElementById('key-list').open = true, canvas.focus()");
    await page.press('Escape');
    await waitFrames(3);
    expect(!(await page.evaluate("document.getElementById('key-list').open")), 'Esc left the list open');
    expect(await page.evaluate('stakovin.status') === 'running', 'the Esc that closed the list ended the run');
    await page.press('Escape');
    await page.waitFor("stakovin.status === 'ended'", 5000);
    return `${lines.length} lines`;
  });

  await check('while the data comes, the status line counts its bytes of the whole', async () => {
    await page.send('Network.enable');
    await page.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: 1000000, uploadThroughput: -1 });
    const seen = new Set();
    try {
      const loaded = page.goto(new URL('index.html?layout=0&seed=1', url).href, 60000);
      let done = false;
      loaded.finally(() => { done = true; });
      const deadline = Date.now() + 60000;
      while (Date.now() < deadline) {
        const said = await page.evaluate("document.getElementById('status') ? document.getElementById('status').textContent : ''").catch(() => '');
        const m = /^loading: (\d+) of (\d+) bytes/.exec(said);
        if (m) seen.add(`${m[1]}/${m[2]}`);
        if (await page.evaluate("window.stakovin ? stakovin.status : 'loading'").catch(() => 'loading') !== 'loading' && done) break;
        await sleep(20);
      }
      await loaded;
    } finally {
      await page.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    }
    const counts = [...seen].map((c) => c.split('/').map(Number));
    expect(counts.length >= 2, `the status line showed ${counts.length} counts of the data's bytes`);
    const total = counts[0][1];
    expect(total > 1000000 && counts.every(([n, t]) => t === total && n <= t), `counts ${[...seen].join(', ')}`);
    expect(counts.some(([n]) => n < total), 'no count before the whole had come');
    await page.waitFor("stakovin.status === 'running'", 30000);
    return `${counts.length} counts of ${total} bytes`;
  });

  await check('a missing data file is told on the page', async () => {
    const before = page.errors.length;
    await page.send('Network.enable');
    await page.send('Network.setBlockedURLs', { urls: ['*stakovin.data'] });
    try {
      await open('layout=0');
      const problem = await text('#problem');
      expect(/stakovin\.data\) could not be loaded/.test(problem), `the page says "${problem}"`);
      expect(/not started/.test(await text('#status')), `the status line says "${await text('#status')}"`);
    } finally {
      await page.send('Network.setBlockedURLs', { urls: [] });
    }
    page.errors.splice(before);  // the blocked load and its report are on the console
  });

  await check('the pages logged no error', async () => {
    errors.push(...page.errors);
    expect(errors.length === 0, errors.join('\n'));
  });
} finally {
  await browser.close();
}
finish();
