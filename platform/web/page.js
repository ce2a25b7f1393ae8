// The page around the program: its address or its controls become a run's command line; runs
// start one after another in the same module (window.stakovinPage.startRun); the status line
// says what the run is doing; the picture is fitted to the window; the page's buttons press the
// program's keys; and window.stakovin gives the page's tests their hooks.
(function () {
  'use strict';
  var canvas = document.getElementById('canvas');
  var statusLine = document.getElementById('status');
  var problemBox = document.getElementById('problem');
  var playAgain = document.getElementById('play-again');
  var keyList = document.getElementById('key-list');
  var pageBox = document.getElementById('page');
  var stage = document.getElementById('stage');
  var panel = document.getElementById('panel');

  var PICTURE_WIDTH = 800, PICTURE_HEIGHT = 600;  // the program's back buffer
  var DATA_FILE = 'stakovin.data';

  // ---- the address

  // The page's address is the command line: ?layout=1&seed=3&boxes=1000. Only the options that
  // make sense in a page are taken; each becomes --name value. Files named in it (input,
  // load-state) are fetched from this page's own site only; switches (state, record) take no
  // value or 1. The limits are the program's (app/options.cpp); tests/web/page_test.mjs holds
  // the two to the same answers.
  var SCENES = ['chain', 'pins', 'crowd'];
  function wholeNumber(from, to) {
    return function (text) {
      return /^[0-9]+$/.test(text) && Number(text) >= from && Number(text) <= to;
    };
  }
  var VALUE_OPTIONS = {
    'layout': { ok: function (t) { return t === '0' || t === '1' || t === '2'; },
                rule: 'must be 0 (chain), 1 (pins) or 2 (crowd)' },
    'seed': { ok: wholeNumber(0, 4294967295), rule: 'must be a whole number from 0 to 4294967295' },
    'boxes': { ok: wholeNumber(1, 4096), rule: 'must be a whole number from 1 to 4096' },
    'frames': { ok: wholeNumber(0, 2147483647), rule: 'must be a whole number from 0 to 2147483647' },
    'map': { ok: function (t) { return t !== ''; }, rule: 'must name a file' },
    'map-scale': {
      ok: function (t) {
        return /^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$/.test(t) && Number(t) > 0 && Number(t) <= 10000;
      },
      rule: 'must be a number above 0 and up to 10000' },
  };
  var FILE_OPTIONS = { 'input': '/run/input.txt', 'load-state': '/run/load-state.json' };
  var SWITCHES = { 'state': '/run/state.json', 'record': '/run/record.txt' };
  var KNOWN = 'layout (0 chain, 1 pins, 2 crowd), boxes (1 to 4096), seed (0 to 4294967295), ' +
    'frames, map, map-scale, input and load-state (files of this site), state and record (no value or 1)';

  // Why text will not do as the value of the option name; null when it will.
  function refusal(name, text) {
    var option = VALUE_OPTIONS[name];
    if (!option || option.ok(text)) return null;
    return name + ' ' + option.rule + '; ' + (text === '' ? 'the address gave none' : 'the address gave ' + text);
  }

  // {args, fetches: [[url, path]], problems: [...]} of an address's query.
  function readAddress(search) {
    var query = new URLSearchParams(search);
    var result = { args: [], fetches: [], problems: [] };
    var seen = {};
    query.forEach(function (value, name) {
      if (seen[name] && !SWITCHES.hasOwnProperty(name)) {
        result.problems.push(name + ' is given twice');
        return;
      }
      seen[name] = true;
      if (VALUE_OPTIONS.hasOwnProperty(name)) {
        var why = refusal(name, value);
        if (why !== null) result.problems.push(why);
        else result.args.push('--' + name, value);
      } else if (FILE_OPTIONS.hasOwnProperty(name)) {
        var u;
        try { u = new URL(value, location.href); } catch (e) { u = null; }
        if (u === null || u.origin !== location.origin) {
          result.problems.push(name + '=' + value + ' is not a file of this site');
        } else {
          result.fetches.push([u.href, FILE_OPTIONS[name], value]);
          result.args.push('--' + name, FILE_OPTIONS[name]);
        }
      } else if (SWITCHES.hasOwnProperty(name)) {
        // state: the simulation state at the end of the run (window.stakovin.stateText, and
        // parsed as window.stakovin.state); record: the run's input as a script
        // (window.stakovin.recording), which the desktop program replays with --input.
        if (value !== '' && value !== '1') result.problems.push(name + '=' + value + ' takes no value or 1');
        else if (result.args.indexOf(SWITCHES[name]) < 0) result.args.push('--' + name, SWITCHES[name]);
      } else {
        result.problems.push('unknown option ' + name);
      }
    });
    return result;
  }

  // ---- the status line, problems, events

  var listeners = [];
  var phase = 'loading';   // what the status line says: loading, waiting, running, paused, context-lost, ended
  var runPhase = 'waiting';  // the run's own, under a lost context
  function say(text) { statusLine.textContent = text; }
  function showProblem(text) {
    problemBox.textContent = text;
    problemBox.hidden = false;
  }
  function clearProblem() {
    problemBox.textContent = '';
    problemBox.hidden = true;
  }
  var PHASE_TEXT = {
    waiting: 'waiting: click the picture to go on',
    running: 'running — Esc ends the run',
    paused: 'paused — P or the pause button goes on',
    'context-lost': 'context lost: the picture comes back when the browser gives the drawing back',
  };
  function enter(now) {
    phase = now;
    if (PHASE_TEXT[now]) say(PHASE_TEXT[now]);
  }
  function tell(what, value) {
    listeners.forEach(function (fn) {
      try { fn(what, value); } catch (e) { console.error('stakovin: a listener of ' + what + ' failed: ' + e); }
    });
  }

  // ---- hooks for the page's tests and the other modules of the page

  // version: the release's, written in by scripts/build-web from VERSION.
  var hooks = window.stakovin = { status: 'loading', exitStatus: null, state: null, stateText: null,
                                   recording: null, firstFrameTime: null, version: '@STAKOVIN_VERSION@' };
  function resetHooks() {
    hooks.exitStatus = null;
    hooks.state = null;
    hooks.stateText = null;
    hooks.recording = null;
    hooks.firstFrameTime = null;
  }
  // A file the program wrote, as text; null when it is not there.
  function programFile(path, what) {
    try { return Module.FS.readFile(path, { encoding: 'utf8' }); }
    catch (e) { console.error('stakovin: the ' + what + ' could not be read: ' + e); return null; }
  }
  function argAfter(args, name) {
    var i = args.indexOf(name);
    return i >= 0 && i + 1 < args.length ? args[i + 1] : null;
  }

  // ---- runs

  var ready = false;      // the module is there
  var live = false;       // a run is open
  var liveArgs = [];      // the arguments of the open run (or of the last one)
  var startingArgs = [];  // those of the run being opened
  var endedArgs = [];     // those of the run that ended last, which play again starts again
  var pendingRun = null;  // asked for before the module was there
  var dispatching = 0;    // inside the program's call of stakovinEvent
  var runErrors = [];     // what the program wrote on stderr in this run
  var stateWaiters = [];  // [frame, resolve] of stakovin.stateAt

  function writeFiles(files) {
    Object.keys(files || {}).forEach(function (path) {
      var slash = path.lastIndexOf('/');
      if (slash > 0) Module.FS.mkdirTree(path.slice(0, slash));
      Module.FS.writeFile(path, files[path]);
    });
  }

  function startRun(options) {
    var args = ((options && options.args) || []).map(String);
    var files = (options && options.files) || {};
    if (!ready) {
      // Once the module is there; the hooks tell of this run from now on.
      pendingRun = { args: args, files: files };
      resetHooks();
      hooks.status = 'starting';
      return;
    }
    if (dispatching > 0) {
      // Not from inside the program's own call: once it has returned.
      setTimeout(function () { startRun({ args: args, files: files }); }, 0);
      return;
    }
    if (live) Module._stakovin_page_stop();
    clearProblem();
    playAgain.hidden = true;
    resetHooks();
    hooks.status = 'starting';
    say('starting');
    runErrors = [];
    try {
      writeFiles(files);
    } catch (e) {
      runEnded(1, args, 'the files of the run could not be written: ' + e);
      return;
    }
    startingArgs = args.slice();
    Module._stakovin_page_args_clear();
    args.forEach(function (a) { Module.ccall('stakovin_page_arg', null, ['string'], [a]); });
    Module._stakovin_page_start();
  }

  function runEnded(status, args, why) {
    live = false;
    endedArgs = args.slice();
    hooks.status = 'ended';
    hooks.exitStatus = status;
    var statePath = argAfter(args, '--state'), recordPath = argAfter(args, '--record');
    if (statePath !== null && status === 0) {
      hooks.stateText = programFile(statePath, 'state file');
      if (hooks.stateText !== null) {
        try { hooks.state = JSON.parse(hooks.stateText); }
        catch (e) { console.error('stakovin: the state file is not JSON: ' + e); }
      }
    }
    if (recordPath !== null && status === 0) hooks.recording = programFile(recordPath, 'input recording');
    stateWaiters.splice(0).forEach(function (w) { w[1](null); });
    phase = 'ended';
    if (status === 0) {
      say('ended: the run is over; play again starts a new one');
    } else {
      say('ended with an error (status ' + status + ')');
      var said = why || runErrors.map(function (line) { return line.replace(/^stakovin: /, ''); }).join('\n');
      showProblem('The run ended with an error: ' + (said || 'the program gave no reason (status ' + status + ')') +
        (status === 2 ? '\nThe page takes ' + KNOWN + '.' : ''));
    }
    playAgain.hidden = false;
  }

  // Called by the program (app/web_main.cpp).
  window.stakovinEvent = function (what, value) {
    dispatching++;
    try {
      if (what === 'started') {
        live = true;
        liveArgs = startingArgs.slice();
        syncControls(liveArgs);
        var built = Module._stakovin_layout_built();  // the scene drawn when none was given
        if (built >= 0) sceneField.value = String(built);
        requestAnimationFrame(function () { hooks.firstFrameTime = performance.now(); });
      } else if (what === 'waiting' || what === 'running' || what === 'paused') {
        hooks.status = what;
        runPhase = what;
        if (phase !== 'context-lost') enter(what);
      } else if (what === 'context-lost') {
        enter('context-lost');
      } else if (what === 'context-restored') {
        if (phase === 'context-lost') enter(runPhase);
      } else if (what === 'state-at') {
        var text = value >= 0 ? programFile('/run/state-at.json', 'state') : null;
        stateWaiters = stateWaiters.filter(function (w) {
          if (w[0] !== value && value >= 0) return true;
          w[1](text);
          return false;
        });
      } else if (what === 'ended') {
        runEnded(value, live ? liveArgs : startingArgs);
      }
      tell(what, value);
    } finally {
      dispatching--;
    }
  };
  window.stakovinMessage = function (caption, text) { showProblem(caption + ': ' + text); };

  window.stakovinPage = {
    startRun: startRun,
    currentArgs: function () { return liveArgs.slice(); },
    onEvent: function (fn) { if (typeof fn === 'function') listeners.push(fn); },
    say: say,
    showProblem: showProblem,
  };

  // ---- the program's keys, and the page's buttons that press them

  var domKeys = {};    // KeyboardEvent.code -> the program's key code
  var scriptKeys = {}; // the input script's key name -> code
  var forwarded = {};  // codes the page pressed for a key of the keyboard, still down
  var swallowed = {};  // KeyboardEvent.codes whose keydown the page kept for itself

  function pageKey(code, down) {
    if (ready && live && code !== undefined) Module._stakovin_page_key(code, down ? 1 : 0);
  }
  function pressScriptKey(name) {
    var code = scriptKeys[name];
    pageKey(code, true);
    pageKey(code, false);  // a press is latched: the next frame reads it down
  }
  function isField(element) {
    if (!element || !element.tagName) return false;
    var tag = element.tagName.toLowerCase();
    if (tag === 'textarea' || tag === 'select') return true;
    if (tag !== 'input') return false;
    return ['text', 'number', 'search', ''].indexOf((element.getAttribute('type') || '').toLowerCase()) >= 0;
  }
  // While a run is open, the program's keys are the program's wherever the focus is (F5 saves,
  // it never reloads the page), but for typing into the page's own fields. The canvas's keys
  // reach the program through the browser shell (platform/web/shell); a control of the page
  // passes them on here. Esc first closes the page's list of keys when it is open.
  function onKey(e) {
    var down = e.type === 'keydown';
    if (e.code === 'Escape' && down && keyList.open) {
      keyList.open = false;
      swallowed[e.code] = true;
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    if (!down && swallowed[e.code]) {
      delete swallowed[e.code];
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    var code = domKeys[e.code];
    if (code === undefined) return;
    if (!down && forwarded[code]) {
      delete forwarded[code];
      pageKey(code, false);
    }
    if (!live) return;
    var target = e.target;
    if (target === canvas) return;
    if (isField(target) && !/^(F[0-9]+|Escape)$/.test(e.code)) return;
    e.preventDefault();
    var ours = target && target.closest && target.closest('[data-run-controls]') !== null;
    if (down && !e.repeat && ours) {
      forwarded[code] = true;
      pageKey(code, true);
    }
  }
  window.addEventListener('keydown', onKey, true);
  window.addEventListener('keyup', onKey, true);
  function releaseForwarded() {
    Object.keys(forwarded).forEach(function (code) { pageKey(Number(code), false); });
    forwarded = {};
  }
  window.addEventListener('blur', releaseForwarded);

  var KEY_BUTTONS = { 'pause': 'p', 'step': 'n', 'slower': 'lbracket', 'faster': 'rbracket',
                      'zoom-reset': 'home', 'keys-button': 'h' };
  Object.keys(KEY_BUTTONS).forEach(function (id) {
    document.getElementById(id).addEventListener('click', function () { pressScriptKey(KEY_BUTTONS[id]); });
  });

  // The page's list of keys, from the program's own table of controls: a line per row.
  function listKeys(table) {
    var lines = document.getElementById('key-lines');
    lines.textContent = '';
    var done = {};
    table.bindings.forEach(function (b) {
      if (done[b.input]) return;
      done[b.input] = true;
      var li = document.createElement('li');
      var kbd = document.createElement('kbd');
      kbd.textContent = b.input;
      li.appendChild(kbd);
      li.appendChild(document.createTextNode(' ' + b.effect));
      lines.appendChild(li);
    });
  }
  function readControls() {
    var table = JSON.parse(Module.ccall('stakovin_controls', 'string', [], []));
    table.keys.forEach(function (k) {
      k.dom.forEach(function (d) { domKeys[d] = k.code; });
      scriptKeys[k.script] = k.code;
    });
    listKeys(table);
  }

  // ---- the controls of a new run

  var sceneField = document.getElementById('scene');
  var boxesField = document.getElementById('boxes');
  var seedField = document.getElementById('seed');
  function syncControls(args) {
    var layout = argAfter(args, '--layout'), boxes = argAfter(args, '--boxes'), seed = argAfter(args, '--seed');
    if (layout !== null) sceneField.value = layout;
    if (boxes !== null) boxesField.value = boxes;
    seedField.value = seed !== null ? seed : '';  // none: the clock's
  }
  document.getElementById('run-form').addEventListener('submit', function (e) {
    e.preventDefault();
    var asked = [['layout', sceneField.value], ['boxes', boxesField.value.trim()], ['seed', seedField.value.trim()]];
    var args = [], problems = [];
    asked.forEach(function (a) {
      if (a[0] === 'seed' && a[1] === '') return;  // none: the clock's
      var why = refusal(a[0], a[1]);
      if (why !== null) problems.push(why.replace('the address gave', 'the field has'));
      else args.push('--' + a[0], a[1]);
    });
    if (problems.length > 0) {
      showProblem('Not restarted: ' + problems.join('; ') + '.');
      return;
    }
    startRun({ args: args });
  });
  playAgain.addEventListener('click', function () { startRun({ args: endedArgs }); });

  document.getElementById('fullscreen').addEventListener('click', function () {
    var root = document.documentElement;
    var done = document.fullscreenElement ? document.exitFullscreen() : root.requestFullscreen();
    if (done && done.catch) done.catch(function (e) { showProblem('full screen was refused: ' + e.message); });
  });

  // ---- the picture's size

  // As large as the window lets it be at 4:3, the panel beside it when the window is wide and
  // below it when it is tall, whichever leaves the larger picture. Drawn at the program's 800 x
  // 600 and scaled: by a whole number of device pixels when that loses little (sharp), else to
  // fill the room (smooth).
  var MARGIN = 12;  // the canvas's margin on both sides: room for its focus ring
  function roomFor(layout) {
    pageBox.className = layout;
    stage.style.flex = '';
    return { width: stage.clientWidth - MARGIN, height: stage.clientHeight - MARGIN };
  }
  function fit() {
    var ratio = window.devicePixelRatio || 1;
    var best = null;
    ['side', 'below'].forEach(function (layout) {
      canvas.style.width = canvas.style.height = '0px';  // the stage's room without the picture
      var room = roomFor(layout);
      var scale = Math.max(0, Math.min(room.width / PICTURE_WIDTH, room.height / PICTURE_HEIGHT));
      if (best === null || scale > best.scale) best = { layout: layout, scale: scale };
    });
    pageBox.className = best.layout;
    // Below, the panel follows the picture; what is left of the height is the panel's.
    if (best.layout === 'below') stage.style.flex = '0 0 auto';
    var device = best.scale * ratio;  // device pixels per pixel of the picture
    var sharp = false;
    if (device >= 1 && Math.floor(device) / device >= 0.8) {
      device = Math.floor(device);
      sharp = true;
    }
    canvas.style.width = (PICTURE_WIDTH * device / ratio) + 'px';
    canvas.style.height = (PICTURE_HEIGHT * device / ratio) + 'px';
    canvas.style.imageRendering = sharp ? 'pixelated' : 'auto';
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', function () {
    document.getElementById('fullscreen').textContent = document.fullscreenElement ? 'leave full screen' : 'full screen';
    fit();
  });
  keyList.addEventListener('toggle', fit);
  fit();

  // ---- hooks

  hooks.liveBoxes = function () { return Module._stakovin_live_boxes(); };
  hooks.frameNumber = function () { return Module._stakovin_frame_number(); };
  hooks.paused = function () { return Module._stakovin_paused() !== 0; };
  hooks.running = function () { return Module._stakovin_running() !== 0; };
  hooks.lastFrameMs = function () { return Module._stakovin_last_frame_ms(); };
  hooks.cameraYaw = function () { return Module._stakovin_camera_yaw(); };
  hooks.poolSize = function () { return Module._stakovin_pool_size(); };
  hooks.playerCentre = function () {
    return [0, 1, 2].map(function (axis) { return Module._stakovin_player_centre(axis); });
  };
  // The state file's text of the open run once its frame number is frame (the run goes on);
  // null when there is no such frame ahead.
  hooks.stateAt = function (frame) {
    return new Promise(function (resolve) {
      if (!ready || !live) { resolve(null); return; }
      stateWaiters.push([frame, resolve]);
      if (!Module._stakovin_state_at(frame)) {
        stateWaiters = stateWaiters.filter(function (w) { return w[1] !== resolve; });
        resolve(null);
      }
    });
  };
  window.addEventListener('error', function (e) {
    if (e.message) showProblem('error: ' + e.message);
  });

  // ---- loading

  function megabytes(bytes) { return (bytes / 1048576).toFixed(1) + ' MB'; }
  function sayLoading(loaded, total) {
    if (phase !== 'loading') return;
    say('loading: ' + loaded + (total ? ' of ' + total : '') + ' bytes' + (total ? ' (' + megabytes(total) + ')' : ''));
  }

  // The program's data, fetched by the page itself so that its progress and its failure are told
  // here; the module takes it from getPreloadedPackage.
  function fetchData() {
    return fetch(DATA_FILE).then(function (r) {
      if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
      var total = Number(r.headers.get('Content-Length')) || 0;
      if (!r.body || !r.body.getReader) return r.arrayBuffer();
      var reader = r.body.getReader(), parts = [], loaded = 0;
      function more() {
        return reader.read().then(function (step) {
          if (step.done) {
            var all = new Uint8Array(loaded), at = 0;
            parts.forEach(function (p) { all.set(p, at); at += p.length; });
            return all.buffer;
          }
          parts.push(step.value);
          loaded += step.value.length;
          sayLoading(loaded, total);
          return more();
        });
      }
      sayLoading(0, total);
      return more();
    });
  }
  function fetchText(f) {
    return fetch(f[0]).then(function (r) {
      if (!r.ok) throw new Error(f[2] + ' could not be fetched (' + r.status + ' ' + r.statusText + ')');
      return r.text();
    }, function (e) { throw new Error(f[2] + ' could not be fetched (' + e.message + ')'); });
  }

  function notStarted(problems) {
    say('not started: ' + problems.join('; '));
    showProblem('The address cannot be run: ' + problems.join('; ') + '.\nThe page takes ' + KNOWN +
      '. The controls here start a run too.');
    hooks.status = 'ended';
    hooks.exitStatus = 2;
    phase = 'ended';
  }

  var address = readAddress(location.search);
  syncControls(address.args);
  var firstRun = null;  // the address's run, once its files are fetched
  if (address.problems.length > 0) {
    console.error('stakovin: ' + address.problems.join('; '));
    notStarted(address.problems);
  } else {
    firstRun = Promise.all(address.fetches.map(fetchText)).then(function (texts) {
      var files = {};
      address.fetches.forEach(function (f, i) { files[f[1]] = texts[i]; });
      return { args: address.args, files: files };
    });
    firstRun.catch(function (e) {
      console.error('stakovin: ' + e.message);
      notStarted([e.message]);
    });
  }

  var Module = window.Module = {
    canvas: canvas,
    noInitialRun: true,  // runs start through startRun
    print: function (text) { console.log(text); },
    printErr: function (text) {
      console.error(text);
      if (runErrors.length < 20) runErrors.push(text);
    },
    onAbort: function (what) {
      live = false;
      hooks.status = 'ended';
      say('stopped');
      showProblem('The program stopped: ' + what);
    },
    setStatus: function () {},  // the page tells the loading itself
    preRun: [function () { Module.FS.mkdir('/run'); }],
    onRuntimeInitialized: function () {
      ready = true;
      readControls();
      if (pendingRun !== null) {
        var run = pendingRun;
        pendingRun = null;
        startRun(run);
      } else if (firstRun !== null) {
        firstRun.then(startRun, function () {});
      } else if (phase === 'loading') {
        say('ready: the controls start a run');
      }
    },
  };

  fetchData().then(function (data) {
    Module.getPreloadedPackage = function () { return data; };
    if (phase === 'loading') say('loading the program');
    var script = document.createElement('script');
    script.src = 'stakovin.js';
    script.async = true;
    script.onerror = function () {
      phase = 'ended';
      say('not started');
      showProblem('The program (stakovin.js) could not be loaded from this site.');
      hooks.status = 'ended';
      hooks.exitStatus = 1;
    };
    document.body.appendChild(script);
  }, function (e) {
    console.error('stakovin: ' + DATA_FILE + ' could not be loaded: ' + e.message);
    phase = 'ended';
    say('not started: the program\'s data could not be loaded');
    showProblem('The program\'s data (' + DATA_FILE + ') could not be loaded: ' + e.message +
      '. The page needs it beside index.html; reloading may help when the network failed.');
    hooks.status = 'ended';
    hooks.exitStatus = 1;
  });
})();
