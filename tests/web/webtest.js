// The browser build in headless Chromium, as a player meets it: the page is served, keys are
// pressed on it, and the picture is read back from its canvas and compared with what
// tumblix-headless shows at the same moment; and tumblix-headless hosts a networked game on
// loopback for the page to join.
//
//   TUMBLIX_SITE=site TUMBLIX_HEADLESS=build/tumblix-headless node --test tests/web/webtest.js
//
// CHROMIUM names the browser when it is neither /usr/bin/chromium nor on PATH as chromium.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync, spawn, spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {chromium} = require('playwright-core');
const {serve} = require('../../hosts/web/serve.js');

const site = path.resolve(process.env.TUMBLIX_SITE || 'site');
const headless = path.resolve(process.env.TUMBLIX_HEADLESS || 'build/tumblix-headless');

// A closed network: nothing the browser would fetch for itself.
const chromiumflags = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                       '--disable-component-update', '--disable-sync'];

// The well of the one-player game: ten columns of ten pixels from x 109, nineteen rows from y 8.
const well = {left: 109, top: 8, right: 208, bottom: 197};
const bottomrow = {left: well.left, top: well.bottom - 9, right: well.right, bottom: well.bottom};

function browserpath() {
    if (process.env.CHROMIUM) {
        return process.env.CHROMIUM;
    }
    if (fs.existsSync('/usr/bin/chromium')) {
        return '/usr/bin/chromium';
    }
    return execFileSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).trim();
}

// Runs tumblix-headless on `script` in a fresh folder holding `files` and returns the raw pictures
// (64,000 palette indices) it dumped, by name.
function headlessdumps(script, files = {}) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tumblix-headless-'));
    try {
        for (const [name, bytes] of Object.entries(files)) {
            fs.writeFileSync(path.join(folder, name), bytes);
        }
        fs.writeFileSync(path.join(folder, 'script.txt'), script);
        execFileSync(headless, ['script.txt'], {cwd: folder, stdio: ['ignore', 'ignore', 'inherit']});
        const dumps = {};
        for (const name of fs.readdirSync(folder).filter((name) => name.endsWith('.raw'))) {
            dumps[name] = [...fs.readFileSync(path.join(folder, name))];
        }
        return dumps;
    } finally {
        fs.rmSync(folder, {recursive: true, force: true});
    }
}

