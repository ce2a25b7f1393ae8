// The touch controls of the page: the sandbox played with fingers alone. Everything goes into
// the program's input as its own keys, mouse buttons, cursor and wheel (the exports of
// platform/web/shell/web_input.cpp), so a run played by touch is recorded and replays like one
// played with the keyboard and the mouse.
//
// On the picture:
//   one finger dragged         the left-button drag: the camera orbits
//   one finger held still      a right click at the finger: a box is thrown
//   two fingers pinched        the wheel: spreading them brings the camera nearer
//   two fingers held, dragged  the middle-button drag at the first finger: it grabs the box there
// Over the picture, out of its centre: a steering pad (the arrows), lift (Space), throw (the right
// button at the picture's centre) and a wireframe toggle (Shift held while it is on).
//
// The controls show once the page sees a touch, or from the start with ?touch=1 in the address;
// a mouse press hides them again (unless the address asked for them).
(function () {
  'use strict';
  var canvas = document.getElementById('canvas');
  if (canvas === null) return;

  // CSS pixels a finger may wander and still count as held still.
  var SLOP = 10;
  var LONG_PRESS_MS = 600;  // one finger held still this long throws
  var HOLD_MS = 350;        // two fingers held still this long grab
  // The camera's distance changes by this factor a notch (play/controls.h): a pinch that doubles
  // the fingers' spread halves the distance.
  var ZOOM_PER_NOTCH = 1.15;
  var PARTS = 120;  // a notch in parts: the pinch's notches go out in whole parts of one
  var BUTTON = { left: 0, middle: 1, right: 2 };  // MouseEvent.button

  var query = new URLSearchParams(location.search);
  var asked = query.has('touch') && (query.get('touch') === '' || query.get('touch') === '1');

  // Whether a run is open to take the input.
  function running() {
    var hooks = window.stakovin;
    if (hooks === undefined || hooks.status === 'loading' || hooks.status === 'ended') return false;
    return window.Module !== undefined && typeof Module._stakovin_touch_cursor === 'function' &&
        Module._stakovin_running() === 1;
  }

  // The program's key codes by their input-script words (the key table, platform/keys/keys.h).
  var codes = null;
  function keyCode(word) {
    if (codes === null) {
      codes = {};
      JSON.parse(Module.ccall('stakovin_controls', 'string', [], [])).keys.forEach(function (k) {
        codes[k.script] = k.code;
      });
    }
    return codes[word];
  }
  function key(word, down) {
    if (running()) Module._stakovin_page_key(keyCode(word), down ? 1 : 0);
  }
  function button(which, down) {
    if (running()) Module._stakovin_touch_button(BUTTON[which], down ? 1 : 0);
  }
  function cursor(x, y) {
    if (running()) Module._stakovin_touch_cursor(x, y);
  }
  // The run goes on only while the canvas has the focus; a touch gives it, as a click does.
  function focusCanvas() {
    if (document.activeElement !== canvas) canvas.focus({ preventScroll: true });
  }

  // The camera's orbit distance, which the pinch changes (for the page's tests).
  if (window.stakovin !== undefined) {
    window.stakovin.cameraDistance = function () { return Module._stakovin_camera_distance(); };
  }

  // ---- the controls' elements ----
  var style = document.createElement('link');
  style.rel = 'stylesheet';
  style.href = 'touch.css';
  document.head.appendChild(style);

  var overlay = document.createElement('div');
  overlay.id = 'touch-controls';
  overlay.hidden = true;
  overlay.setAttribute('role', 'group');
  overlay.setAttribute('aria-label', 'touch controls');
  overlay.innerHTML =
      '<div class="touch-pad" role="group" aria-label="steering">' +
      '<button type="button" class="touch-up" data-key="up" aria-label="steer forward">&#9650;</button>' +
      '<button type="button" class="touch-left" data-key="left" aria-label="steer left">&#9664;</button>' +
      '<button type="button" class="touch-right" data-key="right" aria-label="steer right">&#9654;</button>' +
      '<button type="button" class="touch-down" data-key="down" aria-label="steer back">&#9660;</button>' +
      '</div>' +
      '<button type="button" class="touch-lift" data-key="space" aria-label="lift">lift</button>' +
      '<button type="button" class="touch-throw" data-button="right" aria-label="throw">throw</button>' +
      '<div class="touch-hint" role="note" hidden>drag: turn · pinch: zoom · hold two fingers on a box: pull it · ' +
      'hold one: throw there</div>';
  var wire = document.getElementById('touch-toggle-wire');
  if (wire === null) {
    wire = document.createElement('button');
    wire.id = 'touch-toggle-wire';
    wire.type = 'button';
    wire.textContent = 'wire';
    overlay.appendChild(wire);
  }
  wire.setAttribute('aria-label', 'wireframes');
  wire.setAttribute('aria-pressed', 'false');
  canvas.insertAdjacentElement('afterend', overlay);
  // The controls act on the canvas, which keeps the keyboard focus (and the run) throughout.
  overlay.querySelectorAll('button').forEach(function (b) { b.tabIndex = -1; });
  wire.tabIndex = -1;

  // The controls lie over the part of the canvas that is on the screen, sized by it.
  function place() {
    var r = canvas.getBoundingClientRect();
    var vw = document.documentElement.clientWidth || window.innerWidth;
    var vh = document.documentElement.clientHeight || window.innerHeight;
    var left = Math.max(r.left, 0), top = Math.max(r.top, 0);
    var right = Math.min(r.right, vw), bottom = Math.min(r.bottom, vh);
    if (right - left < 160 || bottom - top < 120) {  // the picture is mostly off the screen
      left = 0; top = 0; right = vw; bottom = vh;
    }
    var w = right - left, h = bottom - top;
    var unit = Math.max(28, Math.min(56, Math.min(w, h) / 7));
    overlay.style.left = left + 'px';
    overlay.style.top = top + 'px';
    overlay.style.width = w + 'px';
    overlay.style.height = h + 'px';
    overlay.style.setProperty('--touch-unit', unit + 'px');
  }
  // The gestures are told once, for a few seconds, the first time the controls show.
  var hint = overlay.querySelector('.touch-hint');
  var HINT_MS = 8000;
  function show(on) {
    if (overlay.hidden === !on) return;
    overlay.hidden = !on;
    if (!on) return;
    place();
    if (hint.dataset.told) return;
    hint.dataset.told = '1';
    hint.hidden = false;
    setTimeout(function () { hint.hidden = true; }, HINT_MS);
  }
  window.addEventListener('resize', place);
  window.addEventListener('scroll', place, { passive: true });
  window.addEventListener('orientationchange', place);
  if (window.ResizeObserver) new ResizeObserver(place).observe(canvas);
  // Seen before any other handler of the page, so that the first touch already finds them.
  window.addEventListener('pointerdown', function (e) {
    if (e.pointerType === 'touch') show(true);
    else if (e.pointerType === 'mouse' && !asked) show(false);
  }, true);
  window.addEventListener('touchstart', function () { show(true); }, { capture: true, passive: true });
  if (asked) show(true);

  // No focus move, no scrolling, no zoom, no text selection and no emulated mouse under them.
  overlay.addEventListener('touchstart', function (e) { e.preventDefault(); }, { passive: false });
  overlay.addEventListener('mousedown', function (e) { e.preventDefault(); });
  overlay.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  // Safari's own pinch of the page, over the picture and the controls.
  [canvas, overlay].forEach(function (e) {
    e.addEventListener('gesturestart', function (g) { g.preventDefault(); });
  });

  // ---- the buttons: down while a pointer presses them ----
  var throwing = null;  // the throw button's press, for a release
  function press(b, down) {
    b.classList.toggle('down', down);
    if (b.dataset.key) key(b.dataset.key, down);
    else if (b.dataset.button) {
      // The right button throws along the view; the cursor goes to the picture's centre, unless
      // a finger on the picture holds it.
      if (down && gesture === 'none') {
        var r = canvas.getBoundingClientRect();
        cursor(r.left + r.width / 2, r.top + r.height / 2);
      }
      button(b.dataset.button, down);
    }
  }
  overlay.querySelectorAll('button[data-key], button[data-button]').forEach(function (b) {
    var pointers = new Set();
    b.addEventListener('pointerdown', function (e) {
      e.preventDefault();
      focusCanvas();
      try { b.setPointerCapture(e.pointerId); } catch (err) { /* already gone */ }
      pointers.add(e.pointerId);
      if (pointers.size === 1) press(b, true);
    });
    function lift(e) {
      if (!pointers.delete(e.pointerId) || pointers.size > 0) return;
      press(b, false);
    }
    b.addEventListener('pointerup', lift);
    b.addEventListener('pointercancel', lift);
    b.addEventListener('lostpointercapture', lift);
    b.releaseAll = function () {
      pointers.forEach(function (id) { try { b.releasePointerCapture(id); } catch (err) { /* gone */ } });
      pointers.clear();
      b.classList.remove('down');
    };
    // A click with no pointer (a screen reader's, the keyboard's): a short press.
    b.addEventListener('click', function (e) {
      if (e.detail !== 0 || pointers.size > 0) return;
      focusCanvas();
      press(b, true);
      setTimeout(function () { if (pointers.size === 0) press(b, false); }, 150);
    });
  });

  // The wireframe toggle holds Shift down while it is on.
  function setWire(on) {
    wire.setAttribute('aria-pressed', on ? 'true' : 'false');
    wire.classList.toggle('down', on);
    key('shift', on);
  }
  wire.addEventListener('pointerdown', function (e) {
    e.preventDefault();
    focusCanvas();
    setWire(wire.getAttribute('aria-pressed') !== 'true');
  });
  wire.addEventListener('click', function (e) {
    if (e.detail !== 0) return;
    focusCanvas();
    setWire(wire.getAttribute('aria-pressed') !== 'true');
  });

  // Without the focus the shell lets every key go (after this handler); the toggle's Shift comes
  // back at once, the run may go on with a control of the page focused.
  canvas.addEventListener('blur', function () {
    overlay.querySelectorAll('button[data-key], button[data-button]').forEach(function (b) { b.releaseAll(); });
    endGesture();
    setTimeout(function () {
      if (wire.getAttribute('aria-pressed') === 'true') key('shift', true);
    }, 0);
  });
  canvas.addEventListener('focus', function () {
    if (wire.getAttribute('aria-pressed') === 'true') key('shift', true);
  });

  // A new run's window starts with nothing held: the wireframes stay on if the toggle says so.
  if (window.stakovinPage !== undefined) {
    window.stakovinPage.onEvent(function (what) {
      if (what !== 'started') return;
      overlay.querySelectorAll('button[data-key], button[data-button]').forEach(function (b) { b.releaseAll(); });
      endGesture();
      if (wire.getAttribute('aria-pressed') === 'true') key('shift', true);
    });
  }

  // ---- gestures on the picture ----
  // gesture: 'none'; 'one' (a finger down, not yet moved); 'orbit'; 'two' (two fingers down,
  // not yet moved); 'pinch'; 'grab'; 'spent' (the gesture is over, fingers still down).
  var gesture = 'none';
  var fingers = [];  // {id, x, y, x0, y0}, first finger first; at most two
  var timer = 0;
  var spread0 = 0, partsSent = 0;

  function finger(id) {
    for (var i = 0; i < fingers.length; i++) if (fingers[i].id === id) return fingers[i];
    return null;
  }
  function moved(f) { return Math.hypot(f.x - f.x0, f.y - f.y0) > SLOP; }
  function spread() { return Math.hypot(fingers[1].x - fingers[0].x, fingers[1].y - fingers[0].y); }
  function stopTimer() {
    if (timer !== 0) clearTimeout(timer);
    timer = 0;
  }
  // Lets go of what the gesture holds; the fingers still down do nothing more.
  function endGesture() {
    stopTimer();
    if (gesture === 'orbit') button('left', false);
    if (gesture === 'grab') button('middle', false);
    gesture = fingers.length > 0 ? 'spent' : 'none';
  }

  canvas.addEventListener('touchstart', function (e) {
    e.preventDefault();  // no emulated mouse, no scrolling or page zoom
    focusCanvas();
    for (var i = 0; i < e.changedTouches.length; i++) {
      var t = e.changedTouches[i];
      if (fingers.length < 2) fingers.push({ id: t.identifier, x: t.clientX, y: t.clientY, x0: t.clientX, y0: t.clientY });
    }
    if (gesture === 'none' && fingers.length === 1) {
      gesture = 'one';
      var first = fingers[0];
      cursor(first.x, first.y);
      timer = setTimeout(function () {
        timer = 0;
        if (gesture !== 'one') return;
        // A right click where the finger is: pressed and let go at once (the input core keeps a
        // press shorter than a frame for the next frame).
        cursor(first.x, first.y);
        button('right', true);
        button('right', false);
        gesture = 'spent';
      }, LONG_PRESS_MS);
    } else if ((gesture === 'one' || gesture === 'orbit') && fingers.length === 2) {
      endGesture();
      gesture = 'two';
      fingers.forEach(function (f) { f.x0 = f.x; f.y0 = f.y; });
      spread0 = Math.max(spread(), 1);
      partsSent = 0;
      timer = setTimeout(function () {
        timer = 0;
        if (gesture !== 'two') return;
        gesture = 'grab';
        cursor(fingers[0].x, fingers[0].y);
        button('middle', true);
      }, HOLD_MS);
    }
  }, { passive: false });

  canvas.addEventListener('touchmove', function (e) {
    e.preventDefault();
    for (var i = 0; i < e.changedTouches.length; i++) {
      var t = e.changedTouches[i];
      var f = finger(t.identifier);
      if (f !== null) { f.x = t.clientX; f.y = t.clientY; }
    }
    if (gesture === 'one' && moved(fingers[0])) {
      stopTimer();
      gesture = 'orbit';
      cursor(fingers[0].x, fingers[0].y);
      button('left', true);
    } else if (gesture === 'orbit' || gesture === 'grab') {
      cursor(fingers[0].x, fingers[0].y);
    } else if (gesture === 'two' && (moved(fingers[0]) || moved(fingers[1]) || Math.abs(spread() - spread0) > SLOP)) {
      stopTimer();
      gesture = 'pinch';
    }
    if (gesture === 'pinch') {
      // Notches in whole parts of one: spreading the fingers is the wheel turned away (nearer).
      var parts = Math.round(Math.log(Math.max(spread(), 1) / spread0) / Math.log(ZOOM_PER_NOTCH) * PARTS);
      if (parts !== partsSent && running()) {
        Module._stakovin_touch_wheel((parts - partsSent) / PARTS);
        partsSent = parts;
      }
    }
  }, { passive: false });

  function fingerUp(e) {
    e.preventDefault();
    for (var i = 0; i < e.changedTouches.length; i++) {
      var f = finger(e.changedTouches[i].identifier);
      if (f !== null) fingers.splice(fingers.indexOf(f), 1);
    }
    if (gesture !== 'none' && gesture !== 'spent') endGesture();
    else if (fingers.length === 0) gesture = 'none';
  }
  canvas.addEventListener('touchend', fingerUp, { passive: false });
  canvas.addEventListener('touchcancel', fingerUp, { passive: false });
})();
