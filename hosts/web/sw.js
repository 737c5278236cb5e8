// The page's service worker: the site kept in the browser's cache after one visit, so that the game
// loads at once and plays offline. A new site (its files' version below changes with them) is
// fetched whole in the background and taken at the next load; a page keeps the files of the site
// it was loaded from.
'use strict';

const version = '@VERSION@';
const files = @FILES@;
const cachename = 'tumblix-' + version;

// The cache each page loads from, by the page's client id, for the page's own requests.
const pinned = new Map();

self.addEventListener('install', (event) => {
    event.waitUntil(caches.open(cachename).then((cache) => cache.addAll(files.map((file) => new Request(file, {cache: 'no-cache'}))))
                        .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
    event.waitUntil(caches.keys()
                        .then((names) => Promise.all(names.filter((name) => name.startsWith('tumblix-') && name !== cachename)
                                                          .map((name) => caches.delete(name))))
                        .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) {
        return;
    }
    const page = request.mode === 'navigate';
    const name = page ? cachename : pinned.get(event.clientId) || cachename;
    if (page && event.resultingClientId) {
        pinned.set(event.resultingClientId, cachename);
    }
    event.respondWith(caches.open(name).then((cache) =>
        cache.match(request, {ignoreSearch: page}).then((kept) => kept || fetch(request))));
});
