// The browser build in Debian's Chromium: the page reaches the lobby at phone and desktop sizes,
// the robot answers the touch joystick and the keyboard, a phone types into the lobby through the
// page's own text field, what the lobby stores survives a reload, and a bots match starts with no
// network once the page has been loaded.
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

// Where the lobby's PILOT field and PLAY button are, as a share of the page.
const nameField = { x: 0.852, y: 0.262 };
const playButton = { x: 0.861, y: 0.523 };
const at = (viewport, spot) => [Math.round(viewport.width * spot.x), Math.round(viewport.height * spot.y)];

test("a phone types the nickname through the page's own text field", async () => {
  const viewport = phones.landscape;
  const { context, page, game } = await openGame(env, `scene=room_name&${status}`, { viewport, touch: true });
  await game.wait(/status scene=room_name/);
  await page.waitForTimeout(300);
  await page.touchscreen.tap(...at(viewport, nameField));
  // The page's field has the focus (so a phone shows its keyboard), holding the game's text.
  const entryFocused = () => document.activeElement && document.activeElement.id === "boxbots-text-entry";
  await page.waitForFunction(entryFocused, null, { timeout: 5000 });
  const entry = page.locator("#boxbots-text-entry");
  assert.match(await entry.inputValue(), /^vobu\d+$/);
  // As a phone's keyboard does: text put in with no key events (a word it suggests). The game
  // keeps the field's limit of 16 characters and drops a tab, and the page's field shows that.
  await entry.selectText({ force: true });  // out of sight on purpose
  await page.keyboard.insertText("a\tlong name, far too long");
  await page.waitForFunction(() => document.activeElement.value === "along name, far ", null, { timeout: 5000 });
  // A new name, a Backspace, Enter.
  await entry.selectText({ force: true });
  await page.keyboard.insertText("tester42x");
  await page.keyboard.press("Backspace");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.activeElement.id !== "boxbots-text-entry", null, { timeout: 5000 });
  await screenshot(page, "lobby-renamed-touch");
  const mark = game.mark();
  await page.touchscreen.tap(...at(viewport, playButton));
  await game.wait(/status scene=room_game .*players=1 \[tester42:\d+\]/, 20000, mark);
  await context.close();
});

test("a nickname set in the lobby survives a reload", async () => {
  const viewport = phones.landscape;
  const { context, page, game } = await openGame(env, `scene=room_name&${status}`, { viewport, touch: false });
  await game.wait(/status scene=room_name/);
  await page.waitForTimeout(300);
  // The PILOT field of the lobby, then a new name.
  await page.mouse.click(...at(viewport, nameField));
  // The press puts the caret where it lands, which may be inside the old name.
  await page.keyboard.press("End");
  for (let i = 0; i < 20; ++i) await page.keyboard.press("Backspace");
  await page.keyboard.type("tester42", { delay: 40 });
  await page.keyboard.press("Enter");
  await screenshot(page, "lobby-renamed");
  // PLAY keeps the name; the page is left the moment the match begins to load.
  let mark = game.mark();
  await page.mouse.click(...at(viewport, playButton));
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
