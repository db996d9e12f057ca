// A browser player and a native headless client meet in one room of a real boxbots-server: the
// browser over the server's WebSocket port, the native client over ENet.
//   BB_SERVER   the boxbots-server to run      BB_CLIENT   the native boxbots
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { spawn } = require("child_process");
const net = require("net");
const { start, openGame, tempDir } = require("./harness.js");

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const port = s.address().port;
      s.close(() => resolve(port));
    });
  });
}

// Runs a program, collecting its output lines; waitLine resolves on the first matching one.
function run(program, args) {
  const child = spawn(program, args, { stdio: ["ignore", "pipe", "pipe"] });
  const lines = [];
  const waiters = [];
  const take = (chunk) => {
    for (const line of chunk.toString().split("\n")) {
      if (!line) continue;
      lines.push(line);
      for (const w of waiters.splice(0)) if (!w(line)) waiters.push(w);
    }
  };
  child.stdout.on("data", take);
  child.stderr.on("data", take);
  return {
    child, lines,
    waitLine(pattern, ms) {
      const found = lines.find((l) => pattern.test(l));
      if (found) return Promise.resolve(found);
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`${program}: no line matching ${pattern} in ${ms} ms:\n  ${lines.slice(-15).join("\n  ")}`)), ms);
        waiters.push((line) => {
          if (!pattern.test(line)) return false;
          clearTimeout(timer);
          resolve(line);
          return true;
        });
      });
    },
    stop() { child.kill("SIGTERM"); },
  };
}

test("a browser player and a native client meet in one room on a real server", async (t) => {
  const serverPath = process.env.BB_SERVER, clientPath = process.env.BB_CLIENT;
  assert.ok(serverPath && clientPath, "BB_SERVER and BB_CLIENT name the native programs");
  const udp = await freePort(), ws = await freePort();
  const server = run(serverPath, ["--bind", "127.0.0.1", "--port", String(udp), "--ws-port", String(ws)]);
  t.after(() => server.stop());
  await server.waitLine(/listening/, 10000);

  const native = run(clientPath, ["--headless", "--data-dir", tempDir("bb-native-"), "--server", `eu=127.0.0.1:${udp}`,
                                  "--scene", "room_name", "--autoplay", "--status-interval", "0.5", "--seconds", "60"]);
  t.after(() => native.stop());
  await native.waitLine(/status scene=room_game/, 20000);

  const env = await start();
  t.after(() => env.stop());
  const { game } = await openGame(env, `server=eu=ws://127.0.0.1:${ws}&scene=room_name&autoplay&status-interval=0.5`);
  // Each sees two human players' robots: its own and the other's.
  await game.wait(/status scene=room_game .*players=2 /, 30000);
  await native.waitLine(/status scene=room_game .*players=2 /, 30000);
});
