// The game's page on the board: loads the font, the game's data and the
// module, fits the picture to the window, and around the game itself
//   /play/      sends every play the game keeps to this board, signed with
//               the player key kept in the browser (the game's own key file);
//   /watch/ID   fetches the entry's replay, plays it with the watcher's keys
//               and says at its end whether the re-run scored what the board says.
// window.neroka tells the program's state to the page's tests and measures.
'use strict';

(function() {
  const kStoragePrefix = 'neroka:';
  const kOutboxPrefix = 'neroka-outbox:';
  const kKeyPath = 'sysdata/player.key';
  const kOptionsPath = 'sysdata/options.txt';
  const kKeyHeader = 'neroka-player-key 1\n';
  // An Ed25519 private key in PKCS #8 is this prefix and the 32-byte seed.
  const kPkcs8Prefix = [0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70,
                        0x04, 0x22, 0x04, 0x20];
  const kUploadPrefix = 'NEROKA-UPLOAD-1\n';
  const kRetryMs = 15000;

  const body = document.body;
  const mode = body.dataset.mode === 'watch' ? 'watch' : 'play';
  const files = JSON.parse(document.getElementById('neroka-files').textContent);
  const canvas = document.getElementById('screen');
  const cover = document.getElementById('cover');
  const statusLine = document.getElementById('status');
  const encoder = new TextEncoder();

  const page = {
    mode: mode,
    firstFrameMs: -1,  // the first picture, in ms from the page's navigation
    runtimeAt: -1,     // the module ready: everything fetched before is what the game waits for
    pictures: 0,
    uploads: [],       // the board's answers to this page's uploads
    module: null,
    running: false,    // the module is ready: state() reads it
    state: function() {
      const m = page.module;
      if (!m || !page.running) return null;
      const at = m._neroka_web_state() >> 2;
      const s = m.HEAP32.subarray(at, at + 17);
      return { frames: s[0], scene: s[1], phase: s[2], paused: s[3], score: s[4],
               watchOn: s[5], watchEnded: s[6], watchScore: s[7], ended: s[8],
               worstLateUs: s[9], jumps: s[10], timeLeft: s[11], lastLateUs: s[12],
               playerX: s[13], playerY: s[14], settingsOpen: s[15], typing: s[16] };
    },
  };
  window.neroka = page;

  function say(text, kind) {
    statusLine.textContent = text;
    statusLine.className = kind || '';
  }

  // ---- the picture: whole steps where the window allows ----
  function fit() {
    const room = document.getElementById('line').offsetHeight + statusLine.offsetHeight + 60 +
                 (mode === 'watch' ? 70 : 0);
    const fits = Math.min((window.innerWidth - 16) / 640, (window.innerHeight - room) / 480);
    const whole = Math.floor(fits);
    const scale = whole >= 1 ? whole : Math.max(fits, 0.25);
    canvas.style.width = Math.round(640 * scale) + 'px';
    canvas.style.height = Math.round(480 * scale) + 'px';
    canvas.classList.toggle('whole', whole >= 2);
  }
  window.addEventListener('resize', fit);

  // ---- bytes and storage ----
  function hex(bytes) {
    return Array.from(bytes, function(b) { return b.toString(16).padStart(2, '0'); }).join('');
  }
  function fromHex(text) {
    const out = new Uint8Array(text.length / 2);
    for (let i = 0; i < out.length; ++i) out[i] = parseInt(text.substr(2 * i, 2), 16);
    return out;
  }
  function toBase64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }
  function fromBase64(text) {
    const raw = atob(text);
    const out = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) out[i] = raw.charCodeAt(i);
    return out;
  }
  function storage() {
    try { return window.localStorage; } catch (e) { return null; }
  }
  // A game file as the platform keeps it (the same bytes), or null.
  function storedFile(path) {
    const s = storage();
    const text = s && s.getItem(kStoragePrefix + path);
    return text ? fromBase64(text) : null;
  }
  function storeFile(path, bytes) {
    const s = storage();
    if (s) s.setItem(kStoragePrefix + path, toBase64(bytes));
    const m = page.module;
    if (m && m.FS) {
      try {
        m.FS.mkdirTree('/sysdata');
        m.FS.writeFile('/' + path, bytes);
      } catch (e) { /* the stored copy is what counts */ }
    }
  }

  // ---- the player's name: options.txt's name= line, as neroka-settings writes it ----
  function optionsText() {
    const bytes = storedFile(kOptionsPath);
    return bytes ? new TextDecoder().decode(bytes) : '';
  }
  function nameOption() {
    let name = '';
    optionsText().split('\n').forEach(function(line) {
      if (line.startsWith('name=')) name = line.substring(5).replace(/\r$/, '');
    });
    return name;
  }
  function setNameOption(name) {
    const lines = optionsText().split('\n').filter(function(line, i, all) {
      return !line.startsWith('name=') && !(i === all.length - 1 && line === '');
    });
    lines.push('name=' + name);
    storeFile(kOptionsPath, encoder.encode(lines.join('\n') + '\n'));
  }

  // ---- the player key: the game's own key file, kept with the other files ----
  async function playerKey() {
    if (!window.crypto || !crypto.subtle) throw new Error('this page is not a secure context');
    let text = '';
    const stored = storedFile(kKeyPath);
    if (stored) text = new TextDecoder().decode(stored);
    let seedHex = '';
    if (text.length === kKeyHeader.length + 65 && text.startsWith(kKeyHeader) &&
        /^[0-9a-f]{64}\n$/.test(text.substring(kKeyHeader.length))) {
      seedHex = text.substring(kKeyHeader.length, kKeyHeader.length + 64);
    } else if (stored) {
      throw new Error('the stored player key is not one');  // never replaced
    } else {
      seedHex = hex(crypto.getRandomValues(new Uint8Array(32)));
      storeFile(kKeyPath, encoder.encode(kKeyHeader + seedHex + '\n'));
    }
    const pkcs8 = new Uint8Array(48);
    pkcs8.set(kPkcs8Prefix);
    pkcs8.set(fromHex(seedHex), 16);
    const secret = await crypto.subtle.importKey('pkcs8', pkcs8, { name: 'Ed25519' }, true,
                                                 ['sign']);
    const jwk = await crypto.subtle.exportKey('jwk', secret);
    const x = atob(jwk.x.replace(/-/g, '+').replace(/_/g, '/'));
    const publicHex = hex(Uint8Array.from(x, function(c) { return c.charCodeAt(0); }));
    return { secret: secret, publicHex: publicHex };
  }

  // The signature covers a fixed prefix and the SHA-256 of the file.
  async function signUpload(key, file) {
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', file));
    const message = new Uint8Array(kUploadPrefix.length + digest.length);
    message.set(encoder.encode(kUploadPrefix));
    message.set(digest, kUploadPrefix.length);
    return hex(new Uint8Array(await crypto.subtle.sign({ name: 'Ed25519' }, key.secret, message)));
  }

  // ---- the outbox: plays waiting for the board, kept across visits ----
  function outboxName(bytes) {
    // FNV-1a over the bytes, as the game names its own outbox files.
    let h = 0xcbf29ce484222325n;
    for (const b of bytes) h = BigInt.asUintN(64, (h ^ BigInt(b)) * 0x100000001b3n);
    return 'p' + h.toString(16).padStart(16, '0') + '.nrp';
  }
  let draining = false, retry = 0;
  function nextQueued(s) {
    for (let i = 0; i < s.length; ++i) {
      if (s.key(i).startsWith(kOutboxPrefix)) return s.key(i);
    }
    return null;
  }
  async function drainOutbox() {
    const s = storage();
    if (draining || !s || nextQueued(s) === null) return;
    draining = true;
    try {
      const key = await playerKey();
      for (;;) {
        const name = nextQueued(s);
        if (name === null) break;
        const file = fromBase64(s.getItem(name));
        let answer;
        try {
          answer = await fetch('/api/replays', {
            method: 'POST', body: file, cache: 'no-store',
            headers: { 'Content-Type': 'application/octet-stream',
                       'X-Neroka-Key': key.publicHex,
                       'X-Neroka-Signature': await signUpload(key, file) },
          });
        } catch (e) {
          answer = null;
        }
        const reply = answer ? await answer.json().catch(function() { return {}; }) : {};
        if (answer && (answer.status === 200 || answer.status === 201)) {
          s.removeItem(name);
          page.uploads.push({ status: answer.status, id: reply.id, score: reply.score,
                              rank: reply.rank });
          showUpload(reply);
        } else if (answer && (answer.status === 403 || answer.status === 422)) {
          s.removeItem(name);
          page.uploads.push({ status: answer.status, error: reply.error });
          say('ボードが断りました / the board refused the play: ' +
              (reply.detail || reply.error || answer.status), 'differs');
        } else {
          clearTimeout(retry);
          retry = setTimeout(drainOutbox, kRetryMs);
          say('ボードにつながりません、あとで送ります / the board cannot be reached; ' +
              'the play waits');
          break;
        }
      }
    } catch (e) {
      say('プレイはこのブラウザにだけ残ります / plays stay in this browser: ' + e.message);
    } finally {
      draining = false;
    }
  }

  function showUpload(reply) {
    statusLine.textContent = '';
    statusLine.className = 'ok';
    statusLine.append('ボードに送りました / sent to the board: ' + reply.score + ', #' +
                      reply.rank + ' — ');
    const link = document.createElement('a');
    link.href = '/watch/' + encodeURIComponent(reply.id);
    link.textContent = 'みる / watch';
    statusLine.append(link);
  }

  function queueUpload(bytes) {
    const s = storage();
    if (!s) return;
    try {
      s.setItem(kOutboxPrefix + outboxName(bytes), toBase64(bytes));
    } catch (e) {
      say('プレイを送れません / the play cannot be queued: ' + e.message, 'differs');
      return;
    }
    drainOutbox();
  }

  // ---- how a watched replay ended ----
  function watchEnded() {
    const s = page.state();
    const board = parseInt(body.dataset.score, 10);
    if (!s) return;
    if (s.ended === 2) {
      const m = page.module;
      say('このリプレイは再生できません / this replay cannot be played: ' +
          m.UTF8ToString(m._neroka_web_refusal()), 'differs');
    } else if (!s.watchEnded) {
      say('おわりまで見ませんでした / left before the end');
    } else if (s.watchScore === board) {
      say('さいげんできました / Re-run: same score, ' + s.watchScore + ' — ok', 'ok');
    } else {
      say('さいげんがちがいます / Re-run: ' + s.watchScore + ', the board says ' + board +
          ' (' + (s.watchScore - board > 0 ? '+' : '') + (s.watchScore - board) + ')',
          'differs');
    }
    page.result = statusLine.className || 'left';
  }

  // ---- start ----
  async function start() {
    fit();
    const keys = document.getElementById('keys');
    keys.textContent = mode === 'watch'
        ? 'C はやおくり　V とめる　X やめる'
        : 'Z けってい　X もどる　↑↓ えらぶ　V きゅうけい　Esc おわる';
    const nameInput = document.getElementById('name');
    if (mode === 'watch') {
      document.getElementById('entry').hidden = false;
      document.getElementById('name-field').hidden = true;
      document.getElementById('entry-name').textContent = body.dataset.name || '';
      document.getElementById('entry-score').textContent = body.dataset.score || '';
      document.getElementById('entry-date').textContent = body.dataset.date || '';
    } else {
      nameInput.value = nameOption() || 'player1';
      nameInput.addEventListener('keydown', function(e) { e.stopPropagation(); });
      nameInput.addEventListener('keyup', function(e) { e.stopPropagation(); });
      nameInput.addEventListener('change', function() {
        setNameOption(nameInput.value.trim());
        say('なまえはつぎのスタートから / the name counts from the next start — ');
        const again = document.createElement('button');
        again.type = 'button';
        again.textContent = 'いまスタート / restart now';
        again.addEventListener('click', function() { location.reload(); });
        statusLine.append(again);
      });
    }
    document.getElementById('mute').addEventListener('click', function() {
      if (page.module && page.module.nerokaKey) {
        page.module.nerokaKey(0x32, true);   // M, the game's own mute key
        page.module.nerokaKey(0x32, false);
      }
    });

    let replay = null;
    if (mode === 'watch') {
      const answer = await fetch('/api/replays/' + encodeURIComponent(body.dataset.id));
      if (!answer.ok) {
        cover.textContent = 'リプレイがありません / no such replay';
        return;
      }
      replay = new Uint8Array(await answer.arrayBuffer());
    }
    const face = new FontFace('NerokaMincho', 'url(/play/' + files.font + ')');
    try {
      document.fonts.add(await face.load());
    } catch (e) {
      say('フォントを読めません / the font cannot be loaded');
    }

    const data = {};
    Object.keys(files.data).forEach(function(path) { data[path] = '/play/' + files.data[path]; });
    const Module = {
      canvas: canvas,
      nerokaFiles: data,
      arguments: replay ? ['--replay', '/watch.nrp'] : [],
      locateFile: function(name) { return name.endsWith('.wasm') ? '/play/' + files.wasm : name; },
      preRun: [function() { if (replay) Module.FS.writeFile('/watch.nrp', replay); }],
      onRuntimeInitialized: function() {
        page.running = true;
        page.runtimeAt = performance.now();
      },
      print: function(text) { console.log(text); },
      printErr: function(text) { console.warn(text); },
      onNerokaFrame: function(n) {
        page.pictures = n;
        if (n === 1) {
          page.firstFrameMs = performance.now();
          cover.hidden = true;
        }
      },
      onNerokaSaved: function(path, bytes) {
        if (mode === 'play' && path === 'sysdata/replays/last.nrp') queueUpload(bytes.slice());
      },
      onNerokaEnded: function() {
        if (mode === 'watch') watchEnded();
        cover.hidden = false;
        cover.textContent = mode === 'watch'
            ? 'おわり — もういちど見る: クリック / the end — click to watch again'
            : 'おわりました — もういちど: クリック / ended — click to play again';
        cover.addEventListener('click', function() { location.reload(); });
        page.ended = true;
      },
    };
    page.module = Module;
    window.Module = Module;
    const script = document.createElement('script');
    script.src = '/play/' + files.module;
    document.body.appendChild(script);
    if (mode === 'play') drainOutbox();  // what an earlier visit left
  }

  start().catch(function(e) { cover.textContent = 'ネロカを始められません / cannot start: ' + e; });
})();
