// Shared by the browser tests: the built site served on loopback, Debian's Chromium driven by
// playwright-core, native programs run beside it, and waits on the log lines of either (a page's
// console, a program's output) with explicit deadlines.
//   BB_WEB_SITE   the folder the web preset built (build/web/app/site)
//   BB_CHROMIUM   the browser (default: chromium on PATH)
//   BB_SHOTS      a folder for screenshots (optional; for people, not checked)
"use strict";
const { chromium } = require("playwright-core");
const { execFileSync, spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { serve } = require("../../app/web/serve.js");

function chromiumPath() {
  if (process.env.BB_CHROMIUM) return process.env.BB_CHROMIUM;
  try {
    return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  } catch {
    throw new Error("no chromium on PATH (scripts/test installs Debian's; BB_CHROMIUM names another)");
  }
}

function siteDir() {
  const dir = process.env.BB_WEB_SITE;
  if (!dir || !fs.existsSync(path.join(dir, "boxbots.wasm")))
    throw new Error(`no browser build in '${dir}': build the web preset first (scripts/test does)`);
  return dir;
}

// One browser and the site's server for a test file.
async function start() {
  const server = await serve(siteDir(), 0);
  const browser = await chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    // Root cannot use the sandbox; anyone else keeps it.
    chromiumSandbox: typeof process.getuid === "function" && process.getuid() !== 0,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    browser,
    async stop() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// The screen sizes that matter: phones both ways round, and a desktop window.
const phones = {
  portrait: { width: 390, height: 844 },
  landscape: { width: 844, height: 390 },
  small: { width: 360, height: 800 },
};

// A page of the game in a new context (its own storage): `touch` makes it a phone (a coarse
// pointer, touch events, pixel ratio 2 unless `scale` says). Collects the game's log lines.
async function openGame(env, query, { viewport = phones.landscape, touch = true, scale, context } = {}) {
  const ctx = context || (await env.browser.newContext({ viewport, hasTouch: touch, isMobile: touch,
                                                         deviceScaleFactor: scale || (touch ? 2 : 1) }));
  const page = await ctx.newPage();
  const game = new LineLog("the page");
  page.on("console", (m) => game.add(m.text()));
  page.on("pageerror", (e) => game.add(`pageerror: ${e.message}`));
  await page.goto(`${env.origin}/?${query}`);
  return { context: ctx, page, game };
}

// A native program (boxbots-server, boxbots) with its output lines, stopped by stop().
function runProgram(program, args) {
  const child = spawn(program, args, { stdio: ["ignore", "pipe", "pipe"] });
  const log = new LineLog(program);
  const take = (chunk) => {
    for (const line of chunk.toString().split("\n")) if (line) log.add(line);
  };
  child.stdout.on("data", take);
  child.stderr.on("data", take);
  return { child, log, stop() { child.kill("SIGTERM"); } };
}

// The lines a page or a program has logged, with waits for lines to come.
class LineLog {
  constructor(name) {
    this.name = name;
    this.lines = [];
    this.waiters = [];
  }
  add(line) {
    this.lines.push(line);
    if (process.env.BB_WEB_VERBOSE) console.log(line);
    this.waiters = this.waiters.filter((w) => !w(line));
  }
  // Resolves with the first line (from `from` on) matching `pattern`, or fails after `ms`.
  wait(pattern, ms = 20000, from = 0) {
    const found = this.lines.slice(from).find((l) => pattern.test(l));
    if (found) return Promise.resolve(found);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        reject(new Error(`${this.name}: no line matching ${pattern} within ${ms} ms; last lines:\n  ${this.lines.slice(-15).join("\n  ")}`));
      }, ms);
      this.waiters.push((line) => {
        if (!pattern.test(line)) return false;
        clearTimeout(timer);
        resolve(line);
        return true;
      });
    });
  }
  mark() { return this.lines.length; }
}

// Where the status lines put this device's robot, as [x, y].
function position(statusLine) {
  const m = / me=(-?[\d.]+),(-?[\d.]+)/.exec(statusLine);
  if (!m) throw new Error(`no position in: ${statusLine}`);
  return [Number(m[1]), Number(m[2])];
}

async function screenshot(page, name) {
  const dir = process.env.BB_SHOTS;
  if (!dir) return;
  fs.mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: path.join(dir, `${name}.png`) });
}

function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

module.exports = { start, openGame, runProgram, phones, position, screenshot, tempDir };
