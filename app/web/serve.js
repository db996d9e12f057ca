#!/usr/bin/env node
// Serves the browser build's folder on 127.0.0.1 for playing and testing it (scripts/web):
//   node app/web/serve.js SITE_DIR [--port N]     (port 0: any free one)
// Prints "serving http://127.0.0.1:PORT/" once listening. Only files inside SITE_DIR are served.
"use strict";
const http = require("http");
const fs = require("fs");
const path = require("path");

const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".wasm": "application/wasm",
  ".data": "application/octet-stream", ".json": "application/json", ".webmanifest": "application/manifest+json",
  ".png": "image/png", ".svg": "image/svg+xml",
};

function serve(root, port, host = "127.0.0.1") {
  root = path.resolve(root);
  const server = http.createServer((req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, "http://x").pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (name.endsWith("/")) name += "index.html";
    const file = path.resolve(root, "." + name);
    if (file !== root && !file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
        return;
      }
      res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream",
                           "Cache-Control": "no-cache" });
      res.end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => resolve(server));
  });
}

module.exports = { serve };

if (require.main === module) {
  const args = process.argv.slice(2);
  const portAt = args.indexOf("--port");
  const port = portAt >= 0 ? Number(args[portAt + 1]) : 8080;
  const root = args.find((a, i) => !a.startsWith("--") && (portAt < 0 || i !== portAt + 1));
  if (!root || !Number.isInteger(port) || port < 0 || port > 65535) {
    console.error("usage: serve.js SITE_DIR [--port N]");
    process.exit(2);
  }
  serve(root, port).then((server) => {
    console.log(`serving http://127.0.0.1:${server.address().port}/  (Ctrl+C stops)`);
  }, (err) => {
    console.error(`cannot serve on 127.0.0.1:${port}: ${err.message}`);
    process.exit(1);
  });
}
