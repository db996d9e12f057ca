#!/usr/bin/env node
// Figures of the browser build (docs/performance.md), in headless Chromium with SwiftShader:
// download sizes (gzip), time to the first lobby frame in a warm browser, and a bots match at
// 844x390: frames a second and the game's work per frame.
//   BB_WEB_SITE=build/web/app/site node bench/web/web_bench.js [--runs N] [--match-seconds S]
"use strict";
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");
const { start, openGame } = require("../../tests/web/harness.js");

const args = process.argv.slice(2);
const option = (name, fallback) => (args.includes(name) ? Number(args[args.indexOf(name) + 1]) : fallback);
const runs = option("--runs", 9);
const matchSeconds = option("--match-seconds", 20);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

(async () => {
  const site = process.env.BB_WEB_SITE;
  const kb = (n) => `${(n / 1024).toFixed(0)} KiB`;
  let firstFrame = 0;
  for (const f of ["boxbots.wasm", "boxbots.js", "boxbots.data", "index.html", "shell.js"]) {
    const bytes = fs.readFileSync(path.join(site, f));
    const gz = zlib.gzipSync(bytes, { level: 9 }).length;
    firstFrame += gz;
    console.log(`${f}: ${kb(bytes.length)}, gzip ${kb(gz)}`);
  }
  console.log(`everything the first frame needs: gzip ${kb(firstFrame)}`);

  const env = await start();
  // Warm: the same browser and context; the files come from its cache (the service worker's).
  const { context, page, game } = await openGame(env, "scene=room_name", { touch: true });
  await game.wait(/first frame: room_name/);
  await page.evaluate(() => navigator.serviceWorker.ready);
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const mark = game.mark();
    await page.reload();
    const line = await game.wait(/first frame: room_name after (\d+) ms/, 20000, mark);
    times.push(Number(/after (\d+) ms/.exec(line)[1]));
  }
  console.log(`first lobby frame, warm: median ${median(times)} ms (${times.join(", ")})`);

  await context.close();
  for (const scale of [1, 2]) await match(env, scale);
  await env.stop();
})();

async function match(env, scale) {
  const { context, page, game } = await openGame(env, "", { touch: true, scale });
  const mark = game.mark();
  await page.goto(`${env.origin}/?scene=room_name&autoplay&frame-stats=2&status-interval=5`);
  await game.wait(/status scene=room_game/, 20000, mark);
  await page.waitForTimeout(matchSeconds * 1000);
  const stats = game.lines.slice(mark).filter((l) => /frame stats/.test(l)).slice(-Math.floor(matchSeconds / 2) + 1);
  const fps = stats.map((l) => Number(/fps=(\d+)/.exec(l)[1]));
  const work = stats.map((l) => Number(/work_ms=([\d.]+)/.exec(l)[1]));
  const robots = game.lines.slice(mark).filter((l) => /status scene=room_game/.test(l)).pop();
  console.log(`match at 844x390, pixel ratio ${scale} (${844 * scale}x${390 * scale} drawn): fps median ${median(fps)} (${fps.join(" ")}), ` +
              `work per frame median ${median(work)} ms`);
  console.log(`  last status: ${robots.slice(0, 160)}`);
  await context.close();
}
