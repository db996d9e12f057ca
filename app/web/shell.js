// The page around the game: passes the page's options to it, fills the screen, asks for
// fullscreen on a phone's first tap, and registers the service worker that lets the game start
// with no network once loaded. docs/web.md describes the options and the hook object.
"use strict";
(function () {
  const canvas = document.getElementById("canvas");
  const status = document.getElementById("status");

  // Options: window.boxbotsConfig (set by a portal before this script), then the page's address
  // (?server=eu=wss://host/ws&scene=room_name&autoplay). Each becomes --name [value].
  function gameArguments() {
    const args = [];
    const config = window.boxbotsConfig || {};
    const servers = config.servers || {};
    for (const region of Object.keys(servers)) args.push("--server", region + "=" + servers[region]);
    const query = new URLSearchParams(location.search);
    for (const [name, value] of query) {
      if (!/^[a-z][a-z-]*$/.test(name)) continue;
      args.push("--" + name);
      if (value !== "") args.push(value);
    }
    return args;
  }

  window.Module = {
    canvas: canvas,
    arguments: gameArguments(),
    print: (text) => console.log(text),
    printErr: (text) => console.log(text),
    // The first frame is on screen: the loading text goes, and the time since the page was
    // asked for is told (for tests and load-time figures).
    bbFirstFrame: (scene) => {
      status.remove();
      const ms = Math.round(performance.now());
      window.boxbotsFirstFrame = { scene: scene, ms: ms };
      console.log("first frame: " + scene + " after " + ms + " ms");
    },
    setStatus: (text) => { if (text && status.isConnected) status.textContent = text; },
    onAbort: (what) => { if (status.isConnected) status.textContent = "The game stopped: " + what; },
  };

  // Phones: the game wants the whole screen. Browsers allow fullscreen only from a gesture, so
  // it is asked for on the first tap (not in an embedding frame that does not allow it).
  const coarse = window.matchMedia && matchMedia("(pointer: coarse)").matches;
  function firstTap() {
    window.removeEventListener("pointerup", firstTap, true);
    const root = document.documentElement;
    if (!coarse || document.fullscreenElement || !root.requestFullscreen || !document.fullscreenEnabled) return;
    root.requestFullscreen({ navigationUI: "hide" }).catch(() => {});
  }
  window.addEventListener("pointerup", firstTap, true);

  // A change of device pixel ratio alone (page zoom, a move to another screen) is no resize for
  // the page: tell the game as one, so the canvas is drawn at the new ratio.
  function watchPixelRatio() {
    const query = matchMedia("(resolution: " + window.devicePixelRatio + "dppx)");
    query.addEventListener("change", () => {
      window.dispatchEvent(new Event("resize"));
      watchPixelRatio();
    }, { once: true });
  }
  if (window.matchMedia) watchPixelRatio();
  if (screen.orientation) screen.orientation.addEventListener("change", () => window.dispatchEvent(new Event("resize")));

  if ("serviceWorker" in navigator && location.protocol !== "file:")
    navigator.serviceWorker.register("sw.js").catch((e) => console.log("no offline copy: " + e));
})();