async function until(what, check, timeout = 10000) {
    const end = Date.now() + timeout;
    for (;;) {
        const result = await check();
        if (result) {
            return result;
        }
        if (Date.now() > end) {
            throw new Error(`timed out waiting for ${what}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// Plays the replay on show to its end at eight times the speed: Right is held once the replay
// itself hears keys (it has said how far it is), since a key before that is not the replay's.
async function fastforward(page) {
    await until('the replay playing', () => page.evaluate(() => document.body.dataset.replay === 'playing'));
    await page.keyboard.down('ArrowRight');
    await until('the replay fast', () => page.evaluate(() => ['fast', 'matched'].includes(document.body.dataset.replay)));
    await until('the replay at its end', () => page.evaluate(() => document.body.dataset.replay === 'matched'), 30000);
    await page.keyboard.up('ArrowRight');
}

// The picture the page last put into its canvas, as palette indices; null before the first.
function picture(page) {
    return page.evaluate(() => (Page.picture() ? Array.from(Page.picture()) : null));
}

// How the page's picture differs from `want`: the number of pixels and the first of them.
async function difference(page, want) {
    const got = await picture(page);
    if (!got) {
        return {count: want.length, first: 'no picture yet'};
    }
    let count = 0;
    let first = null;
    for (let i = 0; i < want.length; ++i) {
        if (got[i] !== want[i]) {
            first = first || {x: i % 320, y: Math.floor(i / 320), got: got[i], want: want[i]};
            ++count;
        }
    }
    return {count, first};
}

async function showing(page, want, what, timeout = 10000) {
    let last = null;
    try {
        await until(what, async () => {
            last = await difference(page, want);
            return last.count === 0;
        }, timeout);
    } catch (error) {
        const shot = path.join(os.tmpdir(), `tumblix-web-${Date.now()}.png`);
        await page.screenshot({path: shot});
        assert.fail(`${error.message}: ${last.count} pixels differ, first ${JSON.stringify(last.first)}; ` +
                    `the page is in ${shot}`);
    }
}

// The picture's pixels inside `area` (inclusive corners), as a string to compare, and whether they
// are all black.
// Cut out in the page: the whole picture through the debugging protocol at every look took longer
// than a fast level's fall, so that a falling piece never looked still.
async function area(page, {left, top, right, bottom}) {
    return page.evaluate(({left, top, right, bottom}) => {
        const got = Page.picture() || [];
        const pixels = [];
        for (let y = top; y <= bottom; ++y) {
            pixels.push(...got.slice(y * 320 + left, y * 320 + right + 1));
        }
        return {pixels: pixels.join(','), black: pixels.every((index) => index === 0)};
    }, {left, top, right, bottom});
}

// Whether the pixels of `region` differ from `before` within `timeout` milliseconds.
async function changes(page, region, before, timeout) {
    const end = Date.now() + timeout;
    while (Date.now() < end) {
        if ((await area(page, region)).pixels !== before) {
            return true;
        }
        await page.waitForTimeout(20);
    }
    return false;
}

// Waits until the pixels of `region` stay the same for `quiet` milliseconds.
async function settled(page, region, quiet) {
    let last = (await area(page, region)).pixels;
    let since = Date.now();
    await until('a still picture', async () => {
        const now = (await area(page, region)).pixels;
        if (now !== last) {
            last = now;
            since = Date.now();
        }
        return Date.now() - since >= quiet;
    });
}

async function press(page, ...keys) {
    for (const key of keys) {
        await page.keyboard.press(key);
        await page.waitForTimeout(40); // the game takes one key a pass
    }
}

function filestate(page) {
    return page.evaluate(() => document.body.dataset.files);
}

// The bytes of one of the game's files in the page's folder, null when there is none.
function gamefile(page, name) {
    return page.evaluate((name) => {
        const file = '/tumblix/' + name;
        return Page.files().analyzePath(file).exists ? Array.from(Page.files().readFile(file)) : null;
    }, name);
}

// The one-player game has begun: the transition ends with the well's white frame and the first
// piece at its top, and nothing moves but that piece, once a second.
async function gamestarted(page) {
    const frame = {left: well.left - 3, top: 100, right: well.left - 2, bottom: 100};
    await until('the well and the first piece', async () =>
        (await area(page, frame)).pixels === '15,15' && !(await area(page, {...well, bottom: well.top + 19})).black);
    await settled(page, well, 150);
}

async function opensite(browser, url) {
    const page = await browser.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(url);
    await until('the first picture', () => picture(page), 30000);
    return {page, problems};
}

test('TUMBLIX in headless Chromium', async (t) => {
    const dumps = headlessdumps('wait 1000\ndump menu.raw\nkey Down\nwait 100\ndump down.raw\n');
    const server = await serve(site, 0);
    const url = `http://localhost:${server.address().port}/`;
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tumblix-chromium-'));
    const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'tumblix-downloads-'));
    const browser = await chromium.launchPersistentContext(profile, {
        executablePath: browserpath(),
        headless: true,
        args: chromiumflags,
        viewport: {width: 960, height: 760},
        acceptDownloads: true,
        downloadsPath: downloads,
    });
    t.after(async () => {
        await browser.close();
        server.close();
        fs.rmSync(profile, {recursive: true, force: true});
        fs.rmSync(downloads, {recursive: true, force: true});
    });
    const page = browser.pages()[0] || (await browser.newPage());
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));

    await t.test('keys pressed while the page loads wait for the game', async () => {
        // The module held back until a key has been pressed on the loading page.
        let release;
        const held = new Promise((resolve) => { release = resolve; });
        await page.route('**/tumblix.wasm', async (route) => {
            await held;
            await route.continue();
        });
        await page.goto(url);
        assert.equal(await page.locator('#loading').isVisible(), true);
        await page.keyboard.press('ArrowDown');
        release();
        await showing(page, dumps['down.raw'], 'the highlight on the second entry', 30000);
        assert.equal(await page.locator('#loading').isVisible(), false);
        await page.unroute('**/tumblix.wasm');
        // The first start writes the default settings, which are then saved.
        await until('the settings saved', async () => (await filestate(page)) === 'saved');
        assert.deepEqual(await page.evaluate(() => Page.files().readdir('/tumblix').sort()), ['.', '..', 'TUMBLIX.SET']);
        await press(page, 'ArrowUp');
        await showing(page, dumps['menu.raw'], 'the main menu');
    });

    await t.test('the keys that would move the page stay with the game', async () => {
        await page.evaluate(() => {
            window.unhandled = [];
            addEventListener('keydown', (event) => {
                if (!event.defaultPrevented) {
                    window.unhandled.push(event.key);
                }
            });
        });
        await press(page, 'Tab', 'Space', 'PageDown', 'ArrowDown');
        await showing(page, dumps['down.raw'], 'the highlight on the second entry');
        assert.deepEqual(await page.evaluate(() => window.unhandled), []);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'picture');
        assert.equal(await page.evaluate(() => scrollY), 0);
        await press(page, 'ArrowUp');
    });

    await t.test('the picture is scaled by area: every line as thick as every other', async () => {
        // Some 3.6 device pixels to a row. Down a column inside the menu's box, left of its text,
        // the box's top and bottom lines (a row each) each bring one row's worth of white, however
        // they fall on the device's pixels; shown nearest-neighbour they would bring 3 or 4.
        const {scale, lines} = await page.evaluate(() => {
            const canvas = document.getElementById('picture');
            const column = Math.floor(62.5 * canvas.width / 320);
            const pixels = canvas.getContext('2d').getImageData(column, 0, 1, canvas.height).data;
            const found = [];
            let sum = 0;
            for (let y = 0; y < canvas.height; ++y) {
                if (pixels[4 * y] > 0) {
                    sum += pixels[4 * y] / 255;
                } else if (sum > 0) {
                    found.push(sum);
                    sum = 0;
                }
            }
            return {scale: canvas.height / 200, lines: found};
        });
        assert.ok(scale % 1 !== 0, `a scale of ${scale} rows is whole`);
        assert.equal(lines.length, 2, `white lines found: ${lines}`);
        for (const line of lines) {
            assert.ok(Math.abs(line - scale) < 0.02, `a one-row line ${line.toFixed(3)} pixels tall, not ${scale}`);
        }
    });

    await t.test('a one-player game starts and a drop lands the piece at the bottom of the well', async () => {
        await press(page, 'Enter');
        await gamestarted(page);
        assert.equal(await page.evaluate(() => document.body.dataset.playing), 'yes');
        assert.ok((await area(page, bottomrow)).black);
        await press(page, 'Enter');
        await until('the piece at the bottom', async () => !(await area(page, bottomrow)).black, 5000);
        await settled(page, well, 150);
    });

    await t.test('a hidden page or one that loses the focus pauses the game', async () => {
        await page.evaluate(() => {
            Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});
            document.dispatchEvent(new Event('visibilitychange'));
        });
        assert.equal(await page.evaluate(() => document.body.dataset.paused), 'yes');
        assert.equal(await page.locator('#paused').isVisible(), true);
        await page.waitForTimeout(200); // a picture on its way is still shown
        const before = (await area(page, well)).pixels;
        // Where a dropped piece would land, on the one at the bottom; a piece that falls a row a
        // second from the top takes four seconds to get there.
        const low = {left: well.left, top: well.top + 70, right: well.right, bottom: well.bottom};
        const lowbefore = (await area(page, low)).pixels;
        // Half a minute hidden: the piece stays where it was.
        assert.equal(await changes(page, well, before, 30000), false, 'the piece moved while the page was hidden');
        await page.evaluate(() => {
            delete document.hidden;
            document.dispatchEvent(new Event('visibilitychange'));
        });
        // Enter ends the pause and is not a drop: the piece falls a row at a time again.
        await press(page, 'Enter');
        await until('the pause over', () => page.evaluate(() => document.body.dataset.paused === 'no'), 2000);
        assert.equal(await page.locator('#paused').isVisible(), false);
        await until('a fall', () => changes(page, well, before, 2500), 5000);
        assert.equal((await area(page, low)).pixels, lowbefore, 'the piece dropped');

        await page.evaluate(() => window.dispatchEvent(new Event('blur')));
        await page.waitForTimeout(200);
        const still = (await area(page, well)).pixels;
        assert.equal(await changes(page, well, still, 3000), false, 'the piece moved while the page had no focus');
        // A tap on the layer ends it; the Pause key starts one, any key ends it.
        const pausedis = (state) =>
            until(`the pause ${state}`, () => page.evaluate((state) => document.body.dataset.paused === state, state), 2000);
        await page.locator('#paused').click();
        await pausedis('no');
        await page.keyboard.press('Pause');
        await pausedis('yes');
        await page.keyboard.press('x');
        await pausedis('no');
    });

    await t.test('leaving the page mid-game, or joined as the guest, asks first; a watcher leaves without a word', async () => {
        // A native host still in its menus, where a guest who left would leave player 2 without keys.
        const code = 'lemo-dari-keso-bato';
        const host = await nativehost('wait 60000\n', code);
        try {
            for (const {who, link, asks} of [
                {who: 'mid-game', link: null, asks: true},
                {who: 'the guest', link: `?join=127.0.0.1:${host.port}&code=${code}`, asks: true},
                {who: 'a watcher', link: `?watch=127.0.0.1:${host.port}&code=${code}`, asks: false},
            ]) {
                let leaving = page;
                if (link) {
                    leaving = await browser.newPage();
                    leaving.on('pageerror', (error) => problems.push(error.message));
                    await leaving.goto(url + link);
                    await until(`${who} joined`, () => leaving.evaluate(() => document.body.dataset.join === 'joined'), 15000);
                    // Chromium asks nothing of a page its player never touched.
                    await leaving.click('#picture');
                    assert.equal(await leaving.locator('#settingsbutton').isDisabled(), true, `${who}: the host's settings`);
                }
                if (link && asks) {
                    // Opening a replay asks as leaving does, and staying keeps player 2's place.
                    const questions = [];
                    leaving.once('dialog', (dialog) => {
                        questions.push(dialog.type());
                        dialog.dismiss();
                    });
                    await leaving.locator('#file').setInputFiles(path.join(__dirname, '..', 'replays', 'kill.replay'));
                    await until(`the replay's question to ${who}`, () => questions.length > 0, 5000);
                    assert.deepEqual(questions, ['confirm'], who);
                    await new Promise((resolve) => setTimeout(resolve, 300));
                    assert.equal(await leaving.evaluate(() => document.body.dataset.join), 'joined', `${who} stays`);
                }
                const asked = [];
                leaving.on('dialog', (dialog) => {
                    asked.push(dialog.type());
                    dialog.dismiss();
                });
                await leaving.close({runBeforeUnload: true}).catch(() => {});
                if (asks) {
                    await until(`the question to ${who}`, () => asked.length > 0, 5000);
                    assert.deepEqual(asked, ['beforeunload'], who);
                    leaving.removeAllListeners('dialog');
                } else {
                    await until(`${who} gone`, () => leaving.isClosed(), 5000);
                    assert.deepEqual(asked, [], who);
                }
                if (leaving !== page && !leaving.isClosed()) {
                    await leaving.close();
                }
            }
        } finally {
            host.child.kill();
            await host.done;
            fs.rmSync(host.folder, {recursive: true, force: true});
        }
    });

    let table;
    await t.test('a score entered with a name is kept in the table across a reload', async () => {
        // Drop piece after piece until one cannot fall at all: the game then rests on the last
        // picture for a second, where a drop that lands moves the piece at once, and then clears
        // the well for the banner, which it never does while pieces pile up in the middle columns.
        // No key but the one that ends the banner may come between: it would be taken for a letter.
        for (let drops = 0;; ++drops) {
            assert.ok(drops < 100, 'the game never ended');
            const before = (await area(page, well)).pixels;
            await press(page, 'Enter');
            if (!(await changes(page, well, before, 800)) || (await area(page, bottomrow)).black) {
                break;
            }
            await settled(page, well, 150); // landed, and the next piece is in
        }
        // Any key ends the banner; then the score is in the table and the name is asked for: B, A, D
        // (right and left change the letter, drop takes it); then any key leaves the table.
        await until('the cleared well', async () => (await area(page, bottomrow)).black, 5000);
        await press(page, 'Space');
        await until('the score in the table', async () => (await gamefile(page, 'TUMBLIX.HI')) !== null);
        await press(page, 'ArrowRight', 'Enter', 'ArrowLeft', 'Enter', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'Enter');
        await until('the name in the table', async () => Buffer.from((await gamefile(page, 'TUMBLIX.HI')).slice(0, 4)).equals(
                                                             Buffer.from('BAD\0')));
        await press(page, 'Space');
        // The game is over: the next run of the program shows the menu, with the files saved.
        await showing(page, dumps['menu.raw'], 'the main menu after the game');
        assert.equal(await page.evaluate(() => document.body.dataset.playing), 'no');
        await until('the files saved', async () => (await filestate(page)) === 'saved');
        table = await gamefile(page, 'TUMBLIX.HI');
        assert.deepEqual(table.slice(0, 4), [...Buffer.from('BAD\0')]);

        await page.reload();
        await showing(page, dumps['menu.raw'], 'the main menu after the reload');
        assert.deepEqual(await gamefile(page, 'TUMBLIX.HI'), table);
        await press(page, 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter');
        const view = headlessdumps('key Down Down Down Down Enter\nwait 1000\ndump table.raw\n',
                                   {'TUMBLIX.HI': Buffer.from(table)});
        await showing(page, view['table.raw'], 'the high-score table');
        await press(page, 'Space');
        await showing(page, dumps['menu.raw'], 'the main menu');
    });

    await t.test('the settings dialog changes TUMBLIX.SET by the rules of tumblix-setup, and the keys on show follow', async () => {
        const panel = () => page.locator('#keytable').innerText();
        assert.match(await panel(), /Move left\s+Left\s+A/);
        await page.locator('#settingsbutton').click();
        assert.equal(await page.locator('#settings').isVisible(), true);

        // A key the game has no code for is refused with tumblix-setup's words, and nothing changes.
        await page.locator('[data-player="1"][data-action="left"]').click();
        await page.keyboard.press('Shift');
        assert.match(await page.locator('#settingserror').innerText(), /^no key 'Shift': keys are Enter Escape Tab/);
        assert.equal(await page.locator('[data-player="1"][data-action="left"]').innerText(), 'Left');
        // J for player 1's left (kept as the capital the game reads), and the Kill game's shop off.
        await page.locator('[data-player="1"][data-action="left"]').click();
        await page.keyboard.press('j');
        assert.equal(await page.locator('#settingserror').innerText(), '');
        assert.equal(await page.locator('[data-player="1"][data-action="left"]').innerText(), 'J');
        // Player 2's drop on Enter too: allowed, with tumblix-setup's note.
        await page.locator('[data-player="2"][data-action="drop"]').click();
        await page.keyboard.press('Enter');
        assert.match(await page.locator('#settingsnotes').innerText(), /Enter is also player 1's drop key; in two-player games it acts for both/);
        await page.locator('select[data-game="2p"][data-option="shop"]').selectOption('off');
        await page.locator('select[data-game="1p"][data-option="level"]').selectOption('4');
        await page.locator('#settingssave').click();
        await showing(page, dumps['menu.raw'], 'the main menu with the new settings');
        await until('the settings saved', async () => (await filestate(page)) === 'saved');
        await page.reload();
        await showing(page, dumps['menu.raw'], 'the main menu after the reload');
        const set = await gamefile(page, 'TUMBLIX.SET');
        assert.equal(set.length, 34);
        assert.deepEqual(set.slice(0, 9), [3, 1, 1, 0, 4, 0, 0, 0x4a, 0]); // level 4, left J
        assert.deepEqual(set.slice(17 + 6, 17 + 7), [0]); // no shop
        assert.deepEqual(set.slice(17 + 15, 17 + 17), [13, 0]); // player 2 drops with Enter
        assert.match(await panel(), /Move left\s+J\s+A/);
        assert.match(await panel(), /Drop\s+Enter\s+Enter/);
        // The game plays by them: J moves the piece left, the first level is the fourth.
        await press(page, 'Enter');
        await gamestarted(page);
        const start = (await area(page, well)).pixels;
        await press(page, 'j');
        await until('the piece moved left', async () => (await area(page, well)).pixels !== start, 2000);
        await press(page, 'Escape');
        await showing(page, dumps['menu.raw'], 'the main menu after the game');
        // Back to the defaults, as a player would set them again.
        await page.evaluate(() => {
            const defaults = [0, 1, 1, 0, 4, 0, 0, 0, 0x4b, 0, 0x4d, 0, 0x48, 0, 0x50, 13, 0,
                              0, 0, 0, 0, 4, 1, 1, 0x41, 0, 0x44, 0, 0x53, 0, 0x58, 0, 9, 0];
            Page.files().writeFile('/tumblix/TUMBLIX.SET', new Uint8Array(defaults));
        });
    });

    let recorded;
    await t.test('every game is recorded; one plays back to its end, and its file passes tumblix-headless --replay', async () => {
        // The game of the settings' test, and one more, short.
        await page.reload();
        await showing(page, dumps['menu.raw'], 'the main menu');
        await press(page, 'Enter');
        await gamestarted(page);
        await press(page, 'ArrowLeft', 'ArrowLeft', 'Enter');
        await until('the piece at the bottom', async () => !(await area(page, bottomrow)).black, 5000);
        await press(page, 'Escape');
        await showing(page, dumps['menu.raw'], 'the main menu after the game');
        await page.locator('#replaysbutton').click();
        const rows = page.locator('#replaylist li');
        await until('two games listed', async () => (await rows.count()) >= 2);
        // The newest first: a download of it is the same replay file the desktop's programs read.
        const [download] = await Promise.all([page.waitForEvent('download'), rows.nth(0).locator('text=Download').click()]);
        recorded = path.join(downloads, download.suggestedFilename());
        await download.saveAs(recorded);
        assert.match(path.basename(recorded), /^tumblix-\d{8}-\d{6}\.replay$/);
        const checked = execFileSync(headless, ['--replay', recorded], {encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe']});
        assert.match(checked, /checkpoints matched, the end included/);
        // The older ones too, the paused game's among them (left by closing the page, so cut short
        // where its last chunk was kept): the pause is not in the game.
        const count = await rows.count();
        for (let row = 1; row < count; ++row) {
            const [older] = await Promise.all([page.waitForEvent('download'), rows.nth(row).locator('text=Download').click()]);
            const file = path.join(downloads, `older-${row}.replay`);
            await older.saveAs(file);
            const run = spawnSync(headless, ['--replay', file], {encoding: 'utf8'});
            assert.ok(run.status === 0 || run.status === 3, `${older.suggestedFilename()}: ${run.stderr}`);
            assert.match(run.stdout, /checkpoints matched/);
        }

        await rows.nth(0).locator('text=Watch').click();
        await until('the replay shown', () => page.evaluate(() => document.body.dataset.run === 'replay'));
        await fastforward(page);
        assert.match(await page.locator('#replayverdict').innerText(), /went as recorded/);
        await page.locator('#replayback').click();
        await showing(page, dumps['menu.raw'], 'the main menu after the replay');
        assert.equal(await page.evaluate(() => document.body.dataset.run), 'play');
    });

    await t.test('a replay recorded on the desktop, opened in the page, plays to its end; a file that is none is refused', async () => {
        await page.locator('#replaysbutton').click();
        await page.locator('#file').setInputFiles(path.join(__dirname, '..', 'replays', 'kill.replay'));
        await until('the replay shown', () => page.evaluate(() => document.body.dataset.run === 'replay'));
        await fastforward(page);
        await page.locator('#replayback').click();
        await showing(page, dumps['menu.raw'], 'the main menu after the replay');

        await page.locator('#replaysbutton').click();
        await page.locator('#file').setInputFiles({name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('not a replay\n')});
        await until('the refusal', () => page.evaluate(() => document.body.dataset.replay === 'differs'));
        assert.match(await page.locator('#replayverdict').innerText(), /^notes\.txt: /);
        await page.keyboard.press('Enter');
        await showing(page, dumps['menu.raw'], 'the main menu');
    });

    await t.test('once visited, the page plays offline from its service worker', async () => {
        await until('the service worker in charge', () => page.evaluate(() => !!navigator.serviceWorker.controller));
        await new Promise((resolve) => server.close(resolve));
        server.closeAllConnections && server.closeAllConnections();
        await page.reload();
        await showing(page, dumps['menu.raw'], 'the main menu, offline', 30000);
        await press(page, 'ArrowDown');
        await showing(page, dumps['down.raw'], 'the highlight on the second entry, offline');
        await press(page, 'ArrowUp');
    });

    await t.test('Exit leaves a text screen', async () => {
        await press(page, 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter');
        await until('the text screen', () => page.evaluate(() => document.body.dataset.ended === ''));
        assert.equal(await page.locator('#picture').isHidden(), true);
        assert.match(await page.locator('#text').innerText(), /^TUMBLIX has ended\. Reload to play again\./);
    });

    await t.test('clearing the site data starts afresh', async () => {
        const session = await browser.newCDPSession(page);
        await session.send('Storage.clearDataForOrigin', {origin: new URL(url).origin, storageTypes: 'indexeddb'});
        await page.reload();
        await showing(page, dumps['menu.raw'], 'the main menu');
        assert.deepEqual(await page.evaluate(() => Page.files().readdir('/tumblix').sort()), ['.', '..', 'TUMBLIX.SET']);
        // The settings dialog shows the options of the file the game has just made.
        await page.locator('#settingsbutton').click();
        const option = (game, name) => page.locator(`select[data-game="${game}"][data-option="${name}"]`).inputValue();
        assert.deepEqual([await option('1p', 'lower'), await option('1p', 'next'), await option('1p', 'speed'),
                          await option('2p', 'shop')], ['on', 'on', 'normal', 'on']);
        await page.locator('#settingscancel').click();
        await press(page, 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter');
        const view = headlessdumps('key Down Down Down Down Enter\nwait 1000\ndump table.raw\n');
        await showing(page, view['table.raw'], 'the table of a first start');
        await press(page, 'Space');
        await showing(page, dumps['menu.raw'], 'the main menu');
    });

    assert.deepEqual(problems, []);
});

test('a changed site is taken at the next load once the service worker has it', async (t) => {
    const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'tumblix-site-'));
    fs.cpSync(site, copy, {recursive: true});
    const server = await serve(copy, 0);
    const url = `http://localhost:${server.address().port}/`;
    const browser = await chromium.launch({executablePath: browserpath(), headless: true, args: chromiumflags});
    t.after(async () => {
        await browser.close();
        server.close();
        fs.rmSync(copy, {recursive: true, force: true});
    });
    const page = await browser.newPage();
    await page.goto(url);
    await until('the first picture', () => picture(page), 30000);
    await until('the service worker in charge', () => page.evaluate(() => !!navigator.serviceWorker.controller));
    // A new site, its worker told of it as the build tells it: here the page's title has changed.
    const index = path.join(copy, 'index.html');
    fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<title>TUMBLIX</title>', '<title>TUMBLIX 2</title>'));
    const web = path.join(__dirname, '..', '..', 'hosts', 'web');
    execFileSync(process.execPath, [path.join(web, 'makesite.js'), copy, web, copy]);
    // This load is the kept site's, and the new one comes meanwhile; the next load is the new one's.
    await page.reload();
    await until('the first picture', () => picture(page), 30000);
    assert.equal(await page.title(), 'TUMBLIX');
    await until('word of the new version', async () => /new version/.test(await page.locator('#notice').innerText()));
    await page.reload();
    await until('the first picture', () => picture(page), 30000);
    assert.equal(await page.title(), 'TUMBLIX 2');
});

test('on a phone, the touch buttons play the game', async (t) => {
    const server = await serve(site, 0);
    const url = `http://localhost:${server.address().port}/`;
    const browser = await chromium.launch({executablePath: browserpath(), headless: true, args: chromiumflags});
    t.after(async () => {
        await browser.close();
        server.close();
    });
    for (const [name, size] of [['upright', {width: 390, height: 844}], ['lying', {width: 844, height: 390}]]) {
        await t.test(`${name}, ${size.width} x ${size.height}: the picture as large as the buttons leave it, none covered`,
                     async () => {
            const context = await browser.newContext({viewport: size, hasTouch: true, isMobile: true, deviceScaleFactor: 3});
            const page = await context.newPage();
            await page.goto(url);
            await until('the first picture', () => picture(page), 30000);
            const picturebox = await page.locator('#picture').boundingBox();
            const buttons = await page.locator('#touch button').evaluateAll((list) => list.map((button) => {
                const box = button.getBoundingClientRect();
                return {x: box.x, y: box.y, width: box.width, height: box.height};
            }));
            assert.equal(buttons.length, 9);
            for (const box of buttons) {
                const apart = box.x >= picturebox.x + picturebox.width || box.x + box.width <= picturebox.x ||
                              box.y >= picturebox.y + picturebox.height || box.y + box.height <= picturebox.y;
                assert.ok(apart, `a button at ${JSON.stringify(box)} covers the picture at ${JSON.stringify(picturebox)}`);
                assert.ok(box.width >= 44 && box.height >= 44, `a button of ${box.width} x ${box.height} is too small to tap`);
                assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= size.width && box.y + box.height <= size.height);
            }
            if (name === 'upright') {
                assert.ok(picturebox.width >= size.width - 2, `the picture is ${picturebox.width} wide`);
            } else {
                assert.ok(picturebox.height >= size.height - 60, `the picture is ${picturebox.height} tall`);
            }
            // Choose starts the one-player game; left moves the piece, drop lands it.
            await page.locator('#touch [data-key="Enter"]').tap();
            await gamestarted(page);
            const start = (await area(page, well)).pixels;
            await page.locator('#touch [data-command="left"]').tap();
            await until('the piece moved', async () => (await area(page, well)).pixels !== start, 2000);
            await page.locator('#touch [data-command="drop"]').tap();
            await until('the piece at the bottom', async () => !(await area(page, bottomrow)).black, 5000);
            await context.close();
        });
    }
});

test('a gamepad works the menus and plays, as the window maps it', async (t) => {
    const dumps = headlessdumps('wait 1000\nkey Down\nwait 100\ndump down.raw\n');
    const server = await serve(site, 0);
    const url = `http://localhost:${server.address().port}/`;
    const browser = await chromium.launch({executablePath: browserpath(), headless: true, args: chromiumflags});
    t.after(async () => {
        await browser.close();
        server.close();
    });
    const page = await browser.newPage({viewport: {width: 960, height: 760}});
    // One pad with the standard layout, held as the test says.
    await page.addInitScript(() => {
        const pad = {index: 0, id: 'test pad', connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
                     buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
        window.testpad = {
            plug() {
                window.dispatchEvent(Object.assign(new Event('gamepadconnected'), {gamepad: pad}));
            },
            hold(button, down) {
                pad.buttons[button] = {pressed: down, value: down ? 1 : 0};
            },
            stick(x) {
                pad.axes[0] = x;
            },
        };
        navigator.getGamepads = () => [pad, null, null, null];
    });
    await page.goto(url);
    await until('the first picture', () => picture(page), 30000);
    await page.evaluate(() => testpad.plug());
    const tap = async (button) => {
        await page.evaluate((button) => testpad.hold(button, true), button);
        await page.waitForTimeout(60);
        await page.evaluate((button) => testpad.hold(button, false), button);
        await page.waitForTimeout(60);
    };
    await tap(13); // d-pad down
    await showing(page, dumps['down.raw'], 'the highlight on the second entry');
    await tap(12); // d-pad up
    await tap(0); // A chooses
    await gamestarted(page);
    const start = (await area(page, well)).pixels;
    // The stick pushed left moves the piece, as the d-pad does.
    await page.evaluate(() => testpad.stick(-1));
    await until('the piece moved', async () => (await area(page, well)).pixels !== start, 2000);
    await page.evaluate(() => testpad.stick(0));
    await tap(1); // B drops
    await until('the piece at the bottom', async () => !(await area(page, bottomrow)).black, 5000);
});

// tumblix-headless hosting a networked game on loopback from a fresh folder, on a port the system
// picks; what it says is kept as it comes.
async function nativehost(script, code) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tumblix-host-'));
    fs.writeFileSync(path.join(folder, 'script.txt'), script);
    const child = spawn(headless, ['--host', '0', '--bind', '127.0.0.1', '--code', code, 'script.txt'],
                        {cwd: folder, stdio: ['ignore', 'pipe', 'pipe']});
    const host = {folder, child, output: '', errors: '', exited: null};
    child.stdout.on('data', (data) => { host.output += data; });
    child.stderr.on('data', (data) => { host.errors += data; });
    host.done = new Promise((resolve) => child.on('exit', (status) => { host.exited = status; resolve(status); }));
    const said = await until('the host\'s port', () => /hosting on port (\d+)/.exec(host.output) || host.exited !== null);
    assert.ok(Array.isArray(said), `the host did not start: ${host.errors}`);
    host.port = Number(said[1]);
    return host;
}

test('the page joins a native host on loopback, plays its player 2 and watches it, by link and by form', async (t) => {
    const code = 'tabo-vike-rasi-dome';
    // A two-player game from 1.5 s in, its state every second; then the host leaves.
    const seconds = 16;
    let script = 'wait 1500\nkey Down Down Enter\n';
    for (let second = 1; second <= seconds; ++second) {
        script += `wait 1000\nstate s${second}.json\n`;
    }
    const host = await nativehost(script, code);
    const server = await serve(site, 0);
    const url = `http://localhost:${server.address().port}/`;
    const browser = await chromium.launch({executablePath: browserpath(), headless: true, args: chromiumflags});
    t.after(async () => {
        host.child.kill();
        await browser.close();
        server.close();
        fs.rmSync(host.folder, {recursive: true, force: true});
    });
    const {page, problems} = await opensite(browser, url);
    const join = () => page.evaluate(() => document.body.dataset.join);
    const said = () => page.locator('#replayverdict').innerText();
    const pagefiles = () => page.evaluate(() => JSON.stringify(Page.files().readdir('/tumblix').sort().map(
        (name) => [name, Page.files().isFile(Page.files().stat('/tumblix/' + name).mode) ?
                             Array.from(Page.files().readFile('/tumblix/' + name)) : null])));
    const before = await pagefiles();

    await t.test('refused and unreachable hosts, and addresses that are none, are said on the page', async () => {
        // A port where nothing listens: one the system gave and took back.
        const closed = await new Promise((resolve) => {
            const listener = require('node:net').createServer().listen(0, '127.0.0.1', () => {
                const port = listener.address().port;
                listener.close(() => resolve(port));
            });
        });
        for (const {address, code: tried, says} of [
            {address: `127.0.0.1:${host.port}`, code: 'wrong-code-here', says: /the host refused the code/i},
            {address: `127.0.0.1:${closed}`, code, says: new RegExp(`cannot reach 127\\.0\\.0\\.1:${closed}`, 'i')},
        ]) {
            await page.click('#netbutton');
            await page.fill('#netaddress', address);
            await page.fill('#netcode', tried);
            await page.click('#netjoin');
            await until(`the end of joining ${address}`, async () => (await join()) === 'ended', 15000);
            assert.match(await said(), says);
            await page.click('#replayback');
            await until('the game here again', async () =>
                (await page.evaluate(() => document.body.dataset.run)) === 'play' && (await picture(page)));
        }
        for (const {address, says} of [
            {address: '127.0.0.1:99999', says: /port must be a number from 1 to 65535, not 99999/i},
            {address: ':7345', says: /no address in :7345/i},
            {address: '[::1]7345', says: /\[ADDRESS\]:PORT/i},
            {address: 'host/path', says: /host\/path is no address/i},
        ]) {
            await page.click('#netbutton');
            await page.fill('#netaddress', address);
            await page.fill('#netcode', code);
            await page.click('#netjoin');
            assert.match(await page.locator('#neterror').innerText(), says);
            await page.keyboard.press('Escape');
            assert.equal(await page.locator('#net').isHidden(), true);
        }
        assert.equal(await page.evaluate(() => document.body.dataset.run), 'play');
    });

    await t.test('a link joins as player 2: the page\'s own keys move the host\'s player 2, Escape leaves', async () => {
        await page.goto(`${url}?join=127.0.0.1:${host.port}&code=${code.toUpperCase()}`);
        await until('joined', async () => (await join()) === 'joined', 15000);
        // The code does not stay in the address bar.
        assert.equal(new URL(page.url()).search, '');
        // The keys on show are the guest's, and no pause is promised.
        const keys = await page.locator('#keys').innerText();
        assert.match(keys, /player 2/i);
        assert.match(keys, /never pauses/i);
        assert.doesNotMatch(keys, /leaving the page pauses/i);
        await until('the host\'s guest', () => /the guest has joined/.test(host.errors), 10000);
        await until('the two-player game', () => fs.existsSync(path.join(host.folder, 's2.json')), 15000);
        // Right, as the page's player 1 has it, at a player's pace: the host's player 2 goes right.
        const pressed = Date.now();
        while (Date.now() - pressed < 3000) {
            await page.keyboard.press('ArrowRight');
            await page.waitForTimeout(150);
        }
        // No pause for a guest: the host's game is not the page's.
        await page.keyboard.press('Pause');
        assert.equal(await page.evaluate(() => document.body.dataset.paused), 'no');
        await page.keyboard.press('Escape');
        await until('the game here again', async () => (await page.evaluate(() => document.body.dataset.run)) === 'play');
        assert.equal(await join(), 'left');
        await until('the host\'s word', () => /the guest at .* has left; player 2 gets no keys$/m.test(host.errors), 10000);
    });

    await t.test('the form watches until the host leaves, which is said; the page\'s files are untouched', async () => {
        await until('a picture', () => picture(page), 30000);
        await page.click('#netbutton');
        await page.fill('#netaddress', `127.0.0.1:${host.port}`);
        await page.fill('#netcode', code);
        await page.check('input[name=netrole][value=watcher]');
        await page.click('#netjoin');
        await until('watching', async () => (await join()) === 'joined', 15000);
        await until('a watcher', () => /a watcher has joined/.test(host.errors), 10000);
        assert.equal(await host.done, 0, host.errors);
        await until('the end of the game', async () => (await join()) === 'ended', 15000);
        assert.match(await said(), /the host has left/i);
        await page.click('#replayback');
        await until('the game here again', async () =>
            (await page.evaluate(() => document.body.dataset.run)) === 'play' && (await picture(page)));
        assert.equal(await pagefiles(), before);
    });

    await t.test('the games played as the guest and watched are in the replays list; their files pass tumblix-headless --replay', async () => {
        await page.locator('#replaysbutton').click();
        const rows = page.locator('#replaylist li');
        await until('two games listed', async () => (await rows.count()) === 2);
        // The newest first.
        assert.match(await rows.nth(0).innerText(), new RegExp(`watched at 127\\.0\\.0\\.1:${host.port}`));
        assert.match(await rows.nth(1).innerText(), new RegExp(`player 2 of 127\\.0\\.0\\.1:${host.port}`));
        const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tumblix-joined-'));
        t.after(() => fs.rmSync(folder, {recursive: true, force: true}));
        for (let row = 0; row < 2; ++row) {
            const [download] = await Promise.all([page.waitForEvent('download'), rows.nth(row).locator('text=Download').click()]);
            const file = path.join(folder, `joined-${row}.replay`);
            await download.saveAs(file);
            // Cut short where the guest left or the host's stream ended.
            const run = spawnSync(headless, ['--replay', file], {encoding: 'utf8'});
            assert.ok(run.status === 0 || run.status === 3, `${download.suggestedFilename()}: ${run.stderr}`);
            assert.match(run.stdout, /checkpoints matched/);
        }
        await page.locator('#replaysclose').click();
    });

    await t.test('a host that is gone is said at once; Escape leaves while the page tries again', async () => {
        const gone = await nativehost('wait 60000\n', code);
        t.after(() => fs.rmSync(gone.folder, {recursive: true, force: true}));
        await page.goto(`${url}?watch=127.0.0.1:${gone.port}&code=${code}`);
        await until('watching', async () => (await join()) === 'joined', 15000);
        gone.child.kill('SIGKILL');
        await gone.done;
        await until('word of the lost connection', async () =>
            /connection to the host went.*joining again/i.test(await page.locator('#netnews').innerText()), 8000);
        assert.equal(await join(), 'joining');
        await page.keyboard.press('Escape');
        await until('the game here again', async () => (await page.evaluate(() => document.body.dataset.run)) === 'play');
    });

    // The guest's Rights took player 2's pieces to the right of where they come in.
    const states = [];
    for (let second = 1; second <= seconds; ++second) {
        const file = path.join(host.folder, `s${second}.json`);
        if (fs.existsSync(file)) {
            states.push(JSON.parse(fs.readFileSync(file, 'utf8')));
        }
    }
    assert.ok(states.some((state) => state.play && state.play.px[1] > 4),
              JSON.stringify(states.map((state) => state.play && state.play.px)));
    assert.deepEqual(problems, []);
    assert.doesNotMatch(host.errors, new RegExp(code, 'i'));
});

// A WebSocket host of the test's own on loopback, written out by hand, that answers every hello
// with `answer(socket)`: what a host of another version, or a broken one, would send.
function fakehost(answer) {
    const server = require('node:http').createServer();
    server.on('upgrade', (request, socket) => {
        const accept = require('node:crypto').createHash('sha1')
            .update(request.headers['sec-websocket-key'] + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest('base64');
        socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
                     `Sec-WebSocket-Accept: ${accept}\r\n\r\n`);
        socket.once('data', () => answer(socket)); // the hello
        socket.on('error', () => {});
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// One unmasked frame of `opcode` (1 text, 2 binary, 8 close) from the host.
function frame(opcode, payload) {
    const bytes = Buffer.from(payload);
    assert.ok(bytes.length < 126);
    return Buffer.concat([Buffer.from([0x80 | opcode, bytes.length]), bytes]);
}

// A welcome of version 1 to a guest: the stream's number 1, the seat 1, from the stream's start.
function welcome() {
    const bytes = Buffer.alloc(30);
    bytes[0] = 0x81;
    bytes.writeUInt32LE(1, 1);
    bytes[5] = 1;
    bytes.writeBigUInt64LE(1n, 6);
    bytes.writeBigUInt64LE(1n, 14);
    return bytes;
}

test('what a host that is not what the page expects sends is said on the page', async (t) => {
    const server = await serve(site, 0);
    const url = `http://localhost:${server.address().port}/`;
    const browser = await chromium.launch({executablePath: browserpath(), headless: true, args: chromiumflags});
    const hosts = [];
    t.after(async () => {
        await browser.close();
        server.close();
        hosts.forEach((host) => host.close());
    });
    const {page, problems} = await opensite(browser, url);
    const refusal = (code, reason) => {
        const bytes = Buffer.alloc(2 + reason.length);
        bytes.writeUInt16BE(code, 0);
        bytes.write(reason, 2);
        return frame(8, bytes);
    };
    for (const {what, answer, says} of [
        {what: 'another version', answer: (socket) => socket.end(refusal(4002, 'this host speaks version 2')),
         says: /another version of network play: this host speaks version 2/i},
        {what: 'a text message', answer: (socket) => socket.write(frame(1, 'hello')),
         says: /a message that is none of network play's/i},
        {what: 'no welcome', answer: (socket) => socket.write(frame(2, Buffer.from([0x83]))),
         says: /no welcome of this version/i},
        {what: 'a stream that is no replay', answer: (socket) => {
            socket.write(frame(2, welcome()));
            socket.write(frame(2, Buffer.concat([Buffer.from([0x82]), Buffer.from('this is not a replay file at all')])));
        }, says: /the host's stream/i},
    ]) {
        const host = await fakehost(answer);
        hosts.push(host);
        await page.goto(`${url}?join=127.0.0.1:${host.address().port}&code=tabo-vike-rasi-dome`);
        await until(`the end of joining a host that sends ${what}`, async () =>
            (await page.evaluate(() => document.body.dataset.join)) === 'ended', 15000);
        assert.match(await page.locator('#replayverdict').innerText(), says, what);
    }
    assert.deepEqual(problems, []);
});

test('the server sends validators, answers 304 and compresses', async (t) => {
    const server = await serve(site, 0);
    t.after(() => server.close());
    // The address the server listens on: a machine may know no name "localhost" (a bare root has
    // no /etc/hosts) or give it to ::1 first.
    const base = `http://127.0.0.1:${server.address().port}/`;
    const first = await fetch(base + 'tumblix.wasm', {headers: {'Accept-Encoding': 'br, gzip'}});
    assert.equal(first.status, 200);
    assert.equal(first.headers.get('content-type'), 'application/wasm');
    assert.equal(first.headers.get('content-encoding'), 'br');
    const etag = first.headers.get('etag');
    assert.match(etag, /^"[\w-]+"$/);
    const whole = fs.readFileSync(path.join(site, 'tumblix.wasm'));
    assert.ok(Number(first.headers.get('content-length')) < whole.length / 2);
    assert.ok(Buffer.from(await first.arrayBuffer()).equals(whole)); // fetch has undone the compression
    const again = await fetch(base + 'tumblix.wasm', {headers: {'If-None-Match': etag}});
    assert.equal(again.status, 304);
    const gzipped = await fetch(base, {headers: {'Accept-Encoding': 'gzip'}});
    assert.equal(gzipped.headers.get('content-encoding'), 'gzip');
    // The page's own time: the build writes it after the module, seconds later on a slow machine.
    const since = await fetch(base, {headers: {'If-Modified-Since': gzipped.headers.get('last-modified'), 'Accept-Encoding': 'gzip'}});
    assert.equal(since.status, 304);
    assert.equal((await fetch(base + '../../etc/passwd')).status, 404);
    assert.equal((await fetch(base + 'nothing.js')).status, 404);
});
