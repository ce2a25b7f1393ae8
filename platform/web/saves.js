// Snapshots and files on the page. F5's snapshots (the program's numbered files in its working
// folder) are kept in the browser's storage (IndexedDB) and written back before the first run,
// so that F9 finds them after a reload; the list (#snapshots) shows them with their frames and
// loads or deletes one. Download (#download) hands out the state of the moment (the bytes of an
// F5 file) and the run's input recording so far (the desktop's --record file, replayed with
// --input). Open (#open, #open-file, or a file dropped on the page) starts a run from a
// snapshot (--load-state), a recording (--input) or a map with its textures (--map), after the
// program has said the run would start: a file it refuses leaves the run going and the
// program's own message on the page. F5 with the focus off the picture saves too.
(function () {
  'use strict';
  var page = window.stakovinPage;
  var Module = window.Module;
  if (!page || !Module) {
    console.error('stakovin: saves.js needs page.js before it');
    return;
  }
  var canvas = document.getElementById('canvas');
  var list = document.getElementById('snapshots');
  var openFile = document.getElementById('open-file');

  var SNAPSHOT_NAME = /^stakovin-([0-9]{4})\.json$/;
  var OPEN_FOLDER = '/run/open';
  var DOWNLOAD_STATE = '/run/download-state.json';
  var DOWNLOAD_RECORDING = '/run/download-recording.txt';
  var DB_NAME = 'stakovin', DB_STORE = 'snapshots';

  var live = false;    // a run is open
  var known = {};      // snapshot name -> {name, frame, bytes}, as stored
  var storage = null;  // the opened database; null: none (the snapshots last for this visit)
  var storageProblem = '';
  var work = Promise.resolve();  // the storage's writes, in order

  // The program's working folder, where F5 writes and F9 reads.
  function folder() {
    var cwd = Module.FS.cwd();
    return cwd === '/' ? '' : cwd;
  }
  function said() { return Module.ccall('stakovin_saves_said', 'string', [], []); }
  function asText(bytes) { return new TextDecoder().decode(bytes); }
  function frameOf(bytes) {
    try {
      var frame = JSON.parse(asText(bytes)).frame;
      return typeof frame === 'number' ? frame : null;
    } catch (e) {
      return null;
    }
  }

  // ---- the browser's storage

  function request(r) {
    return new Promise(function (resolve, reject) {
      r.onsuccess = function () { resolve(r.result); };
      r.onerror = function () { reject(r.error); };
    });
  }
  function openStorage() {
    return new Promise(function (resolve, reject) {
      if (!window.indexedDB) { reject(new Error('this browser has no IndexedDB')); return; }
      var r = indexedDB.open(DB_NAME, 1);
      r.onupgradeneeded = function () { r.result.createObjectStore(DB_STORE, { keyPath: 'name' }); };
      r.onsuccess = function () { resolve(r.result); };
      r.onerror = function () { reject(r.error); };
      r.onblocked = function () { reject(new Error('another tab holds an older storage open')); };
    });
  }
  function transact(mode, body) {
    var t = storage.transaction(DB_STORE, mode);
    var done = new Promise(function (resolve, reject) {
      t.oncomplete = resolve;
      t.onerror = function () { reject(t.error); };
      t.onabort = function () { reject(t.error || new Error('the storage refused')); };
    });
    var answer = body(t.objectStore(DB_STORE));
    return done.then(function () { return answer; });
  }
  // Runs a change of the storage after the ones before it; a failure is told on the page.
  function queue(what, change) {
    work = work.then(function () {
      if (storage === null) return null;
      return change().catch(function (e) {
        page.showProblem(what + ': the browser\'s storage refused (' + (e && e.message) + ')');
      });
    });
    return work;
  }

  // Before the first run: every stored snapshot back into the program's folder.
  Module.preRun.push(function () {
    Module.addRunDependency('stored snapshots');
    openStorage().then(function (db) {
      storage = db;
      return transact('readonly', function (store) { return request(store.getAll()); });
    }).then(function (records) {
      records.forEach(function (r) {
        if (!SNAPSHOT_NAME.test(r.name)) return;
        Module.FS.writeFile(folder() + '/' + r.name, r.bytes);
        known[r.name] = { name: r.name, frame: r.frame, bytes: r.bytes };
      });
    }).catch(function (e) {
      storage = null;
      storageProblem = 'kept for this visit only: ' + (e && e.message ? e.message : e);
    }).finally(function () {
      render();
      Module.removeRunDependency('stored snapshots');
    });
  });

  function snapshotName(number) { return 'stakovin-' + String(number).padStart(4, '0') + '.json'; }
  function numberOf(name) { return Number(SNAPSHOT_NAME.exec(name)[1]); }

  // The snapshots in the program's folder that the storage lacks go into it. Another tab of the
  // page may have stored one of the same number meanwhile: this one then takes the next number
  // free in both, in the folder too, and neither is lost.
  function keepNewSnapshots() {
    var names;
    try { names = Module.FS.readdir(folder() || '/'); } catch (e) { return work; }
    var fresh = names.filter(function (n) { return SNAPSHOT_NAME.test(n) && !known[n]; }).map(function (n) {
      var bytes = Module.FS.readFile(folder() + '/' + n);
      return { name: n, frame: frameOf(bytes), bytes: bytes };
    });
    if (fresh.length === 0) return work;
    fresh.forEach(function (r) { known[r.name] = r; });
    var what = 'the snapshot ' + fresh.map(function (r) { return r.name; }).join(', ') + ' is not kept';
    var done = queue(what, function () {
      return transact('readonly', function (store) { return request(store.getAllKeys()); }).then(function (keys) {
        var taken = {};
        keys.concat(names).forEach(function (k) { if (SNAPSHOT_NAME.test(k)) taken[numberOf(k)] = true; });
        var next = Math.max.apply(null, [0].concat(Object.keys(taken).map(Number))) + 1;
        fresh.forEach(function (r) {
          if (keys.indexOf(r.name) < 0 || next > 9999) return;
          var moved = snapshotName(next++);
          Module.FS.rename(folder() + '/' + r.name, folder() + '/' + moved);
          delete known[r.name];
          r.name = moved;
          known[moved] = r;
        });
        return transact('readwrite', function (store) {
          fresh.forEach(function (r) { store.put({ name: r.name, frame: r.frame, bytes: r.bytes, saved: Date.now() }); });
        });
      });
    });
    return done.then(render);
  }

  function forget(name) {
    try { Module.FS.unlink(folder() + '/' + name); } catch (e) { /* gone already */ }
    delete known[name];
    render();
    return queue(name + ' is still kept', function () {
      return transact('readwrite', function (store) { store.delete(name); });
    });
  }

  // ---- the list

  function newestFirst() {
    return Object.keys(known).sort().reverse().map(function (n) { return known[n]; });
  }
  function button(text, label, action) {
    var b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    b.setAttribute('aria-label', label);
    b.addEventListener('click', action);
    return b;
  }
  function render() {
    list.textContent = '';
    newestFirst().forEach(function (r) {
      var li = document.createElement('li');
      li.dataset.name = r.name;
      var label = document.createElement('span');
      label.className = 'snapshot-name';
      label.textContent = r.name + (r.frame !== null ? ' — frame ' + r.frame : ' — no frame number');
      li.appendChild(label);
      li.appendChild(document.createTextNode(' '));
      li.appendChild(button('load', 'load ' + r.name, function () { load(r.name); }));
      li.appendChild(button('delete', 'delete ' + r.name, function () { forget(r.name); }));
      list.appendChild(li);
    });
    if (storageProblem !== '') {
      var note = document.createElement('li');
      note.className = 'snapshot-note';
      note.textContent = 'snapshots are ' + storageProblem;
      list.appendChild(note);
    }
  }

  // ---- saving and loading, as F5 and F9 do

  function save() {
    if (!live) {
      page.showProblem('No run is open: there is nothing to save.');
      return;
    }
    var number = Module._stakovin_save_snapshot();
    if (number === 0) page.showProblem(said());
    else page.say(said());
  }

  // The snapshot name into the live world (F9's way, for that file: the world stays as it was when
  // the file cannot be used); with no run open, a run from it.
  function load(name) {
    var path = folder() + '/' + name;
    if (!live) {
      startChecked(['--load-state', path], {}, name);
      return;
    }
    if (Module.ccall('stakovin_load_snapshot', 'number', ['string'], [path]) === 1) page.say(said());
    else page.showProblem('Not loaded: ' + said());
  }
  function loadNewest() {
    var newest = newestFirst()[0];
    if (newest) load(newest.name);
    else page.showProblem('no snapshot to load (F5 saves one)');
  }

  // F5 while a run is open and the focus is neither on the picture nor on the page's run
  // controls (those pass the key to the program, whose frame saves): saved here, no reload.
  window.addEventListener('keydown', function (e) {
    if (e.code !== 'F5' || !live) return;
    var t = e.target;
    if (t === canvas || (t && t.closest && t.closest('[data-run-controls]') !== null)) return;
    e.preventDefault();
    if (!e.repeat) save();
  }, true);

  document.getElementById('save').addEventListener('click', save);
  document.getElementById('load').addEventListener('click', loadNewest);

  // ---- downloads

  function offer(name, bytes, type) {
    var url = URL.createObjectURL(new Blob([bytes], { type: type }));
    var a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.hidden = true;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
  }
  function written(ok, path) {
    if (!ok) return null;
    var bytes = Module.FS.readFile(path);
    Module.FS.unlink(path);
    return bytes;
  }
  document.getElementById('download').addEventListener('click', function () {
    if (!live) {
      page.showProblem('No run is open: there is nothing to download.');
      return;
    }
    // Both at the same moment, between two frames: the recording ends where the state stands.
    var frame = Module._stakovin_frame_number();
    var state = written(Module.ccall('stakovin_write_state', 'number', ['string'], [DOWNLOAD_STATE]), DOWNLOAD_STATE);
    var stateSaid = said();
    var recording = written(Module.ccall('stakovin_write_recording', 'number', ['string'], [DOWNLOAD_RECORDING]),
      DOWNLOAD_RECORDING);
    var recordingSaid = said();
    var stem = 'stakovin-frame-' + frame;
    if (state !== null) offer(stem + '.json', state, 'application/json');
    if (recording !== null) offer(stem + '.input.txt', recording, 'text/plain');
    var problems = [state === null ? 'the state: ' + stateSaid : '', recording === null ? 'the recording: ' + recordingSaid : '']
      .filter(Boolean);
    if (problems.length > 0) page.showProblem('Not downloaded: ' + problems.join('\n'));
    else page.say('downloaded ' + stem + '.json and ' + stem + '.input.txt' +
      (page.currentArgs().indexOf('--load-state') >= 0 ? ' (the recording replays from the snapshot this run started from: open the two together)' : ''));
  });

  // ---- opening files

  function startsWith(bytes, text) {
    if (bytes.length < text.length) return false;
    for (var i = 0; i < text.length; i++) if (bytes[i] !== text.charCodeAt(i)) return false;
    return true;
  }
  function isText(bytes) {
    var n = Math.min(bytes.length, 4096);
    for (var i = 0; i < n; i++) {
      var b = bytes[i];
      if (b === 0 || (b < 0x20 && b !== 9 && b !== 10 && b !== 13 && b !== 12 && b !== 11)) return false;
    }
    return true;
  }
  // What a file is, by its content: 'snapshot' (a state file), 'mesh' (an .x map), 'texture' (an
  // image the map's materials name), 'recording' (an input script), or null.
  function kindOf(name, bytes) {
    var at = 0;
    if (startsWith(bytes, '\xEF\xBB\xBF')) at = 3;
    while (at < bytes.length && (bytes[at] === 32 || bytes[at] === 9 || bytes[at] === 10 || bytes[at] === 13)) at++;
    var rest = bytes.subarray(at);
    if (startsWith(rest, '{')) return 'snapshot';
    if (startsWith(bytes, 'xof ')) return 'mesh';
    if (startsWith(bytes, 'BM') || startsWith(bytes, 'DDS ') || startsWith(bytes, '\x89PNG') ||
        startsWith(bytes, '\xFF\xD8\xFF') || startsWith(bytes, 'GIF8') || /\.(tga|bmp|dds|png|jpe?g|gif)$/i.test(name))
      return 'texture';
    if (bytes.length > 0 && isText(bytes)) return 'recording';
    return null;
  }
  // The texture names a text .x mesh gives its materials, with '/' for '\' as the loader reads them.
  function texturesNamed(mesh) {
    var names = [], re = /TextureFilename\s*\{\s*"([^"]*)"/g, m;
    var text = asText(mesh);
    while ((m = re.exec(text)) !== null) names.push(m[1].replace(/\\+/g, '/'));
    return names;
  }
  function baseName(path) { return path.slice(path.lastIndexOf('/') + 1); }

  // The command line and files of a run from the chosen files, or {problem}.
  function runOf(chosen) {
    var byKind = { snapshot: [], mesh: [], texture: [], recording: [] }, unknown = [];
    chosen.forEach(function (f) {
      var kind = kindOf(f.name, f.bytes);
      if (kind === null) unknown.push(f.name);
      else byKind[kind].push(f);
    });
    if (unknown.length > 0)
      return { problem: unknown.join(', ') + ': not a snapshot, an input recording, a map (.x) or a map\'s texture' };
    var twice = ['snapshot', 'recording', 'mesh'].filter(function (k) { return byKind[k].length > 1; });
    if (twice.length > 0)
      return { problem: byKind[twice[0]].map(function (f) { return f.name; }).join(', ') + ': one ' +
        (twice[0] === 'mesh' ? 'map' : twice[0]) + ' at a time' };
    if (byKind.texture.length > 0 && byKind.mesh.length === 0)
      return { problem: byKind.texture.map(function (f) { return f.name; }).join(', ') +
        ': a texture opens together with the map (.x) whose materials name it' };
    if (byKind.snapshot.length + byKind.recording.length + byKind.mesh.length === 0)
      return { problem: 'no file was chosen' };
    var files = {}, args = [];
    function put(f) {
      var path = OPEN_FOLDER + '/' + f.name;
      files[path] = f.bytes;
      return path;
    }
    if (byKind.mesh.length === 1) {
      var mesh = byKind.mesh[0];
      args.push('--map', put(mesh));
      // Each texture beside the mesh, and where its materials look for it when they name a folder.
      var wanted = texturesNamed(mesh.bytes);
      byKind.texture.forEach(function (t) {
        put(t);
        wanted.forEach(function (w) {
          if (w.indexOf('/') >= 0 && baseName(w).toLowerCase() === t.name.toLowerCase())
            files[OPEN_FOLDER + '/' + w.replace(/^\/+/, '')] = t.bytes;
        });
      });
    }
    if (byKind.recording.length === 1) args.push('--input', put(byKind.recording[0]));
    if (byKind.snapshot.length === 1) args.push('--load-state', put(byKind.snapshot[0]));
    return { args: args, files: files };
  }

  function exists(path) {
    try { Module.FS.stat(path); return true; } catch (e) { return false; }
  }
  function removeTree(path) {
    if (!exists(path)) return;
    if (!Module.FS.isDir(Module.FS.stat(path).mode)) { Module.FS.unlink(path); return; }
    Module.FS.readdir(path).forEach(function (n) { if (n !== '.' && n !== '..') removeTree(path + '/' + n); });
    Module.FS.rmdir(path);
  }
  // The open folder holds the files of the last run opened from files, and only those (a map's
  // textures from an earlier one would stand in for missing ones). While new files are checked,
  // the folder before them waits beside it: a refused file gives it back, so that the run now
  // open can still be played again.
  var BEFORE = OPEN_FOLDER + '.before';
  function stageFiles(files) {
    removeTree(BEFORE);
    if (exists(OPEN_FOLDER)) Module.FS.rename(OPEN_FOLDER, BEFORE);
    Object.keys(files).forEach(function (path) {
      Module.FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
      Module.FS.writeFile(path, files[path]);
    });
  }
  function unstageFiles(keep) {
    if (keep) {
      removeTree(BEFORE);
      return;
    }
    removeTree(OPEN_FOLDER);
    if (exists(BEFORE)) Module.FS.rename(BEFORE, OPEN_FOLDER);
  }

  // Starts the run when the program says it would start; else the run now open goes on and the
  // page shows why. files: the new run's own, for the open folder (none: it is left as it is).
  // what: the files' names, for the messages.
  function startChecked(args, files, what) {
    var staged = Object.keys(files).length > 0;
    try {
      if (staged) stageFiles(files);
    } catch (e) {
      page.showProblem(what + ': not opened: the file could not be written for the program (' + e + ')');
      if (staged) unstageFiles(false);
      return false;
    }
    var ok = Module.ccall('stakovin_check_run', 'number', ['string'], [args.join('\n')]) === 1;
    if (staged) unstageFiles(ok);
    if (!ok) {
      page.showProblem(what + ' cannot be opened; ' + (live ? 'the run goes on' : 'nothing was started') + '.\n' + said());
      return false;
    }
    var warnings = said();
    // The run it replaces is kept first, as F5 keeps it (in the list).
    if (live) Module._stakovin_save_snapshot();
    page.startRun({ args: args, files: files });
    if (warnings !== '') page.showProblem(what + ' opened with warnings:\n' + warnings);
    return true;
  }

  function openFiles(fileList) {
    var chosen = Array.prototype.slice.call(fileList || []);
    if (chosen.length === 0) return Promise.resolve(false);
    var what = chosen.map(function (f) { return f.name; }).join(', ');
    return Promise.all(chosen.map(function (f) {
      return f.arrayBuffer().then(function (b) { return { name: f.name, bytes: new Uint8Array(b) }; });
    })).then(function (read) {
      if (!Module.calledRun) {
        page.showProblem(what + ': not opened: the program is still loading');
        return false;
      }
      var run = runOf(read);
      if (run.problem) {
        page.showProblem(what + ' cannot be opened; ' + (live ? 'the run goes on' : 'nothing was started') + '.\n' +
          run.problem);
        return false;
      }
      return startChecked(run.args, run.files, what);
    }, function (e) {
      page.showProblem(what + ': could not be read (' + e.message + ')');
      return false;
    });
  }

  openFile.multiple = true;
  document.getElementById('open').addEventListener('click', function () { openFile.click(); });
  openFile.addEventListener('change', function () {
    var files = openFile.files;
    openFiles(files).finally(function () { openFile.value = ''; });
  });
  document.addEventListener('dragover', function (e) {
    if (e.dataTransfer && Array.prototype.indexOf.call(e.dataTransfer.types, 'Files') >= 0) {
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
    }
  });
  document.addEventListener('drop', function (e) {
    if (!e.dataTransfer || e.dataTransfer.files.length === 0) return;
    e.preventDefault();
    openFiles(e.dataTransfer.files);
  });

  // ---- the run's events

  page.onEvent(function (what) {
    if (what === 'started') live = true;
    else if (what === 'ended') live = false;
    else if (what === 'saved') keepNewSnapshots();
  });

  // For the page's tests: the snapshots as kept, and the storage's writes so far done.
  window.stakovinSaves = {
    snapshots: function () { return newestFirst().map(function (r) { return { name: r.name, frame: r.frame }; }); },
    settled: function () { return work.then(function () { return storage !== null; }); },
    open: openFiles,
  };
})();
