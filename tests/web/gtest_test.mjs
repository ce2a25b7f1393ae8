// The GoogleTest programs of the browser build, each on its own page in headless Chromium: the
// device conformance suite (tests/gfx/conformance/device_test.cpp) on the WebGL device, on
// SwiftShader, and the determinism test (tests/scenario/determinism_test.cpp), which holds the
// fixed session to the browser's own recorded constant, and math/trig's special values and
// golden result hashes (tests/math/trig_test.cpp), the same constants as every other build.
// scripts/build-web puts each under test-pages/<folder>/ with tests/web/gtest.html as its
// index.html, and the program runs its cases at once. Reads GoogleTest's report from the console, prints each case's result and each
// failing case's messages, and closes on 'N passed, M failed' (GoogleTest cases). Anything
// reaching the console as an error, an uncaught exception or a skipped case fails the run too.
//   node --experimental-websocket tests/web/gtest_test.mjs --url http://127.0.0.1:PORT/
import { Browser } from './cdp.mjs';
import { setTimeout as sleep } from 'node:timers/promises';

const args = process.argv.slice(2);
const option = (name) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : undefined; };
const url = option('--url');
if (!url) {
  console.error('usage: gtest_test.mjs --url URL');
  process.exit(2);
}
const SUITE_TIMEOUT_MS = 600000;  // SwiftShader reads back a few hundred 800 x 600 pictures

const PROGRAMS = [
  ['conformance', 'test_gfx_webgl'],
  ['determinism', 'test_scenario_determinism'],
  ['trig', 'test_math_trig'],
];
let passed = 0, failed = 0, problemCount = 0;
const browser = await Browser.launch({ width: 800, height: 600 });
try {
  for (const [folder, program] of PROGRAMS) await runProgram(folder, program);
} finally {
  await browser.close();
}

async function runProgram(folder, program) {
  const pageUrl = new URL(`${folder}/`, url.endsWith('/') ? url : `${url}/`).href;
  let casesPassed = 0, casesFailed = 0;
  const problems = [];
  try {
    const page = await browser.newPage({ width: 800, height: 600 });
    await page.goto(pageUrl, 60000);
    // The program runs every case in its main function: the console fills while the page is
    // busy, so the report is watched from here rather than asked of the page.
    const lines = () => page.messages.filter((m) => m.type === 'log').map((m) => m.text);
    const deadline = Date.now() + SUITE_TIMEOUT_MS;
    let total;
    for (;;) {
      const end = lines().map((l) => /^\[==========\] (\d+) tests? from .* ran\./.exec(l)).find((m) => m);
      if (end) { total = Number(end[1]); break; }
      if (page.errors.some((e) => e.startsWith('exception') || e === 'the page crashed')) break;
      if (Date.now() > deadline) { problems.push(`the cases did not finish in ${SUITE_TIMEOUT_MS / 1000} s`); break; }
      await sleep(100);
    }
    await sleep(200);  // the summary's last lines

    // Each case: its [ RUN ] line, its messages, and its [ OK ] / [ FAILED ] / [ SKIPPED ] line.
    let current = null, body = [];
    const skipped = [];
    for (const line of lines()) {
      const run = /^\[ RUN {6}\] (\S+)$/.exec(line);
      if (run) { current = run[1]; body = []; continue; }
      const result = /^\[ +(OK|FAILED|SKIPPED) +\] (\S+) \(\d+ ms\)$/.exec(line);
      if (result && result[2] === current) {
        if (result[1] === 'OK') { casesPassed++; console.log(`ok - ${current}`); }
        else if (result[1] === 'SKIPPED') skipped.push(current);
        else {
          casesFailed++;
          console.log(`not ok - ${current}`);
          for (const b of body) console.log(`    ${b}`);
        }
        current = null;
        continue;
      }
      if (current) body.push(line);
    }
    if (current) {
      casesFailed++;
      console.log(`not ok - ${current} (did not finish)`);
      for (const b of body) console.log(`    ${b}`);
    }
    for (const s of skipped) problems.push(`${s} was skipped`);
    if (total !== undefined && casesPassed + casesFailed + skipped.length !== total) {
      problems.push(`the program ran ${total} cases, the report shows ${casesPassed + casesFailed + skipped.length}`);
    }
    if (total === undefined && !problems.length) problems.push('the cases did not finish');
    for (const e of page.errors) problems.push(e);
    await page.close();
  } catch (e) {
    problems.push(e.message);
  }
  for (const p of problems) console.log(`problem: ${p}`);
  console.log(`${program} in Chromium: ${casesPassed} passed, ${casesFailed} failed${problems.length ? `, ${problems.length} problems` : ''}`);
  passed += casesPassed;
  failed += casesFailed;
  problemCount += problems.length;
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && problemCount === 0 ? 0 : 1);
