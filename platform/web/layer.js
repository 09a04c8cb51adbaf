// The operations of the web backend that must run on the browser thread. The
// program's threads call them as C functions; each is proxied to the browser
// thread and the caller waits until it returns. The work itself is done by
// the page script (page.js, the global `ornaPage`).
mergeInto(LibraryManager.library, {
  web_screen_size__proxy: 'sync',
  web_screen_size__sig: 'vi',
  web_screen_size: function(size) {
    HEAP32[size >> 2] = document.documentElement.clientWidth;
    HEAP32[(size >> 2) + 1] = document.documentElement.clientHeight;
  },

  web_window_create__proxy: 'sync',
  web_window_create__sig: 'viiiiii',
  web_window_create: function(id, x, y, width, height, title) {
    ornaPage.createWindow(id, x, y, width, height, UTF8ToString(title));
  },

  web_window_show__proxy: 'sync',
  web_window_show__sig: 'vii',
  web_window_show: function(id, show) { ornaPage.showWindow(id, show !== 0); },

  web_window_destroy__proxy: 'sync',
  web_window_destroy__sig: 'vi',
  web_window_destroy: function(id) { ornaPage.destroyWindow(id); },

  web_window_shape__proxy: 'sync',
  web_window_shape__sig: 'vii',
  web_window_shape: function(id, path) { ornaPage.shapeWindow(id, UTF8ToString(path)); },

  web_window_present__proxy: 'sync',
  web_window_present__sig: 'viiii',
  web_window_present: function(id, rgba, width, height) {
    ornaPage.presentWindow(id, HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  },

  web_window_icon__proxy: 'sync',
  web_window_icon__sig: 'viii',
  web_window_icon: function(rgba, width, height) {
    ornaPage.setIcon(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  },

  web_message_box__proxy: 'sync',
  web_message_box__sig: 'vii',
  web_message_box: function(text, caption) { ornaPage.messageBox(UTF8ToString(text), UTF8ToString(caption)); },

  web_audio_open__proxy: 'sync',
  web_audio_open__sig: 'iiii',
  web_audio_open: function(control, channels, rate) {
    return ornaPage.openAudio(wasmMemory.buffer, control, channels, rate) ? 1 : 0;
  },

  web_audio_close__proxy: 'sync',
  web_audio_close__sig: 'vi',
  web_audio_close: function(control) { ornaPage.closeAudio(control); },

  web_program_ended__proxy: 'sync',
  web_program_ended__sig: 'vi',
  web_program_ended: function(code) { ornaPage.programEnded(code); },
});
