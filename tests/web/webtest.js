// The browser build in headless Chromium, as a player meets it: the page is served, keys are
// pressed on it, and the picture is read back from its canvas and compared with what
// tumblix-headless shows at the same moment.
//
//   TUMBLIX_SITE=site TUMBLIX_HEADLESS=build/tumblix-headless node --test tests/web/webtest.js
//
// CHROMIUM names the browser when it is neither /usr/bin/chromium nor on PATH as chromium.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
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

// Runs tumblix-headless on `script` in a fresh folder holding `files` and returns the PNG shots it
// took, by name, as base64.
function headlessshots(script, files = {}) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tumblix-headless-'));
    try {
        for (const [name, bytes] of Object.entries(files)) {
            fs.writeFileSync(path.join(folder, name), bytes);
        }
        fs.writeFileSync(path.join(folder, 'script.txt'), script);
        execFileSync(headless, ['script.txt'], {cwd: folder, stdio: ['ignore', 'ignore', 'inherit']});
        const shots = {};
        for (const name of fs.readdirSync(folder).filter((name) => name.endsWith('.png'))) {
            shots[name] = fs.readFileSync(path.join(folder, name)).toString('base64');
        }
        return shots;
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

// How the canvas differs from the PNG: the number of pixels and the first of them.
function difference(page, png) {
    return page.evaluate(async (png) => {
        const reference = new Image();
        reference.src = 'data:image/png;base64,' + png;
        await reference.decode();
        const scratch = document.createElement('canvas');
        scratch.width = 320;
        scratch.height = 200;
        const context = scratch.getContext('2d');
        context.drawImage(reference, 0, 0);
        const want = context.getImageData(0, 0, 320, 200).data;
        const got = document.getElementById('picture').getContext('2d').getImageData(0, 0, 320, 200).data;
        let count = 0;
        let first = null;
        for (let i = 0; i < want.length; i += 4) {
            if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) {
                if (first === null) {
                    first = {x: (i / 4) % 320, y: Math.floor(i / 4 / 320), got: [...got.slice(i, i + 3)],
                             want: [...want.slice(i, i + 3)]};
                }
                ++count;
            }
        }
        return {count, first};
    }, png);
}

async function showing(page, png, what, timeout = 10000) {
    let last = null;
    try {
        await until(what, async () => {
            last = await difference(page, png);
            return last.count === 0;
        }, timeout);
    } catch (error) {
        const picture = path.join(os.tmpdir(), `tumblix-web-${Date.now()}.png`);
        await page.locator('#picture').screenshot({path: picture});
        assert.fail(`${error.message}: ${last.count} pixels differ, first ${JSON.stringify(last.first)}; ` +
                    `the page's picture is in ${picture}`);
    }
}

