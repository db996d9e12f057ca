// Keeps the game's files for playing with no network: the first visit stores them, later visits
// start from the stored copy and fetch a new one only when the build changed (the cache's name
// is the build's). Anything else (the WebSocket, other sites) goes to the network as usual.
"use strict";
const CACHE = "boxbots-@BUILD@";
const FILES = ["./", "index.html", "shell.js", "boxbots.js", "boxbots.wasm", "boxbots.data", "manifest.webmanifest",
               "icon-192.png", "icon-512.png"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith("boxbots-") && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  // The page's own address may carry options (?server=...): the stored page serves it.
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(request, { ignoreSearch: true }).then((hit) => hit || fetch(request))));
});
