// A browser player and a native headless client meet in one room of a real boxbots-server: the
// browser over the server's WebSocket port, the native client over ENet.
//   BB_SERVER   the boxbots-server to run      BB_CLIENT   the native boxbots
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const net = require("net");
const { start, openGame, runProgram, tempDir } = require("./harness.js");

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

test("a browser player and a native client meet in one room on a real server", async (t) => {
  const serverPath = process.env.BB_SERVER, clientPath = process.env.BB_CLIENT;
  assert.ok(serverPath && clientPath, "BB_SERVER and BB_CLIENT name the native programs");
  const udp = await freePort(), ws = await freePort();
  const server = runProgram(serverPath, ["--bind", "127.0.0.1", "--port", String(udp), "--ws-port", String(ws)]);
  t.after(() => server.stop());
  await server.log.wait(/listening/, 10000);

  const native = runProgram(clientPath, ["--headless", "--data-dir", tempDir("bb-native-"), "--server", `eu=127.0.0.1:${udp}`,
                                         "--scene", "room_name", "--autoplay", "--status-interval", "0.5", "--seconds", "60"]);
  t.after(() => native.stop());
  await native.log.wait(/status scene=room_game/, 20000);

  const env = await start();
  t.after(() => env.stop());
  const { game } = await openGame(env, `server=eu=ws://127.0.0.1:${ws}&scene=room_name&autoplay&status-interval=0.5`);
  // Each sees two human players' robots: its own and the other's.
  await game.wait(/status scene=room_game .*players=2 /, 30000);
  await native.log.wait(/status scene=room_game .*players=2 /, 30000);
});