// The canvas pixels inside `area` (inclusive corners), as a string to compare, and whether they
// are all black.
function area(page, {left, top, right, bottom}) {
    return page.evaluate(({left, top, right, bottom}) => {
        const pixels = document.getElementById('picture').getContext('2d').getImageData(
            left, top, right - left + 1, bottom - top + 1).data;
        let black = true;
        for (let i = 0; i < pixels.length; i += 4) {
            black = black && pixels[i] === 0 && pixels[i + 1] === 0 && pixels[i + 2] === 0;
        }
        return {pixels: Array.from(pixels).join(','), black};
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

// The bytes of the game's TUMBLIX.HI in the page's folder, null when there is none.
function highscores(page) {
    return page.evaluate(() => {
        const file = '/tumblix/TUMBLIX.HI';
        return FS.analyzePath(file).exists ? Array.from(FS.readFile(file)) : null;
    });
}

test('TUMBLIX in headless Chromium', async (t) => {
    const shots = headlessshots('wait 1000\nshot menu.png\nkey Down\nwait 100\nshot down.png\n');
    const server = await serve(site, 0);
    const url = `http://localhost:${server.address().port}/`;
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tumblix-chromium-'));
    const browser = await chromium.launchPersistentContext(profile, {
        executablePath: browserpath(),
        headless: true,
        args: chromiumflags,
        viewport: {width: 960, height: 720},
    });
    t.after(async () => {
        await browser.close();
        server.close();
        fs.rmSync(profile, {recursive: true, force: true});
    });
    const page = browser.pages()[0] || (await browser.newPage());
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));

    await t.test('the page draws the main menu as the headless runner does', async () => {
        await page.goto(url);
        await showing(page, shots['menu.png'], 'the main menu', 30000); // the module is compiled first
        // The first start writes the default settings, which are then saved.
        await until('the settings saved', async () => (await filestate(page)) === 'saved');
        assert.deepEqual(await page.evaluate(() => FS.readdir('/tumblix').sort()), ['.', '..', 'TUMBLIX.SET']);
    });

    await t.test('Down moves the highlight, and the keys that would move the page stay with the game', async () => {
        await page.evaluate(() => {
            window.unhandled = [];
            addEventListener('keydown', (event) => {
                if (!event.defaultPrevented) {
                    window.unhandled.push(event.key);
                }
            });
        });
        await press(page, 'Tab', 'Space', 'PageDown', 'ArrowDown');
        await showing(page, shots['down.png'], 'the highlight on the second entry');
        assert.deepEqual(await page.evaluate(() => window.unhandled), []);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'picture');
        assert.equal(await page.evaluate(() => scrollY), 0);
    });

    await t.test('a one-player game starts and a drop lands the piece at the bottom of the well', async () => {
        await press(page, 'ArrowUp', 'Enter');
        // The transition ends with the well's white frame, the first piece at its top and nothing
        // moving but that piece, once a second.
        const frame = {left: well.left - 3, top: 100, right: well.left - 2, bottom: 100};
        await until('the well and the first piece', async () =>
            (await area(page, frame)).pixels === '255,255,255,255,255,255,255,255' &&
            !(await area(page, {...well, bottom: well.top + 19})).black);
        await settled(page, well, 150);
        assert.ok((await area(page, bottomrow)).black);
        await press(page, 'Enter');
        await until('the piece at the bottom', async () => !(await area(page, bottomrow)).black, 5000);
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
        await until('the score in the table', async () => (await highscores(page)) !== null);
        await press(page, 'ArrowRight', 'Enter', 'ArrowLeft', 'Enter', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'Enter');
        await until('the name in the table', async () => Buffer.from((await highscores(page)).slice(0, 4)).equals(
                                                             Buffer.from('BAD\0')));
        await press(page, 'Space');
        await showing(page, shots['menu.png'], 'the main menu after the game');
        await until('the files saved', async () => (await filestate(page)) === 'saved');
        table = await highscores(page);
        assert.deepEqual(table.slice(0, 4), [...Buffer.from('BAD\0')]);

        await page.reload();
        await showing(page, shots['menu.png'], 'the main menu after the reload');
        assert.deepEqual(await highscores(page), table);
        await press(page, 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter');
        const view = headlessshots('key Down Down Down Down Enter\nwait 1000\nshot table.png\n',
                                   {'TUMBLIX.HI': Buffer.from(table)});
        await showing(page, view['table.png'], 'the high-score table');
    });

    await t.test('Exit leaves a text screen', async () => {
        await press(page, 'Space');
        await showing(page, shots['menu.png'], 'the main menu');
        await press(page, 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter');
        await until('the text screen', () => page.evaluate(() => document.body.dataset.ended === ''));
        assert.equal(await page.locator('#picture').isHidden(), true);
        assert.match(await page.locator('#text').innerText(), /^TUMBLIX has ended\. Reload to play again\./);
    });

    await t.test('clearing the site data starts afresh', async () => {
        const session = await browser.newCDPSession(page);
        await session.send('Storage.clearDataForOrigin', {origin: new URL(url).origin, storageTypes: 'all'});
        await page.reload();
        await showing(page, shots['menu.png'], 'the main menu');
        assert.deepEqual(await page.evaluate(() => FS.readdir('/tumblix').sort()), ['.', '..', 'TUMBLIX.SET']);
        await press(page, 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter');
        const view = headlessshots('key Down Down Down Down Enter\nwait 1000\nshot table.png\n');
        await showing(page, view['table.png'], 'the table of a first start');
    });

    assert.deepEqual(problems, []);
});
