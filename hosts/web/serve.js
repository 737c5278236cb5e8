// A small static web server for the built site: `node serve.js FOLDER [PORT]`, on localhost only.
// It serves files, with the types a browser needs for the WebAssembly module, validators (ETag and
// Last-Modified, answered with 304 when the browser has the file already) and compressed bodies
// (brotli or gzip, as the browser takes them), and nothing else. `served` counts the bytes sent.
'use strict';

const crypto = require('crypto');
const http = require('http');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.css': 'text/css; charset=utf-8',
    '.png': 'image/png',
    '.webmanifest': 'application/manifest+json',
};
// Already compressed: sent as they are.
const packed = new Set(['.png']);

// A file's bytes, validators and compressed forms, kept while its size and time stay the same.
const kept = new Map();

function entry(file, stat, bytes) {
    const known = kept.get(file);
    if (known && known.size === stat.size && known.time === stat.mtimeMs) {
        return known;
    }
    const fresh = {
        size: stat.size,
        time: stat.mtimeMs,
        bytes,
        etag: '"' + crypto.createHash('sha256').update(bytes).digest('base64url').slice(0, 22) + '"',
        modified: new Date(Math.floor(stat.mtimeMs / 1000) * 1000).toUTCString(),
        encoded: {},
    };
    kept.set(file, fresh);
    return fresh;
}

// The encoding to send: the best the browser accepts, none for small or compressed files.
function encoding(request, file, size) {
    if (packed.has(path.extname(file)) || size < 256) {
        return null;
    }
    const accepted = String(request.headers['accept-encoding'] || '');
    const takes = (name) => new RegExp(`(^|[\\s,])${name}(;q=(?!0(\\.0*)?\\b)[\\d.]+)?\\s*(,|$)`).test(accepted);
    return takes('br') ? 'br' : takes('gzip') ? 'gzip' : null;
}

function encoded(known, coding) {
    if (!known.encoded[coding]) {
        known.encoded[coding] = coding === 'br'
            ? zlib.brotliCompressSync(known.bytes, {params: {[zlib.constants.BROTLI_PARAM_QUALITY]: 11}})
            : zlib.gzipSync(known.bytes, {level: 9});
    }
    return known.encoded[coding];
}

function fresh(request, known) {
    const match = request.headers['if-none-match'];
    if (match !== undefined) {
        return match.split(',').some((tag) => tag.trim().replace(/^W\//, '') === known.etag || tag.trim() === '*');
    }
    const since = Date.parse(request.headers['if-modified-since'] || '');
    return !Number.isNaN(since) && since >= Date.parse(known.modified);
}

function serve(folder, port, host = '127.0.0.1') {
    const root = path.resolve(folder);
    const server = http.createServer((request, response) => {
        const send = (status, headers, body) => {
            if (body && request.method !== 'HEAD') {
                server.served += body.length;
            }
            response.writeHead(status, headers).end(request.method === 'HEAD' ? undefined : body);
        };
        if (request.method !== 'GET' && request.method !== 'HEAD') {
            send(405, {Allow: 'GET, HEAD'});
            return;
        }
        let name;
        try {
            name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
        } catch {
            send(400, {});
            return;
        }
        if (name.endsWith('/')) {
            name += 'index.html';
        }
        const file = path.join(root, name);
        if (file !== root && !file.startsWith(root + path.sep)) {
            send(404, {});
            return;
        }
        fs.stat(file, (error, stat) => {
            if (error || !stat.isFile()) {
                send(404, {'Content-Type': 'text/plain'}, Buffer.from('not found\n'));
                return;
            }
            const known = kept.get(file);
            const use = (entryfound) => {
                const headers = {
                    'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                    // Kept, but asked after each time: a changed site is seen at once.
                    'Cache-Control': 'no-cache',
                    'ETag': entryfound.etag,
                    'Last-Modified': entryfound.modified,
                    'Vary': 'Accept-Encoding',
                };
                if (fresh(request, entryfound)) {
                    send(304, headers);
                    return;
                }
                const coding = encoding(request, file, entryfound.size);
                const body = coding ? encoded(entryfound, coding) : entryfound.bytes;
                if (coding) {
                    headers['Content-Encoding'] = coding;
                }
                headers['Content-Length'] = body.length;
                send(200, headers, body);
            };
            if (known && known.size === stat.size && known.time === stat.mtimeMs) {
                use(known);
                return;
            }
            fs.readFile(file, (failed, bytes) => {
                if (failed) {
                    send(404, {'Content-Type': 'text/plain'}, Buffer.from('not found\n'));
                    return;
                }
                use(entry(file, stat, bytes));
            });
        });
    });
    server.served = 0;
    return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, host, () => resolve(server));
    });
}

module.exports = {serve};

if (require.main === module) {
    const folder = process.argv[2];
    const port = Number(process.argv[3] || 8080);
    if (!folder || !Number.isInteger(port)) {
        console.error('usage: node serve.js FOLDER [PORT]');
        process.exit(2);
    }
    serve(folder, port).then(
        (server) => console.log(`TUMBLIX on http://localhost:${server.address().port}/ (Ctrl+C stops)`),
        (error) => {
            console.error(`cannot serve on port ${port}: ${error.message}`);
            process.exit(1);
        });
}
