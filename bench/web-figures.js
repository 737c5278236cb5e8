// Figures of the browser build, run by hand after ./test.sh (or ./web.sh and the test's npm ci):
//
//   node bench/web-figures.js [SITE] [RUNS]
//
// The size of the site folder as served and gzip-compressed; the time from the start of the page's
// load to its first picture (the main menu) in headless Chromium; and the processor time the
// page's renderer process takes over 10 seconds idle in the main menu, from /proc. Each timing is
// the median of RUNS runs (default 5), each in a fresh browser.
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

async function onerun(url) {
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
        const before = pids.map(cputicks);
        const start = process.hrtime.bigint();
        await new Promise((resolve) => setTimeout(resolve, idleseconds * 1000));
        const seconds = Number(process.hrtime.bigint() - start) / 1e9;
        const used = pids.map(cputicks).reduce((sum, now, i) => sum + now - before[i], 0) / ticks;
        return {first, cpu: (100 * used) / seconds, renderers: pids.length};
    } finally {
        await browser.close();
    }
}

(async () => {
    const {raw, gzipped} = sizes();
    console.log(`site/: ${raw} bytes, ${gzipped} gzip-compressed`);
    const server = await serve(site, 0);
    const url = `http://localhost:${server.address().port}/`;
    const results = [];
    for (let i = 0; i < runs; ++i) {
        results.push(await onerun(url));
        console.log(`run ${i + 1}: first picture ${results[i].first.toFixed(0)} ms, ` +
                    `renderer idle in the menu ${results[i].cpu.toFixed(2)} % of a core ` +
                    `(${results[i].renderers} renderer process${results[i].renderers > 1 ? 'es' : ''})`);
    }
    server.close();
    console.log(`median of ${runs}: first picture ${median(results.map((r) => r.first)).toFixed(0)} ms, ` +
                `renderer idle ${median(results.map((r) => r.cpu)).toFixed(2)} % of a core (${os.cpus().length} cores)`);
})().catch((error) => {
    console.error(error);
    process.exit(1);
});
