// Runs inside the game's script before it starts (emcc --pre-js). The data folder /data is kept
// in the browser's IndexedDB: loaded before main(), and written back after every commit of the
// settings store (Module.bbPersistStore, called by the store) and whenever the page is hidden or
// left, so that nothing the player changed is lost when the tab closes.
Module["preRun"] = Module["preRun"] || [];
Module["preRun"].push(function () {
  FS.mkdir("/data");
  FS.mount(IDBFS, {}, "/data");
  addRunDependency("boxbots-data");
  FS.syncfs(true, function (error) {
    if (error) console.log("saved data could not be read: " + error);
    removeRunDependency("boxbots-data");
  });
});
(function () {
  var writing = false, again = false;
  function persist() {
    if (writing) {
      again = true;
      return;
    }
    writing = true;
    FS.syncfs(false, function (error) {
      writing = false;
      if (error) console.log("saved data could not be written: " + error);
      if (again) {
        again = false;
        persist();
      }
    });
  }
  Module["bbPersistStore"] = persist;
  addEventListener("pagehide", persist);
  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState === "hidden") persist();
  });
})();
