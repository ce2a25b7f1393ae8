// The site as a host serves it and a player keeps it: scripts/serve-web sends each file's
// compressed copy with the right headers (what another host must send too); the web app
// manifest names the icons it ships; the service worker takes the page over on the first visit,
// and with the server stopped a reload loads the page and plays; nothing reaches the console as
// an error. Prints the figures of the note: the site's compressed size, and the time to the
// first frame on the first visit and from the worker's cache.
//   node --experimental-websocket tests/web/offline_test.mjs --site DIR
// The test serves DIR itself (scripts/serve-web), so that it can stop the server.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { join } from 'node:path';
import { Browser } from './cdp.mjs';
import { checks } from './checks.mjs';

const args = process.argv.slice(2);
const option = (name) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : undefined; };
const site = option('--site');
if (!site) {
  console.error('usage: offline_test.mjs --site DIR');
  process.exit(2);
}
const root = new URL('../..', import.meta.url).pathname;
const { check, expect, finish } = checks();

// scripts/serve-web on a free port; resolves to { url, stop }.
function serve(dir) {
  return new Promise((resolve, reject) => {
    const server = spawn(join(root, 'scripts/serve-web'), ['--port', '0', '--dir', dir], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    server.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/serve-web: (\S+)/);
      if (m) resolve({ url: m[1], stop: () => new Promise((done) => { server.once('exit', done); server.kill(); }) });
    });
    server.once('exit', (code) => reject(new Error(`serve-web ended (${code}) before it served`)));
  });
}

// A GET with these request headers, its body as it came over the wire (never decoded).
function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    }).on('error', reject);
  });
}

const server = await serve(site);
const url = server.url;

await check('each file that ships compressed goes out compressed, with its own type, when the browser takes it', async () => {
  const cases = [
    // file, Accept-Encoding, the encoding expected ('' for none), the type
    ['stakovin.wasm', 'gzip, deflate, br', 'br', 'application/wasm'],
    ['stakovin.wasm', 'gzip, deflate', 'gzip', 'application/wasm'],
    ['stakovin.wasm', '', '', 'application/wasm'],
    ['stakovin.data', 'gzip', 'gzip', 'application/octet-stream'],
    ['stakovin.js', 'br', 'br', 'text/javascript'],
    ['index.html', 'br;q=1.0, gzip;q=0.5', 'br', 'text/html'],
    ['manifest.webmanifest', 'gzip', 'gzip', 'application/manifest+json'],
    ['icon-192.png', 'gzip, br', '', 'image/png'],
  ];
  for (const [file, accept, encoding, type] of cases) {
    const r = await get(new URL(file, url).href, accept ? { 'Accept-Encoding': accept } : {});
    const what = `${file} with Accept-Encoding '${accept}'`;
    expect(r.status === 200, `${what}: status ${r.status}`);
    expect((r.headers['content-encoding'] || '') === encoding, `${what}: Content-Encoding '${r.headers['content-encoding'] || ''}'`);
    expect((r.headers['content-type'] || '').startsWith(type), `${what}: Content-Type ${r.headers['content-type']}`);
    expect(/accept-encoding/i.test(r.headers.vary || ''), `${what}: Vary '${r.headers.vary || ''}'`);
    const expected = readFileSync(join(site, file + (encoding === 'br' ? '.br' : encoding === 'gzip' ? '.gz' : '')));
    expect(r.body.equals(expected), `${what}: not the bytes of the file shipped`);
    expect(Number(r.headers['content-length']) === expected.length, `${what}: Content-Length ${r.headers['content-length']}`);
  }
});

