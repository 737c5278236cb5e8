// The page around the game: the canvas that shows the picture, the keys, the sleeps between the
// game's passes, and the game's folder, kept in the browser's IndexedDB.
//
// The game never learns it runs in a browser. It reads and writes its files in an ordinary folder;
// that folder is loaded from IndexedDB before the game starts, and whenever the game has closed a
// file it opened for writing, the folder is saved back once the game next waits (a timer set at
// the close can only fire then, since the page runs nothing while the game runs), so a file is
// only ever saved whole.

var Page = (function () {
    'use strict';

    var folder = '/tumblix';
    var width = 320;
    var height = 200;
    // Keys whose default would scroll the page, move the focus or press the button.
    var pagekeys = ['Tab', 'Enter', ' ', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown',
                    'Home', 'End', 'Backspace'];
    var keeplimit = 64; // keys seen while the game is busy; more than a burst of typing is dropped

    var screen, canvas, context, textscreen, fullscreenbutton, notice;
    var image = null;
    var keys = [];
    var wake = null;        // ends the game's current sleep with its argument
    var wantframe = false;  // the current sleep ends at the next animation frame too
    var framebusy = false;  // a picture was put since the last animation frame
    var playing = false;    // the keys are the game's
    var files = {saving: false, dirty: false, syncing: false, scheduled: false, lastclose: 0};

    function status(name, value) {
        document.body.dataset[name] = value;
    }

    function say(text) {
        notice.textContent = text;
        notice.hidden = text === '';
    }

    // --- Picture

    function frame() {
        framebusy = false;
        if (wantframe && wake) {
            wake(0);
        }
    }

    function show(pointer, top, bottom) {
        if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== pointer) {
            image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pointer, width * height * 4), width, height);
        }
        context.putImageData(image, 0, 0, 0, top, width, bottom - top);
        if (document.body.dataset.firstpicture === undefined) {
            status('firstpicture', performance.now().toFixed(1));
        }
        // A hidden page has no animation frames; its pictures are put as they come.
        if (!document.hidden) {
            framebusy = true;
            requestAnimationFrame(frame);
        }
    }

    function mode(number) {
        if (number === 0x13) {
            context.fillStyle = '#000';
            context.fillRect(0, 0, width, height);
            canvas.hidden = false;
            textscreen.hidden = true;
            playing = true;
            canvas.focus();
        } else {
            canvas.hidden = true;
            fullscreenbutton.hidden = true;
            textscreen.hidden = false;
            playing = false;
            status('ended', '');
        }
    }

    function togglefullscreen() {
        if (document.fullscreenElement) {
            document.exitFullscreen().catch(function () {});
        } else if (screen.requestFullscreen) {
            screen.requestFullscreen().catch(function () {});
        }
    }

    // --- Keys and sleeps

    function keydown(event) {
        if (!playing) {
            return;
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
        if (keys.length < keeplimit) {
            keys.push({name: event.key, control: control});
        }
        if (wake) {
            wake(1);
        }
    }

    function takekey(pointer, size) {
        var key = keys.shift();
        if (!key) {
            return 0;
        }
        // Every name the game knows is plain ASCII; any other reads as an unknown key.
        var name = /^[\x20-\x7e]*$/.test(key.name) && key.name.length < size ? key.name : '';
        for (var i = 0; i < name.length; ++i) {
            HEAPU8[pointer + i] = name.charCodeAt(i);
        }
        HEAPU8[pointer + name.length] = 0;
        return key.control ? 3 : 1;
    }

    function wait(milliseconds, forframe) {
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

    function visibilitychange() {
        if (document.hidden) {
            frame(); // no frame will come: the next picture need not wait for one
        }
    }

    // --- Files

    function save() {
        files.scheduled = false;
        if (!files.saving || files.syncing || !files.dirty) {
            return;
        }
        files.dirty = false;
        files.syncing = true;
        status('files', 'saving');
        FS.syncfs(false, function (error) {
            files.syncing = false;
            if (error) {
                files.dirty = true; // tried again after the next write
                status('files', 'failed');
                say('The scores and settings could not be saved in this browser (' + error + ').');
            } else if (files.dirty) {
                save();
            } else {
                status('files', 'saved');
                say('');
            }
        });
    }

    // The folder is saved by the files' times, as IndexedDB's copy keeps them: each file closed after
    // writing gets a time later than any before, so that two writes within one millisecond are
    // never taken for one.
    function watchwrites() {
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
                    setTimeout(save, 0);
                }
            }
            return result;
        };
    }

    function loadfiles() {
        FS.mkdir(folder);
        FS.mount(IDBFS, {}, folder);
        FS.chdir(folder);
        addRunDependency('tumblix-files');
        status('files', 'loading');
        FS.syncfs(true, function (error) {
            if (error) {
                // Whatever IndexedDB holds is left alone rather than overwritten with fresh files.
                status('files', 'unsaved');
                say('Scores and settings cannot be kept in this browser (' + error + '); they last until the page is closed.');
            } else {
                files.saving = true;
                status('files', 'saved');
            }
            watchwrites();
            removeRunDependency('tumblix-files');
        });
    }

    // --- Start and failure

    function start() {
        screen = document.getElementById('screen');
        canvas = document.getElementById('picture');
        context = canvas.getContext('2d', {alpha: false});
        textscreen = document.getElementById('text');
        fullscreenbutton = document.getElementById('fullscreen');
        notice = document.getElementById('notice');
        fullscreenbutton.addEventListener('click', function () {
            togglefullscreen();
            fullscreenbutton.blur();
            canvas.focus();
        });
        addEventListener('keydown', keydown);
        document.addEventListener('visibilitychange', visibilitychange);
        loadfiles();
    }

    function stopped(what) {
        playing = false;
        status('ended', 'failed');
        say('TUMBLIX stopped unexpectedly (' + what + '). Reload to play again.');
    }

    return {
        start: start,
        stopped: stopped,
        msofday: function () {
            var now = new Date();
            return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 1000 + now.getMilliseconds();
        },
        takekey: takekey,
        wait: wait,
        ready: function () { return !framebusy; },
        show: show,
        mode: mode,
    };
})();

Module.preRun = [Page.start];
Module.onAbort = Page.stopped;
