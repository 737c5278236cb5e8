// Figures of the browser build, run by hand after ./test.sh (or ./web.sh and the test's npm ci):
//
//   node bench/web-figures.js [SITE] [RUNS]
//
// The size of the site folder as served and gzip-compressed; the time from the start of the page's
// load to its first picture (the main menu) in headless Chromium; the processor time the page's
// renderer process takes over 10 seconds idle in the main menu, and over 10 seconds of a
// one-player game left alone (the piece falling by itself), from /proc, both from 3 seconds into
// the game and from 40 (by then the browser has compiled the game's busy functions again, for
// speed, on threads of the renderer's, which costs some 0.5 % of a core over the first minute of
// play); and the bytes the server sends for a reload once the page has been visited (headers
// included), with that reload's time to its first picture, and the same where no service worker
// runs (the browser's cache, validated). Each figure is the median of RUNS runs (default 5), each
// in a fresh browser.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const {chromium} = require(path.join(__dirname, '../tests/web/node_modules/playwright-core'));
const {serve} = require('../hosts/web/serve.js');

const site = path.resolve(process.argv[2] || 'site');
const runs = Number(process.argv[3] || 5);
const idleseconds = 10;
const flags = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync'];
const ticks = 100; // clock ticks a second in /proc, as on every Linux of today

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function sizes() {
    let raw = 0;
    let gzipped = 0;
    for (const name of fs.readdirSync(site)) {
        const bytes = fs.readFileSync(path.join(site, name));
        raw += bytes.length;
        gzipped += zlib.gzipSync(bytes, {level: 9}).length;
    }
    return {raw, gzipped};
}

function children(pid) {
    try {
        return fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').split(' ').filter(Boolean).map(Number);
    } catch {
        return [];
    }
}

// The renderer processes below `pid`: those started with --type=renderer.
function renderers(top) {
    const found = [];
    const stack = [top];
    while (stack.length) {
        const pid = stack.pop();
        for (const child of children(pid)) {
            stack.push(child);
            const command = fs.readFileSync(`/proc/${child}/cmdline`, 'utf8');
            if (command.includes('--type=renderer')) {
                found.push(child);
            }
        }
    }
    return found;
}

function cputicks(pid) {
    const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '').split(' ');
    return Number(fields[11]) + Number(fields[12]); // utime and stime
}

// The processor time the renderers take over `idleseconds`, in % of a core.
async function cpuover(pids) {
    const before = pids.map(cputicks);
    const start = process.hrtime.bigint();
    await new Promise((resolve) => setTimeout(resolve, idleseconds * 1000));
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    const used = pids.map(cputicks).reduce((sum, now, i) => sum + now - before[i], 0) / ticks;
    return (100 * used) / seconds;
}

async function onerun(url, sent) {
    const browser = await chromium.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                           headless: true, args: flags});
    try {
        const page = await browser.newPage({viewport: {width: 960, height: 720}});
        await page.goto(url);
        await page.waitForFunction(() => document.body.dataset.firstpicture !== undefined, null, {timeout: 20000});
        const first = Number(await page.evaluate(() => document.body.dataset.firstpicture));
        await page.waitForTimeout(1000); // let the start settle
        const pids = renderers(process.pid); // playwright starts the browser as a child of this process
        if (pids.length === 0) {
            throw new Error('no renderer process found below this one');
        }
        const menu = await cpuover(pids);
        // A one-player game: Enter, the transition, and the first piece falling alone.
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => document.body.dataset.playing === 'yes', null, {timeout: 10000});
        await page.waitForTimeout(3000);
        const play = await cpuover(renderers(process.pid));
        await page.waitForTimeout(27000);
        const later = await cpuover(renderers(process.pid));
        await page.keyboard.press('Escape');
        await page.waitForFunction(() => document.body.dataset.playing === 'no', null, {timeout: 10000});
        // Reloaded once the service worker has the site.
        await page.waitForFunction(() => !!navigator.serviceWorker.controller, null, {timeout: 10000});
        await page.waitForTimeout(500);
        const before = sent();
        await page.reload();
        await page.waitForFunction(() => document.body.dataset.firstpicture !== undefined, null, {timeout: 20000});
        const warmfirst = Number(await page.evaluate(() => document.body.dataset.firstpicture));
        await page.waitForTimeout(1000);
        const warm = sent() - before;
        // The same without the service worker: the browser's cache, asking after each file.
        const context = await browser.newContext({serviceWorkers: 'block', viewport: {width: 960, height: 720}});
        const plain = await context.newPage();
        await plain.goto(url);
        await plain.waitForFunction(() => document.body.dataset.firstpicture !== undefined, null, {timeout: 20000});
        await plain.waitForTimeout(1000);
        const cached = sent();
        await plain.reload();
        await plain.waitForFunction(() => document.body.dataset.firstpicture !== undefined, null, {timeout: 20000});
        await plain.waitForTimeout(1000);
        return {first, menu, play, later, warm, validated: sent() - cached, warmfirst, renderers: pids.length};
    } finally {
        await browser.close();
    }
}

(async () => {
    const {raw, gzipped} = sizes();
    console.log(`site/: ${raw} bytes, ${gzipped} gzip-compressed`);
    const server = await serve(site, 0);
    // Every byte written to the browser, headers and all, on every connection it opened.
    const sockets = [];
    server.on('connection', (socket) => sockets.push(socket));
    const sent = () => sockets.reduce((sum, socket) => sum + socket.bytesWritten, 0);
    const url = `http://localhost:${server.address().port}/`;
    const results = [];
    for (let i = 0; i < runs; ++i) {
        const r = await onerun(url, sent);
        results.push(r);
        console.log(`run ${i + 1}: first picture ${r.first.toFixed(0)} ms, renderer in the menu ` +
                    `${r.menu.toFixed(2)} %, in play ${r.play.toFixed(2)} % (from 40 s ${r.later.toFixed(2)} %) of a core ` +
                    `(${r.renderers} renderer process${r.renderers > 1 ? 'es' : ''}); warm reload ${r.warm} bytes ` +
                    `(${r.validated} without the service worker), ` +
                    `first picture ${r.warmfirst.toFixed(0)} ms`);
    }
    server.close();
    const middle = (name) => median(results.map((r) => r[name]));
    console.log(`median of ${runs}: first picture ${middle('first').toFixed(0)} ms, renderer in the menu ` +
                `${middle('menu').toFixed(2)} %, in play ${middle('play').toFixed(2)} % (from 40 s ` +
                `${middle('later').toFixed(2)} %) of a core ` +
                `(${os.cpus().length} cores); warm reload ${middle('warm')} bytes (${middle('validated')} without the ` +
                `service worker), first picture ` +
                `${middle('warmfirst').toFixed(0)} ms`);
})().catch((error) => {
    console.error(error);
    process.exit(1);
});
