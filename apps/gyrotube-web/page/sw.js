// The page's worker: keeps the files of one version of the game, so that a
// second start needs no network and an offline start plays. The browser asks
// for this file again at each start; a new version (new file names, so a new
// list here) is fetched while the old one plays, and takes over once every
// page of the old one is closed: an update reaches the player at the next start.
'use strict';
const VERSION = 'gyrotube-dev';
const FILES = ['index.html'];

self.addEventListener('install', event => {
  // The named files never change; the browser's cache may already hold them.
  event.waitUntil(caches.open(VERSION).then(cache => cache.addAll(FILES)));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
                      .then(keys => Promise.all(keys.filter(k => k.startsWith('gyrotube-') && k !== VERSION)
                                                    .map(k => caches.delete(k))))
                      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return;
  // The page under any address options is the same page.
  const name = request.mode === 'navigate' ? 'index.html' : url.pathname.slice(scope.pathname.length);
  if (!FILES.includes(name)) return;  // the board's posts, a test's script: the network's
  event.respondWith(caches.open(VERSION)
                        .then(cache => cache.match(new URL(name, scope).href))
                        .then(hit => hit || fetch(request)));
});
