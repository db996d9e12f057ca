// Runs inside the game's script before it starts (emcc --pre-js). The data folder /data is kept
// in the browser's IndexedDB (Emscripten's IDBFS layout): loaded before main(), and written back
// at the end of every task in which the settings store committed (Module.bbPersistStore, called
// by the store) and when the page is hidden or left. The write is put in an IndexedDB
// transaction at once, from the open database, so that it is under way before the page can go:
// a change made just before the tab closes is kept.
Module["preRun"] = Module["preRun"] || [];
Module["preRun"].push(function () {
  FS.mkdir("/data");
  FS.mount(IDBFS, {}, "/data");
  addRunDependency("boxbots-data");
  FS.syncfs(true, function (error) {
    if (error) console.log("saved data could not be read: " + error);
    IDBFS.getDB("/data", function (error, db) {
      if (error) console.log("saved data cannot be kept: " + error);
      else Module["bbDataDb"] = db;
      removeRunDependency("boxbots-data");
    });
  });
});

(function () {
  var scheduled = false;
  function copy() {
    scheduled = false;
    var db = Module["bbDataDb"];
    if (!db) return;
    try {
      var files = FS.readdir("/data").filter(function (name) {
        return name !== "." && name !== ".." && FS.isFile(FS.stat("/data/" + name).mode);
      });
      var store = db.transaction([IDBFS.DB_STORE_NAME], "readwrite").objectStore(IDBFS.DB_STORE_NAME);
      files.forEach(function (name) {
        var path = "/data/" + name;
        var stat = FS.stat(path);
        store.put({ timestamp: stat.mtime, mode: stat.mode, contents: FS.readFile(path) }, path);
      });
    } catch (e) {
      console.log("saved data could not be written: " + e);
    }
  }
  function persist() {
    if (scheduled) return;
    scheduled = true;
    queueMicrotask(copy);
  }
  Module["bbPersistStore"] = persist;
  addEventListener("pagehide", copy);
  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState === "hidden") copy();
  });
})();
