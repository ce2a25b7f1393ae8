// The page's service worker: keeps every file of the site in the browser's cache storage, so
// that after its first visit the page loads and plays without the server (and installed as an
// app, from the home screen). scripts/build-web writes in the file list and the cache's name,
// which is the site's content hash: a new build is a new cache, the old one is dropped once
// the new worker takes over, and a page never mixes the files of two builds.
'use strict';
const CACHE = '@CACHE@';
const FILES = @FILES@;  // the site's files, relative to this worker's folder

self.addEventListener('install', (event) => {
  // 'reload': past the HTTP cache, so that the files are this build's.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('stakovin-') && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The site's own files come from the cache (the address's query, the page's options, is not
// part of a file's name); anything else (a test's files, another site) goes to the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  const scope = new URL('./', self.location.href);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const file = url.pathname.slice(scope.pathname.length) || 'index.html';
  if (!FILES.includes(file)) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(file))
    .then((kept) => kept || fetch(request)));
});
