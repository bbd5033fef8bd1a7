// The page's side of the web platform (an emscripten JavaScript library):
// the canvas the game's draws go to, Web Audio for its sounds, the keyboard
// and pad 1, the animation frames that run the game's frames, and the
// game's own files (settings, ranking, replays) kept in the browser's
// storage as the same bytes the game writes.
//
// The page sets, before the module starts:
//   Module.canvas           the 640 x 480 canvas
//   Module.nerokaFiles      { "mirt/dot.png": URL, ... }: the game's data
//   Module.nerokaBeforeFrame(n)  optional: false holds the game before frame n
//   Module.onNerokaFrame(n) optional: after each picture
//   Module.onNerokaSaved(path, bytes)  optional: a game file was kept
//   Module.onNerokaEnded()  optional: the program has ended

mergeInto(LibraryManager.library, {
  $Neroka__postset: 'addOnPreRun(Neroka.preload);',
  $Neroka: {
    // KeyboardEvent.code -> the game's PC scan codes (extended keys have 0x80).
    scanOf: {
      Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
      Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0A, Digit0: 0x0B, Minus: 0x0C,
      Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13,
      KeyT: 0x14, KeyY: 0x15, KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1A,
      BracketRight: 0x1B, Enter: 0x1C, ControlLeft: 0x1D, KeyA: 0x1E, KeyS: 0x1F, KeyD: 0x20,
      KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27,
      Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2A, Backslash: 0x2B, KeyZ: 0x2C, KeyX: 0x2D,
      KeyC: 0x2E, KeyV: 0x2F, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32, Comma: 0x33, Period: 0x34,
      Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37, AltLeft: 0x38, Space: 0x39,
      CapsLock: 0x3A, F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41,
      F8: 0x42, F9: 0x43, F10: 0x44, NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47,
      Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4A, Numpad4: 0x4B, Numpad5: 0x4C,
      Numpad6: 0x4D, NumpadAdd: 0x4E, Numpad1: 0x4F, Numpad2: 0x50, Numpad3: 0x51,
      Numpad0: 0x52, NumpadDecimal: 0x53, F11: 0x57, F12: 0x58, NumpadEnter: 0x9C,
      ControlRight: 0x9D, NumpadDivide: 0xB5, AltRight: 0xB8, Home: 0xC7, ArrowUp: 0xC8,
      PageUp: 0xC9, ArrowLeft: 0xCB, ArrowRight: 0xCD, End: 0xCF, ArrowDown: 0xD0,
      PageDown: 0xD1, Insert: 0xD2
    },
    // Keys the browser keeps: moving between fields, function keys, and any
    // key held with Control or Meta (reload, close, copy ...).
    browserKeys: { Tab: 1, F1: 1, F3: 1, F5: 1, F6: 1, F7: 1, F11: 1, F12: 1 },
    // Keys the game acts on in a text field (the field itself gets none).
    menuKeys: { Escape: 1, Enter: 1, NumpadEnter: 1, ArrowUp: 1, ArrowDown: 1 },

    // Whole characters of `text` in at most size - 1 bytes at `into`, NUL-ended;
    // returns [bytes written, characters taken].
    putText: function(text, into, size) {
      var chars = Array.from(text), bytes = 0, taken = 0;
      for (; taken < chars.length; ++taken) {
        var n = lengthBytesUTF8(chars[taken]);
        if (bytes + n > size - 1) break;
        bytes += n;
      }
      stringToUTF8(chars.slice(0, taken).join(''), into, size);
      return [bytes, taken];
    },

    takeFieldText: function() {
      var field = Neroka.textField;
      if (!field || Neroka.composingNow || !field.value) return;
      Neroka.typed += field.value;
      field.value = '';
      if (Neroka.typed.length > 1024) Neroka.typed = Neroka.typed.slice(0, 1024);
    },

    makeTextField: function() {
      var field = document.createElement('input');
      field.type = 'text';
      field.autocomplete = 'off';
      field.spellcheck = false;
      field.setAttribute('aria-label', 'name');
      field.style.cssText = 'position:absolute;opacity:0;border:0;padding:0;margin:0;' +
          'background:transparent;color:transparent;caret-color:transparent;z-index:1';
      field.addEventListener('compositionstart', function() { Neroka.composingNow = true; });
      field.addEventListener('compositionupdate', function(e) { Neroka.composing = e.data || ''; });
      field.addEventListener('compositionend', function() {
        Neroka.composingNow = false;
        Neroka.composing = '';
        Neroka.takeFieldText();
      });
      field.addEventListener('input', function() { Neroka.takeFieldText(); });
      return field;
    },
    storagePrefix: 'neroka:',

    ctx: null,
    measureCtx: null,
    state: { clip: [0, 0, 640, 480], blend: 0, value: 255, filter: 0, tint: 0xFFFFFF },
    bitmaps: {},   // path -> ImageBitmap, decoded before the game starts or on first use
    sheets: [],    // the game's sheets: { path, bitmap }
    tinted: {},    // "sheet:tint" -> canvas
    colours: {},
    fonts: [],
    widths: null,  // font and text -> width, made on first use
    audio: null,   // { context, music, effects }
    decoded: {},   // path -> AudioBuffer
    tunesDecoding: {},
    sounds: [],
    playOrder: 0,
    keyEvents: [],
    held: {},
    textField: null,  // the page's field typed text goes to, while asked for
    typed: '',
    composing: '',
    composingNow: false,
    focusLost: false,
    running: false,
    presents: 0,
    dirty: {},
    flushQueued: false,

    // ---- start: the data files, the stored game files ----
    preload: function() {
      addRunDependency('neroka-files');
      Neroka.loadStored();
      var files = Module['nerokaFiles'] || {};
      var jobs = [];
      Object.keys(files).forEach(function(path) {
        if (path.endsWith('.mp3')) return;  // tunes come in the background
        jobs.push(fetch(files[path]).then(function(r) {
          if (!r.ok) throw new Error(path + ': ' + r.status);
          return r.arrayBuffer();
        }).then(function(buffer) {
          var bytes = new Uint8Array(buffer);
          FS.mkdirTree('/' + Neroka.folderOf(path));
          FS.writeFile('/' + path, bytes);
          if (path.endsWith('.png')) {
            return createImageBitmap(new Blob([bytes], { type: 'image/png' }))
                .then(function(b) { Neroka.bitmaps[path] = b; });
          }
          if (path.endsWith('.wav')) {
            return Neroka.audioContext().decodeAudioData(buffer.slice(0))
                .then(function(a) { Neroka.decoded[path] = a; });
          }
        }).catch(function(e) { err('neroka: ' + path + ' cannot be loaded: ' + e); }));
      });
      Promise.all(jobs).then(function() {
        Neroka.watchFiles();
        removeRunDependency('neroka-files');
      });
    },

    folderOf: function(path) {
      var slash = path.lastIndexOf('/');
      return slash < 0 ? '' : path.substring(0, slash);
    },

    // "sysdata/x" for "/sysdata/x", "./sysdata/x" or "sysdata/x".
    gamePath: function(path) {
      path = String(path);
      while (path.startsWith('./')) path = path.substring(2);
      while (path.startsWith('/')) path = path.substring(1);
      return path;
    },

    toBase64: function(bytes) {
      var text = '';
      for (var i = 0; i < bytes.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      }
      return btoa(text);
    },

    fromBase64: function(text) {
      var raw = atob(text);
      var bytes = new Uint8Array(raw.length);
      for (var i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
      return bytes;
    },

    storage: function() {
      try { return window.localStorage; } catch (e) { return null; }
    },

    // The game's files from the browser's storage into the page's file system.
    loadStored: function() {
      var store = Neroka.storage();
      if (!store) return;
      for (var i = 0; i < store.length; ++i) {
        var key = store.key(i);
        if (!key || !key.startsWith(Neroka.storagePrefix + 'sysdata/')) continue;
        var path = key.substring(Neroka.storagePrefix.length);
        if (path.split('/').indexOf('..') >= 0) continue;
        try {
          FS.mkdirTree('/' + Neroka.folderOf(path));
          FS.writeFile('/' + path, Neroka.fromBase64(store.getItem(key)));
        } catch (e) {
          err('neroka: the stored ' + path + ' cannot be read: ' + e);
        }
      }
    },

    // Every file the game changes under sysdata/ is kept after the frame:
    // the file system's own calls for a file written, renamed or removed
    // tell us which.
    watchFiles: function() {
      var note = function(path) {
        path = Neroka.gamePath(path);
        if (!path.startsWith('sysdata/')) return;
        Neroka.dirty[path] = true;
        if (!Neroka.flushQueued) {
          Neroka.flushQueued = true;
          setTimeout(Neroka.flushFiles, 0);
        }
      };
      var close = FS.close, rename = FS.rename, unlink = FS.unlink;
      FS.close = function(stream) {
        var path = stream && stream.path, writing = stream && (stream.flags & 3) !== 0;
        var result = close.apply(FS, arguments);
        if (path && writing) note(path);
        return result;
      };
      FS.rename = function(from, to) {
        var result = rename.apply(FS, arguments);
        note(from);
        note(to);
        return result;
      };
      FS.unlink = function(path) {
        var result = unlink.apply(FS, arguments);
        note(path);
        return result;
      };
    },

    flushFiles: function() {
      Neroka.flushQueued = false;
      var store = Neroka.storage();
      var paths = Object.keys(Neroka.dirty);
      Neroka.dirty = {};
      paths.forEach(function(path) {
        var key = Neroka.storagePrefix + path;
        var bytes = null;
        try {
          if (FS.isFile(FS.stat('/' + path).mode)) bytes = FS.readFile('/' + path);
        } catch (e) {
          bytes = null;
        }
        if (path.endsWith('.tmp')) return;  // a file being replaced
        if (store) {
          try {
            if (bytes === null) {
              store.removeItem(key);
            } else {
              var text = Neroka.toBase64(bytes);
              if (store.getItem(key) === text) return;
              store.setItem(key, text);
            }
          } catch (e) {
            err('neroka: ' + path + ' cannot be kept in the browser: ' + e);
          }
        }
        if (bytes !== null && Module['onNerokaSaved']) Module['onNerokaSaved'](path, bytes);
      });
    },

    // ---- sound ----
    audioContext: function() {
      if (!Neroka.audio) {
        var Context = window.AudioContext || window.webkitAudioContext;
        var context = new Context();
        var music = context.createGain(), effects = context.createGain();
        music.connect(context.destination);
        effects.connect(context.destination);
        Neroka.audio = { context: context, music: music, effects: effects };
      }
      return Neroka.audio.context;
    },

    // Browsers let a page sound only after the player's first key or click.
    wakeAudio: function() {
      var context = Neroka.audioContext();
      if (context.state === 'running') return;
      context.resume().then(function() {
        Neroka.sounds.forEach(function(s, id) {
          if (s && s.pending >= 0 && s.buffer) Neroka.start(id, s.pending === 1);
        });
      });
    },

    tune: function(path) {
      if (Neroka.tunesDecoding[path]) return;
      var files = Module['nerokaFiles'] || {};
      if (!(path in files)) return;
      Neroka.tunesDecoding[path] = true;
      fetch(files[path]).then(function(r) {
        if (!r.ok) throw new Error(String(r.status));
        return r.arrayBuffer();
      }).then(function(buffer) {
        return Neroka.audioContext().decodeAudioData(buffer);
      }).then(function(decoded) {
        Neroka.decoded[path] = decoded;
        Neroka.sounds.forEach(function(s, id) {
          if (!s || s.path !== path) return;
          s.buffer = decoded;
          if (s.pending >= 0) Neroka.start(id, s.pending === 1);
        });
      }).catch(function(e) { err('neroka: ' + path + ': that tune stays silent (' + e + ')'); });
    },

    start: function(id, loop) {
      var s = Neroka.sounds[id];
      if (!s) return;
      var context = Neroka.audioContext();
      if (!s.buffer || context.state !== 'running') {
        // Effects asked for before the player's first key are not heard;
        // a tune starts from its beginning once sound may play.
        s.pending = s.tune ? (loop ? 1 : 0) : -1;
        return;
      }
      s.pending = -1;
      var voice = s.voices[0];
      for (var i = 0; i < s.voices.length; ++i) {
        var v = s.voices[i];
        if (!v.node) { voice = v; break; }
        if (v.order < voice.order) voice = v;
      }
      if (voice.node) voice.node.stop();
      var node = context.createBufferSource();
      node.buffer = s.buffer;
      node.loop = loop;
      if (loop) {
        node.loopStart = Math.min(s.loopMs / 1000, s.buffer.duration);
        node.loopEnd = s.buffer.duration;
      }
      node.connect(s.tune ? Neroka.audio.music : Neroka.audio.effects);
      node.onended = function() { if (voice.node === node) voice.node = null; };
      node.start();
      voice.node = node;
      voice.order = ++Neroka.playOrder;
    },

    // ---- drawing ----
    colour: function(c) {
      var css = Neroka.colours[c];
      if (!css) {
        css = '#' + (c | 0x1000000).toString(16).substring(1);
        Neroka.colours[c] = css;
      }
      return css;
    },

    applyState: function() {
      var ctx = Neroka.ctx, s = Neroka.state;
      ctx.globalAlpha = s.blend === 0 ? 1 : s.value / 255;
      ctx.globalCompositeOperation = s.blend === 2 ? 'lighter' : 'source-over';
      ctx.imageSmoothingEnabled = s.filter === 1;
    },

    applyClip: function() {
      var ctx = Neroka.ctx, c = Neroka.state.clip;
      ctx.restore();
      ctx.save();
      if (c[0] > 0 || c[1] > 0 || c[2] < 640 || c[3] < 480) {
        ctx.beginPath();
        ctx.rect(c[0], c[1], c[2] - c[0], c[3] - c[1]);
        ctx.clip();
      }
      Neroka.applyState();
    },

    // The sheet as drawn with the current tint (each channel times tint / 255).
    source: function(sheet) {
      var s = Neroka.sheets[sheet];
      if (!s || !s.bitmap) return null;
      var tint = Neroka.state.tint;
      if (tint === 0xFFFFFF) return s.bitmap;
      var key = sheet + ':' + tint;
      var canvas = Neroka.tinted[key];
      if (!canvas) {
        canvas = document.createElement('canvas');
        canvas.width = s.bitmap.width;
        canvas.height = s.bitmap.height;
        var g = canvas.getContext('2d');
        g.drawImage(s.bitmap, 0, 0);
        g.globalCompositeOperation = 'multiply';
        g.fillStyle = Neroka.colour(tint);
        g.fillRect(0, 0, canvas.width, canvas.height);
        g.globalCompositeOperation = 'destination-in';
        g.drawImage(s.bitmap, 0, 0);
        Neroka.tinted[key] = canvas;
      }
      return canvas;
    },

    tick: function(now) {
      Module['_neroka_web_tick'](now);
      if (Neroka.flushQueued) Neroka.flushFiles();
    },

    releaseHeldKeys: function() {
      Object.keys(Neroka.held).forEach(function(scan) { Neroka.keyEvents.push(scan | 0, 0); });
      Neroka.held = {};
    },

    onKey: function(e, down) {
      var scan = Neroka.scanOf[e.code];
      if (down) Neroka.wakeAudio();
      if (scan === undefined) return;
      if (down && e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
        // Alt+Enter: full screen and back, as in the window.
        e.preventDefault();
        var stage = Module.canvas.parentElement || Module.canvas;
        if (document.fullscreenElement) document.exitFullscreen();
        else if (stage.requestFullscreen) stage.requestFullscreen();
        return;
      }
      // While text is asked for, the field gets the keys that type (the game
      // still sees every key, as it does in the window).
      var typing = Neroka.textField && document.activeElement === Neroka.textField &&
          !Neroka.menuKeys[e.code];
      if (!typing && !e.ctrlKey && !e.metaKey && !Neroka.browserKeys[e.code]) e.preventDefault();
      if (down && e.repeat) return;
      if (Neroka.keyEvents.length >= 1024) return;
      if (down) Neroka.held[scan] = true;
      else delete Neroka.held[scan];
      Neroka.keyEvents.push(scan, down ? 1 : 0);
    }
  },

  nerokaOpen__deps: ['$Neroka'],
  nerokaOpen: function() {
    var canvas = Module.canvas;
    if (!canvas) return false;
    Neroka.ctx = canvas.getContext('2d', { alpha: false });
    if (!Neroka.ctx) return false;
    Neroka.ctx.save();
    Neroka.measureCtx = document.createElement('canvas').getContext('2d');
    // The page's own buttons press the game's keys (its mute key).
    Module['nerokaKey'] = function(scan, down) { Neroka.keyEvents.push(scan, down ? 1 : 0); };
    // What is sounding, for the page's tests: the context's state, and each
    // sound with its voices playing now.
    Module['nerokaSounds'] = function() {
      return {
        state: Neroka.audio ? Neroka.audio.context.state : 'none',
        music: Neroka.audio ? Neroka.audio.music.gain.value : 0,
        sounds: Neroka.sounds.filter(function(s) { return s; }).map(function(s) {
          var playing = s.voices.filter(function(v) { return v.node; });
          return { path: s.path, ready: !!s.buffer, playing: playing.length,
                   loop: playing.some(function(v) { return v.node.loop; }),
                   loopStart: playing.length ? playing[0].node.loopStart : -1 };
        })
      };
    };
    if (!Neroka.listening) {
      Neroka.listening = true;
      window.addEventListener('keydown', function(e) { Neroka.onKey(e, true); });
      window.addEventListener('keyup', function(e) { Neroka.onKey(e, false); });
      window.addEventListener('pointerdown', function() { Neroka.wakeAudio(); });
      // Focus counts as lost only once the page says so, as on SDL.
      window.addEventListener('blur', function() {
        Neroka.focusLost = true;
        Neroka.releaseHeldKeys();
      });
      window.addEventListener('focus', function() { Neroka.focusLost = false; });
      document.addEventListener('visibilitychange', function() {
        if (document.hidden) Neroka.releaseHeldKeys();
      });
    }
    return true;
  },

  nerokaClose__deps: ['$Neroka'],
  nerokaClose: function() {
    Neroka.sheets = [];
    Neroka.tinted = {};
    Neroka.fonts = [];
    Neroka.widths = null;
  },

  nerokaCaption: function(text) {},

  nerokaDraw__deps: ['$Neroka'],
  nerokaDraw: function(commands, count, texts) {
    var ctx = Neroka.ctx, s = Neroka.state, f = HEAPF32, at = commands >> 2;
    if (!ctx) return;
    for (var n = 0; n < count; ++n, at += 12) {
      switch (f[at]) {
        case 0:  // clear: the whole picture, whatever the clip
          ctx.restore();
          ctx.save();
          ctx.globalAlpha = 1;
          ctx.globalCompositeOperation = 'source-over';
          ctx.fillStyle = '#000000';
          ctx.fillRect(0, 0, 640, 480);
          Neroka.applyClip();
          break;
        case 1:
          s.clip = [f[at + 1], f[at + 2], f[at + 3], f[at + 4]];
          Neroka.applyClip();
          break;
        case 2:
          s.blend = f[at + 1];
          s.value = f[at + 2];
          Neroka.applyState();
          break;
        case 3:
          s.filter = f[at + 1];
          ctx.imageSmoothingEnabled = s.filter === 1;
          break;
        case 4:
          s.tint = f[at + 1];
          break;
        case 5: {
          var src = Neroka.source(f[at + 1]);
          var dw = f[at + 8], dh = f[at + 9];
          if (!src || dw === 0 || dh === 0) break;
          if (dw > 0 && dh > 0) {
            ctx.drawImage(src, f[at + 2], f[at + 3], f[at + 4], f[at + 5], f[at + 6], f[at + 7],
                          dw, dh);
          } else {
            ctx.setTransform(dw < 0 ? -1 : 1, 0, 0, dh < 0 ? -1 : 1, f[at + 6], f[at + 7]);
            ctx.drawImage(src, f[at + 2], f[at + 3], f[at + 4], f[at + 5], 0, 0, Math.abs(dw),
                          Math.abs(dh));
            ctx.setTransform(1, 0, 0, 1, 0, 0);
          }
          break;
        }
        case 6: {
          var img = Neroka.source(f[at + 1]);
          if (!img) break;
          var sw = f[at + 4], sh = f[at + 5], scale = f[at + 8], angle = f[at + 9];
          var w = sw * scale, h = sh * scale;
          var c = Math.cos(angle), si = Math.sin(angle), flip = f[at + 10] ? -1 : 1;
          // y points down: the game's radians turn clockwise, as SDL's degrees.
          ctx.setTransform(c * flip, si * flip, -si, c, f[at + 6], f[at + 7]);
          ctx.drawImage(img, f[at + 2], f[at + 3], sw, sh, -w / 2, -h / 2, w, h);
          ctx.setTransform(1, 0, 0, 1, 0, 0);
          break;
        }
        case 7:
          ctx.fillStyle = Neroka.colour(f[at + 5]);
          ctx.fillRect(f[at + 1], f[at + 2], f[at + 3], f[at + 4]);
          break;
        case 8: {
          var font = Neroka.fonts[f[at + 1]];
          if (!font) break;
          var lines = UTF8ToString(texts + f[at + 5]).split('\n');
          ctx.font = font.css;
          ctx.fillStyle = Neroka.colour(f[at + 4]);
          for (var i = 0; i < lines.length; ++i) {
            ctx.fillText(lines[i], f[at + 2], f[at + 3] + font.ascent + i * font.lineSkip);
          }
          break;
        }
      }
    }
  },

  nerokaPresented__deps: ['$Neroka'],
  nerokaPresented: function() {
    Neroka.presents += 1;
    if (Module['onNerokaFrame']) Module['onNerokaFrame'](Neroka.presents);
  },

  nerokaSheet__deps: ['$Neroka'],
  nerokaSheet: function(pathPtr) {
    var path = Neroka.gamePath(UTF8ToString(pathPtr));
    var sheet = { path: path, bitmap: Neroka.bitmaps[path] || null };
    var id = Neroka.sheets.length;
    Neroka.sheets.push(sheet);
    if (!sheet.bitmap) {
      // Not decoded before the start: decoded now, shown once it is.
      try {
        var bytes = FS.readFile('/' + path);
        createImageBitmap(new Blob([bytes], { type: 'image/png' })).then(function(b) {
          Neroka.bitmaps[path] = b;
          sheet.bitmap = b;
        }, function() { err('neroka: ' + path + ': that picture stays invisible'); });
      } catch (e) {
        return -1;
      }
    }
    return id;
  },

  nerokaForgetSheet__deps: ['$Neroka'],
  nerokaForgetSheet: function(sheet) {
    if (Neroka.sheets[sheet]) Neroka.sheets[sheet] = null;
    Object.keys(Neroka.tinted).forEach(function(key) {
      if (key.startsWith(sheet + ':')) delete Neroka.tinted[key];
    });
  },

  nerokaFont__deps: ['$Neroka'],
  nerokaFont: function(size) {
    var m = Neroka.measureCtx;
    if (!m) return -1;
    // The game's texts in its Mincho; what that subset lacks (a player's
    // name) in the fallback faces.
    var css = size + 'px NerokaMincho, "IPAMincho", "IPAPMincho", "Noto Serif CJK JP", serif';
    m.font = css;
    var probe = m.measureText('\u660e');
    var ascent = Math.round(probe.fontBoundingBoxAscent || size * 0.88);
    var descent = Math.round(probe.fontBoundingBoxDescent || size * 0.12);
    Neroka.fonts.push({ css: css, ascent: ascent, lineSkip: ascent + descent });
    return Neroka.fonts.length - 1;
  },

  nerokaTextWidth__deps: ['$Neroka'],
  nerokaTextWidth: function(textPtr, font) {
    var f = Neroka.fonts[font];
    if (!f) return 0;
    var text = UTF8ToString(textPtr);
    var key = font + '\n' + text;
    if (!Neroka.widths || Neroka.widths.size > 2048) Neroka.widths = new Map();
    var width = Neroka.widths.get(key);
    if (width === undefined) {
      Neroka.measureCtx.font = f.css;
      width = Math.round(Neroka.measureCtx.measureText(text).width);
      Neroka.widths.set(key, width);
    }
    return width;
  },

  nerokaSound__deps: ['$Neroka'],
  nerokaSound: function(pathPtr, voices, tune) {
    var path = Neroka.gamePath(UTF8ToString(pathPtr));
    var buffer = Neroka.decoded[path] || null;
    if (tune) {
      if (!(path in (Module['nerokaFiles'] || {}))) return -1;
      Neroka.tune(path);
    } else if (!buffer) {
      return -1;  // missing, or not a sound the browser can decode
    }
    var list = [];
    for (var i = 0; i < voices; ++i) list.push({ node: null, order: 0 });
    Neroka.sounds.push({ path: path, tune: !!tune, buffer: buffer, voices: list, pending: -1,
                         loopMs: 0 });
    return Neroka.sounds.length - 1;
  },

  nerokaPreloadSound__deps: ['$Neroka'],
  nerokaPreloadSound: function(pathPtr) { Neroka.tune(Neroka.gamePath(UTF8ToString(pathPtr))); },

  nerokaPlay__deps: ['$Neroka'],
  nerokaPlay: function(sound, loop) { Neroka.start(sound, !!loop); },

  nerokaStop__deps: ['$Neroka'],
  nerokaStop: function(sound) {
    var s = Neroka.sounds[sound];
    if (!s) return;
    s.pending = -1;
    s.voices.forEach(function(v) {
      if (v.node) v.node.stop();
      v.node = null;
    });
  },

  nerokaForgetSound__deps: ['$Neroka', 'nerokaStop'],
  nerokaForgetSound: function(sound) {
    _nerokaStop(sound);
    Neroka.sounds[sound] = null;
  },

  nerokaLoopAt__deps: ['$Neroka'],
  nerokaLoopAt: function(sound, ms) {
    var s = Neroka.sounds[sound];
    if (!s) return;
    s.loopMs = ms;
    s.voices.forEach(function(v) {
      if (v.node && v.node.loop) v.node.loopStart = Math.min(ms / 1000, v.node.buffer.duration);
    });
  },

  nerokaVolume__deps: ['$Neroka'],
  nerokaVolume: function(music, effects) {
    Neroka.audioContext();
    Neroka.audio.music.gain.value = Math.max(0, Math.min(100, music)) / 100;
    Neroka.audio.effects.gain.value = Math.max(0, Math.min(100, effects)) / 100;
  },

  nerokaTakeKeys__deps: ['$Neroka'],
  nerokaTakeKeys: function(into, room) {
    var q = Neroka.keyEvents;
    var n = Math.min(room, q.length >> 1);
    for (var i = 0; i < 2 * n; ++i) HEAPU8[into + i] = q[i];
    q.splice(0, 2 * n);
    return n;
  },

  // Pad 1: the first pad connected, in the standard mapping's places.
  nerokaPad: function() {
    var pads = navigator.getGamepads ? navigator.getGamepads() : [];
    for (var i = 0; i < pads.length; ++i) {
      var p = pads[i];
      if (!p || !p.connected) continue;
      var b = p.buttons, bits = 0;
      var down = function(k) { return k < b.length && (b[k].pressed || b[k].value > 0.5); };
      if (down(13)) bits |= 0x001;
      if (down(14)) bits |= 0x002;
      if (down(15)) bits |= 0x004;
      if (down(12)) bits |= 0x008;
      var buttons = [0, 1, 2, 3, 4, 5, 8, 9];  // A B X Y, the shoulders, back, start
      for (var k = 0; k < buttons.length; ++k) if (down(buttons[k])) bits |= 0x010 << k;
      // A stick must lean a third of the way before it counts as a direction.
      var x = p.axes.length > 0 ? p.axes[0] : 0, y = p.axes.length > 1 ? p.axes[1] : 0;
      if (x < -1 / 3) bits |= 0x002;
      if (x > 1 / 3) bits |= 0x004;
      if (y < -1 / 3) bits |= 0x008;
      if (y > 1 / 3) bits |= 0x001;
      return bits;
    }
    return 0;
  },

  nerokaStartText__deps: ['$Neroka'],
  nerokaStartText: function(x, y, width, height) {
    var canvas = Module.canvas;
    if (!Neroka.textField) Neroka.textField = Neroka.makeTextField();
    var field = Neroka.textField;
    Neroka.typed = '';
    Neroka.composing = '';
    field.value = '';
    // Over the field's place on the picture, so that the input method's
    // candidates show beside it.
    var box = canvas.getBoundingClientRect();
    var sx = box.width / 640, sy = box.height / 480;
    field.style.left = (window.scrollX + box.left + x * sx) + 'px';
    field.style.top = (window.scrollY + box.top + y * sy) + 'px';
    field.style.width = Math.max(1, width * sx) + 'px';
    field.style.height = Math.max(1, height * sy) + 'px';
    if (!field.parentNode) document.body.appendChild(field);
    field.focus({ preventScroll: true });
  },

  nerokaStopText__deps: ['$Neroka'],
  nerokaStopText: function() {
    var field = Neroka.textField;
    Neroka.typed = '';
    Neroka.composing = '';
    Neroka.composingNow = false;
    if (field && field.parentNode) {
      field.blur();
      field.parentNode.removeChild(field);
    }
  },

  nerokaTakeText__deps: ['$Neroka'],
  nerokaTakeText: function(into, size) {
    Neroka.takeFieldText();
    var put = Neroka.putText(Neroka.typed, into, size);
    Neroka.typed = Array.from(Neroka.typed).slice(put[1]).join('');
    return put[0];
  },

  nerokaComposing__deps: ['$Neroka'],
  nerokaComposing: function(into, size) { return Neroka.putText(Neroka.composing, into, size)[0]; },

  nerokaFullScreen__deps: ['$Neroka'],
  nerokaFullScreen: function(on) {
    var stage = Module.canvas.parentElement || Module.canvas;
    if (on && !document.fullscreenElement && stage.requestFullscreen) {
      stage.requestFullscreen().catch(function() {});
    } else if (!on && document.fullscreenElement) {
      document.exitFullscreen().catch(function() {});
    }
  },

  nerokaAway__deps: ['$Neroka'],
  nerokaAway: function() { return document.hidden || Neroka.focusLost; },

  nerokaStartLoop__deps: ['$Neroka'],
  nerokaStartLoop: function() {
    Neroka.running = true;
    var step = function(now) {
      if (!Neroka.running) return;
      Neroka.tick(now);
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
    // A hidden page gets no animation frames: a slow timer runs the frames
    // meanwhile, so that a play left for another tab still sees it and pauses.
    if (!Neroka.timer) {
      Neroka.timer = setInterval(function() {
        if (Neroka.running && document.hidden) Neroka.tick(performance.now());
      }, 100);
    }
  },

  nerokaBeforeFrame: function(frame) {
    var hook = Module['nerokaBeforeFrame'];
    return hook ? hook(frame) !== false : true;
  },

  nerokaEnded__deps: ['$Neroka'],
  nerokaEnded: function() {
    Neroka.running = false;
    if (Neroka.timer) clearInterval(Neroka.timer);
    Neroka.timer = 0;
    if (Neroka.flushQueued) Neroka.flushFiles();
    if (Module['onNerokaEnded']) Module['onNerokaEnded']();
  }
});
