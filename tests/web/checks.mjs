// How the browser tests report: each check prints "ok - NAME (note)" or "not ok - NAME: reason"
// and goes on; finish() prints "N passed, N failed" and ends the process with 0 only when every
// check passed.
export function checks() {
  let passed = 0, failed = 0;
  async function check(name, body) {
    try {
      const note = await body();
      passed++;
      console.log(`ok - ${name}${note ? ` (${note})` : ''}`);
    } catch (e) {
      failed++;
      console.log(`not ok - ${name}: ${e.message}`);
    }
  }
  function expect(condition, what) { if (!condition) throw new Error(what); }
  function finish() {
    console.log(`${passed} passed, ${failed} failed`);
    process.exit(failed === 0 ? 0 : 1);
  }
  return { check, expect, finish };
}
