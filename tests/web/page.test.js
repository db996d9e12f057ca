// The browser build in Debian's Chromium: the page reaches the lobby at phone and desktop sizes,
// the robot answers the touch joystick and the keyboard, what the lobby stores survives a reload,
// and a bots match starts with no network once the page has been loaded.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { start, openGame, phones, position, screenshot } = require("./harness.js");

let env;
test.before(async () => { env = await start(); });
test.after(async () => { if (env) await env.stop(); });

const status = "status-interval=0.5";

test("the page reaches the lobby at phone and desktop sizes", async () => {
  const sizes = [["portrait", phones.portrait, true], ["landscape", phones.landscape, true],
                 ["small", phones.small, true], ["desktop", { width: 1280, height: 720 }, false]];
  for (const [name, viewport, touch] of sizes) {
    const { context, page, game } = await openGame(env, status, { viewport, touch });
    await game.wait(/status scene=room_name/);
    await game.wait(/first frame: room_start after \d+ ms/);
    // The canvas fills the page at the device's pixel ratio.
    const canvas = await page.evaluate(() => {
      const c = document.getElementById("canvas");
      return [c.width, c.height, innerWidth * devicePixelRatio, innerHeight * devicePixelRatio];
    });
    assert.deepEqual(canvas.slice(0, 2), canvas.slice(2), `${name}: canvas ${canvas}`);
    await page.waitForTimeout(500);
    await screenshot(page, `lobby-${name}`);
    await context.close();
  }
});

// The Move joystick's middle, as a share of the page (the shipped match layout, drawn above the
// banner's strip at the bottom).
function moveStick(viewport) {
  return { x: Math.round(viewport.width * 0.122), y: Math.round(viewport.height * 0.665) };
}

async function robotPosition(game, from) {
  return position(await game.wait(/status scene=room_game .* me=/, 20000, from));
}

test("the robot answers the touch joystick on a phone and the keyboard on a desktop", async () => {
  const cases = [
    { name: "touch", touch: true, drive: async (page) => {
        const cdp = await page.context().newCDPSession(page);
        const at = moveStick(phones.landscape);
        const touches = (dy) => [{ x: at.x, y: at.y + dy, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
        await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: touches(0) });
        for (let dy = -6; dy >= -48; dy -= 6) {
          await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: touches(dy) });
          await page.waitForTimeout(30);
        }
        await page.waitForTimeout(2000);
        await screenshot(page, "match-touch-held");
        await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
      } },
    { name: "keyboard", touch: false, drive: async (page) => {
        await page.mouse.click(420, 150);
        await page.keyboard.down("w");
        await page.waitForTimeout(2000);
        await page.keyboard.up("w");
      } },
  ];
  for (const c of cases) {
    const { context, page, game } = await openGame(env, `scene=room_name&autoplay&${status}`, { touch: c.touch });
    const before = await robotPosition(game, 0);
    // Standing still for a status line or two: nothing else moves it.
    const still = await robotPosition(game, game.mark());
    assert.deepEqual(still, before, `${c.name}: the robot moved by itself`);
    await c.drive(page);
    const after = await robotPosition(game, game.mark());
    const moved = Math.hypot(after[0] - before[0], after[1] - before[1]);
    assert.ok(moved > 2, `${c.name}: the robot went from ${before} to ${after}`);
    await context.close();
  }
});

test("a nickname set in the lobby survives a reload", async () => {
  const viewport = phones.landscape;
  const { context, page, game } = await openGame(env, `scene=room_name&${status}`, { viewport, touch: false });
  await game.wait(/status scene=room_name/);
  await page.waitForTimeout(300);
  // The PILOT field of the lobby, then a new name.
  await page.mouse.click(Math.round(viewport.width * 0.852), Math.round(viewport.height * 0.262));
  // The press puts the caret where it lands, which may be inside the old name.
  await page.keyboard.press("End");
  for (let i = 0; i < 20; ++i) await page.keyboard.press("Backspace");
  await page.keyboard.type("tester42", { delay: 40 });
  await page.keyboard.press("Enter");
  await screenshot(page, "lobby-renamed");
  // PLAY keeps the name; the page is left the moment the match begins to load.
  let mark = game.mark();
  await page.mouse.click(Math.round(viewport.width * 0.861), Math.round(viewport.height * 0.523));
  await game.wait(/room opened/, 10000, mark);
  mark = game.mark();
  await page.goto(`${env.origin}/?scene=room_name&autoplay&${status}`);
  await game.wait(/players=1 \[tester42:\d+\]/, 20000, mark);
  await context.close();
});

test("a bots match starts with no network once the page has been loaded", async () => {
  const { context, page, game } = await openGame(env, status, { touch: true });
  await game.wait(/status scene=room_name/);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await context.setOffline(true);
  const mark = game.mark();
  await page.goto(`${env.origin}/?autoplay&${status}`);
  assert.equal(await page.evaluate(() => navigator.onLine), false);
  // Robots: the player's and at least one bot, in the service inside the page.
  await game.wait(/status scene=room_game robots=([2-9]|1\d) .*players=1 /, 30000, mark);
  await context.close();
});
