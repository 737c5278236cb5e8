// Finishes the browser's site after the build: the icon as PNG files from webicon's raw pixels
// (node's zlib compresses them), and the service worker, told the site's files and a version made
// from their bytes, so that a browser that has kept an older site takes the new one.
//
//   node makesite.js SITE SOURCE RAWDIR SIZE...
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const [site, source, rawdir, ...sizes] = process.argv.slice(2);

const crctable = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) {
        c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    }
    return c >>> 0;
});

function crc32(bytes) {
    let c = 0xffffffff;
    for (const byte of bytes) {
        c = crctable[(c ^ byte) & 0xff] ^ (c >>> 8);
    }
    return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'ascii');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
}

function png(size, rgba) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(size, 0);
    header.writeUInt32BE(size, 4);
    header.set([8, 6, 0, 0, 0], 8); // 8 bits, red green blue alpha, no interlace
    const rows = Buffer.alloc(size * (size * 4 + 1));
    for (let y = 0; y < size; ++y) {
        rgba.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4); // each row unfiltered
    }
    return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                          chunk('IDAT', zlib.deflateSync(rows, {level: 9})), chunk('IEND', Buffer.alloc(0))]);
}

for (const size of sizes) {
    const raw = fs.readFileSync(path.join(rawdir, `icon-${size}.rgba`));
    fs.writeFileSync(path.join(site, `icon-${size}.png`), png(Number(size), raw));
}

// Everything the page loads, the page itself as the site's folder.
const files = fs.readdirSync(site).filter((name) => name !== 'sw.js').sort();
const digest = crypto.createHash('sha256');
for (const name of files) {
    digest.update(name).update(fs.readFileSync(path.join(site, name)));
}
const worker = fs.readFileSync(path.join(source, 'sw.js'), 'utf8')
                   .replace('@VERSION@', digest.digest('hex').slice(0, 16))
                   .replace('@FILES@', JSON.stringify(['./', ...files.filter((name) => name !== 'index.html')]));
fs.writeFileSync(path.join(site, 'sw.js'), worker);
