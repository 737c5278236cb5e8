// A small static web server for the built site: `node serve.js FOLDER [PORT]`, on localhost only.
// It serves files, with the types a browser needs for the WebAssembly module, and nothing else.
'use strict';

const http = require('http');
const fs = require('fs');
const path = require('path');

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.css': 'text/css; charset=utf-8',
    '.png': 'image/png',
};

function serve(folder, port, host = '127.0.0.1') {
    const root = path.resolve(folder);
    const server = http.createServer((request, response) => {
        if (request.method !== 'GET' && request.method !== 'HEAD') {
            response.writeHead(405, {Allow: 'GET, HEAD'}).end();
            return;
        }
        let name;
        try {
            name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
        } catch {
            response.writeHead(400).end();
            return;
        }
        if (name.endsWith('/')) {
            name += 'index.html';
        }
        const file = path.join(root, name);
        if (file !== root && !file.startsWith(root + path.sep)) {
            response.writeHead(404).end();
            return;
        }
        fs.readFile(file, (error, bytes) => {
            if (error) {
                response.writeHead(404, {'Content-Type': 'text/plain'}).end('not found\n');
                return;
            }
            response.writeHead(200, {
                'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                'Content-Length': bytes.length,
                'Cache-Control': 'no-cache',
            });
            response.end(request.method === 'HEAD' ? undefined : bytes);
        });
    });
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