await check('the web app manifest names the page and icons the site ships at their sizes', async () => {
  const manifest = JSON.parse(readFileSync(join(site, 'manifest.webmanifest'), 'utf8'));
  expect(manifest.name && manifest.start_url && manifest.display, 'the manifest lacks name, start_url or display');
  for (const icon of manifest.icons) {
    const png = readFileSync(join(site, icon.src));
    const [w, h] = icon.sizes.split('x').map(Number);
    expect(png.readUInt32BE(16) === w && png.readUInt32BE(20) === h, `${icon.src} is not ${icon.sizes}`);
  }
  const page = readFileSync(join(site, 'index.html'), 'utf8');
  expect(/<link rel="manifest" href="manifest.webmanifest">/.test(page), 'index.html does not link the manifest');
  expect(/<meta name="viewport"/.test(page), 'index.html sets no viewport');
});

await check('the site\'s files, as a browser that takes br receives them', async () => {
  const worker = readFileSync(join(site, 'sw.js'), 'utf8');
  const files = JSON.parse(worker.match(/const FILES = (\[[^\]]*\])/)[1]);
  let wire = 0, plain = 0;
  for (const file of files) {
    const r = await get(new URL(file, url).href, { 'Accept-Encoding': 'gzip, deflate, br' });
    expect(r.status === 200, `${file}: status ${r.status}`);
    wire += r.body.length;
    plain += readFileSync(join(site, file)).length;
  }
  // 1.6 Mbit/s is 200 000 bytes a second.
  return `${files.length} files, ${(wire / 1024).toFixed(0)} KiB compressed of ${(plain / 1024).toFixed(0)} KiB, ` +
    `${(wire / 200000).toFixed(1)} s at 1.6 Mbit/s`;
});

const browser = await Browser.launch({ width: 1000, height: 800 });
const page = await browser.newPage({ width: 1000, height: 800 });
await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });

// Opens the page and starts the run as a player does (a click on the picture); the time from
// the navigation to the first frame, in ms of the page's clock.
async function play(query = '') {
  await page.goto(new URL(`index.html${query}`, url).href, 60000);
  await page.waitFor("window.stakovin && window.stakovin.status !== 'loading'", 120000);
  const r = await page.evaluate("(() => { const b = document.getElementById('canvas').getBoundingClientRect(); return [b.x + b.width / 2, b.y + b.height / 2]; })()");
  await page.click(r[0], r[1]);
  await page.waitFor('window.stakovin.firstFrameTime !== null && window.stakovin.frameNumber() > 3', 60000);
  return page.evaluate('window.stakovin.firstFrameTime');
}

const figures = {};
await check('the first visit plays, and the service worker takes the page over', async () => {
  figures.first = await play();
  const controlled = await page.evaluate('window.stakovinOffline.ready');
  expect(controlled === true, `the worker does not control the page (${controlled})`);
  return `first frame ${figures.first.toFixed(0)} ms`;
});

await check('a second visit plays from the worker\'s cache', async () => {
  figures.cached = await play();
  const fromCache = await page.evaluate(
    "performance.getEntriesByType('resource').filter((e) => /stakovin\\.(wasm|data|js)$/.test(e.name)).every((e) => e.workerStart > 0)");
  expect(fromCache, 'the program\'s files did not pass through the worker');
  return `first frame ${figures.cached.toFixed(0)} ms`;
});

await check('with the server stopped, a reload loads the page and plays', async () => {
  await server.stop();
  const down = await get(new URL('index.html', url).href).then(() => false, () => true);
  expect(down, 'the server still answers');
  await play('?layout=1&seed=4');
  const f0 = await page.evaluate('window.stakovin.frameNumber()');
  await page.waitFor(`window.stakovin.frameNumber() > ${f0 + 10}`, 30000);
  const status = await page.evaluate('window.stakovin.status');
  expect(status === 'running', `status ${status}`);
  return `frame ${await page.evaluate('window.stakovin.frameNumber()')}`;
});

await check('the page logged no error', async () => {
  // The stopped server's refusals of the worker's update check are the browser's own, not the page's.
  const errors = page.errors.filter((e) => !/sw\.js|ERR_CONNECTION_REFUSED/.test(e));
  expect(errors.length === 0, errors.join('\n'));
});
await page.close();
await browser.close();

finish();
