// The page around the game: the canvas that shows the picture, the keys (from the keyboard, the
// touch buttons and the gamepads), the sleeps between the game's passes, the pause, the panel of
// keys, the settings, the replays, the games joined over the network, and the game's folder, kept in
// the browser's IndexedDB.
//
// Each run of the program is a fresh instance of the module (run.js ties it to this page): a game
// from the main menu back to it, recorded as a replay; or a replay shown. The game never learns it
// runs in a browser. It reads and writes its files in an ordinary folder; that folder is loaded from
// IndexedDB before each run starts, and whenever the game has closed a file it opened for writing,
// the folder is saved back once the game next waits (a timer set at the close can only fire then,
// since the page runs nothing while the game runs), so a file is only ever saved whole.

var Page = (function () {
    'use strict';

    var folder = '/tumblix';
    var recordingpath = '/recording/run.replay';
    var openpath = '/open/replay';
    var settingsfile = folder + '/TUMBLIX.SET';
    var keepreplays = 20;
    // Keys whose default would scroll the page, move the focus or press a button.
    var pagekeys = ['Tab', 'Enter', ' ', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown',
                    'Home', 'End', 'Backspace'];
    var keeplimit = 64; // keys seen while the game is busy or loading; more than a burst is dropped
    var actions = ['left', 'right', 'turn', 'lower', 'drop'];
    var modifiers = ['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock', 'ScrollLock', 'Fn', 'OS'];

    var element = {};
    var compiled = null;    // the module compiled once, instantiated for every run
    var run = null;         // the current run: its module's pieces, its task, its state
    var keys = [];
    var wake = null;        // ends the run's current sleep with its argument
    var wantframe = false;  // the current sleep ends at the next animation frame too
    var framebusy = false;  // a picture was put since the last animation frame
    var image = null;
    var shown = null;       // the 320 x 200 picture last put, in palette indices
    var paused = false;     // the program says the game is paused (hosts/pause decides)
    var settings = null;    // what the game's TUMBLIX.SET holds, in words and codes
    var touch = false;
    var replaysdb = null;
    var replaysasked = 0;   // counts the openings and closings of the replays' list, newest wins
    var socket = null;      // a joined game's connection to its host
    var defaultport = 7345;
    var longestcode = 64;

    function status(name, value) {
        document.body.dataset[name] = value;
    }

    function say(text) {
        element.notice.textContent = text;
        element.notice.hidden = text === '';
    }

    // --- Runs

    function instantiate(imports) {
        if (!compiled) {
            compiled = fetch('tumblix.wasm', {credentials: 'same-origin'}).then(function (response) {
                if (!response.ok) {
                    throw new Error('tumblix.wasm: ' + response.status);
                }
                return WebAssembly.compileStreaming ? WebAssembly.compileStreaming(response)
                                                    : response.arrayBuffer().then(WebAssembly.compile);
            });
        }
        return compiled.then(function (module) { return WebAssembly.instantiate(module, imports); });
    }

    // Starts a run of `task`: {kind: 'play'}, {kind: 'replay', bytes, name} or {kind: 'join', role,
    // where, url, code}.
    function startrun(task) {
        wake = null;
        wantframe = false;
        run = {task: task, ending: false, asked: 0, redraw: false, pauseasked: false, graphics: false, playing: false,
               files: null, started: Date.now(), id: null, events: []};
        pausechanged(false);
        element.settingsbutton.disabled = !settingsallowed();
        status('run', task.kind);
        delete document.body.dataset.ended;
        delete document.body.dataset.replay;
        element.replaybar.hidden = task.kind !== 'replay';
        element.netbar.hidden = task.kind !== 'join';
        if (task.kind === 'join') {
            element.netwhere.textContent = (task.role === 'guest' ? 'Player 2 of ' : 'Watching ') + task.where;
            element.netnews.textContent = 'joining…';
            status('join', 'joining');
        }
        showkeys();
        layout();
        if (typeof Tumblix !== 'function') {
            stopped('the program did not load');
            return;
        }
        Tumblix({}).catch(function (error) { stopped(error); });
    }

    // The module's preRun: the game's folder is loaded before the program starts.
    function begin(glue) {
        var current = run;
        current.glue = glue;
        var FS = glue.FS;
        FS.mkdir('/recording');
        FS.mkdir('/open');
        if (current.task.kind === 'replay') {
            FS.writeFile(openpath, current.task.bytes);
        }
        FS.mkdir(folder);
        FS.mount(glue.IDBFS, {}, folder);
        FS.chdir(folder);
        current.files = {saving: false, dirty: false, syncing: false, scheduled: false, lastclose: 0, waiting: []};
        glue.addRunDependency('tumblix-files');
        status('files', 'loading');
        FS.syncfs(true, function (error) {
            if (error) {
                // Whatever IndexedDB holds is left alone rather than overwritten with fresh files.
                status('files', 'unsaved');
                say('Scores and settings cannot be kept in this browser (' + error + '); they last until the page is closed.');
            } else {
                current.files.saving = true;
                status('files', 'saved');
            }
            watchwrites(current);
            readsettings();
            glue.removeRunDependency('tumblix-files');
        });
    }

    // `text` into the program's `size` bytes at `pointer`, as a C string.
    function put(text, pointer, size) {
        var heap = run.glue.heap();
        var bytes = new TextEncoder().encode(text).slice(0, size - 1);
        heap.set(bytes, pointer);
        heap[pointer + bytes.length] = 0;
    }

    function task(path, pathsize, name, namesize) {
        if (run.task.kind === 'replay') {
            put(openpath, path, pathsize);
            put(run.task.name, name, namesize);
            return 1;
        }
        if (run.task.kind === 'join') {
            put(run.task.where, path, pathsize);
            put(run.task.code, name, namesize);
            return run.task.role === 'guest' ? 2 : 3;
        }
        put(recordinto(), path, pathsize);
        put('', name, namesize);
        return 0;
    }

    // Where the program records its run, a game here or one joined: nowhere without the replays'
    // storage.
    function recordinto() {
        return replaysdb && !window.norecord ? recordingpath : '';
    }

    function recording(path, size) {
        put(recordinto(), path, size);
    }

    // The run has ended: its files are saved, its recording kept, and the next run starts.
    function ended(code, said) {
        var current = run;
        current.ending = true;
        netclose(1000, 'the peer left');
        wake = null;
        wantframe = false;
        playing(false);
        status('ended', current.graphics ? 'run' : '');
        settled(current).then(function () {
            if (current.task.kind !== 'replay') {
                return keeprecording(current, true);
            }
        }).then(function () {
            if (current !== run) {
                return;
            }
            if (current.task.kind === 'replay') {
                replayended(code, said);
                return;
            }
            if (current.task.kind === 'join' && !current.next) {
                joinended(code, said);
                return;
            }
            if (current.next) {
                startrun(current.next);
            } else if (current.graphics) {
                startrun({kind: 'play'}); // a game has ended: the next run is in the menus already
            } else {
                element.text.hidden = false;
                status('ended', '');
            }
        });
    }

    // Asks the run to end at its next wait and `next` to follow it.
    function endrun(next) {
        if (!run || run.ending) {
            return;
        }
        if (!run.glue || !run.graphics) {
            // Not started yet: the next begins once this one has.
            run.next = next;
            run.asked = 2;
            return;
        }
        run.next = next;
        run.asked = 2;
        if (wake) {
            wake(2);
        }
    }

    function stopped(what) {
        if (run) {
            run.ending = true;
        }
        playing(false);
        status('ended', 'failed');
        element.loading.hidden = true;
        say('TUMBLIX stopped unexpectedly (' + what + '). Reload to play again.');
    }

    // --- Picture

    function frame() {
        framebusy = false;
        if (wantframe && wake) {
            wake(0);
        }
    }

    function show(pixels, width, rects, count, picture) {
        var heap = run.glue.heap();
        var height = element.picture.height;
        if (!image || image.data.buffer !== heap.buffer || image.data.byteOffset !== pixels || image.width !== width ||
            image.height !== height) {
            image = new ImageData(new Uint8ClampedArray(heap.buffer, pixels, width * height * 4), width, height);
        }
        var list = new Int32Array(heap.buffer, rects, count * 4);
        for (var i = 0; i < count; ++i) {
            element.context.putImageData(image, 0, 0, list[4 * i], list[4 * i + 1], list[4 * i + 2], list[4 * i + 3]);
        }
        shown = shown || new Uint8Array(64000);
        shown.set(heap.subarray(picture, picture + 64000));
        if (document.body.dataset.firstpicture === undefined) {
            status('firstpicture', performance.now().toFixed(1));
        }
        if (!element.loading.hidden) {
            element.loading.hidden = true;
        }
        // A hidden page has no animation frames; its pictures are put as they come.
        if (!document.hidden) {
            framebusy = true;
            requestAnimationFrame(frame);
        }
    }

    function mode(number) {
        run.graphics = number === 0x13;
        element.picture.hidden = !run.graphics;
        element.text.hidden = true;
        if (run.graphics) {
            element.picture.focus();
        }
        layout();
    }

    function canvas(size) {
        var heap32 = new Int32Array(run.glue.heap().buffer, size, 2);
        heap32[0] = element.picture.width;
        heap32[1] = element.picture.height;
        return layout.count;
    }

    function togglefullscreen() {
        if (document.fullscreenElement) {
            document.exitFullscreen().catch(function () {});
        } else if (element.stage.requestFullscreen) {
            element.stage.requestFullscreen().catch(function () {});
        }
    }

    // Where everything goes: the bar on top; the touch buttons under the picture when the page
    // stands upright, either side when it lies; the panel of keys beside the picture or under it,
    // whichever leaves the larger picture; the picture as large as the rest allows, 4:3.
    function layout() {
        var width = innerWidth;
        var height = innerHeight;
        var full = document.fullscreenElement === element.stage;
        var top = full ? 0 : element.bar.offsetHeight;
        // The bar of a replay or a joined game, at the bottom, covers nothing either.
        var bottom = full ? 0 : !element.replaybar.hidden ? element.replaybar.offsetHeight
                              : !element.netbar.hidden ? element.netbar.offsetHeight : 0;
        var area = {x: 0, y: top, width: width, height: height - top - bottom};
        var pads = touch && !full && run && (run.task.kind === 'play' || (run.task.kind === 'join' && run.task.role === 'guest'));
        element.touch.hidden = !pads;
        if (pads) {
            var upright = area.height > area.width;
            element.touch.className = upright ? 'upright' : 'lying';
            if (upright) {
                var under = Math.min(Math.max(area.height - area.width * 3 / 4, 180), area.height * 0.5);
                area.height -= under;
                element.touch.style.gridTemplateColumns = '';
                place(element.touch, {x: 0, y: area.y + area.height, width: width, height: under});
            } else {
                var side = Math.floor(Math.min(Math.max((area.width - area.height * 4 / 3) / 2, 130), area.width * 0.25));
                // Two columns on the left, one on the right, each within its side with the padding
                // and the gaps (8 px).
                var column = (side - 16) / 2;
                element.touch.style.gridTemplateColumns = column + 'px ' + column + 'px 1fr ' + (side - 16) + 'px';
                place(element.touch, {x: 0, y: area.y, width: width, height: area.height});
                area.x += side;
                area.width -= 2 * side;
            }
        }
        var panel = !element.keys.hidden && !full;
        if (panel) {
            element.keys.className = '';
            var beside = {width: area.width - 250, height: area.height};
            var below = {width: area.width, height: area.height - element.keys.scrollHeight - 8};
            var inbeside = Math.min(beside.width, beside.height * 4 / 3);
            var inbelow = Math.min(below.width, below.height * 4 / 3);
            if (inbeside >= inbelow) {
                element.keys.className = 'beside';
                place(element.keys, {x: area.x + area.width - 250, y: area.y, width: 250, height: area.height});
                area.width -= 250;
            } else {
                element.keys.className = 'below';
                var panelheight = element.keys.scrollHeight;
                area.height -= panelheight + 8;
                place(element.keys, {x: area.x, y: area.y + area.height + 8, width: area.width, height: panelheight});
            }
        }
        // The picture in whole device pixels, 4:3 exactly, so that the scaler needs no bars.
        var ratio = devicePixelRatio || 1;
        var across = Math.max(4, Math.floor(Math.min(area.width * ratio, area.height * ratio * 4 / 3) / 4) * 4);
        var box = {width: across / ratio, height: across * 3 / 4 / ratio};
        box.x = area.x + (area.width - box.width) / 2;
        box.y = area.y + (area.height - box.height) / 2;
        place(element.stage, full ? {x: 0, y: 0, width: width, height: height} : box);
        element.picture.style.width = box.width + 'px';
        element.picture.style.height = box.height + 'px';
        if (element.picture.width !== across || element.picture.height !== across * 3 / 4) {
            element.picture.width = across;
            element.picture.height = across * 3 / 4;
            layout.count = (layout.count || 0) + 1;
            image = null;
            if (run && !run.ending) {
                run.redraw = true;
                if (wake) {
                    wake(2);
                }
            }
        }
    }

    function place(node, box) {
        node.style.left = box.x + 'px';
        node.style.top = box.y + 'px';
        node.style.width = box.width + 'px';
        node.style.height = box.height + 'px';
    }

    // --- Keys and sleeps

    function queue(key) {
        if (keys.length < keeplimit) {
            key.time = performance.now();
            keys.push(key);
        }
        if (wake) {
            wake(1);
        }
    }

    function keydown(event) {
        if (!element.settings.hidden || !element.replays.hidden || !element.net.hidden) {
            return; // the dialogs' own
        }
        if (event.key === 'Enter' && event.altKey) {
            event.preventDefault();
            if (!event.repeat) {
                togglefullscreen();
            }
            return;
        }
        var control = (event.ctrlKey && !event.altKey) || event.metaKey; // Ctrl with Alt is AltGr
        if (!control && !event.altKey && (event.key.length === 1 || pagekeys.indexOf(event.key) >= 0)) {
            event.preventDefault();
        }
        if (modifiers.indexOf(event.key) >= 0) {
            return; // they type nothing of their own, and end no pause
        }
        if (event.key === 'Pause') {
            event.preventDefault();
            if (run && run.task.kind === 'join') {
                return; // the host's game goes on
            }
            if (run && run.task.kind === 'replay') {
                pausenow();
                return;
            }
        }
        if (run && run.ending && run.task.kind !== 'play' && element.replayend.hidden === false) {
            backtogame();
            return;
        }
        // The pause (in the program) takes what it needs: the Pause key, the key that ends a pause.
        queue({name: event.key, control: control, up: false, code: null, repeat: event.repeat});
    }

    function keyup(event) {
        // A replay's fast key is let go; the key that ended a pause is the game's again.
        if (modifiers.indexOf(event.key) < 0 && run && !run.ending) {
            queue({name: event.key, control: false, up: true, code: null});
        }
    }

    function peekkey(pointer, size, time) {
        var key = keys[0];
        if (!key) {
            return 0;
        }
        var heap = run.glue.heap();
        new Float64Array(heap.buffer, time, 1)[0] = key.time;
        if (key.code) {
            heap[pointer] = key.code[0];
            heap[pointer + 1] = key.code[1];
            return 9 | (key.repeat ? 16 : 0);
        }
        // Every name the game knows is plain ASCII; any other reads as an unknown key.
        var name = /^[\x20-\x7e]*$/.test(key.name) && key.name.length < size ? key.name : '';
        for (var i = 0; i < name.length; ++i) {
            heap[pointer + i] = name.charCodeAt(i);
        }
        heap[pointer + name.length] = 0;
        return 1 | (key.control ? 2 : 0) | (key.up ? 4 : 0) | (key.repeat ? 16 : 0);
    }

    function wait(milliseconds, forframe) {
        if (run.asked !== 0 || run.redraw || run.pauseasked) {
            return Promise.resolve(2);
        }
        return new Promise(function (resolve) {
            var timer = milliseconds >= 0 ? setTimeout(function () { finish(0); }, milliseconds) : null;
            function finish(value) {
                if (timer !== null) {
                    clearTimeout(timer);
                }
                wake = null;
                wantframe = false;
                resolve(value);
            }
            wantframe = forframe !== 0;
            wake = finish;
        });
    }

    function asks() {
        if (run.redraw) {
            run.redraw = false;
            return 3;
        }
        if (run.asked === 2) {
            return 2;
        }
        if (run.pauseasked) {
            run.pauseasked = false;
            return 1;
        }
        return 0;
    }

    function visibilitychange() {
        if (document.hidden) {
            frame(); // no frame will come: the next picture need not wait for one
            if (run && run.playing) {
                pausenow();
            }
            if (run && run.task.kind !== 'replay') {
                keeprecording(run, false);
            }
        }
    }

    // --- Pause

    function pausenow() {
        // A joined game is the host's: it goes on whatever this page does.
        if (!run || run.ending || !run.graphics || run.task.kind === 'join') {
            return;
        }
        if (run.task.kind === 'replay') {
            if (!run.replaypaused) {
                queue({name: ' ', control: false, up: false, code: null});
            }
            return;
        }
        if (paused) {
            return;
        }
        run.pauseasked = true;
        // Shown at once, as the program pauses at its next look at the page.
        showpaused(true);
        if (wake) {
            wake(2);
        }
    }

    function showpaused(on) {
        element.paused.hidden = !on;
        status('paused', on ? 'yes' : 'no');
    }

    // The program has paused the game, or ended the pause.
    function pausechanged(on) {
        var was = paused;
        paused = on;
        showpaused(on);
        if (on && run && run.task.kind === 'play') {
            keeprecording(run, false); // written up to the pause
        }
        if (was && !on) {
            element.picture.focus();
        }
    }

    // A tap ends a pause as a key does.
    function tapresume() {
        queue({name: 'Tap', control: false, up: false, code: null});
        queue({name: 'Tap', control: false, up: true, code: null});
    }

    // --- The game's state, as the page shows it

    function playing(on) {
        if (!run) {
            return;
        }
        run.playing = on;
        status('playing', on ? 'yes' : 'no');
        element.settingsbutton.disabled = !settingsallowed();
        if (on && replaysdb && run.id === null) {
            run.id = Date.now();
        }
    }

    // The settings are the page's own games', changed between them only: not in a replay, nor in a
    // game joined, which plays by the host's.
    function settingsallowed() {
        return run !== null && !run.playing && run.task.kind === 'play';
    }

    // Whether leaving the run costs its player something: a game here mid-game, or player 2's keys
    // in a game joined as the guest, in the host's menus too; a watcher or a replay costs nothing.
    function leavingcosts() {
        if (!run || run.ending) {
            return false;
        }
        return run.task.kind === 'join' ? run.task.role === 'guest' : run.playing;
    }

    // What the player is asked before the run is left for `next` ('watch the replay', say).
    function leavequestion(next) {
        return run.task.kind === 'join'
            ? 'Leave the game you joined to ' + next + '? Player 2 gets no keys once you have left.'
            : 'Leave this game to ' + next + '? The game ends here.';
    }

    function beforeunload(event) {
        if (leavingcosts()) {
            event.preventDefault();
            event.returnValue = 'Leave the game? It ends if you do.';
            return event.returnValue;
        }
    }

    // --- Files

    function save(current) {
        var files = current.files;
        files.scheduled = false;
        if (!files.saving || files.syncing || !files.dirty) {
            return;
        }
        files.dirty = false;
        files.syncing = true;
        status('files', 'saving');
        current.glue.FS.syncfs(false, function (error) {
            files.syncing = false;
            if (error) {
                files.dirty = true; // tried again after the next write
                status('files', 'failed');
                say('The scores and settings could not be saved in this browser (' + error + ').');
            } else if (files.dirty) {
                save(current);
                return;
            } else {
                status('files', 'saved');
            }
            var waiting = files.waiting;
            files.waiting = [];
            waiting.forEach(function (done) { done(); });
        });
    }

    // Resolves once every file the run has written is saved (or could not be).
    function settled(current) {
        var files = current.files;
        if (!files || (!files.syncing && !files.dirty)) {
            return Promise.resolve();
        }
        return new Promise(function (resolve) {
            files.waiting.push(resolve);
            if (!files.syncing) {
                save(current);
            }
        });
    }

    // The folder is saved by the files' times, as IndexedDB's copy keeps them: each file closed after
    // writing gets a time later than any before, so that two writes within one millisecond are
    // never taken for one.
    function watchwrites(current) {
        var FS = current.glue.FS;
        var files = current.files;
        var close = FS.close;
        FS.close = function (stream) {
            var written = (stream.flags & 3) !== 0; // opened with O_WRONLY or O_RDWR
            var path = stream.path;
            var result = close.apply(this, arguments);
            if (written && path && path.indexOf(folder + '/') === 0) {
                var time = Math.max(Date.now(), files.lastclose + 1);
                files.lastclose = time;
                try {
                    FS.utime(path, time, time);
                } catch (error) {
                    // renamed or removed already: its new name is saved with the folder
                }
                files.dirty = true;
                if (!files.scheduled) {
                    files.scheduled = true;
                    setTimeout(function () { save(current); }, 0);
                }
                if (path === settingsfile) {
                    readsettings();
                }
            }
            return result;
        };
        // The game makes a file new under a name of its own and then gives it its name.
        var rename = FS.rename;
        FS.rename = function (from, to) {
            var result = rename.apply(this, arguments);
            if (to === settingsfile || FS.cwd() + '/' + to === settingsfile) {
                readsettings();
            }
            return result;
        };
    }

    // --- Settings: the keys on show and the dialog that changes them

    function exported(name) {
        return run && run.glue ? run.glue.module['_' + name] : null;
    }

    // Calls a function of the program's that takes strings and the settings' 34 bytes and answers
    // in JSON.
    function ask(name, bytes, words) {
        var module = run.glue.module;
        var heap = run.glue.heap;
        var pointers = [];
        function text(value) {
            var encoded = new TextEncoder().encode(value);
            var pointer = module._malloc(encoded.length + 1);
            heap().set(encoded, pointer);
            heap()[pointer + encoded.length] = 0;
            pointers.push(pointer);
            return pointer;
        }
        var record = module._malloc(64);
        pointers.push(record);
        heap().fill(0, record, record + 64);
        heap().set(bytes.subarray(0, 64), record);
        var answer = module['_' + name].apply(null, [record, bytes.length].concat(words.map(text)));
        var result = JSON.parse(module.UTF8ToString(answer));
        result.bytes = heap().slice(record, record + 34);
        pointers.forEach(function (pointer) { module._free(pointer); });
        return result;
    }

    function readsettings() {
        if (!exported('tumblix_describe')) {
            return;
        }
        var FS = run.glue.FS;
        var bytes = FS.analyzePath(settingsfile).exists ? FS.readFile(settingsfile) : new Uint8Array(0);
        settings = ask('tumblix_describe', bytes, []);
        showkeys();
        touchlabels();
    }

    function showkeys() {
        var task = run ? run.task : {kind: 'play'};
        element.pausenote.textContent = task.kind === 'join'
            ? 'The host\'s game never pauses: it goes on while this page is hidden or has no focus, and Pause does nothing.'
            : 'Pause or leaving the page pauses.';
        if (!settings) {
            return;
        }
        var labels = {left: 'Move left', right: 'Move right', turn: 'Turn', lower: 'Lower one row', drop: 'Drop'};
        if (task.kind === 'join' && task.role === 'watcher') {
            element.keytable.innerHTML = '<tr><th>Watching: no keys but Escape, which leaves.</th></tr>';
        } else if (task.kind === 'join') {
            // The guest plays the host's player 2 with this page's player-1 keys.
            element.keytable.innerHTML = '<tr><th></th><th>You: player 2</th></tr>' +
                actions.map(function (action) {
                    return '<tr><th>' + labels[action] + '</th><td>' + escape(settings.players[0][action]) + '</td></tr>';
                }).join('');
        } else {
            var rows = actions.map(function (action) {
                return '<tr><th>' + labels[action] + '</th><td>' + escape(settings.players[0][action]) + '</td><td>' +
                       escape(settings.players[1][action]) + '</td></tr>';
            });
            element.keytable.innerHTML = '<tr><th></th><th>Player 1</th><th>Player 2</th></tr>' + rows.join('');
        }
        layout();
    }

    function escape(text) {
        return String(text).replace(/[&<>"]/g, function (c) {
            return {'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'}[c];
        });
    }

    function togglekeys() {
        element.keys.hidden = !element.keys.hidden;
        try {
            localStorage.setItem('tumblix-keys', element.keys.hidden ? 'folded' : 'shown');
        } catch (error) {
            // kept for this visit only
        }
        element.keysbutton.setAttribute('aria-pressed', String(!element.keys.hidden));
        layout();
    }

    var dialog = {bytes: null, binding: null};

    function opensettings() {
        if (!run || run.playing || run.task.kind !== 'play' || !run.graphics || !settings) {
            return;
        }
        dialog.bytes = settings.bytes.slice();
        dialog.binding = null;
        element.settingserror.textContent = '';
        element.settingsnotes.textContent = '';
        filldialog(ask('tumblix_describe', dialog.bytes, []));
        element.settings.hidden = false;
        element.settings.querySelector('button').focus();
    }

    function filldialog(described) {
        var players = element.settings.querySelectorAll('[data-player]');
        players.forEach(function (button) {
            button.textContent = described.players[button.dataset.player - 1][button.dataset.action];
            button.classList.remove('binding');
        });
        element.settings.querySelectorAll('select').forEach(function (select) {
            select.value = described.games[select.dataset.game === '1p' ? 0 : 1][select.dataset.option];
        });
    }

    function change(words) {
        var result = ask('tumblix_change', dialog.bytes, words);
        element.settingserror.textContent = result.error || '';
        element.settingsnotes.textContent = (result.notes || []).join(' ');
        if (!result.error) {
            dialog.bytes = result.bytes;
        }
        filldialog(ask('tumblix_describe', dialog.bytes, []));
        return !result.error;
    }

    function bindkey(event) {
        if (!dialog.binding) {
            return false;
        }
        event.preventDefault();
        event.stopPropagation();
        var button = dialog.binding;
        dialog.binding = null;
        button.classList.remove('binding');
        if (event.key === 'Escape') {
            filldialog(ask('tumblix_describe', dialog.bytes, []));
            return true;
        }
        var name = ask('tumblix_keyname', new Uint8Array(0), [event.key]).name;
        change(['key', button.dataset.player, button.dataset.action, name || event.key]);
        return true;
    }

    function savesettings() {
        var FS = run.glue.FS;
        FS.writeFile(settingsfile, dialog.bytes);
        element.settings.hidden = true;
        // The game reads its settings as it starts: the next run has them.
        settled(run).then(function () { endrun({kind: 'play'}); });
    }

    // --- Touch

    function touchlabels() {
        element.touch.querySelectorAll('[data-command]').forEach(function (button) {
            var key = settings ? settings.players[0][button.dataset.command] : '';
            button.querySelector('small').textContent = key;
        });
    }

    function touchpress(button) {
        if (button.dataset.command) {
            var code = settings && settings.codes[0][actions.indexOf(button.dataset.command)];
            if (code && (code[0] !== 0 || code[1] !== 0)) {
                queue({name: '', control: false, up: false, code: code});
            }
        } else {
            queue({name: button.dataset.key, control: false, up: false, code: null});
        }
    }

    // Held buttons repeat as held keys and pads do.
    function touchbuttons() {
        element.touch.querySelectorAll('button').forEach(function (button) {
            var timer = null;
            function stop() {
                clearTimeout(timer);
                timer = null;
                button.classList.remove('held');
            }
            button.addEventListener('pointerdown', function (event) {
                event.preventDefault();
                button.setPointerCapture && button.setPointerCapture(event.pointerId);
                button.classList.add('held');
                touchpress(button);
                var repeats = button.dataset.repeat === 'yes';
                if (repeats) {
                    timer = setTimeout(function again() {
                        touchpress(button);
                        timer = setTimeout(again, 33);
                    }, 500);
                }
            });
            button.addEventListener('pointerup', stop);
            button.addEventListener('pointercancel', stop);
            button.addEventListener('contextmenu', function (event) { event.preventDefault(); });
        });
    }

    // --- Gamepads: the page lists them, the program maps them (hosts/pads)

    var padbits = [[14], [15], [12], [13], [0], [1], [9], [8]]; // left right up down a b start back
    var padsplugged = 0;

    function pads(fields, most) {
        if (padsplugged === 0 || !navigator.getGamepads) {
            return 0;
        }
        var list = navigator.getGamepads();
        var heap32 = new Int32Array(run.glue.heap().buffer, fields, most * 4);
        var count = 0;
        for (var i = 0; i < list.length && count < most; ++i) {
            var pad = list[i];
            if (!pad || !pad.connected || pad.mapping !== 'standard') {
                continue;
            }
            var held = 0;
            for (var bit = 0; bit < padbits.length; ++bit) {
                var button = pad.buttons[padbits[bit][0]];
                if (button && button.pressed) {
                    held |= 1 << bit;
                }
            }
            heap32[4 * count] = pad.index;
            heap32[4 * count + 1] = held;
            heap32[4 * count + 2] = Math.round((pad.axes[0] || 0) * 32767);
            heap32[4 * count + 3] = Math.round((pad.axes[1] || 0) * 32767);
            ++count;
        }
        return count;
    }

    function padcount() {
        var list = navigator.getGamepads ? navigator.getGamepads() : [];
        padsplugged = 0;
        for (var i = 0; i < list.length; ++i) {
            if (list[i] && list[i].connected) {
                ++padsplugged;
            }
        }
        if (wake) {
            wake(1);
        }
    }

    // --- Compression for the replays' chunks: the browser's own zlib streams

    function stream(bytes, transform, limit) {
        var reader = new Blob([bytes]).stream().pipeThrough(transform).getReader();
        var parts = [];
        var total = 0;
        function next() {
            return reader.read().then(function (step) {
                if (step.done) {
                    return parts;
                }
                total += step.value.length;
                if (limit !== undefined && total > limit) {
                    reader.cancel().catch(function () {});
                    throw new Error('too long');
                }
                parts.push(step.value);
                return next();
            });
        }
        return next().then(function (list) {
            var out = new Uint8Array(total);
            var at = 0;
            list.forEach(function (part) {
                out.set(part, at);
                at += part.length;
            });
            return out;
        });
    }

    function deflate(pointer, size, out) {
        var glue = run.glue;
        var bytes = glue.heap().slice(pointer, pointer + size);
        return stream(bytes, new CompressionStream('deflate')).then(function (packed) {
            var place = glue.module._malloc(packed.length);
            glue.heap().set(packed, place);
            var heap32 = new Int32Array(glue.heap().buffer, out, 2);
            heap32[0] = place;
            heap32[1] = packed.length;
            return 1;
        }, function () { return 0; });
    }

    function inflate(pointer, size, into, expected) {
        var glue = run.glue;
        var bytes = glue.heap().slice(pointer, pointer + size);
        return stream(bytes, new DecompressionStream('deflate'), expected).then(function (unpacked) {
            if (unpacked.length !== expected) {
                return 0;
            }
            glue.heap().set(unpacked, into);
            return 1;
        }, function () { return 0; });
    }

    // --- Replays: every game recorded into IndexedDB, the last few kept

    function opendb() {
        return new Promise(function (resolve) {
            if (!window.indexedDB) {
                resolve(null);
                return;
            }
            var request = indexedDB.open('tumblix-replays', 1);
            request.onupgradeneeded = function () {
                request.result.createObjectStore('replays', {keyPath: 'id'});
            };
            request.onsuccess = function () { resolve(request.result); };
            request.onerror = function () { resolve(null); };
        });
    }

    function store(mode) {
        return replaysdb.transaction('replays', mode).objectStore('replays');
    }

    function listreplays() {
        if (!replaysdb) {
            return Promise.resolve([]);
        }
        return new Promise(function (resolve) {
            var request = store('readonly').getAll();
            request.onsuccess = function () {
                resolve(request.result.sort(function (a, b) { return b.id - a.id; }));
            };
            request.onerror = function () { resolve([]); };
        });
    }

    // Keeps what the run has recorded, if it played a game: `whole` once it has ended.
    function keeprecording(current, whole) {
        if (!replaysdb || current.id === null || !current.glue) {
            return Promise.resolve();
        }
        var FS = current.glue.FS;
        if (!FS.analyzePath(recordingpath).exists) {
            return Promise.resolve();
        }
        var entry = {id: current.id, bytes: FS.readFile(recordingpath), whole: whole,
                     seconds: Math.round((Date.now() - current.started) / 1000)};
        if (current.task.kind === 'join') {
            entry.joined = (current.task.role === 'guest' ? 'player 2 of ' : 'watched at ') + current.task.where;
        }
        return new Promise(function (resolve) {
            var transaction = replaysdb.transaction('replays', 'readwrite');
            transaction.objectStore('replays').put(entry);
            transaction.oncomplete = function () { resolve(); };
            transaction.onerror = function () { resolve(); };
        }).then(listreplays).then(function (list) {
            if (list.length <= keepreplays) {
                return;
            }
            var old = store('readwrite');
            list.slice(keepreplays).forEach(function (replay) { old.delete(replay.id); });
        }).then(fillreplays);
    }

    function named(replay) {
        var date = new Date(replay.id);
        function two(n) { return (n < 10 ? '0' : '') + n; }
        return 'tumblix-' + date.getFullYear() + two(date.getMonth() + 1) + two(date.getDate()) + '-' +
               two(date.getHours()) + two(date.getMinutes()) + two(date.getSeconds()) + '.replay';
    }

    function fillreplays() {
        return listreplays().then(function (list) {
            element.replaylist.textContent = '';
            element.replaysempty.hidden = list.length > 0;
            list.forEach(function (replay) {
                var row = document.createElement('li');
                var when = new Date(replay.id);
                var length = Math.floor(replay.seconds / 60) + ':' + String(replay.seconds % 60).padStart(2, '0');
                var label = document.createElement('span');
                label.textContent = when.toLocaleString() + ', ' + length + (replay.joined ? ', ' + replay.joined : '') +
                                    (replay.whole ? '' : ' (cut short)');
                var watch = document.createElement('button');
                watch.type = 'button';
                watch.textContent = 'Watch';
                watch.addEventListener('click', function () {
                    closereplays();
                    watchreplay(replay.bytes, named(replay));
                });
                var download = document.createElement('button');
                download.type = 'button';
                download.textContent = 'Download';
                download.addEventListener('click', function () { downloadreplay(replay); });
                row.append(label, watch, download);
                element.replaylist.append(row);
            });
        });
    }

    function downloadreplay(replay) {
        var link = document.createElement('a');
        link.href = URL.createObjectURL(new Blob([replay.bytes], {type: 'application/octet-stream'}));
        link.download = named(replay);
        document.body.append(link);
        link.click();
        link.remove();
        setTimeout(function () { URL.revokeObjectURL(link.href); }, 1000);
    }

    function watchreplay(bytes, name) {
        if (leavingcosts() && !confirm(leavequestion('watch the replay'))) {
            return;
        }
        keys = [];
        endrun({kind: 'replay', bytes: new Uint8Array(bytes), name: name});
    }

    function openfile(file) {
        if (!file) {
            return;
        }
        file.arrayBuffer().then(function (buffer) { watchreplay(new Uint8Array(buffer), file.name); });
    }

    function openreplays() {
        if (!element.settings.hidden) {
            return;
        }
        // The list is read from storage first; closed meanwhile (a file opened, Escape), it stays closed.
        var asked = ++replaysasked;
        fillreplays().then(function () {
            if (asked !== replaysasked) {
                return;
            }
            element.replays.hidden = false;
            element.replays.querySelector('button').focus();
        });
    }

    function closereplays() {
        ++replaysasked;
        element.replays.hidden = true;
        element.picture.focus();
    }

    function replaying(hundredths, paused, fast) {
        run.replaypaused = paused !== 0;
        var seconds = Math.floor(hundredths / 100);
        element.replaytime.textContent = Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0') +
                                         (paused ? ' paused' : fast ? ' 8x' : '');
        element.replaypause.textContent = paused ? 'Go on' : 'Pause';
        status('replay', paused ? 'paused' : fast ? 'fast' : 'playing');
    }

    function replayended(code, said) {
        // As tumblix --replay ends: 0 to the end, which matched; 3 cut short; 1 anything else. 2 is
        // the player's Escape.
        status('replay', code === 0 ? 'matched' : code === 2 ? 'stopped' : code === 3 ? 'cut' : 'differs');
        element.replayverdict.textContent = code === 0 ? 'The replay went as recorded, to its end.' : said;
        element.replayend.hidden = false;
        element.replayend.querySelector('button').focus();
    }

    function backtogame() {
        element.replayend.hidden = true;
        element.replaybar.hidden = true;
        element.netbar.hidden = true;
        keys = [];
        startrun({kind: 'play'});
    }

    // --- Network play: a game hosted elsewhere, joined or watched over a WebSocket of the page's

    // "ADDRESS", "ADDRESS:PORT", "[IPv6]:PORT" or a bare IPv6 address, as the desktop's peers take
    // them: {where, url}, or {error}.
    function parsehost(text) {
        text = text.trim();
        var host = text;
        var number = '';
        var colon = text.indexOf(':');
        if (text[0] === '[') {
            var close = text.indexOf(']');
            if (close < 0 || (close + 1 < text.length && text[close + 1] !== ':')) {
                return {error: 'an IPv6 address with a port is written [ADDRESS]:PORT, not ' + text};
            }
            host = text.slice(1, close);
            number = text.slice(close + 2);
            if (close + 1 < text.length && number === '') {
                return {error: 'no port after the colon in ' + text};
            }
        } else if (colon >= 0 && text.indexOf(':', colon + 1) < 0) {
            host = text.slice(0, colon);
            number = text.slice(colon + 1);
            if (number === '') {
                return {error: 'no port after the colon in ' + text};
            }
        }
        if (host === '') {
            return {error: 'no address in ' + (text === '' ? 'an empty field' : text)};
        }
        if (/[\x00-\x20\/\[\]@?#\x7f]/.test(host)) {
            return {error: host + ' is no address'};
        }
        var port = defaultport;
        if (number !== '') {
            port = /^[0-9]{1,5}$/.test(number) ? Number(number) : 0;
            if (port < 1 || port > 65535) {
                return {error: 'the port must be a number from 1 to 65535, not ' + number};
            }
        }
        var named = host.indexOf(':') >= 0 ? '[' + host + ']' : host;
        return {where: named + ':' + port, url: 'ws://' + named + ':' + port + '/'};
    }

    // The task of joining `address` with `code`, or {error}.
    function jointask(address, code, role) {
        var host = parsehost(address);
        if (host.error) {
            return host;
        }
        code = code.trim();
        if (code === '') {
            return {error: 'the host\'s code is needed to join'};
        }
        if (new TextEncoder().encode(code).length > longestcode) {
            return {error: 'a join code is at most ' + longestcode + ' characters'};
        }
        if (location.protocol === 'https:') {
            // Network play speaks plain ws://, which a browser refuses to a page it loaded securely.
            return {error: 'this page was loaded over https, and the browser lets it reach no host over plain ' +
                           'WebSocket: load TUMBLIX over http to join'};
        }
        return {kind: 'join', role: role, where: host.where, url: host.url, code: code};
    }

    function joingame(task) {
        if (leavingcosts() && !confirm(leavequestion('join the other'))) {
            return;
        }
        keys = [];
        status('join', 'joining');
        if (!run || run.ending) {
            element.replayend.hidden = true;
            element.replaybar.hidden = true;
            startrun(task);
        } else {
            endrun(task);
        }
    }

    function opennet() {
        if (!element.settings.hidden || !element.replays.hidden) {
            return;
        }
        element.neterror.textContent = '';
        element.net.hidden = false;
        (element.netaddress.value === '' ? element.netaddress : element.netcode).focus();
    }

    function closenet() {
        element.net.hidden = true;
        element.picture.focus();
    }

    function submitnet(event) {
        event.preventDefault();
        var role = element.netform.querySelector('input[name=netrole]:checked').value;
        var task = jointask(element.netaddress.value, element.netcode.value, role);
        if (task.error) {
            element.neterror.textContent = task.error[0].toUpperCase() + task.error.slice(1) + '.';
            return;
        }
        closenet();
        joingame(task);
    }

    // A link such as ?join=ADDRESS:PORT&code=CODE (or ?watch=...): the game it names, or null. The
    // code leaves the address bar once read, so that it is not left on show nor in a bookmark made later.
    function linkedtask() {
        var query = new URLSearchParams(location.search);
        var role = query.has('join') ? 'guest' : query.has('watch') ? 'watcher' : null;
        if (!role) {
            return null;
        }
        var address = query.get(role === 'guest' ? 'join' : 'watch');
        var code = query.get('code') || '';
        try {
            history.replaceState(null, '', location.pathname);
        } catch (error) {
            // the address bar keeps it
        }
        var task = jointask(address, code, role);
        element.netaddress.value = address;
        if (task.error) {
            say('The link names no game to join: ' + task.error + '.');
            return null;
        }
        return task;
    }

    // The run's connection. Its events wait in the run for the program, which takes them at its
    // waits (a message ends a wait as a key does).
    function netopen() {
        var current = run;
        netclose(1000, '');
        current.events = [];
        function heard(event) {
            if (current === run && socket === opened) {
                current.events.push(event);
                if (wake) {
                    wake(1);
                }
            }
        }
        var opened;
        try {
            opened = new WebSocket(current.task.url);
        } catch (error) {
            socket = null;
            current.events.push({kind: 3, code: 1006, reason: String(error.message || error)});
            return;
        }
        socket = opened;
        opened.binaryType = 'arraybuffer';
        opened.onopen = function () { heard({kind: 1}); };
        opened.onmessage = function (event) { heard({kind: 2, data: event.data}); };
        opened.onclose = function (event) { heard({kind: 3, code: event.code, reason: event.reason}); };
    }

    function netevent(buffer, size, info) {
        var event = run.events.shift();
        if (!event) {
            return 0;
        }
        var heap = run.glue.heap();
        var fields = new Int32Array(heap.buffer, info, 2);
        if (event.kind === 2) {
            var text = typeof event.data === 'string';
            var bytes = text ? new TextEncoder().encode(event.data) : new Uint8Array(event.data);
            fields[0] = bytes.length;
            fields[1] = text ? 0 : 1;
            if (bytes.length <= size) {
                heap.set(bytes, buffer);
            }
        } else if (event.kind === 3) {
            fields[0] = event.code;
            var reason = new TextEncoder().encode(event.reason || '').slice(0, size - 1);
            heap.set(reason, buffer);
            heap[buffer + reason.length] = 0;
        }
        return event.kind;
    }

    function netsend(pointer, size) {
        if (socket && socket.readyState === WebSocket.OPEN) {
            socket.send(run.glue.heap().slice(pointer, pointer + size));
        }
    }

    function netclose(code, reason) {
        if (!socket) {
            return;
        }
        var closing = socket;
        socket = null;
        closing.onopen = closing.onmessage = closing.onclose = null;
        // A page may close with 1000 or a code of 3000 on only.
        try {
            closing.close(code === 1000 || code >= 3000 ? code : 1000, reason);
        } catch (error) {
            closing.close();
        }
    }

    // Where the joined game stands, as the program says it.
    function joining(state, said) {
        status('join', state);
        // Recorded from the first of the host's stream: a joined game is kept once it has come.
        if (state === 'joined' && replaysdb && run.id === null) {
            run.id = Date.now();
        }
        element.netnews.textContent = said ? said[0].toUpperCase() + said.slice(1) + '.' : state === 'joined' ? '' : 'joining…';
    }

    function joinended(code, said) {
        // 2 is the player's Escape, back to the game here.
        if (code === 2) {
            status('join', 'left');
            backtogame();
            return;
        }
        status('join', 'ended');
        element.netnews.textContent = '';
        element.replayverdict.textContent = said ? said[0].toUpperCase() + said.slice(1) + '.' : 'The game has ended.';
        element.replayend.hidden = false;
        element.replayend.querySelector('button').focus();
    }

    // --- Start

    function start() {
        ['stage', 'picture', 'text', 'notice', 'loading', 'paused', 'bar', 'keys', 'keytable', 'touch', 'settings',
         'settingserror', 'settingsnotes', 'replays', 'replaylist', 'replaysempty', 'replaybar', 'replaytime',
         'replaypause', 'replayend', 'replayverdict', 'settingsbutton', 'keysbutton', 'file', 'net', 'netform',
         'netaddress', 'netcode', 'neterror', 'netbar', 'netwhere', 'netnews', 'pausenote'].forEach(function (id) {
            element[id] = document.getElementById(id);
        });
        element.context = element.picture.getContext('2d', {alpha: false});
        touch = matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;
        var folded = null;
        try {
            folded = localStorage.getItem('tumblix-keys');
        } catch (error) {
            // nothing kept
        }
        element.keys.hidden = folded ? folded === 'folded' : touch;
        element.keysbutton.setAttribute('aria-pressed', String(!element.keys.hidden));

        function button(id, action) {
            document.getElementById(id).addEventListener('click', function (event) {
                event.currentTarget.blur();
                action();
                if (element.settings.hidden && element.replays.hidden) {
                    element.picture.focus();
                }
            });
        }
        button('pausebutton', pausenow);
        button('keysbutton', togglekeys);
        button('settingsbutton', opensettings);
        button('replaysbutton', openreplays);
        button('fullscreen', togglefullscreen);
        button('settingscancel', function () { element.settings.hidden = true; });
        button('settingssave', savesettings);
        button('replaysclose', closereplays);
        button('replayopen', function () { element.file.click(); });
        button('replaypause', function () { queue({name: ' ', control: false, up: false, code: null}); });
        button('replaystop', function () {
            queue({name: 'Escape', control: false, up: false, code: null});
        });
        button('replayback', backtogame);
        button('netbutton', opennet);
        button('netcancel', closenet);
        button('netleave', function () {
            queue({name: 'Escape', control: false, up: false, code: null});
        });
        element.netform.addEventListener('submit', submitnet);
        element.file.addEventListener('change', function () {
            closereplays();
            openfile(element.file.files[0]);
            element.file.value = '';
        });
        element.settings.querySelectorAll('[data-player]').forEach(function (bind) {
            bind.addEventListener('click', function () {
                if (dialog.binding) {
                    dialog.binding.classList.remove('binding');
                }
                dialog.binding = bind;
                bind.classList.add('binding');
                bind.textContent = 'press a key';
            });
        });
        element.settings.querySelectorAll('select').forEach(function (select) {
            select.addEventListener('change', function () {
                change(['set', select.dataset.game, select.dataset.option, select.value]);
            });
        });
        element.paused.addEventListener('pointerdown', function (event) {
            event.preventDefault();
            tapresume();
        });
        touchbuttons();
        addEventListener('keydown', function (event) {
            if (!element.settings.hidden) {
                if (!bindkey(event) && event.key === 'Escape') {
                    element.settings.hidden = true;
                    element.picture.focus();
                }
                return;
            }
            if (!element.replays.hidden) {
                if (event.key === 'Escape') {
                    closereplays();
                }
                return;
            }
            if (!element.net.hidden) {
                if (event.key === 'Escape') {
                    closenet();
                }
                return;
            }
            keydown(event);
        }, true);
        addEventListener('keyup', keyup);
        addEventListener('resize', layout);
        addEventListener('blur', function () {
            if (run && run.playing) {
                pausenow();
            }
        });
        addEventListener('beforeunload', beforeunload);
        addEventListener('pagehide', function () {
            if (run && run.task.kind !== 'replay') {
                keeprecording(run, false);
            }
        });
        addEventListener('gamepadconnected', padcount);
        addEventListener('gamepaddisconnected', padcount);
        document.addEventListener('visibilitychange', visibilitychange);
        document.addEventListener('fullscreenchange', layout);
        document.addEventListener('dragover', function (event) { event.preventDefault(); });
        document.addEventListener('drop', function (event) {
            event.preventDefault();
            if (event.dataTransfer && event.dataTransfer.files.length > 0) {
                openfile(event.dataTransfer.files[0]);
            }
        });
        if ('serviceWorker' in navigator && location.protocol !== 'file:') {
            navigator.serviceWorker.register('sw.js').catch(function () {});
            var hadcontroller = !!navigator.serviceWorker.controller;
            navigator.serviceWorker.addEventListener('controllerchange', function () {
                if (hadcontroller) {
                    say('A new version of TUMBLIX is here; it starts when the page is next loaded.');
                }
                hadcontroller = true;
            });
        }
        layout();
        var linked = linkedtask();
        opendb().then(function (db) {
            replaysdb = db;
            startrun(linked || {kind: 'play'});
        });
    }

    return {
        start: start,
        instantiate: instantiate,
        begin: begin,
        task: task,
        ended: ended,
        stopped: stopped,
        note: say,
        msofday: function () {
            var now = new Date();
            return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 1000 + now.getMilliseconds();
        },
        peekkey: peekkey,
        dropkey: function () { keys.shift(); },
        wait: wait,
        asks: asks,
        padsplugged: function () { return padsplugged; },
        paused: pausechanged,
        ready: function () { return !framebusy; },
        canvas: canvas,
        show: show,
        mode: mode,
        playing: playing,
        pads: pads,
        deflate: deflate,
        inflate: inflate,
        replaying: replaying,
        netopen: netopen,
        netevent: netevent,
        netsend: netsend,
        netclose: netclose,
        joining: joining,
        recording: recording,
        // For tests and the curious: the picture last put, in palette indices; the running module's
        // folder.
        picture: function () { return shown; },
        files: function () { return run && run.glue ? run.glue.FS : null; },
    };
})();

Page.start();
